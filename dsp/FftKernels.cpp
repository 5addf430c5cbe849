// Baseline build of the FFT kernels: one complex value per SSE3 register on x86-64-v2, plain
// scalar code on other processors.
#include "dsp/FftKernels.h"

#if defined(__SSE3__)
#include <immintrin.h>
// Set only when the compiler targets SSE3, which selects SseOps; every other target gets
// ScalarOps.
#define DOZIZA_FFT_SSE3 1
#endif

namespace {

#ifdef DOZIZA_FFT_SSE3

// One complex value per __m128d, with the real part in the low lane and the imaginary part in the
// high lane.
struct SseOps {
    using V = __m128d;
    static constexpr int W = 1;
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V gather(const double* base, const uint32_t* positions) { return load(base + positions[0]); }
    static V broadcast(double x) { return _mm_set1_pd(x); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    // With x = (xr, xi) and w = (wr, wi): t1 = (xr wr, xi wr) and t2 = (xi wi, xr wi). addsub
    // subtracts in the low lane and adds in the high one, giving (xr wr - xi wi, xi wr + xr wi),
    // the same products ScalarOps::cmul forms.
    static V cmul(V x, V w) {
        const V t1 = _mm_mul_pd(x, _mm_movedup_pd(w));
        const V t2 = _mm_mul_pd(_mm_shuffle_pd(x, x, 1), _mm_unpackhi_pd(w, w));
        return _mm_addsub_pd(t1, t2);
    }
    // -i (x + iy) = (y, -x); +i (x + iy) = (-y, x)
    template <int S> static V mulI(V x) {
        const V swapped = _mm_shuffle_pd(x, x, 1);
        // _mm_set_pd takes the high lane first, so for S < 0 the -0.0 flips the sign of the high
        // lane after the swap.
        return _mm_xor_pd(swapped, S < 0 ? _mm_set_pd(-0.0, 0.0) : _mm_set_pd(0.0, -0.0));
    }
    // Flips only the sign bit of the high, imaginary lane.
    static V conj(V x) { return _mm_xor_pd(x, _mm_set_pd(-0.0, 0.0)); }
    // With one value per register there is nothing to reverse.
    static V reverse(V x) { return x; }
    static void storeParts(V v, int k, double* re, double* im, double* re2, double* im2) {
        // Aligned to 16 bytes because _mm_store_pd requires an aligned address.
        alignas(16) double t[2];
        _mm_store_pd(t, v);
        doziza_dsp::storeBinParts(t, k, 1, re, im, re2, im2);
    }
    // No narrower build exists below the baseline.
    static const doziza_dsp::FftKernels* narrower() { return nullptr; }
    template <int S> static void last4(const double* a, double* d);
};
using Ops = SseOps;

#else // portable scalar build

struct ScalarOps {
    struct V {
        double re, im;
    };
    static constexpr int W = 1;
    static V load(const double* p) { return {p[0], p[1]}; }
    static void store(double* p, V v) {
        p[0] = v.re;
        p[1] = v.im;
    }
    static V gather(const double* base, const uint32_t* positions) { return load(base + positions[0]); }
    static V broadcast(double x) { return {x, x}; }
    static V add(V a, V b) { return {a.re + b.re, a.im + b.im}; }
    static V sub(V a, V b) { return {a.re - b.re, a.im - b.im}; }
    static V mul(V a, V b) { return {a.re * b.re, a.im * b.im}; }
    static V cmul(V x, V w) { return {x.re * w.re - x.im * w.im, x.im * w.re + x.re * w.im}; }
    // S < 0 multiplies by -i, giving (im, -re); otherwise it multiplies by +i, giving (-im, re).
    template <int S> static V mulI(V x) { return S < 0 ? V{x.im, -x.re} : V{-x.im, x.re}; }
    static V conj(V x) { return {x.re, -x.im}; }
    static V reverse(V x) { return x; }
    static void storeParts(V v, int k, double* re, double* im, double* re2, double* im2) {
        const double t[2] = {v.re, v.im};
        doziza_dsp::storeBinParts(t, k, 1, re, im, re2, im2);
    }
    static const doziza_dsp::FftKernels* narrower() { return nullptr; }
    template <int S> static void last4(const double* a, double* d);
};
using Ops = ScalarOps;

#endif

#include "dsp/FftKernelsImpl.h"

// Defined after FftKernelsImpl.h is included, since it forwards to lastFour from there.
template <int S> void Ops::last4(const double* a, double* d) {
    lastFour<Ops, S>(a, d);
}

// The brace order follows the FftKernels fields: transform, split, splitParts, merge, unpack.
const doziza_dsp::FftKernels kBaseline{transform<Ops>, split<Ops>, splitParts<Ops>, merge<Ops>, unpack<Ops>};

} // namespace

namespace doziza_dsp {

// For example, values {1, 2, 3, 4} with first 5 and count 2 set re[5] = 1, im[5] = 2, re[6] = 3,
// im[6] = 4, and the same into re2 and im2 when re2 is given.
void storeBinParts(const double* values, int first, int count, double* re, double* im, double* re2,
                   double* im2) {
    for (int b = 0; b < count; ++b) {
        re[first + b] = values[2 * b];
        im[first + b] = values[2 * b + 1];
        if (re2 != nullptr) {
            re2[first + b] = values[2 * b];
            im2[first + b] = values[2 * b + 1];
        }
    }
}

const FftKernels& fftKernelsBaseline() {
    return kBaseline;
}

#if !(defined(__x86_64__) || defined(__i386__))
// Off x86 there is no AVX build, so both wider builds report null.
const FftKernels* fftKernelsAvx2() {
    return nullptr;
}

const FftKernels* fftKernelsAvx512() {
    return nullptr;
}
#endif

} // namespace doziza_dsp
