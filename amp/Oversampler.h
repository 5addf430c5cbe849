#pragma once
#include <array>
#include <cstddef>

#include "amp/OversamplerAllPass.h"

namespace doziza_amp {

// Runs a memoryless curve at four times the sample rate, so that the harmonics it makes above
// the host's Nyquist frequency are filtered off instead of folding back into the band. It
// carries two channels side by side, one in each lane of a pair of doubles: every filter step
// serves both at once, and each lane's arithmetic is the same whatever the other one holds.
//
// Two stages of two: each an interpolator (zero-stuffing and a lowpass, in polyphase form) on
// the way up and a decimator with the same lowpass on the way down. The lowpasses are
// linear-phase FIRs, Kaiser-windowed sincs:
//
//   stage 1 (1x <-> 2x): 65 taps, pass band to 0.41 fs, stop band from 0.5 fs (-50 dB), so that
//                        what lies above the host's Nyquist frequency is not folded back;
//   stage 2 (2x <-> 4x): 17 taps, half-band (-50 dB): it only has to keep 0 .. 0.5 fs clean.
//
// A half-band's every other tap is zero and its centre is 1/2, so one of its interpolator's two
// branches is a plain delay and its decimator needs only the odd taps, which meet only every
// other input. Up and down together delay the signal by (65 - 1) / 2 + (17 - 1) / 4 = 36
// samples at the host's rate.
//
// The taps are symmetric, so each two inputs sharing a tap are added before the multiplication,
// and every sum keeps several partial sums, so that they do not wait on one another. Where the
// processor has AVX2 and FMA (the instruction set in force when the oversampler is constructed)
// the sums take two taps at a time with fused multiply-adds; the last bits then differ from
// the baseline's, the same in both lanes.
//
// Minimum phase, the oversampler runs the polyphase IIR half-bands of CAllPassOversampler
// instead, which add no fixed delay; the linear-phase path is left exactly as it is.
class COversampler {
  public:
    static constexpr int kFactor = 4;
    static constexpr int kLatency = 36; // linear phase
    // Two channels' samples, one in each lane.
    typedef double Pair __attribute__((vector_size(16)));
    static_assert(CAllPassOversampler::kFactor == kFactor, "the same high rate either way");

    enum Phase { kLinearPhase, kMinimumPhase };

    // [controller thread] Designs the filters and takes the instruction set; histories zero,
    // linear phase.
    COversampler();
    // [audio thread | controller thread, inactive] Clears the histories.
    void reset();
    // [audio thread | controller thread, inactive] Runs the filters of `phase`, clearing the
    // histories when it changes.
    void setPhase(Phase phase);
    Phase phase() const { return minimumPhase ? kMinimumPhase : kLinearPhase; }
    // The delay of the current filters at the host's rate: kLatency, or 0 at minimum phase.
    int latency() const { return minimumPhase ? 0 : kLatency; }
    // [audio thread] Gives the second lane the first one's history.
    void copyFirstLane();

    // [audio thread] One sample at the host's rate in, `curve` applied to each of the four
    // samples at the high rate in order, one sample out (delayed by latency()): the first lane
    // alone, the second following it.
    template <class Curve> double process(double x, const Curve& curve) {
        Pair high[kFactor];
        upsample(Pair{x, x}, high);
        for (Pair& v : high) {
            const double y = curve(v[0]);
            v = Pair{y, y};
        }
        return downsample(high)[0];
    }
    // [audio thread] The two halves of process for both lanes: one sample at the host's rate to
    // the four at the high rate, and four at the high rate (once shaped) back to one.
    void upsample(Pair x, Pair* high);
    Pair downsample(const Pair* high);

  private:
    static constexpr int kLength1 = 65, kEven1 = 33; // stage 1
    static constexpr int kHalf2 = 4;                 // stage 2: 4K + 1 taps, K = 4
    static constexpr int kOdd2 = 2 * kHalf2;

    // upsample and downsample on the baseline instruction set and with AVX2.
    void upsampleBaseline(Pair x, Pair* high);
    Pair downsampleBaseline(const Pair* high);
    void upsampleWide(Pair x, Pair* high);
    Pair downsampleWide(const Pair* high);
    bool wide; // whether the AVX2 sums run
    bool minimumPhase = false;
    CAllPassOversampler allPass;

    // The newest N pairs, readable oldest first as one contiguous run: each is kept twice over
    // so that no read wraps around.
    template <int N> struct Ring {
        std::array<Pair, 2 * N> v{};
        int at = 0;
        void push(Pair x) {
            v[static_cast<size_t>(at)] = v[static_cast<size_t>(at + N)] = x;
            at = at + 1 == N ? 0 : at + 1;
        }
        const Pair* oldest() const { return &v[static_cast<size_t>(at)]; }
        void clear() {
            v.fill(Pair{0.0, 0.0});
            at = 0;
        }
        void copyFirstLane() {
            for (Pair& p : v)
                p[1] = p[0];
        }
    };

    // First halves (with the middle tap) of the symmetric tap sets, the same in both lanes:
    // the stage-1 interpolator's branches (times 2) and decimator, and the half-band's odd taps
    // (and twice them, for its interpolator).
    std::array<Pair, (kEven1 + 1) / 2> even1{};
    std::array<Pair, (kEven1 - 1) / 2> odd1{};
    std::array<Pair, (kLength1 + 1) / 2> taps1{};
    std::array<Pair, kOdd2 / 2> taps2{}, taps2Twice{};

    Ring<kEven1> up1;       // stage-1 interpolator input
    Ring<kOdd2> up2;        // stage-2 interpolator input
    Ring<kHalf2 + 1> even2; // stage-2 decimator: even samples, for the centre tap
    Ring<kOdd2> odd2;       // stage-2 decimator: odd samples
    Ring<kLength1> down1;   // stage-1 decimator input
};

} // namespace doziza_amp
