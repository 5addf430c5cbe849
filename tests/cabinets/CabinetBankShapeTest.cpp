// Shape of every table of the linked cabinet bank, and the generator's determinism.
#include "cabinets/CabinetBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

using namespace doziza_cabinets;
using namespace doziza_dsp;

namespace {

// Reads the linked cabinet bank only through cabinetTable and checks each family of tables by
// index. Table 0 is silent, odd tables 1 to 19 are short components, and odd tables 21 to 1171 are
// miked responses. Each even table is checked against the odd table just below it. The small
// helpers all scan a fixed kLen samples from a table's start. When the build defines the generator
// or a generated bank file, extra tests compare those bytes with the bank in memory.
constexpr int kLen = kCabinetTableLength;

// The returned pointer points into the bank itself; the LoadTable test relies on consecutive
// tables lying 1024 samples apart.
const double* table(int t) {
    return cabinetTable(t);
}

// Number of leading samples before the all-zero remainder.
int support(const double* x) {
    // Scans back from the end, so an all-zero table gives 0 and a table whose last sample is
    // nonzero gives kLen.
    int n = kLen;
    while (n > 0 && x[n - 1] == 0.0)
        --n;
    return n;
}
double sum(const double* x) {
    double s = 0.0;
    for (int k = 0; k < kLen; ++k)
        s += x[k];
    return s;
}
double largest(const double* x) {
    // Seeded with x[0] rather than a sentinel, so negative-only tables still report their true
    // maximum.
    double m = x[0];
    for (int k = 1; k < kLen; ++k)
        m = std::max(m, x[k]);
    return m;
}
double smallest(const double* x) {
    double m = x[0];
    for (int k = 1; k < kLen; ++k)
        m = std::min(m, x[k]);
    return m;
}
// First k with x[k] > 0, x[k] >= x[k-1] and x[k] > x[k+1] (x[-1] taken as 0).
int firstPeak(const double* x) {
    // Stops at kLen - 2 so that x[k + 1] stays inside the table. The >= before and strict > after
    // pick the last sample of a flat top: for 0.1, 0.2, 0.2, 0.1 the result is k = 2. Without a
    // peak the result is -1.
    for (int k = 0; k + 1 < kLen; ++k) {
        const double before = k > 0 ? x[k - 1] : 0.0;
        if (x[k] > 0.0 && x[k] >= before && x[k] > x[k + 1])
            return k;
    }
    return -1;
}

TEST(CabinetBank, HasTheStoredSizeAndOnlyFiniteValues) {
    // The expected byte count is 1173 × 1024 samples of 8 bytes each.
    ASSERT_EQ(cabinetBankSize(), 1173L * 1024 * 8);
    for (int t = 0; t < kCabinetTableCount; ++t)
        for (int k = 0; k < kLen; ++k)
            ASSERT_TRUE(std::isfinite(table(t)[k])) << "table " << t << " sample " << k;
}

TEST(CabinetBank, TableZeroIsSilent) {
    for (int k = 0; k < kLen; ++k)
        ASSERT_EQ(table(0)[k], 0.0) << k;
}

TEST(CabinetBank, LoadTablePointsIntoTheBankWithoutCopying) {
    CurveTable slot;
    // The slot only receives a count and a pointer, so its data must equal the table's own
    // address.
    loadTable(slot, 37);
    EXPECT_EQ(slot.count, 1024);
    EXPECT_EQ(slot.data, table(37));
    EXPECT_EQ(table(37) - table(0), 37 * 1024);
}

struct MainCase {
    int table;
    int peakSample;   // lobe (bright family) or cap precursor
    double peak;      // value of the first local maximum
    double tolerance; // relative
};

TEST(CabinetBank, MainComponentsAreShortPositiveBodiesWithTheirFirstPeak) {
    // Tolerances are relative to the peak, and table 1's peak is pinned almost exactly.
    const MainCase cases[] = {
        {1, 10, 0.1, 1e-9},    {7, 3, 0.0224, 0.01},  {11, 3, 0.0224, 0.01},
        {13, 3, 0.0224, 0.01}, {15, 10, 0.178, 0.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("table " + std::to_string(c.table));
        const double* x = table(c.table);
        const int n = support(x);
        EXPECT_GE(n, 90);
        EXPECT_LE(n, 190);
        for (int k = 0; k < n; ++k)
            ASSERT_GT(x[k], 0.0) << "zero or negative inside the support at " << k;
        EXPECT_GE(sum(x), 1.41);
        EXPECT_LE(sum(x), 2.73);
        const int p = firstPeak(x);
        EXPECT_EQ(p, c.peakSample);
        // Asserted after the comparison so that a missing peak (-1) never indexes x.
        ASSERT_GE(p, 0);
        EXPECT_NEAR(x[p], c.peak, c.tolerance * c.peak);
    }
}

TEST(CabinetBank, WidthComponentsHaveTheirSupportDcAndPeak) {
    const struct {
        int table, support;
        double peak;
    } cases[] = {{3, 38, 0.0224}, {9, 58, 0.0375}};
    for (const auto& c : cases) {
        SCOPED_TRACE("table " + std::to_string(c.table));
        const double* x = table(c.table);
        EXPECT_EQ(support(x), c.support);
        for (int k = 0; k < c.support; ++k)
            EXPECT_NE(x[k], 0.0) << k;
        EXPECT_NEAR(sum(x), 0.1, 0.005);
        EXPECT_NEAR(largest(x), c.peak, 0.01 * c.peak);
    }
}

TEST(CabinetBank, HighComponentsAreShortAndFreeOfDc) {
    for (int t : {5, 17, 19}) {
        SCOPED_TRACE("table " + std::to_string(t));
        const double* x = table(t);
        EXPECT_GE(support(x), 20);
        EXPECT_LE(support(x), 30);
        EXPECT_LE(std::fabs(sum(x)), 0.01);
        EXPECT_NEAR(largest(x), 0.355, 0.00355);
        EXPECT_LT(smallest(x), -0.05) << "a high-pass component swings negative";
    }
}

TEST(CabinetBank, MikedResponsesUseEveryValueAndPeakPositive) {
    // Only odd indices are checked here, since the even ones are the high-rate partners tested
    // below.
    for (int t = 21; t <= 1171; t += 2) {
        const double* x = table(t);
        for (int k = 0; k < kLen; ++k)
            ASSERT_NE(x[k], 0.0) << "table " << t << " sample " << k;
        const double top = largest(x);
        ASSERT_GE(top, 0.268) << t;
        ASSERT_LE(top, 0.292) << t;
        ASSERT_GT(top, -smallest(x)) << t;
    }
}

// Even samples scale the low-rate partner, odd samples lie between their neighbours.
TEST(CabinetBank, HighRateTablesAreTheLowRateTablesAtTwiceTheRate) {
    for (int hiT = 2; hiT <= 1172; hiT += 2) {
        const double* lo = table(hiT - 1);
        const double* hi = table(hiT);
        const bool plain = hiT <= 20;
        // The first ten pairs are exact halves; the miked pairs use 0.4 within 0.1 %.
        const double c = plain ? 0.5 : 0.4;
        for (int n = 0; n < kLen / 2; ++n) {
            if (plain)
                ASSERT_EQ(hi[2 * n], 0.5 * lo[n]) << "table " << hiT << " n " << n;
            else
                ASSERT_NEAR(hi[2 * n], c * lo[n], 1e-3 * std::fabs(c * lo[n]))
                    << "table " << hiT << " n " << n;
            // The last odd sample, for example 1023 when kLen is 1024, has no even neighbour in
            // hi, so it is bounded by c times lo[kLen / 2] instead.
            const double next = n + 1 < kLen / 2 ? hi[2 * n + 2] : c * lo[kLen / 2];
            ASSERT_GE(hi[2 * n + 1], std::min(hi[2 * n], next)) << "table " << hiT << " n " << n;
            ASSERT_LE(hi[2 * n + 1], std::max(hi[2 * n], next)) << "table " << hiT << " n " << n;
        }
    }
}

#if defined(DOZIZA_CABGEN) || defined(DOZIZA_CABINET_BANK_FILE)
std::vector<char> readFile(const std::string& path) {
    // A missing file yields an empty vector, which then fails the size assertion rather than
    // crashing.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
#endif

#if defined(DOZIZA_CABINET_BANK_FILE)
// Where the generator ran on another machine than the tests: the bank linked in is the generated
// file byte for byte.
TEST(CabinetBank, LinkedBankIsTheGeneratedFile) {
    // The comparison runs over the whole bank from table 0, which relies on all tables being
    // contiguous.
    const auto generated = readFile(DOZIZA_CABINET_BANK_FILE);
    ASSERT_EQ(generated.size(), static_cast<size_t>(cabinetBankSize()));
    EXPECT_EQ(std::memcmp(generated.data(), cabinetTable(0), generated.size()), 0);
}
#endif

#if defined(DOZIZA_CABGEN)
// Two fresh runs (one and two worker threads) give the same bytes as the bank linked in.
TEST(CabinetBank, GeneratorIsByteIdenticalAcrossRuns) {
    // Unique names: several build trees may run their tests at once on one machine.
    const std::string stem = ::testing::TempDir() + "cabinet-bank-" + std::to_string(getpid());
    const std::string a = stem + "-a.bin", b = stem + "-b.bin";
    // Quoting keeps paths with spaces intact, and a nonzero exit status fails the test before
    // anything is read.
    ASSERT_EQ(std::system((std::string("\"") + DOZIZA_CABGEN + "\" \"" + a + "\" --threads 1").c_str()), 0);
    ASSERT_EQ(std::system((std::string("\"") + DOZIZA_CABGEN + "\" \"" + b + "\" --threads 2").c_str()), 0);
    const auto first = readFile(a), second = readFile(b);
    // The files are removed before the comparisons, so a mismatch still cleans up.
    std::remove(a.c_str());
    std::remove(b.c_str());
    ASSERT_EQ(first.size(), static_cast<size_t>(cabinetBankSize()));
    // Equal output from one and two threads shows that the work split does not change the bytes.
    EXPECT_TRUE(first == second);
    EXPECT_EQ(std::memcmp(first.data(), cabinetTable(0), first.size()), 0);
}
#endif

} // namespace
