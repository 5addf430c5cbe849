// The Win32 window glue driven by window messages, as Windows delivers them to the editor's child
// window: painting, the idle timer, mouse capture, double-clicks, the wheel and the keyboard of a
// text edit.
#include "gui/CControls.h"
#include "gui/PlatformWindow.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace dgui {
namespace {

struct Recorder : IControlListener {
    // Stores the control's value at each change; the begin and end hooks below append 'b' and 'e'
    // to log, in order.
    void valueChanged(CControl* c) override { values.push_back(c->getValue()); }
    void controlBeginEdit(CControl*) override { log.push_back('b'); }
    void controlEndEdit(CControl*) override { log.push_back('e'); }
    std::vector<float> values;
    std::string log;
};

// Records the buttons of the mouse events it receives.
class Probe : public CView {
  public:
    using CView::CView;
    // Keeps the full button state, so tests can check the modifier and double-click bits.
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override {
        downs.push_back(buttons);
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint&, const CButtonState&) override {
        ++ups;
        return kMouseEventHandled;
    }
    // Adds up the distances, so a single 2-notch message shows as 2.
    bool onWheel(const CPoint&, float distance, const CButtonState&) override {
        wheel += distance;
        return true;
    }
    std::vector<CButtonState> downs;
    int ups = 0;
    float wheel = 0;
};

// Serves as both the window's listener and the frame's editor; the frame is built with this object
// as its editor.
class Listener : public IPlatformWindowListener, public VSTGUIEditorInterface {
  public:
    void platformTimer() override { ++ticks; }
    void platformRedraw(FrameBuffer& fb) override {
        ++redraws;
        frame.render(fb);
    }
    CFrame* platformFrame() override { return &frame; }
    // Asks for a 20 ms timer; the first test relies on this rate.
    int platformIdleRate() const override { return 20; }
    void platformScaleChanged(double scale) override { scales.push_back(scale); }
    int getKnobMode() const override { return kLinearMode; }

    // 300 x 200, the size of the unzoomed windows.
    CFrame frame{CRect(0, 0, 300, 200), this};
    int ticks = 0;
    int redraws = 0;
    std::vector<double> scales;
};

class Win32Window : public ::testing::Test {
  protected:
    // Runs before every test; registering the class again fails because it already exists, but the
    // class stays registered, so creating the window still works.
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"DozizaGlueTestParent";
        RegisterClassW(&wc);
        parent = CreateWindowExW(0, wc.lpszClassName, L"parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                 nullptr, wc.hInstance, nullptr);
        ASSERT_NE(parent, nullptr);
    }
    // Runs after the test body, whose window was destroyed when its unique pointer went out of
    // scope.
    void TearDown() override { DestroyWindow(parent); }

    // Lets the window's timer and paint messages through for `ms` milliseconds.
    void pump(DWORD ms) {
        // Unsigned subtraction keeps the elapsed time right even if the tick count wraps.
        const DWORD start = GetTickCount();
        MSG msg;
        while (GetTickCount() - start < ms) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            // Sleeps between drains so timers come due without spinning the CPU.
            Sleep(5);
        }
    }
    // Client coordinates packed the way mouse messages carry them: x in the low word, y in the
    // high word.
    static LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

    HWND parent = nullptr;
    Listener listener;
};

TEST_F(Win32Window, IsAChildOfTheHostWindowThatPaintsAndTicks) {
    EXPECT_TRUE(isPlatformTypeSupported("HWND"));
    // Without a parent window no window is made.
    EXPECT_EQ(createPlatformWindow("HWND", nullptr, 300, 200, &listener), nullptr);
    auto window = createPlatformWindow("HWND", parent, 300, 200, &listener);
    ASSERT_NE(window, nullptr);
    HWND child = reinterpret_cast<HWND>(window->nativeHandle());
    ASSERT_TRUE(IsWindow(child));
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_CHILD);
    RECT r{};
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 200);
    EXPECT_GE(window->scaleFactor(), 1.0);

    InvalidateRect(child, nullptr, FALSE);
    pump(200);
    EXPECT_GT(listener.redraws, 0); // WM_PAINT rendered the frame
    // 200 ms at 20 ms would allow about 10 ticks; 3 leaves room for a slow scheduler.
    EXPECT_GE(listener.ticks, 3);   // the 20 ms timer ran
    // Answering DLGC_WANTALLKEYS keeps a dialog-style host from taking Tab, Enter and the arrow
    // keys for itself.
    EXPECT_EQ(SendMessageW(child, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS);

    window.reset();
    EXPECT_FALSE(IsWindow(child));
    const int ticks = listener.ticks;
    pump(60);
    // Destroying the window must also kill its timer.
    EXPECT_EQ(listener.ticks, ticks); // no timer after the window is gone
}

