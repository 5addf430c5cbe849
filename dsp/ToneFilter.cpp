/*
 * Designs the FIR kernels of a CToneFilter and installs them into its two convolvers. Each public
 * constructor delegates to the private one, which sizes every buffer to geometry.N, and then runs
 * its role's default design. A role design either obtains a ToneModel and passes it to
 * designFromModel, which rewrites designKernelData, or leaves designKernelData untouched. Both
 * paths end in installKernel, which multiplies envelope, gain and designKernelData into the
 * kernels of both convolvers. setEnvelope and setGain each change one factor and re-install;
 * because envelope starts at zero, the installed taps stay zero until setEnvelope has run.
 */
#include "dsp/ToneFilter.h"

#include "dsp/GainStageModels.h"
#include "dsp/ToneStackModels.h"

#include <algorithm>
#include <cmath>

namespace doziza_dsp {

namespace {
constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kPi = 3.1415926535897932384626433832795;
constexpr double kSpectrumScale = 0.0004;
} // namespace

CToneFilter::CToneFilter(int channelFlag, const ConvolverGeometry& geometry)
    : engine(geometry.N, geometry.L, geometry.B, geometry.S),
      zeroEngine(geometry.N, geometry.L, geometry.B, geometry.S), envelope(static_cast<size_t>(geometry.N), 0.0),
      spectrum(static_cast<size_t>(geometry.N)), designFFT(geometry.N),
      designKernelData(static_cast<size_t>(geometry.N), 0.0) {
    // Only engine receives channelFlag; zeroEngine is built with the same geometry but no flag.
    engine.channelFlag = channelFlag;
    designKernel.count = geometry.N;
    // designKernel views designKernelData rather than copying it. The vector is never resized
    // after construction, so this pointer stays valid for the object's life.
    designKernel.data = designKernelData.data();
}

CToneFilter::CToneFilter(InputFilterRole, int sampleRate, int channelFlag, const ConvolverGeometry& geometry)
    : CToneFilter(channelFlag, geometry) {
    designInputFilter(0, 0, sampleRate);
}

CToneFilter::CToneFilter(GainStageRole, int sampleRate, int channelFlag, const ConvolverGeometry& geometry)
    : CToneFilter(channelFlag, geometry) {
    designGainStage(0, 0, 1.0, sampleRate);
}

CToneFilter::CToneFilter(ToneStackRole, int sampleRate, int channelFlag, const ConvolverGeometry& geometry)
    : CToneFilter(channelFlag, geometry) {
    designToneStack(0, 0, 0.5, 0.5, 0.5, 1.0, sampleRate);
}

void CToneFilter::designInputFilter(int type, int guitarType, int sampleRate) {
    ToneModel model;
    if (inputFilterModel(type, guitarType, model))
        designFromModel(model, sampleRate);
    else
        installKernel();
}

void CToneFilter::designGainStage(int model, int guitarType, double g, int sampleRate) {
    ToneModel h;
    // kLG skips D and the 0.0004 spectrum scale. designKernelData becomes g at tap 0 and zero
    // everywhere else, so the design passes the input scaled by g.
    if (model == kLG) {
        // Pure gain: a single tap, without the design's factors.
        std::fill(designKernelData.begin(), designKernelData.end(), 0.0);
        designKernelData[0] = g;
        installKernel();
    } else if (gainStageModel(model, guitarType, g, h)) {
        designFromModel(h, sampleRate);
    } else {
        installKernel();
    }
}

void CToneFilter::designToneStack(int model, int guitarType, double treble, double mids, double bass,
                                  double slopeShift, int sampleRate) {
    ToneModel h;
    if (toneStackModel(model, guitarType, treble, mids, bass, slopeShift, h))
        designFromModel(h, sampleRate);
    else
        installKernel();
}

void CToneFilter::designFromModel(const ToneModel& model, int sampleRate) {
    const int N = designKernel.count;
    const int half = N / 2;
    const double fs = static_cast<double>(sampleRate);
    for (int k = 1; k < half; ++k) {
        // Bin k sits at k*fs/N Hz. For example, with fs = 48000 and N = 2048, bin 1 is 23.4375 Hz,
        // so w = 147.3 rad/s.
        const double w = k * (fs / 2.0) / half * kTwoPi;
        const Complex h = kSpectrumScale * model.evaluate(Complex(0.0, w));
        spectrum[k] = h;
        spectrum[N - k] = std::conj(h);
    }
    spectrum[0] = Complex(kSpectrumScale * model.evaluate(Complex(0.0, 0.0)).real(), 0.0);
    // Setting k = half in the formula above gives w = pi*fs, the Nyquist frequency in rad/s.
    spectrum[half] = Complex(kSpectrumScale * model.evaluate(Complex(0.0, kPi * fs)).imag(), 0.0);

    designFFT.inverse(spectrum.data());
    const Complex* result = designFFT.getTime();
    for (int n = 0; n < half; ++n)
        designKernelData[n] = model.D * result[n].real();
    // The upper half is cleared on every design, so no taps from an earlier design survive in it.
    for (int n = half; n < N; ++n)
        designKernelData[n] = 0.0;
    installKernel();
}

void CToneFilter::setEnvelope(double decay, int sampleRate) {
    const int first = engine.getS();
    const int last = first + engine.getP() * engine.getB();
    for (int i = first; i < last; ++i)
        envelope[i] = std::exp(-i * decay / sampleRate);
    installKernel();
}

void CToneFilter::setGain(double g) {
    gain = g;
    installKernel();
}

void CToneFilter::installKernel() {
    double* kernel = engine.kernel();
    double* zeroKernel = zeroEngine.kernel();
    const int first = engine.getS();
    const int last = first + engine.getP() * engine.getB();
    // Both kernels get identical values, but only on taps getS() .. getS()+getP()*getB()-1; other
    // taps are left as they are. Only engine is notified through kernelChanged.
    for (int i = first; i < last; ++i)
        kernel[i] = zeroKernel[i] = envelope[i] * gain * designKernelData[i];
    engine.kernelChanged();
}

void CToneFilter::copyStateFrom(const CToneFilter& other) {
    engine.copyStateFrom(other.engine);
    zeroEngine.copyStateFrom(other.zeroEngine);
    gain = other.gain;
    // std::copy writes into the existing storage, so both filters need the same N. spectrum and
    // designFFT are not copied because every design rewrites all N bins of spectrum before reading
    // it.
    std::copy(other.envelope.begin(), other.envelope.end(), envelope.begin());
    std::copy(other.designKernelData.begin(), other.designKernelData.end(), designKernelData.begin());
}

} // namespace doziza_dsp
