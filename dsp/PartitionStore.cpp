#include "dsp/PartitionStore.h"
#include "dsp/InstructionSet.h"
#include "dsp/VectorHalves.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace doziza_dsp {
#define DOZIZA_X86 1
#endif

namespace {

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
            const __m128d ar = _mm_loadu_pd(xr + j), ai = _mm_loadu_pd(xi + j);
            const __m128d br = _mm_loadu_pd(hr + j), bi = _mm_loadu_pd(hi + j);
            const __m128d cr = _mm_loadu_pd(xr + j + 2), ci = _mm_loadu_pd(xi + j + 2);
            const __m128d dr = _mm_loadu_pd(hr + j + 2), di = _mm_loadu_pd(hi + j + 2);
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
            const __m256d ar = _mm256_loadu_pd(xr + j), ai = _mm256_loadu_pd(xi + j);
            const __m256d br = _mm256_loadu_pd(hr + j), bi = _mm256_loadu_pd(hi + j);
            const __m256d cr = _mm256_loadu_pd(xr + j + 4), ci = _mm256_loadu_pd(xi + j + 4);
            const __m256d dr = _mm256_loadu_pd(hr + j + 4), di = _mm256_loadu_pd(hi + j + 4);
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

// AVX-512: eight lanes; 32 partitions take four loads per component, 16 take two. Other counts
// use the AVX2 code.
struct MacAvx512 {
    template <int Fixed>
    __attribute__((target("avx512f,avx2,fma"))) static inline void
    complexSum(const double* xr, const double* xi, const double* hr, const double* hi, int count,
               double* out) {
        if (Fixed != 32 && Fixed != 16) {
            MacAvx2::complexSum<Fixed>(xr, xi, hr, hi, count, out);
            return;
        }
        __m512d rr0 = _mm512_setzero_pd(), ii0 = _mm512_setzero_pd();
        __m512d ri0 = _mm512_setzero_pd(), ir0 = _mm512_setzero_pd();
        __m512d rr1 = _mm512_setzero_pd(), ii1 = _mm512_setzero_pd();
        __m512d ri1 = _mm512_setzero_pd(), ir1 = _mm512_setzero_pd();
        for (int j = 0; j < Fixed; j += 16) {
            const __m512d ar = _mm512_loadu_pd(xr + j), ai = _mm512_loadu_pd(xi + j);
            const __m512d br = _mm512_loadu_pd(hr + j), bi = _mm512_loadu_pd(hi + j);
            const __m512d cr = _mm512_loadu_pd(xr + j + 8), ci = _mm512_loadu_pd(xi + j + 8);
            const __m512d dr = _mm512_loadu_pd(hr + j + 8), di = _mm512_loadu_pd(hi + j + 8);
            rr0 = _mm512_fmadd_pd(ar, br, rr0);
            ii0 = _mm512_fmadd_pd(ai, bi, ii0);
            ri0 = _mm512_fmadd_pd(ar, bi, ri0);
            ir0 = _mm512_fmadd_pd(ai, br, ir0);
            rr1 = _mm512_fmadd_pd(cr, dr, rr1);
            ii1 = _mm512_fmadd_pd(ci, di, ii1);
            ri1 = _mm512_fmadd_pd(cr, di, ri1);
            ir1 = _mm512_fmadd_pd(ci, dr, ir1);
        }
        const __m512d re = _mm512_sub_pd(_mm512_add_pd(rr0, rr1), _mm512_add_pd(ii0, ii1));
        const __m512d im = _mm512_add_pd(_mm512_add_pd(ri0, ri1), _mm512_add_pd(ir0, ir1));
        const __m256d re4 = addHalves(re), im4 = addHalves(im);
        const __m256d pairs = _mm256_hadd_pd(re4, im4);
        _mm_storeu_pd(out, _mm_add_pd(_mm256_castpd256_pd128(pairs), _mm256_extractf128_pd(pairs, 1)));
    }
};
#endif

} // namespace

// The per-sample step, written once and instantiated per instruction set and partition count
// (a friend of the store).
struct PartitionStoreKernels {
    // FixedP > 0: the store has FixedP partitions; Fixed > 0: exactly Fixed of them are summed.
    // Compile-time counts turn every offset below into a constant.
    template <class Mac, int FixedP, int Fixed>
    __attribute__((always_inline)) static inline void step(CPartitionStore& s, int k, const double* X,
                                                           const double* H, double* out) {
        const ptrdiff_t P = FixedP > 0 ? FixedP : s.P;
        const ptrdiff_t stride = 6 * P;
        const double* bin = s.bins + static_cast<ptrdiff_t>(k) * stride;
        double* nextBlock = s.bins + static_cast<ptrdiff_t>(k + 1) * stride;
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
        const double* x = bin + s.inputOffset;
        Mac::template complexSum<Fixed>(x, x + 2 * P, bin, bin + P, s.activePartitions, out);
    }

#ifdef DOZIZA_X86
    using Baseline = MacSse;
#else
    using Baseline = MacPortable;
#endif
    template <int FixedP, int Fixed>
    static void stepBaseline(CPartitionStore& s, int k, const double* X, const double* H, double* out) {
        step<Baseline, FixedP, Fixed>(s, k, X, H, out);
    }
#ifdef DOZIZA_X86
    template <int FixedP, int Fixed>
    __attribute__((target("avx2,fma"))) static void stepAvx2(CPartitionStore& s, int k, const double* X,
                                                             const double* H, double* out) {
        step<MacAvx2, FixedP, Fixed>(s, k, X, H, out);
    }
    template <int FixedP, int Fixed>
    __attribute__((target("avx512f,avx2,fma"))) static void
    stepAvx512(CPartitionStore& s, int k, const double* X, const double* H, double* out) {
        step<MacAvx512, FixedP, Fixed>(s, k, X, H, out);
    }
#endif

    // The steps of `set` (any count, 16, 32); the caller has checked that the processor has it.
    static const CPartitionStore::StepFunction* stepsFor(doziza_dsp::InstructionSet set) {
        static const CPartitionStore::StepFunction baseline[3] = {stepBaseline<0, 0>, stepBaseline<32, 16>,
                                                                  stepBaseline<32, 32>};
#ifdef DOZIZA_X86
        static const CPartitionStore::StepFunction avx2[3] = {stepAvx2<0, 0>, stepAvx2<32, 16>,
                                                              stepAvx2<32, 32>};
        static const CPartitionStore::StepFunction avx512[3] = {stepAvx512<0, 0>, stepAvx512<32, 16>,
                                                                stepAvx512<32, 32>};
        if (set == doziza_dsp::InstructionSet::Avx512)
            return avx512;
        if (set == doziza_dsp::InstructionSet::Avx2)
            return avx2;
#else
        (void)set;
#endif
        return baseline;
    }
};

CPartitionStore::CPartitionStore(int l, int b)
    : steps(PartitionStoreKernels::stepsFor(doziza_dsp::instructionSetInForce())), L(l), B(b), P(l / b),
      rowShift(0), stride(6 * (l / b)), activePartitions(l / b),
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
    for (; j + 4 <= n; j += 4)
        for (int lane = 0; lane < 4; ++lane) {
            re[lane] += xr[j + lane] * hr[j + lane];
            im[lane] += xi[j + lane] * hi[j + lane];
        }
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
    stepShape = other.stepShape;
    inputOffset = other.inputOffset;
    kernelOffset = other.kernelOffset;
}

} // namespace doziza_dsp
