#include "dsp/PartitionedConvolver.h"
#include "dsp/InstructionSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace doziza_dsp;

namespace {

struct Geometry {
    int N, L, B, S;
};

std::vector<double> randomVector(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

// Runs body() once under each instruction set the processor has, each run named in failures.
template <class Body> void forEachInstructionSet(Body body) {
    using Set = doziza_dsp::InstructionSet;
    for (Set set : {Set::Baseline, Set::Avx2, Set::Avx512}) {
        doziza_dsp::ScopedInstructionSet scope(set);
        if (!scope.applied())
            continue;
        SCOPED_TRACE(doziza_dsp::instructionSetName(set));
        body();
    }
}

// Reference: direct linear convolution of x with taps kernel[S .. S+L-1], y[t] = sum_i h[i] x[t-i].
double directOutput(const std::vector<double>& x, const std::vector<double>& kernel, const Geometry& g,
                    long t) {
    double y = 0.0;
    for (long i = 0; i < g.L && i <= t; ++i)
        y += kernel[g.S + i] * x[t - i];
    return y;
}

void installKernel(CPartitionedConvolver& engine, const std::vector<double>& kernel) {
    std::copy(kernel.begin(), kernel.end(), engine.kernel());
}

// Runs the engine over x and returns the largest deviation from the reference, delayed by
// exactly 2B-1 samples; samples before the delay must be exactly zero. The output announced
// ahead of a sample (every sample but a block's last) must be the one it gives.
double runAgainstReference(const Geometry& g, const std::vector<double>& kernel,
                           const std::vector<double>& x) {
    CPartitionedConvolver engine(g.N, g.L, g.B, g.S);
    installKernel(engine, kernel);
    const long delay = 2 * g.B - 1;
    double worst = 0.0;
    for (long t = 0; t < static_cast<long>(x.size()); ++t) {
        const bool known = engine.nextOutputKnown();
        EXPECT_EQ(known, t % g.B != g.B - 1) << "t=" << t;
        const double announced = known ? engine.nextOutput() : 0.0;
        engine.processSample(x[t]);
        const double out = engine.getOutput();
        if (known && std::memcmp(&announced, &out, sizeof out) != 0)
            ADD_FAILURE() << "announced output differs at t=" << t;
        if (t < delay) {
            EXPECT_EQ(out, 0.0) << "t=" << t;
            continue;
        }
        worst = std::max(worst, std::fabs(out - directOutput(x, kernel, g, t - delay)));
    }
    return worst;
}

class ConvolverGeometry : public ::testing::TestWithParam<Geometry> {};

TEST_P(ConvolverGeometry, MatchesDirectConvolutionDelayedBy2BMinus1) {
    const Geometry g = GetParam();
    const size_t length = static_cast<size_t>(3 * g.L + 5 * g.B + 7);

    // Kernel: random taps in the covered window, large values outside it that must be ignored.
    std::vector<double> randomKernel = randomVector(static_cast<size_t>(g.N), 11);
    for (int i = 0; i < g.N; ++i)
        if (i < g.S || i >= g.S + g.L)
            randomKernel[i] = 1000.0;
    std::vector<double> lastTapKernel(static_cast<size_t>(g.N), 0.0);
    lastTapKernel[g.S + g.L - 1] = 1.0;
    std::vector<double> firstTapKernel(static_cast<size_t>(g.N), 0.0);
    firstTapKernel[g.S] = 0.75;

    std::vector<double> impulse(length, 0.0);
    impulse[0] = 1.0;
    std::vector<double> lateImpulse(length, 0.0);
    lateImpulse[g.L + g.B / 2 + 3] = 1.0;
    std::vector<double> nyquist(length);
    for (size_t t = 0; t < length; ++t)
        nyquist[t] = (t % 2) ? -0.5 : 0.5;
    std::vector<double> dc(length, 1.0);
    const std::vector<double> noise = randomVector(length, 5);

    struct Case {
        const char* name;
        const std::vector<double>& kernel;
        const std::vector<double>& input;
    } cases[] = {
        {"impulse, random kernel", randomKernel, impulse},
        {"late impulse, random kernel", randomKernel, lateImpulse},
        {"noise, random kernel", randomKernel, noise},
        {"nyquist, random kernel", randomKernel, nyquist},
        {"dc, random kernel", randomKernel, dc},
        {"noise, last covered tap only", lastTapKernel, noise},
        {"impulse, last covered tap only", lastTapKernel, impulse},
        {"nyquist, first tap only", firstTapKernel, nyquist},
    };
    // Both the run-time selected instruction set and the baseline one.
    for (bool wide : {true, false}) {
        doziza_dsp::ScopedInstructionSet scope(wide ? doziza_dsp::widestInstructionSet()
                                                    : doziza_dsp::InstructionSet::Baseline);
        for (const auto& c : cases) {
            const double worst = runAgainstReference(g, c.kernel, c.input);
            EXPECT_LT(worst, 1e-12) << c.name << " wide=" << wide << " N=" << g.N << " L=" << g.L
                                    << " B=" << g.B << " S=" << g.S;
        }
    }
}

// Every instruction set the processor offers, not only the widest and the baseline, on a kernel
// that fills the covered window and on one whose second half is zero (the tone filters' shape,
// whose sums stop halfway and take their own code path).
TEST_P(ConvolverGeometry, EveryInstructionSetMatchesDirectConvolution) {
    const Geometry g = GetParam();
    const size_t length = static_cast<size_t>(3 * g.L + 5 * g.B + 7);
    const auto full = randomVector(static_cast<size_t>(g.N), 41);
    auto half = full;
    std::fill(half.begin() + g.S + g.L / 2, half.end(), 0.0);
    const auto noise = randomVector(length, 43);
    using Set = doziza_dsp::InstructionSet;
    for (Set set : {Set::Baseline, Set::Avx2, Set::Avx512}) {
        doziza_dsp::ScopedInstructionSet scope(set);
        if (!scope.applied())
            continue;
        EXPECT_LT(runAgainstReference(g, full, noise), 1e-12) << "instruction set " << static_cast<int>(set);
        EXPECT_LT(runAgainstReference(g, half, noise), 1e-12)
            << "instruction set " << static_cast<int>(set) << ", second half zero";
    }
}

TEST_P(ConvolverGeometry, KernelRewriteIsExactAfterLPlus2BMinus1) {
    const Geometry g = GetParam();
    const long delay = 2 * g.B - 1;
    const size_t length = static_cast<size_t>(4 * g.L + 3 * g.B);
    const auto x = randomVector(length, 21);
    const auto oldKernel = randomVector(static_cast<size_t>(g.N), 1);
    const auto newKernel = randomVector(static_cast<size_t>(g.N), 2);

    // Rewrites at a block boundary and in the middle of a block.
    for (long rewriteAt : {static_cast<long>(g.L), static_cast<long>(g.L + 3 * g.B + g.B / 2 + 1)}) {
        CPartitionedConvolver engine(g.N, g.L, g.B, g.S);
        installKernel(engine, oldKernel);
        double worstOld = 0.0, worstNew = 0.0, mixDeviation = 0.0;
        for (long t = 0; t < static_cast<long>(length); ++t) {
            if (t == rewriteAt)
                installKernel(engine, newKernel);
            engine.processSample(x[t]);
            const double out = engine.getOutput();
            if (t < delay)
                continue;
            if (t < rewriteAt)
                worstOld = std::max(worstOld, std::fabs(out - directOutput(x, oldKernel, g, t - delay)));
            else if (t >= rewriteAt + g.L + delay)
                worstNew = std::max(worstNew, std::fabs(out - directOutput(x, newKernel, g, t - delay)));
            else
                mixDeviation =
                    std::max(mixDeviation, std::fabs(out - directOutput(x, newKernel, g, t - delay)));
        }
        EXPECT_LT(worstOld, 1e-12) << "rewrite at " << rewriteAt;
        EXPECT_LT(worstNew, 1e-12) << "rewrite at " << rewriteAt;
        // In between, the output is a mixture and not yet the new convolution.
        EXPECT_GT(mixDeviation, 1e-3) << "rewrite at " << rewriteAt;
    }
}

// A rewrite that is undone before it has cycled in, and partitions that change back to values
// they held before: whatever the engine keeps from earlier transforms must not outlive the
// kernel it came from.
TEST_P(ConvolverGeometry, KernelRewrittenBackAndForthEndsExactOnTheLastKernel) {
    const Geometry g = GetParam();
    const long delay = 2 * g.B - 1;
    const size_t length = static_cast<size_t>(5 * g.L + 3 * g.B);
    const auto x = randomVector(length, 31);
    const auto first = randomVector(static_cast<size_t>(g.N), 3);
    auto second = first;
    for (int i = g.S; i < g.S + g.L; i += 2)
        second[i] = -second[i]; // every partition differs

    CPartitionedConvolver engine(g.N, g.L, g.B, g.S);
    installKernel(engine, first);
    const long toSecond = g.L + g.B / 2, backToFirst = toSecond + g.L / 2 + 1, last = backToFirst;
    double worst = 0.0;
    for (long t = 0; t < static_cast<long>(length); ++t) {
        if (t == toSecond)
            installKernel(engine, second);
        if (t == backToFirst)
            installKernel(engine, first);
        engine.processSample(x[t]);
        if (t >= last + g.L + delay)
            worst = std::max(worst, std::fabs(engine.getOutput() - directOutput(x, first, g, t - delay)));
    }
    EXPECT_LT(worst, 1e-12);
}

// The sums stop after the last partition that is not zero. Engine a runs kernels with trailing
// zero partitions (the shape of the tone filters' designs), rewritten between short, full and
// silent ones at odd moments; engine b runs the same kernels plus one constant tap in the last
// partition, so it always sums every partition. Their difference must be exactly that tap's
// echo of the input, at every sample, including the mixtures after each rewrite.
TEST_P(ConvolverGeometry, TrailingZeroPartitionsChangeNothing) {
    const Geometry g = GetParam();
    if (g.L / g.B < 2)
        GTEST_SKIP() << "a single partition has no trailing zero partitions";
    const long delay = 2 * g.B - 1;
    const double tap = 0.375;
    const auto x = randomVector(static_cast<size_t>(8 * g.L + 16 * g.B), 51);
    auto random = randomVector(static_cast<size_t>(g.N), 52);
    random[g.S + g.L - 1] = 0.0; // engine b's extra tap goes here
    std::vector<double> shortKernel(static_cast<size_t>(g.N), 0.0), silent(static_cast<size_t>(g.N), 0.0);
    std::copy(random.begin() + g.S, random.begin() + g.S + std::max(1, g.L / 4), shortKernel.begin() + g.S);
    const std::vector<double>* kernels[] = {&shortKernel, &random, &shortKernel, &silent, &shortKernel};
    const long first = 2 * g.L + 3 * g.B + 5;
    const long changes[] = {0, first, first + g.L / 2 + 7, first + 2 * g.L + g.B + 1, first + 3 * g.L + 3};

    CPartitionedConvolver a(g.N, g.L, g.B, g.S), b(g.N, g.L, g.B, g.S);
    double worst = 0.0;
    int next = 0;
    for (long t = 0; t < static_cast<long>(x.size()); ++t) {
        if (next < 5 && t == changes[next]) {
            installKernel(a, *kernels[next]);
            installKernel(b, *kernels[next]);
            b.kernel()[g.S + g.L - 1] = tap;
            ++next;
        }
        a.processSample(x[t]);
        b.processSample(x[t]);
        const long source = t - delay - (g.L - 1);
        if (t >= 2 * g.L + 2 * g.B)
            worst = std::max(worst, std::fabs(b.getOutput() - tap * x[source] - a.getOutput()));
    }
    EXPECT_LT(worst, 1e-12);
}

// An engine that takes over another's state mid-block, with a kernel rewrite still on its way
// through the partitions, then gives the same samples as that one, bit for bit, through a
// further rewrite. Before the takeover it ran other input (with a silent stretch, so that its
// zero partitions differ) on another kernel.
TEST_P(ConvolverGeometry, TakenOverStateGivesTheSameSamplesBitForBit) {
    const Geometry g = GetParam();
    const auto x = randomVector(static_cast<size_t>(6 * g.L + 8 * g.B), 61);
    auto other = randomVector(static_cast<size_t>(6 * g.L + 8 * g.B), 62);
    std::fill(other.begin() + g.L, other.begin() + 2 * g.L + g.B, 0.0);
    const auto k1 = randomVector(static_cast<size_t>(g.N), 63),
               k2 = randomVector(static_cast<size_t>(g.N), 64);
    const auto k3 = randomVector(static_cast<size_t>(g.N), 65),
               k4 = randomVector(static_cast<size_t>(g.N), 66);
    const long takeover = 3 * g.L + g.B / 2 + 1;

    CPartitionedConvolver a(g.N, g.L, g.B, g.S), b(g.N, g.L, g.B, g.S);
    installKernel(a, k1);
    installKernel(b, k3);
    for (long t = 0; t < takeover; ++t) {
        if (t == takeover - g.B - 2)
            installKernel(a, k2);
        a.processSample(x[t]);
        b.processSample(other[t]);
    }
    b.copyStateFrom(a);
    long differing = 0;
    for (long t = takeover; t < static_cast<long>(x.size()); ++t) {
        if (t == takeover + g.L + 5) {
            installKernel(a, k4);
            installKernel(b, k4);
        }
        a.processSample(x[t]);
        b.processSample(x[t]);
        const double ya = a.getOutput(), yb = b.getOutput();
        if (std::memcmp(&ya, &yb, sizeof ya) != 0)
            ++differing;
    }
    EXPECT_EQ(differing, 0);
}

// Two engines run through processPair give, bit for bit, what two engines run one sample at a
// time give, at every instruction set: on one kernel rewritten mid-block (the pair reads one
// engine's kernel bins for both), on kernels that differ (whose bins must not be shared), on the
// same kernel again, and after one engine ran alone for a stretch (out of step, so that the pair
// must run them one after the other). On the shared kernel they also match direct convolution.
TEST_P(ConvolverGeometry, PairedEnginesGiveTheSingleSamplesBitForBit) {
    const Geometry g = GetParam();
    const long delay = 2 * g.B - 1;
    const auto xa = randomVector(static_cast<size_t>(9 * g.L + 20 * g.B), 71);
    const auto xb = randomVector(xa.size(), 72);
    const auto k1 = randomVector(static_cast<size_t>(g.N), 73);
    // k2 ends in zero partitions, so that the sums stop early (at 24 of 32 partitions, a count
    // with its own code path).
    auto k2 = randomVector(static_cast<size_t>(g.N), 74);
    std::fill(k2.begin() + g.S + 5 * g.L / 8 + 1, k2.end(), 0.0);
    auto k3 = k2;
    k3[g.S + g.L / 2] += 0.25; // differs from k2 in one partition only
    const long toK2 = g.L + g.B / 2 + 3, toK3 = 3 * g.L + g.B + 1, backToK2 = 5 * g.L + 2 * g.B + g.B / 2;
    const long settled = backToK2 + g.L + 2 * g.B, aloneFrom = 8 * g.L + 8 * g.B,
               aloneTo = aloneFrom + g.B + 3;

    forEachInstructionSet([&] {
        CPartitionedConvolver pa(g.N, g.L, g.B, g.S), pb(g.N, g.L, g.B, g.S);
        CPartitionedConvolver sa(g.N, g.L, g.B, g.S), sb(g.N, g.L, g.B, g.S);
        for (auto* e : {&pa, &pb, &sa, &sb})
            installKernel(*e, k1);
        long differing = 0, paired = 0, apartWhileKernelsDiffer = 0, pairedAfterAlone = 0;
        double worstDirect = 0.0;
        for (long t = 0; t < static_cast<long>(xa.size()); ++t) {
            if (t == toK2 || t == backToK2)
                for (auto* e : {&pa, &pb, &sa, &sb})
                    installKernel(*e, k2);
            if (t == toK3) {
                installKernel(pb, k3);
                installKernel(sb, k3);
            }
            const bool alone = t >= aloneFrom && t < aloneTo;
            const bool pairs = pa.pairsWith(pb);
            paired += pairs;
            apartWhileKernelsDiffer += !pairs && t >= toK3 + g.L + 2 * g.B && t < backToK2;
            pairedAfterAlone += pairs && t >= aloneTo;
            if (alone) {
                pa.processSample(xa[t]);
                sa.processSample(xa[t]);
            } else {
                CPartitionedConvolver::processPair(pa, pb, xa[t], xb[t]);
                sa.processSample(xa[t]);
                sb.processSample(xb[t]);
            }
            for (const auto& [p, q] : {std::pair(&pa, &sa), std::pair(&pb, &sb)}) {
                const double yp = p->getOutput(), yq = q->getOutput();
                differing += std::memcmp(&yp, &yq, sizeof yp) != 0;
            }
            if (t >= settled && t < aloneFrom) {
                worstDirect =
                    std::max(worstDirect, std::fabs(pa.getOutput() - directOutput(xa, k2, g, t - delay)));
                worstDirect =
                    std::max(worstDirect, std::fabs(pb.getOutput() - directOutput(xb, k2, g, t - delay)));
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_LT(worstDirect, 1e-12);
        // The shared step ran, and the kernels that differ were not summed together.
        EXPECT_GT(paired, static_cast<long>(xa.size()) / 4);
        EXPECT_GT(apartWhileKernelsDiffer, 0);
        EXPECT_EQ(pairedAfterAlone, 0);
    });
}

// A digest that combines 64-bit hashes of the partitions' segments by exclusive or agrees for
// kernels that differ: with the hash below, the last value of a segment can be solved for any
// hash at all. Two engines whose kernels so collide must still never share kernel bins.
namespace {
constexpr uint64_t kMix = 0xFF51AFD7ED558CCDull;

uint64_t segmentHash(const double* values, int count, int q) {
    uint64_t h = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(q + 1);
    for (int i = 0; i < count; ++i) {
        uint64_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        h = (h ^ bits) * kMix;
        h ^= h >> 32;
    }
    return h;
}

uint64_t xorDigest(const std::vector<double>& kernel, int S, int L, int B) {
    uint64_t d = 0;
    for (int q = 0; q < L / B; ++q)
        d ^= segmentHash(&kernel[static_cast<size_t>(S + q * B)], B, q);
    return d;
}

// `kernel` with partition 0 changed so that its hash, and so the digest, stays the same: its
// first value moves, its last value is solved for the old hash (among the candidates, the first
// whose solved value is a modest finite number).
std::vector<double> digestTwin(const std::vector<double>& kernel, int S, int B) {
    uint64_t inverse = kMix; // kMix * inverse == 1 modulo 2^64, by Newton's iteration
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - kMix * inverse;
    const uint64_t target = segmentHash(&kernel[static_cast<size_t>(S)], B, 0);
    const uint64_t beforeMix = target ^ (target >> 32); // undoes h ^= h >> 32
    std::vector<double> twin = kernel;
    for (int trial = 1; trial < 1000000; ++trial) {
        twin[static_cast<size_t>(S)] = kernel[static_cast<size_t>(S)] + 1e-3 * trial;
        const uint64_t h = segmentHash(&twin[static_cast<size_t>(S)], B - 1, 0);
        const uint64_t bits = h ^ (beforeMix * inverse);
        double last;
        std::memcpy(&last, &bits, sizeof last);
        if (std::isfinite(last) && std::fabs(last) > 1e-3 && std::fabs(last) < 4.0) {
            twin[static_cast<size_t>(S + B - 1)] = last;
            return twin;
        }
    }
    return {};
}
} // namespace

TEST_P(ConvolverGeometry, KernelsWhoseDigestsCollideAreNeverSummedTogether) {
    const Geometry g = GetParam();
    const auto xa = randomVector(static_cast<size_t>(3 * g.L + 8 * g.B), 101);
    const auto xb = randomVector(xa.size(), 102);
    const auto k1 = randomVector(static_cast<size_t>(g.N), 103);
    const auto k2 = digestTwin(k1, g.S, g.B);
    ASSERT_EQ(k1.size(), k2.size());
    ASSERT_NE(k1, k2);
    ASSERT_EQ(xorDigest(k1, g.S, g.L, g.B), xorDigest(k2, g.S, g.L, g.B));

    forEachInstructionSet([&] {
        CPartitionedConvolver pa(g.N, g.L, g.B, g.S), pb(g.N, g.L, g.B, g.S);
        CPartitionedConvolver sa(g.N, g.L, g.B, g.S), sb(g.N, g.L, g.B, g.S);
        installKernel(pa, k1);
        installKernel(sa, k1);
        installKernel(pb, k2);
        installKernel(sb, k2);
        long differing = 0, pairedOnceTransformed = 0;
        for (long t = 0; t < static_cast<long>(xa.size()); ++t) {
            pairedOnceTransformed += t >= g.L + g.B && pa.pairsWith(pb);
            CPartitionedConvolver::processPair(pa, pb, xa[t], xb[t]);
            sa.processSample(xa[t]);
            sb.processSample(xb[t]);
            for (const auto& [p, q] : {std::pair(&pa, &sa), std::pair(&pb, &sb)}) {
                const double yp = p->getOutput(), yq = q->getOutput();
                differing += std::memcmp(&yp, &yq, sizeof yp) != 0;
            }
        }
        EXPECT_EQ(pairedOnceTransformed, 0);
        EXPECT_EQ(differing, 0);
    });
}

// An engine of a pair that takes over another engine's state in the middle of a block (as a
// channel does when the chains part) pairs again only if the new state allows it: here the
// taken-over kernel differs, so the pair must stop sharing kernel bins at once.
TEST_P(ConvolverGeometry, PairedEngineTakingOverAnotherStateMidBlockGivesTheSingleSamples) {
    const Geometry g = GetParam();
    const auto xa = randomVector(static_cast<size_t>(3 * g.L + 8 * g.B), 81);
    const auto xb = randomVector(xa.size(), 82);
    const auto k1 = randomVector(static_cast<size_t>(g.N), 83);
    auto k2 = k1;
    k2[g.S] += 0.25; // differs in the first partition only
    const long takeOver = 2 * g.L + 2 * g.B + g.B / 2;

    forEachInstructionSet([&] {
        CPartitionedConvolver pa(g.N, g.L, g.B, g.S), pb(g.N, g.L, g.B, g.S);
        CPartitionedConvolver sa(g.N, g.L, g.B, g.S), sb(g.N, g.L, g.B, g.S);
        CPartitionedConvolver donor(g.N, g.L, g.B, g.S);
        for (auto* e : {&pa, &pb, &sa, &sb})
            installKernel(*e, k1);
        installKernel(donor, k2);
        long differing = 0;
        bool pairedBefore = false, pairedAfter = false;
        for (long t = 0; t < static_cast<long>(xa.size()); ++t) {
            if (t == takeOver) {
                pairedBefore = pa.pairsWith(pb);
                pb.copyStateFrom(donor);
                sb.copyStateFrom(donor);
            }
            pairedAfter = pairedAfter || (t >= takeOver && pa.pairsWith(pb));
            CPartitionedConvolver::processPair(pa, pb, xa[t], xb[t]);
            sa.processSample(xa[t]);
            sb.processSample(xb[t]);
            donor.processSample(xb[t]);
            for (const auto& [p, q] : {std::pair(&pa, &sa), std::pair(&pb, &sb)}) {
                const double yp = p->getOutput(), yq = q->getOutput();
                differing += std::memcmp(&yp, &yq, sizeof yp) != 0;
            }
        }
        EXPECT_TRUE(pairedBefore);
        EXPECT_FALSE(pairedAfter);
        EXPECT_EQ(differing, 0);
    });
}

// Stretches of samples (paired and single) leave the engines where sample after sample would:
// the outputs read ahead for a stretch and every output after it are the single samples', bit
// for bit, through kernel rewrites, a kernel that keeps the pair apart for a while, and
// stretches of every length up to the block end.
TEST_P(ConvolverGeometry, StretchesGiveTheSingleSamplesBitForBit) {
    const Geometry g = GetParam();
    const auto xa = randomVector(static_cast<size_t>(6 * g.L + 12 * g.B), 91);
    const auto xb = randomVector(xa.size(), 92);
    const auto k1 = randomVector(static_cast<size_t>(g.N), 93), k2 = randomVector(static_cast<size_t>(g.N), 94);
    auto k3 = k2;
    k3[g.S + g.L - 1] += 0.5; // differs in the last partition only
    const long toK2 = g.L + g.B / 2, toK3 = 2 * g.L + 3, backToK2 = 4 * g.L + g.B + 1;
    const int lengths[] = {1, g.B - 1, 3, g.B / 2, 2, g.B};

    forEachInstructionSet([&] {
        CPartitionedConvolver pa(g.N, g.L, g.B, g.S), pb(g.N, g.L, g.B, g.S), ra(g.N, g.L, g.B, g.S);
        CPartitionedConvolver sa(g.N, g.L, g.B, g.S), sb(g.N, g.L, g.B, g.S);
        for (auto* e : {&pa, &pb, &ra, &sa, &sb})
            installKernel(*e, k1);
        long differing = 0, stretched = 0, pairedStretches = 0;
        std::vector<double> ya, yb, yr, interleaved;
        size_t next = 0;
        for (long t = 0; t < static_cast<long>(xa.size());) {
            if (t >= toK2 && next == 0) {
                for (auto* e : {&pa, &pb, &ra, &sa, &sb})
                    installKernel(*e, k2);
                ++next;
            } else if (t >= toK3 && next == 1) {
                installKernel(pb, k3);
                installKernel(sb, k3);
                ++next;
            } else if (t >= backToK2 && next == 2) {
                installKernel(pb, k2);
                installKernel(sb, k2);
                ++next;
            }
            const int known = std::min(pa.knownAhead(), pb.knownAhead());
            ASSERT_EQ(known, ra.knownAhead());
            const int count = static_cast<int>(
                std::min<long>({static_cast<long>(lengths[(t / 7) % 6]), static_cast<long>(known),
                                static_cast<long>(xa.size()) - t}));
            if (count == 0) {
                CPartitionedConvolver::processPair(pa, pb, xa[t], xb[t]);
                ra.processSample(xa[t]);
                ya.assign(1, pa.getOutput());
                yb.assign(1, pb.getOutput());
                yr.assign(1, ra.getOutput());
            } else {
                ya.clear();
                yb.clear();
                yr.clear();
                interleaved.clear();
                for (int j = 0; j < count; ++j) {
                    ya.push_back(pa.outputAhead(j));
                    yb.push_back(pb.outputAhead(j));
                    yr.push_back(ra.outputAhead(j));
                    interleaved.push_back(xa[t + j]);
                    interleaved.push_back(xb[t + j]);
                }
                pairedStretches += pa.pairsWith(pb);
                CPartitionedConvolver::processPairStretch(pa, pb, interleaved.data(), count);
                ra.processStretch(interleaved.data(), 2, count);
                ++stretched;
            }
            for (size_t j = 0; j < ya.size(); ++j, ++t) {
                sa.processSample(xa[t]);
                sb.processSample(xb[t]);
                const double qa = sa.getOutput(), qb = sb.getOutput();
                differing += std::memcmp(&ya[j], &qa, sizeof qa) != 0;
                differing += std::memcmp(&yb[j], &qb, sizeof qb) != 0;
                differing += std::memcmp(&yr[j], &qa, sizeof qa) != 0;
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(stretched, static_cast<long>(xa.size()) / g.B);
        EXPECT_GT(pairedStretches, 0);
    });
}

// The store sums eight bins at a time with the bins in the vector lanes; every bin must come out
// as the same sum taken for that bin alone gives it, bit for bit, under every instruction set,
// for single engines and pairs, and for every count of partitions summed (kernels that end in
// zero partitions sum fewer).
TEST_P(ConvolverGeometry, GroupSumsGiveTheOneBinSumsBitForBit) {
    const Geometry g = GetParam();
    const int P = g.L / g.B;
    const auto xa = randomVector(static_cast<size_t>(3 * g.L + 6 * g.B), 101);
    const auto xb = randomVector(xa.size(), 102);
    std::vector<int> counts;
    for (int c : {P, 5 * P / 8, P / 2, P / 4, 3})
        if (c >= 1 && c <= P && std::find(counts.begin(), counts.end(), c) == counts.end())
            counts.push_back(c);
    forEachInstructionSet([&] {
        for (int nonZero : counts) {
            SCOPED_TRACE(testing::Message() << nonZero << " non-zero partitions");
            auto kernel = randomVector(static_cast<size_t>(g.N), 103);
            std::fill(kernel.begin() + g.S + nonZero * g.B, kernel.end(), 0.0);
            CPartitionStore::useOneBinSums(true);
            CPartitionedConvolver oa(g.N, g.L, g.B, g.S), ob(g.N, g.L, g.B, g.S);
            CPartitionStore::useOneBinSums(false);
            CPartitionedConvolver ga(g.N, g.L, g.B, g.S), gb(g.N, g.L, g.B, g.S), gs(g.N, g.L, g.B, g.S);
            for (auto* e : {&oa, &ob, &ga, &gb, &gs})
                installKernel(*e, kernel);
            long differing = 0;
            for (long t = 0; t < static_cast<long>(xa.size()); ++t) {
                CPartitionedConvolver::processPair(oa, ob, xa[t], xb[t]);
                CPartitionedConvolver::processPair(ga, gb, xa[t], xb[t]);
                gs.processSample(xa[t]);
                const double o[2] = {oa.getOutput(), ob.getOutput()};
                const double p[3] = {ga.getOutput(), gb.getOutput(), gs.getOutput()};
                differing += std::memcmp(&o[0], &p[0], sizeof(double)) != 0;
                differing += std::memcmp(&o[1], &p[1], sizeof(double)) != 0;
                differing += std::memcmp(&o[0], &p[2], sizeof(double)) != 0;
            }
            EXPECT_EQ(differing, 0);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Geometries, ConvolverGeometry,
                         ::testing::Values(Geometry{2048, 2048, 64, 0}, Geometry{1024, 1024, 32, 0},
                                           Geometry{512, 256, 16, 200}, Geometry{64, 32, 8, 0},
                                           Geometry{16, 4, 4, 3}),
                         [](const ::testing::TestParamInfo<Geometry>& info) {
                             const Geometry& g = info.param;
                             return "N" + std::to_string(g.N) + "_L" + std::to_string(g.L) + "_B" +
                                    std::to_string(g.B) + "_S" + std::to_string(g.S);
                         });

} // namespace

namespace {

// A kernel rewritten while playing, with live changes on, and fades of one and of three blocks:
// up to the block end after the next, the output is the old kernel's; then the fade's blocks
// lie between the two kernels' outputs with the new share rising; from then on it is the new
// kernel's. Nothing in between mixes old and new partitions. Changes at several places of a
// block; a state copy taken mid-fade fades alike.
TEST(PartitionedConvolver, LiveKernelChangeSwitchesWholeKernelsThroughACrossfade) {
    const Geometry g{256, 256, 16, 0};
    const std::vector<double> a = randomVector(256, 11), b = randomVector(256, 12);
    const std::vector<double> x = randomVector(4000, 13);
    const int delay = 2 * g.B - 1;
    for (int fadeBlocks : {1, 3})
        for (int at : {0, 7, 15}) {
            SCOPED_TRACE("fade blocks " + std::to_string(fadeBlocks) + ", change at " + std::to_string(at));
            CPartitionedConvolver engine(g.N, g.L, g.B, g.S);
            engine.setLiveKernelChanges(true, fadeBlocks * g.B);
            installKernel(engine, a);
            CPartitionedConvolver copy(g.N, g.L, g.B, g.S);
            const long change = 100 * g.B + at; // long after the old kernel cycled in
            // What a block end computes is read from its own sample on: the fade's first block end
            // is the second after the change's.
            const long firstMixed = (change / g.B + 3) * g.B - 1, firstNew = firstMixed + fadeBlocks * g.B;
            double previousShare = 0;
            for (long n = 0; n < long(x.size()); ++n) {
                if (n == change) {
                    installKernel(engine, b);
                    engine.kernelChanged();
                }
                CPartitionedConvolver& e = n < firstMixed + g.B ? engine : copy;
                if (n == firstMixed + g.B) {
                    copy.setLiveKernelChanges(true, fadeBlocks * g.B);
                    copy.copyStateFrom(engine);
                }
                if (n >= firstMixed + g.B)
                    engine.processSample(x[size_t(n)]);
                e.processSample(x[size_t(n)]);
                const double y = e.getOutput();
                const long t = n - delay;
                if (t < 0)
                    continue;
                const double ya = directOutput(x, a, g, t), yb = directOutput(x, b, g, t);
                if (n < firstMixed) {
                    ASSERT_NEAR(y, ya, 1e-9) << n;
                } else if (n >= firstNew) {
                    ASSERT_NEAR(y, yb, 1e-9) << n;
                } else if (std::fabs(yb - ya) > 0.1) {
                    const double share = (y - ya) / (yb - ya);
                    ASSERT_GE(share, previousShare - 1e-9) << n;
                    ASSERT_LE(share, 1.0 + 1e-9) << n;
                    previousShare = share;
                }
            }
            EXPECT_GT(previousShare, 0.5);
        }
}

} // namespace
