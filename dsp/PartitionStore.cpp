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

};
#endif
// Bins side by side, one per vector lane: in the group sums each lane carries one bin through
// the operations the one-bin sums above perform with the partitions in their lanes. Each
// instruction set takes as many bins at a time as its registers hold (Ops::kBins) and the
// accumulators take a product as its one-bin sum does: fused (AVX2 and AVX-512, as
// _mm*_fmadd_pd) or as a product added to the accumulator (the baseline, as
// _mm_add_pd(acc, _mm_mul_pd(x, h))).
typedef double V2 __attribute__((vector_size(16)));
typedef double V4 __attribute__((vector_size(32)));
typedef double V8 __attribute__((vector_size(64)));

// The operands of the AVX2 and AVX-512 group sums, loaded once into a register (as inRegister
// above): each feeds two or four multiply-adds, and a load folded into each of them costs more
// loads than the sums can issue.
#ifdef DOZIZA_X86
__attribute__((target("avx"), always_inline)) inline V4 held(V4 v) {
    asm("" : "+x"(v));
    return v;
}
__attribute__((target("avx512f"), always_inline)) inline V8 held(V8 v) {
    asm("" : "+v"(v));
    return v;
}
#endif

struct OpsBaseline {
    using Vec = V2;
    static constexpr int kBins = 2;
    __attribute__((always_inline)) static inline void madd(Vec& acc, const Vec& x, const Vec& h) { acc = acc + x * h; }
    // Two-operand SSE code takes each operand from memory best.
    __attribute__((always_inline)) static inline void load(Vec& v, const double* p) { v = *reinterpret_cast<const Vec*>(p); }
};
#ifdef DOZIZA_X86
struct OpsAvx2 {
    using Vec = V4;
    static constexpr int kBins = 4;
    __attribute__((target("avx2,fma"))) static inline void madd(Vec& acc, const Vec& x, const Vec& h) {
        acc = reinterpret_cast<Vec>(_mm256_fmadd_pd(reinterpret_cast<__m256d>(x), reinterpret_cast<__m256d>(h),
                                                    reinterpret_cast<__m256d>(acc)));
    }
    __attribute__((target("avx2,fma"))) static inline void load(Vec& v, const double* p) {
        v = held(*reinterpret_cast<const Vec*>(p));
    }
};
struct OpsAvx512 {
    using Vec = V8;
    static constexpr int kBins = 8;
    __attribute__((target("avx512f,avx2,fma"))) static inline void madd(Vec& acc, const Vec& x, const Vec& h) {
        acc = reinterpret_cast<Vec>(_mm512_fmadd_pd(reinterpret_cast<__m512d>(x), reinterpret_cast<__m512d>(h),
                                                    reinterpret_cast<__m512d>(acc)));
    }
    __attribute__((target("avx512f,avx2,fma"))) static inline void load(Vec& v, const double* p) {
        v = held(*reinterpret_cast<const Vec*>(p));
    }
};
#endif

// The reduction of a one-bin sum over its W lanes (after the lane-wise re = (rr0 + rr1) -
// (ii0 + ii1)): W = 8 adds lane i and lane i + 4, then pairs, then the two halves; W = 4 adds
// pairs, then the two halves; W = 2 adds the two lanes.
template <int W, class Vec> __attribute__((always_inline)) inline void reduceLanes(const Vec* lanes, Vec& sum) {
    if constexpr (W == 8) {
        const Vec a0 = lanes[0] + lanes[4], a1 = lanes[1] + lanes[5];
        const Vec a2 = lanes[2] + lanes[6], a3 = lanes[3] + lanes[7];
        sum = (a0 + a1) + (a2 + a3);
    } else if constexpr (W == 4) {
        sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    } else {
        sum = lanes[0] + lanes[1];
    }
}

