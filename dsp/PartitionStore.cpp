#include "PartitionStore.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DOZIZA_X86 1
#endif

namespace {

using MacFunction = CPartitionStore::MacFunction;

void macScalar(const double* xr, const double* xi, const double* hr, const double* hi, int n, bool pairwise,
               double* out) {
    double re = 0.0, im = 0.0;
    if (pairwise) {
        for (int j = 0; j < n; ++j) {
            re += xr[j] * hr[j];
            im += xi[j] * hi[j];
        }
    } else {
        for (int j = 0; j < n; ++j) {
            re += xr[j] * hr[j] - xi[j] * hi[j];
            im += xr[j] * hi[j] + xi[j] * hr[j];
        }
    }
    out[0] = re;
    out[1] = im;
}

#ifdef DOZIZA_X86
// The four real products of a complex product go to separate accumulators
// (re = sum xr hr - sum xi hi, im = sum xr hi + sum xi hr), so that no accumulator waits on
// another: the loop is bound by loads and multiplies, not by addition latency.

// Baseline x86-64-v2: two lanes, two groups of four accumulators.
void macSse(const double* xr, const double* xi, const double* hr, const double* hi, int n, bool pairwise,
            double* out) {
    __m128d rr0 = _mm_setzero_pd(), ii0 = _mm_setzero_pd(), ri0 = _mm_setzero_pd(), ir0 = _mm_setzero_pd();
    __m128d rr1 = _mm_setzero_pd(), ii1 = _mm_setzero_pd(), ri1 = _mm_setzero_pd(), ir1 = _mm_setzero_pd();
    int j = 0;
    for (; j + 4 <= n; j += 4) {
        const __m128d ar = _mm_loadu_pd(xr + j), ai = _mm_loadu_pd(xi + j);
        const __m128d br = _mm_loadu_pd(hr + j), bi = _mm_loadu_pd(hi + j);
        const __m128d cr = _mm_loadu_pd(xr + j + 2), ci = _mm_loadu_pd(xi + j + 2);
        const __m128d dr = _mm_loadu_pd(hr + j + 2), di = _mm_loadu_pd(hi + j + 2);
        rr0 = _mm_add_pd(rr0, _mm_mul_pd(ar, br));
        ii0 = _mm_add_pd(ii0, _mm_mul_pd(ai, bi));
        rr1 = _mm_add_pd(rr1, _mm_mul_pd(cr, dr));
        ii1 = _mm_add_pd(ii1, _mm_mul_pd(ci, di));
        if (!pairwise) {
            ri0 = _mm_add_pd(ri0, _mm_mul_pd(ar, bi));
            ir0 = _mm_add_pd(ir0, _mm_mul_pd(ai, br));
            ri1 = _mm_add_pd(ri1, _mm_mul_pd(cr, di));
            ir1 = _mm_add_pd(ir1, _mm_mul_pd(ci, dr));
        }
    }
    const __m128d rr = _mm_add_pd(rr0, rr1), ii = _mm_add_pd(ii0, ii1);
    const __m128d cross = _mm_add_pd(_mm_add_pd(ri0, ri1), _mm_add_pd(ir0, ir1));
    // pairwise: (sum xr hr, sum xi hi); otherwise (sum xr hr - sum xi hi, sum xr hi + sum xi hr)
    const __m128d re = pairwise ? rr : _mm_sub_pd(rr, ii);
    const __m128d im = pairwise ? ii : cross;
    double tail[2];
    macScalar(xr + j, xi + j, hr + j, hi + j, n - j, pairwise, tail);
    out[0] = _mm_cvtsd_f64(_mm_add_sd(re, _mm_unpackhi_pd(re, re))) + tail[0];
    out[1] = _mm_cvtsd_f64(_mm_add_sd(im, _mm_unpackhi_pd(im, im))) + tail[1];
}

// AVX2 + FMA, chosen at run time: four lanes, two groups of four accumulators.
__attribute__((target("avx2,fma"))) void macAvx2(const double* xr, const double* xi, const double* hr,
                                                 const double* hi, int n, bool pairwise, double* out) {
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
    const __m256d rr = _mm256_add_pd(rr0, rr1), ii = _mm256_add_pd(ii0, ii1);
    const __m256d cross = _mm256_add_pd(_mm256_add_pd(ri0, ri1), _mm256_add_pd(ir0, ir1));
    const __m256d re = pairwise ? rr : _mm256_sub_pd(rr, ii);
    const __m256d im = pairwise ? ii : cross;
    const __m128d reh = _mm_add_pd(_mm256_castpd256_pd128(re), _mm256_extractf128_pd(re, 1));
    const __m128d imh = _mm_add_pd(_mm256_castpd256_pd128(im), _mm256_extractf128_pd(im, 1));
    double sumRe = _mm_cvtsd_f64(_mm_add_sd(reh, _mm_unpackhi_pd(reh, reh)));
    double sumIm = _mm_cvtsd_f64(_mm_add_sd(imh, _mm_unpackhi_pd(imh, imh)));
    // Leave no dirty upper halves behind for code compiled without AVX.
    _mm256_zeroupper();
    for (; j < n; ++j) {
        if (pairwise) {
            sumRe += xr[j] * hr[j];
            sumIm += xi[j] * hi[j];
        } else {
            sumRe += xr[j] * hr[j] - xi[j] * hi[j];
            sumIm += xr[j] * hi[j] + xi[j] * hr[j];
        }
    }
    out[0] = sumRe;
    out[1] = sumIm;
}

// Complex products only (every bin but 0), with the loop unrolled completely when the
// partition count is a compile-time constant, and one horizontal reduction for both parts.
template <int Fixed>
__attribute__((target("avx2,fma"), always_inline)) inline void
macAvx2ComplexImpl(const double* xr, const double* xi, const double* hr, const double* hi, int count,
                   double* out) {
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
    _mm256_zeroupper();
    for (; j < n; ++j) {
        const __m128d x = _mm_set_pd(xr[j] * hi[j] + xi[j] * hr[j], xr[j] * hr[j] - xi[j] * hi[j]);
        sum = _mm_add_pd(sum, x);
    }
    _mm_storeu_pd(out, sum);
}

__attribute__((target("avx2,fma"))) void macAvx2Complex(const double* xr, const double* xi, const double* hr,
                                                        const double* hi, int n, bool pairwise, double* out) {
    if (pairwise)
        macAvx2(xr, xi, hr, hi, n, pairwise, out);
    else if (n == 32)
        macAvx2ComplexImpl<32>(xr, xi, hr, hi, n, out);
    else
        macAvx2ComplexImpl<0>(xr, xi, hr, hi, n, out);
}
#endif

MacFunction chooseMac() {
#ifdef DOZIZA_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return macAvx2Complex;
    return macSse;
#else
    return macScalar;
#endif
}

} // namespace

