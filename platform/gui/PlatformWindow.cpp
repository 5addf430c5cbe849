/*
 * Picks and creates the platform window for a host's platform type name: the headless type always
 * works, while the X11 and HWND types exist only when their platform is built in.
 * isPlatformTypeSupported gates createPlatformWindow, so both answer the same set of names. The
 * real windows come from createX11Window and createWin32Window, which may still answer null; the
 * headless window takes no parent, size or listener. moduleHandle finds the module this code is
 * linked into.
 */
#include "gui/PlatformWindow.h"

#include <cstring>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace dgui {

// The names are compared with strcmp, so a host's type must match exactly, case included.
const char* const kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
const char* const kPlatformTypeHeadless = "Headless";
const char* const kPlatformTypeHWND = "HWND";

#if defined(DOZIZA_GUI_HAVE_X11)
std::unique_ptr<PlatformWindow> createX11Window(void* parent, int width, int height,
                                                IPlatformWindowListener* listener);
#endif
#if defined(_WIN32)
std::unique_ptr<PlatformWindow> createWin32Window(void* parent, int width, int height,
                                                  IPlatformWindowListener* listener);
#endif

namespace {

// No window: the frame is rendered on request (tests drive input and the timer directly).
class HeadlessWindow : public PlatformWindow {
  public:
    // Events are never pending here; tests call the listener's timer and rendering themselves.
    void processEvents() override {}
    // Nothing is shown; whoever drives the headless editor renders the frame when it wants a picture.
    void present() override {}
};

} // namespace

// Uses the address of this very function to find the module containing it, so the answer is this
// library and not the host executable.
void* moduleHandle() {
#if defined(_WIN32)
    HMODULE module = nullptr;
    // The unchanged-refcount flag means the handle is not counted, so nothing has to release it.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&moduleHandle), &module);
    return module;
#else
    return nullptr;
#endif
}

// A null type is unsupported rather than passed to strcmp.
bool isPlatformTypeSupported(const char* platformType) {
    if (!platformType)
        return false;
    if (std::strcmp(platformType, kPlatformTypeHeadless) == 0)
        return true;
#if defined(DOZIZA_GUI_HAVE_X11)
    if (std::strcmp(platformType, kPlatformTypeX11EmbedWindowID) == 0)
        return true;
#endif
#if defined(_WIN32)
    if (std::strcmp(platformType, kPlatformTypeHWND) == 0)
        return true;
#endif
    return false;
}

std::unique_ptr<PlatformWindow> createPlatformWindow(const char* platformType, void* parent, int width,
                                                     int height, IPlatformWindowListener* listener) {
    // Checked first so a type not built in here returns null before any name dispatch.
    if (!isPlatformTypeSupported(platformType))
        return nullptr;
    if (std::strcmp(platformType, kPlatformTypeHeadless) == 0)
        return std::make_unique<HeadlessWindow>();
#if defined(DOZIZA_GUI_HAVE_X11)
    if (std::strcmp(platformType, kPlatformTypeX11EmbedWindowID) == 0)
        return createX11Window(parent, width, height, listener);
#endif
#if defined(_WIN32)
    if (std::strcmp(platformType, kPlatformTypeHWND) == 0)
        return createWin32Window(parent, width, height, listener);
#endif
    return nullptr;
}

} // namespace dgui
