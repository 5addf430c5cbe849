// The processing bridge: one host block -> queued state, parameter deliveries, host timing,
// MIDI dispatch, per-frame (or whole-block) effect calls, meters, bypass.
#include "host/Processor.h"

#include "effect/FloatModeGuard.h"
#include "host/Tapers.h"
#include "vstbase/Bus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vst3;
using namespace doziza_effect;

namespace Vidi2DIZ3 {

namespace {

// NaN and infinities read as silence.
inline float finiteOrZero(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    return (bits & 0x7F800000u) == 0x7F800000u ? 0.f : x;
}

inline double secondsAt(uint64_t sample, int32_t rate) {
    return rate > 0 ? double(sample) / double(rate) : 0.;
}

inline int32_t to127(double v) {
    return int32_t(v * 127.);
}

// The value a host queue leaves its parameter at, clamped to 0..1; false for an empty queue or a
// non-finite value, which changes nothing.
bool finalHostValue(IParamValueQueue* queue, double& v) {
    const int32 points = queue ? queue->getPointCount() : 0;
    int32 offset = 0;
    if (points <= 0 || queue->getPoint(points - 1, offset, v) != kResultOk || !std::isfinite(v))
        return false;
    v = v < 0. ? 0. : v > 1. ? 1. : v;
    return true;
}
} // namespace

void Processor::applySpecial(ParamID id, double v) {
    switch (id) {
    case kButton1Id:
    case kButton1Id + 1:
    case kButton1Id + 2:
        effect_->buttonPressed(int32_t(id - kButton1Id));
        break;
    case kVectorXId:
        lastVectorX_ = 2. * v - 1.;
        effect_->setVectorX(float(lastVectorX_), true);
        break;
    case kVectorYId:
        lastVectorY_ = 2. * v - 1.;
        effect_->setVectorY(float(lastVectorY_), true);
        break;
    case kBypassId:
        bypass_.store(v != 0., std::memory_order_relaxed);
        break;
    case kPitchBendId: {
        const double b = 2. * v - 1.;
        const int32_t i = b == -1. ? -8192 : int32_t(b * 8191.);
        effect_->pitchBend(0, i, float(b));
        break;
    }
    case kModWheelId:
        effect_->modWheel(0, to127(v));
        break;
    case kMidiVolId:
        effect_->midiMessage(0, 176, 7, uint8_t(to127(v)));
        break;
    case kMidiPanId:
        effect_->midiMessage(0, 176, 10, uint8_t(to127(v)));
        break;
    case kExpressionId:
        effect_->midiMessage(0, 176, 11, uint8_t(to127(v)));
        break;
    case kSustainId:
        effect_->midiMessage(0, 176, 64, v > 0.5 ? 127 : 0);
        break;
    case kChannelPressureId:
        effect_->midiMessage(0, 208, uint8_t(to127(v)), 0);
        break;
    case kAllNotesOffId:
        effect_->noteOff(0, 0, 0, true);
        break;
    default: {
        const int32 e = extensionIndex(id);
        if (e >= 0)
            effect_->setExtensionValue(size_t(e), effect_->extensionControls()[size_t(e)].toPlain(v));
        break;
    }
    }
}

void Processor::applyParameterChanges(IParameterChanges* changes, int32 sampleCount) {
    if (!changes)
        return;
    const int32 count = changes->getParameterCount();
    for (int32 q = 0; q < count; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        double v = 0;
        if (!finalHostValue(queue, v))
            continue;
        const ParamID id = queue->getParameterId();
        CControlDesc* d = id < effect_->controlCount ? effect_->controlPointers[id] : nullptr;
        if (!d) {
            applySpecial(id, v);
            continue;
        }
        float x = float(v);
        if (d->dataType == kDataEnum)
            x = listHostToLinear(d->lowLimit, d->highLimit, v);
        else if (d->logScale)
            x = logHostToLinear(double(float(v)));
        else if (d->voltOctave)
            x = voltOctaveHostToLinear(d->lowLimit, d->highLimit, v);
        if (sampleAccurateOn_ && id < updateQueues_.size() && updateQueues_[id]) {
            updateQueues_[id]->resetForBlock(queue, sampleCount);
            d->updateQueue = updateQueues_[id].get();
        } else {
            d->updateQueue = nullptr;
        }
        effect_->setFromNormalized(d, x, false);
    }
}

bool Processor::appliedHostValue(IParameterChanges* changes, ParamID id, double& applied) const {
    if (!changes)
        return false;
    const int32 count = changes->getParameterCount();
    for (int32 q = count - 1; q >= 0; --q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue || queue->getParameterId() != id)
            continue;
        double v = 0;
        if (!finalHostValue(queue, v))
            return false;
        const CControlDesc* d = id < effect_->controlCount ? effect_->controlPointers[id] : nullptr;
        // A list runs the item the host's value falls on; every other value runs as the host gave it.
        applied = d && d->dataType == kDataEnum ? double(listHostToLinear(d->lowLimit, d->highLimit, v)) : v;
        return true;
    }
    return false;
}

