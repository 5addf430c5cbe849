#include "dsp/PartitionStore.h"
#include "dsp/InstructionSet.h"
#include "dsp/TunedShapes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DOZIZA_X86 1
#endif

namespace doziza_dsp {

namespace {

// The sums of products, bin by bin. For each bin, four real sums run over the partitions
// j = 0, 1, ..., n-1 in increasing order,
//   rr += xr hr,  ii += xi hi,  ri += xr hi,  ir += xi hr,
// and give re = rr - ii, im = ri + ir. A product is added to its sum as one fused
// multiply-add under AVX2 and AVX-512, and as a product and then an addition on the baseline.
// Under AVX-512 the even and the odd partitions go into two sets of sums, added set to set
// before re and im are formed, so that enough sums are under way at once.
//
// The stores sum eight bins at a time, with the bins side by side in the vector lanes: every
// lane performs the operations above for its own bin, so that a bin's sum has the same bits
// whichever vector width carries it, as many bins at a time as the instruction set's
// registers hold. oneBinSum below is the same sum written for one bin.

// A product added to a sum as one fused multiply-add, by the processor's own instruction where
// it has one (some C libraries' fma() rounds differently), or as a product and then an addition.
#ifdef DOZIZA_X86
__attribute__((target("fma"))) double fusedProductAdded(double acc, double x, double h) {
    return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(x), _mm_set_sd(h), _mm_set_sd(acc)));
}
#else
double fusedProductAdded(double acc, double x, double h) {
    return std::fma(x, h, acc);
}
#endif
template <bool Fused> __attribute__((always_inline)) inline double productAdded(double acc, double x, double h) {
    if constexpr (Fused)
        return fusedProductAdded(acc, x, h);
    else
        return acc + x * h;
}

// One bin's sum over n partitions (xr[j], xi[j], hr[j], hi[j]) into out[0] (re) and out[1]
// (im).
template <bool Fused, bool EvenOdd>
void oneBinSum(const double* xr, const double* xi, const double* hr, const double* hi, int n, double* out) {
    double s[2][4] = {};
    for (int j = 0; j < n; ++j) {
        double* a = s[EvenOdd ? (j & 1) : 0];
        a[0] = productAdded<Fused>(a[0], xr[j], hr[j]);
        a[1] = productAdded<Fused>(a[1], xi[j], hi[j]);
        a[2] = productAdded<Fused>(a[2], xr[j], hi[j]);
        a[3] = productAdded<Fused>(a[3], xi[j], hr[j]);
    }
    if constexpr (EvenOdd) {
        out[0] = (s[0][0] + s[1][0]) - (s[0][1] + s[1][1]);
        out[1] = (s[0][2] + s[1][2]) + (s[0][3] + s[1][3]);
    } else {
        out[0] = s[0][0] - s[0][1];
        out[1] = s[0][2] + s[0][3];
    }
}

typedef double V2 __attribute__((vector_size(16)));
typedef double V4 __attribute__((vector_size(32)));
typedef double V8 __attribute__((vector_size(64)));

#ifdef DOZIZA_X86
// An operand of the wide sums, loaded once into a register: each feeds two or four
// multiply-adds, and a load folded into each of them costs more loads than the sums can issue.
__attribute__((target("avx"), always_inline)) inline V4 held(V4 v) {
    asm("" : "+x"(v));
    return v;
}
__attribute__((target("avx512f"), always_inline)) inline V8 held(V8 v) {
    asm("" : "+v"(v));
    return v;
}
#endif

