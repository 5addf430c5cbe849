// Set-up of the amp's Processor as a host sees it: parameters, units and presets, buses,
// MIDI mapping, tail and latency.
#include "HostFixture.h"

#include "amp/MultiTubeFilCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vst3;
using namespace doziza_amp;
using namespace doziza_effect;
using namespace testhost;

namespace {
// Fixture: each test gets its own Processor, started by startUp(*p, false), with handler attached
// so that later restartComponent calls can be counted; TearDown terminates before it releases, and
// release is the last use of p.
struct AmpProcessor : ::testing::Test {
    void SetUp() override {
        p = new Processor();
        startUp(*p, false);
        p->setComponentHandler(&handler);
    }
    void TearDown() override {
        p->terminate();
        p->release();
    }
    // Reports a failed getParameterInfo as a non-fatal failure and still returns the zeroed
    // struct, so a refused index shows up as id 0 in the comparisons below.
    ParameterInfo info(int32 index) {
        ParameterInfo i{};
        EXPECT_EQ(kResultOk, p->getParameterInfo(index, i));
        return i;
    }
    Processor* p = nullptr;
    RecordingHandler handler;
};
} // namespace

// The ids 0 to 54 come first, then 20 special ids in a fixed order, so the count is 75; inserting
// or moving any parameter breaks this list.
TEST_F(AmpProcessor, RegistersControlsMetersThenSpecialParametersInOrder) {
    std::vector<ParamID> expected;
    for (ParamID id = 0; id <= 54; ++id)
        expected.push_back(id);
    for (ParamID id : {32773u, 32774u, 32768u, 32769u, 32770u, 2056u, 2048u, 2050u, 2051u, 2049u, 2052u,
                       2054u, 2053u, 2055u, 32784u, 32785u, 32786u, 32787u, 32788u, 0x70727374u})
        expected.push_back(id);
    ASSERT_EQ(int32(expected.size()), p->getParameterCount());
    for (int32 i = 0; i < p->getParameterCount(); ++i)
        EXPECT_EQ(expected[size_t(i)], info(i).id) << "index " << i;

    // The preset list is the last parameter: 11 steps means 12 programs, matching programCount in
    // the unit test.
    const ParameterInfo presets = info(p->getParameterCount() - 1);
    EXPECT_EQ("Factory Presets", title(presets));
    EXPECT_EQ(11, presets.stepCount);
    EXPECT_EQ(ParameterInfo::kIsList | ParameterInfo::kIsProgramChange, presets.flags);
}

// Each index is a position, not an id: it equals the id only up to 54, and after that the order
// above applies, e.g. index 61 is 2048 and index 66 is 2054.
TEST_F(AmpProcessor, ParameterTitlesFlagsAndSteps) {
    struct Case {
        int32 index;
        const char* title;
        int32 flags;
        int32 steps;
    };
    const int32 automate = ParameterInfo::kCanAutomate;
    const Case cases[] = {
        {0, "Gain", automate, 0},
        {13, "TS Freq", automate, 0},
        {25, "Cab", automate | ParameterInfo::kIsList, 11},
        {38, "Cab Sw", automate | ParameterInfo::kIsList, 1},
        {51, "InL", ParameterInfo::kIsReadOnly, 0},
        {55, "VectorJoystick X", automate, 0},
        {57, "B1", automate, 0},
        {60, "Bypass", automate | ParameterInfo::kIsBypass, 0},
        {61, "PitchBend", automate, 0},
        {66, "MIDI Channel Pressure", automate, 0},
    };
    for (const Case& c : cases) {
        const ParameterInfo i = info(c.index);
        EXPECT_EQ(c.title, title(i)) << c.index;
        EXPECT_EQ(c.flags, i.flags) << c.title;
        // A list's stepCount is its item count minus one: "Cab" has 12 items, and "Cab Sw" has
        // two.
        EXPECT_EQ(c.steps, i.stepCount) << c.title;
        // Unit 0 is the one getUnitInfo(1) reports with parent -1 and the preset list, so every
        // checked parameter sits directly under it.
        EXPECT_EQ(0, i.unitId) << c.title;
    }
    String128 text;
    // The normalized value goes back through getParamStringByValue, so this checks both the
    // initial plain value and the two-decimal formatting.
    ASSERT_EQ(kResultOk, p->getParamStringByValue(13, p->getParamNormalized(13), text));
    EXPECT_EQ("420.00", utf16ToUtf8(text)); // "TS Freq" at its initial value, 2 decimals
}

