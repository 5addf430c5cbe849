// Window-system glue behind the editor. A platform window is a child window inside the host's
// parent window that shows the frame's framebuffer and forwards mouse, wheel and keyboard input
// to the frame. On X11 the host's run loop drives it: it reports the window's event source (a file
// descriptor) and calls processEvents() when that source is readable, and calls the editor's
// timer. On Windows the window procedure receives the input and a window timer runs the editor's
// idle tick. Implementations: X11 (Linux), Win32 (Windows) and headless (no window, for tests).
// Thread contract: [controller thread] for every class and member here.
#pragma once

#include "gui/CDrawContext.h"

#include <cstdint>
#include <memory>

namespace dgui {

class CFrame;

class IPlatformWindowListener {
  public:
    virtual ~IPlatformWindowListener() = default;
    virtual void platformTimer() = 0;
    // Renders the frame into fb.
    virtual void platformRedraw(FrameBuffer& fb) = 0;
    virtual CFrame* platformFrame() = 0;
    // Milliseconds between idle ticks, for windows that run their own timer (Win32).
    virtual int platformIdleRate() const { return 50; }
    // The window system says the screen's scale changed (Windows: a new DPI).
    virtual void platformScaleChanged(double scale) {}
};

class PlatformWindow {
  public:
    virtual ~PlatformWindow() = default;
    // Handles everything pending (input, exposure) without blocking; exposed parts are repainted
    // from the last picture.
    virtual void processEvents() = 0;
    // Event source to watch for readability, or -1.
    virtual int eventFileDescriptor() const { return -1; }
    // Native window handle (X11 Window id, HWND), or 0.
    virtual uintptr_t nativeHandle() const { return 0; }
    // The display's pixels per logical pixel as the window system reports it for this window
    // (Windows: the monitor's DPI / 96 under the thread's DPI awareness). The editor keeps its
    // size in pixels whatever the factor.
    virtual double scaleFactor() const { return 1.0; }
    // Redraws now if the frame asked for it, and shows the picture (the idle tick calls it).
    virtual void present() = 0;
    virtual void resize(int width, int height) {}
    // True when the window runs the editor's idle tick from a timer of its own (Win32).
    virtual bool runsOwnTimer() const { return false; }
};

// Platform type names accepted by createPlatformWindow.
extern const char* const kPlatformTypeX11EmbedWindowID;
extern const char* const kPlatformTypeHWND;
extern const char* const kPlatformTypeHeadless;

// Creates the window for `platformType` inside `parent`; null when the type is not supported here
// or the window system is unavailable.
std::unique_ptr<PlatformWindow> createPlatformWindow(const char* platformType, void* parent, int width,
                                                     int height, IPlatformWindowListener* listener);
bool isPlatformTypeSupported(const char* platformType);

// The instance handle of the module that holds this code (its HMODULE on Windows), or null where
// the platform has none to offer. [any thread]
void* moduleHandle();

} // namespace dgui
