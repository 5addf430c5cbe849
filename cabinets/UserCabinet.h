#pragma once
#include <cmath>
#include <memory>
#include <string>

#include "cabinets/UserImpulseResponse.h"
#include "dsp/PartitionedConvolver.h"

namespace doziza_cabinets {

// A player's cabinet response of up to a few seconds played by two partitioned engines per
// channel, so that its cost stays near that of its length in blocks of 512 rather than of 32:
//
//   head: taps 0 .. H-1 (H = 1024) in blocks of B, the bank cabinet's block, so that the output
//         comes 2B-1 samples after the input, as the bank cabinet's does;
//   tail: taps H .. end in blocks of T (the largest power of two with 2T <= H + 2B, 512 for
//         B = 32), whose output comes 2T-1 samples late: its kernel starts with H + 2B - 2T
//         zero taps, which puts tap H exactly 2B-1 + H samples behind the input.
//
// Everything is allocated and the kernels installed at construction, on the controller thread;
// a new engine pair starts silent and convolves what it is given from its first sample.
class CUserCabinet {
  public:
    static constexpr int kHeadTaps = 1024;

    // [controller thread] Engines for `response` (prepared for the host's rate) at block `block`.
    CUserCabinet(const UserResponse& response, int block);

    // [audio thread] One sample into channel ch's engines (ch 0 left, 1 right); returns its output.
    double process(int ch, double x) {
        Channel& c = channels[ch];
        c.head.processSample(x);
        if (!c.tail)
            return c.head.getOutput();
        c.tail->processSample(x);
        return c.head.getOutput() + c.tail->getOutput();
    }

    // [audio thread] `count` samples x[0], x[stride], ... into channel ch's engines, their outputs
    // into y[0 .. count-1]: the same as process() sample by sample, the stretches each engine
    // knows its outputs for taken in one pass.
    void processStretch(int ch, const double* x, ptrdiff_t stride, int count, double* y);

    // The mean over the two channels of the sum of the squared taps, and 1 / its square root
    // (1 for a silent response).
    double energy() const { return energyOfTaps; }
    double inverseLevel() const { return inverseLevelOfTaps; }
    // Samples between an input sample and the output it starts.
    int delay() const { return channels[0].head.delay(); }
    int tailBlock() const { return channels[0].tail ? channels[0].tail->getB() : 0; }
    int length() const { return taps; }

  private:
    struct Channel {
        Channel(const std::vector<double>& response, int block);
        doziza_dsp::CPartitionedConvolver head;
        std::unique_ptr<doziza_dsp::CPartitionedConvolver> tail;
    };
    Channel channels[2];
    double energyOfTaps = 0.0;
    double inverseLevelOfTaps = 1.0;
    int taps = 0;
};

} // namespace doziza_cabinets
