#include "RFFT.h"

#include "ComplexOps.h"

#include <cmath>
#include <iostream>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

using doziza_dsp::cmul;
using doziza_dsp::mulI;

namespace {
constexpr double kTwoPi = 6.283185307179586476925286766559;

// `count` butterflies on interleaved complex values: lo[j] += hi[j], hi[j] = (old lo[j] - hi[j]) * w[j],
// the product taken as (dr wr - di wi, dr wi + di wr). No fused multiply-add, so every path
// below rounds alike and gives the same bits.
using ButterflyFunction = void (*)(double* lo, double* hi, const double* w, int count);

void butterfliesScalar(double* lo, double* hi, const double* w, int count) {
    for (int j = 0; j < count; ++j) {
        const double lr = lo[2 * j], li = lo[2 * j + 1];
        const double rr = hi[2 * j], ri = hi[2 * j + 1];
        const double dr = lr - rr, di = li - ri;
        const double wr = w[2 * j], wi = w[2 * j + 1];
        lo[2 * j] = lr + rr;
        lo[2 * j + 1] = li + ri;
        hi[2 * j] = dr * wr - di * wi;
        hi[2 * j + 1] = dr * wi + di * wr;
    }
}

#ifdef __SSE3__
void butterfliesSse3(double* lo, double* hi, const double* w, int count) {
    for (int j = 0; j < count; ++j) {
        const __m128d l = _mm_loadu_pd(lo + 2 * j);
        const __m128d r = _mm_loadu_pd(hi + 2 * j);
        const __m128d f = _mm_loadu_pd(w + 2 * j);
        const __m128d diff = _mm_sub_pd(l, r);
        _mm_storeu_pd(lo + 2 * j, _mm_add_pd(l, r));
        const __m128d t1 = _mm_mul_pd(diff, _mm_movedup_pd(f));                              // dr wr, di wr
        const __m128d t2 = _mm_mul_pd(_mm_shuffle_pd(diff, diff, 1), _mm_unpackhi_pd(f, f)); // di wi, dr wi
        _mm_storeu_pd(hi + 2 * j, _mm_addsub_pd(t1, t2));
    }
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// Two butterflies per step; counts are powers of two, a count of 1 goes to the SSE3 code.
__attribute__((target("avx2"))) void butterfliesAvx2(double* lo, double* hi, const double* w, int count) {
    if (count < 2) {
        butterfliesScalar(lo, hi, w, count);
        return;
    }
    for (int j = 0; j < count; j += 2) {
        const __m256d l = _mm256_loadu_pd(lo + 2 * j);
        const __m256d r = _mm256_loadu_pd(hi + 2 * j);
        const __m256d f = _mm256_loadu_pd(w + 2 * j);
        const __m256d diff = _mm256_sub_pd(l, r);
        _mm256_storeu_pd(lo + 2 * j, _mm256_add_pd(l, r));
        const __m256d t1 = _mm256_mul_pd(diff, _mm256_movedup_pd(f));
        const __m256d t2 = _mm256_mul_pd(_mm256_permute_pd(diff, 0x5), _mm256_permute_pd(f, 0xF));
        _mm256_storeu_pd(hi + 2 * j, _mm256_addsub_pd(t1, t2));
    }
    _mm256_zeroupper();
}
#endif

ButterflyFunction chooseButterflies() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return butterfliesAvx2;
#endif
#ifdef __SSE3__
    return butterfliesSse3;
#else
    return butterfliesScalar;
#endif
}

ButterflyFunction butterflies = chooseButterflies();

} // namespace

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

    forwardTwiddles.reserve(static_cast<size_t>(half));
    backwardTwiddles.reserve(static_cast<size_t>(half));
    buildStageTwiddles(forwardTwiddles, -1);
    buildStageTwiddles(backwardTwiddles, +1);
    for (int i = 0, j = 0; i < half; ++i) {
        if (i < j) {
            swapPairs.push_back(i);
            swapPairs.push_back(j);
        }
        int k = half / 2;
        while (k <= j && k > 0) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
}

void RFFT::dumpAll() {
    dump(0, size);
}

bool RFFT::useWideInstructions(bool allow) {
#ifdef __SSE3__
    butterflies = allow ? chooseButterflies() : butterfliesSse3;
    return butterflies != butterfliesSse3;
#else
    butterflies = allow ? chooseButterflies() : butterfliesScalar;
    return butterflies != butterfliesScalar;
#endif
}

// Stage s (1..stages) works on spans M, M/2, ..., 2. Its twiddles are the running factor of the
// recursion factor_0 = 1, factor_{j+1} = factor_j * exp(sign i 2 pi / span); they are generated
// here once, with exactly that recursion, so a transform reads the very values it would compute.
void RFFT::buildStageTwiddles(std::vector<Complex>& table, int sign) {
    int s = half;
    for (int stage = 1; stage <= stages; ++stage) {
        if (stage > 1)
            s /= radix;
        const int hs = s / radix;
        const double angle = sign * kTwoPi / static_cast<double>(s);
        const Complex step(std::cos(angle), std::sin(angle));
        Complex f(1.0, 0.0);
        for (int j = 0; j < hs; ++j) {
            table.push_back(f);
            f = cmul(f, step);
        }
    }
}

void RFFT::complexTransform(Complex* a, int sign) {
    const int m = half;
    const Complex* stageTwiddles = sign < 0 ? forwardTwiddles.data() : backwardTwiddles.data();
    angleStep = kTwoPi / static_cast<double>(m);
    double* d = reinterpret_cast<double*>(a);
    int s = m;
    for (int stage = 1; stage <= stages; ++stage) {
        if (stage > 1)
            s /= radix;
        const int hs = s / radix;
        const double* w = reinterpret_cast<const double*>(stageTwiddles);
        // Butterflies: l = a[i], r = a[i + hs]; a[i] = l + r; a[i + hs] = (l - r) * factor_j.
        for (int group = 0; group < m; group += s)
            butterflies(d + 2 * group, d + 2 * (group + hs), w, hs);
        stageTwiddles += hs;
    }
    span = s;
    halfSpan = s / radix;
    // Bit-reversal permutation: the pairs (i, j), i < j, of the running-index scheme
    //   j = 0; for i: swap if i < j; k = M/2; while (k <= j && k > 0) { j -= k; k /= 2; } j += k;
    // listed once at construction.
    for (size_t p = 0; p < swapPairs.size(); p += 2)
        std::swap(a[swapPairs[p]], a[swapPairs[p + 1]]);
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
