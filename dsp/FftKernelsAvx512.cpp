// AVX-512 build of the FFT kernels, four complex values per register: the unpack step, the split
// and merge steps of every length from 8 on, and the complex transform at the tuned lengths
// (TunedShapes.h: the convolution engines' complex lengths 64 and 32), whose radix-2 and radix-4 passes all span
// multiples of four there; the twiddle-free last pass on groups of four, the transforms of other
// lengths and the shortest splits and merges are the AVX2 build's. This file alone is compiled
// with AVX-512 enabled and no product and sum contracted into a fused multiply-add, so that it
// rounds exactly like the other builds: per complex value it performs the operations of the
// baseline build. Like the AVX2 build, it includes no library header with inline functions.
#include "dsp/FftKernels.h"

#include <immintrin.h>

namespace {

// Lane shuffles written with vector extensions: the permute intrinsics draw a false "may be used
// uninitialized" warning from some compilers.
typedef double Eight __attribute__((vector_size(64)));

// Each complex value's real part in both of its lanes.
inline __m512d realParts(__m512d v) {
    const Eight e = reinterpret_cast<Eight>(v);
    return reinterpret_cast<__m512d>(__builtin_shufflevector(e, e, 0, 0, 2, 2, 4, 4, 6, 6));
}

// Each complex value's imaginary part in both of its lanes.
inline __m512d imaginaryParts(__m512d v) {
    const Eight e = reinterpret_cast<Eight>(v);
    return reinterpret_cast<__m512d>(__builtin_shufflevector(e, e, 1, 1, 3, 3, 5, 5, 7, 7));
}

// Each complex value's parts exchanged.
inline __m512d swapParts(__m512d v) {
    const Eight e = reinterpret_cast<Eight>(v);
    return reinterpret_cast<__m512d>(__builtin_shufflevector(e, e, 1, 0, 3, 2, 5, 4, 7, 6));
}

typedef double Two __attribute__((vector_size(16)));
typedef double Four __attribute__((vector_size(32)));

// The complex values at z + p0, z + p1, z + p2 and z + p3 (offsets in doubles).
inline __m512d gatherFour(const double* z, uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3) {
    const Two v0 = reinterpret_cast<Two>(_mm_loadu_pd(z + p0)),
              v1 = reinterpret_cast<Two>(_mm_loadu_pd(z + p1));
    const Two v2 = reinterpret_cast<Two>(_mm_loadu_pd(z + p2)),
              v3 = reinterpret_cast<Two>(_mm_loadu_pd(z + p3));
    const Four lo = __builtin_shufflevector(v0, v1, 0, 1, 2, 3),
               hi = __builtin_shufflevector(v2, v3, 0, 1, 2, 3);
    return reinterpret_cast<__m512d>(__builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7));
}

struct Avx512Ops {
    using V = __m512d;
    static constexpr int W = 4;
    static V load(const double* p) { return _mm512_loadu_pd(p); }
    static void store(double* p, V v) { _mm512_storeu_pd(p, v); }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V broadcast(double x) { return _mm512_set1_pd(x); }
    static V gather(const double* base, const uint32_t* positions) {
        return gatherFour(base, positions[0], positions[1], positions[2], positions[3]);
    }
    // (xr wr - xi wi, xi wr + xr wi): the two products of each part, then the real parts
    // subtracted and the imaginary ones added, as the AVX2 build's addsub does.
    static V cmul(V x, V w) {
        const V t1 = _mm512_mul_pd(x, realParts(w));
        const V t2 = _mm512_mul_pd(swapParts(x), imaginaryParts(w));
        return _mm512_mask_sub_pd(_mm512_add_pd(t1, t2), 0x55, t1, t2);
    }
    // -i (x + iy) = (y, -x); +i (x + iy) = (-y, x): a swap and a sign change, exact.
    template <int S> static V mulI(V x) {
        const __m512i sign = S < 0 ? _mm512_set_epi64(static_cast<long long>(0x8000000000000000ull), 0,
                                                      static_cast<long long>(0x8000000000000000ull), 0,
                                                      static_cast<long long>(0x8000000000000000ull), 0,
                                                      static_cast<long long>(0x8000000000000000ull), 0)
                                   : _mm512_set_epi64(0, static_cast<long long>(0x8000000000000000ull), 0,
                                                      static_cast<long long>(0x8000000000000000ull), 0,
                                                      static_cast<long long>(0x8000000000000000ull), 0,
                                                      static_cast<long long>(0x8000000000000000ull));
        return _mm512_castsi512_pd(_mm512_xor_epi64(_mm512_castpd_si512(swapParts(x)), sign));
    }
    // The twiddle-free last pass on one group of four complex values, in two AVX registers as
    // the AVX2 build runs it: (t0 | t2) and (t1 | a1 - a3) regrouped as (t0 | t1) and (t2 | t3),
    // storing t0 + t2, t1 + t3, t0 - t2, t1 - t3.
    template <int S> static void last4(const double* a, double* d) {
        const __m256d v01 = _mm256_loadu_pd(a), v23 = _mm256_loadu_pd(a + 4);
        const __m256d s = _mm256_add_pd(v01, v23), e = _mm256_sub_pd(v01, v23);
        const __m256d u = _mm256_permute2f128_pd(s, e, 0x20);
        const __m256d raw = _mm256_permute2f128_pd(s, e, 0x31);
        const __m256d swapped = _mm256_permute_pd(raw, 0x5);
        const __m256d turned = _mm256_xor_pd(swapped, S < 0 ? _mm256_set_pd(-0.0, 0.0, -0.0, 0.0)
                                                            : _mm256_set_pd(0.0, -0.0, 0.0, -0.0));
        const __m256d v = _mm256_blend_pd(raw, turned, 0xC);
        _mm256_storeu_pd(d, _mm256_add_pd(u, v));
        _mm256_storeu_pd(d + 4, _mm256_sub_pd(u, v));
    }
};