// Per instruction set: the vector of bins, how many bins it holds, whether the sums are fused
// and split into even and odd partitions, a product added to a sum, and a load.
struct OpsBaseline {
    using Vec = V2;
    static constexpr int kBins = 2;
    static constexpr bool kFused = false, kEvenOdd = false;
    __attribute__((always_inline)) static inline void madd(Vec& acc, const Vec& x, const Vec& h) { acc = acc + x * h; }
    // Two-operand SSE code takes each operand from memory best.
    __attribute__((always_inline)) static inline void load(Vec& v, const double* p) { v = *reinterpret_cast<const Vec*>(p); }
};
#ifdef DOZIZA_X86
struct OpsAvx2 {
    using Vec = V4;
    static constexpr int kBins = 4;
    static constexpr bool kFused = true, kEvenOdd = false;
    __attribute__((target("avx2,fma"))) static inline void madd(Vec& acc, const Vec& x, const Vec& h) {
        acc = reinterpret_cast<Vec>(_mm256_fmadd_pd(reinterpret_cast<__m256d>(x), reinterpret_cast<__m256d>(h),
                                                    reinterpret_cast<__m256d>(acc)));
    }
    __attribute__((target("avx2,fma"))) static inline void load(Vec& v, const double* p) {
        v = held(*reinterpret_cast<const Vec*>(p));
    }
};
struct OpsAvx512 {
    using Vec = V8;
    static constexpr int kBins = 8;
    static constexpr bool kFused = true, kEvenOdd = true;
    __attribute__((target("avx512f,avx2,fma"))) static inline void madd(Vec& acc, const Vec& x, const Vec& h) {
        acc = reinterpret_cast<Vec>(_mm512_fmadd_pd(reinterpret_cast<__m512d>(x), reinterpret_cast<__m512d>(h),
                                                    reinterpret_cast<__m512d>(acc)));
    }
    __attribute__((target("avx512f,avx2,fma"))) static inline void load(Vec& v, const double* p) {
        v = held(*reinterpret_cast<const Vec*>(p));
    }
};
#endif

// Writes the real and imaginary sums of the vector's bins as (re, im) pairs (out aligned to 16
// bytes).
__attribute__((always_inline)) inline void interleave(const V2& re, const V2& im, double* out) {
    typedef double U __attribute__((vector_size(16), aligned(16)));
    *reinterpret_cast<U*>(out) = __builtin_shufflevector(re, im, 0, 2);
    *reinterpret_cast<U*>(out + 2) = __builtin_shufflevector(re, im, 1, 3);
}
__attribute__((always_inline)) inline void interleave(const V4& re, const V4& im, double* out) {
    typedef double U __attribute__((vector_size(32), aligned(16)));
    *reinterpret_cast<U*>(out) = __builtin_shufflevector(re, im, 0, 4, 1, 5);
    *reinterpret_cast<U*>(out + 4) = __builtin_shufflevector(re, im, 2, 6, 3, 7);
}
__attribute__((always_inline)) inline void interleave(const V8& re, const V8& im, double* out) {
    typedef double U __attribute__((vector_size(64), aligned(16)));
    *reinterpret_cast<U*>(out) = __builtin_shufflevector(re, im, 0, 8, 1, 9, 2, 10, 3, 11);
    *reinterpret_cast<U*>(out + 8) = __builtin_shufflevector(re, im, 4, 12, 5, 13, 6, 14, 7, 15);
}

} // namespace

// The group sums, written once and instantiated per instruction set (a friend of the store).
struct PartitionStoreKernels {
    // Where a store's rows lie, known at compile time for the block sizes the amp's filters use
    // (FixedB > 0), so that every operand's address is a constant away from two base pointers.
    template <int FixedB> struct Rows {
        const ptrdiff_t imaginary, stride;
        explicit Rows(const CPartitionStore& s)
            : imaginary(FixedB > 0 ? (FixedB + 7) / 8 * 8 : s.paddedBins),
              stride(FixedB > 0 ? 2 * ((FixedB + 7) / 8 * 8) + 8 : s.rowStride) {}
        // Partition 0's input row (partition j's lies j rows before it) and kernel slot (j's lies
        // j rows after it), from `bin` on.
        static const double* input(const CPartitionStore& s, ptrdiff_t stride, ptrdiff_t bin) {
            return s.inputStorage + static_cast<ptrdiff_t>(s.row + s.P) * stride + bin;
        }
        static const double* kernel(const CPartitionStore& s, ptrdiff_t bin) { return s.kernelStorage + bin; }
    };

    // The four products of one partition into a set of sums.
    template <class Ops, class Vec = typename Ops::Vec>
    __attribute__((always_inline)) static inline void products(Vec* acc, const double* x, const double* h,
                                                               ptrdiff_t imaginary) {
        Vec xr, xi, hr, hi;
        Ops::load(xr, x), Ops::load(xi, x + imaginary), Ops::load(hr, h), Ops::load(hi, h + imaginary);
        Ops::madd(acc[0], xr, hr);
        Ops::madd(acc[1], xi, hi);
        Ops::madd(acc[2], xr, hi);
        Ops::madd(acc[3], xi, hr);
    }

