// Program changes as a host with its own locks sees them: the host double refuses to be called
// back (restartComponent, performEdit, edit gestures) while it is inside one of its own calls into
// the plug-in, as a host that holds a mutex around setParamNormalized would deadlock there. It
// keeps a shadow copy of every parameter the way such hosts do, fed by performEdit, by output
// parameter changes after each block and by re-reading everything on kParamValuesChanged, and it
// caches the latency until a kLatencyChanged restart.
#include "HostFixture.h"
#include "amp/MultiTubeFilCode.h"
#include "common/ExpectedControls.h"
#include "common/ExpectedPresets.h"
#include "common/AmpDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

using namespace vst3;
using namespace doziza_amp;
using namespace doziza_effect;
using namespace testhost;

namespace {

constexpr ParamID kPrst = 0x70727374;
using testcommon::ampChainLatency;
// The amp's delay with the cabinet ("Cab Sw" off) and without it.
const uint32 withCabinet = uint32(ampChainLatency(false)), withoutCabinet = uint32(ampChainLatency(true));

class LockingHost : public RecordingHandler {
  public:
    // Every call of the host into the plug-in goes through here.
    void call(const std::function<void()>& f) {
        inside_ = true;
        f();
        inside_ = false;
    }
    tresult VST3_API performEdit(ParamID id, ParamValue v) override {
        refuseReentry("performEdit");
        shadow[id] = v;
        return RecordingHandler::performEdit(id, v);
    }
    tresult VST3_API beginEdit(ParamID id) override {
        refuseReentry("beginEdit");
        return RecordingHandler::beginEdit(id);
    }
    tresult VST3_API endEdit(ParamID id) override {
        refuseReentry("endEdit");
        return RecordingHandler::endEdit(id);
    }
    tresult VST3_API restartComponent(int32 flags) override {
        refuseReentry("restartComponent");
        RecordingHandler::restartComponent(flags);
        if (flags & kParamValuesChanged)
            readAll();
        if (flags & kLatencyChanged)
            call([&] { latency = p->getLatencySamples(); });
        return kResultOk;
    }
    void attach(Processor* processor) {
        p = processor;
        call([&] {
            p->setComponentHandler(this);
            latency = p->getLatencySamples();
        });
        readAll();
    }
    void readAll() {
        call([&] {
            for (int32 i = 0; i < p->getParameterCount(); ++i) {
                ParameterInfo info{};
                p->getParameterInfo(i, info);
                shadow[info.id] = p->getParamNormalized(info.id);
            }
        });
    }
    // One block; what the plug-in wrote as output parameter changes updates the shadow copy.
    void process(Block& b) {
        b.reset();
        call([&] { p->process(b.data); });
        for (int32 i = 0; i < b.outChanges.getParameterCount(); ++i) {
            IParamValueQueue* q = b.outChanges.getParameterData(i);
            int32 offset = 0;
            double v = 0;
            if (q->getPointCount() > 0 && q->getPoint(q->getPointCount() - 1, offset, v) == kResultOk)
                shadow[q->getParameterId()] = v;
        }
    }
    void selectProgram(int32 program) {
        call([&] { p->setParamNormalized(kPrst, p->plainParamToNormalized(kPrst, program)); });
    }
    void idle() { p->onIdle(); } // the plug-in's own timer: not a call of the host

    Processor* p = nullptr;
    std::map<ParamID, double> shadow;
    uint32 latency = 0;
    int reentries = 0;

