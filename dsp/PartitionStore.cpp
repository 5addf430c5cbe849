#include "dsp/PartitionStore.h"
#include "dsp/InstructionSet.h"
#include "dsp/VectorHalves.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DOZIZA_X86 1
#endif

namespace doziza_dsp {

namespace {

// A loaded operand held in a register. Each operand of the sums feeds two multiply-adds, and the
// compiler would otherwise fold its load into both and load it twice: the sums are bound by
// loads, so that costs about a third of their time.
#ifdef DOZIZA_X86
__attribute__((always_inline)) inline __m128d inRegister(__m128d v) {
    asm("" : "+x"(v));
    return v;
}
__attribute__((target("avx"), always_inline)) inline __m256d inRegister(__m256d v) {
    asm("" : "+x"(v));
    return v;
}
__attribute__((target("avx512f"), always_inline)) inline __m512d inRegister(__m512d v) {
    asm("" : "+v"(v));
    return v;
}
#endif

// Ends one pass of a paired sum before the next begins: unrolled, the two passes would
// otherwise be interleaved into one, whose operands and accumulators do not fit in sixteen
// registers and spill.
__attribute__((always_inline)) inline void passBoundary() {
#if defined(__GNUC__)
    asm volatile("" ::: "memory");
#endif
}

// Complex sums of products over n partitions, sum_j (xr + i xi)(hr + i hi), written to out[0]
// (real) and out[1] (imaginary). Fixed > 0 is n known at compile time (loops unrolled fully).
// The four real products of a complex product go to separate accumulators
// (re = sum xr hr - sum xi hi, im = sum xr hi + sum xi hr), so that no accumulator waits on
// another: the loop is bound by loads and multiplies, not by addition latency.

struct MacPortable {
    template <int Fixed>
    static void complexSum(const double* xr, const double* xi, const double* hr, const double* hi, int count,
                           double* out) {
        const int n = Fixed > 0 ? Fixed : count;
        double rr = 0.0, ii = 0.0, ri = 0.0, ir = 0.0;
        for (int j = 0; j < n; ++j) {
            rr += xr[j] * hr[j];
            ii += xi[j] * hi[j];
            ri += xr[j] * hi[j];
            ir += xi[j] * hr[j];
        }
        out[0] = rr - ii;
        out[1] = ri + ir;
    }

    // The same sums for two inputs against one kernel, each with the operations of complexSum.
    template <int Fixed>
    static void complexSumPair(const double* xr, const double* xi, const double* yr, const double* yi,
                               const double* hr, const double* hi, int count, double* outX, double* outY) {
        const int n = Fixed > 0 ? Fixed : count;
        double rr = 0.0, ii = 0.0, ri = 0.0, ir = 0.0;
        double sr = 0.0, si = 0.0, ti = 0.0, tr = 0.0;
        for (int j = 0; j < n; ++j) {
            rr += xr[j] * hr[j];
            ii += xi[j] * hi[j];
            ri += xr[j] * hi[j];
            ir += xi[j] * hr[j];
            sr += yr[j] * hr[j];
            si += yi[j] * hi[j];
            ti += yr[j] * hi[j];
            tr += yi[j] * hr[j];
        }
        outX[0] = rr - ii;
        outX[1] = ri + ir;
        outY[0] = sr - si;
        outY[1] = ti + tr;
    }
};

#ifdef DOZIZA_X86
// Baseline x86-64-v2: two lanes, two groups of four accumulators.
struct MacSse {
    template <int Fixed>
    static void complexSum(const double* xr, const double* xi, const double* hr, const double* hi, int count,
                           double* out) {
        const int n = Fixed > 0 ? Fixed : count;
        __m128d rr0 = _mm_setzero_pd(), ii0 = _mm_setzero_pd(), ri0 = _mm_setzero_pd(),
                ir0 = _mm_setzero_pd();
        __m128d rr1 = _mm_setzero_pd(), ii1 = _mm_setzero_pd(), ri1 = _mm_setzero_pd(),
                ir1 = _mm_setzero_pd();
        int j = 0;
        for (; j + 4 <= n; j += 4) {
            const __m128d ar = inRegister(_mm_loadu_pd(xr + j)), ai = inRegister(_mm_loadu_pd(xi + j));
            const __m128d br = inRegister(_mm_loadu_pd(hr + j)), bi = inRegister(_mm_loadu_pd(hi + j));
            const __m128d cr = inRegister(_mm_loadu_pd(xr + j + 2)),
                          ci = inRegister(_mm_loadu_pd(xi + j + 2));
            const __m128d dr = inRegister(_mm_loadu_pd(hr + j + 2)),
                          di = inRegister(_mm_loadu_pd(hi + j + 2));
            rr0 = _mm_add_pd(rr0, _mm_mul_pd(ar, br));
            ii0 = _mm_add_pd(ii0, _mm_mul_pd(ai, bi));
            ri0 = _mm_add_pd(ri0, _mm_mul_pd(ar, bi));
            ir0 = _mm_add_pd(ir0, _mm_mul_pd(ai, br));
            rr1 = _mm_add_pd(rr1, _mm_mul_pd(cr, dr));
            ii1 = _mm_add_pd(ii1, _mm_mul_pd(ci, di));
            ri1 = _mm_add_pd(ri1, _mm_mul_pd(cr, di));
            ir1 = _mm_add_pd(ir1, _mm_mul_pd(ci, dr));
        }
        const __m128d re = _mm_sub_pd(_mm_add_pd(rr0, rr1), _mm_add_pd(ii0, ii1));
        const __m128d im = _mm_add_pd(_mm_add_pd(ri0, ri1), _mm_add_pd(ir0, ir1));
        __m128d sum = _mm_hadd_pd(re, im); // (re0 + re1, im0 + im1)
        for (; j < n; ++j)
            sum = _mm_add_pd(sum, _mm_set_pd(xr[j] * hi[j] + xi[j] * hr[j], xr[j] * hr[j] - xi[j] * hi[j]));
        _mm_storeu_pd(out, sum);
    }

