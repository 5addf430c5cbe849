// CCabinetFilter: the kernel mixed from three bank tables, heard through the convolution
// engine, against a direct convolution with the kernel built here from the bank.
#include "cabinets/CabinetFilter.h"
#include "cabinets/CabinetBank.h"
#include "cabinets/CabinetIndex.h"
#include "cabinets/ResponseResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace doziza_cabinets;

namespace {

constexpr int kN = 1024, kB = 32;
constexpr int kDelay = 2 * kB - 1; // the engine's latency

CCabinetFilter makeFilter(int index, int rate, int channel, double lo, double width, double hi) {
    CCabinetFilter f(index, rate, channel, doziza_dsp::ConvolverGeometry::whole(kN, kB));
    f.setEnvelopes(0.0, 0.0, 0.0, rate);
    f.setGains(lo, width, hi);
    return f;
}

std::vector<double> noise(int n, uint32_t seed) {
    std::vector<double> x(n);
    for (double& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<double>(seed >> 8) / (1u << 24) - 0.5;
    }
    return x;
}

std::vector<double> run(CCabinetFilter& f, const std::vector<double>& x) {
    std::vector<double> y(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        f.processSample(x[n]);
        y[n] = f.getOutput();
    }
    return y;
}

// y[n] = sum_i k[i] x[n - delay - i]
double direct(const std::vector<double>& k, const std::vector<double>& x, long n) {
    double acc = 0.0;
    for (long i = 0; i < static_cast<long>(k.size()); ++i) {
        const long m = n - kDelay - i;
        if (m >= 0)
            acc += k[i] * x[m];
    }
    return acc;
}

TEST(CabinetFilter, ConvolvesWithTheWeightedSumOfItsThreeTables) {
    const struct {
        int index, rate;
        double lo, width, hi;
        int lowTable, widthTable, highTable;
    } cases[] = {
        {1, 44100, 0.7, 0.4, 0.9, 1, 3, 5},    // "Cab2"
        {7, 88200, 1.0, 1.0, 0.25, 8, 10, 20}, // "Cab8", high-rate set
        {0, 44100, 0.5, 1.0, 1.0, 165, 0, 17}, // "Cab1" mixes a miked response with a high component
        {300, 44100, 0.8, 1.0, 1.0, 605, 0, 0},
    };
    const auto x = noise(4096, 7);
    for (const auto& c : cases)
        for (int channel : {0, 1}) {
            SCOPED_TRACE("index " + std::to_string(c.index) + " channel " + std::to_string(channel));
            CCabinetFilter f = makeFilter(c.index, c.rate, channel, c.lo, c.width, c.hi);
            const double s = channel == 0 ? 1.0 : -1.0;
            std::vector<double> k(kN);
            for (int i = 0; i < kN; ++i)
                k[i] = c.lo * cabinetTable(c.lowTable)[i] + s * c.width * cabinetTable(c.widthTable)[i] +
                       c.hi * cabinetTable(c.highTable)[i];
            const auto y = run(f, x);
            double worst = 0.0;
            for (long n = 0; n < static_cast<long>(x.size()); ++n)
                worst = std::max(worst, std::fabs(y[n] - direct(k, x, n)));
            EXPECT_LT(worst, 1e-9);
        }
}

TEST(CabinetFilter, WidthIsAddedOnTheLeftAndSubtractedOnTheRight) {
    const auto x = noise(3000, 11);
    for (int index = 1; index < 8; ++index) {
        SCOPED_TRACE("index " + std::to_string(index));
        CCabinetFilter left = makeFilter(index, 44100, 0, 0.6, 1.0, 0.3);
        CCabinetFilter right = makeFilter(index, 44100, 1, 0.6, 1.0, 0.3);
        CCabinetFilter widthOnly = makeFilter(index, 44100, 0, 0.0, 1.0, 0.0);
        const auto l = run(left, x), r = run(right, x), w = run(widthOnly, x);
        double worst = 0.0, energy = 0.0;
        for (size_t n = 0; n < x.size(); ++n) {
            worst = std::max(worst, std::fabs((l[n] - r[n]) - 2.0 * w[n]));
            energy += w[n] * w[n];
        }
        EXPECT_LT(worst, 1e-9);
        EXPECT_GT(energy, 1e-3) << "the width component is audible";
    }
}

TEST(CabinetFilter, ChannelsAgreeWhereThereIsNoWidth) {
    const auto x = noise(3000, 5);
    const struct {
        int index;
        double width;
    } cases[] = {{1, 0.0}, {4, 0.0}, {0, 1.0}, {8, 1.0}, {583, 0.5}}; // "Cab1" and miked: no width table
    for (const auto& c : cases) {
        CCabinetFilter left = makeFilter(c.index, 44100, 0, 0.9, c.width, 0.7);
        CCabinetFilter right = makeFilter(c.index, 44100, 1, 0.9, c.width, 0.7);
        EXPECT_EQ(run(left, x), run(right, x)) << "index " << c.index;
    }
}

TEST(CabinetFilter, IsSilentWithoutGainsOrEnvelopes) {
    const auto x = noise(2500, 3);
    auto silent = [](const std::vector<double>& y) {
        for (double v : y)
            if (v != 0.0)
                return false;
        return true;
    };
    for (int index : {0, 3, 8, 583}) {
        CCabinetFilter zeroGains = makeFilter(index, 44100, 0, 0.0, 0.0, 0.0);
        EXPECT_TRUE(silent(run(zeroGains, x))) << index;
        CCabinetFilter fresh(index, 44100, 1, doziza_dsp::ConvolverGeometry::whole(kN, kB)); // envelopes start at zero
        EXPECT_TRUE(silent(run(fresh, x))) << index;
    }
    // A miked voicing has only a main table: "Width" and "Vol Hi" reach the silent table 0.
    CCabinetFilter noMain = makeFilter(200, 44100, 0, 0.0, 1.0, 1.0);
    EXPECT_TRUE(silent(run(noMain, x)));
}

TEST(CabinetFilter, EnvelopesDecayEachComponent) {
    const int rate = 44100;
    CCabinetFilter f = makeFilter(2, rate, 1, 0.5, 0.8, 1.2); // "Cab3": tables 7, 9, 5
    f.setEnvelopes(30.0, 100.0, 0.0, rate);
    const double* k = f.getEngine().kernel();
    for (int i : {0, 3, 10, 40, 57}) {
        const double expect = 0.5 * std::exp(-i * 30.0 / rate) * cabinetTable(7)[i] -
                              0.8 * std::exp(-i * 100.0 / rate) * cabinetTable(9)[i] +
                              1.2 * cabinetTable(5)[i];
        EXPECT_NEAR(k[i], expect, 1e-15) << i;
    }
}

// A kernel longer than a bank table never reads past the table: the extra taps stay silent.
TEST(CabinetFilter, TapsBeyondTheTableLengthStaySilent) {
    CCabinetFilter f(583, 88200, 0, doziza_dsp::ConvolverGeometry::whole(2048, 32)); // the last table of the bank
    f.setEnvelopes(0.0, 0.0, 0.0, 88200);
    const double* k = f.getEngine().kernel();
    EXPECT_EQ(k[1023], cabinetTable(1172)[1023]);
    for (int i = 1024; i < 2048; ++i)
        ASSERT_EQ(k[i], 0.0) << i;
}

// At the tables' own rates the slots point into the one shared bank: nothing is copied, any
// number of filters share it. At other rates they hold the selected tables resampled.
TEST(CabinetFilter, SlotsPointIntoTheSharedBankAtTheTablesOwnRate) {
    CCabinetFilter a(0, 44100, 0, doziza_dsp::ConvolverGeometry::whole(kN, kB)), b(0, 44100, 1, doziza_dsp::ConvolverGeometry::whole(kN, kB));
    EXPECT_EQ(a.getResponseLo().data, cabinetTable(165));
    EXPECT_EQ(a.getResponseLo().data, b.getResponseLo().data);
    EXPECT_EQ(a.getResponseWidth().data, cabinetTable(0));
    EXPECT_EQ(a.getResponseHi().data, cabinetTable(17));
    EXPECT_EQ(a.getResponseLo().count, 1024);

    const struct {
        int index, rate, table;
    } cases[] = {{0, 44100, 165}, {0, 88200, 22}, {-1, 88200, 22},    {584, 44100, 165}, {583, 88200, 1172},
                 {0, 49999, 165}, {0, 50000, 22}, {583, 96000, 1172}, {300, 22050, 605}};
    std::vector<double> expected(kN);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " at " + std::to_string(c.rate));
        a.selectResponse(c.index, c.rate);
        const int own = cabinetTableRate(c.rate);
        if (c.rate == own) {
            EXPECT_EQ(a.getResponseLo().data, cabinetTable(c.table));
            continue;
        }
        EXPECT_NE(a.getResponseLo().data, cabinetTable(c.table));
        const int length = a.getResponseLo().count; // the table's span at this rate, within the kernel
        EXPECT_EQ(length, std::min(cabinetResponseLength(c.rate), kN));
        resampleResponse(cabinetTable(c.table), kN, own, c.rate, expected.data(), length);
        for (int i = 0; i < length; ++i)
            ASSERT_EQ(a.getResponseLo().data[i], expected[i]) << i;
        EXPECT_EQ(a.getResponseWidth().data, cabinetTable(0)); // silence needs no resampling
    }
}

} // namespace
