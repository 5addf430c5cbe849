// What the host-facing view (EditorPlugView) needs from an editor: open and close it in a parent
// window, its frame and window, its size, and the idle tick.
// Thread contract: [controller thread] for every member.
#pragma once

#include "gui/Geometry.h"

namespace dgui {

class CFrame;
class PlatformWindow;

class PlugViewEditor {
  public:
    virtual ~PlugViewEditor() = default;
    virtual bool open(void* parent, const char* platformType) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual CFrame* getFrame() const = 0;
    virtual PlatformWindow* getPlatformWindow() const = 0;
    // The view's size: before opening what the editor expects, afterwards what it has.
    virtual CPoint viewSize() const = 0;
    virtual int getIdleRate() const = 0;
    virtual void onTimer() = 0;
    // The zoom: screen pixels per unit of the editor's own coordinates. setZoom applies it at
    // once (frame and window); editors that do not zoom refuse with false.
    virtual bool canZoom() const { return false; }
    virtual double getZoom() const { return 1.0; }
    virtual bool setZoom(double zoom) { return zoom == 1.0; }
    // A zoom asked for from inside the editor (its zoom menu, a change of the screen's scale)
    // since the last call, or 0; `chosen` tells whether the user picked it.
    virtual double takeZoomRequest(bool& chosen) {
        chosen = false;
        return 0;
    }
};

} // namespace dgui
