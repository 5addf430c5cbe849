#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "amp/DCBlocker.h"
#include "amp/Oversampler.h"
#include "amp/ShaperStages.h"
#include "amp/SubsonicFilter.h"
#include "amp/TubeCurves.h"

using namespace doziza_amp;

namespace {

enum Stage { kTubeA, kTubeB, kPowerAmp };

double shape(Stage stage, double x) {
    if (stage == kPowerAmp) {
        CPowerAmpStage s;
        s.process(x);
        return s.output();
    }
    CTubeStage s;
    s.selectCurve(stage == kTubeA ? 0 : 1);
    s.process(x);
    return s.output();
}

TEST(ShaperStages, CurveValuesInterpolationAndEndLines) {
    const double slopeAHigh = (-1 + 0.994546) / 0.02; // -0.2727
    const double slopeBHigh = (-1 + 0.997635) / 0.02; // -0.11825
    const double slopePLow = (0.975503 - 1) / 0.04;   // -0.612425
    const double slopePHigh = (-1 + 0.97551) / 0.04;  // -0.61225
    struct Case {
        Stage stage;
        double x, expected;
    } cases[] = {
        {kTubeA, 0, 2.6067e-07},
        {kTubeA, -1, 0.5894336},
        {kTubeA, 1, -1},
        {kTubeA, 2, -1.2727},
        {kTubeA, -3, 0.5894336},
        {kTubeA, -1.01, 0.5894336}, // between -1 - D and -1: first segment
        {kTubeA, 0.5, -0.765945},
        {kTubeA, 0.21, (-0.394478 + -0.434663) / 2},
        {kTubeB, 0.01, (-0.0535727 - 2.084124e-07) / 2 + 2.084124e-07},
        {kTubeB, 1.5, -1 + 0.5 * slopeBHigh},
        {kPowerAmp, 0, -0.00107028},
        {kPowerAmp, -1.5, 1.3062125},
        {kPowerAmp, 3, -1 + 2 * slopePHigh},
        // Far beyond the table every finite input follows its end line.
        {kTubeA, 1e9, -1 + (1e9 - 1) * slopeAHigh},
        {kTubeA, 1e12, -1 + (1e12 - 1) * slopeAHigh},
        {kTubeA, 1e300, -1 + (1e300 - 1) * slopeAHigh},
        {kTubeA, -1e300, 0.5894336},
        {kPowerAmp, 5e8, -1 + (5e8 - 1) * slopePHigh},
        {kPowerAmp, -5e8, 1 + (-5e8 + 1) * slopePLow},
        {kPowerAmp, std::numeric_limits<double>::max(), -1 + std::numeric_limits<double>::max() * slopePHigh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " x=" << c.x);
        const double y = shape(c.stage, c.x);
        EXPECT_NEAR(y, c.expected, 1e-9 * std::max(1.0, std::fabs(c.expected)));
    }
}

TEST(ShaperStages, NonFiniteInputNeverReadsOutsideTheTable) {
    for (Stage stage : {kTubeA, kTubeB, kPowerAmp}) {
        EXPECT_TRUE(std::isnan(shape(stage, std::nan(""))));
        EXPECT_EQ(shape(stage, std::numeric_limits<double>::infinity()),
                  -std::numeric_limits<double>::infinity());
    }
}

TEST(ShaperStages, CurveSelectionResetAndLastOutput) {
    CTubeStage tube;
    EXPECT_EQ(tube.pointCount(), 101);
    EXPECT_EQ(tube.curve(), kTubeCurveA);
    tube.selectCurve(1);
    EXPECT_EQ(tube.curve(), kTubeCurveB);
    tube.selectCurve(2); // keeps the current curve
    EXPECT_EQ(tube.curve(), kTubeCurveB);
    tube.process(-1);
    tube.selectCurve(5); // out of range counts as curve A; output kept
    EXPECT_EQ(tube.curve(), kTubeCurveA);
    EXPECT_EQ(tube.output(), 0.8197962);
    tube.selectCurve(-3);
    EXPECT_EQ(tube.curve(), kTubeCurveA);
    tube.selectCurve(1);
    tube.reset();
    EXPECT_EQ(tube.curve(), kTubeCurveA);
    EXPECT_EQ(tube.output(), 0.0);

    CPowerAmpStage power;
    EXPECT_EQ(power.pointCount(), 51);
    power.selectCurve(7);
    EXPECT_EQ(power.curve(), kPowerAmpCurve);

    CTubeStage oversized(500); // a point count beyond the curve is held to the curve's size
    EXPECT_EQ(oversized.pointCount(), 101);
    oversized.process(3);
    EXPECT_NEAR(oversized.output(), -1 + 2 * (-0.2727), 1e-9);
}

TEST(ShaperStages, AntiderivativeIsTheIntegralFromZeroOfTheCurveLessItsRest) {
    CTubeStage tubeA, tubeB;
    tubeB.selectCurve(1);
    CPowerAmpStage power;
    const struct {
        double a, b;
    } spans[] = {{-0.3, -0.29}, {-0.95, 0.7}, {-3, -1.2}, {0.9, 2.5}, {-2, 2}, {0.013, -0.41}};
    for (const CShaperStage* stage :
         {static_cast<const CShaperStage*>(&tubeA), static_cast<const CShaperStage*>(&tubeB),
          static_cast<const CShaperStage*>(&power)}) {
        EXPECT_EQ(stage->antiderivative(0.0), 0.0);
        for (const auto& span : spans) {
            SCOPED_TRACE(testing::Message() << span.a << " .. " << span.b);
            // Midpoint sums on a fine grid: nearly exact for straight lines with a few kinks.
            const int steps = 200000;
            const double h = (span.b - span.a) / steps;
            double sum = 0;
            for (int i = 0; i < steps; ++i)
                sum += stage->valueAt(span.a + (i + 0.5) * h) - stage->restOutput();
            EXPECT_NEAR(stage->antiderivative(span.b) - stage->antiderivative(span.a), sum * h, 1e-9);
        }
    }
}

TEST(ShaperStages, AntialiasedPathStaysOnTheCurveThroughACurveChange) {
    // A stage running antialiased on curve A switches to curve B near the trough of a slow
    // sine, where the curves' areas differ most and the steps between inputs are shortest:
    // every output stays within the range the curves reach, with no jump from mixing the two.
    CTubeStage tube;
    CShaperStage* const stages[1] = {&tube};
    COversampler oversampler;
    for (int n = 0; n < 2500; ++n) {
        if (n == 1700)
            tube.selectCurve(1);
        const double x = 0.95 * std::sin(2 * M_PI * 20 * n / 44100.0);
        CShaperStage::process(stages, &x, 1, oversampler);
        ASSERT_LT(std::fabs(tube.output()), 1.1) << n;
    }
}

TEST(DCBlocker, DefaultsStepResponseAndRates) {
    CDCBlocker blocker;
    EXPECT_DOUBLE_EQ(blocker.coefficient(), 0.0007123792865306122);
    EXPECT_DOUBLE_EQ(blocker.pole(), 0.9992876207134694);
    EXPECT_EQ(blocker.output(), 0.0);

    blocker.prepare(5.0, 44100);
    double expected = 1;
    for (int n = 0; n < 1000; ++n) {
        const double y = blocker.process(1.0);
        ASSERT_NEAR(y, expected, 1e-12) << n;
        expected *= blocker.pole();
    }
    EXPECT_NEAR(blocker.output(), std::pow(0.9992876207134694, 999), 1e-12);

    blocker.prepare(5.0, 96000);
    EXPECT_NEAR(blocker.pole(), 0.99967275, 1e-8);
    EXPECT_EQ(blocker.output(), 0.0); // history cleared
    // A long constant input decays to (almost) nothing: DC is removed.
    double y = 0;
    for (int n = 0; n < 400000; ++n)
        y = blocker.process(0.3);
    EXPECT_LT(std::fabs(y), 1e-6);
}

TEST(ShaperStages, RestOutputIsTheCurveAtZeroForEveryCurve) {
    CTubeStage tube;
    EXPECT_EQ(tube.restOutput(), 2.6067e-07);
    tube.selectCurve(1);
    EXPECT_EQ(tube.restOutput(), 2.084124e-07);
    tube.process(0.0);
    EXPECT_EQ(tube.output() - tube.restOutput(), 0.0);
    tube.reset();
    EXPECT_EQ(tube.restOutput(), 2.6067e-07);
    CPowerAmpStage power;
    EXPECT_EQ(power.restOutput(), -0.00107028);
    EXPECT_EQ(power.valueAt(-1.5), 1.3062125);
}

// Magnitude of the subsonic filter at f, measured from a steady sine after the transient.
double subsonicGainDb(double f, double rate) {
    CSubsonicFilter filter;
    filter.prepare(5.0, rate);
    const int settle = static_cast<int>(rate), length = static_cast<int>(rate);
    double in = 0, out = 0;
    for (int n = 0; n < settle + length; ++n) {
        const double x = std::sin(2 * M_PI * f * n / rate);
        const double y = filter.process(x);
        if (n >= settle) {
            in += x * x;
            out += y * y;
        }
    }
    return 10.0 * std::log10(out / in);
}

TEST(SubsonicFilter, RemovesOffsetsAndLeavesTheAudioBandAlone) {
    for (double rate : {44100.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        EXPECT_NEAR(subsonicGainDb(5.0, rate), -3.01, 0.05); // Butterworth corner
        EXPECT_LT(subsonicGainDb(1.0, rate), -27.0);         // 12 dB per octave below
        for (double f : {20.0, 40.0, 100.0, 1000.0, 10000.0})
            EXPECT_GT(subsonicGainDb(f, rate), -0.05) << f;
        // A constant decays away: the numerator taps cancel it without rounding.
        CSubsonicFilter filter;
        filter.prepare(5.0, rate);
        double y = 1;
        for (int n = 0; n < 20 * static_cast<int>(rate) && y != 0.0; ++n)
            y = filter.process(-0.00107028);
        EXPECT_LT(std::fabs(y), 1e-12);
    }
}

} // namespace
