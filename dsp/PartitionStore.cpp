#include "PartitionStore.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DOZIZA_X86 1
#endif

namespace {

// Sum over j < n of x[j]*h[j] as complex products (pairwise = false) or as part-by-part
// products (pairwise = true). Result in out[0] (real) and out[1] (imaginary).
using MacFunction = void (*)(const double* xr, const double* xi, const double* hr, const double* hi, int n,
                             bool pairwise, double* out);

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
// Baseline x86-64-v2: two lanes, two independent accumulator pairs.
void macSse(const double* xr, const double* xi, const double* hr, const double* hi, int n, bool pairwise,
            double* out) {
    __m128d re0 = _mm_setzero_pd(), im0 = _mm_setzero_pd();
    __m128d re1 = _mm_setzero_pd(), im1 = _mm_setzero_pd();
    int j = 0;
    if (pairwise) {
        for (; j + 4 <= n; j += 4) {
            re0 = _mm_add_pd(re0, _mm_mul_pd(_mm_loadu_pd(xr + j), _mm_loadu_pd(hr + j)));
            im0 = _mm_add_pd(im0, _mm_mul_pd(_mm_loadu_pd(xi + j), _mm_loadu_pd(hi + j)));
            re1 = _mm_add_pd(re1, _mm_mul_pd(_mm_loadu_pd(xr + j + 2), _mm_loadu_pd(hr + j + 2)));
            im1 = _mm_add_pd(im1, _mm_mul_pd(_mm_loadu_pd(xi + j + 2), _mm_loadu_pd(hi + j + 2)));
        }
    } else {
        for (; j + 4 <= n; j += 4) {
            const __m128d ar = _mm_loadu_pd(xr + j), ai = _mm_loadu_pd(xi + j);
            const __m128d br = _mm_loadu_pd(hr + j), bi = _mm_loadu_pd(hi + j);
            re0 = _mm_add_pd(re0, _mm_sub_pd(_mm_mul_pd(ar, br), _mm_mul_pd(ai, bi)));
            im0 = _mm_add_pd(im0, _mm_add_pd(_mm_mul_pd(ar, bi), _mm_mul_pd(ai, br)));
            const __m128d cr = _mm_loadu_pd(xr + j + 2), ci = _mm_loadu_pd(xi + j + 2);
            const __m128d dr = _mm_loadu_pd(hr + j + 2), di = _mm_loadu_pd(hi + j + 2);
            re1 = _mm_add_pd(re1, _mm_sub_pd(_mm_mul_pd(cr, dr), _mm_mul_pd(ci, di)));
            im1 = _mm_add_pd(im1, _mm_add_pd(_mm_mul_pd(cr, di), _mm_mul_pd(ci, dr)));
        }
    }
    const __m128d re = _mm_add_pd(re0, re1), im = _mm_add_pd(im0, im1);
    double tail[2];
    macScalar(xr + j, xi + j, hr + j, hi + j, n - j, pairwise, tail);
    out[0] = _mm_cvtsd_f64(_mm_add_sd(re, _mm_unpackhi_pd(re, re))) + tail[0];
    out[1] = _mm_cvtsd_f64(_mm_add_sd(im, _mm_unpackhi_pd(im, im))) + tail[1];
}

// AVX2 + FMA, chosen at run time: four lanes, two independent accumulator pairs.
__attribute__((target("avx2,fma"))) void macAvx2(const double* xr, const double* xi, const double* hr,
                                                 const double* hi, int n, bool pairwise, double* out) {
    __m256d re0 = _mm256_setzero_pd(), im0 = _mm256_setzero_pd();
    __m256d re1 = _mm256_setzero_pd(), im1 = _mm256_setzero_pd();
    int j = 0;
    if (pairwise) {
        for (; j + 8 <= n; j += 8) {
            re0 = _mm256_fmadd_pd(_mm256_loadu_pd(xr + j), _mm256_loadu_pd(hr + j), re0);
            im0 = _mm256_fmadd_pd(_mm256_loadu_pd(xi + j), _mm256_loadu_pd(hi + j), im0);
            re1 = _mm256_fmadd_pd(_mm256_loadu_pd(xr + j + 4), _mm256_loadu_pd(hr + j + 4), re1);
            im1 = _mm256_fmadd_pd(_mm256_loadu_pd(xi + j + 4), _mm256_loadu_pd(hi + j + 4), im1);
        }
    } else {
        for (; j + 8 <= n; j += 8) {
            const __m256d ar = _mm256_loadu_pd(xr + j), ai = _mm256_loadu_pd(xi + j);
            const __m256d br = _mm256_loadu_pd(hr + j), bi = _mm256_loadu_pd(hi + j);
            re0 = _mm256_fmadd_pd(ar, br, re0);
            re0 = _mm256_fnmadd_pd(ai, bi, re0);
            im0 = _mm256_fmadd_pd(ar, bi, im0);
            im0 = _mm256_fmadd_pd(ai, br, im0);
            const __m256d cr = _mm256_loadu_pd(xr + j + 4), ci = _mm256_loadu_pd(xi + j + 4);
            const __m256d dr = _mm256_loadu_pd(hr + j + 4), di = _mm256_loadu_pd(hi + j + 4);
            re1 = _mm256_fmadd_pd(cr, dr, re1);
            re1 = _mm256_fnmadd_pd(ci, di, re1);
            im1 = _mm256_fmadd_pd(cr, di, im1);
            im1 = _mm256_fmadd_pd(ci, dr, im1);
        }
    }
    const __m256d re = _mm256_add_pd(re0, re1), im = _mm256_add_pd(im0, im1);
    const __m128d reh = _mm_add_pd(_mm256_castpd256_pd128(re), _mm256_extractf128_pd(re, 1));
    const __m128d imh = _mm_add_pd(_mm256_castpd256_pd128(im), _mm256_extractf128_pd(im, 1));
    double tail[2];
    macScalar(xr + j, xi + j, hr + j, hi + j, n - j, pairwise, tail);
    out[0] = _mm_cvtsd_f64(_mm_add_sd(reh, _mm_unpackhi_pd(reh, reh))) + tail[0];
    out[1] = _mm_cvtsd_f64(_mm_add_sd(imh, _mm_unpackhi_pd(imh, imh))) + tail[1];
}
#endif

MacFunction chooseMac() {
#ifdef DOZIZA_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return macAvx2;
    return macSse;
#else
    return macScalar;
#endif
}

MacFunction mac = chooseMac();

} // namespace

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
    : L(l), B(b), P(l / b), rowShift(0), accumulator(0.0, 0.0), kernelRe(static_cast<size_t>(b) * (l / b)),
      kernelIm(kernelRe.size()), inputRe(2 * kernelRe.size()), inputIm(2 * kernelRe.size()) {
    while ((1 << rowShift) < B)
        ++rowShift;
}

