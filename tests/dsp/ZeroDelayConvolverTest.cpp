#include "dsp/ZeroDelayConvolver.h"
#include "dsp/InstructionSet.h"
#include "dsp/PartitionedConvolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace doziza_dsp;

namespace {

struct Shape {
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

template <class Body> void forEachInstructionSet(Body body) {
    for (InstructionSet set : {InstructionSet::Baseline, InstructionSet::Avx2, InstructionSet::Avx512}) {
        ScopedInstructionSet scope(set);
        if (!scope.applied())
            continue;
        SCOPED_TRACE(instructionSetName(set));
        body();
    }
}

// A kernel of N taps whose covered taps S .. S+L-1 decay like a filter's response (peak near the
// start, as the amp's kernels), the rest zero.
std::vector<double> coveredKernel(const Shape& g, unsigned seed) {
    std::vector<double> k = randomVector(static_cast<size_t>(g.N), seed);
    for (int i = 0; i < g.N; ++i)
        k[i] = (i >= g.S && i < g.S + g.L) ? k[i] * std::exp(-4.0 * (i - g.S) / g.L) : 0.0;
    return k;
}

void install(CZeroDelayConvolver& z, const std::vector<double>& k, const Shape& g) {
    std::copy(k.begin() + g.S, k.begin() + g.S + g.L, z.kernel() + g.S);
}

// y[t] = sum over i < L of k[S+i] x[t-i]: no delay.
double direct(const std::vector<double>& x, const std::vector<double>& k, const Shape& g, long t) {
    double y = 0.0;
    for (long i = 0; i < g.L && i <= t; ++i)
        y += k[g.S + i] * x[t - i];
    return y;
}

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class ZeroDelayShape : public ::testing::TestWithParam<Shape> {};

// The amp's shapes (tone filter, cabinet at 48 and 96 kHz), a segment that does not start at
// tap 0, a kernel no longer than the head, and head lengths with a scalar remainder.
INSTANTIATE_TEST_SUITE_P(Shapes, ZeroDelayShape,
                         ::testing::Values(Shape{2048, 1024, 64, 0}, Shape{1024, 1024, 32, 0},
                                           Shape{2048, 2048, 32, 0}, Shape{600, 256, 16, 40},
                                           Shape{64, 16, 16, 0}, Shape{40, 16, 4, 3}, Shape{24, 8, 4, 0}));

TEST_P(ZeroDelayShape, MatchesDirectConvolutionWithNoDelay) {
    const Shape g = GetParam();
    const auto k = coveredKernel(g, 11);
    const auto x = randomVector(static_cast<size_t>(3 * g.L + 7 * g.B + 5), 12);
    forEachInstructionSet([&] {
        CZeroDelayConvolver z(g.N, g.L, g.B, g.S);
        EXPECT_EQ(z.delay(), 0);
        install(z, k, g);
        double worst = 0.0;
        for (long t = 0; t < static_cast<long>(x.size()); ++t) {
            z.processSample(x[t]);
            worst = std::max(worst, std::fabs(z.getOutput() - direct(x, k, g, t)));
        }
        EXPECT_LT(worst, 1e-12);
    });
}

// The output is the block engine's advanced by its 2B-1 samples, within rounding of the
// response's peak, under every instruction set.
TEST_P(ZeroDelayShape, EqualsTheBlockEngineAdvancedByItsDelay) {
    const Shape g = GetParam();
    const auto k = coveredKernel(g, 21);
    const auto x = randomVector(static_cast<size_t>(2 * g.L + 9 * g.B + 3), 22);
    forEachInstructionSet([&] {
        CZeroDelayConvolver z(g.N, g.L, g.B, g.S);
        CPartitionedConvolver block(g.N, g.L, g.B, g.S);
        install(z, k, g);
        std::copy(k.begin(), k.end(), block.kernel());
        const int d = block.delay();
        std::vector<double> zero, late;
        for (double v : x) {
            z.processSample(v);
            zero.push_back(z.getOutput());
        }
        for (size_t t = 0; t < x.size() + static_cast<size_t>(d); ++t) {
            block.processSample(t < x.size() ? x[t] : 0.0);
            late.push_back(block.getOutput());
        }
        double peak = 0.0, worst = 0.0;
        for (size_t t = 0; t < x.size(); ++t) {
            peak = std::max(peak, std::fabs(late[t + d]));
            worst = std::max(worst, std::fabs(zero[t] - late[t + d]));
        }
        ASSERT_GT(peak, 0.0);
        EXPECT_LT(worst, 1e-12 * peak);
    });
}

// A kernel rewritten between two samples: the head's taps hold from the very next sample, and the
// tail's once every partition has been transformed again (P + 1 blocks, as the block engine).
TEST_P(ZeroDelayShape, KernelRewriteReachesTheHeadAtOnceAndTheTailWithinItsBlocks) {
    const Shape g = GetParam();
    const auto k1 = coveredKernel(g, 31);
    auto headOnly = k1;
    const auto k2 = coveredKernel(g, 32);
    const int headTaps = CZeroDelayConvolver(g.N, g.L, g.B, g.S).headTaps();
    ASSERT_EQ(headTaps, 2 * g.B);
    for (int i = g.S; i < g.S + std::min(headTaps, g.L); ++i)
        headOnly[i] = k2[i];
    const long settle = static_cast<long>(g.L / g.B + 2) * g.B + 2 * g.B + g.L;
    const long change = 3 * g.B + g.B / 2 + 1; // in the middle of a block
    const auto x = randomVector(static_cast<size_t>(change + settle + 2 * g.B), 33);
    CZeroDelayConvolver heads(g.N, g.L, g.B, g.S), whole(g.N, g.L, g.B, g.S);
    install(heads, k1, g);
    install(whole, k1, g);
    double headWorst = 0.0, wholeWorst = 0.0;
    for (long t = 0; t < static_cast<long>(x.size()); ++t) {
        if (t == change) {
            install(heads, headOnly, g);
            install(whole, k2, g);
        }
        heads.processSample(x[t]);
        whole.processSample(x[t]);
        if (t < change)
            continue;
        // From the change on, the head's taps are the new ones and every input sample meets
        // them; the tail's taps did not change.
        double expected = 0.0;
        for (long i = 0; i < g.L && i <= t; ++i)
            expected += headOnly[g.S + i] * x[t - i];
        headWorst = std::max(headWorst, std::fabs(heads.getOutput() - expected));
        if (t >= change + settle)
            wholeWorst = std::max(wholeWorst, std::fabs(whole.getOutput() - direct(x, k2, g, t)));
    }
    EXPECT_LT(headWorst, 1e-12);
    EXPECT_LT(wholeWorst, 1e-12);
}

// Two convolvers run as a pair give each one's own samples bit for bit, also after one takes
// over the other's state in the middle of a block and after a reset.
TEST_P(ZeroDelayShape, PairedConvolversGiveTheSingleSamplesBitForBit) {
    const Shape g = GetParam();
    const auto ka = coveredKernel(g, 41), kb = coveredKernel(g, 42);
    const auto xa = randomVector(static_cast<size_t>(4 * g.L + 3 * g.B), 43);
    const auto xb = randomVector(xa.size(), 44);
    forEachInstructionSet([&] {
        CZeroDelayConvolver pa(g.N, g.L, g.B, g.S), pb(g.N, g.L, g.B, g.S);
        CZeroDelayConvolver sa(g.N, g.L, g.B, g.S), sb(g.N, g.L, g.B, g.S);
        install(pa, ka, g);
        install(sa, ka, g);
        install(pb, kb, g);
        install(sb, kb, g);
        const size_t takeOver = xa.size() / 3 + static_cast<size_t>(g.B / 2);
        const size_t resetAt = 2 * xa.size() / 3;
        for (size_t t = 0; t < xa.size(); ++t) {
            if (t == takeOver) {
                pb.copyStateFrom(pa);
                sb.copyStateFrom(sa);
            }
            if (t == resetAt) {
                pa.reset();
                sa.reset();
            }
            CZeroDelayConvolver::processPair(pa, pb, xa[t], xb[t]);
            sa.processSample(xa[t]);
            sb.processSample(xb[t]);
            ASSERT_TRUE(sameBits(pa.getOutput(), sa.getOutput())) << "t=" << t;
            ASSERT_TRUE(sameBits(pb.getOutput(), sb.getOutput())) << "t=" << t;
        }
    });
}

// After a reset the convolver gives what a new one with the same kernel gives.
TEST(ZeroDelayConvolver, ResetForgetsTheInput) {
    const Shape g{1024, 1024, 32, 0};
    const auto k = coveredKernel(g, 51);
    const auto x = randomVector(3000, 52);
    CZeroDelayConvolver used(g.N, g.L, g.B, g.S), fresh(g.N, g.L, g.B, g.S);
    install(used, k, g);
    install(fresh, k, g);
    for (int t = 0; t < 1000; ++t)
        used.processSample(x[static_cast<size_t>(t)]);
    // Align the fresh one's block position with the used one's, on silence.
    for (int t = 0; t < 1000; ++t)
        fresh.processSample(0.0);
    used.reset();
    for (int t = 1000; t < 3000; ++t) {
        used.processSample(x[static_cast<size_t>(t)]);
        fresh.processSample(x[static_cast<size_t>(t)]);
        ASSERT_NEAR(used.getOutput(), fresh.getOutput(), 1e-12) << t;
    }
}

} // namespace
