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

// One stage of the complex transform on M interleaved complex values: in each group of `span`
// values, for j < halfSpan, l = a[g+j], r = a[g+j+halfSpan]; a[g+j] = l + r;
// a[g+j+halfSpan] = (l - r) * w[j], the product taken as (dr wr - di wi, dr wi + di wr).
// The last stage (halfSpan 1, w = 1) keeps l - r as it is. No fused multiply-add anywhere, so
// every instruction set below rounds alike and gives the same bits.
using StageFunction = void (*)(double* a, int m, int span, const double* w);

void lastStage(double* a, int m) {
    for (int i = 0; i < 2 * m; i += 4) {
        const double lr = a[i], li = a[i + 1], rr = a[i + 2], ri = a[i + 3];
        a[i] = lr + rr;
        a[i + 1] = li + ri;
        a[i + 2] = lr - rr;
        a[i + 3] = li - ri;
    }
}

void stageScalar(double* a, int m, int span, const double* w) {
    const int hs = span / 2;
    if (hs == 1)
        return lastStage(a, m);
    for (int group = 0; group < m; group += span) {
        double* lo = a + 2 * group;
        double* hi = lo + 2 * hs;
        for (int j = 0; j < hs; ++j) {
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
}

#ifdef __SSE3__
// (x * w) for one complex value per register: (xr wr - xi wi, xi wr + xr wi).
inline __m128d cmulSse3(__m128d x, __m128d w) {
    const __m128d t1 = _mm_mul_pd(x, _mm_movedup_pd(w));
    const __m128d t2 = _mm_mul_pd(_mm_shuffle_pd(x, x, 1), _mm_unpackhi_pd(w, w));
    return _mm_addsub_pd(t1, t2);
}

void stageSse3(double* a, int m, int span, const double* w) {
    const int hs = span / 2;
    if (hs == 1)
        return lastStage(a, m);
    for (int group = 0; group < m; group += span) {
        double* lo = a + 2 * group;
        double* hi = lo + 2 * hs;
        for (int j = 0; j < hs; ++j) {
            const __m128d l = _mm_loadu_pd(lo + 2 * j);
            const __m128d r = _mm_loadu_pd(hi + 2 * j);
            _mm_storeu_pd(lo + 2 * j, _mm_add_pd(l, r));
            _mm_storeu_pd(hi + 2 * j, cmulSse3(_mm_sub_pd(l, r), _mm_loadu_pd(w + 2 * j)));
        }
    }
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// Two butterflies per step.
__attribute__((target("avx2"))) void stageAvx2(double* a, int m, int span, const double* w) {
    const int hs = span / 2;
    if (hs == 1)
        return lastStage(a, m);
    for (int group = 0; group < m; group += span) {
        double* lo = a + 2 * group;
        double* hi = lo + 2 * hs;
        for (int j = 0; j < hs; j += 2) {
            const __m256d l = _mm256_loadu_pd(lo + 2 * j);
            const __m256d r = _mm256_loadu_pd(hi + 2 * j);
            const __m256d f = _mm256_loadu_pd(w + 2 * j);
            const __m256d diff = _mm256_sub_pd(l, r);
            _mm256_storeu_pd(lo + 2 * j, _mm256_add_pd(l, r));
            const __m256d t1 = _mm256_mul_pd(diff, _mm256_movedup_pd(f));
            const __m256d t2 = _mm256_mul_pd(_mm256_permute_pd(diff, 0x5), _mm256_permute_pd(f, 0xF));
            _mm256_storeu_pd(hi + 2 * j, _mm256_addsub_pd(t1, t2));
        }
    }
    _mm256_zeroupper();
}
#endif

// Split step of the forward transform, k = 0 .. M/2, reading Z[k] and Z[M-k] before writing:
//   X[k]   = 1/2 [(Z[k] + conj Z[M-k]) - W[k] i (Z[k] - conj Z[M-k])]
//   X[M-k] = 1/2 [(Z[M-k] + conj Z[k]) - W[M-k] i (Z[M-k] - conj Z[k])]
// and merge step of the inverse:
//   Z[k]   = 1/2 [(X[k] + conj X[M-k]) + conj(W[k]) i (X[k] - conj X[M-k])]
//   Z[M-k] = 1/2 [(X[M-k] + conj X[k]) + conj(W[M-k]) i (X[M-k] - conj X[k])]
// Both are one routine: sign = -1 takes W, sign = +1 takes conj W and adds the product.
#ifdef __SSE3__
inline void splitOrMerge(std::complex<double>* Z, const std::complex<double>* W, int m, bool merge) {
    double* z = reinterpret_cast<double*>(Z);
    const double* w = reinterpret_cast<const double*>(W);
    const __m128d conjMask = _mm_set_pd(-0.0, 0.0); // flips the imaginary part
    const __m128d half = _mm_set1_pd(0.5);
    for (int k = 0; k <= m / 2; ++k) {
        const __m128d zk = _mm_loadu_pd(z + 2 * k);
        const __m128d zmk = _mm_loadu_pd(z + 2 * (m - k));
        const __m128d czk = _mm_xor_pd(zk, conjMask), czmk = _mm_xor_pd(zmk, conjMask);
        const __m128d a = _mm_add_pd(zk, czmk), b = _mm_sub_pd(zk, czmk);
        const __m128d c = _mm_add_pd(zmk, czk), d = _mm_sub_pd(zmk, czk);
        // i v = (-v.im, v.re)
        const __m128d ib = _mm_xor_pd(_mm_shuffle_pd(b, b, 1), _mm_set_pd(0.0, -0.0));
        const __m128d id = _mm_xor_pd(_mm_shuffle_pd(d, d, 1), _mm_set_pd(0.0, -0.0));
        __m128d wk = _mm_loadu_pd(w + 2 * k), wmk = _mm_loadu_pd(w + 2 * (m - k));
        if (merge) {
            wk = _mm_xor_pd(wk, conjMask);
            wmk = _mm_xor_pd(wmk, conjMask);
            _mm_storeu_pd(z + 2 * k, _mm_mul_pd(half, _mm_add_pd(a, cmulSse3(ib, wk))));
            _mm_storeu_pd(z + 2 * (m - k), _mm_mul_pd(half, _mm_add_pd(c, cmulSse3(id, wmk))));
        } else {
            _mm_storeu_pd(z + 2 * k, _mm_mul_pd(half, _mm_sub_pd(a, cmulSse3(ib, wk))));
            _mm_storeu_pd(z + 2 * (m - k), _mm_mul_pd(half, _mm_sub_pd(c, cmulSse3(id, wmk))));
        }
    }
}
#else
inline void splitOrMerge(std::complex<double>* Z, const std::complex<double>* W, int m, bool merge) {
    for (int k = 0; k <= m / 2; ++k) {
        const std::complex<double> zk = Z[k], zmk = Z[m - k];
        const std::complex<double> a = zk + std::conj(zmk), b = zk - std::conj(zmk);
        const std::complex<double> c = zmk + std::conj(zk), d = zmk - std::conj(zk);
        if (merge) {
            Z[k] = 0.5 * (a + cmul(mulI(b), std::conj(W[k])));
            Z[m - k] = 0.5 * (c + cmul(mulI(d), std::conj(W[m - k])));
        } else {
            Z[k] = 0.5 * (a - cmul(mulI(b), W[k]));
            Z[m - k] = 0.5 * (c - cmul(mulI(d), W[m - k]));
        }
    }
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The same step with bins k and M-k side by side in one register: (a, c) = v + conj(swap v),
// (b, d) = v - conj(swap v) with v = (Z[k], Z[M-k]); per complex value the operations are those
// of the version above, so both give the same bits.
__attribute__((target("avx2"))) void splitOrMergeAvx2(std::complex<double>* Z, const std::complex<double>* W,
                                                      int m, bool merge) {
    double* z = reinterpret_cast<double*>(Z);
    const double* w = reinterpret_cast<const double*>(W);
    const __m256d conjMask = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
    const __m256d iMask = _mm256_set_pd(0.0, -0.0, 0.0, -0.0); // (-im, re) after the swap
    const __m256d half = _mm256_set1_pd(0.5);
    for (int k = 0; k <= m / 2; ++k) {
        const __m256d v = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(z + 2 * k)),
                                               _mm_loadu_pd(z + 2 * (m - k)), 1);
        const __m256d cswapped = _mm256_xor_pd(_mm256_permute2f128_pd(v, v, 1), conjMask);
        const __m256d ac = _mm256_add_pd(v, cswapped);
        const __m256d bd = _mm256_sub_pd(v, cswapped);
        const __m256d ibd = _mm256_xor_pd(_mm256_permute_pd(bd, 0x5), iMask);
        __m256d f = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(w + 2 * k)),
                                         _mm_loadu_pd(w + 2 * (m - k)), 1);
        if (merge)
            f = _mm256_xor_pd(f, conjMask);
        const __m256d t1 = _mm256_mul_pd(ibd, _mm256_movedup_pd(f));
        const __m256d t2 = _mm256_mul_pd(_mm256_permute_pd(ibd, 0x5), _mm256_permute_pd(f, 0xF));
        const __m256d product = _mm256_addsub_pd(t1, t2);
        const __m256d result =
            _mm256_mul_pd(half, merge ? _mm256_add_pd(ac, product) : _mm256_sub_pd(ac, product));
        _mm_storeu_pd(z + 2 * k, _mm256_castpd256_pd128(result));
        _mm_storeu_pd(z + 2 * (m - k), _mm256_extractf128_pd(result, 1));
    }
    _mm256_zeroupper();
}
#endif

