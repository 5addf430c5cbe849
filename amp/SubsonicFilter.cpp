#include "amp/SubsonicFilter.h"

#include <cmath>

namespace doziza_amp {

void CSubsonicFilter::prepare(double frequency, double sampleRate) {
    const double k = std::tan(M_PI * frequency / sampleRate);
    n = 1.0 / (1.0 + M_SQRT2 * k + k * k);
    a1 = 2.0 * (k * k - 1.0) * n;
    a2 = (1.0 - M_SQRT2 * k + k * k) * n;
    x1 = x2 = y1 = y2 = 0;
}

} // namespace doziza_amp
