// A Windows host window around the plug-in's own editor: loads the module, creates the plug-in
// with a component handler that records the edits, opens the "editor" view as a child of a
// top-level window placed at the screen's origin, and runs the message loop. The driving script
// (editor_test.sh) moves the mouse with XTest and watches the output.
//
//   editor_host MODULE DIR
//
// Prints "ready X Y" (the view's screen position) once the editor shows, one "edit" line per
// edit it receives, and runs until DIR/quit exists (or two minutes passed). Exit status 0 when
// "Gain" was dragged (begin, performs, end, the controller's value raised) and "Cab Sw" clicked
// on (its value 1), 1 otherwise.
#include "common/HostComponentHandler.h"
#include "vst3/IComponent.h"
#include "vst3/IEditController.h"
#include "vst3/IPlugView.h"
#include "vst3/IPluginBase.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace vst3;

namespace {

struct Edit {
    char kind; // 'b' begin, 'p' perform, 'e' end
    ParamID id;
    double value;
};

class RecordingHandler : public testhost::HostComponentHandler {
  public:
    tresult VST3_API beginEdit(ParamID id) override { return record('b', id, 0); }
    tresult VST3_API performEdit(ParamID id, ParamValue v) override { return record('p', id, v); }
    tresult VST3_API endEdit(ParamID id) override { return record('e', id, 0); }

    std::vector<Edit> editsFor(ParamID id) const {
        std::vector<Edit> out;
        for (const Edit& e : edits)
            if (e.id == id)
                out.push_back(e);
        return out;
    }
    std::vector<Edit> edits;

  private:
    tresult record(char kind, ParamID id, double v) {
        edits.push_back({kind, id, v});
        std::printf("edit %c %u %.6f\n", kind, unsigned(id), v);
        std::fflush(stdout);
        return kResultOk;
    }
};

// The host's side of the view: it accepts the size the editor asks for.
class HostFrame : public IPlugFrame {
  public:
    tresult VST3_API queryInterface(const TUID iid, void** obj) override {
        if (uidEqual(iid, IPlugFrame::iid) || uidEqual(iid, FUnknown::iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 VST3_API addRef() override { return 1; }
    uint32 VST3_API release() override { return 1; }
    tresult VST3_API resizeView(IPlugView* view, ViewRect* r) override {
        resized = true;
        return view->onSize(r);
    }
    bool resized = false;
};

LRESULT CALLBACK topLevelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool fileExists(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES;
}

int failures = 0;
void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: editor_host MODULE DIR\n");
        return 2;
    }
    const std::string quitFile = std::string(argv[2]) + "/quit";
    // Hosts of today are per-monitor DPI aware; the editor reports the DPI and keeps its size.
    using SetContextFn = HANDLE(WINAPI*)(HANDLE);
    if (auto setContext = reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext"))))
        setContext(reinterpret_cast<HANDLE>(-4)); // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2

    HMODULE module = LoadLibraryA(argv[1]);
    check(module != nullptr, std::string("loaded ") + argv[1]);
    if (!module)
        return 1;
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetPluginFactory")));
    IPluginFactory* factory = getFactory ? getFactory() : nullptr;
    PClassInfo ci{};
    check(factory && factory->getClassInfo(0, &ci) == kResultOk, "factory and class");
    if (failures)
        return 1;
    void* obj = nullptr;
    factory->createInstance(ci.cid, IComponent::iid, &obj);
    auto* component = static_cast<IComponent*>(obj);
    IEditController* controller = nullptr;
    check(component && component->initialize(nullptr) == kResultOk &&
              component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller)) ==
                  kResultOk,
          "component with its controller");
    if (failures)
        return 1;
    RecordingHandler handler;
    controller->setComponentHandler(&handler);

    IPlugView* view = controller->createView("editor");
    check(view != nullptr, "createView(\"editor\")");
    if (!view)
        return 1;
    check(view->isPlatformTypeSupported("HWND") == kResultTrue, "HWND supported");
    check(view->isPlatformTypeSupported("X11EmbedWindowID") != kResultTrue, "X11 not offered on Windows");
    ViewRect size{};
    check(view->getSize(&size) == kResultOk && size.getWidth() == 855 && size.getHeight() == 325,
          "view size 855 x 325");

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = topLevelProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = L"DozizaTestHost";
    RegisterClassExW(&wc);
    // A borderless top-level window at the screen's origin: client and screen coordinates agree.
    HWND parent = CreateWindowExW(0, wc.lpszClassName, L"Doziza", WS_POPUP | WS_VISIBLE, 0, 0,
                                  size.getWidth(), size.getHeight(), nullptr, nullptr, wc.hInstance, nullptr);
    check(parent != nullptr, "host window");
    HostFrame plugFrame;
    view->setFrame(&plugFrame);
    check(view->attached(parent, "HWND") == kResultOk, "attached to the host window");
    HWND child = GetWindow(parent, GW_CHILD);
    check(child != nullptr, "the editor made a child window");
    RECT cr{};
    if (child)
        GetClientRect(child, &cr);
    check(cr.right == 855 && cr.bottom == 325, "the child window is 855 x 325");
    using GetDpiFn = UINT(WINAPI*)(HWND);
    if (auto getDpi = reinterpret_cast<GetDpiFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow"))))
        std::printf("dpi %u\n", child ? getDpi(child) : 0);
    const double gainBefore = controller->getParamNormalized(0);
    check(controller->getParamNormalized(38) == 0.0, "Cab Sw starts off");

    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    UpdateWindow(parent);
    std::printf("ready %ld %ld\n", origin.x, origin.y);
    std::fflush(stdout);

    // The message loop: the editor's timer, paints and input all come through it.
    const DWORD started = GetTickCount();
    MSG msg;
    bool quit = false;
    while (!quit && !fileExists(quitFile) && GetTickCount() - started < 120000) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                quit = true;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }

    const auto gain = handler.editsFor(0);
    bool gainGesture = gain.size() >= 3 && gain.front().kind == 'b' && gain.back().kind == 'e';
    for (size_t i = 1; i + 1 < gain.size(); ++i)
        gainGesture = gainGesture && gain[i].kind == 'p';
    check(gainGesture,
          "Gain: begin, " + std::to_string(gain.size() >= 2 ? gain.size() - 2 : 0) + " performs, end");
    const double gainAfter = controller->getParamNormalized(0);
    check(gainAfter > gainBefore + 0.05,
          "Gain raised from " + std::to_string(gainBefore) + " to " + std::to_string(gainAfter));
    const auto sw = handler.editsFor(38);
    check(sw.size() == 3 && sw[0].kind == 'b' && sw[1].kind == 'p' && sw[1].value == 1.0 && sw[2].kind == 'e',
          "Cab Sw: begin, perform 1, end");
    check(controller->getParamNormalized(38) == 1.0, "Cab Sw on in the controller");

    check(view->removed() == kResultOk, "removed");
    check(GetWindow(parent, GW_CHILD) == nullptr, "the child window is gone");
    view->release();
    DestroyWindow(parent);
    controller->setComponentHandler(nullptr);
    controller->release();
    component->terminate();
    component->release();
    factory->release();
    FreeLibrary(module);
    std::printf("%s\n", failures ? "FAILED" : "PASSED");
    return failures ? 1 : 0;
}
