// The binding's parameter classes and its two helpers for the effect: the sample-accurate
// update queue and the pull-style MIDI event list.
#include "HostFixture.h"
#include "host/HostParameters.h"
#include "host/MidiEventList.h"
#include "host/ParamUpdateQueue.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vst3;
using namespace testhost;
using namespace Vidi2DIZ3;

// The meter starts at full scale and prints 20·log10 of the value to three decimals: 0.5 gives
// -6.021 and 0.1 gives -20.000. Both 0.0001 (-80 dB) and 0 print the same floor text. Typed text
// is refused.
TEST(PeakParameter, DecibelTexts) {
    PeakParameter peak(ParameterInfo::kIsReadOnly, 51, u"InL");
    EXPECT_DOUBLE_EQ(1.0, peak.getNormalized());
    const std::pair<double, const char*> cases[] = {
        {1.0, "0.000"}, {0.5, "-6.021"}, {0.1, "-20.000"}, {0.0001, "-\xE2\x88\x9E"}, {0.0, "-\xE2\x88\x9E"}};
    for (auto [value, text] : cases) {
        String128 out;
        peak.toString(value, out);
        EXPECT_EQ(text, utf16ToUtf8(out)) << value;
    }
    double n = 0.25;
    EXPECT_FALSE(peak.fromString(u"-6", n));
    EXPECT_EQ(0.25, n);
}

// The taper is exponential between the ends, plain = 80·(3500/80)^n. The constructor's last
// argument, 420, becomes the default.
TEST(VoltOctaveParameter, TsFreqTaper) {
    VoltOctaveParameter p(u"TS Freq", 13, u"Hz", 80., 3500., 420.);
    EXPECT_NEAR(80., p.toPlain(0.), 1e-9);
    EXPECT_NEAR(3500., p.toPlain(1.), 1e-9);
    // The midpoint is the geometric mean √(80·3500) ≈ 529.15 Hz.
    EXPECT_NEAR(529.15, p.toPlain(0.5), 0.02);
    // 420 Hz sits at ln(420/80)/ln(3500/80) ≈ 1.658/3.779 ≈ 0.43886.
    EXPECT_NEAR(0.43886, p.toNormalized(420.), 1e-5);
    EXPECT_NEAR(0.43886, p.getInfo().defaultNormalizedValue, 1e-5);
    // Host -> plug-in -> host stays put (typed values, state reloads).
    for (double plain : {80., 100., 420., 1234.5, 3500.})
        EXPECT_NEAR(plain, p.toPlain(p.toNormalized(plain)), 1e-9);
    p.setPrecision(2);
    String128 text;
    p.toString(p.toNormalized(420.), text);
    EXPECT_EQ("420.00", utf16ToUtf8(text));
    // -1 is a sentinel: a refused text must leave the output as it was.
    double n = -1;
    EXPECT_TRUE(p.fromString(u"1000", n));
    EXPECT_NEAR(1000., p.toPlain(n), 1e-6);
    n = -1;
    EXPECT_FALSE(p.fromString(u"bright", n));
    EXPECT_EQ(-1, n);
}

