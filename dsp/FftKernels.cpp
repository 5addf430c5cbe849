// Baseline build of the FFT kernels: one complex value per SSE3 register on x86-64-v2, plain
// scalar code on other processors.
#include "dsp/FftKernels.h"

#if defined(__SSE3__)
#include <immintrin.h>
#define DOZIZA_FFT_SSE3 1
#endif

namespace {

// The twiddle-free last pass on one group of four complex values, one value per register:
// stores t0 + t2, t1 + t3, t0 - t2, t1 - t3.
template <class O, int S> void lastFour(const double* a, double* d) {
    using V = typename O::V;
    const V a0 = O::load(a), a1 = O::load(a + 2), a2 = O::load(a + 4), a3 = O::load(a + 6);
    const V t0 = O::add(a0, a2), t1 = O::sub(a0, a2), t2 = O::add(a1, a3);
    const V t3 = O::template mulI<S>(O::sub(a1, a3));
    O::store(d, O::add(t0, t2));
    O::store(d + 2, O::add(t1, t3));
    O::store(d + 4, O::sub(t0, t2));
    O::store(d + 6, O::sub(t1, t3));
}

#ifdef DOZIZA_FFT_SSE3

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
    static V cmul(V x, V w) {
        const V t1 = _mm_mul_pd(x, _mm_movedup_pd(w));
        const V t2 = _mm_mul_pd(_mm_shuffle_pd(x, x, 1), _mm_unpackhi_pd(w, w));
        return _mm_addsub_pd(t1, t2);
    }
    // -i (x + iy) = (y, -x); +i (x + iy) = (-y, x)
    template <int S> static V mulI(V x) {
        const V swapped = _mm_shuffle_pd(x, x, 1);
        return _mm_xor_pd(swapped, S < 0 ? _mm_set_pd(-0.0, 0.0) : _mm_set_pd(0.0, -0.0));
    }
    template <int S> static void last4(const double* a, double* d) { lastFour<SseOps, S>(a, d); }
};
using Ops = SseOps;

// One k of the split (merge = false) or merge (merge = true) step, from zk = Z[k] and
// zmk = Z[m-k], with the factors tk = T[k] and tmk = T[m-k].
inline void splitOne(__m128d zk, __m128d zmk, __m128d tk, __m128d tmk, bool merge, double* outK,
                     double* outMK) {
    const __m128d conjMask = _mm_set_pd(-0.0, 0.0); // flips the imaginary part
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d czk = _mm_xor_pd(zk, conjMask), czmk = _mm_xor_pd(zmk, conjMask);
    const __m128d a = _mm_add_pd(zk, czmk), b = _mm_sub_pd(zk, czmk);
    const __m128d c = _mm_add_pd(zmk, czk), d = _mm_sub_pd(zmk, czk);
    if (merge) {
        _mm_storeu_pd(outK, _mm_mul_pd(half, _mm_add_pd(a, SseOps::cmul(b, tk))));
        _mm_storeu_pd(outMK, _mm_mul_pd(half, _mm_add_pd(c, SseOps::cmul(d, tmk))));
    } else {
        _mm_storeu_pd(outK, _mm_mul_pd(half, _mm_sub_pd(a, SseOps::cmul(b, tk))));
        _mm_storeu_pd(outMK, _mm_mul_pd(half, _mm_sub_pd(c, SseOps::cmul(d, tmk))));
    }
}

void split(const double* z, const doziza_dsp::FftPlan& plan, double* X) {
    const int m = plan.m;
    const uint32_t* pos = plan.positions;
    const double* T = plan.splitFactors;
    for (int k = 0; k <= m / 2; ++k)
        splitOne(_mm_loadu_pd(z + pos[k]), _mm_loadu_pd(z + pos[m - k]), _mm_loadu_pd(T + 2 * k),
                 _mm_loadu_pd(T + 2 * (m - k)), false, X + 2 * k, X + 2 * (m - k));
}

