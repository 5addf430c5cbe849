/*
 * A radix-2 decimation-in-time FFT. The constructor precomputes twiddles and the bit-reversal
 * permutation once. run reorders its input, then merges butterfly stages of doubling length;
 * inverse uses conjugated twiddles and scales by 1/N.
 */
#include "cabgen/Fft.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace cabgen {

Fft::Fft(int n) : n_(n), twiddle_(n / 2), bitrev_(n) {
    // n & (n-1) is zero only for powers of two: 8&7=0, but 6&5=4.
    if (n < 2 || (n & (n - 1)) != 0)
        throw std::invalid_argument("FFT size must be a power of two");
    const double pi = std::acos(-1.0);
    for (int k = 0; k < n / 2; ++k) {
        const double a = -2.0 * pi * k / n;
        twiddle_[k] = {std::cos(a), std::sin(a)};
    }
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    for (int i = 0; i < n; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        bitrev_[i] = r;
    }
}

void Fft::run(std::vector<std::complex<double>>& x, bool inverse) const {
    if (static_cast<int>(x.size()) != n_)
        throw std::invalid_argument("FFT input has the wrong size");
    for (int i = 0; i < n_; ++i)
        if (i < bitrev_[i])
            std::swap(x[i], x[bitrev_[i]]);
    for (int len = 2; len <= n_; len <<= 1) {
        // Index j*step selects e^{-j2pi j/len}: with n=8 and len=4, step=2, so j=1 reads
        // twiddle_[2] = -j.
        const int half = len / 2, step = n_ / len;
        for (int start = 0; start < n_; start += len) {
            for (int j = 0; j < half; ++j) {
                std::complex<double> w = twiddle_[j * step];
                if (inverse)
                    w = std::conj(w);
                const std::complex<double> a = x[start + j];
                const std::complex<double> b = x[start + j + half] * w;
                x[start + j] = a + b;
                x[start + j + half] = a - b;
            }
        }
    }
    if (inverse) {
        const double scale = 1.0 / n_;
        for (auto& v : x)
            v *= scale;
    }
}

} // namespace cabgen