// The table pins what is accepted: a comma as decimal point, surrounding spaces, a leading plus,
// an "Hz" suffix in any case, and exponents. Out-of-range numbers clamp to the ends, so "-3" gives
// Volume's floor 0.05 and "9e9" gives 3500 Hz. It refuses trailing junk, hex, inf, nan, empty or
// unit-only text, 1e999, thousands separators and doubled signs.
TEST(TypedValues, AcceptWhatPeopleTypeClampIntoRangeAndRefuseTheRest) {
    auto* p = new Processor();
    startUp(*p, false);
    struct Case {
        ParamID
            id; // 0 "Gain", 1 "Push 1", 12 "Volume", 13 "TS Freq", 16 "MHP Freq", 24 "Trim", 33 "SlopeShift"
        const char16_t* text;
        bool accepted;
        double plain; // the value the accepted text stands for
    };
    const Case cases[] = {
        {12, u"1e6", true, 1.},      {12, u"0.5", true, 0.5},       {12, u"-3", true, 0.05},
        {13, u"1,5", true, 80.},     {13, u"1234,5", true, 1234.5}, {13, u" 420 Hz ", true, 420.},
        {13, u"420hz", true, 420.},  {13, u"+1000", true, 1000.},   {13, u"9e9", true, 3500.},
        {0, u".25", true, 0.25},     {24, u"4.0", true, 4.},        {33, u"0", true, 0.25},
        {16, u"200 Hz", true, 200.}, {1, u"0,75", true, 0.75},      {1, u"7", true, 1.},
        {13, u"12abc", false, 0},    {13, u"0x10", false, 0},       {1, u"0x10", false, 0},
        {24, u"1.5e", false, 0},     {24, u"inf", false, 0},        {24, u"nan", false, 0},
        {0, u"", false, 0},          {0, u"  ", false, 0},          {0, u"Hz", false, 0},
        {12, u"1e999", false, 0},    {13, u"1,000.5", false, 0},    {13, u"1,2,3", false, 0},
        {13, u"420 dB", false, 0},   {1, u"+-1", false, 0},         {1, u"--1", false, 0},
    };
    for (const Case& c : cases) {
        const std::string text = utf16ToUtf8(reinterpret_cast<const char16*>(c.text));
        // -7 lies outside [0,1], so a refusal that wrote to n would show.
        double n = -7;
        const tresult r = p->getParamValueByString(c.id, const_cast<TChar*>(c.text), n);
        if (!c.accepted) {
            EXPECT_EQ(kResultFalse, r) << c.id << " '" << text << "'";
            EXPECT_EQ(-7, n) << c.id << " '" << text << "'";
            continue;
        }
        ASSERT_EQ(kResultOk, r) << c.id << " '" << text << "'";
        EXPECT_GE(n, 0.) << c.id << " '" << text << "'";
        EXPECT_LE(n, 1.) << c.id << " '" << text << "'";
        EXPECT_NEAR(c.plain, p->normalizedParamToPlain(c.id, n), 1e-6 * c.plain)
            << c.id << " '" << text << "'";
    }
    // Plain values beyond a volt/octave range convert to its ends too.
    EXPECT_EQ(1., p->plainParamToNormalized(12, 1e6));
    EXPECT_EQ(0., p->plainParamToNormalized(13, 1.5));
    p->terminate();
    p->release();
}

// The range is 2..10 with default 10, so the default normalizes to 1. The test also pins 2
// normalizing to 10^-2.4 ≈ 0.004, while 0 maps back to 2.
TEST(LogParameter, EndsMapToTheRange) {
    LogParameter p(u"Level", 1, nullptr, 2., 10., 10.);
    EXPECT_NEAR(10., p.toPlain(1.), 1e-6);
    EXPECT_NEAR(2., p.toPlain(0.), 1e-6);
    EXPECT_NEAR(1.0, p.getInfo().defaultNormalizedValue, 1e-6);
    EXPECT_NEAR(std::pow(10., -2.4), p.toNormalized(2.), 1e-6);
}

namespace {
// Two host points per block, as a host's automation ramp would deliver them.
struct RampQueue : ParamValueQueue {
    RampQueue(std::initializer_list<std::pair<int32, double>> points) {
        // Every point lands on parameter 7, which the update queue reports back as its ID. The
        // point index from addPoint is unused.
        reset(7);
        int32 i;
        for (auto [o, v] : points)
            addPoint(o, v, i);
    }
};
} // namespace