    // re and im of a vector of bins from its sets of sums.
    template <class Ops, class Vec = typename Ops::Vec>
    __attribute__((always_inline)) static inline void finish(const Vec (*acc)[4], double* out) {
        if constexpr (Ops::kEvenOdd)
            interleave((acc[0][0] + acc[1][0]) - (acc[0][1] + acc[1][1]),
                       (acc[0][2] + acc[1][2]) + (acc[0][3] + acc[1][3]), out);
        else
            interleave(acc[0][0] - acc[0][1], acc[0][2] + acc[0][3], out);
    }

    // The sums of C stores (their input rows at x[c]) against one kernel (at h), V vectors of bins
    // side by side (v * kBins bins on from each pointer), over n partitions: each kernel value is
    // loaded once for all the stores. out[c] takes the bins' (re, im) pairs.
    template <class Ops, int C, int V, int Fixed, int FixedB, class Vec = typename Ops::Vec>
    __attribute__((always_inline)) static inline void sums(const double* const* x, const double* h, int count,
                                                           const Rows<FixedB>& rows, double* const* out) {
        const int n = Fixed > 0 ? Fixed : count;
        const ptrdiff_t imaginary = rows.imaginary, stride = rows.stride;
        constexpr int kSets = Ops::kEvenOdd ? 2 : 1;
        Vec acc[C][V][kSets][4] = {};
        int j = 0;
#pragma GCC unroll 4
        for (; j + kSets <= n; j += kSets)
            for (int set = 0; set < kSets; ++set)
                for (int v = 0; v < V; ++v) {
                    const ptrdiff_t at = v * Ops::kBins;
                    for (int c = 0; c < C; ++c)
                        products<Ops>(acc[c][v][set], x[c] - (j + set) * stride + at, h + (j + set) * stride + at,
                                      imaginary);
                }
        if (j < n)
            for (int v = 0; v < V; ++v)
                for (int c = 0; c < C; ++c)
                    products<Ops>(acc[c][v][0], x[c] - j * stride + v * Ops::kBins, h + j * stride + v * Ops::kBins,
                                  imaginary);
        for (int c = 0; c < C; ++c)
            for (int v = 0; v < V; ++v)
                finish<Ops>(acc[c][v], out[c] + 2 * v * Ops::kBins);
    }

    // The sums of bins 8g .. 8g+7, two vectors of bins at a time (one under AVX-512, whose two
    // sets of sums keep enough of them under way).
    template <class Ops, int Fixed, int FixedB>
    __attribute__((always_inline)) static inline void group(const CPartitionStore& s, int g, double* out) {
        constexpr int kAtOnce = Ops::kEvenOdd ? 1 : 2;
        const Rows<FixedB> rows(s);
        for (int part = 0; part < 8; part += kAtOnce * Ops::kBins) {
            const double* x[1] = {Rows<FixedB>::input(s, rows.stride, 8 * g + part)};
            double* o[1] = {out + 2 * part};
            sums<Ops, 1, kAtOnce, Fixed, FixedB>(x, Rows<FixedB>::kernel(s, 8 * g + part), s.activePartitions, rows,
                                                 o);
        }
    }

    // Two stores, both against the kernel spectra of `a`, one vector of bins at a time.
    template <class Ops, int Fixed, int FixedB>
    __attribute__((always_inline)) static inline void pairGroup(const CPartitionStore& a, const CPartitionStore& b,
                                                                int g, double* outA, double* outB) {
        const Rows<FixedB> rows(a);
        for (int part = 0; part < 8; part += Ops::kBins) {
            const double* x[2] = {Rows<FixedB>::input(a, rows.stride, 8 * g + part),
                                  Rows<FixedB>::input(b, rows.stride, 8 * g + part)};
            double* o[2] = {outA + 2 * part, outB + 2 * part};
            sums<Ops, 2, 1, Fixed, FixedB>(x, Rows<FixedB>::kernel(a, 8 * g + part), a.activePartitions, rows, o);
        }
    }

