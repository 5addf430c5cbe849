// Shared test helpers: a host around the Processor (buffers, parameter changes, events,
// a recording component handler) and a small effect that logs what the binding calls.
#pragma once

#include "amp/AmpControlIds.h"
#include "amp/MultiTubeFilCode.h"
#include "common/HostComponentHandler.h"
#include "common/ProcessBlock.h"
#include "host/Processor.h"
#include "vstbase/HostObjects.h"
#include "vstbase/StreamIO.h"
#include "vstbase/String16.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace testhost {

using Vidi2DIZ3::Processor;

// Counts the restarts and edits the plug-in reports.
class RecordingHandler : public HostComponentHandler {
  public:
    vst3::tresult VST3_API performEdit(vst3::ParamID id, vst3::ParamValue v) override {
        edits.push_back({id, v});
        return vst3::kResultOk;
    }
    vst3::tresult VST3_API restartComponent(vst3::int32 flags) override {
        restarts.push_back(flags);
        return vst3::kResultOk;
    }
    int count(vst3::int32 flag) const {
        int n = 0;
        for (vst3::int32 f : restarts)
            n += (f & flag) ? 1 : 0;
        return n;
    }
    std::vector<std::pair<vst3::ParamID, vst3::ParamValue>> edits;
    std::vector<vst3::int32> restarts;
};

using Block = testcommon::ProcessBlock;

// A Processor around an amp that runs "Block" latency from the start, whose delay follows
// "Cab Sw" and the filters' blocks ("Zero", the default, reports 0 throughout).
inline Processor* makeBlockLatencyProcessor(const doziza_amp::AmpGeometry& geometry = {}) {
    auto amp = std::make_unique<doziza_amp::CMultiTubeFilCode>(geometry);
    amp->setLatencyMode(doziza_amp::CMultiTubeFilCode::kBlockLatency);
    return new Processor(std::move(amp));
}

// Loads the processor's own state with the "Latency" field set to "Block" (from the controller
// thread, applied at once while inactive, at the next block while active).
inline vst3::tresult loadBlockLatency(Processor& p);

// The delay an amp of that geometry reports in "Block", with the cabinet in the chain or
// skipped by "Cab Sw".
inline uint32_t blockLatency(bool cabinet, const doziza_amp::AmpGeometry& geometry = {}) {
    doziza_amp::CMultiTubeFilCode amp(geometry);
    amp.setLatencyMode(doziza_amp::CMultiTubeFilCode::kBlockLatency);
    amp.m_eCabSw = cabinet ? 0 : 1;
    return static_cast<uint32_t>(amp.chainLatency());
}

// initialize, stereo buses, 48 kHz set-up, optionally active.
inline void startUp(Processor& p, bool activate = true, vst3::int32 block = 256, double rate = 48000.) {
    p.initialize(nullptr);
    vst3::SpeakerArrangement s[1] = {vst3::SpeakerArr::kStereo}, o[1] = {vst3::SpeakerArr::kStereo};
    p.setBusArrangements(s, 1, o, 1);
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, block, rate};
    p.setupProcessing(setup);
    if (activate)
        p.setActive(true);
}

inline std::vector<vst3::uint8> saveState(Processor& p) {
    vst3::MemoryStream s;
    static_cast<vst3::IComponent&>(p).getState(&s);
    return s.data();
}

inline vst3::tresult loadState(Processor& p, const std::vector<vst3::uint8>& bytes) {
    vst3::MemoryStream s(bytes.data(), bytes.size());
    return static_cast<vst3::IComponent&>(p).setState(&s);
}

// The delay of the amp settings in 'state' at 'rate', measured: two fresh amps load the state
// (bypass off); one hears an impulse, the other silence. The delay is the first output sample
// where the two differ by more than 8 float steps. (The convolvers make a block of output from
// one inverse transform, so the impulse leaves a rounding trace of about 1e-17 of the signal,
// at most one float step, on the samples of its block ahead of it.) -1 when the two never
// differ so within two blocks.
inline int impulseDelay(
    const std::vector<vst3::uint8>& state, double rate,
    const std::function<Processor*()>& make = [] { return new Processor(); }) {
    constexpr vst3::int32 kLength = 1024;
    Processor* twins[2] = {make(), make()};
    Block blocks[2] = {Block(kLength), Block(kLength)};
    for (int t = 0; t < 2; ++t) {
        startUp(*twins[t], false, kLength, rate);
        loadState(*twins[t], state);
        twins[t]->setActive(true);
        blocks[t].set(Vidi2DIZ3::kBypassId, 0.0);
    }
    blocks[0].in[0][0] = blocks[0].in[1][0] = 0.25f;
    int delay = -1;
    for (int round = 0; round < 2 && delay < 0; ++round) {
        for (int t = 0; t < 2; ++t)
            twins[t]->process(blocks[t].data);
        for (int i = 0; i < kLength && delay < 0; ++i) {
            const float a = blocks[0].out[0][size_t(i)], b = blocks[1].out[0][size_t(i)];
            const float larger = std::fmax(std::fabs(a), std::fabs(b));
            const float step = std::nextafter(larger, INFINITY) - larger;
            // Silence comes out as exact zeros, so a rounding trace also needs an absolute floor.
            if (!(std::fabs(double(a) - double(b)) <= std::fmax(8. * double(step), 1e-12)))
                delay = round * kLength + i;
        }
        blocks[0].in[0][0] = blocks[0].in[1][0] = 0.f;
        for (Block& b : blocks)
            b.reset();
    }
    for (Processor* t : twins) {
        t->setActive(false);
        t->terminate();
        t->release();
    }
    return delay;
}

