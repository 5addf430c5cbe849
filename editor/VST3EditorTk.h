// The plug-in's layout-driven editor: the framework editor plus the effect's knob mode, the idle
// ping to the effect, and the effect's dependent controls after a user edit.
// Thread contract: [controller thread] for every member.
#pragma once

#include "gui/VST3Editor.h"

#include "effect/ControlDesc.h"

#include <memory>
#include <vector>

namespace doziza_effect {
class CPlugIn;
}

namespace Doziza {

class VST3EditorTk : public dgui::VST3Editor {
  public:
    // [controller thread] Idle timer 50 ms, knob mode 3 (follow the host), no effect attached.
    VST3EditorTk(dgui::EditControllerAccess* controller, const char* templateName, const char* xmlFile);
    ~VST3EditorTk() override;

    // Stores the effect and copies every control record of its list, in list order.
    void attachEffect(doziza_effect::CPlugIn* effect);

    int getKnobMode() const override;
    // Always accepted; the layout fixes the size anyway.
    bool beforeSizeChange(const dgui::CRect& newSize, const dgui::CRect& oldSize) override { return true; }
    // Timer tick: "VSTGUITimerPing" to the controller and a redraw of the meters, then the base; after
    // a view rebuild also "RecreateView".
    dgui::CMessageResult notify(dgui::CBaseObject* sender, const char* message) override;
    // User edit: the base's parameter edit, then the effect's dependent controls.
    void valueChanged(dgui::CControl* control) override;

    int32_t knobMode = 3;
    doziza_effect::CPlugIn* effect = nullptr;
    std::vector<std::unique_ptr<doziza_effect::CControlDesc>> controlCopies;
};

} // namespace Doziza
