// Win32 glue: a child window inside the host's parent window (an HWND). WM_PAINT shows the
// framebuffer with SetDIBitsToDevice; a window timer runs the editor's idle tick; mouse buttons
// (with capture and double-clicks), the wheel and the keyboard go to the frame, and a file dropped
// from the shell (WM_DROPFILES) to the view under it.
#include "gui/CView.h"
#include "gui/PlatformWindow.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>

namespace dgui {
namespace {

constexpr UINT_PTR kIdleTimerId = 1;

HINSTANCE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

// Dots per inch of the window's monitor as the system reports it to this thread's DPI awareness
// (96 when the system predates per-monitor awareness).
UINT windowDpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow) {
        if (const UINT dpi = getDpiForWindow(hwnd))
            return dpi;
    }
    HDC dc = GetDC(hwnd);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 0;
    if (dc)
        ReleaseDC(hwnd, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

class Win32Window;

// One window class per loaded copy of the module (a VST2 and a VST3 copy may share a process),
// registered while windows of it exist.
class WindowClass {
  public:
    static const wchar_t* acquire();
    static void release();

  private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static wchar_t name_[64];
    static int users_;
};
wchar_t WindowClass::name_[64];
int WindowClass::users_ = 0;

class Win32Window : public PlatformWindow {
  public:
    Win32Window(HWND parent, int width, int height, IPlatformWindowListener* listener)
        : listener_(listener), width_(width), height_(height) {
        const wchar_t* cls = WindowClass::acquire();
        if (!cls)
            return;
        hwnd_ = CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                width, height, parent, nullptr, thisModule(), this);
        if (!hwnd_) {
            WindowClass::release();
            return;
        }
        const int rate = listener_->platformIdleRate();
        SetTimer(hwnd_, kIdleTimerId, static_cast<UINT>(rate > 0 ? rate : 50), nullptr);
        DragAcceptFiles(hwnd_, TRUE);
    }

    ~Win32Window() override {
        if (hwnd_) {
            KillTimer(hwnd_, kIdleTimerId);
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            DestroyWindow(hwnd_);
            WindowClass::release();
        }
    }

    bool valid() const { return hwnd_ != nullptr; }
    bool runsOwnTimer() const override { return hwnd_ != nullptr; }
    uintptr_t nativeHandle() const override { return reinterpret_cast<uintptr_t>(hwnd_); }
    double scaleFactor() const override { return hwnd_ ? windowDpi(hwnd_) / 96.0 : 1.0; }

    // Windows delivers input through the window procedure; only a pending paint is left to do.
    void processEvents() override {
        if (hwnd_)
            UpdateWindow(hwnd_);
    }

    // Redraws what changed, marks those rectangles invalid and paints them at once.
    void present() override {
        CFrame* frame = listener_->platformFrame();
        if (!frame || !hwnd_)
            return;
        if (fb_.width() == 0) {
            listener_->platformRedraw(fb_);
            InvalidateRect(hwnd_, nullptr, FALSE);
        } else if (frame->needsRedraw()) {
            listener_->platformRedraw(fb_);
            for (const CRect& r : frame->lastDrawnRegion()) {
                const RECT rc{static_cast<LONG>(r.left), static_cast<LONG>(r.top), static_cast<LONG>(r.right),
                              static_cast<LONG>(r.bottom)};
                InvalidateRect(hwnd_, &rc, FALSE);
            }
        }
        UpdateWindow(hwnd_);
    }

    void resize(int width, int height) override {
        width_ = width;
        height_ = height;
        if (hwnd_)
            SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }

    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);

  private:
    // Copies the rows and columns of `area` from the framebuffer. The DIB handed over starts at
    // the area's first row and holds exactly its rows, so the source origin is unambiguous.
    void blit(HDC dc, const RECT& area) {
        if (fb_.width() == 0 || fb_.height() == 0)
            return;
        const LONG left = (std::max<LONG>)(0, area.left), top = (std::max<LONG>)(0, area.top);
        const LONG right = (std::min<LONG>)(fb_.width(), area.right), bottom = (std::min<LONG>)(fb_.height(), area.bottom);
        if (right <= left || bottom <= top)
            return;
        const LONG rows = bottom - top;
        // Top-down 32-bit DIB: a 0xAARRGGBB word is blue, green, red, unused in memory.
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = fb_.width();
        bi.bmiHeader.biHeight = -rows;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, left, top, static_cast<DWORD>(right - left), static_cast<DWORD>(rows), left, 0, 0,
                          static_cast<UINT>(rows), fb_.data() + static_cast<size_t>(top) * fb_.width(), &bi,
                          DIB_RGB_COLORS);
    }

    static CButtonState modifiers(WPARAM keys) {
        CButtonState b = 0;
        if (keys & MK_LBUTTON)
            b |= kLButton;
        if (keys & MK_MBUTTON)
            b |= kMButton;
        if (keys & MK_RBUTTON)
            b |= kRButton;
        if (keys & MK_SHIFT)
            b |= kShift;
        if (keys & MK_CONTROL)
            b |= kControl;
        if (GetKeyState(VK_MENU) < 0)
            b |= kAlt;
        return b;
    }

    static CPoint clientPoint(LPARAM lParam) { return CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); }
    // Window pixels to frame coordinates.
    static CPoint toFrame(const CFrame* frame, const CPoint& p) {
        const double z = frame->getZoom();
        return CPoint(p.x / z, p.y / z);
    }

    IPlatformWindowListener* listener_;
    HWND hwnd_ = nullptr;
    FrameBuffer fb_;
    int width_, height_;

    friend class WindowClass;
};

