// Program changes of the "Factory Presets" list, the dependent-change pass, and the deferred
// notifications that tell the host what a program change or the processing changed.
//
// No call back into the host is ever made from inside one of the host's own calls into the
// plug-in: hosts may hold their own locks around setParamNormalized or setState and wait for them
// again in restartComponent or performEdit. A program change therefore only updates the
// controller's values and hands them to the processor; the processor reports them to the host as
// output parameter changes of the block that applies them, and the restart requests wait for the
// plug-in's own idle tick (flushHostNotifications).
#include "host/Processor.h"

#include "host/Tapers.h"

#include <cmath>

using namespace vst3;
using namespace doziza_effect;

namespace Vidi2DIZ3 {

namespace {
void tellEditor(CPlugIn& effect, ParamID id, double value) {
    EditorMessage message;
    message.code = EditorMessage::kParameterSet;
    message.parameterId = int32_t(id);
    message.value = value;
    effect.editorMessage(&message);
}

void reportPoint(IParameterChanges* out, ParamID id, double value) {
    int32 index = 0;
    if (IParamValueQueue* queue = out->addParameterData(id, index)) {
        int32 point = 0;
        queue->addPoint(0, value, point);
    }
}
} // namespace

tresult VST3_API Processor::setParamNormalized(ParamID id, ParamValue value) {
    const tresult r = SingleComponentEffect::setParamNormalized(id, value);
    if (!effect_)
        return r;
    tellEditor(*effect_, id, value);
    if (r != kResultOk)
        return r;
    if (id == kPresetListId) {
        const Parameter* list = parameters().getParameter(kPresetListId);
        selectProgram(int32(list->toPlain(list->getNormalized())));
    }
    return r;
}

void Processor::selectProgram(int32 program) {
    if (program < 0 || program >= CPlugIn::kPresetSlots)
        return;
    scratch_.clear();
    for (uint32 i = 0; i < effect_->controlCount; ++i) {
        const CControlDesc* d = effect_->controls.at(int32(i));
        if (!d || d->controlType == kControlMeter)
            continue;
        const float v = float(d->presetValues[program]);
        const float f = (v - d->lowLimit) / (d->highLimit - d->lowLimit);
        double e = f;
        if (d->logScale)
            e = logLinearToHost(f);
        else if (d->voltOctave)
            e = voltOctavePlainToHost(d->lowLimit, d->highLimit, v);
        scratch_.mode[i] = ControlSnapshot::kNormalized;
        scratch_.value[i] = f;
        if (Parameter* p = parameters().getParameter(i)) {
            p->setNormalized(e);
            scratch_.announce[i] = p->getNormalized();
        }
        tellEditor(*effect_, i, e);
    }
    const double c = effect_->vectorX.presetValues[program];
    const double g = effect_->vectorY.presetValues[program];
    const double x = (c - g) / 1.41421356 / 1.414;
    const double y = (c + g) / 1.41421356 / 1.414;
    scratch_.hasVectorX = scratch_.hasVectorY = true;
    scratch_.vectorX = float(x);
    scratch_.vectorY = float(y);
    scratch_.announceVector = true;
    scratch_.hostVectorX = 0.5 * x + 0.5;
    scratch_.hostVectorY = 0.5 * y + 0.5;
    SingleComponentEffect::setParamNormalized(kVectorXId, scratch_.hostVectorX);
    tellEditor(*effect_, kVectorXId, scratch_.hostVectorX);
    SingleComponentEffect::setParamNormalized(kVectorYId, scratch_.hostVectorY);
    tellEditor(*effect_, kVectorYId, scratch_.hostVectorY);
    dependentChangePass(&scratch_);
    deliver(scratch_);
    // Hosts that take no output parameter changes, and hosts that are not processing, still
    // learn the new values at the next idle tick.
    pendingRestart_.fetch_or(kParamValuesChanged, std::memory_order_relaxed);
}

bool Processor::dependentChangePass(ControlSnapshot* into) {
    bool changed = false;
    for (uint32 i = 0; i < effect_->controlCount; ++i) {
        const Parameter* p = parameters().getParameter(i);
        const CControlDesc* d = effect_->controls.at(int32(i));
        if (!p || !d)
            continue;
        const double plain = p->toPlain(p->getNormalized());
        DependentChange* list = nullptr;
        if (effect_->collectDependents(d->controlId, float(plain), &list, true)) {
            for (DependentChange* node = list; node; node = node->next) {
                const int32 position = findPositionByControlId(node->controlId);
                if (position < 0)
                    continue;
                Parameter* target = parameters().getParameter(ParamID(position));
                if (!target)
                    continue;
                target->setNormalized(target->toNormalized(double(node->value)));
                tellEditor(*effect_, ParamID(position), target->getNormalized());
                if (into) {
                    into->mode[size_t(position)] = ControlSnapshot::kPlain;
                    into->value[size_t(position)] = node->value;
                    into->announce[size_t(position)] = target->getNormalized();
                }
                pendingRestart_.fetch_or(kParamValuesChanged, std::memory_order_relaxed);
                changed = true;
            }
        }
        if (list)
            effect_->releaseDependents(&list);
    }
    return changed;
}

void Processor::reportAppliedValues(const ControlSnapshot& set, IParameterChanges* in, IParameterChanges* out) {
    if (!out)
        return;
    // A value the block's own changes replaced is reported as it was applied.
    auto report = [&](ParamID id, double announced) {
        double applied = 0;
        reportPoint(out, id, appliedHostValue(in, id, applied) ? applied : announced);
    };
    for (size_t i = 0; i < set.mode.size(); ++i)
        if (set.mode[i] != ControlSnapshot::kNone && set.announces(i))
            report(ParamID(i), set.announce[i]);
    if (set.announceVector) {
        if (set.hasVectorX)
            report(kVectorXId, set.hostVectorX);
        if (set.hasVectorY)
            report(kVectorYId, set.hostVectorY);
    }
}

void Processor::flushHostNotifications() {
    int32 flags = pendingRestart_.exchange(0, std::memory_order_relaxed);
    // A latency the host has not read is announced once per change: a host that answers the
    // restart later (or not at all) is not asked again on every tick.
    const uint32 changes = latencyChanges_.load(std::memory_order_acquire);
    if (changes != announcedChanges_) {
        announcedChanges_ = changes;
        if (latency_.load(std::memory_order_relaxed) != reportedLatency_.load(std::memory_order_relaxed))
            flags |= kLatencyChanged;
    }
    if (flags == 0)
        return;
    if (IComponentHandler* handler = componentHandler())
        handler->restartComponent(flags); // the host reads the latency again while it restarts
}

} // namespace Vidi2DIZ3