// Writes the real and imaginary sums of the vector's bins as (re, im) pairs (out aligned to 16
// bytes).
__attribute__((always_inline)) inline void interleave(const V2& re, const V2& im, double* out) {
    typedef double U __attribute__((vector_size(16), aligned(16)));
    *reinterpret_cast<U*>(out) = __builtin_shufflevector(re, im, 0, 2);
    *reinterpret_cast<U*>(out + 2) = __builtin_shufflevector(re, im, 1, 3);
}
__attribute__((always_inline)) inline void interleave(const V4& re, const V4& im, double* out) {
    typedef double U __attribute__((vector_size(32), aligned(16)));
    *reinterpret_cast<U*>(out) = __builtin_shufflevector(re, im, 0, 4, 1, 5);
    *reinterpret_cast<U*>(out + 4) = __builtin_shufflevector(re, im, 2, 6, 3, 7);
}
__attribute__((always_inline)) inline void interleave(const V8& re, const V8& im, double* out) {
    typedef double U __attribute__((vector_size(64), aligned(16)));
    *reinterpret_cast<U*>(out) = __builtin_shufflevector(re, im, 0, 8, 1, 9, 2, 10, 3, 11);
    *reinterpret_cast<U*>(out + 8) = __builtin_shufflevector(re, im, 4, 12, 5, 13, 6, 14, 7, 15);
}

} // namespace

// The group sums, written once and instantiated per instruction set and partition count (a
// friend of the store).
struct PartitionStoreKernels {
    // The four products of one partition into a group's accumulators.
    template <class Ops, class Vec = typename Ops::Vec>
    __attribute__((always_inline)) static inline void products(Vec* acc, const Vec& xr, const Vec& xi,
                                                               const Vec& hr, const Vec& hi) {
        Ops::madd(acc[0], xr, hr);
        Ops::madd(acc[1], xi, hi);
        Ops::madd(acc[2], xr, hi);
        Ops::madd(acc[3], xi, hr);
    }

    // One lane of the one-bin sum for Ops::kBins bins from `bin` on: partitions j = lane,
    // lane + 2W, ... into the first accumulator group and lane + W, lane + 3W, ... into the
    // second, each in increasing order, as the one-bin sum's loop hands them to its lanes; then
    // the lane's re = (rr0 + rr1) - (ii0 + ii1) and im = (ri0 + ri1) + (ir0 + ir1). The loops
    // unroll fully for the fixed counts, so that the accumulators stay in registers.
    // Where a store's rows lie, known at compile time for the block sizes the amp's filters use
    // (FixedB > 0), so that every operand's address is a constant away from two base pointers.
    template <int FixedB> struct Rows {
        const ptrdiff_t imaginary, stride;
        explicit Rows(const CPartitionStore& s)
            : imaginary(FixedB > 0 ? (FixedB + 7) / 8 * 8 : s.paddedBins),
              stride(FixedB > 0 ? 2 * ((FixedB + 7) / 8 * 8) + 8 : s.rowStride) {}
        // Partition 0's input row (partition j's lies j rows before it) and kernel slot (j's lies
        // j rows after it), from `bin` on.
        static const double* input(const CPartitionStore& s, ptrdiff_t stride, ptrdiff_t bin) {
            return s.inputStorage + static_cast<ptrdiff_t>(s.row + s.P) * stride + bin;
        }
        static const double* kernel(const CPartitionStore& s, ptrdiff_t bin) { return s.kernelStorage + bin; }
    };

    template <class Ops, int W, int FixedB, class Vec = typename Ops::Vec>
    __attribute__((always_inline)) static inline void lane(const CPartitionStore& s, ptrdiff_t bin, int n, int l,
                                                           Vec& re, Vec& im) {
        const Rows<FixedB> rows(s);
        const ptrdiff_t imaginary = rows.imaginary, stride = rows.stride;
        const double* x0 = Rows<FixedB>::input(s, stride, bin);
        const double* h0 = Rows<FixedB>::kernel(s, bin);
        Vec g0[4] = {}, g1[4] = {};
#pragma GCC unroll 8
        for (int j = l; j < n; j += 2 * W) {
            const double* x = x0 - j * stride;
            const double* h = h0 + j * stride;
            Vec xr, xi, hr, hi;
            Ops::load(xr, x), Ops::load(xi, x + imaginary), Ops::load(hr, h), Ops::load(hi, h + imaginary);
            products<Ops>(g0, xr, xi, hr, hi);
        }
#pragma GCC unroll 8
        for (int j = l + W; j < n; j += 2 * W) {
            const double* x = x0 - j * stride;
            const double* h = h0 + j * stride;
            Vec xr, xi, hr, hi;
            Ops::load(xr, x), Ops::load(xi, x + imaginary), Ops::load(hr, h), Ops::load(hi, h + imaginary);
            products<Ops>(g1, xr, xi, hr, hi);
        }
        re = (g0[0] + g1[0]) - (g0[1] + g1[1]);
        im = (g0[2] + g1[2]) + (g0[3] + g1[3]);
    }