inline vst3::tresult loadBlockLatency(Processor& p) {
    std::vector<vst3::uint8> bytes = saveState(p);
    bytes.resize(222); // the values alone, then "Block" as the only field
    const vst3::uint8 field[8] = {'l', 't', 'c', 'y', 1, 0, 0, 0};
    bytes.insert(bytes.end(), field, field + 8);
    return loadState(p, bytes);
}

inline std::string title(const vst3::ParameterInfo& info) {
    return vst3::utf16ToUtf8(info.title);
}

// A small effect: "Level" float 0..1, "Mode" enum A/B/C, "Count" int 0..10, "Freq" volt/octave
// 80..3500, a meter; it logs the operations the binding calls.
class LoggingEffect : public doziza_effect::CPlugIn {
  public:
    LoggingEffect() {
        buildControls();
        presetNames[0] = "First";
        presetNames[1] = "Second";
        buttonNames = {"B1", "", "B3"};
        tailMilliseconds = 500;
    }
    bool buildControls() override {
        auto regular = [](int32_t id, const char* name, float low, float high, int32_t type) {
            doziza_effect::CControlDesc d;
            d.controlType = 100;
            d.controlId = id;
            d.name = name;
            d.lowLimit = low;
            d.highLimit = high;
            d.dataType = type;
            d.decimals = 2;
            return d;
        };
        doziza_effect::CControlDesc level = regular(10, "Level", 0, 1, doziza_effect::kDataFloat);
        level.floatVariable = &level_;
        level.presetValues[0] = 0.25;
        level.presetValues[1] = 0.75;
        level.midiLearn = true;
        level.midiController = 20;
        controls.append(level);
        doziza_effect::CControlDesc mode = regular(11, "Mode", 0, 2, doziza_effect::kDataEnum);
        mode.enumVariable = &mode_;
        mode.enumStrings = "A,B,C";
        mode.presetValues[1] = 2;
        mode.midiLearn = true;
        mode.midiController = 64; // the fixed table wins for 64
        controls.append(mode);
        doziza_effect::CControlDesc count = regular(12, "Count", 0, 10, doziza_effect::kDataInt);
        count.intVariable = &count_;
        count.presetValues[0] = 3;
        count.presetValues[1] = 7;
        count.midiLearn = true;
        count.midiController = 20; // the last control that learned 20 wins
        controls.append(count);
        doziza_effect::CControlDesc freq = regular(13, "Freq", 80, 3500, doziza_effect::kDataFloat);
        freq.floatVariable = &freq_;
        freq.voltOctave = true;
        freq.presetValues[0] = 420;
        freq.presetValues[1] = 1000;
        controls.append(freq);
        doziza_effect::CControlDesc meter;
        meter.controlType = 103;
        meter.controlId = 50;
        meter.name = "Meter";
        meter.meterVariable = &meterValue_;
        controls.append(meter);
        finishControls();
        return true;
    }
    bool processFrame(const float* in, float* out, uint32_t inCh, uint32_t outCh) override {
        for (uint32_t c = 0; c < outCh; ++c)
            out[c] = (c < inCh ? in[c] : 0.f) * 2.f;
        meterValue_ = in[0];
        ++frames;
        return true;
    }
    bool controlChanged(int32_t id) override { return log("changed", id); }
    bool buttonPressed(int32_t button) override { return log("button", button); }
    bool noteOn(int32_t ch, int32_t note, int32_t vel) override { return log("on", ch, note, vel, frames); }
    bool noteOff(int32_t ch, int32_t note, int32_t vel, bool all) override {
        return log("off", ch, note, vel, all ? 1 : 0);
    }
    bool modWheel(int32_t ch, int32_t v) override { return log("wheel", ch, v); }
    bool pitchBend(int32_t ch, int32_t v, float n) override { return log("bend", ch, v, int32_t(n * 1000)); }
    bool midiClock() override { return log("clock"); }
    bool midiMessage(uint8_t ch, uint8_t st, uint8_t d1, uint8_t d2) override {
        return log("midi", ch, st, d1, d2);
    }

    bool log(const char* what, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
        calls.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                        std::to_string(c) + " " + std::to_string(d));
        return true;
    }
    bool called(const std::string& call) const {
        for (const auto& c : calls)
            if (c == call)
                return true;
        return false;
    }

    float level_ = 0.5f;
    uint32_t mode_ = 1;
    int32_t count_ = 4;
    float freq_ = 420.f;
    float meterValue_ = 0;
    int32_t frames = 0;
    std::vector<std::string> calls;
};

} // namespace testhost