    // One accumulator group of complexSum (lanes g, g+1 of every four) for two inputs x and y
    // against one kernel: acc = rr, ii, ri, ir of x, then those of y.
    template <int Fixed>
    __attribute__((always_inline)) static inline void
    groupPair(const double* xr, const double* xi, const double* yr, const double* yi, const double* hr,
              const double* hi, int n, int g, __m128d* acc) {
        __m128d a0 = _mm_setzero_pd(), a1 = _mm_setzero_pd(), a2 = _mm_setzero_pd(), a3 = _mm_setzero_pd();
        __m128d b0 = _mm_setzero_pd(), b1 = _mm_setzero_pd(), b2 = _mm_setzero_pd(), b3 = _mm_setzero_pd();
        // Unrolled any further, the loads of later iterations are hoisted and spill.
#pragma GCC unroll 2
        for (int j = g; j + 4 - g <= n; j += 4) {
            const __m128d br = inRegister(_mm_loadu_pd(hr + j)), bi = inRegister(_mm_loadu_pd(hi + j));
            const __m128d ar = inRegister(_mm_loadu_pd(xr + j)), ai = inRegister(_mm_loadu_pd(xi + j));
            const __m128d cr = inRegister(_mm_loadu_pd(yr + j)), ci = inRegister(_mm_loadu_pd(yi + j));
            a0 = _mm_add_pd(a0, _mm_mul_pd(ar, br));
            a1 = _mm_add_pd(a1, _mm_mul_pd(ai, bi));
            a2 = _mm_add_pd(a2, _mm_mul_pd(ar, bi));
            a3 = _mm_add_pd(a3, _mm_mul_pd(ai, br));
            b0 = _mm_add_pd(b0, _mm_mul_pd(cr, br));
            b1 = _mm_add_pd(b1, _mm_mul_pd(ci, bi));
            b2 = _mm_add_pd(b2, _mm_mul_pd(cr, bi));
            b3 = _mm_add_pd(b3, _mm_mul_pd(ci, br));
        }
        acc[0] = a0, acc[1] = a1, acc[2] = a2, acc[3] = a3;
        acc[4] = b0, acc[5] = b1, acc[6] = b2, acc[7] = b3;
    }

    // The reduction and tail of complexSum from its two accumulator groups.
    __attribute__((always_inline)) static inline void finish(const __m128d* g0, const __m128d* g1,
                                                             const double* xr, const double* xi,
                                                             const double* hr, const double* hi, int j, int n,
                                                             double* out) {
        const __m128d re = _mm_sub_pd(_mm_add_pd(g0[0], g1[0]), _mm_add_pd(g0[1], g1[1]));
        const __m128d im = _mm_add_pd(_mm_add_pd(g0[2], g1[2]), _mm_add_pd(g0[3], g1[3]));
        __m128d sum = _mm_hadd_pd(re, im);
        for (; j < n; ++j)
            sum = _mm_add_pd(sum, _mm_set_pd(xr[j] * hi[j] + xi[j] * hr[j], xr[j] * hr[j] - xi[j] * hi[j]));
        _mm_storeu_pd(out, sum);
    }

