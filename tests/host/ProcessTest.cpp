// The processing bridge: bypass, zero-sample blocks, input sanitising, parameter delivery,
// special parameters, MIDI dispatch and meters.
#include "HostFixture.h"
#include "amp/MultiTubeFilCode.h"
#include "common/AmpDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace vst3;
using namespace doziza_amp;
using namespace doziza_effect;
using namespace testhost;

namespace {
struct Bridge : ::testing::Test {
    void SetUp() override {
        auto e = std::make_unique<LoggingEffect>();
        effect = e.get();
        p = new Processor(std::move(e));
        startUp(*p);
    }
    void TearDown() override {
        p->setActive(false);
        p->terminate();
        p->release();
    }
    Event noteOn(int32 offset, int16 pitch, float velocity) {
        Event e{};
        e.type = Event::kNoteOnEvent;
        e.sampleOffset = offset;
        e.noteOn.pitch = pitch;
        e.noteOn.velocity = velocity;
        return e;
    }
    Processor* p = nullptr;
    LoggingEffect* effect = nullptr;
};
} // namespace

namespace {
// A stereo amp at 48 kHz in blocks of 256, and what it puts out for a block of input.
struct AmpBypass : ::testing::Test {
    void SetUp() override {
        p = new Processor();
        startUp(*p);
    }
    void TearDown() override {
        p->setActive(false);
        p->terminate();
        p->release();
    }
    // One block; `bypass` < 0 leaves the switch alone.
    std::vector<float> run(const std::vector<float>& input, double bypass = -1, int channel = 0) {
        Block b(int32(input.size()));
        b.in[0] = b.in[1] = input;
        if (bypass >= 0)
            b.set(Vidi2DIZ3::kBypassId, bypass);
        p->process(b.data);
        lastMeters = b.outValue(51) + b.outValue(52) + b.outValue(53) + b.outValue(54);
        return b.out[size_t(channel)];
    }
    static std::vector<float> tone(int samples, int from) {
        std::vector<float> x(static_cast<size_t>(samples));
        for (int i = 0; i < samples; ++i)
            x[size_t(i)] = 0.5f * std::sin(0.0625f * float(from + i));
        return x;
    }
    Processor* p = nullptr;
    double lastMeters = 0;
};
} // namespace

// A bypassed impulse comes out exactly at the latency the plug-in reports, whichever the chain
// runs, and nothing else comes out; the meters read zero.
TEST_F(AmpBypass, TheDrySignalIsDelayedByTheReportedLatency) {
    // "Zero" (a new instance's mode) reports no delay; "Block" the one "Cab Sw" moves.
    for (bool block : {false, true}) {
        for (double cabSwitch : {0.0, 1.0}) {
            if (block) {
                ASSERT_EQ(kResultOk, loadBlockLatency(*p));
            }
            Block setting(0);
            setting.set(38, cabSwitch);
            p->process(setting.data);
            const uint32 latency = p->getLatencySamples();
            EXPECT_EQ(block ? blockLatency(cabSwitch == 0.0) : 0u, latency);
            const std::vector<float> silence(256, 0.f);
            run(silence, 1.0);
            run(silence); // the fade into the bypass is over
            std::vector<float> impulse(256, 0.f);
            impulse[10] = 0.75f;
            std::vector<float> out = run(impulse);
            for (int block = 0; block < 3; ++block) {
                const std::vector<float> more = run(silence);
                out.insert(out.end(), more.begin(), more.end());
            }
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(i == 10 + latency ? 0.75f : 0.f, out[i])
                    << "sample " << i << ", Cab Sw " << cabSwitch;
            EXPECT_EQ(0.0, lastMeters);
            run(silence, 0.0);
        }
    }
}

