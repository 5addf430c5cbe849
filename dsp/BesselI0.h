// The zeroth-order modified Bessel function of the first kind, I0, by its power series: the
// Kaiser windows of the resampling and oversampling filters are built on it.
#pragma once

namespace doziza_dsp {

// [any thread] I0(x), summed until a term no longer changes the sum.
inline double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    const double q = 0.25 * x * x;
    for (int k = 1; k < 80 && term > 1e-17 * sum; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

} // namespace doziza_dsp