    // complexSum of x and of y against one kernel, bit for bit, loading each kernel value once:
    // the two accumulator groups run one after the other, so that both inputs' accumulators of
    // a group fit in the registers.
    template <int Fixed>
    static void complexSumPair(const double* xr, const double* xi, const double* yr, const double* yi,
                               const double* hr, const double* hi, int count, double* outX, double* outY) {
        const int n = Fixed > 0 ? Fixed : count;
        __m128d g0[8], g1[8];
        groupPair<Fixed>(xr, xi, yr, yi, hr, hi, n, 0, g0);
        passBoundary();
        groupPair<Fixed>(xr, xi, yr, yi, hr, hi, n, 2, g1);
        const int j = n / 4 * 4;
        finish(g0, g1, xr, xi, hr, hi, j, n, outX);
        finish(g0 + 4, g1 + 4, yr, yi, hr, hi, j, n, outY);
    }
};

// AVX2 + FMA, chosen at run time: four lanes, two groups of four accumulators, one horizontal
// reduction for both parts.
struct MacAvx2 {
    template <int Fixed>
    __attribute__((target("avx2,fma"))) static inline void complexSum(const double* xr, const double* xi,
                                                                      const double* hr, const double* hi,
                                                                      int count, double* out) {
        const int n = Fixed > 0 ? Fixed : count;
        __m256d rr0 = _mm256_setzero_pd(), ii0 = _mm256_setzero_pd();
        __m256d ri0 = _mm256_setzero_pd(), ir0 = _mm256_setzero_pd();
        __m256d rr1 = _mm256_setzero_pd(), ii1 = _mm256_setzero_pd();
        __m256d ri1 = _mm256_setzero_pd(), ir1 = _mm256_setzero_pd();
        int j = 0;
        for (; j + 8 <= n; j += 8) {
            const __m256d ar = inRegister(_mm256_loadu_pd(xr + j)), ai = inRegister(_mm256_loadu_pd(xi + j));
            const __m256d br = inRegister(_mm256_loadu_pd(hr + j)), bi = inRegister(_mm256_loadu_pd(hi + j));
            const __m256d cr = inRegister(_mm256_loadu_pd(xr + j + 4)),
                          ci = inRegister(_mm256_loadu_pd(xi + j + 4));
            const __m256d dr = inRegister(_mm256_loadu_pd(hr + j + 4)),
                          di = inRegister(_mm256_loadu_pd(hi + j + 4));
            rr0 = _mm256_fmadd_pd(ar, br, rr0);
            ii0 = _mm256_fmadd_pd(ai, bi, ii0);
            ri0 = _mm256_fmadd_pd(ar, bi, ri0);
            ir0 = _mm256_fmadd_pd(ai, br, ir0);
            rr1 = _mm256_fmadd_pd(cr, dr, rr1);
            ii1 = _mm256_fmadd_pd(ci, di, ii1);
            ri1 = _mm256_fmadd_pd(cr, di, ri1);
            ir1 = _mm256_fmadd_pd(ci, dr, ir1);
        }
        const __m256d re = _mm256_sub_pd(_mm256_add_pd(rr0, rr1), _mm256_add_pd(ii0, ii1));
        const __m256d im = _mm256_add_pd(_mm256_add_pd(ri0, ri1), _mm256_add_pd(ir0, ir1));
        const __m256d pairs = _mm256_hadd_pd(re, im); // re0+re1, im0+im1, re2+re3, im2+im3
        __m128d sum = _mm_add_pd(_mm256_castpd256_pd128(pairs), _mm256_extractf128_pd(pairs, 1));
        for (; j < n; ++j)
            sum = _mm_add_pd(sum, _mm_set_pd(xr[j] * hi[j] + xi[j] * hr[j], xr[j] * hr[j] - xi[j] * hi[j]));
        _mm_storeu_pd(out, sum);
    }

