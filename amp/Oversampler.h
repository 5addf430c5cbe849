#pragma once
#include <array>
#include <cstddef>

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
// A half-band's every other tap is zero and its centre is 1/2, so one of its interpolator's two
// branches is a plain delay and its decimator needs only the odd taps, which meet only every
// other input. Up and down together delay the signal by (65 - 1) / 2 + (17 - 1) / 4 = 36
// samples at the host's rate.
//
// Stage 1's sums run two lanes at a time over the history with independent partial sums, so
// that they do not wait on one another. The history stores its newest value, just written, is
// taken from a register rather than read back, so that no wide load waits on a narrow store.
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
    // [audio thread] The two halves of process: one sample at the host's rate to the four at
    // the high rate, and four at the high rate (once shaped) back to one at the host's rate.
    void upsample(double x, double* high);
    double downsample(const double* high);

  private:
    static constexpr int kLength1 = 65, kEven1 = 33; // stage 1
    static constexpr int kHalf2 = 4;                 // stage 2: 4K + 1 taps, K = 4
    static constexpr int kOdd2 = 2 * kHalf2;

    // The newest N values, readable oldest first as one contiguous run: each is kept twice over
    // so that no read wraps around.
    template <int N> struct Ring {
        alignas(16) std::array<double, 2 * N> v{};
        int at = 0;
        void push(double x) {
            v[static_cast<size_t>(at)] = v[static_cast<size_t>(at + N)] = x;
            at = at + 1 == N ? 0 : at + 1;
        }
        const double* oldest() const { return &v[static_cast<size_t>(at)]; }
        void clear() {
            v.fill(0.0);
            at = 0;
        }
    };

    // Stage 1's taps over the older inputs, oldest first, and its newest input's tap: the
    // interpolator's branches of the even taps h[0], h[2], ... over the newest 33 inputs and of
    // the odd taps h[1], h[3], ... over the newest 32 (times 2, the older run padded at its
    // oldest end with a zero to 32), and the decimator over the newest 65.
    alignas(16) std::array<double, kEven1 - 1> even1{};
    alignas(16) std::array<double, kEven1 - 1> odd1{};
    alignas(16) std::array<double, kLength1 - 1> taps1{};
    double newestEven1 = 0, newestOdd1 = 0, newest1 = 0;
    // The first half of the half-band's odd taps (the set is symmetric).
    std::array<double, kOdd2 / 2> taps2{};

    // The newest N values, readable oldest first (forward) and newest first (backward) as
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

    Ring<kEven1 - 1> up1;          // stage-1 interpolator: the inputs before the newest
    History<kOdd2> up2;            // stage-2 interpolator input
    History<kHalf2 + 1> downEven2; // stage-2 decimator: even samples, for the centre tap
    History<kOdd2> downOdd2;       // stage-2 decimator: odd samples
    Ring<kLength1 - 1> down1;      // stage-1 decimator: the inputs before the newest
};