  private:
    void refuseReentry(const char* what) {
        if (inside_) {
            ++reentries;
            ADD_FAILURE() << what << " called from inside the host's own call into the plug-in";
        }
    }
    bool inside_ = false;
};

// In "Block", whose delay "Cab Sw" moves ("Zero" reports 0 whatever a program sets).
struct ProgramChange : ::testing::Test {
    void SetUp() override {
        p = makeBlockLatencyProcessor();
        host.call([&] { startUp(*p, false); });
        host.attach(p);
        amp = static_cast<CMultiTubeFilCode*>(p->effect());
    }
    void TearDown() override {
        host.call([&] {
            p->setActive(false);
            p->terminate();
        });
        p->release();
    }
    // The host's view of every control agrees with the published program: its value where the
    // program sets one, the control's initial value elsewhere.
    void expectHostShows(int32 program) {
        for (const ExpectedControl& c : kExpectedControls) {
            if (c.tag >= 51)
                continue; // the meters
            double expected = c.initial;
            for (const ExpectedPreset& preset : kExpectedPresets)
                if (std::strcmp(preset.control, c.name) == 0)
                    expected = preset.values[program];
            const double shown = p->normalizedParamToPlain(ParamID(c.tag), host.shadow[ParamID(c.tag)]);
            EXPECT_NEAR(expected, shown, 1e-3 * (c.high - c.low)) << c.name;
        }
    }
    Processor* p = nullptr;
    CMultiTubeFilCode* amp = nullptr;
    LockingHost host;
};

// "Drums" (program 1) turns "Cab Sw" on, which shortens the delay; "Bass" (2) leaves it off.
TEST_F(ProgramChange, WhileProcessingTheHostLearnsValuesFromTheBlockAndLatencyAtIdle) {
    host.call([&] { p->setActive(true); });
    Block b(64);
    host.process(b);
    ASSERT_EQ(blockLatency(true), host.latency);

    host.selectProgram(1);
    EXPECT_TRUE(host.restarts.empty());
    host.process(b); // the block that applies the program reports its values
    expectHostShows(1);
    EXPECT_EQ(blockLatency(true), host.latency); // the host has not been told yet

    host.idle();
    EXPECT_EQ(1, host.count(kLatencyChanged));
    EXPECT_EQ(1, host.count(kParamValuesChanged));
    EXPECT_EQ(blockLatency(false), host.latency);
    expectHostShows(1);
    host.idle(); // nothing left to tell
    EXPECT_EQ(1u, host.restarts.size());

    host.selectProgram(2);
    host.process(b);
    expectHostShows(2);
    host.idle();
    EXPECT_EQ(2, host.count(kLatencyChanged)); // back with the cabinet
    EXPECT_EQ(blockLatency(true), host.latency);
    EXPECT_EQ(0, host.reentries);
}

TEST_F(ProgramChange, WhileInactiveTheIdleTickReportsEverything) {
    host.selectProgram(2);
    EXPECT_TRUE(host.restarts.empty());
    host.idle();
    EXPECT_EQ(1, host.count(kParamValuesChanged));
    EXPECT_EQ(0, host.count(kLatencyChanged)); // "Bass" keeps the cabinet
    expectHostShows(2);
    EXPECT_EQ(0, host.reentries);
}

TEST_F(ProgramChange, OnAMonoTrackTheSameHoldsWithoutCallingTheHostBack) {
    host.call([&] {
        SpeakerArrangement mono[1] = {SpeakerArr::kMono};
        p->setBusArrangements(mono, 1, mono, 1);
        p->setActive(true);
    });
    Block b(64, 1);
    host.process(b);
    host.selectProgram(1); // "Drums": the cabinet is skipped
    host.process(b);
    expectHostShows(1);
    host.idle();
    EXPECT_EQ(blockLatency(false), host.latency);
    EXPECT_EQ(0, host.reentries);
}

TEST_F(ProgramChange, ChosenWhileInactiveIsReportedByTheFirstBlock) {
    host.selectProgram(2);
    host.call([&] { p->setActive(true); });
    Block b(64);
    host.process(b); // no idle tick yet: the block alone tells the host
    expectHostShows(2);
    EXPECT_TRUE(host.restarts.empty());
}

TEST_F(ProgramChange, StateLoadsAndParameterEchoesNeverCallTheHostBack) {
    host.call([&] { p->setActive(true); });
    Block b(64);
    host.process(b);
    std::vector<uint8> state;
    host.call([&] { state = saveState(*p); });
    state[8 + 38 * 4] = 1; // "Cab Sw" ON
    host.call([&] {
        loadState(*p, state);
        MemoryStream s(state.data(), state.size());
        p->setComponentState(&s);
        p->setParamNormalized(38, 1.0); // a host echoing a value to the controller
    });
    EXPECT_TRUE(host.restarts.empty());
    host.process(b);
    host.idle();
    EXPECT_EQ(blockLatency(false), host.latency);
    EXPECT_EQ(0, host.reentries);
}

// A block that applies a queued program and also carries the host's own change of the same
// control runs the host's value; the host must hear that value back, not the program's.
TEST_F(ProgramChange, AHostChangeInTheProgramsOwnBlockIsWhatTheHostHears) {
    constexpr ParamID kGain = 0, kVolume = 12, kCab = 25;
    host.call([&] { p->setActive(true); });
    Block b(64);
    host.process(b);
    host.selectProgram(2); // "Gain" 0.444619, "Cab" 8
    b.reset();
    b.set(kGain, 0.1);
    b.set(kCab, 0.3); // falls on item 3 of 12
    host.call([&] { p->process(b.data); });

    EXPECT_DOUBLE_EQ(0.1, b.outValue(kGain));
    EXPECT_DOUBLE_EQ(double(3.f / 11.f), b.outValue(kCab));
    EXPECT_NEAR(p->normalizedParamToPlain(kGain, 0.1), amp->readControlValue(kGain), 1e-5);
    EXPECT_EQ(3.f, amp->readControlValue(kCab));
    // The rest of the program is reported as the program gave it.
    EXPECT_NEAR(p->plainParamToNormalized(kVolume, 0.299686), b.outValue(kVolume), 1e-6);
}

// An effect whose "Mode" drives "Count": a dependent change reaches the processor and the host
// without a performEdit from inside the host's call.
class DependentEffect : public LoggingEffect {
  public:
    bool collectDependents(int32_t controlId, float plainValue, DependentChange** listOut, bool) override {
        if (controlId != 11)
            return false;
        *listOut = new DependentChange{12, plainValue * 3.f, nullptr};
        return true;
    }
};

TEST(ProgramChangeDependents, ReachTheProcessorAndAreReportedAfterTheBlock) {
    auto effect = std::make_unique<DependentEffect>();
    DependentEffect* fx = effect.get();
    auto* p = new Processor(std::move(effect));
    LockingHost host;
    host.call([&] { startUp(*p, true); });
    host.attach(p);
    host.selectProgram(1); // "Second": Mode C (2), so Count follows as 6
    Block b(16);
    host.process(b);
    EXPECT_EQ(6, fx->count_);
    EXPECT_NEAR(6., p->normalizedParamToPlain(2, host.shadow[2]), 1e-9);
    EXPECT_NEAR(2., p->normalizedParamToPlain(1, host.shadow[1]), 1e-9);
    host.idle();
    EXPECT_EQ(0, host.reentries);
    host.call([&] {
        p->setActive(false);
        p->terminate();
    });
    p->release();
}

} // namespace

