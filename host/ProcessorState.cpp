// State persistence: the component state stream (getState / setState) and the controller's
// reading of the same stream (setComponentState).
#include "host/Processor.h"

#include "host/StateStream.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace vst3;
using namespace doziza_effect;

namespace Vidi2DIZ3 {

void Processor::deliver(const ControlSnapshot& set) {
    if (active_.load(std::memory_order_acquire)) {
        mailbox_.publish(set);       // applied by the audio thread at the start of its next block
        announcements_.publish(set); // reported by the next block
        return;
    }
    set.applyTo(*effect_, bypass_);
    updateLatencyFromEffect();
    announcements_.publish(set); // reported by the next block, though applied now
}

void Processor::applyPendingDirectly() {
    if (const ControlSnapshot* set = mailbox_.take()) {
        set->applyTo(*effect_, bypass_);
        mailbox_.consumed(*set);
        updateLatencyFromEffect();
    }
}

void Processor::currentValues(std::vector<float>& values, bool& bypass, float& vx, float& vy) {
    const uint32 count = effect_->controlCount;
    if (active_.load(std::memory_order_acquire)) {
        // Give the audio thread a moment to apply what is queued, then read what it published.
        for (int wait = 0; wait < 200 && mailbox_.pending(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (mirror_.read(values, bypass, vx, vy)) {
            if (mailbox_.pending()) { // the host stopped calling process: report what it asked for
                const ControlSnapshot& p = mailbox_.pendingSet();
                for (uint32 i = 0; i < count && i < values.size(); ++i) {
                    const CControlDesc* d = effect_->controlPointers[i];
                    if (p.mode[i] == ControlSnapshot::kPlain)
                        values[i] = p.value[i];
                    else if (p.mode[i] == ControlSnapshot::kNormalized && d)
                        values[i] = d->lowLimit + (d->highLimit - d->lowLimit) * p.value[i];
                }
                if (p.hasBypass)
                    bypass = p.bypass;
                if (p.hasVectorX)
                    vx = p.vectorX;
                if (p.hasVectorY)
                    vy = p.vectorY;
            }
            return;
        }
    }
    values.assign(count, 0.f);
    for (uint32 i = 0; i < count; ++i)
        values[i] = effect_->readControlValue(i);
    bypass = bypassed();
    effect_->readVectorPosition(&vx, &vy);
}

// After the values the stream may carry the state's extension: fields of a four-byte tag and a
// uint32 (little-endian), in any order. For a list the uint32 is the item index, for a
// continuous value its float's bits, and for a blob the count of the bytes that follow it. A
// field is written only when its value differs from the default, so a stream of default
// settings stays byte for byte the 222 bytes it always was; a stream without a field (an older
// one) gives that control its default. Reading stops at the first tag that is not known.
namespace {
constexpr char kZoomTag[4] = {'z', 'o', 'o', 'm'};
// The largest blob a state may carry; a larger count is taken as a broken stream.
constexpr uint32 kMaxBlobBytes = 64u << 20;

void putField(IBStream* state, const char* tag, uint32 value) {
    uint8_t bytes[8];
    std::memcpy(bytes, tag, 4);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = uint8_t(value >> (8 * i)); // little-endian
    state->write(bytes, 8);
}

uint32 fieldValue(float plain, bool list) {
    if (list)
        return uint32(plain);
    uint32 bits;
    std::memcpy(&bits, &plain, 4);
    return bits;
}
} // namespace

int32 Processor::extensionIndex(ParamID id) const {
    const auto& list = effect_->extensionControls();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].hostId == id && id != 0 && !list[i].blob)
            return int32(i);
    return -1;
}

void Processor::writeExtensionFields(IBStream* state) {
    const auto& list = effect_->extensionControls();
    std::vector<uint8_t> blob;
    for (size_t i = 0; i < list.size(); ++i) {
        const ExtensionControl& e = list[i];
        if (e.blob) {
            blob.clear();
            if (!effect_->writeExtensionBlob(i, blob) || blob.empty() || blob.size() > kMaxBlobBytes)
                continue;
            putField(state, e.tag, uint32(blob.size()));
            state->write(blob.data(), int32(blob.size()));
            continue;
        }
        const float v = effect_->extensionValue(i);
        if (v != e.defaultValue)
            putField(state, e.tag, fieldValue(v, e.isList()));
    }
    if (const int zoom = editorZoomPercent(); zoom > 0)
        putField(state, kZoomTag, uint32(zoom));
}

void Processor::readExtensionFields(IBStream* state, bool applyToEffect) {
    const auto& list = effect_->extensionControls();
    std::vector<float> values(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        values[i] = list[i].defaultValue;
    int zoom = 0;
    std::vector<uint8_t> blob;
    for (;;) {
        uint8_t bytes[8] = {};
        int32 got = 0;
        if (state->read(bytes, 8, &got) != kResultOk || got != 8)
            break;
        const uint32 value =
            uint32(bytes[4]) | uint32(bytes[5]) << 8 | uint32(bytes[6]) << 16 | uint32(bytes[7]) << 24;
        if (std::memcmp(bytes, kZoomTag, 4) == 0) {
            zoom = value <= 1000 ? int(value) : 0;
            continue;
        }
        size_t i = 0;
        while (i < list.size() && std::memcmp(bytes, list[i].tag, 4) != 0)
            ++i;
        if (i == list.size())
            break; // not ours: nothing after it can be read
        const ExtensionControl& e = list[i];
        if (e.blob) {
            if (value > kMaxBlobBytes)
                break;
            blob.resize(value);
            got = 0;
            if (value > 0 && (state->read(blob.data(), int32(value), &got) != kResultOk || got != int32(value)))
                break;
            if (applyToEffect)
                effect_->readExtensionBlob(i, blob.data(), blob.size());
            continue;
        }
        float v;
        if (e.isList()) {
            v = value < e.items.size() ? float(value) : e.defaultValue; // an unknown item: the default
        } else {
            std::memcpy(&v, &value, 4);
            if (!(v >= e.minValue && v <= e.maxValue))
                v = e.defaultValue;
        }
        values[i] = v;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const ExtensionControl& e = list[i];
        if (e.blob)
            continue;
        if (Parameter* p = e.hostId != 0 ? parameters().getParameter(e.hostId) : nullptr)
            p->setNormalized(e.toNormalized(values[i]));
        if (applyToEffect)
            effect_->setExtensionValue(i, values[i]); // taken up by the audio thread at its next frame
    }
    setEditorZoomPercent(zoom);
}

tresult Processor::getComponentStateData(IBStream* state) {
    if (!effect_ || !state)
        return kResultFalse;
    std::vector<float> values;
    bool bypass = false;
    float vx = 0, vy = 0;
    currentValues(values, bypass, vx, vy);
    if (!writeState(state, *effect_, values, bypass, vx, vy))
        return kResultFalse;
    writeExtensionFields(state);
    return kResultOk;
}

tresult Processor::setComponentStateData(IBStream* state) {
    if (!effect_ || !state)
        return kResultFalse;
    // Read and check the whole stream first: a short or broken one changes nothing.
    StateValues values;
    if (!readState(state, *effect_, defaults_, values))
        return kResultFalse;
    readExtensionFields(state, true);
    toSnapshot(values, scratch_);
    deliver(scratch_);
    return kResultOk;
}

tresult VST3_API Processor::setComponentState(IBStream* state) {
    if (!effect_ || !state)
        return kResultFalse;
    StateValues values;
    if (!readState(state, *effect_, defaults_, values))
        return kResultFalse;
    readExtensionFields(state, false); // the controller side: the parameters only
    for (uint32 i = 0; i < effect_->controlCount; ++i) {
        if (!values.present[i])
            continue;
        Parameter* p = parameters().getParameter(i);
        if (p)
            p->setNormalized(p->toNormalized(double(values.controls[i])));
    }
    if (Parameter* p = parameters().getParameter(kBypassId))
        p->setNormalized(p->toNormalized(values.bypass ? 1. : 0.));
    if (values.hasVector) {
        if (Parameter* p = parameters().getParameter(kVectorXId))
            p->setNormalized(p->toNormalized(0.5 * values.vectorX + 0.5));
        if (Parameter* p = parameters().getParameter(kVectorYId))
            p->setNormalized(p->toNormalized(0.5 * values.vectorY + 0.5));
    }
    // Dependent values go to the processor (announced back to the host once applied); the host is
    // never called from inside its own state call.
    scratch_.clear();
    if (dependentChangePass(&scratch_))
        deliver(scratch_);
    return kResultOk;
}

} // namespace Vidi2DIZ3