    // One accumulator group of complexSum (lanes g .. g+3 of every eight) for two inputs x and
    // y against one kernel: acc = rr, ii, ri, ir of x, then those of y.
    __attribute__((target("avx2,fma"), always_inline)) static inline void
    groupPair(const double* xr, const double* xi, const double* yr, const double* yi, const double* hr,
              const double* hi, int n, int g, __m256d* acc) {
        __m256d a0 = _mm256_setzero_pd(), a1 = _mm256_setzero_pd(), a2 = _mm256_setzero_pd(),
                a3 = _mm256_setzero_pd();
        __m256d b0 = _mm256_setzero_pd(), b1 = _mm256_setzero_pd(), b2 = _mm256_setzero_pd(),
                b3 = _mm256_setzero_pd();
        for (int j = g; j + 8 - g <= n; j += 8) {
            const __m256d br = inRegister(_mm256_loadu_pd(hr + j)), bi = inRegister(_mm256_loadu_pd(hi + j));
            const __m256d ar = inRegister(_mm256_loadu_pd(xr + j)), ai = inRegister(_mm256_loadu_pd(xi + j));
            const __m256d cr = inRegister(_mm256_loadu_pd(yr + j)), ci = inRegister(_mm256_loadu_pd(yi + j));
            a0 = _mm256_fmadd_pd(ar, br, a0);
            a1 = _mm256_fmadd_pd(ai, bi, a1);
            a2 = _mm256_fmadd_pd(ar, bi, a2);
            a3 = _mm256_fmadd_pd(ai, br, a3);
            b0 = _mm256_fmadd_pd(cr, br, b0);
            b1 = _mm256_fmadd_pd(ci, bi, b1);
            b2 = _mm256_fmadd_pd(cr, bi, b2);
            b3 = _mm256_fmadd_pd(ci, br, b3);
        }
        acc[0] = a0, acc[1] = a1, acc[2] = a2, acc[3] = a3;
        acc[4] = b0, acc[5] = b1, acc[6] = b2, acc[7] = b3;
    }

    // The reduction and tail of complexSum from its two accumulator groups.
    __attribute__((target("avx2,fma"), always_inline)) static inline void
    finish(const __m256d* g0, const __m256d* g1, const double* xr, const double* xi, const double* hr,
           const double* hi, int j, int n, double* out) {
        const __m256d re = _mm256_sub_pd(_mm256_add_pd(g0[0], g1[0]), _mm256_add_pd(g0[1], g1[1]));
        const __m256d im = _mm256_add_pd(_mm256_add_pd(g0[2], g1[2]), _mm256_add_pd(g0[3], g1[3]));
        const __m256d pairs = _mm256_hadd_pd(re, im);
        __m128d sum = _mm_add_pd(_mm256_castpd256_pd128(pairs), _mm256_extractf128_pd(pairs, 1));
        for (; j < n; ++j)
            sum = _mm_add_pd(sum, _mm_set_pd(xr[j] * hi[j] + xi[j] * hr[j], xr[j] * hr[j] - xi[j] * hi[j]));
        _mm_storeu_pd(out, sum);
    }

    // complexSum of x and of y against one kernel, bit for bit, loading each kernel value once:
    // the two accumulator groups run one after the other, so that both inputs' accumulators of
    // a group fit in the sixteen registers.
    template <int Fixed>
    __attribute__((target("avx2,fma"))) static inline void
    complexSumPair(const double* xr, const double* xi, const double* yr, const double* yi, const double* hr,
                   const double* hi, int count, double* outX, double* outY) {
        const int n = Fixed > 0 ? Fixed : count;
        __m256d g0[8], g1[8];
        groupPair(xr, xi, yr, yi, hr, hi, n, 0, g0);
        passBoundary();
        groupPair(xr, xi, yr, yi, hr, hi, n, 4, g1);
        const int j = n / 8 * 8;
        finish(g0, g1, xr, xi, hr, hi, j, n, outX);
        finish(g0 + 4, g1 + 4, yr, yi, hr, hi, j, n, outY);
    }
};

// AVX-512: eight lanes, two groups of four accumulators over sixteen partitions at a time and
// the first group over a last eight; 32 partitions take four loads per component, 16 take two.
// Counts that are not a multiple of eight use the AVX2 code.
struct MacAvx512 {
    // The reduction of complexSum: the four sums of products into one complex value.
    __attribute__((target("avx512f,avx2,fma"))) static inline void
    finish(__m512d rr0, __m512d ii0, __m512d ri0, __m512d ir0, __m512d rr1, __m512d ii1, __m512d ri1,
           __m512d ir1, double* out) {
        const __m512d re = _mm512_sub_pd(_mm512_add_pd(rr0, rr1), _mm512_add_pd(ii0, ii1));
        const __m512d im = _mm512_add_pd(_mm512_add_pd(ri0, ri1), _mm512_add_pd(ir0, ir1));
        const __m256d re4 = addHalves(re), im4 = addHalves(im);
        const __m256d pairs = _mm256_hadd_pd(re4, im4);
        _mm_storeu_pd(out, _mm_add_pd(_mm256_castpd256_pd128(pairs), _mm256_extractf128_pd(pairs, 1)));
    }