// Into the bypass and out of it, the output moves from one signal to the other through a mix
// whose dry share rises (falls) steadily over a few milliseconds; the chain comes back from
// silence rather than with the audio it held when it stopped.
TEST_F(AmpBypass, SwitchingCrossfadesAndTheChainReturnsFromItsResetState) {
    // Reference: the same amp never bypassed, for the processed signal.
    auto* reference = new Processor();
    startUp(*reference);
    // In "Block", where the chain's first samples are silence for its delay.
    for (Processor* q : {reference, p}) {
        ASSERT_EQ(kResultOk, loadBlockLatency(*q));
        Block apply(0); // the block that takes the state up
        q->process(apply.data);
    }
    auto wetOf = [&](const std::vector<float>& input) {
        Block b(int32(input.size()));
        b.in[0] = b.in[1] = input;
        reference->process(b.data);
        return b.out[0];
    };
    const int latency = int(p->getLatencySamples());
    int t = 0;
    for (; t < 8 * 256; t += 256)
        ASSERT_EQ(wetOf(tone(256, t)), run(tone(256, t))); // not bypassed: the chain's own output
    // Into the bypass: dry share g from out = wet + g (dry - wet), where the two differ enough.
    std::vector<float> share;
    for (int block = 0; block < 2; ++block, t += 256) {
        const std::vector<float> wet = wetOf(tone(256, t));
        const std::vector<float> out = run(tone(256, t), block == 0 ? 1.0 : -1);
        const std::vector<float> dry = tone(256, t - latency);
        for (size_t i = 0; i < 256; ++i) {
            const float lo = std::min(wet[i], dry[i]) - 1e-5f, hi = std::max(wet[i], dry[i]) + 1e-5f;
            ASSERT_TRUE(out[i] >= lo && out[i] <= hi) << "sample " << i << " leaves the two signals' span";
            if (std::fabs(dry[i] - wet[i]) > 0.05f)
                share.push_back((out[i] - wet[i]) / (dry[i] - wet[i]));
        }
        if (block == 1) {
            EXPECT_EQ(dry, out); // complete: the delayed dry signal alone
        }
    }
    ASSERT_GT(share.size(), 100u);
    EXPECT_LT(share.front(), 0.05f);
    EXPECT_GT(share.back(), 0.99f);
    for (size_t i = 1; i < share.size(); ++i)
        ASSERT_GE(share[i], share[i - 1] - 1e-3f) << "the dry share falls back at " << i;
    const size_t firstFull =
        size_t(std::find_if(share.begin(), share.end(), [](float g) { return g > 0.999f; }) - share.begin());
    EXPECT_GT(firstFull, share.size() / 4) << "a hard switch, not a fade";

    // Back from the bypass with silence in: the chain gives silence (it held the tone's tail).
    const std::vector<float> silence(256, 0.f);
    for (int block = 0; block < 4; ++block)
        run(silence);
    for (int block = 0; block < 8; ++block) {
        const std::vector<float> out = run(silence, block == 0 ? 0.0 : -1);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(0.f, out[i]) << "block " << block << " sample " << i;
    }
    // And with a tone in, it fades from the delayed dry signal into its own output.
    std::vector<float> out;
    for (int block = 0; block < 6; ++block, t += 256) {
        const std::vector<float> more = run(tone(256, t), block == 0 ? 1.0 : -1);
        if (block < 2)
            continue; // into the bypass
        out.insert(out.end(), more.begin(), more.end());
    }
    EXPECT_EQ(tone(256, t - 4 * 256 - latency), std::vector<float>(out.begin(), out.begin() + 256));
    std::vector<float> back;
    for (int block = 0; block < 8; ++block, t += 256) {
        const std::vector<float> more = run(tone(256, t), block == 0 ? 0.0 : -1);
        back.insert(back.end(), more.begin(), more.end());
    }
    // The dry signal holds for the latency, while the chain fills from silence.
    const int t0 = t - 8 * 256;
    for (int i = 0; i < latency; ++i)
        ASSERT_EQ(tone(1, t0 + i - latency)[0], back[size_t(i)]) << "sample " << i;
    float largestStep = 0.f;
    for (size_t i = 1; i < back.size(); ++i)
        largestStep = std::max(largestStep, std::fabs(back[i] - back[i - 1]));
    EXPECT_LT(largestStep, 0.2f) << "a click on the way back";
    reference->setActive(false);
    reference->terminate();
    reference->release();
}

