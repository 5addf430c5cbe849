#include "RFFT.h"

#include "ComplexOps.h"

#include <cmath>
#include <iostream>

using doziza_dsp::cmul;
using doziza_dsp::mulI;

namespace {
constexpr double kTwoPi = 6.283185307179586476925286766559;
}

RFFT::RFFT(int n)
    : size(n), half(n / 2), stages(0), twiddles(static_cast<size_t>(n / 2 + 1)),
      timeBuffer(static_cast<size_t>(n)), spectrumBuffer(static_cast<size_t>(n)),
      sizeAsDouble(static_cast<double>(n)), angleUnit(kTwoPi / static_cast<double>(n)) {
    for (int m = half; m > 1; m /= 2)
        ++stages;
    for (int j = 0; j <= half; ++j)
        twiddles[j] = Complex(std::cos(angleUnit * j), -std::sin(angleUnit * j));
    // Exact values where cos/sin of a rounded angle leave a residue, so that the split step
    // yields exactly real DC and Nyquist bins.
    twiddles[0] = Complex(1.0, 0.0);
    if (half >= 2)
        twiddles[half / 2] = Complex(0.0, -1.0);
    twiddles[half] = Complex(-1.0, 0.0);
}

void RFFT::dumpAll() {
    dump(0, size);
}

void RFFT::complexTransform(Complex* a, int sign) {
    const int m = half;
    radix = 2;
    angleStep = kTwoPi / static_cast<double>(m);
    span = m;
    for (int s = 1; s <= stages; ++s) {
        if (s > 1)
            span /= radix;
        halfSpan = span / radix;
        const double angle = sign * kTwoPi / static_cast<double>(span);
        stepFactor = Complex(std::cos(angle), std::sin(angle));
        factor = Complex(1.0, 0.0);
        for (int j = 0; j < halfSpan; ++j) {
            for (int idx = j; idx < m; idx += span) {
                const Complex l = a[idx];
                const Complex r = a[idx + halfSpan];
                a[idx + halfSpan] = cmul(l - r, factor);
                a[idx] = l + r;
            }
            factor = cmul(factor, stepFactor);
        }
    }
    // Bit-reversal permutation.
    int j = 0;
    for (int i = 0; i < m; ++i) {
        if (i < j)
            std::swap(a[i], a[j]);
        int k = m / 2;
        while (k <= j && k > 0) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
}

void RFFT::dumpBuffer(const Complex* buffer, char letter, int first, int count) const {
    if (first < 0 || count <= 0 || first + count > size)
        return;
    for (int i = first; i < first + count; ++i)
        std::cout << letter << "[" << i << "] = " << buffer[i] << std::endl;
}

// ---------------------------------------------------------------------------------------------

ARFFT::ARFFT(int n) : RFFT(n), packBuffer(static_cast<size_t>(n / 2)) {}

void ARFFT::transform(const Complex* source, int count) {
    Complex* a = spectrumBuffer.data();
    for (int i = 0; i < count; ++i)
        a[i] = source[i];
    complexTransform(a, -1);
}

void ARFFT::dump(int first, int count) {
    dumpBuffer(spectrumBuffer.data(), 'F', first, count);
}

void ARFFT::forward(const double* x) {
    const int m = half;
    for (int k = 0; k < m; ++k)
        packBuffer[k] = Complex(x[2 * k], x[2 * k + 1]);
    transform(packBuffer.data(), m);
    Complex* X = spectrumBuffer.data();
    X[m] = X[0];
    const Complex* W = twiddles.data();
    for (int k = 0; k <= m / 2; ++k) {
        const Complex zk = X[k];
        const Complex zmk = X[m - k];
        const Complex a = zk + std::conj(zmk);
        const Complex b = zk - std::conj(zmk);
        const Complex c = zmk + std::conj(zk);
        const Complex d = zmk - std::conj(zk);
        X[k] = 0.5 * (a - cmul(W[k], mulI(b)));
        X[m - k] = 0.5 * (c - cmul(W[m - k], mulI(d)));
    }
    for (int k = 1; k < m; ++k)
        X[size - k] = std::conj(X[k]);
}

// ---------------------------------------------------------------------------------------------

BRFFT::BRFFT(int n) : RFFT(n) {}

void BRFFT::transform(const Complex* source, int count) {
    Complex* a = timeBuffer.data();
    for (int i = 0; i < count; ++i)
        a[i] = source[i];
    complexTransform(a, +1);
}

void BRFFT::dump(int first, int count) {
    dumpBuffer(timeBuffer.data(), 'f', first, count);
}

void BRFFT::inverse(Complex* X) {
    const int m = half;
    const Complex* W = twiddles.data();
    for (int k = 0; k <= m / 2; ++k) {
        const Complex xk = X[k];
        const Complex xmk = X[m - k];
        const Complex a = xk + std::conj(xmk);
        const Complex b = xk - std::conj(xmk);
        const Complex c = xmk + std::conj(xk);
        const Complex d = xmk - std::conj(xk);
        X[k] = 0.5 * (a + cmul(std::conj(W[k]), mulI(b)));
        X[m - k] = 0.5 * (c + cmul(std::conj(W[m - k]), mulI(d)));
    }
    transform(X, m);
    Complex* t = timeBuffer.data();
    for (int n = m - 1; n >= 0; --n) {
        const Complex z = t[n];
        t[2 * n + 1] = Complex(2.0 * z.imag(), 0.0);
        t[2 * n] = Complex(2.0 * z.real(), 0.0);
    }
}