    // lane() of two stores against the kernel spectra of `a`, each kernel value loaded once.
    template <class Ops, int W, int FixedB, class Vec = typename Ops::Vec>
    __attribute__((always_inline)) static inline void lanePair(const CPartitionStore& a, const CPartitionStore& b,
                                                               ptrdiff_t bin, int n, int l, Vec* re, Vec* im) {
        const Rows<FixedB> rows(a);
        const ptrdiff_t imaginary = rows.imaginary, stride = rows.stride;
        const double* xa = Rows<FixedB>::input(a, stride, bin);
        const double* xb = Rows<FixedB>::input(b, stride, bin);
        const double* h0 = Rows<FixedB>::kernel(a, bin);
        Vec x0[4] = {}, x1[4] = {}, y0[4] = {}, y1[4] = {};
#pragma GCC unroll 8
        for (int j = l; j < n; j += 2 * W) {
            const double* h = h0 + j * stride;
            const double* x = xa - j * stride;
            const double* y = xb - j * stride;
            Vec hr, hi, xr, xi, yr, yi;
            Ops::load(hr, h), Ops::load(hi, h + imaginary), Ops::load(xr, x), Ops::load(xi, x + imaginary);
            Ops::load(yr, y), Ops::load(yi, y + imaginary);
            products<Ops>(x0, xr, xi, hr, hi);
            products<Ops>(y0, yr, yi, hr, hi);
        }
#pragma GCC unroll 8
        for (int j = l + W; j < n; j += 2 * W) {
            const double* h = h0 + j * stride;
            const double* x = xa - j * stride;
            const double* y = xb - j * stride;
            Vec hr, hi, xr, xi, yr, yi;
            Ops::load(hr, h), Ops::load(hi, h + imaginary), Ops::load(xr, x), Ops::load(xi, x + imaginary);
            Ops::load(yr, y), Ops::load(yi, y + imaginary);
            products<Ops>(x1, xr, xi, hr, hi);
            products<Ops>(y1, yr, yi, hr, hi);
        }
        re[0] = (x0[0] + x1[0]) - (x0[1] + x1[1]);
        im[0] = (x0[2] + x1[2]) + (x0[3] + x1[3]);
        re[1] = (y0[0] + y1[0]) - (y0[1] + y1[1]);
        im[1] = (y0[2] + y1[2]) + (y0[3] + y1[3]);
    }

    // The sums of bins 8g .. 8g+7 with W lanes per one-bin sum, Ops::kBins bins at a time.
    template <class Ops, int W, int Fixed, int FixedB>
    __attribute__((always_inline)) static inline void group(const CPartitionStore& s, int g, double* out) {
        using Vec = typename Ops::Vec;
        const int n = Fixed > 0 ? Fixed : s.activePartitions;
        for (int part = 0; part < 8; part += Ops::kBins) {
            Vec re[W], im[W];
            for (int l = 0; l < W; ++l)
                lane<Ops, W, FixedB>(s, 8 * g + part, n, l, re[l], im[l]);
            Vec sumRe, sumIm;
            reduceLanes<W>(re, sumRe);
            reduceLanes<W>(im, sumIm);
            interleave(sumRe, sumIm, out + 2 * part);
        }
    }