TEST(AmpLatency, ReportedLatencyIsTheImpulseDelayWhenCabSwitchMovesOnlyByAutomation) {
    // "Zero" (a new instance's mode) and "Block", whose delay "Cab Sw" moves.
    for (bool block : {false, true}) {
        SCOPED_TRACE(block ? "Block" : "Zero");
        auto* p = block ? makeBlockLatencyProcessor() : new Processor();
        startUp(*p);
        const uint32 withCabinet = block ? blockLatency(true) : 0,
                     withoutCabinet = block ? blockLatency(false) : 0;
        EXPECT_EQ(withCabinet, p->getLatencySamples());
        EXPECT_EQ(int(withCabinet), impulseDelay(saveState(*p), 48000.));
        // Automation inside a block and a parameter flush: the controller never hears of either.
        for (double cabSwitch : {1.0, 0.0, 1.0}) {
            Block b(cabSwitch == 0.0 ? 0 : 64);
            b.set(38, cabSwitch);
            if (cabSwitch == 0.0) {
                b.data.numInputs = b.data.numOutputs = 0;
                b.data.inputs = b.data.outputs = nullptr;
            }
            p->process(b.data);
            const int delay = impulseDelay(saveState(*p), 48000.);
            EXPECT_EQ(int(cabSwitch != 0.0 ? withoutCabinet : withCabinet), delay);
            EXPECT_EQ(uint32(delay), p->getLatencySamples()) << "Cab Sw " << cabSwitch;
        }
        p->setActive(false);
        p->terminate();
        p->release();
    }
}

TEST(AmpLists, EveryListSoundsTheItemTheHostShows) {
    auto* p = new Processor();
    startUp(*p);
    CPlugIn& amp = *p->effect();
    int lists = 0;
    for (uint32 i = 0; i < amp.controlCount; ++i) {
        const CControlDesc* d = amp.controls.at(int32(i));
        if (!d || d->dataType != kDataEnum)
            continue;
        ++lists;
        const int32 steps = int32(d->highLimit - d->lowLimit);
        std::vector<double> values;
        for (int k = 0; k <= 200; ++k)
            values.push_back(k / 200.);
        for (int32 k = 0; k <= steps; ++k)
            values.push_back(double(k) / steps); // stored sessions hold these
        for (double v : values) {
            Block b(0);
            b.set(i, v);
            p->process(b.data);
            String128 shown;
            p->getParamStringByValue(i, v, shown);
            ASSERT_EQ(p->normalizedParamToPlain(i, v), double(amp.readControlValue(i)))
                << d->name << " at " << v << " shows " << utf16ToUtf8(shown);
        }
    }
    EXPECT_EQ(15, lists);
    p->setActive(false);
    p->terminate();
    p->release();
}

TEST(AmpProcessing, NonFiniteInputIsSilenceAndOutputStaysFinite) {
    auto* p = new Processor();
    startUp(*p);
    Block b(256);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int block = 0; block < 40; ++block) {
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 2; ++c)
                b.in[size_t(c)][size_t(i)] = (i % 5 == 0) ? bad[(i + c) % 3] : 0.3f;
        p->process(b.data);
        for (int c = 0; c < 2; ++c)
            for (float v : b.out[size_t(c)])
                ASSERT_TRUE(std::isfinite(v)) << "block " << block;
    }
    p->setActive(false);
    p->terminate();
    p->release();
}

TEST_F(Bridge, NonFiniteSamplesReachTheEffectAsZero) {
    Block b(4);
    b.in[0] = {std::nanf(""), 0.5f, std::numeric_limits<float>::infinity(), -0.25f};
    p->process(b.data);
    EXPECT_EQ((std::vector<float>{0.f, 1.f, 0.f, -0.5f}), b.out[0]);
}

TEST_F(Bridge, ZeroSampleBlockAppliesChangesAndWritesMeters) {
    Block b(0);
    b.set(0, 0.8);
    b.set(Vidi2DIZ3::kBypassId, 1.0);
    ASSERT_EQ(kResultOk, p->process(b.data));
    EXPECT_FLOAT_EQ(0.8f, effect->level_);
    EXPECT_TRUE(p->bypassed());
    EXPECT_EQ(0, effect->frames);
    b.reset();
    b.set(Vidi2DIZ3::kBypassId, 0.0);
    p->process(b.data);
    EXPECT_EQ(0.0, b.outValue(4)); // meter written even without frames
}