#include "dsp/FftKernelsImpl.h"

// The four complex values of v in reverse order.
inline __m512d reversed(__m512d v) {
    const Eight e = reinterpret_cast<Eight>(v);
    return reinterpret_cast<__m512d>(__builtin_shufflevector(e, e, 6, 7, 4, 5, 2, 3, 0, 1));
}

// Four k at a time: A = (Z[k] .. Z[k+3]) and B = (Z[m-k] .. Z[m-k-3]) with their factors; per
// complex value the operations of the baseline build. Past k = m/2 the bins m/2+1 .. m/2+3 and
// m/2-3 .. m/2-1 come out once more, with the values their own k gives them.
inline void splitFour(__m512d A, __m512d B, __m512d TA, __m512d TB, bool merge, __m512d& rA, __m512d& rB) {
    const __m512i conjMask = _mm512_set_epi64(
        static_cast<long long>(0x8000000000000000ull), 0, static_cast<long long>(0x8000000000000000ull), 0,
        static_cast<long long>(0x8000000000000000ull), 0, static_cast<long long>(0x8000000000000000ull), 0);
    const __m512d half = _mm512_set1_pd(0.5);
    const __m512d cA = _mm512_castsi512_pd(_mm512_xor_epi64(_mm512_castpd_si512(A), conjMask));
    const __m512d cB = _mm512_castsi512_pd(_mm512_xor_epi64(_mm512_castpd_si512(B), conjMask));
    const __m512d a = _mm512_add_pd(A, cB), b = _mm512_sub_pd(A, cB);
    const __m512d c = _mm512_add_pd(B, cA), d = _mm512_sub_pd(B, cA);
    const __m512d pb = Avx512Ops::cmul(b, TA), pd = Avx512Ops::cmul(d, TB);
    rA = _mm512_mul_pd(half, merge ? _mm512_add_pd(a, pb) : _mm512_sub_pd(a, pb));
    rB = _mm512_mul_pd(half, merge ? _mm512_add_pd(c, pd) : _mm512_sub_pd(c, pd));
}
// The same, rA stored at outA and rB's values at outB, outB - 2, ... outB - 6.
inline void splitFour(__m512d A, __m512d B, __m512d TA, __m512d TB, bool merge, double* outA, double* outB) {
    __m512d rA, rB;
    splitFour(A, B, TA, TB, merge, rA, rB);
    _mm512_storeu_pd(outA, rA);
    _mm512_storeu_pd(outB - 6, reversed(rB));
}

const doziza_dsp::FftKernels* avx2Kernels = nullptr;

