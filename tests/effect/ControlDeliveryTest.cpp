/*
 * Checks how TestEffect's controls take values delivered as normalized or plain numbers, which
 * deliveries raise controlChanged notifications, and how smoothing glides values once
 * prepareStream has run. Each test builds a fresh effect, delivers values through
 * setFromNormalized or setFromPlain, and then inspects the bound member variables and the changes
 * list of notified control ids. The smoothing tests advance one frame per smoothControls call and
 * use readControlValue and controlsSettled to tell a control's target from its current value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "TestEffect.h"

using namespace doziza_effect;

namespace {

TEST(ValueDelivery, IntRoundsNormalizedTruncatesPlainAndAlwaysNotifies) {
    TestEffect fx;
    fx.setFromNormalized(TestEffect::kInt, 0.27f, true); // 2.7 -> 3
    EXPECT_EQ(fx.intValue, 3);
    fx.setFromNormalized(TestEffect::kInt, 0.27f, true); // same value again
    fx.setFromPlain(TestEffect::kInt, 2.7f);             // truncation -> 2
    EXPECT_EQ(fx.intValue, 2);
    // Three notifications for id 10, including the repeated delivery that left the value at 3: the
    // integer control notifies even without a change.
    EXPECT_EQ(fx.changes, (std::vector<int32_t>{10, 10, 10}));
    EXPECT_FLOAT_EQ(fx.readControlValue(TestEffect::kInt), 2.0f);
}

TEST(ValueDelivery, FloatAndDoubleMapOntoTheirRange) {
    TestEffect fx;
    // The float range is -1..1, so 0.75 maps to -1 + 0.75 * 2 = 0.5. The double range is 0..4, so
    // 0.25 maps to 1.0.
    fx.setFromNormalized(TestEffect::kFloat, 0.75f, false);
    EXPECT_FLOAT_EQ(fx.floatValue, 0.5f);
    fx.setFromNormalized(TestEffect::kDouble, 0.25f, false);
    EXPECT_EQ(fx.doubleValue, 1.0);
    fx.setFromPlain(TestEffect::kDouble, 3.5f);
    EXPECT_EQ(fx.doubleValue, 3.5);
    EXPECT_EQ(fx.changes, (std::vector<int32_t>{11, 12, 12}));
    EXPECT_FLOAT_EQ(fx.readControlValue(TestEffect::kDouble), 3.5f);
}

TEST(ValueDelivery, EnumerationRoundsToNearestItemAndNotifiesOnlyOnChange) {
    TestEffect fx;
    fx.setFromNormalized(TestEffect::kEnum, 0.5f, false); // 11 * 0.5 + 0.5 = 6.0
    EXPECT_EQ(fx.enumValue, 6u);
    fx.setFromNormalized(TestEffect::kEnum, 0.5f, false);
    // The repeated normalized 0.5 and the plain 6.2, which rounds to 6, both leave item 6 in
    // place, so neither notifies.
    fx.setFromPlain(TestEffect::kEnum, 6.2f);
    EXPECT_EQ(fx.changes.size(), 1u);
    fx.setFromNormalized(TestEffect::kEnum, 1.0f, false);
    EXPECT_EQ(fx.enumValue, 11u);
    // Plain 2.5 rounds half up to item 3.
    fx.setFromPlain(TestEffect::kEnum, 2.5f);
    EXPECT_EQ(fx.enumValue, 3u);
    EXPECT_EQ(fx.changes, (std::vector<int32_t>{13, 13, 13}));
}

TEST(ValueDelivery, MeterAndBadPositionsDoNothing) {
    TestEffect fx;
    // The meter control, the extra slot at kCount, a position beyond the table, a large id and
    // null descriptors must all be ignored, with no notification and a read-out of 0.
    fx.setFromNormalized(TestEffect::kMeter, 1.0f, true);
    fx.setFromNormalized(TestEffect::kCount, 1.0f, true);     // the vector slot: no record
    fx.setFromNormalized(TestEffect::kCount + 2, 1.0f, true); // past the pointer table
    fx.setFromPlain(1000u, 1.0f);
    fx.setFromNormalized(static_cast<CControlDesc*>(nullptr), 1.0f, true);
    fx.setFromPlain(static_cast<CControlDesc*>(nullptr), 1.0f);
    EXPECT_TRUE(fx.changes.empty());
    EXPECT_EQ(fx.readControlValue(TestEffect::kMeter), 0.0f);
    EXPECT_EQ(fx.readControlValue(5000u), 0.0f);

    // false skips buildControls, so the list is never finished and every position is out of range.
    TestEffect empty(false); // no pointer table at all
    empty.setFromNormalized(0u, 1.0f, true);
    empty.setFromPlain(0u, 1.0f);
    EXPECT_EQ(empty.readControlValue(0u), 0.0f);
    EXPECT_TRUE(empty.changes.empty());
}

TEST(ValueDelivery, AbsurdValuesStayInsideTheIntegerTypes) {
    TestEffect fx;
    const float huge = 1e30f;
    // 1e30 saturates at the int32 limits instead of overflowing. A negative normalized value and a
    // NaN plain value both clamp the enumeration to item 0.
    fx.setFromPlain(TestEffect::kInt, huge);
    EXPECT_EQ(fx.intValue, std::numeric_limits<int32_t>::max());
    fx.setFromPlain(TestEffect::kInt, -huge);
    EXPECT_EQ(fx.intValue, std::numeric_limits<int32_t>::min());
    fx.setFromNormalized(TestEffect::kEnum, -5.0f, false);
    EXPECT_EQ(fx.enumValue, 0u);
    fx.setFromPlain(TestEffect::kEnum, std::nanf(""));
    EXPECT_EQ(fx.enumValue, 0u);
}

TEST(Smoothing, FloatGlidesConvergesExactlyAndThenFallsSilent) {
    TestEffect fx;
    // Preparing first turns smoothing on, so the later delivery only sets the smoother's target.
    fx.prepareStream();
    fx.setFromNormalized(TestEffect::kSmoothFloat, 0.8f, false);
    EXPECT_EQ(fx.smoothFloat, 0.0f); // unchanged until the next frame
    // Cleared so that the loop counts only the notifications from frames.
    fx.changes.clear();

    float previous = fx.smoothFloat;
    int frames = 0;
    // Each frame moves smoothFloat strictly upward without passing 0.8 and notifies. The first
    // frame without a notification marks convergence, and the 100000 cap stops a smoother that
    // never settles.
    while (frames < 100000) {
        const size_t before = fx.changes.size();
        fx.smoothControls();
        ++frames;
        if (fx.changes.size() == before)
            break; // converged: no notification this frame
        EXPECT_GT(fx.smoothFloat, previous);
        EXPECT_LE(fx.smoothFloat, 0.8f);
        previous = fx.smoothFloat;
    }
    EXPECT_GT(frames, 2); // it did glide
    EXPECT_LT(frames, 100000);
    EXPECT_EQ(fx.smoothFloat, 0.8f);
    // After landing exactly on 0.8 the control must stay silent and unchanged for ten more frames.
    const size_t settled = fx.changes.size();
    for (int i = 0; i < 10; ++i)
        fx.smoothControls();
    EXPECT_EQ(fx.changes.size(), settled);
    EXPECT_EQ(fx.smoothFloat, 0.8f);
}

TEST(Smoothing, FirstStepFollowsTheOnePoleCoefficient) {
    TestEffect fx;
    fx.sampleRate = 48000;
    fx.prepareStream();
    fx.setFromNormalized(TestEffect::kSmoothDouble, 1.0f, false);
    fx.smoothControls();
    // One-pole coefficient from 48000 Hz and smoothMs = 1: a = exp(-2π/48) ≈ 0.8773. The first
    // frame from 0 toward 1 must therefore land near 1 - a ≈ 0.1227.
    const double a = std::exp(-2 * M_PI / (48000 * 1e-3));
    EXPECT_NEAR(fx.smoothDouble, 1 - a, 1e-6);
    for (int i = 0; i < 100000 && fx.smoothDouble != 1.0; ++i)
        fx.smoothControls();
    EXPECT_EQ(fx.smoothDouble, 1.0);
}

TEST(Smoothing, SmoothingSwitchedOnLaterTakesPartAfterTheNextPreparation) {
    TestEffect fx;
    // Smoothing switched on after buildControls takes effect only because prepareStream runs
    // afterwards. The value then glides from 0.25 toward 1.0 instead of jumping.
    fx.controlPointers[TestEffect::kFloat]->smoothEnabled = true;
    fx.controlPointers[TestEffect::kFloat]->smoothMs = 1;
    fx.prepareStream();
    fx.setFromNormalized(TestEffect::kFloat, 1.0f, false);
    EXPECT_EQ(fx.floatValue, 0.25f);
    fx.smoothControls();
    EXPECT_GT(fx.floatValue, 0.25f);
    EXPECT_LT(fx.floatValue, 1.0f);
}

// What lands at once and what glides: before the first preparation nothing glides; afterwards
// host moves glide, while plain values (a state) and immediate deliveries land, the smoother
// with them, so that no later frame pulls the control back. A gliding control reports its
// target; a preparation lands every glide before anything configures from the variables.
TEST(Smoothing, PlainAndImmediateValuesLandHostMovesGlideAndPreparationLandsTheRest) {
    TestEffect fx;
    fx.setFromNormalized(TestEffect::kSmoothFloat, 0.6f, false);
    // Before any preparation even a normalized host move lands at once.
    EXPECT_EQ(fx.smoothFloat, 0.6f); // not prepared: at once
    fx.prepareStream();
    struct Case {
        const char* how;
        float value;
        bool glides;
    };
    // The three cases run on the same effect, each starting from the value the previous case left.
    const Case cases[] = {{"host move", 0.2f, true}, {"plain value", 0.9f, false}, {"immediate", 0.4f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const float before = fx.smoothFloat;
        if (std::string(c.how) == "plain value")
            fx.setFromPlain(TestEffect::kSmoothFloat, c.value);
        else
            fx.setFromNormalized(TestEffect::kSmoothFloat, c.value, std::string(c.how) == "immediate");
        EXPECT_EQ(fx.smoothFloat, c.glides ? before : c.value);
        // While gliding, the read-out already reports the target rather than the current value.
        EXPECT_EQ(fx.readControlValue(TestEffect::kSmoothFloat), c.value);
        fx.smoothControls();
        if (c.glides) {
            EXPECT_NE(fx.smoothFloat, before);
            EXPECT_NE(fx.smoothFloat, c.value);
            EXPECT_FALSE(fx.controlsSettled());
        } else {
            EXPECT_EQ(fx.smoothFloat, c.value);
            EXPECT_TRUE(fx.controlsSettled());
        }
        fx.prepareStream(); // lands a glide under way
        EXPECT_EQ(fx.smoothFloat, c.value);
        EXPECT_TRUE(fx.controlsSettled());
    }
}

// A smoother at rest on a value repeats it exactly, for values whose weighted sum with
// themselves rounds elsewhere.
TEST(Smoothing, ARestingSmootherNeverMovesItsControl) {
    for (float v : {0.2f, 0.1f, 0.7f, 0.3333333f, 0.9f}) {
        TestEffect fx;
        fx.sampleRate = 48000;
        // The plain value lands before preparation, so the smoother starts at rest on v and must
        // repeat it bit for bit for 100 frames.
        fx.setFromPlain(TestEffect::kSmoothFloat, v);
        fx.prepareStream();
        fx.changes.clear();
        for (int i = 0; i < 100; ++i)
            fx.smoothControls();
        EXPECT_EQ(fx.smoothFloat, v);
        EXPECT_TRUE(fx.changes.empty()) << v;
        EXPECT_TRUE(fx.controlsSettled());
    }
}

TEST(Smoothing, ImmediateDeliveryWritesAtOnceAndNotifiesOnce) {
    TestEffect fx;
    fx.prepareStream();
    fx.setFromNormalized(TestEffect::kSmoothFloat, 0.3f, true);
    EXPECT_EQ(fx.smoothFloat, 0.3f);
    // A single notification for id 14, and no glide even though smoothing is prepared.
    EXPECT_EQ(fx.changes, (std::vector<int32_t>{14}));
}

} // namespace
