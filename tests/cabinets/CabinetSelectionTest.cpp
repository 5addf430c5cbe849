// The bank index from the amp's cabinet controls and the tables chosen for each index.
#include "cabinets/CabinetBank.h"
#include "cabinets/CabinetIndex.h"

#include <gtest/gtest.h>

using namespace doziza_cabinets;

namespace {

enum Cab { kCab1 = 0, kCab8 = 7, kA1x12 = 8, kC1x10 = 9, kO1x10 = 10, kS1x8 = 11 };

// Control values 8 and up (the miked cabinets) form a mixed-radix number offset by 8: mic ×1, env
// ×4, dist ×8, pos ×24, each cabinet step ×72, session ×288. The last case traces 8 + 2 + 4 + 8 +
// 24 + 2·72 = 190, and kS1x8 with every control at its maximum gives 583, the highest index.
TEST(CabinetIndex, ComesFromTheSixControls) {
    const struct {
        int32_t cab;
        uint32_t mic, env, dist, pos, session;
        int index;
    } cases[] = {
        {kCab1, 0, 0, 0, 0, 0, 0},
        {kCab1, 3, 1, 2, 2, 1, 0}, // microphone controls do nothing on a plain cabinet
        {kCab8, 1, 0, 1, 0, 1, 7},
        {kA1x12, 0, 0, 0, 0, 0, 8},
        {kS1x8, 3, 1, 2, 2, 1, 583}, // R122MKII, GRF, Dist2, OffR, Session2
        {kA1x12, 1, 0, 0, 0, 0, 9},  // each digit's weight
        {kA1x12, 0, 1, 0, 0, 0, 12},
        {kA1x12, 0, 0, 1, 0, 0, 16},
        {kA1x12, 0, 0, 0, 1, 0, 32},
        {kC1x10, 0, 0, 0, 0, 0, 80},
        {kA1x12, 0, 0, 0, 0, 1, 296},
        {kO1x10, 2, 1, 1, 1, 0, 8 + 2 + 4 + 8 + 24 + 144},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cabinetBankIndex(c.cab, c.mic, c.env, c.dist, c.pos, c.session), c.index)
            << "cab " << c.cab << " mic " << c.mic << " env " << c.env << " dist " << c.dist << " pos "
            << c.pos << " session " << c.session;
}

// Rates below 50000 must select the low-rate tables and rates from 50000 up the high-rate ones, so
// 49999 and 50000 sit on either side of the boundary. Indices outside 0..583 must fall back to
// index 0's tables.
TEST(CabinetIndex, SelectsTheTablesOfEachVoicingAtBothRates) {
    const struct {
        int index;
        CabinetTables low, high;
    } cases[] = {
        {0, {165, 0, 17}, {22, 0, 18}}, // "Cab1": not the high-rate partner of 165 (166)
        {1, {1, 3, 5}, {2, 4, 6}},         {2, {7, 9, 5}, {8, 10, 6}},      {3, {11, 9, 5}, {12, 10, 6}},
        {4, {13, 9, 5}, {14, 10, 6}},      {5, {15, 9, 5}, {16, 10, 6}},    {6, {7, 9, 17}, {8, 10, 18}},
        {7, {7, 9, 19}, {8, 10, 20}},      {8, {21, 0, 0}, {22, 0, 0}},     {80, {165, 0, 0}, {166, 0, 0}},
        {583, {1171, 0, 0}, {1172, 0, 0}}, {-1, {165, 0, 17}, {22, 0, 18}}, // out of range: index 0
        {584, {165, 0, 17}, {22, 0, 18}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        for (int rate : {8000, 44100, 48000, 49999}) {
            const CabinetTables t = cabinetTables(c.index, rate);
            EXPECT_EQ(t.lo, c.low.lo) << rate;
            EXPECT_EQ(t.width, c.low.width) << rate;
            EXPECT_EQ(t.hi, c.low.hi) << rate;
        }
        for (int rate : {50000, 88200, 96000, 192000}) {
            const CabinetTables t = cabinetTables(c.index, rate);
            EXPECT_EQ(t.lo, c.high.lo) << rate;
            EXPECT_EQ(t.width, c.high.width) << rate;
            EXPECT_EQ(t.hi, c.high.hi) << rate;
        }
    }
}

// Covers every index at one rate from each table set and requires all three table numbers to lie
// inside the bank.
TEST(CabinetIndex, EveryIndexSelectsTablesOfItsOwnRate) {
    for (int index = 0; index < kCabinetIndexCount; ++index)
        for (int rate : {44100, 96000}) {
            const CabinetTables t = cabinetTables(index, rate);
            for (int table : {t.lo, t.width, t.hi}) {
                ASSERT_GE(table, 0);
                ASSERT_LT(table, kCabinetTableCount);
                // Low-rate tables are odd, high-rate even; 0 is the silent table of both.
                if (table != 0) {
                    // Parity ties a table to its set: the 44100 pass expects odd numbers, the
                    // 96000 pass even ones.
                    ASSERT_EQ(table % 2, rate < 50000 ? 1 : 0) << "index " << index << " rate " << rate;
                }
            }
            // Width and high may be the silent table 0, but the main table never may.
            ASSERT_NE(t.lo, 0) << index;
        }
}

} // namespace