    // One bin's sum as the instruction set `set` forms it.
    static void oneBin(int set, const double* xr, const double* xi, const double* hr, const double* hi, int n,
                       double* out) {
        if (set == static_cast<int>(InstructionSet::Avx512))
            oneBinSum<true, true>(xr, xi, hr, hi, n, out);
        else if (set == static_cast<int>(InstructionSet::Avx2))
            oneBinSum<true, false>(xr, xi, hr, hi, n, out);
        else
            oneBinSum<false, false>(xr, xi, hr, hi, n, out);
    }

    // Bin by bin, each bin's operands gathered first: the same sums as the group form, for the
    // tests that compare the two.
    template <class Ops> static void oneBinGroup(const CPartitionStore& s, int g, double* out) {
        const int n = s.activePartitions;
        double* gathered = s.gatherBuffer.data();
        for (int i = 0; i < 8; ++i) {
            s.gatherBin(8 * g + i, n, gathered, gathered + n, gathered + 2 * n, gathered + 3 * n);
            oneBinSum<Ops::kFused, Ops::kEvenOdd>(gathered, gathered + n, gathered + 2 * n, gathered + 3 * n, n,
                                                   out + 2 * i);
        }
    }
    template <class Ops>
    static void oneBinPairGroup(const CPartitionStore& a, const CPartitionStore& b, int g, double* outA,
                                double* outB) {
        oneBinGroup<Ops>(a, g, outA);
        oneBinGroup<Ops>(b, g, outB);
    }

    template <int Fixed, int FixedB> static void groupBaseline(const CPartitionStore& s, int g, double* out) {
        group<OpsBaseline, Fixed, FixedB>(s, g, out);
    }
    template <int Fixed, int FixedB>
    static void pairBaseline(const CPartitionStore& a, const CPartitionStore& b, int g, double* outA, double* outB) {
        pairGroup<OpsBaseline, Fixed, FixedB>(a, b, g, outA, outB);
    }
#ifdef DOZIZA_X86
    template <int Fixed, int FixedB>
    __attribute__((target("avx2,fma"))) static void groupAvx2(const CPartitionStore& s, int g, double* out) {
        group<OpsAvx2, Fixed, FixedB>(s, g, out);
    }
    template <int Fixed, int FixedB>
    __attribute__((target("avx2,fma"))) static void pairAvx2(const CPartitionStore& a, const CPartitionStore& b,
                                                             int g, double* outA, double* outB) {
        pairGroup<OpsAvx2, Fixed, FixedB>(a, b, g, outA, outB);
    }
    template <int Fixed, int FixedB>
    __attribute__((target("avx512f,avx2,fma"))) static void groupAvx512(const CPartitionStore& s, int g,
                                                                        double* out) {
        group<OpsAvx512, Fixed, FixedB>(s, g, out);
    }
    template <int Fixed, int FixedB>
    __attribute__((target("avx512f,avx2,fma"))) static void
    pairAvx512(const CPartitionStore& a, const CPartitionStore& b, int g, double* outA, double* outB) {
        pairGroup<OpsAvx512, Fixed, FixedB>(a, b, g, outA, outB);
    }
#endif

    // The group functions of one instruction set, with the partition count and the block fixed
    // at compile time as given (0: free).
    struct PickBaseline {
        template <int Fixed, int FixedB> static void use(CPartitionStore::GroupFunction& single, CPartitionStore::PairGroupFunction& pair) {
            single = groupBaseline<Fixed, FixedB>, pair = pairBaseline<Fixed, FixedB>;
        }
    };
#ifdef DOZIZA_X86
    struct PickAvx2 {
        template <int Fixed, int FixedB> static void use(CPartitionStore::GroupFunction& single, CPartitionStore::PairGroupFunction& pair) {
            single = groupAvx2<Fixed, FixedB>, pair = pairAvx2<Fixed, FixedB>;
        }
    };
    struct PickAvx512 {
        template <int Fixed, int FixedB> static void use(CPartitionStore::GroupFunction& single, CPartitionStore::PairGroupFunction& pair) {
            single = groupAvx512<Fixed, FixedB>, pair = pairAvx512<Fixed, FixedB>;
        }
    };
#endif