// The plan's tables are read into locals first: the stores through X could otherwise alias
// them and force a reload per step. Lengths below 8 go to the AVX2 build: four k at a time
// would read past the tables of the shortest ones.
void split(const double* z, const doziza_dsp::FftPlan& plan, double* X) {
    const int m = plan.m;
    if (m < 8) {
        avx2Kernels->split(z, plan, X);
        return;
    }
    const uint32_t* pos = plan.positions;
    const double* T = plan.splitFactors;
    const double* rev = plan.splitFactorsReversed;
    for (int k = 0; k <= m / 2; k += 4)
        splitFour(gatherFour(z, pos[k], pos[k + 1], pos[k + 2], pos[k + 3]),
                  gatherFour(z, pos[m - k], pos[m - k - 1], pos[m - k - 2], pos[m - k - 3]),
                  _mm512_loadu_pd(T + 2 * k), _mm512_loadu_pd(rev + 2 * k), false, X + 2 * k,
                  X + 2 * (m - k));
}

// Bins k .. k+3 from (X[k] .. X[k+3]) into the parts at k, and into the second ones unless re2
// is null.
inline void putFour(__m512d v, int k, double* re, double* im, double* re2, double* im2) {
    const Eight e = reinterpret_cast<Eight>(v);
    const __m256d r = reinterpret_cast<__m256d>(__builtin_shufflevector(e, e, 0, 2, 4, 6));
    const __m256d i = reinterpret_cast<__m256d>(__builtin_shufflevector(e, e, 1, 3, 5, 7));
    _mm256_storeu_pd(re + k, r);
    _mm256_storeu_pd(im + k, i);
    if (re2 != nullptr) {
        _mm256_storeu_pd(re2 + k, r);
        _mm256_storeu_pd(im2 + k, i);
    }
}

double splitParts(const double* z, const doziza_dsp::FftPlan& plan, double* re, double* im, double* re2,
                  double* im2) {
    const int m = plan.m;
    if (m < 8)
        return avx2Kernels->splitParts(z, plan, re, im, re2, im2);
    const uint32_t* pos = plan.positions;
    const double* T = plan.splitFactors;
    const double* rev = plan.splitFactorsReversed;
    double nyquist = 0.0;
    for (int k = 0; k <= m / 2; k += 4) {
        __m512d rA, rB; // X[k] .. X[k+3] and X[m-k] .. X[m-k-3]
        splitFour(gatherFour(z, pos[k], pos[k + 1], pos[k + 2], pos[k + 3]),
                  gatherFour(z, pos[m - k], pos[m - k - 1], pos[m - k - 2], pos[m - k - 3]),
                  _mm512_loadu_pd(T + 2 * k), _mm512_loadu_pd(rev + 2 * k), false, rA, rB);
        putFour(rA, k, re, im, re2, im2);
        if (k > 0) {
            putFour(reversed(rB), m - k - 3, re, im, re2, im2);
        } else {
            // X[m-3] .. X[m-1], and X[m] (Nyquist) on its own.
            alignas(64) double last[8];
            _mm512_store_pd(last, reversed(rB));
            doziza_dsp::storeBinParts(last, m - 3, 3, re, im, re2, im2);
            nyquist = last[6];
        }
    }
    return nyquist;
}

void merge(const double* X, const doziza_dsp::FftPlan& plan, double* Z) {
    const int m = plan.m;
    if (m < 8) {
        avx2Kernels->merge(X, plan, Z);
        return;
    }
    const double* T = plan.splitFactors;
    const double* rev = plan.splitFactorsReversed;
    for (int k = 0; k <= m / 2; k += 4)
        splitFour(_mm512_loadu_pd(X + 2 * k), reversed(_mm512_loadu_pd(X + 2 * (m - k - 3))),
                  _mm512_loadu_pd(T + 2 * k), _mm512_loadu_pd(rev + 2 * k), true, Z + 2 * k, Z + 2 * (m - k));
}

// The passes at the tuned lengths; every other length goes to the AVX2 build, whose radix-4
// passes on spans of 8 hold only two complex values per quarter.
void transformAvx512(const double* src, double* dst, const doziza_dsp::FftPlan& plan, bool halfInput) {
    if (plan.sign < 0)
        transformTuned<Avx512Ops, -1>(src, dst, plan, halfInput, avx2Kernels->transform,
                                      doziza_dsp::tuned::TransformLengths{});
    else
        transformTuned<Avx512Ops, +1>(src, dst, plan, halfInput, avx2Kernels->transform,
                                      doziza_dsp::tuned::TransformLengths{});
}

} // namespace

namespace doziza_dsp {

const FftKernels* fftKernelsAvx512() {
    static const FftKernels* const kernels = [] {
        avx2Kernels = fftKernelsAvx2();
        static const FftKernels k{transformAvx512, split, splitParts, merge, unpack<Avx512Ops>};
        return &k;
    }();
    return kernels;
}

} // namespace doziza_dsp
