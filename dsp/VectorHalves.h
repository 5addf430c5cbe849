#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace doziza_dsp {

// Lanes 0..3 plus lanes 4..7 of an AVX-512 vector, written with vector extensions: the cast and
// extract intrinsics draw a false "may be used uninitialized" warning from some compilers.
__attribute__((target("avx512f"), always_inline)) inline __m256d addHalves(__m512d v) {
    typedef double Eight __attribute__((vector_size(64)));
    typedef double Four __attribute__((vector_size(32)));
    const Eight e = reinterpret_cast<Eight>(v);
    const Four lo = __builtin_shufflevector(e, e, 0, 1, 2, 3);
    const Four hi = __builtin_shufflevector(e, e, 4, 5, 6, 7);
    return reinterpret_cast<__m256d>(lo + hi);
}

} // namespace doziza_dsp
#endif