    // A block of the tuned list (TunedShapes.h) fixed at compile time, else a free one.
    template <class Pick>
    static CPartitionStore::SumPath chooseBlock(int, CPartitionStore::GroupFunction& single, CPartitionStore::PairGroupFunction& pair, TunedList<>) {
        Pick::template use<0, 0>(single, pair);
        return CPartitionStore::SumPath::General;
    }
    template <class Pick, int First, int... Rest>
    static CPartitionStore::SumPath chooseBlock(int B, CPartitionStore::GroupFunction& single, CPartitionStore::PairGroupFunction& pair,
                                                TunedList<First, Rest...>) {
        if (B != First)
            return chooseBlock<Pick>(B, single, pair, TunedList<Rest...>{});
        Pick::template use<0, First>(single, pair);
        return CPartitionStore::SumPath::FixedBlock;
    }
    // The tuned shape with both fixed, a tuned block, or neither.
    template <class Pick>
    static CPartitionStore::SumPath chooseShape(int B, int n, CPartitionStore::GroupFunction& single, CPartitionStore::PairGroupFunction& pair) {
        if (n == tuned::kFixedShapePartitions && B == tuned::kFixedShapeBlock) {
            Pick::template use<tuned::kFixedShapePartitions, tuned::kFixedShapeBlock>(single, pair);
            return CPartitionStore::SumPath::FixedShape;
        }
        return chooseBlock<Pick>(B, single, pair, tuned::SumBlocks{});
    }

    // The functions for block size B and partition count n, from the tuned shapes, or bin by bin.
    static CPartitionStore::SumPath choose(int set, int B, int n, bool oneBinOnly,
                                           CPartitionStore::GroupFunction& single,
                                           CPartitionStore::PairGroupFunction& pair) {
#ifdef DOZIZA_X86
        if (set == static_cast<int>(InstructionSet::Avx512)) {
            if (!oneBinOnly)
                return chooseShape<PickAvx512>(B, n, single, pair);
            single = oneBinGroup<OpsAvx512>, pair = oneBinPairGroup<OpsAvx512>;
            return CPartitionStore::SumPath::OneBin;
        }
        if (set == static_cast<int>(InstructionSet::Avx2)) {
            if (!oneBinOnly)
                return chooseShape<PickAvx2>(B, n, single, pair);
            single = oneBinGroup<OpsAvx2>, pair = oneBinPairGroup<OpsAvx2>;
            return CPartitionStore::SumPath::OneBin;
        }
#else
        (void)set;
#endif
        if (!oneBinOnly)
            return chooseShape<PickBaseline>(B, n, single, pair);
        single = oneBinGroup<OpsBaseline>, pair = oneBinPairGroup<OpsBaseline>;
        return CPartitionStore::SumPath::OneBin;
    }
};

namespace {
// Whether Value is in the list.
template <int... Values> bool listed(int value, TunedList<Values...>) {
    return ((value == Values) || ...);
}
} // namespace

bool transformLengthIsTuned(int m) {
    return listed(m, tuned::TransformLengths{});
}

bool sumBlockIsTuned(int B) {
    return listed(B, tuned::SumBlocks{});
}

namespace {
thread_local bool tOneBinSums = false;
}

void CPartitionStore::useOneBinSums(bool oneBin) {
    tOneBinSums = oneBin;
}

CPartitionStore::CPartitionStore(int l, int b)
    : L(l), B(b), P(l / b), paddedBins((b + 7) / 8 * 8), rowStride(2 * ((b + 7) / 8 * 8) + 8),
      activePartitions(l / b),
      set(static_cast<int>(instructionSetInForce())), oneBinOnly(tOneBinSums),
      storage(static_cast<size_t>(3 * (l / b)) * static_cast<size_t>(2 * ((b + 7) / 8 * 8) + 8) + 8, 0.0),
      gatherBuffer(static_cast<size_t>(4 * (l / b)) + 4, 0.0), binZero(static_cast<size_t>(6 * (l / b)), 0.0) {
    const auto address = reinterpret_cast<uintptr_t>(storage.data());
    inputStorage = storage.data() + ((64 - address % 64) % 64) / sizeof(double);
    kernelStorage = inputStorage + static_cast<ptrdiff_t>(2 * P) * rowStride;
    setActivePartitions(P);
}