CPartitionStore::Complex CPartitionStore::storeAndAccumulate(int a, Complex inputBin, Complex kernelBin) {
    const int k = a & (B - 1);
    const int r = (a & (L - 1)) >> rowShift;
    const size_t kernelBase = static_cast<size_t>(k) * P;
    const size_t inputBase = 2 * kernelBase + (P - 1 - r);
    const size_t kernelSlot = kernelBase + (r + P - 1) % P;
    kernelRe[kernelSlot] = kernelBin.real();
    kernelIm[kernelSlot] = kernelBin.imag();
    inputRe[inputBase] = inputRe[inputBase + P] = inputBin.real();
    inputIm[inputBase] = inputIm[inputBase + P] = inputBin.imag();
    double sum[2];
    mac(&inputRe[inputBase], &inputIm[inputBase], &kernelRe[kernelBase], &kernelIm[kernelBase], P, k == 0,
        sum);
    accumulator = Complex(sum[0], sum[1]);
    return accumulator;
}

CPartitionStore::Complex CPartitionStore::kernelBin(int r, int k) const {
    const size_t slot = static_cast<size_t>(k) * P + (r + P - 1) % P;
    return {kernelRe[slot], kernelIm[slot]};
}

CPartitionStore::Complex CPartitionStore::inputBin(int r, int k) const {
    const size_t slot = 2 * static_cast<size_t>(k) * P + (P - 1 - r);
    return {inputRe[slot], inputIm[slot]};
}
