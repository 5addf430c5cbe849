// AVX2 build of the FFT kernels: two complex values per register. This file alone is compiled
// with AVX2 enabled (no FMA, so that it rounds exactly like the baseline build); it includes no
// library header with inline functions, so nothing compiled here can replace baseline code.
#include "dsp/FftKernels.h"

#include <immintrin.h>

namespace {

struct AvxOps {
    using V = __m256d;
    static constexpr int W = 2;
    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V pair(const double* lo, const double* hi) {
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(lo)), _mm_loadu_pd(hi), 1);
    }
    static V gather(const double* base, const uint32_t* positions) {
        return pair(base + positions[0], base + positions[1]);
    }
    static V broadcast(double x) { return _mm256_set1_pd(x); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V cmul(V x, V w) {
        const V t1 = _mm256_mul_pd(x, _mm256_movedup_pd(w));
        const V t2 = _mm256_mul_pd(_mm256_permute_pd(x, 0x5), _mm256_permute_pd(w, 0xF));
        return _mm256_addsub_pd(t1, t2);
    }
    template <int S> static V mulI(V x) {
        const V swapped = _mm256_permute_pd(x, 0x5);
        return _mm256_xor_pd(swapped, S < 0 ? _mm256_set_pd(-0.0, 0.0, -0.0, 0.0)
                                            : _mm256_set_pd(0.0, -0.0, 0.0, -0.0));
    }
    // (t0 | t2) and (t1 | a1 - a3) from two registers, regrouped as (t0 | t1) and (t2 | t3):
    // stores t0 + t2, t1 + t3, t0 - t2, t1 - t3 as the baseline does.
    template <int S> static void last4(const double* a, double* d) {
        const V v01 = load(a), v23 = load(a + 4);
        const V s = add(v01, v23), e = sub(v01, v23);
        const V u = _mm256_permute2f128_pd(s, e, 0x20);
        const V raw = _mm256_permute2f128_pd(s, e, 0x31);
        const V v = _mm256_blend_pd(raw, mulI<S>(raw), 0xC);
        store(d, add(u, v));
        store(d + 4, sub(u, v));
    }
};
using Ops = AvxOps;

// Two k at a time: A = (Z[k] | Z[k+1]) and B = (Z[m-k] | Z[m-k-1]) with their factors; per
// complex value the operations of the baseline build. The pair at k = m/2 also yields bins
// m/2+1 and m/2-1 once more, with the same values.
inline void splitTwo(__m256d A, __m256d B, __m256d TA, __m256d TB, bool merge, __m256d& rA, __m256d& rB) {
    const __m256d conjMask = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d cA = _mm256_xor_pd(A, conjMask), cB = _mm256_xor_pd(B, conjMask);
    const __m256d a = _mm256_add_pd(A, cB), b = _mm256_sub_pd(A, cB);
    const __m256d c = _mm256_add_pd(B, cA), d = _mm256_sub_pd(B, cA);
    const __m256d pb = AvxOps::cmul(b, TA), pd = AvxOps::cmul(d, TB);
    rA = _mm256_mul_pd(half, merge ? _mm256_add_pd(a, pb) : _mm256_sub_pd(a, pb));
    rB = _mm256_mul_pd(half, merge ? _mm256_add_pd(c, pd) : _mm256_sub_pd(c, pd));
}
// The same, rA stored at outA and rB's values at outB and outB - 2.
inline void splitTwo(__m256d A, __m256d B, __m256d TA, __m256d TB, bool merge, double* outA, double* outB) {
    __m256d rA, rB;
    splitTwo(A, B, TA, TB, merge, rA, rB);
    _mm256_storeu_pd(outA, rA);
    _mm_storeu_pd(outB, _mm256_castpd256_pd128(rB));
    _mm_storeu_pd(outB - 2, _mm256_extractf128_pd(rB, 1));
}

// The plan's tables are read into locals first: the stores through X could otherwise alias
// them and force a reload per step.
void split(const double* z, const doziza_dsp::FftPlan& plan, double* X) {
    const int m = plan.m;
    const uint32_t* pos = plan.positions;
    const double* T = plan.splitFactors;
    const double* reversed = plan.splitFactorsReversed;
    for (int k = 0; k <= m / 2; k += 2)
        splitTwo(AvxOps::pair(z + pos[k], z + pos[k + 1]), AvxOps::pair(z + pos[m - k], z + pos[m - k - 1]),
                 AvxOps::load(T + 2 * k), AvxOps::load(reversed + 2 * k), false, X + 2 * k, X + 2 * (m - k));
}

// Two bins' values, lo and hi, as bins k and k+1 of the parts, and of the second ones unless re2
// is null.
inline void putTwo(__m128d lo, __m128d hi, int k, double* re, double* im, double* re2, double* im2) {
    const __m128d r = _mm_unpacklo_pd(lo, hi), i = _mm_unpackhi_pd(lo, hi);
    _mm_storeu_pd(re + k, r);
    _mm_storeu_pd(im + k, i);
    if (re2 != nullptr) {
        _mm_storeu_pd(re2 + k, r);
        _mm_storeu_pd(im2 + k, i);
    }
}

double splitParts(const double* z, const doziza_dsp::FftPlan& plan, double* re, double* im, double* re2,
                  double* im2) {
    const int m = plan.m;
    if (m < 4)
        return doziza_dsp::fftKernelsBaseline().splitParts(z, plan, re, im, re2, im2);
    const uint32_t* pos = plan.positions;
    const double* T = plan.splitFactors;
    const double* reversed = plan.splitFactorsReversed;
    double nyquist = 0.0;
    for (int k = 0; k <= m / 2; k += 2) {
        __m256d rA, rB; // (X[k] | X[k+1]) and (X[m-k] | X[m-k-1])
        splitTwo(AvxOps::pair(z + pos[k], z + pos[k + 1]), AvxOps::pair(z + pos[m - k], z + pos[m - k - 1]),
                 AvxOps::load(T + 2 * k), AvxOps::load(reversed + 2 * k), false, rA, rB);
        putTwo(_mm256_castpd256_pd128(rA), _mm256_extractf128_pd(rA, 1), k, re, im, re2, im2);
        const __m128d top = _mm256_castpd256_pd128(rB), below = _mm256_extractf128_pd(rB, 1);
        if (k > 0) {
            putTwo(below, top, m - k - 1, re, im, re2, im2);
        } else {
            alignas(16) double last[2];
            _mm_store_pd(last, below);
            doziza_dsp::storeBinParts(last, m - 1, 1, re, im, re2, im2);
            nyquist = _mm_cvtsd_f64(top);
        }
    }
    return nyquist;
}

void merge(const double* X, const doziza_dsp::FftPlan& plan, double* Z) {
    const int m = plan.m;
    const double* T = plan.splitFactors;
    const double* reversed = plan.splitFactorsReversed;
    for (int k = 0; k <= m / 2; k += 2)
        splitTwo(AvxOps::load(X + 2 * k), AvxOps::pair(X + 2 * (m - k), X + 2 * (m - k - 1)),
                 AvxOps::load(T + 2 * k), AvxOps::load(reversed + 2 * k), true, Z + 2 * k, Z + 2 * (m - k));
}

#include "dsp/FftKernelsImpl.h"

const doziza_dsp::FftKernels kAvx2{transform<Ops>, split, splitParts, merge, unpack<Ops>};

} // namespace

namespace doziza_dsp {

const FftKernels* fftKernelsAvx2() {
    return &kAvx2;
}

} // namespace doziza_dsp