void CPartitionStore::chooseSums() {
    oneBinOnly = oneBinOnly || tOneBinSums;
    sumPath = PartitionStoreKernels::choose(set, B, activePartitions, oneBinOnly, groupFunction, pairGroupFunction);
}

void CPartitionStore::beginRow(int r, bool kernelStored) {
    row = r;
    firstPending = 1;
    const double* x = inputRe(r);
    binZero[P - 1 - r] = binZero[2 * P - 1 - r] = x[0];
    binZero[3 * P - 1 - r] = binZero[4 * P - 1 - r] = x[paddedBins];
    if (kernelStored) {
        const int t = (r + P - 1) & (P - 1);
        const double* h = kernelRe(t);
        binZero[4 * P + t] = h[0];
        binZero[5 * P + t] = h[paddedBins];
    }
}

int CPartitionStore::copyGroup(int g, const double* sums, Complex* accum) const {
    const int end = std::min(8 * g + 8, B);
    for (int k = std::max(firstPending, 8 * g); k < end; ++k)
        accum[k] = Complex(sums[2 * (k - 8 * g)], sums[2 * (k - 8 * g) + 1]);
    return end;
}

// Whether the sums asked for are the whole block's at once, to be taken from the last group down
// to the first: every other block. A block's operands do not all fit in the first-level cache,
// and what stays there from one block to the next are the groups summed last; taking them first
// in the next block reads them from there rather than from the outer caches. (Each group's sums
// are independent of the others', so the order changes no bit.)
bool CPartitionStore::wholeBlockDownwards(int k) const {
    return firstPending == 1 && k == B - 1 && (row & 1) != 0;
}

// Group g's sums into accum: a group whose eight bins all lie among the pending ones and below B
// straight, the others (bin 0's group, a group cut by B, a group resumed in the middle) through a
// scratch copy of their pending bins. Returns the first bin after the group.
int CPartitionStore::sumGroup(int g, Complex* accum) const {
    if (firstPending <= 8 * g && 8 * g + 8 <= B) {
        groupFunction(*this, g, reinterpret_cast<double*>(accum + 8 * g));
        return 8 * g + 8;
    }
    alignas(64) double sums[16];
    groupFunction(*this, g, sums);
    return copyGroup(g, sums, accum);
}

int CPartitionStore::sumPairGroup(const CPartitionStore& a, const CPartitionStore& b, int g, Complex* accumA,
                                  Complex* accumB) {
    if (a.firstPending <= 8 * g && 8 * g + 8 <= a.B) {
        a.pairGroupFunction(a, b, g, reinterpret_cast<double*>(accumA + 8 * g),
                            reinterpret_cast<double*>(accumB + 8 * g));
        return 8 * g + 8;
    }
    alignas(64) double sumsA[16], sumsB[16];
    a.pairGroupFunction(a, b, g, sumsA, sumsB);
    b.copyGroup(g, sumsB, accumB);
    return a.copyGroup(g, sumsA, accumA);
}

void CPartitionStore::sumGroups(int k, Complex* accum) {
    if (wholeBlockDownwards(k)) {
        for (int g = (B - 1) / 8; g >= 0; --g)
            sumGroup(g, accum);
        firstPending = B;
        return;
    }
    while (firstPending <= k)
        firstPending = sumGroup(firstPending / 8, accum);
}

void CPartitionStore::sumPairGroups(CPartitionStore& a, CPartitionStore& b, int k, Complex* accumA,
                                    Complex* accumB) {
    if (a.wholeBlockDownwards(k)) {
        for (int g = (a.B - 1) / 8; g >= 0; --g)
            sumPairGroup(a, b, g, accumA, accumB);
        a.firstPending = b.firstPending = a.B;
        return;
    }
    while (a.firstPending <= k)
        a.firstPending = b.firstPending = sumPairGroup(a, b, a.firstPending / 8, accumA, accumB);
}

void CPartitionStore::gatherBin(int k, int n, double* xr, double* xi, double* hr, double* hi) const {
    for (int t = 0; t < n; ++t) {
        const double* x = inputOfPartition(t);
        const double* h = kernelRe(t);
        xr[t] = x[k];
        xi[t] = x[paddedBins + k];
        hr[t] = h[k];
        hi[t] = h[paddedBins + k];
    }
}