    template <int Fixed>
    __attribute__((target("avx512f,avx2,fma"))) static inline void
    complexSum(const double* xr, const double* xi, const double* hr, const double* hi, int count,
               double* out) {
        const int n = Fixed > 0 ? Fixed : count;
        if (n % 8 != 0) {
            MacAvx2::complexSum<Fixed>(xr, xi, hr, hi, count, out);
            return;
        }
        __m512d rr0 = _mm512_setzero_pd(), ii0 = _mm512_setzero_pd();
        __m512d ri0 = _mm512_setzero_pd(), ir0 = _mm512_setzero_pd();
        __m512d rr1 = _mm512_setzero_pd(), ii1 = _mm512_setzero_pd();
        __m512d ri1 = _mm512_setzero_pd(), ir1 = _mm512_setzero_pd();
        int j = 0;
        for (; j + 16 <= n; j += 16) {
            const __m512d ar = inRegister(_mm512_loadu_pd(xr + j)), ai = inRegister(_mm512_loadu_pd(xi + j));
            const __m512d br = inRegister(_mm512_loadu_pd(hr + j)), bi = inRegister(_mm512_loadu_pd(hi + j));
            const __m512d cr = inRegister(_mm512_loadu_pd(xr + j + 8)),
                          ci = inRegister(_mm512_loadu_pd(xi + j + 8));
            const __m512d dr = inRegister(_mm512_loadu_pd(hr + j + 8)),
                          di = inRegister(_mm512_loadu_pd(hi + j + 8));
            rr0 = _mm512_fmadd_pd(ar, br, rr0);
            ii0 = _mm512_fmadd_pd(ai, bi, ii0);
            ri0 = _mm512_fmadd_pd(ar, bi, ri0);
            ir0 = _mm512_fmadd_pd(ai, br, ir0);
            rr1 = _mm512_fmadd_pd(cr, dr, rr1);
            ii1 = _mm512_fmadd_pd(ci, di, ii1);
            ri1 = _mm512_fmadd_pd(cr, di, ri1);
            ir1 = _mm512_fmadd_pd(ci, dr, ir1);
        }
        if (j < n) {
            const __m512d ar = inRegister(_mm512_loadu_pd(xr + j)), ai = inRegister(_mm512_loadu_pd(xi + j));
            const __m512d br = inRegister(_mm512_loadu_pd(hr + j)), bi = inRegister(_mm512_loadu_pd(hi + j));
            rr0 = _mm512_fmadd_pd(ar, br, rr0);
            ii0 = _mm512_fmadd_pd(ai, bi, ii0);
            ri0 = _mm512_fmadd_pd(ar, bi, ri0);
            ir0 = _mm512_fmadd_pd(ai, br, ir0);
        }
        finish(rr0, ii0, ri0, ir0, rr1, ii1, ri1, ir1, out);
    }

    // complexSum of x and of y against one kernel, bit for bit, loading each kernel value once;
    // the sixteen accumulators and the loads fit in the 32 registers.
    template <int Fixed>
    __attribute__((target("avx512f,avx2,fma"))) static inline void
    complexSumPair(const double* xr, const double* xi, const double* yr, const double* yi, const double* hr,
                   const double* hi, int count, double* outX, double* outY) {
        const int n = Fixed > 0 ? Fixed : count;
        if (n % 8 != 0) {
            MacAvx2::complexSumPair<Fixed>(xr, xi, yr, yi, hr, hi, count, outX, outY);
            return;
        }
        __m512d a[8], b[8];
        for (int i = 0; i < 8; ++i)
            a[i] = b[i] = _mm512_setzero_pd();
        int j = 0;
        for (; j + 16 <= n; j += 16) {
            const __m512d br = inRegister(_mm512_loadu_pd(hr + j)), bi = inRegister(_mm512_loadu_pd(hi + j));
            const __m512d dr = inRegister(_mm512_loadu_pd(hr + j + 8)),
                          di = inRegister(_mm512_loadu_pd(hi + j + 8));
            const __m512d ar = inRegister(_mm512_loadu_pd(xr + j)), ai = inRegister(_mm512_loadu_pd(xi + j));
            const __m512d cr = inRegister(_mm512_loadu_pd(xr + j + 8)),
                          ci = inRegister(_mm512_loadu_pd(xi + j + 8));
            a[0] = _mm512_fmadd_pd(ar, br, a[0]);
            a[1] = _mm512_fmadd_pd(ai, bi, a[1]);
            a[2] = _mm512_fmadd_pd(ar, bi, a[2]);
            a[3] = _mm512_fmadd_pd(ai, br, a[3]);
            a[4] = _mm512_fmadd_pd(cr, dr, a[4]);
            a[5] = _mm512_fmadd_pd(ci, di, a[5]);
            a[6] = _mm512_fmadd_pd(cr, di, a[6]);
            a[7] = _mm512_fmadd_pd(ci, dr, a[7]);
            const __m512d er = inRegister(_mm512_loadu_pd(yr + j)), ei = inRegister(_mm512_loadu_pd(yi + j));
            const __m512d fr = inRegister(_mm512_loadu_pd(yr + j + 8)),
                          fi = inRegister(_mm512_loadu_pd(yi + j + 8));
            b[0] = _mm512_fmadd_pd(er, br, b[0]);
            b[1] = _mm512_fmadd_pd(ei, bi, b[1]);
            b[2] = _mm512_fmadd_pd(er, bi, b[2]);
            b[3] = _mm512_fmadd_pd(ei, br, b[3]);
            b[4] = _mm512_fmadd_pd(fr, dr, b[4]);
            b[5] = _mm512_fmadd_pd(fi, di, b[5]);
            b[6] = _mm512_fmadd_pd(fr, di, b[6]);
            b[7] = _mm512_fmadd_pd(fi, dr, b[7]);
        }
        if (j < n) {
            const __m512d br = inRegister(_mm512_loadu_pd(hr + j)), bi = inRegister(_mm512_loadu_pd(hi + j));
            const __m512d ar = inRegister(_mm512_loadu_pd(xr + j)), ai = inRegister(_mm512_loadu_pd(xi + j));
            const __m512d er = inRegister(_mm512_loadu_pd(yr + j)), ei = inRegister(_mm512_loadu_pd(yi + j));
            a[0] = _mm512_fmadd_pd(ar, br, a[0]);
            a[1] = _mm512_fmadd_pd(ai, bi, a[1]);
            a[2] = _mm512_fmadd_pd(ar, bi, a[2]);
            a[3] = _mm512_fmadd_pd(ai, br, a[3]);
            b[0] = _mm512_fmadd_pd(er, br, b[0]);
            b[1] = _mm512_fmadd_pd(ei, bi, b[1]);
            b[2] = _mm512_fmadd_pd(er, bi, b[2]);
            b[3] = _mm512_fmadd_pd(ei, br, b[3]);
        }
        finish(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], outX);
        finish(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], outY);
    }
};
#endif

} // namespace