    // Two stores, both against the kernel spectra of `a`.
    template <class Ops, int W, int Fixed, int FixedB>
    __attribute__((always_inline)) static inline void pairGroup(const CPartitionStore& a, const CPartitionStore& b,
                                                                int g, double* outA, double* outB) {
        using Vec = typename Ops::Vec;
        const int n = Fixed > 0 ? Fixed : a.activePartitions;
        for (int part = 0; part < 8; part += Ops::kBins) {
            Vec re[2][W], im[2][W];
            for (int l = 0; l < W; ++l) {
                Vec r[2], i[2];
                lanePair<Ops, W, FixedB>(a, b, 8 * g + part, n, l, r, i);
                re[0][l] = r[0], re[1][l] = r[1], im[0][l] = i[0], im[1][l] = i[1];
            }
            double* out[2] = {outA + 2 * part, outB + 2 * part};
            for (int c = 0; c < 2; ++c) {
                Vec sumRe, sumIm;
                reduceLanes<W>(re[c], sumRe);
                reduceLanes<W>(im[c], sumIm);
                interleave(sumRe, sumIm, out[c]);
            }
        }
    }

    // Bin by bin with the one-bin sums, for the partition counts the group form does not cover.
    template <class Mac> static void oneBinGroup(const CPartitionStore& s, int g, double* out) {
        const int n = s.activePartitions;
        double* gathered = s.gatherBuffer.data();
        for (int i = 0; i < 8; ++i) {
            s.gatherBin(8 * g + i, n, gathered, gathered + n, gathered + 2 * n, gathered + 3 * n);
            Mac::template complexSum<0>(gathered, gathered + n, gathered + 2 * n, gathered + 3 * n, n, out + 2 * i);
        }
    }
    template <class Mac>
    static void oneBinPairGroup(const CPartitionStore& a, const CPartitionStore& b, int g, double* outA,
                                double* outB) {
        oneBinGroup<Mac>(a, g, outA);
        oneBinGroup<Mac>(b, g, outB);
    }

#ifdef DOZIZA_X86
    using Baseline = MacSse;
#else
    using Baseline = MacPortable;
#endif
    template <int Fixed, int FixedB> static void groupBaseline(const CPartitionStore& s, int g, double* out) {
        group<OpsBaseline, 2, Fixed, FixedB>(s, g, out);
    }
    template <int Fixed, int FixedB>
    static void pairBaseline(const CPartitionStore& a, const CPartitionStore& b, int g, double* outA, double* outB) {
        pairGroup<OpsBaseline, 2, Fixed, FixedB>(a, b, g, outA, outB);
    }
#ifdef DOZIZA_X86
    template <int Fixed, int FixedB>
    __attribute__((target("avx2,fma"))) static void groupAvx2(const CPartitionStore& s, int g, double* out) {
        group<OpsAvx2, 4, Fixed, FixedB>(s, g, out);
    }
    template <int Fixed, int FixedB>
    __attribute__((target("avx2,fma"))) static void pairAvx2(const CPartitionStore& a, const CPartitionStore& b,
                                                             int g, double* outA, double* outB) {
        pairGroup<OpsAvx2, 4, Fixed, FixedB>(a, b, g, outA, outB);
    }
    template <int Fixed, int FixedB>
    __attribute__((target("avx512f,avx2,fma"))) static void groupAvx512(const CPartitionStore& s, int g,
                                                                        double* out) {
        group<OpsAvx512, 8, Fixed, FixedB>(s, g, out);
    }
    template <int Fixed, int FixedB>
    __attribute__((target("avx512f,avx2,fma"))) static void
    pairAvx512(const CPartitionStore& a, const CPartitionStore& b, int g, double* outA, double* outB) {
        pairGroup<OpsAvx512, 8, Fixed, FixedB>(a, b, g, outA, outB);
    }
#endif