TEST_F(AmpProcessor, UnitsAndFactoryPresetList) {
    // Unit index and unit id differ: index 0 holds the unit with id 1 ("RootUnit", parent 0), and
    // index 1 holds id 0 with no parent.
    ASSERT_EQ(2, p->getUnitCount());
    UnitInfo u{};
    ASSERT_EQ(kResultOk, p->getUnitInfo(0, u));
    EXPECT_EQ(1, u.id);
    EXPECT_EQ(0, u.parentUnitId);
    EXPECT_EQ("RootUnit", utf16ToUtf8(u.name));
    ASSERT_EQ(kResultOk, p->getUnitInfo(1, u));
    EXPECT_EQ(0, u.id);
    EXPECT_EQ(-1, u.parentUnitId);
    EXPECT_EQ(0x70727374, u.programListId);

    ASSERT_EQ(1, p->getProgramListCount());
    ProgramListInfo list{};
    ASSERT_EQ(kResultOk, p->getProgramListInfo(0, list));
    EXPECT_EQ(12, list.programCount);
    EXPECT_EQ("Presets", utf16ToUtf8(list.name));
    // There is only one program list, so index 1 is refused.
    EXPECT_EQ(kResultFalse, p->getProgramListInfo(1, list));
    String128 name;
    ASSERT_EQ(kResultOk, p->getProgramName(0x70727374, 1, name));
    EXPECT_EQ("Drums", utf16ToUtf8(name));
    // Program names are looked up by list id, and any id but the preset list's is refused.
    EXPECT_EQ(kResultFalse, p->getProgramName(7, 1, name));
}

TEST_F(AmpProcessor, MidiControllerAssignments) {
    // Controllers 128 and 129 map to 2054 and 2048, the ids the titles test shows as "MIDI Channel
    // Pressure" and "PitchBend".
    const std::pair<int16, ParamID> fixed[] = {{1, 2049},  {7, 2050},   {10, 2051},  {11, 2052},
                                               {64, 2053}, {123, 2055}, {128, 2054}, {129, 2048}};
    for (auto [controller, expected] : fixed) {
        ParamID id = 0;
        // The fixed table is asked on bus 0, channel 3.
        EXPECT_EQ(kResultOk, p->getMidiControllerAssignment(0, 3, controller, id)) << controller;
        EXPECT_EQ(expected, id) << controller;
    }
    ParamID id = 99;
    EXPECT_EQ(kResultFalse, p->getMidiControllerAssignment(0, 0, 20, id));
    // On kResultFalse the out id is cleared to 0 rather than left at 99, so a caller never reads a
    // stale id.
    EXPECT_EQ(0u, id);
    // Only event bus 0 exists, so bus 1 is refused even for a mapped controller.
    EXPECT_EQ(kResultFalse, p->getMidiControllerAssignment(1, 0, 1, id));
}

