#include "dsp/ZeroDelayConvolver.h"
#include "dsp/InstructionSet.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DOZIZA_X86 1
#endif

namespace doziza_dsp {

namespace {

// The head's sum of products, written once for every instruction set. The taps lie in the
// vector lanes, W at a time; four sums run side by side (vector a takes taps 4Wi + Wa ..), so
// that the multiply-adds do not wait on each other, and are added as (0 + 1) + (2 + 3) and then
// lane by lane. Taps left over when H is not a multiple of W go into a scalar sum, added last.
// Each convolver's sum has the same operations whether it runs alone or beside another one.

// Per instruction set: the vector of taps and its width, a sum cleared, taps k[0 .. W-1] times
// history w[0 .. W-1] added to a sum, four sums added together and their lanes added up, and a
// single product added to a scalar sum. Vectors are passed by reference only, so that no
// function compiled for the baseline passes a wide vector by value.
struct HeadBaseline {
    using Vec = __m128d;
    static constexpr int W = 2;
    static inline void clear(Vec& v) { v = _mm_setzero_pd(); }
    static inline void madd(Vec& acc, const double* k, const double* w) {
        acc = _mm_add_pd(acc, _mm_mul_pd(_mm_loadu_pd(k), _mm_loadu_pd(w)));
    }
    static inline double total(const Vec* acc) {
        const __m128d v = _mm_add_pd(_mm_add_pd(acc[0], acc[1]), _mm_add_pd(acc[2], acc[3]));
        return _mm_cvtsd_f64(_mm_add_sd(v, _mm_unpackhi_pd(v, v)));
    }
    static inline double scalarMadd(double acc, double a, double b) { return acc + a * b; }
};

#ifdef DOZIZA_X86
struct HeadAvx2 {
    using Vec = __m256d;
    static constexpr int W = 4;
    __attribute__((target("avx2,fma"))) static inline void clear(Vec& v) { v = _mm256_setzero_pd(); }
    __attribute__((target("avx2,fma"))) static inline void madd(Vec& acc, const double* k, const double* w) {
        acc = _mm256_fmadd_pd(_mm256_loadu_pd(k), _mm256_loadu_pd(w), acc);
    }
    __attribute__((target("avx2,fma"))) static inline double total(const Vec* acc) {
        const __m256d v = _mm256_add_pd(_mm256_add_pd(acc[0], acc[1]), _mm256_add_pd(acc[2], acc[3]));
        const __m128d s = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
        return _mm_cvtsd_f64(_mm_add_sd(s, _mm_unpackhi_pd(s, s)));
    }
    __attribute__((target("avx2,fma"))) static inline double scalarMadd(double acc, double a, double b) {
        return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(acc)));
    }
};

struct HeadAvx512 {
    using Vec = __m512d;
    static constexpr int W = 8;
    __attribute__((target("avx512f,avx2,fma"))) static inline void clear(Vec& v) { v = _mm512_setzero_pd(); }
    __attribute__((target("avx512f,avx2,fma"))) static inline void madd(Vec& acc, const double* k,
                                                                        const double* w) {
        acc = _mm512_fmadd_pd(_mm512_loadu_pd(k), _mm512_loadu_pd(w), acc);
    }
    __attribute__((target("avx512f,avx2,fma"))) static inline double total(const Vec* acc) {
        const __m512d v = _mm512_add_pd(_mm512_add_pd(acc[0], acc[1]), _mm512_add_pd(acc[2], acc[3]));
        // Halves by vector shuffles (the half-extracting intrinsics draw a false warning from some
        // compilers).
        typedef double V8 __attribute__((vector_size(64)));
        typedef double V4 __attribute__((vector_size(32)));
        const V8 x = reinterpret_cast<V8>(v);
        const V4 q = __builtin_shufflevector(x, x, 0, 1, 2, 3) + __builtin_shufflevector(x, x, 4, 5, 6, 7);
        const __m128d s = _mm_add_pd(_mm256_castpd256_pd128(reinterpret_cast<__m256d>(q)),
                                     _mm256_extractf128_pd(reinterpret_cast<__m256d>(q), 1));
        return _mm_cvtsd_f64(_mm_add_sd(s, _mm_unpackhi_pd(s, s)));
    }
    __attribute__((target("avx512f,avx2,fma"))) static inline double scalarMadd(double acc, double a, double b) {
        return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(acc)));
    }
};
#endif

// C heads (C = 1 or 2) side by side: k[c][0] x[c] + taps k[c][1 ..] against w[c], H of them,
// into out[c].
template <class Ops, int C>
__attribute__((always_inline)) inline void headSums(const double* const* kernels, const double* const* w,
                                                    const double* x, int H, double* out) {
    const double* k[C];
    for (int c = 0; c < C; ++c)
        k[c] = kernels[c] + 1;
    constexpr int W = Ops::W;
    typename Ops::Vec acc[C][4];
    for (int c = 0; c < C; ++c)
        for (int a = 0; a < 4; ++a)
            Ops::clear(acc[c][a]);
    int j = 0;
    for (; j + 4 * W <= H; j += 4 * W)
        for (int a = 0; a < 4; ++a)
            for (int c = 0; c < C; ++c)
                Ops::madd(acc[c][a], k[c] + j + a * W, w[c] + j + a * W);
    for (int a = 0; j + W <= H; j += W, ++a)
        for (int c = 0; c < C; ++c)
            Ops::madd(acc[c][a], k[c] + j, w[c] + j);
    for (int c = 0; c < C; ++c) {
        double rest = 0.0;
        for (int i = j; i < H; ++i)
            rest = Ops::scalarMadd(rest, k[c][i], w[c][i]);
        out[c] = Ops::scalarMadd(Ops::total(acc[c]) + rest, kernels[c][0], x[c]);
    }
}