TEST_F(Bridge, ParameterFlushWithoutBuffersAppliesChangesAndTheSavedState) {
    // The shapes hosts use: no input bus at all, 0 samples with no buffers, and buses that
    // carry no channels (their buffers must stay untouched).
    for (int shape = 0; shape < 3; ++shape) {
        SCOPED_TRACE(shape);
        Block b(16);
        if (shape == 0) {
            b.data.numInputs = 0;
            b.data.inputs = nullptr;
        } else if (shape == 1) {
            b.data.numSamples = 0;
            b.data.numInputs = b.data.numOutputs = 0;
            b.data.inputs = b.data.outputs = nullptr;
        } else {
            b.inBus.numChannels = b.outBus.numChannels = 0;
            b.out[0].assign(16, 7.f);
        }
        const double level = 0.2 + 0.3 * shape;
        const bool bypass = shape == 0;
        b.set(0, level);
        b.set(Vidi2DIZ3::kBypassId, bypass ? 1.0 : 0.0);
        EXPECT_EQ(kResultOk, p->process(b.data));
        EXPECT_FLOAT_EQ(float(level), effect->level_);
        EXPECT_EQ(bypass, p->bypassed());
        EXPECT_EQ(0, effect->frames);
        EXPECT_EQ(std::vector<float>(16, shape == 2 ? 7.f : 0.f), b.out[0]);
        // The state a host saves next carries the flushed values (bypass after the 4 controls).
        const std::vector<uint8> state = saveState(*p);
        ASSERT_EQ(34u, state.size());
        float savedLevel;
        std::memcpy(&savedLevel, &state[8], 4);
        EXPECT_FLOAT_EQ(float(level), savedLevel);
        EXPECT_EQ(bypass ? 1 : 0, state[24]);
    }
}

TEST_F(Bridge, OnlyTheLastPointOfABlockIsDeliveredAndBypassDoesNotStopLaterChanges) {
    Block b(64);
    int32 q = 0, idx = 0;
    IParamValueQueue* mode = b.changes.addParameterData(1, q);
    mode->addPoint(0, 0.0, idx);
    mode->addPoint(10, 1.0, idx);
    mode->addPoint(40, 0.5, idx); // item 1 of A/B/C ... already 1: no notification
    b.set(Vidi2DIZ3::kBypassId, 1.0);
    b.set(2, 0.7); // "Count" 0..10 -> 7
    p->process(b.data);
    EXPECT_EQ(1u, effect->mode_);
    EXPECT_FALSE(effect->called("changed 11 0 0 0"));
    EXPECT_EQ(7, effect->count_);
    EXPECT_TRUE(p->bypassed());
}

TEST_F(Bridge, VoltOctaveValuesArriveOnTheControlsLinearScale) {
    Block b(8);
    const double normalized = p->plainParamToNormalized(3, 1000.);
    b.set(3, normalized);
    p->process(b.data);
    EXPECT_NEAR(1000.f, effect->freq_, 0.01f);
}

TEST_F(Bridge, SpecialParametersDriveTheEffect) {
    struct Case {
        ParamID id;
        double value;
        const char* call;
    };
    const Case cases[] = {
        {Vidi2DIZ3::kPitchBendId, 0.0, "bend 0 -8192 -1000 0"},
        {Vidi2DIZ3::kPitchBendId, 1.0, "bend 0 8191 1000 0"},
        {Vidi2DIZ3::kModWheelId, 0.5, "wheel 0 63 0 0"},
        {Vidi2DIZ3::kMidiVolId, 1.0, "midi 0 176 7 127"},
        {Vidi2DIZ3::kMidiPanId, 0.5, "midi 0 176 10 63"},
        {Vidi2DIZ3::kExpressionId, 0.25, "midi 0 176 11 31"},
        {Vidi2DIZ3::kSustainId, 0.6, "midi 0 176 64 127"},
        {Vidi2DIZ3::kSustainId, 0.4, "midi 0 176 64 0"},
        {Vidi2DIZ3::kChannelPressureId, 1.0, "midi 0 208 127 0"},
        {Vidi2DIZ3::kAllNotesOffId, 1.0, "off 0 0 0 1"},
        {Vidi2DIZ3::kButton1Id, 1.0, "button 0 0 0 0"},
        {Vidi2DIZ3::kButton1Id + 2, 1.0, "button 2 0 0 0"},
    };
    for (const Case& c : cases) {
        effect->calls.clear();
        Block b(4);
        b.set(c.id, c.value);
        p->process(b.data);
        EXPECT_TRUE(effect->called(c.call)) << c.call;
        // A button press is no control change: the effect's meter ID 50 never hears of one.
        for (const std::string& call : effect->calls)
            EXPECT_NE(0u, call.rfind("changed", 0)) << c.call << ": " << call;
    }
}