// Constant-initialised to the baseline so that a store used by another translation unit's static
// initialiser still works; the run-time choice replaces it during dynamic initialisation.
#ifdef DOZIZA_X86
CPartitionStore::MacFunction CPartitionStore::mac = macSse;
#else
CPartitionStore::MacFunction CPartitionStore::mac = macScalar;
#endif
namespace {
const bool macChosen = (CPartitionStore::useWideInstructions(true), true);
}

bool CPartitionStore::useWideInstructions(bool allow) {
    mac = allow ? chooseMac() :
#ifdef DOZIZA_X86
                macSse;
#else
                macScalar;
#endif
    return mac != macScalar
#ifdef DOZIZA_X86
           && mac != macSse
#endif
        ;
}

CPartitionStore::CPartitionStore(int l, int b)
    : L(l), B(b), P(l / b), rowShift(0), storage(static_cast<size_t>(b) * 6 * (l / b) + 8, 0.0) {
    while ((1 << rowShift) < B)
        ++rowShift;
    const auto address = reinterpret_cast<uintptr_t>(storage.data());
    bins = storage.data() + ((64 - address % 64) % 64) / sizeof(double);
}

CPartitionStore::Complex CPartitionStore::kernelBin(int r, int k) const {
    const double* slot = binBlock(k) + ((r + P - 1) & (P - 1));
    return {slot[0], slot[P]};
}

CPartitionStore::Complex CPartitionStore::inputBin(int r, int k) const {
    const double* slot = binBlock(k) + 2 * P + (P - 1 - r);
    return {slot[0], slot[2 * P]};
}