TEST_F(Win32Window, ZoomedInputAndRegionRedrawsAndTheScreensScale) {
    // At zoom 2 the probe's frame rectangle of 50..100 by 40..100 covers window pixels 100..200 by
    // 80..200.
    auto* probe = new Probe(CRect(50, 40, 100, 100));
    listener.frame.addView(probe);
    listener.frame.setZoom(2.0);
    auto window = createPlatformWindow("HWND", parent, 600, 400, &listener);
    ASSERT_NE(window, nullptr);
    HWND child = reinterpret_cast<HWND>(window->nativeHandle());
    window->present();
    // The whole 600 x 400 window, 240000 pixels.
    EXPECT_EQ(listener.frame.lastDrawnPixels(), 600u * 400u); // the first picture is whole

    // Window pixels are twice the frame's units.
    SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at(110, 90));
    SendMessageW(child, WM_LBUTTONUP, 0, at(110, 90));
    ASSERT_EQ(probe->downs.size(), 1u);
    SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at(90, 90)); // x 45: left of the probe
    EXPECT_EQ(probe->downs.size(), 1u);

    // A changed view: only its rectangle is drawn and painted.
    const int before = listener.redraws;
    probe->invalid();
    window->present();
    EXPECT_EQ(listener.redraws, before + 1);
    // The probe is 50 x 60 frame units, which is 100 x 120 window pixels at zoom 2.
    EXPECT_EQ(listener.frame.lastDrawnPixels(), 100u * 120u);
    RECT pending{};
    EXPECT_FALSE(GetUpdateRect(child, &pending, FALSE)); // painted at once

    // A new DPI reaches the editor as a scale.
    SendMessageW(child, 0x02E3 /* WM_DPICHANGED_AFTERPARENT */, 0, 0);
    ASSERT_EQ(listener.scales.size(), 1u);
    EXPECT_GE(listener.scales[0], 1.0);
}

TEST_F(Win32Window, MouseButtonsCaptureDoubleClicksAndWheel) {
    auto* probe = new Probe(CRect(0, 0, 100, 100));
    listener.frame.addView(probe);
    auto window = createPlatformWindow("HWND", parent, 300, 200, &listener);
    ASSERT_NE(window, nullptr);
    HWND child = reinterpret_cast<HWND>(window->nativeHandle());

    // Shift is held, so the first recorded state should carry kShift but no double-click bit.
    SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at(10, 10));
    EXPECT_EQ(GetCapture(), child); // drags keep coming when the pointer leaves the window
    SendMessageW(child, WM_LBUTTONUP, 0, at(10, 10));
    EXPECT_NE(GetCapture(), child);
    SendMessageW(child, WM_LBUTTONDBLCLK, MK_LBUTTON, at(10, 10));
    SendMessageW(child, WM_LBUTTONUP, 0, at(10, 10));
    ASSERT_EQ(probe->downs.size(), 2u);
    EXPECT_EQ(probe->downs[0] & (kLButton | kShift | kDoubleClick), kLButton | kShift);
    // A WM_LBUTTONDBLCLK reaches the view as a mouse-down with kDoubleClick set.
    EXPECT_EQ(probe->downs[1] & (kLButton | kDoubleClick), kLButton | kDoubleClick);
    EXPECT_EQ(probe->ups, 2);

    // Wheel positions come in screen coordinates.
    POINT screen{20, 20};
    ClientToScreen(child, &screen);
    // Two notches of WHEEL_DELTA (240 in all) become a distance of 2.
    SendMessageW(child, WM_MOUSEWHEEL, MAKEWPARAM(0, 2 * WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
    EXPECT_FLOAT_EQ(probe->wheel, 2.f);
}

TEST_F(Win32Window, TextEditTakesKeysAndCharacters) {
    Recorder rec;
    auto* edit = new CTextEdit(CRect(10, 10, 110, 30), &rec, 3, "420");
    listener.frame.addView(edit);
    auto window = createPlatformWindow("HWND", parent, 300, 200, &listener);
    ASSERT_NE(window, nullptr);
    HWND child = reinterpret_cast<HWND>(window->nativeHandle());

    SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at(20, 20));
    SendMessageW(child, WM_LBUTTONUP, 0, at(20, 20));
    ASSERT_TRUE(edit->isEditingText());
    EXPECT_EQ(GetFocus(), child);
    // Backspace comes as a key and also as a control character, which must not count twice.
    SendMessageW(child, WM_KEYDOWN, VK_BACK, 0);
    SendMessageW(child, WM_CHAR, 0x08, 0);
    SendMessageW(child, WM_CHAR, L'5', 0);
    SendMessageW(child, WM_CHAR, 0x00E9, 0); // é
    EXPECT_EQ(edit->getEditBuffer(), "425\xC3\xA9");
    // The second backspace removes é; Return commits "425" with exactly one value change, and the
    // 0x0D character that follows must not commit again.
    SendMessageW(child, WM_KEYDOWN, VK_BACK, 0);
    SendMessageW(child, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(child, WM_CHAR, 0x0D, 0);
    EXPECT_FALSE(edit->isEditingText());
    EXPECT_EQ(edit->getText(), "425");
    EXPECT_EQ(rec.values.size(), 1u);

    SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at(20, 20));
    SendMessageW(child, WM_LBUTTONUP, 0, at(20, 20));
    SendMessageW(child, WM_CHAR, L'9', 0);
    // Escape ends editing and throws away the typed "9", leaving the committed text.
    SendMessageW(child, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(edit->getText(), "425");
    EXPECT_FALSE(edit->isEditingText());
}

} // namespace
} // namespace dgui
