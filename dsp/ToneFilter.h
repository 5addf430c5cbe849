#pragma once
#include "dsp/CurveTable.h"
#include "dsp/PartitionedConvolver.h"
#include "dsp/RFFT.h"
#include "dsp/ToneModel.h"
#include "dsp/ZeroDelayConvolver.h"

#include <complex>
#include <vector>

namespace doziza_dsp {

// A linear FIR filter whose kernel is designed from the transfer function H(s) of an analogue
// network and convolved by a CPartitionedConvolver (2048 taps, block 64 in the amp).
//
// Design of an N-tap kernel at the integer sample rate fs, for H and model factor D:
//   spectrum[k]   = 0.0004 H(j w_k),  w_k = k (fs/2)/(N/2) 2 pi,   k = 1 .. N/2-1
//   spectrum[N-k] = conj spectrum[k]
//   spectrum[0]   = 0.0004 Re H(0),   spectrum[N/2] = 0.0004 Im H(j pi fs)
//   designKernel[n] = D Re(BRFFT.inverse(spectrum))[n] for n < N/2, 0 above (no window)
// The inverse is not divided by N, so every kernel carries the level N * 0.0004 (0.8192).
// Convolved kernel: engine.kernel[i] = envelope[i] * gain * designKernel[i] on covered taps.
// The same kernel goes to a convolver without delay over the same taps (getZeroEngine()), which
// the owner runs in place of the engine when the filter must answer in the same sample.
//
// Designs run synchronously in the caller's thread and never allocate; they must not overlap
// processSample (the owner calls both from the same thread, or designs while stopped).
class CToneFilter {
  public:
    using Complex = std::complex<double>;

    struct InputFilterRole {};
    struct GainStageRole {};
    struct ToneStackRole {};
    static constexpr InputFilterRole kInputFilter{};
    static constexpr GainStageRole kGainStage{};
    static constexpr ToneStackRole kToneStack{};

    // [controller thread] Input filter: designs type 0, guitar.
    CToneFilter(InputFilterRole, int sampleRate, int channelFlag, const ConvolverGeometry& geometry);
    // [controller thread] Gain stage: designs model 0 ("MG_Bright"), guitar, gain 1.
    CToneFilter(GainStageRole, int sampleRate, int channelFlag, const ConvolverGeometry& geometry);
    // [controller thread] Tone stack: designs model 0 ("Classic_M"), guitar, Treble, Mids and
    // Bass 0.5, SlopeShift 1.
    CToneFilter(ToneStackRole, int sampleRate, int channelFlag, const ConvolverGeometry& geometry);

    // [audio thread | controller thread, inactive] Role designs. A type or model number outside the
    // role's list keeps the previous design and only re-installs it.
    void designInputFilter(int type, int guitarType, int sampleRate);
    void designGainStage(int model, int guitarType, double gain, int sampleRate);
    void designToneStack(int model, int guitarType, double treble, double mids, double bass,
                         double slopeShift, int sampleRate);

    // [audio thread | controller thread, inactive] envelope[i] = exp(-i * decay / sampleRate) on
    // covered taps.
    void setEnvelope(double decay, int sampleRate);
    // [audio thread | controller thread, inactive] Overall kernel weight.
    void setGain(double g);
    // [audio thread | controller thread, inactive] engine.kernel[i] = envelope[i] * gain *
    // designKernel[i].
    void installKernel();

    // [audio thread] Takes over the design, kernel and processing state of a filter built with
    // the same sizes, so that both produce identical samples from then on. Never allocates.
    void copyStateFrom(const CToneFilter& other);

    // [audio thread]
    void processSample(double x) { engine.processSample(x); }
    // [audio thread]
    double getOutput() const { return engine.getOutput(); }

    // The designed impulse response before envelope and gain (N values).
    const CurveTable& getDesignKernel() const { return designKernel; }
    CPartitionedConvolver& getEngine() { return engine; }
    const CPartitionedConvolver& getEngine() const { return engine; }
    CZeroDelayConvolver& getZeroEngine() { return zeroEngine; }
    const CZeroDelayConvolver& getZeroEngine() const { return zeroEngine; }
    double getGain() const { return gain; }

    // [audio thread | controller thread, inactive] The design shared by every role: samples H,
    // inverse-transforms, truncates to N/2 taps, scales by D and installs.
    void designFromModel(const ToneModel& model, int sampleRate);

  private:
    CToneFilter(int channelFlag, const ConvolverGeometry& geometry);

    CPartitionedConvolver engine;
    CZeroDelayConvolver zeroEngine;
    double gain = 1.0;
    std::vector<double> envelope;
    std::vector<Complex> spectrum;
    BRFFT designFFT;
    std::vector<double> designKernelData;
    CurveTable designKernel;
};

} // namespace doziza_dsp