TEST_F(AmpProcessor, TailBusesAndArrangements) {
    EXPECT_EQ(24000u, p->getTailSamples()); // 500 ms at 48 kHz
    EXPECT_EQ(1, p->getBusCount(kAudio, kInput));
    EXPECT_EQ(1, p->getBusCount(kAudio, kOutput));
    EXPECT_EQ(1, p->getBusCount(kEvent, kInput));
    BusInfo bus{};
    ASSERT_EQ(kResultOk, p->getBusInfo(kAudio, kInput, 0, bus));
    EXPECT_EQ("AudioInput", utf16ToUtf8(bus.name));
    ASSERT_EQ(kResultOk, p->getBusInfo(kEvent, kInput, 0, bus));
    EXPECT_EQ(16, bus.channelCount);

    struct Case {
        SpeakerArrangement in, out;
        tresult result;
    };
    const Case cases[] = {{SpeakerArr::kMono, SpeakerArr::kMono, kResultOk},
                          {SpeakerArr::kStereo, SpeakerArr::kStereo, kResultOk},
                          {SpeakerArr::kMono, SpeakerArr::kStereo, kResultFalse},
                          {0x3F, 0x3F, kResultFalse}};
    for (const Case& c : cases) {
        // Input and output must match and be mono or stereo; a mono-to-stereo pair and the 0x3F
        // arrangement are both refused.
        SpeakerArrangement in[1] = {c.in}, out[1] = {c.out};
        EXPECT_EQ(c.result, p->setBusArrangements(in, 1, out, 1)) << c.in << "/" << c.out;
    }
    SpeakerArrangement in[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo}, out[1] = {SpeakerArr::kStereo};
    EXPECT_EQ(kResultFalse, p->setBusArrangements(in, 2, out, 1)); // an auxiliary input is refused
    SpeakerArrangement arr = 0;
    // The stereo/stereo case was the last accepted, and the later refusals must not have touched
    // it.
    p->getBusArrangement(kOutput, 0, arr);
    EXPECT_EQ(SpeakerArr::kStereo, arr); // the refused sets left the last accepted one
    EXPECT_EQ(kResultFalse, p->canProcessSampleSize(kSample64));
    // A sample rate of 0 is refused, and a 64-bit set-up is refused even at a valid rate, in line
    // with canProcessSampleSize.
    ProcessSetup broken{kRealtime, kSample32, 256, 0.};
    EXPECT_NE(kResultOk, p->setupProcessing(broken));
    ProcessSetup wide{kRealtime, kSample64, 256, 44100.};
    EXPECT_NE(kResultOk, p->setupProcessing(wide));
    EXPECT_EQ(24000u, p->getTailSamples()); // the 48 kHz set-up stays
}

TEST_F(AmpProcessor, SampleRatesOutsideTheServedRangeAreRefusedAndEveryOtherOneGivesFiniteOutput) {
    const double infinity = std::numeric_limits<double>::infinity();
    // The edges lie just outside the accepted range: 7999 and 768001 are refused while 8000 and
    // 768000 pass, and NaN and infinity fail the range test too.
    const double refused[] = {0., -48000., std::nan(""), infinity, 1., 10., 1000., 7999., 768001., 1e6, 1e7};
    for (double rate : refused) {
        ProcessSetup setup{kRealtime, kSample32, 512, rate};
        EXPECT_EQ(kResultFalse, p->setupProcessing(setup)) << rate;
        EXPECT_EQ(24000u, p->getTailSamples()) << rate; // the 48 kHz set-up stays
    }
    // A hot setting: Trim, "Push 2", "PA Push" and "Volume" at their maximum.
    for (ParamID id : {24u, 2u, 48u, 12u})
        p->setParamNormalized(id, 1.);
    // A zero-sample block only carries the parameter changes to the effect.
    Block hot(0);
    for (ParamID id : {24u, 2u, 48u, 12u})
        hot.set(id, 1.);
    p->process(hot.data);
    const double accepted[] = {8000.,  11025.,  16000.,  22050.,  32000.,  44100.,  48000., 88200.,
                               96000., 176400., 192000., 352800., 384000., 705600., 768000.};
    for (double rate : accepted) {
        ProcessSetup setup{kRealtime, kSample32, 512, rate};
        ASSERT_EQ(kResultOk, p->setupProcessing(setup)) << rate;
        // The tail is half a second, truncated: at 11025 Hz that is 5512 samples.
        EXPECT_EQ(uint32(rate / 2), p->getTailSamples()) << rate;
        // Activation follows each accepted set-up, and deactivation ends each pass so that the
        // next setupProcessing is made while inactive.
        p->setActive(true);
        Block b(512);
        uint32_t noise = 1;
        long nonFinite = 0;
        for (int block = 0; block < 40; ++block) {
            for (int i = 0; i < 512; ++i)
                for (int c = 0; c < 2; ++c) {
                    // A 32-bit linear congruential generator, wrapping modulo 2^32, with seed 1
                    // gives the same input on every run; after the signed cast, dividing by 2^31
                    // maps it into [-1, 1).
                    noise = noise * 1664525u + 1013904223u;
                    b.in[size_t(c)][size_t(i)] = float(int32_t(noise)) / 2147483648.f;
                }
            p->process(b.data);
            for (int c = 0; c < 2; ++c)
                for (float v : b.out[size_t(c)])
                    nonFinite += std::isfinite(v) ? 0 : 1;
        }
        // 40 blocks of 512 frames on two channels make 40960 samples per rate, and every one must
        // be finite.
        EXPECT_EQ(0, nonFinite) << rate;
        p->setActive(false);
    }
}