// The common head lengths (the amp's tone filters and cabinet: 2 x 64 and 2 x 32 taps) with
// their loops unrolled at compile time; any other length through the general loop.
template <int Fixed> __attribute__((always_inline)) inline int headLength(int H) {
    return Fixed != 0 ? Fixed : H;
}

template <int Fixed> double headBaseline(const double* k, const double* w, double x, int H) {
    double out[1];
    const double* kk[1] = {k};
    const double* ww[1] = {w};
    headSums<HeadBaseline, 1>(kk, ww, &x, headLength<Fixed>(H), out);
    return out[0];
}
template <int Fixed>
void headPairBaseline(const double* ka, const double* wa, const double* kb, const double* wb, const double* x, int H,
                      double* out) {
    const double* kk[2] = {ka, kb};
    const double* ww[2] = {wa, wb};
    headSums<HeadBaseline, 2>(kk, ww, x, headLength<Fixed>(H), out);
}
#ifdef DOZIZA_X86
template <int Fixed> __attribute__((target("avx2,fma"))) double headAvx2(const double* k, const double* w, double x, int H) {
    double out[1];
    const double* kk[1] = {k};
    const double* ww[1] = {w};
    headSums<HeadAvx2, 1>(kk, ww, &x, headLength<Fixed>(H), out);
    return out[0];
}
template <int Fixed>
__attribute__((target("avx2,fma"))) void headPairAvx2(const double* ka, const double* wa, const double* kb,
                                                      const double* wb, const double* x, int H, double* out) {
    const double* kk[2] = {ka, kb};
    const double* ww[2] = {wa, wb};
    headSums<HeadAvx2, 2>(kk, ww, x, headLength<Fixed>(H), out);
}
template <int Fixed>
__attribute__((target("avx512f,avx2,fma"))) double headAvx512(const double* k, const double* w, double x, int H) {
    double out[1];
    const double* kk[1] = {k};
    const double* ww[1] = {w};
    headSums<HeadAvx512, 1>(kk, ww, &x, headLength<Fixed>(H), out);
    return out[0];
}
template <int Fixed>
__attribute__((target("avx512f,avx2,fma"))) void headPairAvx512(const double* ka, const double* wa,
                                                                const double* kb, const double* wb,
                                                                const double* x, int H, double* out) {
    const double* kk[2] = {ka, kb};
    const double* ww[2] = {wa, wb};
    headSums<HeadAvx512, 2>(kk, ww, x, headLength<Fixed>(H), out);
}
#endif

void chooseHead(int H, CZeroDelayConvolver::HeadFunction& single, CZeroDelayConvolver::HeadPairFunction& pair) {
#define DOZIZA_CHOOSE_HEAD(singleF, pairF)                                                                   \
    do {                                                                                                      \
        if (H == 128)                                                                                         \
            single = singleF<128>, pair = pairF<128>;                                                         \
        else if (H == 64)                                                                                     \
            single = singleF<64>, pair = pairF<64>;                                                           \
        else                                                                                                  \
            single = singleF<0>, pair = pairF<0>;                                                             \
    } while (false)
    const InstructionSet set = instructionSetInForce();
#ifdef DOZIZA_X86
    if (set == InstructionSet::Avx512) {
        DOZIZA_CHOOSE_HEAD(headAvx512, headPairAvx512);
        return;
    }
    if (set == InstructionSet::Avx2) {
        DOZIZA_CHOOSE_HEAD(headAvx2, headPairAvx2);
        return;
    }
#else
    (void)set;
#endif
    DOZIZA_CHOOSE_HEAD(headBaseline, headPairBaseline);
#undef DOZIZA_CHOOSE_HEAD
}

// Taps of the tail engine: from 2B+1 past S to the end of the block engine's taps, in whole
// partitions and a power of two of them (at least one).
int tailLength(int L, int B) {
    const int rest = std::max(L - 2 * B - 1, B);
    int length = B;
    while (length < rest)
        length *= 2;
    return length;
}

} // namespace

CZeroDelayConvolver::CZeroDelayConvolver(int n, int l, int b, int s)
    : N(n), L(l), B(b), S(s), H(2 * b),
      tail(std::max(n, s + 2 * b + 1 + tailLength(l, b)), tailLength(l, b), b, s + 2 * b + 1),
      history(static_cast<size_t>(4 * b), 0.0) {
    chooseHead(H, head, headPair);
}

void CZeroDelayConvolver::reset() {
    std::fill(history.begin(), history.end(), 0.0);
    output = tailBefore = 0.0;
    tail.clearHistory();
}

void CZeroDelayConvolver::copyStateFrom(const CZeroDelayConvolver& other) {
    tail.copyStateFrom(other.tail);
    std::copy(other.history.begin(), other.history.end(), history.begin());
    position = other.position;
    output = other.output;
    tailBefore = other.tailBefore;
}

} // namespace doziza_dsp
