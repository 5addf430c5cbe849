// The binding's parameter classes and its two helpers for the effect: the sample-accurate
// update queue and the pull-style MIDI event list.
#include "HostFixture.h"
#include "HostParameters.h"
#include "MidiEventList.h"
#include "ParamUpdateQueue.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testhost;
using namespace Vidi2DIZ3;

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

TEST(VoltOctaveParameter, TsFreqTaper) {
    VoltOctaveParameter p(u"TS Freq", 13, u"Hz", 80., 3500., 420.);
    EXPECT_NEAR(80., p.toPlain(0.), 1e-9);
    EXPECT_NEAR(3500., p.toPlain(1.), 1e-9);
    EXPECT_NEAR(529.15, p.toPlain(0.5), 0.02);
    EXPECT_NEAR(0.43886, p.toNormalized(420.), 1e-5);
    EXPECT_NEAR(0.43886, p.getInfo().defaultNormalizedValue, 1e-5);
    // Host -> plug-in -> host stays put (typed values, state reloads).
    for (double plain : {80., 100., 420., 1234.5, 3500.})
        EXPECT_NEAR(plain, p.toPlain(p.toNormalized(plain)), 1e-9);
    p.setPrecision(2);
    String128 text;
    p.toString(p.toNormalized(420.), text);
    EXPECT_EQ("420.00", utf16ToUtf8(text));
    double n = -1;
    EXPECT_TRUE(p.fromString(u"1000", n));
    EXPECT_NEAR(1000., p.toPlain(n), 1e-6);
    n = -1;
    EXPECT_FALSE(p.fromString(u"bright", n));
    EXPECT_EQ(-1, n);
}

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
        reset(7);
        int32 i;
        for (auto [o, v] : points)
            addPoint(o, v, i);
    }
};
} // namespace

TEST(UpdateQueue, InterpolatesSegmentsAndCarriesThemIntoTheNextBlock) {
    int32_t granularity = 4;
    CVSTParamUpdateQueue q(0., 1., &granularity);
    RampQueue first{{0, 0.0}, {8, 0.8}};
    q.resetForBlock(&first, 16);
    EXPECT_EQ(7u, q.parameterId());
    double v = -1;
    std::vector<std::pair<int, double>> got;
    for (int i = 0; i < 16; ++i)
        if (q.nextValue(&v))
            got.push_back({i, v});
    // Offsets 4 and 8 (granularity) carry the ramp 0 -> 0.8; offset 0 equals the start value.
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(4, got[0].first);
    EXPECT_NEAR(0.4, got[0].second, 1e-12);
    EXPECT_EQ(8, got[1].first);
    EXPECT_NEAR(0.8, got[1].second, 1e-12);

    // The next block's first point is not at 0: the value ramps from 0.8 at its start.
    RampQueue second{{4, 0.0}};
    q.resetForBlock(&second, 16);
    EXPECT_FALSE(q.valueAtOffset(0, &v)); // still 0.8: unchanged
    EXPECT_TRUE(q.valueAtOffset(4, &v));
    EXPECT_NEAR(0.0, v, 1e-12);
}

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
    EXPECT_FALSE(list.fireEventsAt(0));
    EXPECT_TRUE(list.fireEventsAt(2));
    EXPECT_TRUE(effect.called("on 0 40 127 0"));
    EXPECT_TRUE(effect.called("midi 1 160 40 63"));
    EXPECT_FALSE(effect.called("off 0 40 0 0"));
    EXPECT_TRUE(list.fireEventsAt(5));
    EXPECT_TRUE(effect.called("off 0 40 0 0"));
}