    // The functions for block size B and partition count n: the counts and block sizes the
    // amp's filters use at compile time, any count the group form covers (a multiple of 8; of
    // 4 on the baseline), or bin by bin.
    static void choose(int set, int B, int n, bool oneBinOnly, CPartitionStore::GroupFunction& single,
                       CPartitionStore::PairGroupFunction& pair) {
#define DOZIZA_FIXED(groupF, pairF, count, block)                                                             \
    if (n == (count) && B == (block)) {                                                                        \
        single = groupF<count, block>, pair = pairF<count, block>;                                             \
        return;                                                                                                \
    }
#define DOZIZA_CHOOSE(groupF, pairF, step)                                                                    \
    do {                                                                                                       \
        DOZIZA_FIXED(groupF, pairF, 16, 64)                                                                    \
        DOZIZA_FIXED(groupF, pairF, 32, 64)                                                                    \
        DOZIZA_FIXED(groupF, pairF, 8, 64)                                                                     \
        DOZIZA_FIXED(groupF, pairF, 40, 32)                                                                    \
        DOZIZA_FIXED(groupF, pairF, 32, 32)                                                                    \
        DOZIZA_FIXED(groupF, pairF, 16, 32)                                                                    \
        DOZIZA_FIXED(groupF, pairF, 8, 32)                                                                     \
        if (n % (step) == 0) {                                                                                 \
            single = groupF<0, 0>, pair = pairF<0, 0>;                                                         \
            return;                                                                                            \
        }                                                                                                      \
    } while (false)
#ifdef DOZIZA_X86
        if (set == static_cast<int>(InstructionSet::Avx512)) {
            if (!oneBinOnly)
                DOZIZA_CHOOSE(groupAvx512, pairAvx512, 8);
            single = oneBinGroup<MacAvx512>, pair = oneBinPairGroup<MacAvx512>;
            return;
        }
        if (set == static_cast<int>(InstructionSet::Avx2)) {
            if (!oneBinOnly)
                DOZIZA_CHOOSE(groupAvx2, pairAvx2, 8);
            single = oneBinGroup<MacAvx2>, pair = oneBinPairGroup<MacAvx2>;
            return;
        }
        if (!oneBinOnly)
            DOZIZA_CHOOSE(groupBaseline, pairBaseline, 4);
#else
        (void)set;
        (void)B;
        (void)oneBinOnly;
#endif
        single = oneBinGroup<Baseline>, pair = oneBinPairGroup<Baseline>;
#undef DOZIZA_FIXED
#undef DOZIZA_CHOOSE
    }
};

namespace {
thread_local bool tOneBinSums = false;
}

void CPartitionStore::useOneBinSums(bool oneBin) {
    tOneBinSums = oneBin;
}

CPartitionStore::CPartitionStore(int l, int b)
    : L(l), B(b), P(l / b), paddedBins((b + 7) / 8 * 8), rowStride(2 * ((b + 7) / 8 * 8) + 8),
      activePartitions(l / b),
      set(static_cast<int>(instructionSetInForce())), oneBinOnly(tOneBinSums),
      storage(static_cast<size_t>(3 * (l / b)) * static_cast<size_t>(2 * ((b + 7) / 8 * 8) + 8) + 8, 0.0),
      gatherBuffer(static_cast<size_t>(4 * (l / b)) + 4, 0.0), binZero(static_cast<size_t>(6 * (l / b)), 0.0) {
    const auto address = reinterpret_cast<uintptr_t>(storage.data());
    inputStorage = storage.data() + ((64 - address % 64) % 64) / sizeof(double);
    kernelStorage = inputStorage + static_cast<ptrdiff_t>(2 * P) * rowStride;
    setActivePartitions(P);
}

void CPartitionStore::chooseSums() {
    oneBinOnly = oneBinOnly || tOneBinSums;
    PartitionStoreKernels::choose(set, B, activePartitions, oneBinOnly, groupFunction, pairGroupFunction);
}

void CPartitionStore::splitParts(const Complex* spectrum, double* rowStart) const {
    const double* __restrict in = reinterpret_cast<const double*>(spectrum);
    double* __restrict re = rowStart;
    double* __restrict im = rowStart + paddedBins;
    int k = 0;
#ifdef DOZIZA_X86
    for (; k + 2 <= B; k += 2) {
        const __m128d a = _mm_loadu_pd(in + 2 * k), b = _mm_loadu_pd(in + 2 * k + 2);
        _mm_store_pd(re + k, _mm_unpacklo_pd(a, b));
        _mm_store_pd(im + k, _mm_unpackhi_pd(a, b));
    }
#endif
    for (; k < B; ++k) {
        re[k] = in[2 * k];
        im[k] = in[2 * k + 1];
    }
}

