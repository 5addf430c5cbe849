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

// After the values the stream may carry one more field: the four bytes "qlty" and the quality
// index (uint32, little-endian). Streams without it (the 222-byte ones) mean "Standard", so it
// is written only for "High": a "Standard" stream stays byte for byte what it always was.
namespace {
constexpr char kQualityTag[4] = {'q', 'l', 't', 'y'};
}

void Processor::writeQualityField(IBStream* state) {
    if (!effect_->offersQuality())
        return;
    const uint32 q = effect_->quality();
    if (q == 0) // "Standard"
        return;
    uint8_t bytes[8];
    std::memcpy(bytes, kQualityTag, 4);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = uint8_t(q >> (8 * i)); // little-endian
    state->write(bytes, 8);
}

void Processor::readQualityField(IBStream* state, bool applyToEffect) {
    if (!effect_->offersQuality())
        return;
    uint8_t bytes[8] = {};
    int32 got = 0;
    uint32 q = 0; // "Standard"
    if (state->read(bytes, 8, &got) == kResultOk && got == 8 && std::memcmp(bytes, kQualityTag, 4) == 0)
        q = uint32(bytes[4]) | uint32(bytes[5]) << 8 | uint32(bytes[6]) << 16 | uint32(bytes[7]) << 24;
    q = q == 1 ? q : 0; // anything but "High" is "Standard"
    if (Parameter* p = parameters().getParameter(kQualityId))
        p->setNormalized(p->toNormalized(double(q)));
    if (applyToEffect)
        effect_->setQuality(q); // taken up by the audio thread at its next frame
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
    writeQualityField(state);
    return kResultOk;
}

tresult Processor::setComponentStateData(IBStream* state) {
    if (!effect_ || !state)
        return kResultFalse;
    // Read and check the whole stream first: a short or broken one changes nothing.
    StateValues values;
    if (!readState(state, *effect_, defaults_, values))
        return kResultFalse;
    readQualityField(state, true);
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
    readQualityField(state, false); // the controller side: the parameter only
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
