#include "amp/Oversampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/BesselI0.h"
#include "dsp/InstructionSet.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DOZIZA_X86 1
#endif

namespace doziza_amp {

using doziza_dsp::besselI0;

namespace {

// Linear-phase lowpass of `length` (odd) taps with its cut-off at `cutoff` cycles per sample,
// Kaiser window of parameter beta, scaled to a DC gain of 1.
std::vector<double> lowpass(int length, double cutoff, double beta) {
    std::vector<double> h(static_cast<size_t>(length));
    const int centre = length / 2;
    double sum = 0.0;
    for (int k = 0; k < length; ++k) {
        const double t = k - centre;
        const double sinc = t == 0 ? 2.0 * cutoff : std::sin(2.0 * M_PI * cutoff * t) / (M_PI * t);
        const double r = t / centre;
        h[static_cast<size_t>(k)] =
            sinc * besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / besselI0(beta);
        sum += h[static_cast<size_t>(k)];
    }
    for (double& v : h)
        v /= sum;
    return h;
}

constexpr double kBeta = 4.55; // Kaiser window for about -50 dB

typedef COversampler::Pair Pair;

inline Pair both(double v) {
    return Pair{v, v};
}

// sum over i < L of tap[i] * x[i] in each lane, for a symmetric tap set given by its first
// half (with the middle tap): the two inputs sharing a tap are added first, and four partial
// sums run side by side.
template <int L> inline Pair symmetricDot(const Pair* x, const Pair* half) {
    constexpr int pairs = L / 2;
    static_assert(pairs % 4 == 0, "whole rounds of four");
    Pair a = (x[0] + x[L - 1]) * half[0], b = (x[1] + x[L - 2]) * half[1];
    Pair c = (x[2] + x[L - 3]) * half[2], d = (x[3] + x[L - 4]) * half[3];
    for (int i = 4; i < pairs; i += 4) {
        a += (x[i] + x[L - 1 - i]) * half[i];
        b += (x[i + 1] + x[L - 2 - i]) * half[i + 1];
        c += (x[i + 2] + x[L - 3 - i]) * half[i + 2];
        d += (x[i + 3] + x[L - 4 - i]) * half[i + 3];
    }
    if (L % 2 == 1)
        a += x[pairs] * half[pairs];
    return (a + b) + (c + d);
}

#ifdef DOZIZA_X86
// symmetricDot two taps at a time in four-lane vectors, with fused multiply-adds: the taps meet
// their two inputs as x[i], x[i + 1] against x[L - 1 - i], x[L - 2 - i] (the halves of the
// latter swapped). The first tap, whose newest input has just been written as one pair, and
// the last one left over take pairs: a four-lane load of a pair still being stored would wait
// for the store to complete.
struct WideSums {
    typedef double Quad __attribute__((vector_size(32)));

    __attribute__((target("avx2,fma"), always_inline)) static inline Quad load(const Pair* p) {
        Quad q;
        __builtin_memcpy(&q, p, sizeof q);
        return q;
    }