void CPartitionStore::beginRow(int r, const Complex* inputSpectrum, const Complex* kernelSpectrum) {
    row = r;
    firstPending = 1;
    double* x = inputRe(r);
    splitParts(inputSpectrum, x);
    std::copy(x, x + 2 * paddedBins, inputRe(r + P));
    binZero[P - 1 - r] = binZero[2 * P - 1 - r] = x[0];
    binZero[3 * P - 1 - r] = binZero[4 * P - 1 - r] = x[paddedBins];
    if (kernelSpectrum != nullptr) {
        const int t = (r + P - 1) & (P - 1);
        double* h = kernelRe(t);
        splitParts(kernelSpectrum, h);
        binZero[4 * P + t] = h[0];
        binZero[5 * P + t] = h[paddedBins];
    }
}

int CPartitionStore::copyGroup(int g, const double* sums, Complex* accum) const {
    const int end = std::min(8 * g + 8, B);
    for (int k = firstPending; k < end; ++k)
        accum[k] = Complex(sums[2 * (k - 8 * g)], sums[2 * (k - 8 * g) + 1]);
    return end;
}

// A group whose eight bins all lie among the pending ones and below B is written straight into
// accum; the others (bin 0's group, a group cut by B, a group resumed in the middle) through a
// scratch copy of their pending bins.
void CPartitionStore::sumGroups(int k, Complex* accum) {
    alignas(64) double sums[16];
    while (firstPending <= k) {
        const int g = firstPending / 8;
        if (firstPending == 8 * g && 8 * g + 8 <= B) {
            groupFunction(*this, g, reinterpret_cast<double*>(accum + 8 * g));
            firstPending = 8 * g + 8;
        } else {
            groupFunction(*this, g, sums);
            firstPending = copyGroup(g, sums, accum);
        }
    }
}

void CPartitionStore::sumPairGroups(CPartitionStore& a, CPartitionStore& b, int k, Complex* accumA,
                                    Complex* accumB) {
    alignas(64) double sumsA[16], sumsB[16];
    while (a.firstPending <= k) {
        const int g = a.firstPending / 8;
        if (a.firstPending == 8 * g && 8 * g + 8 <= a.B) {
            a.pairGroupFunction(a, b, g, reinterpret_cast<double*>(accumA + 8 * g),
                                reinterpret_cast<double*>(accumB + 8 * g));
            a.firstPending = b.firstPending = 8 * g + 8;
        } else {
            a.pairGroupFunction(a, b, g, sumsA, sumsB);
            b.firstPending = b.copyGroup(g, sumsB, accumB);
            a.firstPending = a.copyGroup(g, sumsA, accumA);
        }
    }
}

void CPartitionStore::gatherBin(int k, int n, double* xr, double* xi, double* hr, double* hi) const {
    for (int t = 0; t < n; ++t) {
        const double* x = inputOfPartition(t);
        const double* h = kernelRe(t);
        xr[t] = x[k];
        xi[t] = x[paddedBins + k];
        hr[t] = h[k];
        hi[t] = h[paddedBins + k];
    }
}

void CPartitionStore::resumeAt(int k, Complex* accum) {
    const int n = activePartitions;
    double* gathered = gatherBuffer.data();
    gatherBin(k, n, gathered, gathered + n, gathered + 2 * n, gathered + 3 * n);
    double sum[2];
    MacPortable::complexSum<0>(gathered, gathered + n, gathered + 2 * n, gathered + 3 * n, n, sum);
    accum[k] = Complex(sum[0], sum[1]);
    firstPending = k + 1;
}

CPartitionStore::Complex CPartitionStore::accumulateDcNyquist() const {
    const int n = activePartitions;
    const double* xr = binZero.data() + (P - 1 - row);
    const double* xi = xr + 2 * P;
    const double* hr = binZero.data() + 4 * P;
    const double* hi = hr + P;
    // Four partial sums per part, so that the additions do not wait on each other.
    double re[4] = {0.0, 0.0, 0.0, 0.0}, im[4] = {0.0, 0.0, 0.0, 0.0};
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

void CPartitionStore::copyStateFrom(const CPartitionStore& other) {
    std::copy(other.inputStorage, other.inputStorage + static_cast<ptrdiff_t>(3 * P) * rowStride,
              inputStorage);
    std::copy(other.binZero.begin(), other.binZero.end(), binZero.begin());
    activePartitions = other.activePartitions;
    chooseSums();
    row = other.row;
    firstPending = other.firstPending;
}

} // namespace doziza_dsp
