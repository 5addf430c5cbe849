#include "dsp/ZeroDelayConvolver.h"
#include "dsp/InstructionSet.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DOZIZA_X86 1
#endif

namespace doziza_dsp {

namespace {

constexpr int kRecent = CZeroDelayConvolver::kRecent;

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
    // The products of the seven newest samples r[0 .. 6] with taps k[1 .. 7] added to acc[0 ..]
    // (r[7], which the history holds as well, meets no tap here), and r = (x, r[0], ..., r[6])
    // stored back. Nothing added depends on x.
    static inline void recentSums(Vec* acc, double* r, const double* k, double x) {
        const __m128d r01 = _mm_load_pd(r), r23 = _mm_load_pd(r + 2), r45 = _mm_load_pd(r + 4),
                      r67 = _mm_load_pd(r + 6);
        const __m128d old[4] = {r01, r23, r45, r67};
        const __m128d taps[4] = {_mm_loadu_pd(k + 1), _mm_loadu_pd(k + 3), _mm_loadu_pd(k + 5),
                                 _mm_move_sd(_mm_setzero_pd(), _mm_load_sd(k + 7))};
        for (int i = 0; i < 4; ++i)
            acc[i] = _mm_add_pd(acc[i], _mm_mul_pd(taps[i], old[i]));
        _mm_store_pd(r, _mm_shuffle_pd(_mm_set1_pd(x), r01, 0));
        _mm_store_pd(r + 2, _mm_shuffle_pd(r01, r23, 1));
        _mm_store_pd(r + 4, _mm_shuffle_pd(r23, r45, 1));
        _mm_store_pd(r + 6, _mm_shuffle_pd(r45, r67, 1));
    }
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
    __attribute__((target("avx2,fma"))) static inline void recentSums(Vec* acc, double* r, const double* k,
                                                                      double x) {
        const __m256d r0 = _mm256_load_pd(r), r1 = _mm256_load_pd(r + 4);
        acc[0] = _mm256_fmadd_pd(_mm256_loadu_pd(k + 1), r0, acc[0]);
        acc[1] = _mm256_fmadd_pd(_mm256_blend_pd(_mm256_loadu_pd(k + 5), _mm256_setzero_pd(), 8), r1, acc[1]);
        // (r3, r0, r1, r2) and (r7, r4, r5, r6), their first lanes then replaced by x and r3.
        const __m256d low = _mm256_permute4x64_pd(r0, 0x93);
        const __m256d high = _mm256_permute4x64_pd(r1, 0x93);
        _mm256_store_pd(r, _mm256_blend_pd(low, _mm256_set1_pd(x), 1));
        _mm256_store_pd(r + 4, _mm256_blend_pd(high, low, 1));
    }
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
    __attribute__((target("avx512f,avx2,fma"))) static inline void recentSums(Vec* acc, double* r, const double* k,
                                                                              double x) {
        // Lane shifts and the zeroed tap by vector shuffles (the lane-aligning and masking
        // intrinsics draw false warnings from some compilers).
        typedef double V8 __attribute__((vector_size(64)));
        const V8 old = reinterpret_cast<V8>(_mm512_load_pd(r));
        const V8 taps = reinterpret_cast<V8>(_mm512_loadu_pd(k + 1));
        const V8 none = reinterpret_cast<V8>(_mm512_setzero_pd());
        const V8 seven = __builtin_shufflevector(taps, none, 0, 1, 2, 3, 4, 5, 6, 8);
        acc[0] = _mm512_fmadd_pd(reinterpret_cast<__m512d>(seven), reinterpret_cast<__m512d>(old), acc[0]);
        const V8 fresh = reinterpret_cast<V8>(_mm512_set1_pd(x));
        _mm512_store_pd(r, reinterpret_cast<__m512d>(__builtin_shufflevector(fresh, old, 0, 8, 9, 10, 11, 12, 13, 14)));
    }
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

// C heads (C = 1 or 2) side by side: the seven samples before x[c] (r[c], which then takes x[c]
// in) against taps k[c][1 .. 7] and the older samples w[c][0 .. V-1] against taps k[c][8 ..],
// summed; x[c] times k[c][0] is added last, so that of the whole sum only that one multiply-add
// waits for x.
template <class Ops, int C>
__attribute__((always_inline)) inline void headSums(const double* const* k, double* const* r,
                                                    const double* const* w, const double* x, int V, double* out) {
    constexpr int W = Ops::W;
    typename Ops::Vec acc[C][4];
    for (int c = 0; c < C; ++c) {
        for (int a = 0; a < 4; ++a)
            Ops::clear(acc[c][a]);
        Ops::recentSums(acc[c], r[c], k[c], x[c]);
    }
    int j = 0;
    for (; j + 4 * W <= V; j += 4 * W)
        for (int a = 0; a < 4; ++a)
            for (int c = 0; c < C; ++c)
                Ops::madd(acc[c][a], k[c] + kRecent + j + a * W, w[c] + j + a * W);
    for (int a = 0; j + W <= V; j += W, ++a)
        for (int c = 0; c < C; ++c)
            Ops::madd(acc[c][a], k[c] + kRecent + j, w[c] + j);
    for (int c = 0; c < C; ++c) {
        double rest = 0.0;
        for (int i = j; i < V; ++i)
            rest = Ops::scalarMadd(rest, k[c][kRecent + i], w[c][i]);
        out[c] = Ops::scalarMadd(Ops::total(acc[c]) + rest, k[c][0], x[c]);
    }
}

// The common head lengths (the amp's tone filters and cabinet: 2 x 64 and 2 x 32 taps, of which
// 120 and 56 from memory) with their loops unrolled at compile time; any other length through
// the general loop.
template <int Fixed> __attribute__((always_inline)) inline int headLength(int H) {
    return Fixed != 0 ? Fixed : H;
}

#define DOZIZA_HEAD_FUNCTIONS(Ops, name, pairName, attributes)                                                \
    template <int Fixed>                                                                                      \
    attributes double name(const double* k, double* r, const double* w, double x, int V) {                    \
        double out[1];                                                                                        \
        const double* kk[1] = {k};                                                                            \
        double* rr[1] = {r};                                                                                  \
        const double* ww[1] = {w};                                                                            \
        headSums<Ops, 1>(kk, rr, ww, &x, headLength<Fixed>(V), out);                                          \
        return out[0];                                                                                        \
    }                                                                                                         \
    template <int Fixed>                                                                                      \
    attributes void pairName(const double* const* k, double* const* r, const double* const* w, const double* x, \
                             int V, double* out) {                                                            \
        headSums<Ops, 2>(k, r, w, x, headLength<Fixed>(V), out);                                              \
    }
DOZIZA_HEAD_FUNCTIONS(HeadBaseline, headBaseline, headPairBaseline, )
#ifdef DOZIZA_X86
DOZIZA_HEAD_FUNCTIONS(HeadAvx2, headAvx2, headPairAvx2, __attribute__((target("avx2,fma"))))
DOZIZA_HEAD_FUNCTIONS(HeadAvx512, headAvx512, headPairAvx512, __attribute__((target("avx512f,avx2,fma"))))
#endif
#undef DOZIZA_HEAD_FUNCTIONS

void chooseHead(int V, CZeroDelayConvolver::HeadFunction& single, CZeroDelayConvolver::HeadPairFunction& pair) {
#define DOZIZA_CHOOSE_HEAD(singleF, pairF)                                                                   \
    do {                                                                                                      \
        if (V == 120)                                                                                         \
            single = singleF<120>, pair = pairF<120>;                                                         \
        else if (V == 56)                                                                                     \
            single = singleF<56>, pair = pairF<56>;                                                           \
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

// Taps of the tail engine: from 2B past S to the end of the block engine's taps, in whole
// partitions and a power of two of them (at least one).
int tailLength(int L, int B) {
    const int rest = std::max(L - 2 * B, B);
    int length = B;
    while (length < rest)
        length *= 2;
    return length;
}

} // namespace

CZeroDelayConvolver::CZeroDelayConvolver(int n, int l, int b, int s)
    : N(n), L(l), B(b), S(s), H(2 * b), tail(std::max(n, s + 2 * b + tailLength(l, b)), tailLength(l, b), b, s + 2 * b),
      history(static_cast<size_t>(4 * b), 0.0) {
    std::fill(std::begin(recent), std::end(recent), 0.0);
    chooseHead(H - kRecent, head, headPair);
}

void CZeroDelayConvolver::reset() {
    std::fill(history.begin(), history.end(), 0.0);
    std::fill(std::begin(recent), std::end(recent), 0.0);
    output = 0.0;
    tail.clearHistory();
}

bool CZeroDelayConvolver::historyIsZero() const {
    for (double v : history)
        if (v != 0.0)
            return false;
    for (double v : recent)
        if (v != 0.0)
            return false;
    return tail.historyIsZero();
}

void CZeroDelayConvolver::skipZeros(int64_t count) {
    // The head's samples are all zero, so where its ring stands does not matter to what it sums.
    tail.skipZeros(count);
    output = 0.0;
}

void CZeroDelayConvolver::copyStateFrom(const CZeroDelayConvolver& other) {
    tail.copyStateFrom(other.tail);
    std::copy(other.history.begin(), other.history.end(), history.begin());
    position = other.position;
    std::copy(std::begin(other.recent), std::end(other.recent), std::begin(recent));
    output = other.output;
}

} // namespace doziza_dsp