void CPartitionStore::resumeAt(int k, Complex* accum) {
    const int n = activePartitions;
    double* gathered = gatherBuffer.data();
    gatherBin(k, n, gathered, gathered + n, gathered + 2 * n, gathered + 3 * n);
    double sum[2];
    PartitionStoreKernels::oneBin(set, gathered, gathered + n, gathered + 2 * n, gathered + 3 * n, n, sum);
    accum[k] = Complex(sum[0], sum[1]);
    firstPending = k + 1;
}

CPartitionStore::Complex CPartitionStore::accumulateDcNyquist() const {
    const int n = activePartitions;
    const double* xr = binZero.data() + (P - 1 - row);
    const double* xi = xr + 2 * P;
    const double* hr = binZero.data() + 4 * P;
    const double* hi = hr + P;
    // Four partial sums per part, so that the additions do not wait on each other.
    double re[4] = {0.0, 0.0, 0.0, 0.0}, im[4] = {0.0, 0.0, 0.0, 0.0};
    int j = 0;
#ifdef DOZIZA_X86
    // The same four sums per part, lanes 0-1 and 2-3 in one register each (the compiler's own
    // vectorisation of the loop below shuffles and spills).
    __m128d re01 = _mm_setzero_pd(), re23 = _mm_setzero_pd();
    __m128d im01 = _mm_setzero_pd(), im23 = _mm_setzero_pd();
    for (; j + 4 <= n; j += 4) {
        re01 = _mm_add_pd(re01, _mm_mul_pd(_mm_loadu_pd(xr + j), _mm_loadu_pd(hr + j)));
        re23 = _mm_add_pd(re23, _mm_mul_pd(_mm_loadu_pd(xr + j + 2), _mm_loadu_pd(hr + j + 2)));
        im01 = _mm_add_pd(im01, _mm_mul_pd(_mm_loadu_pd(xi + j), _mm_loadu_pd(hi + j)));
        im23 = _mm_add_pd(im23, _mm_mul_pd(_mm_loadu_pd(xi + j + 2), _mm_loadu_pd(hi + j + 2)));
    }
    _mm_storeu_pd(re, re01);
    _mm_storeu_pd(re + 2, re23);
    _mm_storeu_pd(im, im01);
    _mm_storeu_pd(im + 2, im23);
#else
    for (; j + 4 <= n; j += 4)
        for (int lane = 0; lane < 4; ++lane) {
            re[lane] += xr[j + lane] * hr[j + lane];
            im[lane] += xi[j + lane] * hi[j + lane];
        }
#endif
    for (; j < n; ++j) {
        re[0] += xr[j] * hr[j];
        im[0] += xi[j] * hi[j];
    }
    return {(re[0] + re[1]) + (re[2] + re[3]), (im[0] + im[1]) + (im[2] + im[3])};
}

void CPartitionStore::clearInputs() {
    std::fill(inputStorage, kernelStorage, 0.0);
    std::fill(binZero.begin(), binZero.begin() + 4 * P, 0.0);
}

void CPartitionStore::copyStateFrom(const CPartitionStore& other) {
    std::copy(other.inputStorage, other.inputStorage + static_cast<ptrdiff_t>(3 * P) * rowStride,
              inputStorage);
    std::copy(other.binZero.begin(), other.binZero.end(), binZero.begin());
    activePartitions = other.activePartitions;
    chooseSums();
    row = other.row;
    firstPending = other.firstPending;
}

void CPartitionStore::kernelSlotWritten(int t) {
    const double* h = kernelRe(t);
    binZero[static_cast<size_t>(4 * P + t)] = h[0];
    binZero[static_cast<size_t>(5 * P + t)] = h[paddedBins];
}

bool CPartitionStore::inputsAreZero() const {
    const double* end = inputStorage + static_cast<ptrdiff_t>(2 * P) * rowStride;
    for (const double* v = inputStorage; v != end; ++v)
        if (*v != 0.0)
            return false;
    for (int i = 0; i < 4 * P; ++i)
        if (binZero[static_cast<size_t>(i)] != 0.0)
            return false;
    return true;
}

} // namespace doziza_dsp