TEST_F(AmpProcessor, LatencyFollowsTheModeAndCabSwitchAndIsReportedAtTheIdleTick) {
    p->setActive(true);
    EXPECT_EQ(0u, p->getLatencySamples()); // "Zero", a new instance's mode
    Block b(32);
    b.set(doziza_amp::amp_control::kLatencyParameter, 1.0); // "Block"
    p->process(b.data);
    // The latency change is taken up inside process(), but the restart waits for onIdle so the
    // host is never called back from its own call.
    EXPECT_TRUE(handler.restarts.empty()); // never from inside a host call
    p->onIdle();
    EXPECT_EQ(1, handler.count(kLatencyChanged));
    EXPECT_EQ(blockLatency(true), p->getLatencySamples());
    // The block is cleared before each new change so that it carries only the value set after it.
    b.reset();
    b.set(38, 1.0); // "Cab Sw" ON skips the cabinet
    p->process(b.data);
    // Processing alone still sends nothing; the second restart comes only with the next idle tick.
    EXPECT_EQ(1, handler.count(kLatencyChanged));
    p->onIdle();
    EXPECT_EQ(2, handler.count(kLatencyChanged));
    EXPECT_EQ(blockLatency(false), p->getLatencySamples());
    p->onIdle();
    // A tick with the latency unchanged sends no restart.
    EXPECT_EQ(2, handler.count(kLatencyChanged)); // no change, no restart
    b.reset();
    b.set(38, 0.0);
    p->process(b.data);
    p->onIdle();
    // blockLatency(true) pairs with the cabinet running and blockLatency(false) with "Cab Sw" on.
    EXPECT_EQ(blockLatency(true), p->getLatencySamples());
    EXPECT_EQ(3, handler.count(kLatencyChanged));
}

// A host that takes its time to read the latency after a restart is told once per change, not
// on every idle tick until it reads; a change back to what it read needs no restart at all.
TEST_F(AmpProcessor, ALatencyChangeIsAnnouncedOnceWhenTheHostDoesNotReadIt) {
    ASSERT_EQ(kResultOk, loadBlockLatency(*p)); // "Block", whose delay "Cab Sw" moves
    p->setActive(true);
    EXPECT_EQ(blockLatency(true), p->getLatencySamples());
    Block b(32);
    auto cabSwitch = [&](double v) {
        b.reset();
        b.set(38, v);
        p->process(b.data);
    };
    cabSwitch(1.0);
    // RecordingHandler never reads the latency, yet five ticks still give a single restart.
    for (int tick = 0; tick < 5; ++tick)
        p->onIdle();
    EXPECT_EQ(1, handler.count(kLatencyChanged));
    cabSwitch(0.0); // back to the delay the host read: nothing to tell
    p->onIdle();
    EXPECT_EQ(1, handler.count(kLatencyChanged));
    cabSwitch(1.0); // a new change away from it
    p->onIdle();
    // Two ticks after a fresh change still count as one restart.
    p->onIdle();
    EXPECT_EQ(2, handler.count(kLatencyChanged));
    EXPECT_EQ(blockLatency(false), p->getLatencySamples());
}

