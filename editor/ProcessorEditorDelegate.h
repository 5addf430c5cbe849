// The Processor's editor roles: the view factory for the layout's custom view names, the pad
// sub-controllers, the open/close notifications and the editor's text messages, all forwarded
// to the effect through one persistent EditorMessage record.
#pragma once

#include "gui/VST3Editor.h"

#include "effect/EditorMessage.h"

#include <string>

namespace doziza_effect {
class CPlugIn;
}

namespace Doziza {

class ProcessorEditorDelegate : public dgui::VST3EditorDelegate {
  public:
    explicit ProcessorEditorDelegate(doziza_effect::CPlugIn* effect) : effect(effect) {}

    // [controller thread] Builds the kick buttons, pads, units views and meters the layout names; other
    // names go to the effect (code 3).
    dgui::CView* createCustomView(const char* name, const dgui::UIAttributes& attributes,
                                  const dgui::UIDescription* description, dgui::VST3Editor* editor) override;
    // [controller thread] "VectorJoystick", "Joystick_X<n>_Y<m>" and "TrackPad_X<n>_Y<m>" pad controllers.
    dgui::IController* createSubController(const char* name, const dgui::UIDescription* description,
                                           dgui::VST3Editor* editor) override;
    // [controller thread] Codes 0 and 1 to the effect.
    void didOpen(dgui::VST3Editor* editor) override;
    void willClose(dgui::VST3Editor* editor) override;
    // [controller thread] "VSTGUITimerPing" (code 2) and "RecreateView" (code 0); other texts do nothing.
    void receiveText(const char* text);

    doziza_effect::CPlugIn* effect;
    bool unitsViews = true;
    doziza_effect::EditorMessage message; // persistent record

  private:
    void resetMessage(uint32_t code);
    dgui::CView* askEffect(const std::string& name, const dgui::UIAttributes& attributes,
                           const dgui::UIDescription* description, dgui::VST3Editor* editor);
    std::string emptyText_;
};

} // namespace Doziza