const wchar_t* WindowClass::acquire() {
    if (users_ == 0) {
        swprintf(name_, sizeof name_ / sizeof name_[0], L"DozizaEditor%p", static_cast<void*>(&name_));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = thisModule();
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = name_;
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return nullptr;
    }
    ++users_;
    return name_;
}

void WindowClass::release() {
    if (users_ > 0 && --users_ == 0)
        UnregisterClassW(name_, thisModule());
}

LRESULT CALLBACK WindowClass::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32Window*>(cs->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
        return self->handle(msg, wParam, lParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT Win32Window::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    CFrame* frame = listener_->platformFrame();
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        if (fb_.width() == 0 && frame)
            listener_->platformRedraw(fb_);
        blit(dc, ps.rcPaint);
        EndPaint(hwnd_, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1; // the picture covers the whole window
    case WM_TIMER:
        if (wParam == kIdleTimerId) {
            listener_->platformTimer();
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
        if (!frame)
            break;
        SetFocus(hwnd_);
        SetCapture(hwnd_);
        CPoint p = toFrame(frame, clientPoint(lParam));
        CButtonState b = modifiers(wParam);
        if (msg == WM_LBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK)
            b |= kDoubleClick;
        frame->onMouseDown(p, b);
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP: {
        // The released button is no longer down, but the views want to know which one it was.
        CButtonState b = modifiers(wParam);
        b |= msg == WM_LBUTTONUP ? kLButton : msg == WM_MBUTTONUP ? kMButton : kRButton;
        if (!(wParam & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON)) && GetCapture() == hwnd_)
            ReleaseCapture();
        if (!frame)
            break;
        CPoint p = toFrame(frame, clientPoint(lParam));
        frame->onMouseUp(p, b);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!frame)
            break;
        CPoint p = toFrame(frame, clientPoint(lParam));
        frame->onMouseMoved(p, modifiers(wParam));
        return 0;
    }
    case WM_MOUSEWHEEL: {
        if (!frame)
            break;
        // Wheel positions come in screen coordinates.
        POINT sp{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(hwnd_, &sp);
        const float distance = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA;
        frame->onWheel(toFrame(frame, CPoint(sp.x, sp.y)), distance, modifiers(GET_KEYSTATE_WPARAM(wParam)));
        return 0;
    }
    case WM_GETDLGCODE:
        // The text edits want every key, including return, escape, tab and the arrows.
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTTAB;
    case WM_KEYDOWN: {
        if (!frame)
            break;
        VstKeyCode key;
        switch (wParam) {
        case VK_BACK:
            key.virt = kVKeyBack;
            break;
        case VK_RETURN:
            key.virt = kVKeyReturn;
            break;
        case VK_ESCAPE:
            key.virt = kVKeyEscape;
            break;
        case VK_LEFT:
            key.virt = kVKeyLeft;
            break;
        case VK_RIGHT:
            key.virt = kVKeyRight;
            break;
        case VK_UP:
            key.virt = kVKeyUp;
            break;
        case VK_DOWN:
            key.virt = kVKeyDown;
            break;
        case VK_DELETE:
            key.virt = kVKeyDelete;
            break;
        case VK_HOME:
            key.virt = kVKeyHome;
            break;
        case VK_END:
            key.virt = kVKeyEnd;
            break;
        case VK_TAB:
            key.virt = kVKeyTab;
            break;
        default:
            return DefWindowProcW(hwnd_, msg, wParam, lParam); // characters come as WM_CHAR
        }
        if (GetKeyState(VK_SHIFT) < 0)
            key.modifier |= kShift;
        if (GetKeyState(VK_CONTROL) < 0)
            key.modifier |= kControl;
        if (GetKeyState(VK_MENU) < 0)
            key.modifier |= kAlt;
        frame->onKeyDown(key);
        return 0;
    }
    case WM_CHAR: {
        if (!frame)
            break;
        // Control characters were handled as WM_KEYDOWN.
        if (wParam < 0x20 || wParam == 0x7F)
            return 0;
        VstKeyCode key;
        key.character = static_cast<char32_t>(wParam);
        frame->onKeyDown(key);
        return 0;
    }
    case 0x02E0: // WM_DPICHANGED: a top-level window moved to a screen of another DPI
    case 0x02E3: // WM_DPICHANGED_AFTERPARENT: a child window's DPI followed its parent's
        listener_->platformScaleChanged(windowDpi(hwnd_) / 96.0);
        return 0;
    case WM_DROPFILES: {
        HDROP drop = reinterpret_cast<HDROP>(wParam);
        POINT at{0, 0};
        DragQueryPoint(drop, &at);
        const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        std::wstring wide(length, L'\0');
        if (length > 0 && DragQueryFileW(drop, 0, &wide[0], length + 1) > 0 && frame) {
            // The path as UTF-8, as the views take every path.
            const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
            std::string path(bytes > 0 ? static_cast<size_t>(bytes - 1) : 0, '\0');
            if (bytes > 1)
                WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &path[0], bytes, nullptr, nullptr);
            frame->onDropFile(CPoint(at.x / frame->getZoom(), at.y / frame->getZoom()), path);
        }
        DragFinish(drop);
        return 0;
    }
    case WM_SIZE:
        width_ = LOWORD(lParam);
        height_ = HIWORD(lParam);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

} // namespace

std::unique_ptr<PlatformWindow> createWin32Window(void* parent, int width, int height,
                                                  IPlatformWindowListener* listener) {
    HWND parentWindow = static_cast<HWND>(parent);
    if (!parentWindow || !IsWindow(parentWindow))
        return nullptr;
    auto window = std::make_unique<Win32Window>(parentWindow, width, height, listener);
    if (!window->valid())
        return nullptr;
    return window;
}

} // namespace dgui
