#pragma once
#include <array>
#include <cstddef>

namespace doziza_amp {

// Runs a memoryless curve at four times the sample rate, so that the harmonics it makes above
// the host's Nyquist frequency are filtered off instead of folding back into the band.
//
// Two stages of two: each an interpolator (zero-stuffing and a lowpass, in polyphase form) on
// the way up and a decimator with the same lowpass on the way down. The lowpasses are
// linear-phase FIRs, Kaiser-windowed sincs:
//
//   stage 1 (1x <-> 2x): 65 taps, pass band to 0.41 fs, stop band from 0.5 fs (-50 dB), so that
//                        what lies above the host's Nyquist frequency is not folded back;
//   stage 2 (2x <-> 4x): 17 taps, half-band (-50 dB): it only has to keep 0 .. 0.5 fs clean.
//
// The taps are symmetric, so each pair of history values sharing a tap is added before the
// multiplication; a half-band's every other tap is zero and its centre is 1/2, so one of its
// interpolator's two branches is a plain delay and its decimator needs only the odd taps,
// which meet only every other input. Up and down together delay the signal by
// (65 - 1) / 2 + (17 - 1) / 4 = 36 samples at the host's rate.
class COversampler {
  public:
    static constexpr int kFactor = 4;
    static constexpr int kLatency = 36;

    // [controller thread] Designs the filters; histories zero.
    COversampler();
    // [audio thread | controller thread, inactive] Clears the histories.
    void reset();

    // [audio thread] One sample at the host's rate in, `curve` applied to each of the four
    // samples at the high rate in order, one sample out (delayed by kLatency).
    template <class Curve> double process(double x, const Curve& curve) {
        double high[kFactor];
        upsample(x, high);
        for (double& v : high)
            v = curve(v);
        return downsample(high);
    }

  private:
    static constexpr int kLength1 = 65, kEven1 = 33, kOdd1 = 32;
    static constexpr int kLength2 = 17, kHalf2 = 4, kOdd2 = 2 * kHalf2; // K = (17 - 1) / 4

    // The newest N inputs, readable oldest first (forward) and newest first (backward) as
    // contiguous runs: each is kept twice over so that no read wraps around.
    template <int N> struct History {
        std::array<double, 2 * N> ahead{}, behind{};
        int at = 0;
        void push(double v) {
            ahead[static_cast<size_t>(at)] = ahead[static_cast<size_t>(at + N)] = v;
            const size_t j = static_cast<size_t>(N - 1 - at);
            behind[j] = behind[j + N] = v;
            at = at + 1 == N ? 0 : at + 1;
        }
        const double* forward() const { return &ahead[static_cast<size_t>(at)]; }
        const double* backward() const { return &behind[static_cast<size_t>(N - at)]; }
        void clear() {
            ahead.fill(0.0);
            behind.fill(0.0);
            at = 0;
        }
    };

    void upsample(double x, double* high);
    double downsample(const double* high);

    // First halves (with the middle tap) of the symmetric tap sets: the stage-1 interpolator's
    // branches (times 2) and decimator, and the half-band's odd taps.
    std::array<double, (kEven1 + 1) / 2> even1{};
    std::array<double, kOdd1 / 2> odd1{};
    std::array<double, (kLength1 + 1) / 2> taps1{};
    std::array<double, kOdd2 / 2> taps2{};

    History<kEven1> up1;           // stage-1 interpolator input
    History<kOdd2> up2;            // stage-2 interpolator input
    History<kHalf2 + 1> downEven2; // stage-2 decimator: even samples, for the centre tap
    History<kOdd2> downOdd2;       // stage-2 decimator: odd samples
    History<kLength1> down1;       // stage-1 decimator input
};

} // namespace doziza_amp
