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

#include "dsp/FftKernelsAvx.h"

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
    static V conj(V x) {
        const __m512i mask = _mm512_set_epi64(
            static_cast<long long>(0x8000000000000000ull), 0, static_cast<long long>(0x8000000000000000ull), 0,
            static_cast<long long>(0x8000000000000000ull), 0, static_cast<long long>(0x8000000000000000ull), 0);
        return _mm512_castsi512_pd(_mm512_xor_epi64(_mm512_castpd_si512(x), mask));
    }
    // The four complex values in reverse order.
    static V reverse(V v) {
        const Eight e = reinterpret_cast<Eight>(v);
        return reinterpret_cast<__m512d>(__builtin_shufflevector(e, e, 6, 7, 4, 5, 2, 3, 0, 1));
    }
    // Bins k .. k+3 of the parts, and of the second ones unless re2 is null.
    static void storeParts(V v, int k, double* re, double* im, double* re2, double* im2) {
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
    // Lengths below 8 go to the AVX2 build: four k at a time would read past the tables of the
    // shortest ones.
    static const doziza_dsp::FftKernels* narrower();
    // The twiddle-free last pass on one group of four, in two AVX registers as the AVX2 build
    // runs it.
    template <int S> static void last4(const double* a, double* d) { AvxOps::last4<S>(a, d); }
};

#include "dsp/FftKernelsImpl.h"

const doziza_dsp::FftKernels* avx2Kernels = nullptr;

const doziza_dsp::FftKernels* Avx512Ops::narrower() {
    return avx2Kernels;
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
        static const FftKernels k{transformAvx512, split<Avx512Ops>, splitParts<Avx512Ops>, merge<Avx512Ops>,
                                  unpack<Avx512Ops>};
        return &k;
    }();
    return kernels;
}

} // namespace doziza_dsp
