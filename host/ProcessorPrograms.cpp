// Program changes of the "Factory Presets" list and the dependent-change pass.
#include "Processor.h"

#include "Tapers.h"

#include <cmath>

namespace Vidi2DIZ3 {

namespace {
void tellEditor(CPlugIn& effect, ParamID id, double value) {
    EditorMessage message;
    message.code = EditorMessage::kParameterSet;
    message.parameterId = int32_t(id);
    message.value = value;
    effect.editorMessage(&message);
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
    } else if (id == kQualityId || (cabSwitchPosition_ >= 0 && id == ParamID(cabSwitchPosition_))) {
        updateLatencyFromController();
    }
    return r;
}

void Processor::selectProgram(int32 program) {
    if (program < 0 || program >= CPlugIn::kPresetSlots)
        return;
    scratch_.clear();
    for (uint32 i = 0; i < effect_->controlCount; ++i) {
        const CControlDesc* d = effect_->controls.at(int32(i));
        if (!d || d->controlType == 103)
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
        SingleComponentEffect::setParamNormalized(i, e);
        tellEditor(*effect_, i, e);
    }
    const double c = effect_->vectorX.presetValues[program];
    const double g = effect_->vectorY.presetValues[program];
    const double x = (c - g) / 1.41421356 / 1.414;
    const double y = (c + g) / 1.41421356 / 1.414;
    scratch_.hasVectorX = scratch_.hasVectorY = true;
    scratch_.vectorX = float(x);
    scratch_.vectorY = float(y);
    SingleComponentEffect::setParamNormalized(kVectorXId, 0.5 * x + 0.5);
    tellEditor(*effect_, kVectorXId, 0.5 * x + 0.5);
    SingleComponentEffect::setParamNormalized(kVectorYId, 0.5 * y + 0.5);
    tellEditor(*effect_, kVectorYId, 0.5 * y + 0.5);
    deliver(scratch_);

    if (componentHandler())
        componentHandler()->restartComponent(kParamValuesChanged);
    dependentChangePass();
    updateLatencyFromController();
}

void Processor::dependentChangePass() {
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
                const double n = target->toNormalized(double(node->value));
                setParamNormalized(ParamID(position), n);
                performEdit(ParamID(position), n);
            }
        }
        if (list)
            effect_->releaseDependents(&list);
    }
}

} // namespace Vidi2DIZ3