// The per-sample step, written once and instantiated per instruction set and partition count
// (a friend of the store).
struct PartitionStoreKernels {
    // FixedP > 0: the store has FixedP partitions; Fixed > 0: exactly Fixed of them are summed.
    // Compile-time counts turn every offset below into a constant.

    // Bin k+1 of the spectra into the next bin block (the kernel's only when H is given).
    template <int FixedP>
    __attribute__((always_inline)) static inline void storeNext(CPartitionStore& s, int k, const double* X,
                                                                const double* H) {
        const ptrdiff_t P = FixedP > 0 ? FixedP : s.P;
        double* nextBlock = s.bins + static_cast<ptrdiff_t>(k + 1) * (6 * P);
        double* xr = nextBlock + s.inputOffset;
        const double re = X[2 * k + 2], im = X[2 * k + 3];
        xr[0] = re;
        xr[P] = re;
        xr[2 * P] = im;
        xr[3 * P] = im;
        if (H != nullptr) {
            double* h = nextBlock + s.kernelOffset;
            h[0] = H[2 * k + 2];
            h[P] = H[2 * k + 3];
        }
    }

    // `count` samples: the next bins stored, then the sums of products of bins k .. k+count-1.
    template <class Mac, int FixedP, int Fixed>
    __attribute__((always_inline)) static inline void step(CPartitionStore& s, int k, int count, const double* X,
                                                           const double* H, double* out) {
        const ptrdiff_t P = FixedP > 0 ? FixedP : s.P;
        for (int i = 0; i < count; ++i)
            storeNext<FixedP>(s, k + i, X, H);
        for (int i = 0; i < count; ++i) {
            const double* bin = s.bins + static_cast<ptrdiff_t>(k + i) * (6 * P);
            const double* x = bin + s.inputOffset;
            Mac::template complexSum<Fixed>(x, x + 2 * P, bin, bin + P, s.activePartitions, out + 2 * i);
        }
    }