TEST_F(Bridge, EventsAreDispatchedBeforeTheirFrame) {
    Block b(16);
    Event a = noteOn(3, 60, 1.0f), c = noteOn(3, 64, 0.5f), late = noteOn(9, 67, 1.0f);
    b.events.addEvent(a);
    b.events.addEvent(c);
    b.events.addEvent(late);
    p->process(b.data);
    EXPECT_TRUE(effect->called("on 0 60 127 3")); // before frame 3 (3 frames done)
    EXPECT_TRUE(effect->called("on 0 64 63 3"));
    EXPECT_TRUE(effect->called("on 0 67 127 9"));
}

TEST_F(Bridge, OutOfOrderEventStopsTheRestOfTheBlock) {
    Block b(16);
    Event first = noteOn(8, 60, 1.f), earlier = noteOn(2, 62, 1.f), after = noteOn(12, 64, 1.f);
    b.events.addEvent(first);
    b.events.addEvent(earlier);
    b.events.addEvent(after);
    p->process(b.data);
    EXPECT_TRUE(effect->called("on 0 60 127 8"));
    EXPECT_FALSE(effect->called("on 0 62 127 8"));
    EXPECT_FALSE(effect->called("on 0 64 127 12"));
}

TEST_F(Bridge, RawMidiChordCarrier) {
    const char16_t tag[] = u"ZUZIDEVU";
    const char16_t other[] = u"SOMETHING";
    struct Case {
        const char16_t* text;
        int16 status, data1;
        uint16 data2;
        const char* call;
    };
    const Case cases[] = {
        {tag, 176, 1, 99, "wheel 2 99 0 0"},        {tag, 176, 123, 0, "off 2 0 0 1"},
        {tag, 248, 0, 0, "clock 0 0 0 0"},          {tag, 224, 0, 0, "bend 2 -8192 -1000 0"},
        {tag, 224, 127, 127, "bend 2 8191 1000 0"},
    };
    for (const Case& c : cases) {
        effect->calls.clear();
        Block b(4);
        Event e{};
        e.type = Event::kChordEvent;
        e.chord.root = 2;
        e.chord.bassNote = c.status;
        e.chord.mask = c.data1;
        e.chord.textLen = c.data2;
        e.chord.text = c.text;
        b.events.addEvent(e);
        p->process(b.data);
        EXPECT_TRUE(effect->called(c.call)) << c.call;
    }
    effect->calls.clear();
    Block b(4);
    Event e{};
    e.type = Event::kChordEvent;
    e.chord.bassNote = 176;
    e.chord.mask = 1;
    e.chord.text = other;
    b.events.addEvent(e);
    e.chord.text = tag;
    e.chord.mask = 74; // another controller: only with passAllMidi
    b.events.addEvent(e);
    p->process(b.data);
    EXPECT_TRUE(effect->calls.empty());
}

TEST_F(Bridge, MetersCarryTheMeterVariable) {
    Block b(8);
    b.in[0].assign(8, -0.5f);
    p->process(b.data);
    EXPECT_DOUBLE_EQ(0.5, b.outValue(4));
}

TEST_F(Bridge, HostTimingReachesTheEffect) {
    Block b(10);
    ProcessContext ctx{};
    ctx.projectTimeSamples = (int64(1) << 32) + 480;
    ctx.tempo = 133;
    ctx.timeSigNumerator = 7;
    ctx.timeSigDenominator = 8;
    b.data.processContext = &ctx;
    p->process(b.data);
    EXPECT_EQ(490u, effect->hostInfo.samplePosition); // low 32 bits, then one per frame
    EXPECT_DOUBLE_EQ(133., effect->hostInfo.tempo);
    EXPECT_FLOAT_EQ(7.f, effect->hostInfo.timeSigNumerator);
    EXPECT_EQ(8, effect->hostInfo.timeSigDenominator);
    b.data.processContext = nullptr;
    p->process(b.data);
    EXPECT_DOUBLE_EQ(133., effect->hostInfo.tempo); // kept without a context
}

