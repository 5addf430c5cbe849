#pragma once
#include "dsp/CurveTable.h"
#include "dsp/PartitionedConvolver.h"
#include "dsp/ZeroDelayConvolver.h"

#include <vector>

namespace doziza_cabinets {

// Speaker-cabinet filter: a partitioned FIR whose kernel is a weighted sum of three responses
// of the shared cabinet bank. For every covered tap i (S <= i < S + P*B):
//
//   kernel[i] = gainLo    * envelopeLo[i]    * responseLo[i]
//             + s * gainWidth * envelopeWidth[i] * responseWidth[i]
//             + gainHi    * envelopeHi[i]    * responseHi[i]
//
// with s = +1 for channelFlag 0 (left) and -1 otherwise (right): the width component widens
// the stereo image while the other two are common to both channels. At the rate a table was
// made for (44.1 kHz for the low-rate set, 88.2 kHz for the high-rate set) a response slot
// points into the bank and nothing is copied; at any other rate the slot points at the
// filter's own copy of the table resampled to that rate, so that the voicing keeps its
// frequency response whatever the host's rate. The kernel is meant to be as long as a table (1024);
// taps of a longer kernel beyond the table length are left silent.
class CCabinetFilter {
  public:
    // [controller thread] Builds the engine, gains 1, envelopes zero (silent kernel until
    // setEnvelopes), then selects `index` for `sampleRate`.
    CCabinetFilter(int index, int sampleRate, int channelFlag, const doziza_dsp::ConvolverGeometry& geometry);

    // [audio thread] Points the three slots at the voicing's tables (index outside 0..583
    // means 0; 50000 Hz and up selects the high-rate set), resampled to sampleRate when that is
    // not the tables' own rate, and rewrites the kernel. Allocates nothing.
    void selectResponse(int index, int sampleRate);

    // [audio thread] The same selection as `source` has (a filter of the same kernel length),
    // without resampling again: resampled components are copied, bank tables shared. The amp
    // selects the left cabinet and hands its selection to the right one this way.
    void selectResponseFrom(const CCabinetFilter& source);

    // [audio thread] envelope[i] = exp(-i * decay / sampleRate) for each component; rewrites
    // the kernel. Decays of 0 make all envelopes 1.
    void setEnvelopes(double decayLo, double decayWidth, double decayHi, int sampleRate);

    // [audio thread] Component weights ("Vol Lo", "Width", "Vol Hi"); rewrites the kernel.
    void setGains(double gainLo, double gainWidth, double gainHi);

    // [audio thread] Recomputes the covered taps of the engine's kernel from the formula above.
    void installKernel();

    // [audio thread]
    void processSample(double x) { engine.processSample(x); }
    // [audio thread]
    double getOutput() const { return engine.getOutput(); }

    const doziza_dsp::CurveTable& getResponseLo() const { return responseLo; }
    const doziza_dsp::CurveTable& getResponseWidth() const { return responseWidth; }
    const doziza_dsp::CurveTable& getResponseHi() const { return responseHi; }
    const doziza_dsp::CPartitionedConvolver& getEngine() const { return engine; }
    doziza_dsp::CPartitionedConvolver& getEngine() { return engine; }
    // A convolver without delay over the same taps and with the same kernel, which the owner
    // runs in place of the engine when the cabinet must answer in the same sample.
    const doziza_dsp::CZeroDelayConvolver& getZeroEngine() const { return zeroEngine; }
    doziza_dsp::CZeroDelayConvolver& getZeroEngine() { return zeroEngine; }

  private:
    // Takes `from` (a slot of another filter whose own copy is `fromOwn`) into `slot`.
    static void copySlot(doziza_dsp::CurveTable& slot, double* own, const doziza_dsp::CurveTable& from,
                         const double* fromOwn);

    doziza_dsp::CPartitionedConvolver engine;
    doziza_dsp::CZeroDelayConvolver zeroEngine;
    doziza_dsp::CurveTable responseLo, responseWidth, responseHi;
    double gainLo = 1.0, gainWidth = 1.0, gainHi = 1.0;
    std::vector<double> envelopeLo, envelopeWidth, envelopeHi;
    // Resampled copies of the three components, used at rates other than the tables' own.
    std::vector<double> resampledLo, resampledWidth, resampledHi;
};

} // namespace doziza_cabinets