// A host that offers its run loop through the component handler, as Linux hosts do: the plug-in
// puts its idle timer there, and the host's ticks deliver what waits for the idle tick.
class RunLoopHost : public RecordingHandler, public linux_ui::IRunLoop {
  public:
    tresult VST3_API queryInterface(const TUID iid, void** obj) override {
        if (uidEqual(iid, linux_ui::IRunLoop::iid)) {
            *obj = static_cast<linux_ui::IRunLoop*>(this);
            return kResultOk;
        }
        return RecordingHandler::queryInterface(iid, obj);
    }
    uint32 VST3_API addRef() override { return 1; }
    uint32 VST3_API release() override { return 1; }
    tresult VST3_API registerEventHandler(linux_ui::IEventHandler*, linux_ui::FileDescriptor) override {
        return kResultFalse;
    }
    tresult VST3_API unregisterEventHandler(linux_ui::IEventHandler*) override { return kResultFalse; }
    tresult VST3_API registerTimer(linux_ui::ITimerHandler* timer, linux_ui::TimerInterval) override {
        timer->addRef();
        timers.push_back(timer);
        return kResultOk;
    }
    tresult VST3_API unregisterTimer(linux_ui::ITimerHandler* timer) override {
        for (auto it = timers.begin(); it != timers.end(); ++it)
            if (*it == timer) {
                timers.erase(it);
                timer->release();
                return kResultOk;
            }
        return kResultFalse;
    }
    void tick() {
        for (linux_ui::ITimerHandler* t : timers)
            t->onTimer();
    }
    std::vector<linux_ui::ITimerHandler*> timers;
};

TEST(ProgramChangeRunLoop, TheHostsTicksReportTheLatencyAndTheTimerLeavesWithTheHandler) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows ticks come from a thread timer of the controller thread";
#endif
    Processor* p = makeBlockLatencyProcessor();
    startUp(*p, false);
    RunLoopHost host;
    p->setComponentHandler(&host);
    ASSERT_EQ(1u, host.timers.size());

    p->setActive(true);
    Block b(64);
    p->process(b.data);
    p->setParamNormalized(kPrst, p->plainParamToNormalized(kPrst, 1)); // "Drums" skips the cabinet
    b.reset();
    p->process(b.data);
    EXPECT_EQ(0, host.count(kLatencyChanged));
    host.tick();
    EXPECT_EQ(1, host.count(kLatencyChanged));
    EXPECT_EQ(blockLatency(false), p->getLatencySamples());
    host.tick(); // nothing left to tell
    EXPECT_EQ(1, host.count(kLatencyChanged));

    p->setComponentHandler(nullptr);
    EXPECT_TRUE(host.timers.empty());
    p->setActive(false);
    p->terminate();
    p->release();
}