TEST(UpdateQueue, InterpolatesSegmentsAndCarriesThemIntoTheNextBlock) {
    // With granularity 4, values between points are reported only on multiples of 4 samples.
    int32_t granularity = 4;
    CVSTParamUpdateQueue q(0., 1., &granularity);
    RampQueue first{{0, 0.0}, {8, 0.8}};
    q.resetForBlock(&first, 16);
    EXPECT_EQ(7u, q.parameterId());
    double v = -1;
    std::vector<std::pair<int, double>> got;
    // nextValue is called once per sample, in order, and returns true only when that offset brings
    // a new value.
    for (int i = 0; i < 16; ++i)
        if (q.nextValue(&v))
            got.push_back({i, v});
    // Offsets 4 and 8 (granularity) carry the ramp 0 -> 0.8; offset 0 equals the start value.
    ASSERT_EQ(2u, got.size());
    // 0.4 is the linear ramp 0.8·4/8.
    EXPECT_EQ(4, got[0].first);
    EXPECT_NEAR(0.4, got[0].second, 1e-12);
    EXPECT_EQ(8, got[1].first);
    EXPECT_NEAR(0.8, got[1].second, 1e-12);

    // The next block's first point is not at 0: the value ramps from 0.8 at its start.
    RampQueue second{{4, 0.0}};
    // This block's ramp starts from the 0.8 the last one ended on and reaches 0 at offset 4.
    q.resetForBlock(&second, 16);
    EXPECT_FALSE(q.valueAtOffset(0, &v)); // still 0.8: unchanged
    EXPECT_TRUE(q.valueAtOffset(4, &v));
    EXPECT_NEAR(0.0, v, 1e-12);
}

// With granularity 0 nothing between points reports, so the last value read is the final point's
// 0.6.
TEST(UpdateQueue, WithoutGranularityOnlyPointsReport) {
    int32_t granularity = 0;
    CVSTParamUpdateQueue q(0., 1., &granularity);
    RampQueue ramp{{0, 0.2}, {10, 0.6}};
    q.resetForBlock(&ramp, 32);
    double v = 0;
    int reported = 0;
    for (int i = 0; i < 32; ++i)
        reported += q.nextValue(&v) ? 1 : 0;
    EXPECT_EQ(2, reported); // 0.2 at 0 and 0.6 at 10
    EXPECT_NEAR(0.6, v, 1e-12);
}

TEST(MidiEventList, FiresEventsAtTheirOffsetOnly) {
    LoggingEffect effect;
    CVSTMidiEventList list(&effect);
    EXPECT_EQ(0, list.eventCount());
    // One Event is reused, so later events keep fields set for earlier ones. The note-on channel
    // stays at the zero from value-initialization.
    EventList host;
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.sampleOffset = 2;
    e.noteOn.pitch = 40;
    e.noteOn.velocity = 1.f;
    host.addEvent(e);
    e.type = Event::kPolyPressureEvent;
    e.polyPressure.channel = 1;
    e.polyPressure.pitch = 40;
    e.polyPressure.pressure = 0.5f;
    host.addEvent(e);
    e.type = Event::kNoteOffEvent;
    e.sampleOffset = 5;
    e.noteOff.channel = 0;
    e.noteOff.pitch = 40;
    e.noteOff.velocity = 0.f;
    host.addEvent(e);
    list.setHostList(&host);
    EXPECT_EQ(3, list.eventCount());
    // Nothing sits at offset 0. At 2 both events sharing that offset fire, and the note-off waits
    // for 5.
    EXPECT_FALSE(list.fireEventsAt(0));
    EXPECT_TRUE(list.fireEventsAt(2));
    // Velocity 1.0 arrives as 127, and pressure 0.5 as 63 from 0.5·127 = 63.5. Poly pressure on
    // channel 1 goes out with status 160.
    EXPECT_TRUE(effect.called("on 0 40 127 0"));
    EXPECT_TRUE(effect.called("midi 1 160 40 63"));
    EXPECT_FALSE(effect.called("off 0 40 0 0"));
    EXPECT_TRUE(list.fireEventsAt(5));
    EXPECT_TRUE(effect.called("off 0 40 0 0"));
}