void Processor::writeMeters(IParameterChanges* out, bool zero) {
    if (!out)
        return;
    for (int32 position : meterIds_) {
        const CControlDesc* d = effect_->controlPointers[size_t(position)];
        if (!d || !d->meterVariable)
            continue;
        // The meter variable holds a signed sample; hosts take normalized values in 0..1.
        double value = zero ? 0. : std::fabs(double(*d->meterVariable));
        if (!(value <= 1.))
            value = std::isfinite(value) ? 1. : 0.;
        int32 index = 0;
        const ParamID id = ParamID(position);
        if (IParamValueQueue* queue = out->addParameterData(id, index)) {
            int32 point = 0;
            queue->addPoint(0, value, point);
        }
    }
}

tresult VST3_API Processor::process(ProcessData& data) {
    if (!effect_)
        return kResultFalse;
    FloatModeGuard guard; // flush-to-zero and denormals-are-zero for the block

    // Values the controller thread queued (state loads, presets) apply before this block.
    if (const ControlSnapshot* set = mailbox_.take()) {
        set->applyTo(*effect_, bypass_);
        mailbox_.consumed(*set);
        mirrorStale_ = true;
    }
    // A program's values are reported once this block's own changes have applied on top of them,
    // so that the host hears what runs.
    auto announce = [&] {
        if (const ControlSnapshot* set = announcements_.take()) {
            reportAppliedValues(*set, data.inputParameterChanges, data.outputParameterChanges);
            announcements_.consumed(*set);
        }
    };

    const Bus* outBus = buses(kAudio, kOutput).at(0);
    int32 n = outBus ? speakerCount(outBus->arrangement) : 0;
    const bool instrument = effect_->isInstrument;
    const bool haveOut = data.numOutputs > 0 && data.outputs && data.outputs[0].channelBuffers32;
    const bool haveIn = data.numInputs > 0 && data.inputs && data.inputs[0].channelBuffers32;
    if (!haveOut || (!instrument && !haveIn)) {
        n = 0;
    } else {
        // Never touch more channels than the host handed over, nor a channel it left null.
        if (n > data.outputs[0].numChannels)
            n = data.outputs[0].numChannels;
        if (!instrument && n > data.inputs[0].numChannels)
            n = data.inputs[0].numChannels;
        if (n > 2)
            n = 2;
        for (int32 c = 0; c < n && data.numSamples > 0; ++c)
            if (!data.outputs[0].channelBuffers32[c] ||
                (!instrument && !data.inputs[0].channelBuffers32[c])) {
                n = c;
                break;
            }
    }
    if (n <= 0) {
        // A parameter flush: the host delivers changes (bypass, automation) while no audio
        // runs. They apply as in any block, so that a state saved afterwards agrees with it.
        applyParameterChanges(data.inputParameterChanges, 0);
        announce();
        updateLatencyFromEffect();
        mirror_.publish(*effect_, bypassed());
        return kResultOk;
    }

    applyParameterChanges(data.inputParameterChanges, data.numSamples);
    announce();
    // Only deliveries change the values the mirror holds (a gliding control reports its
    // target); events are counted in, for effects whose MIDI handling moves controls.
    if ((data.inputParameterChanges && data.inputParameterChanges->getParameterCount() > 0) ||
        (data.inputEvents && data.inputEvents->getEventCount() > 0))
        mirrorStale_ = true;
    // A queued set and this block's changes may both have moved "Cab Sw".
    updateLatencyFromEffect();

    const ProcessContext* context = data.processContext;
    if (context) {
        hostInfo_.samplePosition = uint64_t(uint32_t(context->projectTimeSamples));
        hostInfo_.secondsPosition = secondsAt(hostInfo_.samplePosition, effect_->sampleRate);
        hostInfo_.tempo = context->tempo;
        hostInfo_.timeSigNumerator = float(context->timeSigNumerator);
        hostInfo_.timeSigDenominator = context->timeSigDenominator;
        HostMessage message;
        message.hostInfo = &hostInfo_;
        message.entryCount = -1;
        effect_->hostMessage(kHostMessageTiming, &message);
    }

    const int32 samples = data.numSamples > 0 ? data.numSamples : 0;
    float** out = data.outputs[0].channelBuffers32;
    // The input, a channel the host flags silent read as zeros (its buffer need not hold them);
    // and whether the whole block is exact silence.
    float* in[2] = {nullptr, nullptr};
    bool silentIn = !instrument;
    if (haveIn) {
        const uint64 flags = data.inputs[0].silenceFlags;
        for (int32 c = 0; c < n; ++c) {
            in[c] = data.inputs[0].channelBuffers32[c];
            if (instrument)
                continue;
            if (((flags >> c) & 1u) != 0 && size_t(samples) <= silentInput_[size_t(c)].size()) {
                in[c] = silentInput_[size_t(c)].data();
            } else if (silentIn) {
                for (int32 i = 0; i < samples && silentIn; ++i)
                    silentIn = in[c][i] == 0.f;
            }
        }
    }
    data.outputs[0].silenceFlags = 0;

    // Bypass: the dry signal delayed by the reported latency, crossfaded both ways; the effect
    // stops once the bypass is complete and comes back from its reset state.
    BypassFader::Plan plan;
    if (!instrument) {
        plan = bypassFade_.begin(in, out, n, samples, bypassed(), latency_.load(std::memory_order_relaxed));
        if (plan.resetEffect)
            effect_->resetState();
    }
    if (!plan.runEffect) {
        writeMeters(data.outputParameterChanges, true);
        mirror_.publish(*effect_, bypassed());
        return kResultOk;
    }

    // Silence costs nothing: once the input has been exact silence long enough for the effect
    // to hold no audio, it sleeps (skipping the frames) until the first sample that is not.
    if (!silentIn || bypassFade_.mixing() || plan.resetEffect) {
        silentFrames_ = nextQuietCheck_ = 0;
        asleep_ = false;
    } else if (asleep_ && sleepThrough(data, n, context != nullptr)) {
        if (mirrorStale_) {
            mirror_.publish(*effect_, bypassed());
            mirrorStale_ = false;
        }
        return kResultOk;
    }

    if (midiList_)
        midiList_->setHostList(data.inputEvents);

    if (effect_->processesBuffers) {
        const Bus* aux = buses(kAudio, kInput).at(1);
        if (sideInputOn_ && aux && aux->active && data.numInputs > 1 && data.inputs[1].channelBuffers32) {
            SideInput side;
            side.buffers = data.inputs[1].channelBuffers32;
            side.channelCount = uint32_t(data.inputs[1].numChannels);
            side.valid = true;
            effect_->processSideInput(&side);
        }
        float* silent[2] = {silentInput_[0].data(), silentInput_[1].data()};
        if (instrument && size_t(samples) > silentInput_[0].size()) {
            for (int32 c = 0; c < n && data.numSamples > 0; ++c)
                std::memset(out[c], 0, size_t(samples) * sizeof(float));
        } else {
            effect_->processBuffers(instrument ? silent : in, out, uint32_t(n), uint32_t(samples));
        }
        writeMeters(data.outputParameterChanges, true);
    } else {
        processFrames(data, in, n, context != nullptr);
        writeMeters(data.outputParameterChanges, false);
    }
    if (!instrument)
        bypassFade_.end(out, n, samples);
    if (silentIn && !instrument && !asleep_) {
        silentFrames_ += samples;
        if (silentFrames_ >= nextQuietCheck_) {
            nextQuietCheck_ = silentFrames_ + kQuietCheckInterval;
            asleep_ = effect_->quiescent(uint32_t(n));
        }
    }
    if (mirrorStale_) {
        mirror_.publish(*effect_, bypassed());
        mirrorStale_ = false;
    }
    return kResultOk;
}

