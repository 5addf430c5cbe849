// Adapts the plug-in's single-component controller to what the editor needs: parameter values and
// texts through the controller's interface, gestures through its host handler, and the delegate.
// Thread contract: [controller thread] for every member (the host's controller thread).
#pragma once

#include "gui/EditControllerAccess.h"

#include "vstbase/SingleComponentEffect.h"

namespace Doziza {

class ProcessorEditorDelegate;

// Owns neither pointer: the controller and the delegate must outlive the adapter. A null delegate
// makes getEditorDelegate answer null, and texts then reach only the controller.
class EffectControllerAccess : public dgui::EditControllerAccess {
  public:
    EffectControllerAccess(vst3::SingleComponentEffect* controller, ProcessorEditorDelegate* delegate)
        : controller_(controller), delegate_(delegate) {}

    bool getParameterDescription(uint32_t id, dgui::ParameterDescription& out) override;
    double getParamNormalized(uint32_t id) override { return controller_->getParamNormalized(id); }
    void setParamNormalized(uint32_t id, double value) override {
        controller_->setParamNormalized(id, value);
    }
    // Gesture and value calls go straight to the controller with the same id and value.
    void beginEdit(uint32_t id) override { controller_->beginEdit(id); }
    void performEdit(uint32_t id, double value) override { controller_->performEdit(id, value); }
    void endEdit(uint32_t id) override { controller_->endEdit(id); }
    std::string getParamStringByValue(uint32_t id, double normalized) override;
    bool getParamValueByString(uint32_t id, const std::u16string& text, double& normalized) override;
    double normalizedParamToPlain(uint32_t id, double normalized) override {
        return controller_->normalizedParamToPlain(id, normalized);
    }
    double plainParamToNormalized(uint32_t id, double plain) override {
        return controller_->plainParamToNormalized(id, plain);
    }
    // Knob mode, parameter count and zoom are read from the controller on every call; nothing is
    // cached here.
    int32_t getHostKnobMode() override { return controller_->knobMode(); }
    int32_t getParameterCount() override { return controller_->getParameterCount(); }
    void receiveText(const char* text) override;
    // Tells the controller whether the editor's timer is running, so that the idle tick can come
    // from the timer ping forwarded in receiveText.
    void editorTimerRunning(bool running) override { controller_->setIdleDrivenByEditor(running); }
    int editorZoomPercent() override { return controller_->editorZoomPercent(); }
    void setEditorZoomPercent(int percent) override { controller_->setEditorZoomPercent(percent); }
    dgui::VST3EditorDelegate* getEditorDelegate() override;

  private:
    // Every member dereferences it without a check, so it must not be null.
    vst3::SingleComponentEffect* controller_;
    // May be null; only receiveText and getEditorDelegate read it.
    ProcessorEditorDelegate* delegate_;
};

} // namespace Doziza
