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
};

} // namespace dgui
