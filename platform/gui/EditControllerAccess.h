// What the editor needs from the plug-in's edit controller: parameter values, texts, edit
// gestures towards the host, and the editor delegate. The plug-in adapts its controller to it.
// Thread contract: [controller thread] for every member (the controller thread of the host).
#pragma once

#include <cstdint>
#include <string>

namespace dgui {

class VST3EditorDelegate;

struct ParameterDescription {
    int32_t stepCount = 0; // 0 continuous; n > 0 means n + 1 discrete steps
    double defaultNormalized = 0;
    bool readOnly = false;
};

class EditControllerAccess {
  public:
    virtual ~EditControllerAccess() = default;
    // Answers false when there is no parameter with this ID.
    virtual bool getParameterDescription(uint32_t id, ParameterDescription& out) = 0;
    virtual double getParamNormalized(uint32_t id) = 0;
    virtual void setParamNormalized(uint32_t id, double value) = 0;
    virtual void beginEdit(uint32_t id) = 0;
    virtual void performEdit(uint32_t id, double value) = 0;
    virtual void endEdit(uint32_t id) = 0;
    virtual std::string getParamStringByValue(uint32_t id, double normalized) = 0;
    // Answers false when the text does not convert.
    virtual bool getParamValueByString(uint32_t id, const std::u16string& text, double& normalized) = 0;
    virtual double normalizedParamToPlain(uint32_t id, double normalized) = 0;
    virtual double plainParamToNormalized(uint32_t id, double plain) = 0;
    // Number of host parameters (an effect-drawn editor sends each one's value to the effect).
    virtual int32_t getParameterCount() { return 0; }
    // The host's knob mode (0 circular, 1 relative circular, 2 linear).
    virtual int32_t getHostKnobMode() { return 2; }
    // Text messages from the editor to the plug-in ("VSTGUITimerPing", "RecreateView").
    virtual void receiveText(const char* text) {}
    // The editor's timer runs (true) or stopped (false): while it runs, its ticks are the
    // controller's idle ticks and the controller's own idle timer rests.
    virtual void editorTimerRunning(bool running) {}
    // The editor's zoom in percent as the plug-in's state keeps it; 0 when no state gave one (the
    // editor then follows the screen's scale).
    virtual int editorZoomPercent() { return 0; }
    virtual void setEditorZoomPercent(int percent) {}
    // The editor delegate the controller offers, or null.
    virtual VST3EditorDelegate* getEditorDelegate() { return nullptr; }
};

} // namespace dgui