    // step() of two stores at once: each takes its own next bins, and both sums read the kernel
    // bins of `a`, which the caller guarantees equal to those of `b` (CPartitionStore::stepPair).
    template <class Mac, int FixedP, int Fixed>
    __attribute__((always_inline)) static inline void
    stepPair(CPartitionStore& a, CPartitionStore& b, int k, int count, const double* Xa, const double* Xb,
             const double* Ha, const double* Hb, double* outA, double* outB) {
        const ptrdiff_t P = FixedP > 0 ? FixedP : a.P;
        for (int i = 0; i < count; ++i) {
            storeNext<FixedP>(a, k + i, Xa, Ha);
            storeNext<FixedP>(b, k + i, Xb, Hb);
        }
        for (int i = 0; i < count; ++i) {
            const double* binA = a.bins + static_cast<ptrdiff_t>(k + i) * (6 * P);
            const double* binB = b.bins + static_cast<ptrdiff_t>(k + i) * (6 * P);
            const double* x = binA + a.inputOffset;
            const double* y = binB + b.inputOffset;
            Mac::template complexSumPair<Fixed>(x, x + 2 * P, y, y + 2 * P, binA, binA + P, a.activePartitions,
                                                outA + 2 * i, outB + 2 * i);
        }
    }

#ifdef DOZIZA_X86
    using Baseline = MacSse;
#else
    using Baseline = MacPortable;
#endif
    template <int FixedP, int Fixed>
    static void stepBaseline(CPartitionStore& s, int k, int count, const double* X, const double* H,
                             double* out) {
        step<Baseline, FixedP, Fixed>(s, k, count, X, H, out);
    }
    template <int FixedP, int Fixed>
    __attribute__((flatten)) static void pairBaseline(CPartitionStore& a, CPartitionStore& b, int k, int count,
                                                      const double* Xa, const double* Xb, const double* Ha,
                                                      const double* Hb, double* outA, double* outB) {
        stepPair<Baseline, FixedP, Fixed>(a, b, k, count, Xa, Xb, Ha, Hb, outA, outB);
    }
#ifdef DOZIZA_X86
    template <int FixedP, int Fixed>
    __attribute__((target("avx2,fma"))) static void stepAvx2(CPartitionStore& s, int k, int count,
                                                             const double* X, const double* H, double* out) {
        step<MacAvx2, FixedP, Fixed>(s, k, count, X, H, out);
    }
    template <int FixedP, int Fixed>
    __attribute__((target("avx512f,avx2,fma"))) static void
    stepAvx512(CPartitionStore& s, int k, int count, const double* X, const double* H, double* out) {
        step<MacAvx512, FixedP, Fixed>(s, k, count, X, H, out);
    }
    template <int FixedP, int Fixed>
    __attribute__((target("avx2,fma"), flatten)) static void
    pairAvx2(CPartitionStore& a, CPartitionStore& b, int k, int count, const double* Xa, const double* Xb,
             const double* Ha, const double* Hb, double* outA, double* outB) {
        stepPair<MacAvx2, FixedP, Fixed>(a, b, k, count, Xa, Xb, Ha, Hb, outA, outB);
    }
    template <int FixedP, int Fixed>
    __attribute__((target("avx512f,avx2,fma"), flatten)) static void
    pairAvx512(CPartitionStore& a, CPartitionStore& b, int k, int count, const double* Xa, const double* Xb,
               const double* Ha, const double* Hb, double* outA, double* outB) {
        stepPair<MacAvx512, FixedP, Fixed>(a, b, k, count, Xa, Xb, Ha, Hb, outA, outB);
    }
#endif

    // The steps of `set` in the order of CPartitionStore::shapeOf; the caller has checked that
    // the processor has it.
#define DOZIZA_STEP_SHAPES(f)                                                                                \
    { f<0, 0>, f<32, 16>, f<32, 32>, f<32, 8>, f<64, 8>, f<64, 16>, f<64, 40>, f<64, 0> }
    static const CPartitionStore::StepFunction* stepsFor(doziza_dsp::InstructionSet set) {
        static const CPartitionStore::StepFunction baseline[CPartitionStore::kStepShapes] =
            DOZIZA_STEP_SHAPES(stepBaseline);
#ifdef DOZIZA_X86
        static const CPartitionStore::StepFunction avx2[CPartitionStore::kStepShapes] =
            DOZIZA_STEP_SHAPES(stepAvx2);
        static const CPartitionStore::StepFunction avx512[CPartitionStore::kStepShapes] =
            DOZIZA_STEP_SHAPES(stepAvx512);
        if (set == doziza_dsp::InstructionSet::Avx512)
            return avx512;
        if (set == doziza_dsp::InstructionSet::Avx2)
            return avx2;
#else
        (void)set;
#endif
        return baseline;
    }

    // The paired steps of `set`, in the same order.
    static const CPartitionStore::PairStepFunction* pairStepsFor(doziza_dsp::InstructionSet set) {
        static const CPartitionStore::PairStepFunction baseline[CPartitionStore::kStepShapes] =
            DOZIZA_STEP_SHAPES(pairBaseline);
#ifdef DOZIZA_X86
        static const CPartitionStore::PairStepFunction avx2[CPartitionStore::kStepShapes] =
            DOZIZA_STEP_SHAPES(pairAvx2);
        static const CPartitionStore::PairStepFunction avx512[CPartitionStore::kStepShapes] =
            DOZIZA_STEP_SHAPES(pairAvx512);
        if (set == doziza_dsp::InstructionSet::Avx512)
            return avx512;
        if (set == doziza_dsp::InstructionSet::Avx2)
            return avx2;
#else
        (void)set;
#endif
        return baseline;
    }
#undef DOZIZA_STEP_SHAPES
};

