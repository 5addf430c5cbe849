#pragma once
#include "amp/SideBySide.h"

namespace doziza_amp {

// One-pole DC blocker (first-order high-pass):
//
//   y[n] = R * y[n-1] + x[n] - x[n-1],   R = 1 - a,   a = 2*pi * f / fs
//
// with 2*pi taken as 6.2831853072. A new blocker is set for 5 Hz at 44100 Hz.
class CDCBlocker {
  public:
    // [controller thread] Sets the corner frequency and clears the history.
    void prepare(double frequency, double sampleRate);
    // [audio thread] Forgets the previous input and output; the pole stays.
    void clear() { x1 = y1 = 0; }
    // Whether the filter holds nothing: zero in then gives exactly zero out.
    bool atRest() const { return x1 == 0 && y1 == 0; }
    // [audio thread]
    double process(double x) {
        const double y = R * y1 + x - x1;
        x1 = x;
        y1 = y;
        return y;
    }
    double output() const { return y1; }
#if defined(__SSE4_1__)
    // [audio thread] Two blockers run side by side (a at lane 0, b at lane 1) through a stretch
    // of samples, their states held in registers: take them up, process() sample by sample with
    // each lane's very operations, and put them back.
    struct Pair {
        __m128d R, x1, y1;
        explicit Pair(const CDCBlocker& a, const CDCBlocker& b)
            : R(sideBySide(a.R, b.R)), x1(sideBySide(a.x1, b.x1)), y1(sideBySide(a.y1, b.y1)) {}
        __m128d process(__m128d x) {
            const __m128d y = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(R, y1), x), x1);
            x1 = x;
            y1 = y;
            return y;
        }
        void putBack(CDCBlocker& a, CDCBlocker& b) const {
            putLanes(x1, a.x1, b.x1);
            putLanes(y1, a.y1, b.y1);
        }
    };
#endif
    double coefficient() const { return a; }
    double pole() const { return R; }

  private:
    double a = 5.0 * 6.2831853072 / 44100.0;
    double R = 1.0 - 5.0 * 6.2831853072 / 44100.0;
    double x1 = 0;
    double y1 = 0;
};

} // namespace doziza_amp