TEST_F(Bridge, BrokenHostValuesAreIgnoredOrClamped) {
    Block b(4);
    b.set(0, std::nan(""));
    b.set(2, 1.7);
    p->process(b.data);
    EXPECT_FLOAT_EQ(0.5f, effect->level_);
    EXPECT_EQ(10, effect->count_);
}

TEST_F(Bridge, MonoBusesProcessOneChannel) {
    p->setActive(false);
    SpeakerArrangement mono[1] = {SpeakerArr::kMono}, monoOut[1] = {SpeakerArr::kMono};
    ASSERT_EQ(kResultOk, p->setBusArrangements(mono, 1, monoOut, 1));
    p->setActive(true);
    Block b(3, 1);
    b.in[0] = {0.1f, -0.2f, 0.3f};
    p->process(b.data);
    EXPECT_EQ((std::vector<float>{0.2f, -0.4f, 0.6f}), b.out[0]);
    b.reset();
    b.set(Vidi2DIZ3::kBypassId, 1.0);
    for (int block = 0; block < 100; ++block) { // through the crossfade
        p->process(b.data);
        b.reset();
    }
    EXPECT_EQ(b.in[0], b.out[0]); // the effect reports no latency
}

// Buses whose channel count or channel pointers fall short of the arrangement: the plug-in reads
// and writes only the channels the host really handed over, and still applies the block's changes.
TEST_F(Bridge, NeverTouchesAChannelTheHostDidNotHandOver) {
    struct Case {
        const char* name;
        int32 inChannels, outChannels;
        bool nullSecondIn, nullSecondOut, nullFirstOut;
        bool firstWritten, secondWritten;
    };
    const Case cases[] = {
        {"0 output channels, arrays given", 2, 0, false, false, false, false, false},
        {"0 input channels, arrays given", 0, 2, false, false, false, false, false},
        {"second input channel null", 2, 2, true, false, false, true, false},
        {"second output channel null", 2, 2, false, true, false, true, false},
        {"first output channel null", 2, 2, false, false, true, false, false},
        {"one output channel of two", 2, 1, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block b(8);
        for (int ch = 0; ch < 2; ++ch) {
            std::fill(b.in[size_t(ch)].begin(), b.in[size_t(ch)].end(), 0.25f);
            std::fill(b.out[size_t(ch)].begin(), b.out[size_t(ch)].end(), 7.f); // untouched marker
        }
        b.inBus.numChannels = c.inChannels;
        b.outBus.numChannels = c.outChannels;
        if (c.nullSecondIn)
            b.inPtr[1] = nullptr;
        if (c.nullSecondOut)
            b.outPtr[1] = nullptr;
        if (c.nullFirstOut)
            b.outPtr[0] = nullptr;
        b.set(0, 0.125); // "Level"
        EXPECT_EQ(kResultOk, p->process(b.data));
        EXPECT_FLOAT_EQ(0.125f, effect->level_); // the changes still apply
        EXPECT_EQ(c.firstWritten, b.out[0][0] != 7.f);
        EXPECT_EQ(c.secondWritten, b.out[1][0] != 7.f);
    }
}

// The amp owns its delay: in "Block" it adds up its filters' own delays, so other partition
// blocks change every reported delay (with and without the cabinet) and the measured one alike;
// in "Zero" every geometry answers in the same sample.
TEST(AmpLatency, FollowsTheFiltersBlockSizes) {
    struct Case {
        AmpGeometry geometry;
        uint32 withCabinet, withoutCabinet;
    };
    const Case cases[] = {
        {{2048, 64, 32}, 3 * 127 + 63, 3 * 127},
        {{2048, 32, 16}, 3 * 63 + 31, 3 * 63},
        {{2048, 128, 64}, 3 * 255 + 127, 3 * 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.geometry.toneBlock);
        auto makeZero = [&] { return new Processor(std::make_unique<CMultiTubeFilCode>(c.geometry)); };
        Processor* zero = makeZero();
        startUp(*zero);
        EXPECT_EQ(0u, zero->getLatencySamples());
        EXPECT_EQ(0, impulseDelay(saveState(*zero), 48000., makeZero));
        zero->setActive(false);
        zero->terminate();
        zero->release();
        auto make = [&] { return makeBlockLatencyProcessor(c.geometry); };
        Processor* p = make();
        startUp(*p);
        EXPECT_EQ(c.withCabinet, p->getLatencySamples());
        EXPECT_EQ(int(c.withCabinet), impulseDelay(saveState(*p), 48000., make));
        Block b(16);
        b.set(38, 1.0); // "Cab Sw" ON skips the cabinet
        p->process(b.data);
        EXPECT_EQ(c.withoutCabinet, p->getLatencySamples());
        EXPECT_EQ(int(c.withoutCabinet), impulseDelay(saveState(*p), 48000., make));
        p->setActive(false);
        p->terminate();
        p->release();
    }
}

// Silence costs nothing: after a burst, exact silence lasts until every filter and stage of the
// amp holds exact zeros (the 5 Hz recursive filters take tens of seconds to decay to zero under
// flush-to-zero); the amp then sleeps, its output flagged silent, and the first sample that is
// not silent wakes it with the very output of an amp that never slept. Blocks of 100 samples
// against the filters' 64 and 32, and bursts starting at several places of a block.
TEST(AmpSilence, SleepsThroughSilenceAndWakesBitIdenticalAtAnyBlockPhase) {
    constexpr int32 kBlock = 100;
    for (int32 phase : {0, 37, 99}) {
        SCOPED_TRACE(phase);
        auto* p = new Processor();
        startUp(*p, true, kBlock);
        CMultiTubeFilCode reference; // prepared as the binding prepares its amp, never asleep
        reference.afterCreate();
        reference.sampleRate = 48000;
        reference.prepareStream();
        reference.prepareStream();
        long frame = 0, mismatches = 0, sleepingBlocks = 0, flaggedNonZero = 0;
        auto block = [&](const std::function<float(long)>& x) {
            Block b(kBlock);
            for (int32 i = 0; i < kBlock; ++i)
                b.in[0][size_t(i)] = b.in[1][size_t(i)] = x(frame + i);
            b.outBus.silenceFlags = 0x5A; // whatever the host left there
            p->process(b.data);
            std::vector<float> r[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
            const float* in[2] = {b.in[0].data(), b.in[1].data()};
            float* out[2] = {r[0].data(), r[1].data()};
            reference.processRun(in, out, 2, kBlock);
            for (int c = 0; c < 2; ++c) {
                mismatches += std::memcmp(r[c].data(), b.out[size_t(c)].data(), kBlock * sizeof(float)) != 0;
                for (float v : b.out[size_t(c)])
                    flaggedNonZero += b.outBus.silenceFlags == 3 && v != 0.f;
            }
            frame += kBlock;
            return b.outBus.silenceFlags;
        };
        auto burst = [](long start) {
            return [start](long n) {
                return n < start ? 0.f
                                 : 0.3f * std::sin(0.05f * float(n - start) + 0.5f) *
                                       std::exp(-float(n - start) / 20000.f);
            };
        };
        const auto silence = [](long) { return 0.f; };
        for (int k = 0; k < 100; ++k)
            block(burst(0));
        EXPECT_EQ(0u, block(burst(0)));
        // Silence until the amp sleeps (at most 90 s).
        while (frame < 90 * 48000 && block(silence) != 3)
            ;
        ASSERT_LT(frame, 90 * 48000) << "never fell asleep";
        RecordProperty("asleep after (frames)", std::to_string(frame));
        for (int k = 0; k < 300; ++k)
            sleepingBlocks += block(silence) == 3;
        EXPECT_EQ(300, sleepingBlocks);
        // The wake, inside a block, and the burst that follows.
        const long start = frame + phase;
        EXPECT_EQ(0u, block(burst(start)));
        for (int k = 0; k < 200; ++k)
            block(burst(start));
        EXPECT_EQ(0, mismatches);
        EXPECT_EQ(0, flaggedNonZero);
        p->setActive(false);
        p->terminate();
        p->release();
    }
}

// A channel the host flags silent is read as silence whatever its buffer holds.
TEST_F(Bridge, InputChannelsFlaggedSilentReadAsZeros) {
    Block b(4);
    b.in[0] = {0.5f, 0.5f, 0.5f, 0.5f};
    b.in[1] = {0.25f, 0.25f, 0.25f, 0.25f};
    b.inBus.silenceFlags = 1; // channel 0
    p->process(b.data);
    EXPECT_EQ((std::vector<float>{0.f, 0.f, 0.f, 0.f}), b.out[0]);
    EXPECT_EQ((std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}), b.out[1]);
}