    template <int L>
    __attribute__((target("avx2,fma"), always_inline)) static inline Pair symmetric(const Pair* x,
                                                                                    const Pair* half) {
        constexpr int pairs = L / 2;
        static_assert(pairs % 2 == 0 && pairs >= 4, "two single taps around whole rounds of two");
        Pair r = (x[0] + x[L - 1]) * half[0];
        Quad sum[4] = {};
        for (int i = 1; i + 1 < pairs; i += 2) {
            const Quad ahead = load(x + i), behind = load(x + L - 2 - i);
            const Quad both = ahead + __builtin_shufflevector(behind, behind, 2, 3, 0, 1);
            Quad& s = sum[(i / 2) % 4];
            s = _mm256_fmadd_pd(both, load(half + i), s);
        }
        r += (x[pairs - 1] + x[L - pairs]) * half[pairs - 1];
        if (L % 2 == 1)
            r += x[pairs] * half[pairs];
        const Quad total = (sum[0] + sum[1]) + (sum[2] + sum[3]);
        return r +
               (__builtin_shufflevector(total, total, 0, 1) + __builtin_shufflevector(total, total, 2, 3));
    }
};
#endif

} // namespace

COversampler::COversampler()
    : wide(doziza_dsp::instructionSetInForce() != doziza_dsp::InstructionSet::Baseline) {
    const std::vector<double> h1 = lowpass(kLength1, 0.2275, kBeta);
    for (size_t i = 0; i < even1.size(); ++i)
        even1[i] = both(2.0 * h1[2 * i]);
    for (size_t i = 0; i < odd1.size(); ++i)
        odd1[i] = both(2.0 * h1[2 * i + 1]);
    for (size_t i = 0; i < taps1.size(); ++i)
        taps1[i] = both(h1[i]);

    // Half-band: exact zeros at even distances from the centre, 1/2 at the centre, and the
    // odd taps summing to exactly 1/2.
    constexpr int length2 = 4 * kHalf2 + 1;
    const std::vector<double> h2 = lowpass(length2, 0.25, kBeta);
    double oddSum = 0;
    for (int k = 1; k < length2; k += 2)
        oddSum += h2[static_cast<size_t>(k)];
    for (size_t i = 0; i < taps2.size(); ++i) {
        taps2[i] = both(h2[2 * i + 1] * 0.5 / oddSum);
        taps2Twice[i] = 2.0 * taps2[i];
    }
}

void COversampler::reset() {
    allPass.reset();
    up1.clear();
    up2.clear();
    even2.clear();
    odd2.clear();
    down1.clear();
}

void COversampler::setPhase(Phase p) {
    if (p == phase())
        return;
    minimumPhase = p == kMinimumPhase;
    reset();
}

void COversampler::copyFirstLane() {
    allPass.copyFirstLane();
    up1.copyFirstLane();
    up2.copyFirstLane();
    even2.copyFirstLane();
    odd2.copyFirstLane();
    down1.copyFirstLane();
}

void COversampler::upsampleBaseline(Pair x, Pair* high) {
    // Stage 1: the even branch over the newest 33 inputs, the odd one over the newest 32.
    up1.push(x);
    const Pair mid[2] = {symmetricDot<kEven1>(up1.oldest(), even1.data()),
                         symmetricDot<kEven1 - 1>(up1.oldest() + 1, odd1.data())};
    // Stage 2, a half-band: even outputs are the input of K samples ago, odd outputs the 2K
    // odd taps over the newest 2K inputs.
    for (int i = 0; i < 2; ++i) {
        up2.push(mid[i]);
        high[2 * i] = up2.oldest()[kOdd2 - 1 - kHalf2];
        high[2 * i + 1] = symmetricDot<kOdd2>(up2.oldest(), taps2Twice.data());
    }
}

COversampler::Pair COversampler::downsampleBaseline(const Pair* high) {
    // Each output lines up with the even sample of its pair, which keeps the delay whole.
    // Stage 2: the centre tap meets the even sample of K pairs ago, the odd taps the odd
    // samples of the last 2K pairs.
    Pair mid[2];
    for (int i = 0; i < 2; ++i) {
        even2.push(high[2 * i]);
        mid[i] = 0.5 * even2.oldest()[0] + symmetricDot<kOdd2>(odd2.oldest(), taps2.data());
        odd2.push(high[2 * i + 1]);
    }
    down1.push(mid[0]);
    const Pair y = symmetricDot<kLength1>(down1.oldest(), taps1.data());
    down1.push(mid[1]);
    return y;
}

#ifdef DOZIZA_X86
// The same steps with stage 1 on the wide sums, which can only be inlined into functions
// compiled for AVX2 (stage 2's sums are too short to gain from them).
__attribute__((target("avx2,fma"))) void COversampler::upsampleWide(Pair x, Pair* high) {
    up1.push(x);
    const Pair mid[2] = {WideSums::symmetric<kEven1>(up1.oldest(), even1.data()),
                         WideSums::symmetric<kEven1 - 1>(up1.oldest() + 1, odd1.data())};
    for (int i = 0; i < 2; ++i) {
        up2.push(mid[i]);
        high[2 * i] = up2.oldest()[kOdd2 - 1 - kHalf2];
        high[2 * i + 1] = symmetricDot<kOdd2>(up2.oldest(), taps2Twice.data());
    }
}

__attribute__((target("avx2,fma"))) COversampler::Pair COversampler::downsampleWide(const Pair* high) {
    Pair mid[2];
    for (int i = 0; i < 2; ++i) {
        even2.push(high[2 * i]);
        mid[i] = 0.5 * even2.oldest()[0] + symmetricDot<kOdd2>(odd2.oldest(), taps2.data());
        odd2.push(high[2 * i + 1]);
    }
    down1.push(mid[0]);
    const Pair y = WideSums::symmetric<kLength1>(down1.oldest(), taps1.data());
    down1.push(mid[1]);
    return y;
}
#endif

void COversampler::upsample(Pair x, Pair* high) {
    if (minimumPhase)
        return allPass.upsample(x, high);
#ifdef DOZIZA_X86
    if (wide)
        return upsampleWide(x, high);
#endif
    upsampleBaseline(x, high);
}

COversampler::Pair COversampler::downsample(const Pair* high) {
    if (minimumPhase)
        return allPass.downsample(high);
#ifdef DOZIZA_X86
    if (wide)
        return downsampleWide(high);
#endif
    return downsampleBaseline(high);
}

} // namespace doziza_amp
