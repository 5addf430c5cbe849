#pragma once
#include "amp/SideBySide.h"

namespace doziza_amp {

// Second-order Butterworth high-pass behind the power amp. The power-amp curve is not quite
// odd (it maps 0 to -0.00107 and bends its two halves slightly differently), so its output
// carries an offset that follows the signal's envelope; this filter takes it off before the
// cabinet and the output. At 5 Hz it leaves everything from 20 Hz up within 0.02 dB.
//
// Bilinear transform with the corner pre-warped, K = tan(pi f / fs):
//
//   H(z) = n (1 - 2 z^-1 + z^-2) / (1 + a1 z^-1 + a2 z^-2),  n = 1 / (1 + sqrt2 K + K^2),
//   a1 = 2 (K^2 - 1) n,  a2 = (1 - sqrt2 K + K^2) n
//
// run in direct form I, so that a constant input (or silence) gives exactly zero once the
// history has decayed: the three numerator taps n, -2n, n cancel without rounding.
class CSubsonicFilter {
  public:
    // [controller thread] Sets the corner and clears the history.
    void prepare(double frequency, double sampleRate);
    // [audio thread] Forgets the previous inputs and outputs; the coefficients stay.
    void clear() { x1 = x2 = y1 = y2 = 0; }
    // Whether the filter holds nothing: zero in then gives exactly zero out.
    bool atRest() const { return x1 == 0 && x2 == 0 && y1 == 0 && y2 == 0; }
    // [audio thread]
    double process(double x) {
        const double y = n * x - 2.0 * n * x1 + n * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    double output() const { return y1; }
#if defined(__SSE4_1__)
    // [audio thread] Two filters side by side (a at lane 0, b at lane 1) through a stretch of
    // samples, their states held in registers, each lane with process()'s very operations.
    struct Pair {
        __m128d n, twoN, a1, a2, x1, x2, y1, y2;
        explicit Pair(const CSubsonicFilter& a, const CSubsonicFilter& b)
            : n(sideBySide(a.n, b.n)), twoN(sideBySide(2.0 * a.n, 2.0 * b.n)), a1(sideBySide(a.a1, b.a1)),
              a2(sideBySide(a.a2, b.a2)), x1(sideBySide(a.x1, b.x1)), x2(sideBySide(a.x2, b.x2)),
              y1(sideBySide(a.y1, b.y1)), y2(sideBySide(a.y2, b.y2)) {}
        __m128d process(__m128d x) {
            const __m128d y = _mm_sub_pd(
                _mm_sub_pd(_mm_add_pd(_mm_sub_pd(_mm_mul_pd(n, x), _mm_mul_pd(twoN, x1)), _mm_mul_pd(n, x2)),
                           _mm_mul_pd(a1, y1)),
                _mm_mul_pd(a2, y2));
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
        void putBack(CSubsonicFilter& a, CSubsonicFilter& b) const {
            putLanes(x1, a.x1, b.x1);
            putLanes(x2, a.x2, b.x2);
            putLanes(y1, a.y1, b.y1);
            putLanes(y2, a.y2, b.y2);
        }
    };
#endif

  private:
    double n = 1, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

} // namespace doziza_amp