void merge(const double* X, const doziza_dsp::FftPlan& plan, double* Z) {
    const int m = plan.m;
    const double* T = plan.splitFactors;
    for (int k = 0; k <= m / 2; ++k)
        splitOne(_mm_loadu_pd(X + 2 * k), _mm_loadu_pd(X + 2 * (m - k)), _mm_loadu_pd(T + 2 * k),
                 _mm_loadu_pd(T + 2 * (m - k)), true, Z + 2 * k, Z + 2 * (m - k));
}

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
    template <int S> static V mulI(V x) { return S < 0 ? V{x.im, -x.re} : V{-x.im, x.re}; }
    template <int S> static void last4(const double* a, double* d) { lastFour<ScalarOps, S>(a, d); }
};
using Ops = ScalarOps;

void splitOne(ScalarOps::V zk, ScalarOps::V zmk, ScalarOps::V tk, ScalarOps::V tmk, bool merge, double* outK,
              double* outMK) {
    using V = ScalarOps::V;
    const V czk{zk.re, -zk.im}, czmk{zmk.re, -zmk.im};
    const V a = ScalarOps::add(zk, czmk), b = ScalarOps::sub(zk, czmk);
    const V c = ScalarOps::add(zmk, czk), d = ScalarOps::sub(zmk, czk);
    const V rk =
        merge ? ScalarOps::add(a, ScalarOps::cmul(b, tk)) : ScalarOps::sub(a, ScalarOps::cmul(b, tk));
    const V rmk =
        merge ? ScalarOps::add(c, ScalarOps::cmul(d, tmk)) : ScalarOps::sub(c, ScalarOps::cmul(d, tmk));
    ScalarOps::store(outK, ScalarOps::mul(ScalarOps::broadcast(0.5), rk));
    ScalarOps::store(outMK, ScalarOps::mul(ScalarOps::broadcast(0.5), rmk));
}

void split(const double* z, const doziza_dsp::FftPlan& plan, double* X) {
    const int m = plan.m;
    const uint32_t* pos = plan.positions;
    const double* T = plan.splitFactors;
    for (int k = 0; k <= m / 2; ++k)
        splitOne(ScalarOps::load(z + pos[k]), ScalarOps::load(z + pos[m - k]), ScalarOps::load(T + 2 * k),
                 ScalarOps::load(T + 2 * (m - k)), false, X + 2 * k, X + 2 * (m - k));
}

void merge(const double* X, const doziza_dsp::FftPlan& plan, double* Z) {
    const int m = plan.m;
    const double* T = plan.splitFactors;
    for (int k = 0; k <= m / 2; ++k)
        splitOne(ScalarOps::load(X + 2 * k), ScalarOps::load(X + 2 * (m - k)), ScalarOps::load(T + 2 * k),
                 ScalarOps::load(T + 2 * (m - k)), true, Z + 2 * k, Z + 2 * (m - k));
}

#endif

// Per k the two bins of the split step, k and m - k, into the parts; X[m] (k = 0) is returned.
double splitParts(const double* z, const doziza_dsp::FftPlan& plan, double* re, double* im, double* re2,
                  double* im2) {
    const int m = plan.m;
    const uint32_t* pos = plan.positions;
    const double* T = plan.splitFactors;
    double nyquist = 0.0;
    for (int k = 0; k <= m / 2; ++k) {
        alignas(16) double v[4];
        splitOne(Ops::load(z + pos[k]), Ops::load(z + pos[m - k]), Ops::load(T + 2 * k), Ops::load(T + 2 * (m - k)),
                 false, v, v + 2);
        doziza_dsp::storeBinParts(v, k, 1, re, im, re2, im2);
        if (k == 0)
            nyquist = v[2];
        else
            doziza_dsp::storeBinParts(v + 2, m - k, 1, re, im, re2, im2);
    }
    return nyquist;
}

#include "dsp/FftKernelsImpl.h"

const doziza_dsp::FftKernels kBaseline{transform<Ops>, split, splitParts, merge, unpack<Ops>};

} // namespace

namespace doziza_dsp {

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
const FftKernels* fftKernelsAvx2() {
    return nullptr;
}

const FftKernels* fftKernelsAvx512() {
    return nullptr;
}
#endif

} // namespace doziza_dsp
