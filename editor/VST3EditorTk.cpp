/*
 * Extends the framework editor with the effect's knob mode, a timer tick that pings the controller
 * and redraws live views, and the spread of one user edit to the effect's dependent controls.
 * attachEffect should run before edits arrive. valueChanged maps each dependent control id to its
 * position in controlCopies and uses that position as the parameter id.
 */
#include "editor/VST3EditorTk.h"

#include "editor/PlayerKitViews.h"

#include "effect/PlugIn.h"

#include "gui/CControls.h"

#include <cstring>

using namespace doziza_effect;

namespace Doziza {

using namespace dgui;

VST3EditorTk::VST3EditorTk(EditControllerAccess* controller, const char* templateName, const char* xmlFile)
    : VST3Editor(controller, templateName, xmlFile) {
    setIdleRate(50);
}

VST3EditorTk::~VST3EditorTk() {
    // The editor is closed before the copied records are released.
    close();
    controlCopies.clear();
}

void VST3EditorTk::attachEffect(CPlugIn* e) {
    effect = e;
    // Old copies are dropped first, so attaching again or passing null never leaves stale records
    // behind.
    controlCopies.clear();
    if (!e)
        return;
    // Null records are skipped, which shifts the position of every later copy down by one.
    for (int32_t i = 0; i < e->controls.count(); ++i)
        if (const CControlDesc* d = e->controls.at(i))
            controlCopies.push_back(std::make_unique<CControlDesc>(*d));
}

int VST3EditorTk::getKnobMode() const {
    switch (knobMode) {
    case doziza_effect::kKnobCircular:
        return kCircularMode;
    case doziza_effect::kKnobRelativeCircular:
        return kRelativCircularMode;
    case doziza_effect::kKnobLinear:
        return kLinearMode;
    // The host's mode is used only when it is circular or relative circular; any other answer, or
    // having no controller, gives linear.
    case doziza_effect::kKnobAsHost: {
        const int32_t host = controller_ ? controller_->getHostKnobMode() : kLinearMode;
        return (host == kCircularMode || host == kRelativCircularMode) ? host : kLinearMode;
    }
    default:
        return kLinearMode;
    }
}

CMessageResult VST3EditorTk::notify(CBaseObject* sender, const char* message) {
    if (message && std::strcmp(message, kMsgTimer) == 0 && controller_) {
        controller_->receiveText("VSTGUITimerPing");
        // The meters' followers advance once per drawn tick, so the meters are drawn on every
        // tick; nothing else is unless it changed.
        if (CFrame* f = getFrame())
            f->forEachDescendant([](CView* v) {
                if (dynamic_cast<CVuMeter*>(v) && v->isVisible())
                    v->invalid();
                else if (auto* light = dynamic_cast<CGateLightTk*>(v); light && light->stateChanged())
                    light->invalid(); // the gate's light, when what it shows no longer holds
            });
    }
    // Read before the base's notify, so "RecreateView" follows the base's handling of this same
    // message.
    const bool rebuild = isRebuildPending();
    const CMessageResult r = VST3Editor::notify(sender, message);
    if (rebuild && controller_)
        controller_->receiveText("RecreateView");
    return r;
}

void VST3EditorTk::valueChanged(CControl* control) {
    VST3Editor::valueChanged(control);
    if (!effect || !controller_)
        return;
    const int32_t tag = control->getTag();
    // A negative tag means an unbound control, which has no dependents.
    if (tag < 0)
        return;
    const double plain =
        controller_->normalizedParamToPlain(static_cast<uint32_t>(tag), control->getValueNormalized());
    const CControlDesc* record = effect->controls.at(tag);
    if (!record)
        return;
    DependentChange* list = nullptr;
    const bool collected =
        effect->collectDependents(record->controlId, static_cast<float>(plain), &list, false);
    if (collected) {
        for (DependentChange* node = list; node; node = node->next) {
            int32_t position = -1;
            // This is a linear search by control id. A dependent with no copied record is skipped,
            // so its parameter is not edited.
            for (size_t i = 0; i < controlCopies.size(); ++i) {
                if (controlCopies[i]->controlId == node->controlId) {
                    position = static_cast<int32_t>(i);
                    break;
                }
            }
            if (position < 0)
                continue;
            const uint32_t id = static_cast<uint32_t>(position);
            const double n = controller_->plainParamToNormalized(id, node->value);
            // Each dependent change is a gesture of its own for the host.
            controller_->beginEdit(id);
            controller_->setParamNormalized(id, n);
            controller_->performEdit(id, n);
            controller_->endEdit(id);
        }
        effect->releaseDependents(&list);
    }
    // Nodes an effect left behind (a list built but not reported, or not emptied) are freed here.
    while (list) {
        DependentChange* next = list->next;
        delete list;
        list = next;
    }
}

} // namespace Doziza