using SplitFunction = void (*)(std::complex<double>* Z, const std::complex<double>* W, int m, bool merge);

SplitFunction chooseSplit() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return splitOrMergeAvx2;
#endif
    return splitOrMerge;
}

// Constant-initialised to the baseline so that a transform run by another translation unit's
// static initialiser still works; the run-time choice replaces it during dynamic initialisation.
SplitFunction splitPass = splitOrMerge;
const bool splitPassChosen = (splitPass = chooseSplit(), true);

StageFunction chooseStage() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return stageAvx2;
#endif
#ifdef __SSE3__
    (void)stageScalar; // the portable version, for processors without SSE3
    return stageSse3;
#else
    return stageScalar;
#endif
}

#ifdef __SSE3__
StageFunction stagePass = stageSse3; // baseline until chosen, as for splitPass
#else
StageFunction stagePass = stageScalar;
#endif
const bool stagePassChosen = (stagePass = chooseStage(), true);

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

void RFFT::splitSpectrum(Complex* Z, const Complex* W, int m) {
    splitPass(Z, W, m, false);
}

void RFFT::mergeSpectrum(Complex* X, const Complex* W, int m) {
    splitPass(X, W, m, true);
}

void RFFT::dumpAll() {
    dump(0, size);
}

bool RFFT::useWideInstructions(bool allow) {
    splitPass = allow ? chooseSplit() : splitOrMerge;
#ifdef __SSE3__
    stagePass = allow ? chooseStage() : stageSse3;
    return stagePass != stageSse3;
#else
    stagePass = allow ? chooseStage() : stageScalar;
    return stagePass != stageScalar;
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
        stagePass(d, m, s, reinterpret_cast<const double*>(stageTwiddles));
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

ARFFT::ARFFT(int n) : RFFT(n) {}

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
    Complex* X = spectrumBuffer.data();
    // z[k] = x[2k] + i x[2k+1], packed straight into the work buffer.
    for (int k = 0; k < m; ++k)
        X[k] = Complex(x[2 * k], x[2 * k + 1]);
    complexTransform(X, -1);
    X[m] = X[0];
    splitSpectrum(X, twiddles.data(), m);
    // X[N-k] = conj X[k]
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
    mergeSpectrum(X, twiddles.data(), m);
    transform(X, m);
    Complex* t = timeBuffer.data();
    for (int n = m - 1; n >= 0; --n) {
        const Complex z = t[n];
        t[2 * n + 1] = Complex(2.0 * z.imag(), 0.0);
        t[2 * n] = Complex(2.0 * z.real(), 0.0);
    }
}
