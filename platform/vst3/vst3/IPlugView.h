// The editor view interfaces and the Linux run-loop services a host offers through the frame.
#pragma once

#include "vst3/FUnknown.h"

namespace vst3 {

struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
    int32 getWidth() const { return right - left; }
    int32 getHeight() const { return bottom - top; }
};
static_assert(sizeof(ViewRect) == 16, "ViewRect layout");

constexpr FIDString kPlatformTypeHWND = "HWND";
constexpr FIDString kPlatformTypeNSView = "NSView";
constexpr FIDString kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

class IPlugFrame;

class IPlugView : public FUnknown {
  public:
    virtual tresult VST3_API isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult VST3_API attached(void* parent, FIDString type) = 0;
    virtual tresult VST3_API removed() = 0;
    virtual tresult VST3_API onWheel(float distance) = 0;
    virtual tresult VST3_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VST3_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult VST3_API getSize(ViewRect* size) = 0;
    virtual tresult VST3_API onSize(ViewRect* newSize) = 0;
    virtual tresult VST3_API onFocus(TBool state) = 0;
    virtual tresult VST3_API setFrame(IPlugFrame* frame) = 0;
    virtual tresult VST3_API canResize() = 0;
    virtual tresult VST3_API checkSizeConstraint(ViewRect* rect) = 0;
    VST3_IID(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
};

// Optional beside IPlugView: the host tells the view the screen's scale (pixels per logical
// pixel), before or after attaching it and whenever it changes.
class IPlugViewContentScaleSupport : public FUnknown {
  public:
    using ScaleFactor = float;
    virtual tresult VST3_API setContentScaleFactor(ScaleFactor factor) = 0;
    VST3_IID(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
};

class IPlugFrame : public FUnknown {
  public:
    virtual tresult VST3_API resizeView(IPlugView* view, ViewRect* newSize) = 0;
    VST3_IID(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
};

// Linux only: the host's event loop, reached by querying the IPlugFrame.
namespace linux_ui {
using FileDescriptor = int;
using TimerInterval = uint64;

class IEventHandler : public FUnknown {
  public:
    virtual void VST3_API onFDIsSet(FileDescriptor fd) = 0;
    VST3_IID(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
};

class ITimerHandler : public FUnknown {
  public:
    virtual void VST3_API onTimer() = 0;
    VST3_IID(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
};

class IRunLoop : public FUnknown {
  public:
    virtual tresult VST3_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    virtual tresult VST3_API unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult VST3_API registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult VST3_API unregisterTimer(ITimerHandler* handler) = 0;
    VST3_IID(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
};
} // namespace linux_ui

} // namespace vst3