TEST_F(AmpProcessor, LatencyIsTheDelayOfTheSettingsTheEffectRuns) {
    ASSERT_EQ(kResultOk, loadBlockLatency(*p)); // "Block", whose delay "Cab Sw" moves
    // A controller-side value alone does not reach the effect: the delay stays.
    p->setParamNormalized(38, 1.0);
    EXPECT_EQ(blockLatency(true), p->getLatencySamples());
    // The host delivers it in a block: now the cabinet is skipped.
    Block b(32);
    b.set(38, 1.0);
    p->process(b.data);
    EXPECT_EQ(blockLatency(false), p->getLatencySamples());
    // A preset applied while inactive moves it at once (preset 0 runs the cabinet).
    const ParamID prst = Vidi2DIZ3::kPresetListId;
    // The processor is never activated here, so the preset reaches the effect at once, with no
    // block and no idle tick.
    p->setParamNormalized(prst, p->plainParamToNormalized(prst, 0));
    EXPECT_EQ(blockLatency(true), p->getLatencySamples());
}

TEST_F(AmpProcessor, PresetSelectsEveryControlAndRestartsOnceAtTheIdleTick) {
    // The cast holds only for the default Processor, whose effect is the amp.
    auto* amp = static_cast<CMultiTubeFilCode*>(p->effect());
    const ParamID prst = 0x70727374;
    ASSERT_EQ(kResultOk, p->setParamNormalized(prst, p->plainParamToNormalized(prst, 2)));
    EXPECT_TRUE(handler.restarts.empty());
    p->onIdle();
    EXPECT_EQ(1, handler.count(kParamValuesChanged));
    for (uint32 i = 0; i < amp->controlCount; ++i) {
        const CControlDesc* d = amp->controls.at(int32(i));
        if (d->controlType == 103)
            continue;
        const float preset = float(d->presetValues[2]);
        // The host's view is the plain value of the controller-side parameter, checked against the
        // preset to within 0.1 % of the control's range.
        const double hostPlain = p->normalizedParamToPlain(i, p->getParamNormalized(i));
        EXPECT_NEAR(preset, hostPlain, 1e-3 * (d->highLimit - d->lowLimit)) << d->name;
        // Inactive: the values reach the effect at once (smoothed ones as their target).
        const float actual = d->smoothEnabled ? d->smoothTarget : amp->readControlValue(i);
        const float expected =
            d->dataType == kDataEnum || d->dataType == kDataInt ? std::floor(preset + 0.5f) : preset;
        EXPECT_NEAR(expected, actual, 1e-4f * (d->highLimit - d->lowLimit)) << d->name;
    }
}

TEST(ProcessorWithoutPresets, HasOnlyTheRootUnitAndNoPresetList) {
    auto effect = std::make_unique<LoggingEffect>();
    // With the preset names cleared, the second unit and the program list parameter disappear.
    effect->presetNames = {};
    auto* p = new Processor(std::move(effect));
    startUp(*p, false);
    EXPECT_EQ(1, p->getUnitCount());
    EXPECT_EQ(0, p->getProgramListCount());
    for (int32 i = 0; i < p->getParameterCount(); ++i) {
        ParameterInfo info{};
        p->getParameterInfo(i, info);
        EXPECT_NE(0x70727374u, info.id);
        EXPECT_NE(32769u, info.id); // the empty button name creates no parameter
    }
    // "Mode" starts on item B: the list parameter declares that, not its first item.
    ParameterInfo mode{};
    p->getParameterInfo(1, mode);
    // Both the declared default and the current value must sit at 0.5, item B's position, rather
    // than at 0, the first item's.
    EXPECT_DOUBLE_EQ(0.5, mode.defaultNormalizedValue);
    EXPECT_DOUBLE_EQ(0.5, p->getParamNormalized(1));
    ParamID id = 0;
    // Unlike the amp, this effect learns controller 20 on channel 0.
    EXPECT_EQ(kResultOk, p->getMidiControllerAssignment(0, 0, 20, id));
    // Several controls learned 20, and the last one registered wins.
    EXPECT_EQ(2u, id); // last control that learned 20
    EXPECT_EQ(kResultOk, p->getMidiControllerAssignment(0, 0, 64, id));
    // Controller 64 keeps the same id as in the amp's fixed table.
    EXPECT_EQ(2053u, id);
    p->terminate();
    p->release();
}