bool Processor::sleepThrough(ProcessData& data, int32 n, bool haveContext) {
    const int32 samples = data.numSamples;
    if (!effect_->skipSilence(uint32_t(samples), uint32_t(n))) {
        asleep_ = false;
        silentFrames_ = nextQuietCheck_ = 0;
        return false;
    }
    float** out = data.outputs[0].channelBuffers32;
    for (int32 c = 0; c < n; ++c)
        std::memset(out[c], 0, size_t(samples) * sizeof(float));
    data.outputs[0].silenceFlags = (uint64(1) << n) - 1;
    hostInfo_.samplePosition += uint64_t(samples);
    hostInfo_.secondsPosition = secondsAt(hostInfo_.samplePosition, effect_->sampleRate);
    HostMessage timing;
    timing.entryCount = -1;
    timing.hostInfo = haveContext ? &hostInfo_ : nullptr;
    effect_->hostMessage(kHostMessageTiming, &timing);
    writeMeters(data.outputParameterChanges, true);
    return true;
}

void Processor::processFrames(ProcessData& data, float* const* in, int32 n, bool haveContext) {
    const int32 samples = data.numSamples;
    float** out = data.outputs[0].channelBuffers32;
    const bool instrument = effect_->isInstrument;

    const Bus* aux = buses(kAudio, kInput).at(1);
    const bool side = sideInputOn_ && aux && aux->active && data.numInputs > 1 &&
                      data.inputs[1].channelBuffers32 && data.inputs[1].numChannels > 0 &&
                      data.inputs[1].channelBuffers32[0] &&
                      (data.inputs[1].numChannels < 2 || data.inputs[1].channelBuffers32[1]);
    const int32 sideChannels = side ? std::min<int32>(data.inputs[1].numChannels, 2) : 0;

    IEventList* events = data.inputEvents;
    const int32 eventCount = events ? events->getEventCount() : 0;
    int32 eventIndex = 0;
    Event event{};
    bool haveEvent = eventCount > 0 && events->getEvent(0, event) == kResultOk;
    // Dispatches the events that fall on frame i, in the host's order; an event whose offset is
    // not i holds up the rest.
    auto dispatchEventsAt = [&](int32 i) {
        while (haveEvent && event.sampleOffset == i) {
            dispatchEvent(*effect_, event, true);
            ++eventIndex;
            haveEvent = eventIndex < eventCount && events->getEvent(eventIndex, event) == kResultOk;
        }
    };

    HostMessage timing;
    timing.entryCount = -1;
    timing.hostInfo = haveContext ? &hostInfo_ : nullptr;

    effect_->floatModeHeld = true; // process() holds the guard for the block
    if (!side && !instrument) {
        // The frames between two events form a run the effect may process as it likes; the
        // events are dispatched where they fall, as in the frame-by-frame loop below (an event
        // whose offset lies behind the current frame or past the block holds up the rest), and
        // the effect hears the timing once per run, at its end, with the position after it.
        int32 i = 0;
        while (i < samples) {
            dispatchEventsAt(i);
            const int32 end = haveEvent && event.sampleOffset > i && event.sampleOffset < samples
                                  ? event.sampleOffset
                                  : samples;
            const int32 start = i;
            while (i < end) {
                const int32 count = std::min<int32>(end - i, kRunStretch);
                const float* runIn[2] = {runInput_[0], runInput_[1]};
                float* runOut[2] = {out[0] + i, n == 2 ? out[1] + i : nullptr};
                for (int32 c = 0; c < n; ++c)
                    for (int32 k = 0; k < count; ++k)
                        runInput_[c][k] = finiteOrZero(in[c][i + k]);
                effect_->processRun(runIn, runOut, uint32_t(n), uint32_t(count));
                i += count;
            }
            hostInfo_.samplePosition += uint64_t(end - start);
            hostInfo_.secondsPosition = secondsAt(hostInfo_.samplePosition, effect_->sampleRate);
            effect_->hostMessage(kHostMessageTiming, &timing);
        }
        effect_->floatModeHeld = false;
        return;
    }

    float inFrame[2] = {0.f, 0.f};
    float outFrame[2] = {0.f, 0.f};
    for (int32 i = 0; i < samples; ++i) {
        if (side) {
            float frame[2] = {data.inputs[1].channelBuffers32[0][i],
                              sideChannels == 2 ? data.inputs[1].channelBuffers32[1][i] : 0.f};
            SideInput s;
            s.frame = frame;
            s.channelCount = uint32_t(sideChannels);
            s.valid = true;
            effect_->processSideInput(&s);
        }
        dispatchEventsAt(i);
        if (!instrument) {
            inFrame[0] = finiteOrZero(in[0][i]);
            if (n == 2)
                inFrame[1] = finiteOrZero(in[1][i]);
        }
        effect_->processFrame(inFrame, outFrame, uint32_t(n), uint32_t(n));
        out[0][i] = outFrame[0];
        if (n == 2)
            out[1][i] = outFrame[1];
        ++hostInfo_.samplePosition;
        hostInfo_.secondsPosition = secondsAt(hostInfo_.samplePosition, effect_->sampleRate);
        effect_->hostMessage(kHostMessageTiming, &timing);
    }
    effect_->floatModeHeld = false;
}

} // namespace Vidi2DIZ3
