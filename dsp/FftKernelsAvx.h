// The vector operations of the AVX2 build (two complex values per register), for FftKernelsImpl.h.
// The AVX-512 build takes its twiddle-free last pass from here as well. Included inside an
// unnamed namespace by the files compiled for AVX2 or wider, after <immintrin.h>.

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
    static V conj(V x) { return _mm256_xor_pd(x, _mm256_set_pd(-0.0, 0.0, -0.0, 0.0)); }
    static V reverse(V x) { return _mm256_permute2f128_pd(x, x, 0x01); }
    // Bins k and k+1 of the parts, and of the second ones unless re2 is null.
    static void storeParts(V v, int k, double* re, double* im, double* re2, double* im2) {
        const __m128d lo = _mm256_castpd256_pd128(v), hi = _mm256_extractf128_pd(v, 1);
        const __m128d r = _mm_unpacklo_pd(lo, hi), i = _mm_unpackhi_pd(lo, hi);
        _mm_storeu_pd(re + k, r);
        _mm_storeu_pd(im + k, i);
        if (re2 != nullptr) {
            _mm_storeu_pd(re2 + k, r);
            _mm_storeu_pd(im2 + k, i);
        }
    }
    static const doziza_dsp::FftKernels* narrower() { return &doziza_dsp::fftKernelsBaseline(); }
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
