#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AmpHarness.h"
#include "amp/DCBlocker.h"
#include "amp/ShaperStages.h"
#include "amp/TubeCurves.h"
#include "cabinets/CabinetFilter.h"
#include "common/ExpectedControls.h"
#include "dsp/ToneFilter.h"
#include "dsp/TunedShapes.h"
#include "effect/FloatModeGuard.h"

using namespace doziza_amp;
using namespace doziza_dsp;
using namespace doziza_effect;

namespace {

// What a reconfiguration can touch, for both channels.
struct Snapshot {
    std::vector<double> input, gain, tone, cabinet;
    float compensation;

    explicit Snapshot(const CMultiTubeFilCode& fx) : compensation(fx.m_fPACompensation) {
        for (int ch = 0; ch < 2; ++ch) {
            append(input, fx.m_pInputFilter[ch]->getEngine());
            append(gain, fx.m_pGainStageFilter[ch]->getEngine());
            append(tone, fx.m_pToneStackFilter[ch]->getEngine());
            append(cabinet, fx.m_pCabinet[ch]->getEngine());
        }
    }
    static void append(std::vector<double>& to, const CPartitionedConvolver& engine) {
        to.insert(to.end(), engine.kernel(), engine.kernel() + engine.getN());
    }
};

constexpr unsigned kInput = 1, kGain = 2, kTone = 4, kCabinet = 8, kCompensation = 16;

unsigned changedParts(const Snapshot& a, const Snapshot& b) {
    return (a.input != b.input ? kInput : 0) | (a.gain != b.gain ? kGain : 0) |
           (a.tone != b.tone ? kTone : 0) | (a.cabinet != b.cabinet ? kCabinet : 0) |
           (a.compensation != b.compensation ? kCompensation : 0);
}

TEST(AmpConfiguration, ControlChangesReconfigureExactlyTheirStages) {
    struct Case {
        const char* control;
        float value;
        float cab; // "Cab" set beforehand: 1 = a plain cabinet with a width part, 8 = a miked one
        unsigned expected;
    } cases[] = {
        {"Gain", 0.9f, 1, kGain},
        {"GSModel", 3, 1, kGain},
        {"Bass", 0.1f, 1, kTone},
        {"Treble", 0.9f, 1, kTone},
        {"Mids", 0.2f, 1, kTone},
        {"SlopeShift", 2, 1, kTone},
        {"TSModel", 9, 1, kTone},
        {"GuitarType", 1, 1, kInput | kGain | kTone},
        {"Width", 0.3f, 1, kCabinet},
        {"Vol Lo", 0.3f, 1, kCabinet},
        {"Vol Hi", 0.3f, 1, kCabinet},
        {"Cab", 5, 1, kCabinet},
        {"Microphone", 2, 8, kCabinet},
        {"MicDistance", 1, 8, kCabinet},
        {"MicPosition", 2, 8, kCabinet},
        {"MicEnvironment", 1, 8, kCabinet},
        {"Session", 1, 8, kCabinet},
        {"Microphone", 2, 1, 0}, // plain cabinets ignore the microphone set-up
        {"Session", 1, 3, 0},
        {"PA Push", 2, 1, kCompensation},
        // Read per frame, or acting on nothing: no reconfiguration.
        {"Trim", 2, 1, 0},
        {"Push 1", 0.2f, 1, 0},
        {"Push 2", -3, 1, 0},
        {"OverDrive", 1.5f, 1, 0},
        {"VintMod Sw", 1, 1, 0},
        {"Cab Sw", 1, 1, 0},
        {"Volume", 0.7f, 1, 0},
        {"Cab Vol L", 2, 1, 0},
        {"StereoMono", 1, 1, 0},
        {"Tubes", 3, 1, 0},
        {"TS Freq", 1000, 1, 0},
        {"MHP Freq", 300, 1, 0},
        {"TSM2", 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        AmpHarness amp;
        amp.set("Cab", c.cab);
        const Snapshot before(*amp.fx);
        amp.set(c.control, c.value);
        EXPECT_EQ(changedParts(before, Snapshot(*amp.fx)), c.expected);
    }
    AmpHarness amp;
    amp.set("PA Push", 2);
    EXPECT_FLOAT_EQ(amp.fx->m_fPACompensation, 1.4142135f);
}

TEST(AmpConfiguration, CabinetIndexFromTheSixControls) {
    AmpHarness amp;
    EXPECT_EQ(amp.fx->cabinetIndex(), 0);
    amp.set("Microphone", 3);
    amp.set("Session", 1);
    EXPECT_EQ(amp.fx->cabinetIndex(), 0); // "Cab1" alone decides
    amp.set("Cab", 8);
    amp.set("Microphone", 0);
    amp.set("Session", 0);
    EXPECT_EQ(amp.fx->cabinetIndex(), 8);
    amp.set("Cab", 11);
    amp.set("Microphone", 3);
    amp.set("MicEnvironment", 1);
    amp.set("MicDistance", 2);
    amp.set("MicPosition", 2);
    amp.set("Session", 1);
    EXPECT_EQ(amp.fx->cabinetIndex(), 583);
}

TEST(AmpConfiguration, PreparationSetsCurvesBlockersAndMeters) {
    CMultiTubeFilCode fx;
    fx.afterCreate();
    // Before any preparation every tube stage sits on curve A.
    EXPECT_EQ(fx.m_pTubeStage1[0]->curve(), kTubeCurveA);
    EXPECT_EQ(fx.m_pTubeStage2[1]->curve(), kTubeCurveA);
    const float in[2] = {0.5f, -0.5f};
    float out[2];
    for (int n = 0; n < 600; ++n) // past the chain's delay
        fx.processFrame(in, out, 2, 2);
    EXPECT_NE(fx.m_fMeterValueOUTR, 0.0f);

    fx.sampleRate = 96000;
    fx.prepareStream();
    EXPECT_EQ(fx.m_pTubeStage1[0]->curve(), kTubeCurveA);
    EXPECT_EQ(fx.m_pTubeStage2[0]->curve(), kTubeCurveB);
    EXPECT_EQ(fx.m_pTubeStage2[1]->curve(), kTubeCurveB);
    EXPECT_EQ(fx.m_pPowerAmp[1]->curve(), kPowerAmpCurve);
    EXPECT_NEAR(fx.m_pDCBlocker[0]->pole(), 0.99967275, 1e-8);
    EXPECT_EQ(fx.m_pDCBlocker[1]->output(), 0.0);
    EXPECT_EQ(fx.m_fMeterValueINL, 0.0f);
    EXPECT_EQ(fx.m_fMeterValueOUTR, 0.0f);
    EXPECT_NE(fx.m_pTubeStage1[0]->output(), 0.0); // shapers keep their last outputs
}

TEST(AmpConfiguration, TheCallersFloatingPointModeIsLeftAlone) {
#if DOZIZA_HAS_MXCSR
    const unsigned original = _mm_getcsr();
    _mm_setcsr(original & ~FloatModeGuard::kBits);
    const unsigned plain = _mm_getcsr();
    {
        FloatModeGuard guard;
        EXPECT_TRUE(FloatModeGuard::active());
        {
            FloatModeGuard nested; // already set: nothing to restore
            EXPECT_TRUE(FloatModeGuard::active());
        }
        EXPECT_TRUE(FloatModeGuard::active());
    }
    EXPECT_EQ(_mm_getcsr(), plain);

    CMultiTubeFilCode fx;
    fx.afterCreate();
    EXPECT_EQ(_mm_getcsr(), plain);
    fx.prepareStream();
    fx.setFromPlain(0u, 0.3f); // "Gain": a redesign
    const float in[2] = {0.1f, 0.1f};
    float out[2];
    fx.processFrame(in, out, 2, 2);
    EXPECT_EQ(_mm_getcsr(), plain);

    // Processing flushes denormals whatever the caller's mode: a denormal-sized product
    // inside the chain comes out as zero. Check through the guard the chain uses.
    volatile float tiny = 1e-30f;
    {
        FloatModeGuard guard;
        volatile float product = tiny * 1e-10f;
        EXPECT_EQ(product, 0.0f);
    }
    volatile float product = tiny * 1e-10f;
    EXPECT_NE(product, 0.0f);

    // A caller that holds the mode and says so gets the samples of frames under their own
    // guards, and its mode back untouched.
    CMultiTubeFilCode own, held;
    for (CMultiTubeFilCode* a : {&own, &held}) {
        a->afterCreate();
        a->prepareStream();
    }
    long differing = 0;
    for (int n = 0; n < 4096; ++n) {
        const float x[2] = {0.5f * std::sin(0.01f * n), 0.25f * std::sin(0.013f * n)};
        float a[2], b[2];
        own.processFrame(x, a, 2, 2);
        {
            FloatModeGuard guard;
            held.floatModeHeld = true;
            held.processFrame(x, b, 2, 2);
            held.floatModeHeld = false;
        }
        differing += std::memcmp(a, b, sizeof a) != 0;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_FALSE(FloatModeGuard::active());
    _mm_setcsr(original);
#else
    GTEST_SKIP() << "no SSE control register on this target";
#endif
}

TEST(AmpConfiguration, ControlsThatActOnNothingLeaveTheOutputBitIdentical) {
    const auto left = testTone(5000, 196, 1500, 0.5);
    const auto right = testTone(left.size(), 247, 2200, 0.4);
    AmpHarness reference;
    const auto expected = reference.run(left, right);
    for (const ExpectedControl& e : kExpectedControls) {
        if (!e.inert)
            continue;
        SCOPED_TRACE(e.name);
        AmpHarness amp;
        amp.set(e.name, static_cast<float>(e.initial == e.high ? e.low : e.high));
        EXPECT_NE(amp.fx->readControlValue(static_cast<uint32_t>(e.tag)), static_cast<float>(e.initial));
        EXPECT_EQ(amp.run(left, right), expected);
    }
}

TEST(AmpConfiguration, EveryActingControlChangesTheOutput) {
    const auto left = testTone(5000, 196, 1500, 0.5);
    const auto right = testTone(left.size(), 247, 2200, 0.4);
    for (const ExpectedControl& e : kExpectedControls) {
        if (e.inert)
            continue;
        SCOPED_TRACE(e.name);
        const std::string name = e.name;
        // Context in which the control has something to act on.
        auto context = [&](AmpHarness& amp) {
            const bool miked = name.rfind("Mic", 0) == 0 || name == "Session";
            amp.set("Cab", miked ? 8.0f : 1.0f);
            if (name == "LeftRight")
                amp.set("StereoMono", 1);
        };
        AmpHarness reference, amp;
        context(reference);
        context(amp);
        float value = static_cast<float>(e.initial == e.high ? e.low : e.high);
        if (name == "Cab")
            value = 3;
        amp.set(e.name, value);
        EXPECT_NE(amp.run(left, right), reference.run(left, right));
    }
}

} // namespace

// Every filter of the amp's geometry runs the DSP core's tuned code (TunedShapes.h): the tone
// filters the sums with their partition count and block fixed at compile time, the cabinet the
// sums with its block fixed, and all of them transforms with their passes laid out at compile
// time. A change of geometry that leaves the tuned shapes behind fails here, not silently.
TEST(AmpConfiguration, EveryFilterOfTheGeometryRunsTunedCode) {
    for (int rate : {44100, 48000, 96000}) {
        SCOPED_TRACE(rate);
        AmpHarness amp(rate);
        // The block engines, which run in "Block". (The tails of the convolvers without delay
        // of "Zero" start two blocks into their kernels and take the general sums.)
        amp.fx->setLatencyMode(CMultiTubeFilCode::kBlockLatency);
        // Long enough for every partition of every kernel to be transformed, so that the sums
        // stop where the kernels end; the channels differ, so that both chains run.
        amp.run(testTone(8192, 220, 330, 0.1, rate), testTone(8192, 440, 660, 0.1, rate));
        const CMultiTubeFilCode& fx = *amp.fx;
        for (int ch = 0; ch < 2; ++ch) {
            const CPartitionedConvolver* tone[] = {&fx.m_pInputFilter[ch]->getEngine(),
                                                   &fx.m_pGainStageFilter[ch]->getEngine(),
                                                   &fx.m_pToneStackFilter[ch]->getEngine()};
            for (const CPartitionedConvolver* e : tone) {
                EXPECT_EQ(e->sumPath(), CPartitionStore::SumPath::FixedShape) << "B " << e->getB() << " channel " << ch;
                EXPECT_TRUE(transformLengthIsTuned(e->getB())) << e->getB();
            }
            const CPartitionedConvolver& cabinet = fx.m_pCabinet[ch]->getEngine();
            EXPECT_EQ(cabinet.sumPath(), CPartitionStore::SumPath::FixedBlock) << "B " << cabinet.getB();
            EXPECT_TRUE(transformLengthIsTuned(cabinet.getB())) << cabinet.getB();
        }
    }
}
