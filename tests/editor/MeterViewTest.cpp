// The level meter: follower coefficients and steps, the LED cut rule, the fall-off, the two-LED
// lamp, inverted bars and the filmstrip frame.
#include "editor/CVuMeterTk.h"

#include "gui/CDrawContext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Doziza {
namespace {

using namespace dgui;

TEST(MeterBallistics, CoefficientsFollowTheTimeConstant) {
    struct Case {
        bool analog;
        float ms;
        float coeff;
    };
    const Case cases[] = {
        {true, 10, 0.0066578f},   // the amp's attack
        {true, 200, 0.7783349f},  // the amp's release
        {false, 200, 0.3162278f}, // to 1 %: exp(ln 0.01 / 4) = 0.01^(1/4)
        {true, 0, 0.f},           // no time: follows at once
    };
    for (const Case& c : cases) {
        MeterBallistics b;
        b.envelope = 0.5f;
        b.configureBallistics(20, c.ms, c.ms, c.analog, 2, true);
        EXPECT_NEAR(b.attackCoeff, c.coeff, 2e-7) << c.ms;
        EXPECT_NEAR(b.releaseCoeff, c.coeff, 2e-7) << c.ms;
        EXPECT_EQ(b.envelope, 0.f);
    }
}

TEST(MeterBallistics, DefaultsPassTheInputClamped) {
    MeterBallistics b;
    EXPECT_FLOAT_EQ(b.detect(0.3f), 0.3f);
    EXPECT_FLOAT_EQ(b.detect(-0.6f), 0.6f);
    EXPECT_FLOAT_EQ(b.detect(2.f), 1.f);
}

TEST(MeterBallistics, RmsDecibelFollowerOfTheAmpMeters) {
    MeterBallistics b;
    b.configureBallistics(20, 10, 200, true, 2, true);
    // A jump to full scale: one step reaches 0.99334, 0.03 dB below full scale.
    const float shown = b.detect(1.f);
    EXPECT_NEAR(b.envelope, 0.99334f, 1e-5);
    EXPECT_NEAR(shown, (20 * std::log10(std::sqrt(0.99334f)) + 60) / 60, 1e-5);
    // Release: the mean square decays by 0.7783349 per step towards the new input.
    const float e = b.envelope;
    b.detect(0.f);
    EXPECT_NEAR(b.envelope, 0.7783349f * e, 1e-6);
    // −60 dB and below show as nothing.
    MeterBallistics quiet;
    quiet.configureBallistics(20, 10, 200, true, 2, true);
    for (int i = 0; i < 50; ++i)
        quiet.detect(0.001f);
    EXPECT_NEAR(quiet.detect(0.001f), 0.f, 1e-4);
}

TEST(CVuMeterTk, CutsFallOnLedBoundaries) {
    struct Case {
        float fraction;
        int pixels;
    };
    // 20 LEDs on 85 pixels: whole LEDs of 4.25 pixels, rounded to whole pixels.
    const Case cases[] = {{0.f, 0}, {0.02f, 0}, {0.03f, 4}, {0.26f, 21}, {0.5f, 43}, {0.74f, 64}, {1.f, 85}};
    for (const Case& c : cases)
        EXPECT_EQ(CVuMeterTk::ledCut(c.fraction, 85, 20), c.pixels) << c.fraction;
}

// A meter with solid-colour strips: lit rows are red, unlit rows blue.
class MeterFixture : public ::testing::Test {
  protected:
    std::shared_ptr<CBitmap> strip(uint32_t argb) {
        auto b = std::make_shared<CBitmap>(17, 85);
        std::fill(b->pixels(), b->pixels() + 17 * 85, argb);
        return b;
    }
    std::unique_ptr<CVuMeterTk> meter(int leds, bool inverted) {
        auto m = std::make_unique<CVuMeterTk>(CRect(0, 0, 17, 85), strip(0xFFFF0000), strip(0xFF0000FF), leds,
                                              inverted, false);
        m->setDecreaseStepValue(0.1f);
        return m;
    }
    // Rows drawn from the lit strip after one redraw.
    int litRows(CVuMeterTk& m) {
        FrameBuffer fb(17, 85);
        CDrawContext ctx(fb);
        m.draw(&ctx);
        int lit = 0;
        for (int y = 0; y < 85; ++y)
            lit += fb.color(8, y).red == 255;
        return lit;
    }
    int firstLitRow(CVuMeterTk& m) {
        FrameBuffer fb(17, 85);
        CDrawContext ctx(fb);
        m.draw(&ctx);
        for (int y = 0; y < 85; ++y)
            if (fb.color(8, y).red == 255)
                return y;
        return 85;
    }
};

TEST_F(MeterFixture, SteadyFullScaleLightsAllLedsAndMinus60DbNone) {
    auto m = meter(20, false);
    m->ballistics.configureBallistics(20, 10, 200, true, 2, true);
    m->setValue(1.f);
    int lit = 0;
    for (int i = 0; i < 5; ++i)
        lit = litRows(*m);
    EXPECT_EQ(lit, 85);
    EXPECT_EQ(firstLitRow(*m), 0); // the bar grows from the bottom

    auto q = meter(20, false);
    q->ballistics.configureBallistics(20, 10, 200, true, 2, true);
    q->setValue(0.001f);
    for (int i = 0; i < 30; ++i)
        lit = litRows(*q);
    EXPECT_EQ(lit, 0);
}

TEST_F(MeterFixture, FallsByTheDecreaseStepPerRedraw) {
    auto m = meter(20, false); // default ballistics: the display is the falling value itself
    m->setValue(1.f);
    EXPECT_EQ(litRows(*m), 85);
    m->setValue(0.f);
    for (int redraw = 1; redraw <= 10; ++redraw) {
        const int lit = litRows(*m);
        EXPECT_NEAR(m->getOldValue(), 1.f - 0.1f * redraw, 1e-5) << redraw;
        // The unlit part is the cut of (max − level), so the lit part is what remains of the strip.
        EXPECT_EQ(lit, 85 - CVuMeterTk::ledCut(1.f - m->getOldValue(), 85, 20)) << redraw;
    }
    EXPECT_EQ(litRows(*m), 0);
}

TEST_F(MeterFixture, TwoLedMeterIsALamp) {
    auto m = meter(2, false);
    m->ballistics.configureBallistics(20, 10, 200, true, 2, true); // not used by the lamp
    m->setValue(0.49f);
    EXPECT_EQ(litRows(*m), 0);
    m->setValue(0.5f);
    EXPECT_EQ(litRows(*m), 85);
    m->setValue(0.49f);
    EXPECT_EQ(litRows(*m), 0); // no fall-off
}

TEST_F(MeterFixture, InvertedBarGrowsDownwards) {
    auto m = meter(20, true);
    m->setValue(0.f);
    EXPECT_EQ(litRows(*m), 0);
    m->setValue(0.5f);
    EXPECT_EQ(litRows(*m), 43);
    EXPECT_EQ(firstLitRow(*m), 0);
    m->setValue(1.f);
    EXPECT_EQ(litRows(*m), 85);
}

TEST(CVuMeterTk, FilmstripShowsTheFrameOfTheLevel) {
    auto film = std::make_shared<CBitmap>(122, 5200);
    struct Case {
        bool inverted;
        float value;
        double offsetY;
    };
    const Case cases[] = {
        {false, 0.f, 0},        {false, 1.f, 79 * 65},
        {false, 0.5f, 39 * 65}, {true, 0.f, 51 * 65}, // at rest: zeroFrame × (frames − 1) / frames
        {true, 1.f, 0},
    };
    for (const Case& c : cases) {
        CVuMeterTk m(CRect(0, 0, 122, 65), film, nullptr, 80, c.inverted, true);
        m.setValue(c.value);
        FrameBuffer fb(122, 65);
        CDrawContext ctx(fb);
        m.draw(&ctx);
        EXPECT_EQ(m.lastFilmstripOffset.y, c.offsetY) << c.inverted << " " << c.value;
    }
    // No bitmap: nothing is drawn, nothing breaks.
    CVuMeterTk none(CRect(0, 0, 10, 10), nullptr, nullptr, 20, false, true);
    FrameBuffer fb(10, 10);
    CDrawContext ctx(fb);
    none.draw(&ctx);
    EXPECT_EQ(fb.pixel(5, 5), 0xFF000000u);
}

} // namespace
} // namespace Doziza