CPartitionStore::CPartitionStore(int l, int b)
    : steps(PartitionStoreKernels::stepsFor(doziza_dsp::instructionSetInForce())),
      pairSteps(PartitionStoreKernels::pairStepsFor(doziza_dsp::instructionSetInForce())), L(l), B(b),
      P(l / b), rowShift(0), stride(6 * (l / b)), activePartitions(l / b),
      storage(static_cast<size_t>(b + 1) * 6 * (l / b) + 8, 0.0) {
    while ((1 << rowShift) < B)
        ++rowShift;
    const auto address = reinterpret_cast<uintptr_t>(storage.data());
    bins = storage.data() + ((64 - address % 64) % 64) / sizeof(double);
    setRow(0);
    setActivePartitions(P);
}

CPartitionStore::Complex CPartitionStore::accumulate(int a) {
    setRow(row(a));
    const int k = a & (B - 1);
    if (k == 0)
        return accumulateDcNyquist();
    const double* bin = binBlock(k);
    const double* x = bin + inputOffset;
    double sum[2];
    MacPortable::complexSum<0>(x, x + 2 * P, bin, bin + P, activePartitions, sum);
    return {sum[0], sum[1]};
}

CPartitionStore::Complex CPartitionStore::accumulateDcNyquist() const {
    const double* bin = binBlock(0);
    const double* xr = bin + inputOffset;
    const double* xi = xr + 2 * P;
    const double* hr = bin;
    const double* hi = bin + P;
    // Four partial sums per part, so that the additions do not wait on each other.
    double re[4] = {0.0, 0.0, 0.0, 0.0}, im[4] = {0.0, 0.0, 0.0, 0.0};
    const int n = activePartitions;
    int j = 0;
#ifdef DOZIZA_X86
    // The same four sums per part, lanes 0-1 and 2-3 in one register each (the compiler's own
    // vectorisation of the loop below shuffles and spills).
    __m128d re01 = _mm_setzero_pd(), re23 = _mm_setzero_pd();
    __m128d im01 = _mm_setzero_pd(), im23 = _mm_setzero_pd();
    for (; j + 4 <= n; j += 4) {
        re01 = _mm_add_pd(re01, _mm_mul_pd(_mm_loadu_pd(xr + j), _mm_loadu_pd(hr + j)));
        re23 = _mm_add_pd(re23, _mm_mul_pd(_mm_loadu_pd(xr + j + 2), _mm_loadu_pd(hr + j + 2)));
        im01 = _mm_add_pd(im01, _mm_mul_pd(_mm_loadu_pd(xi + j), _mm_loadu_pd(hi + j)));
        im23 = _mm_add_pd(im23, _mm_mul_pd(_mm_loadu_pd(xi + j + 2), _mm_loadu_pd(hi + j + 2)));
    }
    _mm_storeu_pd(re, re01);
    _mm_storeu_pd(re + 2, re23);
    _mm_storeu_pd(im, im01);
    _mm_storeu_pd(im + 2, im23);
#else
    for (; j + 4 <= n; j += 4)
        for (int lane = 0; lane < 4; ++lane) {
            re[lane] += xr[j + lane] * hr[j + lane];
            im[lane] += xi[j + lane] * hi[j + lane];
        }
#endif
    for (; j < n; ++j) {
        re[0] += xr[j] * hr[j];
        im[0] += xi[j] * hi[j];
    }
    return {(re[0] + re[1]) + (re[2] + re[3]), (im[0] + im[1]) + (im[2] + im[3])};
}

CPartitionStore::Complex CPartitionStore::kernelBin(int r, int k) const {
    const double* slot = binBlock(k) + ((r + P - 1) & (P - 1));
    return {slot[0], slot[P]};
}

CPartitionStore::Complex CPartitionStore::inputBin(int r, int k) const {
    const double* slot = binBlock(k) + 2 * P + (P - 1 - r);
    return {slot[0], slot[2 * P]};
}

void CPartitionStore::copyStateFrom(const CPartitionStore& other) {
    std::copy(other.bins, other.bins + static_cast<size_t>(B + 1) * stride, bins);
    activePartitions = other.activePartitions;
    setStepShape(other.stepShape);
    inputOffset = other.inputOffset;
    kernelOffset = other.kernelOffset;
}

} // namespace doziza_dsp
