// The plug-in's editor in a real X11 window: Xvfb, a host-side parent window and run loop, the
// same IPlugView calls a host makes, and synthetic mouse input through XTest. Checks the edits
// the host receives, that host-side parameter changes reach the screen, saves a screenshot, and
// opens and closes the editor ten times (this executable runs under LeakSanitizer).
#include "host/PluginEntry.h"
#include "amp/AmpControlIds.h"
#include "amp/MultiTubeFilCode.h"
#include "cabinets/UserImpulseResponse.h"
#include "host/Processor.h"
#include "vstbase/HostObjects.h"
#include "vstbase/Vst2Wrapper.h"

#include "gui/CControls.h"
#include "gui/COptionMenu.h"
#include "gui/EditorPlugView.h"

#include <gtest/gtest.h>

// X11 last: its macros clash with names in the headers above.
#include "X11Host.h"

#include "common/ProcessBlock.h"
#include "common/StbImageWrite.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace Doziza::test {
namespace {

using namespace vst3;

constexpr int kWidth = 855, kHeight = 325;

class EditorWindow : public ::testing::Test {
  protected:
    // One X server for all tests of the suite.
    static void SetUpTestSuite() { server = std::make_unique<XvfbServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        if (!server->running())
            GTEST_SKIP() << "Xvfb is not available";
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        int ev, err, major, minor;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor));
        parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, kWidth, kHeight, 0, 0, 0);
        XMapWindow(dpy, parent);
        XSync(dpy, False);

        processor = new Vidi2DIZ3::Processor();
        ASSERT_EQ(processor->initialize(nullptr), kResultOk);
        handler = new RecordingHandler();
        processor->setComponentHandler(handler);
        frame = new HostFrame();
    }

    void TearDown() override {
        if (view)
            closeView();
        if (processor) {
            processor->setComponentHandler(nullptr);
            processor->terminate();
            processor->release();
        }
        if (handler)
            handler->release();
        if (frame)
            frame->release();
        if (dpy) {
            XDestroyWindow(dpy, parent);
            XCloseDisplay(dpy);
        }
    }

    void openView() {
        view = processor->createView("editor");
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
        ViewRect r{};
        ASSERT_EQ(view->getSize(&r), kResultOk);
        EXPECT_EQ(r.getWidth(), kWidth);
        EXPECT_EQ(r.getHeight(), kHeight);
        ASSERT_EQ(view->setFrame(frame), kResultOk);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        frame->pump(200);
    }

    void closeView() {
        view->removed();
        view->setFrame(nullptr);
        view->release();
        view = nullptr;
    }

    dgui::PlugViewEditor* editor() const { return static_cast<dgui::EditorPlugView*>(view)->editor(); }

    // Synthetic input, then a pause for the run loop to deliver it.
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
        XFlush(dpy);
        frame->pump(30);
    }
    void button(bool down) {
        XTestFakeButtonEvent(dpy, 1, down ? True : False, 0);
        XFlush(dpy);
        frame->pump(30);
    }
    void clickAt(int x, int y) {
        moveTo(x, y);
        button(true);
        button(false);
    }

    // The parent window's pixels as RGB rows.
    std::vector<unsigned char> grab(int& w, int& h) {
        XSync(dpy, False);
        XWindowAttributes wa;
        XGetWindowAttributes(dpy, parent, &wa);
        w = wa.width;
        h = wa.height;
        XImage* img = XGetImage(dpy, parent, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                AllPlanes, ZPixmap);
        std::vector<unsigned char> rgb;
        if (!img)
            return rgb;
        rgb.resize(static_cast<size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned long p = XGetPixel(img, x, y);
                unsigned char* o = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                o[0] = (p >> 16) & 0xFF;
                o[1] = (p >> 8) & 0xFF;
                o[2] = p & 0xFF;
            }
        XDestroyImage(img);
        return rgb;
    }

    static std::unique_ptr<XvfbServer> server;
    Display* dpy = nullptr;
    Window parent = 0;
    Vidi2DIZ3::Processor* processor = nullptr;
    RecordingHandler* handler = nullptr;
    HostFrame* frame = nullptr;
    IPlugView* view = nullptr;
};

std::unique_ptr<XvfbServer> EditorWindow::server;

TEST_F(EditorWindow, MouseGesturesReachTheHostAndHostChangesReachTheScreen) {
    openView();
    EXPECT_GT(frame->ticks, 0); // the editor's timer runs in the host's loop

    // Drag "Gain" upwards by 40 pixels.
    const double gainBefore = processor->getParamNormalized(0);
    moveTo(187, 118);
    button(true);
    for (int dy = 8; dy <= 40; dy += 8)
        moveTo(187, 118 - dy);
    button(false);
    auto gain = handler->editsFor(0);
    ASSERT_GE(gain.size(), 3u);
    EXPECT_EQ(gain.front().kind, 'b');
    EXPECT_EQ(gain.back().kind, 'e');
    for (size_t i = 1; i + 1 < gain.size(); ++i)
        EXPECT_EQ(gain[i].kind, 'p');
    EXPECT_NEAR(gain[gain.size() - 2].value, std::min(1.0, gainBefore + 40.0 / 200.0), 1e-6);

    // Click "Cab Sw".
    clickAt(771, 211);
    auto sw = handler->editsFor(38);
    ASSERT_EQ(sw.size(), 3u);
    EXPECT_EQ(sw[0].kind, 'b');
    EXPECT_EQ(sw[1].kind, 'p');
    EXPECT_EQ(sw[1].value, 1.0);
    EXPECT_EQ(sw[2].kind, 'e');

    // Open the "Cab" menu and choose its fifth entry.
    clickAt(317, 180);
    auto* popup = dynamic_cast<dgui::COptionMenuPopup*>(editor()->getFrame()->getModalView());
    ASSERT_NE(popup, nullptr);
    const dgui::CPoint row = popup->rowRect(4).getCenter();
    clickAt(static_cast<int>(row.x), static_cast<int>(row.y));
    auto cab = handler->editsFor(25);
    ASSERT_EQ(cab.size(), 3u);
    EXPECT_EQ(cab[0].kind, 'b');
    EXPECT_EQ(cab[1].kind, 'p');
    EXPECT_NEAR(cab[1].value, 4.0 / 11.0, 1e-12);
    EXPECT_EQ(cab[2].kind, 'e');

    // The host sets "Gain" to its minimum: the knob turns on screen.
    int w = 0, h = 0;
    const auto before = grab(w, h);
    ASSERT_GT(processor->getParamNormalized(0), 0.5);
    processor->setParamNormalized(0, 0.0);
    frame->pump(200);
    const auto after = grab(w, h);
    ASSERT_EQ(before.size(), after.size());
    int changed = 0;
    for (int y = 97; y < 139; ++y)
        for (int x = 166; x < 208; ++x) {
            const size_t i = (static_cast<size_t>(y) * w + x) * 3;
            changed += std::memcmp(&before[i], &after[i], 3) != 0;
        }
    EXPECT_GT(changed, 50);
    auto* knob = dynamic_cast<dgui::CAnimKnob*>(editor()->getFrame()->getViewAt(dgui::CPoint(187, 118)));
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->currentFrame(), 0);

    // A wheel turn the host delivers through the view reaches the control under the pointer.
    moveTo(187, 118);
    handler->edits.clear();
    EXPECT_EQ(view->onWheel(1.f), kResultTrue);
    auto wheel = handler->editsFor(0);
    ASSERT_EQ(wheel.size(), 3u);
    EXPECT_NEAR(wheel[1].value, 0.1, 1e-6);
}

// Lit pixels of an LED strip: the lit strip is bright, the unlit one dim.
int brightPixels(const std::vector<unsigned char>& rgb, int w, int x0, int y0, int cw, int ch) {
    int n = 0;
    for (int y = y0; y < y0 + ch; ++y)
        for (int x = x0; x < x0 + cw; ++x) {
            const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            n += std::max({p[0], p[1], p[2]}) > 200;
        }
    return n;
}

TEST_F(EditorWindow, MetersFollowTheProcessingOnTheAudioThread) {
    SpeakerArrangement in[1] = {SpeakerArr::kStereo}, out[1] = {SpeakerArr::kStereo};
    processor->setBusArrangements(in, 1, out, 1);
    ProcessSetup setup{kRealtime, kSample32, 256, 48000.};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(processor->setActive(true), kResultOk);
    openView();
    int w = 0, h = 0;
    const auto silent = grab(w, h);

    // The audio thread processes a full-scale sine and publishes the meter outputs; the host
    // thread hands them to the controller, as hosts do with output parameter changes.
    constexpr int kBlocks = 300;
    std::atomic<double> meters[4];
    for (auto& m : meters)
        m = 0;
    std::atomic<int> processed{0};
    std::thread audio([&] {
        testcommon::ProcessBlock block(256);
        for (int b = 0; b < kBlocks; ++b) {
            for (int i = 0; i < 256; ++i)
                block.in[0][i] = block.in[1][i] = 0.9f * std::sin(0.05f * float(b * 256 + i));
            block.outChanges.clear();
            processor->process(block.data);
            for (int32 k = 0; k < block.outChanges.getParameterCount(); ++k) {
                IParamValueQueue* q = block.outChanges.getParameterData(k);
                const ParamID id = q->getParameterId();
                int32 offset;
                double v;
                if (id >= 51 && id <= 54 && q->getPointCount() > 0 &&
                    q->getPoint(q->getPointCount() - 1, offset, v) == kResultOk)
                    meters[id - 51] = v;
            }
            ++processed;
        }
    });
    while (processed < kBlocks) {
        for (int i = 0; i < 4; ++i)
            processor->setParamNormalized(51 + i, meters[i]);
        frame->pump(20);
    }
    audio.join();
    for (int i = 0; i < 4; ++i)
        processor->setParamNormalized(51 + i, meters[i]);
    frame->pump(300);
    EXPECT_EQ(processed, kBlocks);
    EXPECT_GT(meters[0].load(), 0.1);
    const auto loud = grab(w, h);
    // "InL" and "OutL" light up.
    EXPECT_GT(brightPixels(loud, w, 57, 65, 17, 85), brightPixels(silent, w, 57, 65, 17, 85) + 100);
    EXPECT_GT(brightPixels(loud, w, 739, 65, 17, 85), brightPixels(silent, w, 739, 65, 17, 85) + 100);
    // The picture of a running editor.
    const char* path = std::getenv("DOZIZA_EDITOR_SCREENSHOT");
    EXPECT_NE(stbi_write_png(path ? path : "editor_window.png", w, h, 3, loud.data(), w * 3), 0);
    processor->setActive(false);
}

TEST_F(EditorWindow, OpensAndClosesTenTimes) {
    for (int i = 0; i < 10; ++i) {
        openView();
        EXPECT_EQ(frame->handlers.size(), 1u);
        EXPECT_EQ(frame->timers.size(), 1u);
        closeView();
        // Everything registered with the run loop is gone again.
        EXPECT_TRUE(frame->handlers.empty());
        EXPECT_TRUE(frame->timers.empty());
    }
}

// Checks that `edits` is one gesture: begin, at least one perform, end; answers the last value.
double oneGesture(const std::vector<RecordingHandler::Edit>& edits) {
    EXPECT_GE(edits.size(), 3u);
    if (edits.size() < 3)
        return -1;
    EXPECT_EQ(edits.front().kind, 'b');
    EXPECT_EQ(edits.back().kind, 'e');
    for (size_t i = 1; i + 1 < edits.size(); ++i)
        EXPECT_EQ(edits[i].kind, 'p');
    return edits[edits.size() - 2].value;
}

TEST_F(EditorWindow, AtTwiceTheSizeTheGesturesReachTheHost) {
    constexpr int z = 2;
    XResizeWindow(dpy, parent, kWidth * z, kHeight * z);
    XSync(dpy, False);
    view = processor->createView("editor");
    ASSERT_NE(view, nullptr);
    IPlugViewContentScaleSupport* scale = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scale)), kResultOk);
    EXPECT_EQ(scale->setContentScaleFactor(2.f), kResultTrue);
    scale->release();
    ViewRect r{};
    view->getSize(&r);
    EXPECT_EQ(r.getWidth(), kWidth * z);
    EXPECT_EQ(r.getHeight(), kHeight * z);
    ASSERT_EQ(view->setFrame(frame), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    frame->pump(200);

    // Downwards: "Gain" starts high.
    auto drag = [&](int x, int y, int dy) {
        moveTo(x, y);
        button(true);
        for (int d = 8; d <= dy; d += 8)
            moveTo(x, y + d);
        button(false);
    };
    auto key = [&](KeySym sym, bool down) {
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down ? True : False, 0);
        XFlush(dpy);
        frame->pump(30);
    };
    // "Gain" (187, 118 at 100 %): 80 window pixels down are 40 units of the editor.
    const double before = processor->getParamNormalized(0);
    ASSERT_GT(before, 0.4);
    drag(187 * z, 118 * z, 80);
    const double dragged = oneGesture(handler->editsFor(0));
    EXPECT_NEAR(dragged, before - 40.0 / 200.0, 1e-6);
    // With Shift, the knob's zoom factor (1.5) slows the same drag down.
    handler->edits.clear();
    key(XK_Shift_L, true);
    drag(187 * z, 118 * z, 80);
    key(XK_Shift_L, false);
    EXPECT_NEAR(oneGesture(handler->editsFor(0)), std::max(0.0, dragged - 40.0 / 300.0), 1e-6);
    // Ctrl-click: the default again.
    ParameterInfo info{};
    ASSERT_EQ(processor->getParameterInfo(0, info), kResultOk);
    ASSERT_EQ(info.id, 0u);
    handler->edits.clear();
    key(XK_Control_L, true);
    clickAt(187 * z, 118 * z);
    key(XK_Control_L, false);
    const auto reset = handler->editsFor(0);
    ASSERT_EQ(reset.size(), 3u);
    EXPECT_NEAR(oneGesture(reset), info.defaultNormalizedValue, 1e-6);
    // "Cab Sw" (771, 211 at 100 %).
    clickAt(771 * z, 211 * z);
    const auto sw = handler->editsFor(38);
    ASSERT_EQ(sw.size(), 3u);
    EXPECT_EQ(oneGesture(sw), 1.0);

    // The picture at 200 %.
    int w = 0, h = 0;
    const auto shot = grab(w, h);
    EXPECT_EQ(w, kWidth * z);
    const char* path = std::getenv("DOZIZA_EDITOR_SCREENSHOT_200");
    EXPECT_NE(stbi_write_png(path ? path : "editor_window_200.png", w, h, 3, shot.data(), w * 3), 0);
}

// A VST2 host: the record, a stand-in for the host's callback and its idle calls.
struct Vst2Host {
    struct Call {
        int32_t opcode, index;
        intptr_t value;
        float opt;
    };
    static intptr_t callback(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t value, void*, float opt) {
        if (opcode == vst2::audioMasterVersion)
            return 2400;
        calls.push_back({opcode, index, value, opt});
        return opcode == vst2::audioMasterSizeWindow ? 1 : 0;
    }
    static std::vector<Call> calls;
    static std::vector<Call> callsOf(int32_t opcode) {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.opcode == opcode)
                out.push_back(c);
        return out;
    }
};
std::vector<Vst2Host::Call> Vst2Host::calls;

TEST_F(EditorWindow, AVst2HostGetsTheSameEditorAndItsZoom) {
    IPluginFactory* factory = Vidi2DIZ3::pluginFactory();
    vst2::AEffect* e = Vst2Wrapper::create(factory, Vidi2DIZ3::Processor::cid.toTUID(), Vidi2DIZ3::kVst2UniqueId,
                                           &Vst2Host::callback);
    factory->release();
    ASSERT_NE(e, nullptr);
    auto call = [&](int32_t op, intptr_t value = 0, void* ptr = nullptr) {
        return e->dispatcher(e, op, 0, value, ptr, 0.f);
    };
    // The host's idle calls, every 10 ms.
    auto idle = [&](int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            call(vst2::effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    auto act = [&](auto&& fake) {
        fake();
        XFlush(dpy);
        idle(40);
    };
    auto drag = [&](int x, int y, int dy) {
        act([&] { XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0); });
        act([&] { XTestFakeButtonEvent(dpy, 1, True, 0); });
        act([&] { XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y + dy, 0); }); // "Gain" starts high
        act([&] { XTestFakeButtonEvent(dpy, 1, False, 0); });
    };
    auto gainGesture = [&] {
        std::vector<int32_t> kinds;
        for (const auto& c : Vst2Host::calls)
            if (c.index == 0 && (c.opcode == vst2::audioMasterBeginEdit || c.opcode == vst2::audioMasterAutomate ||
                                 c.opcode == vst2::audioMasterEndEdit))
                kinds.push_back(c.opcode);
        return kinds;
    };
    Vst2Host::calls.clear();
    vst2::ERect* rect = nullptr;
    ASSERT_EQ(call(vst2::effEditGetRect, 0, &rect), 1);
    EXPECT_EQ(rect->right - rect->left, kWidth);
    EXPECT_EQ(rect->bottom - rect->top, kHeight);
    ASSERT_EQ(call(vst2::effEditOpen, 0, reinterpret_cast<void*>(parent)), 1);
    idle(150);

    drag(187, 118, 40);
    const std::vector<int32_t> oneDrag = {vst2::audioMasterBeginEdit, vst2::audioMasterAutomate,
                                          vst2::audioMasterEndEdit};
    EXPECT_EQ(gainGesture(), oneDrag);

    // The zoom menu on the background (above the faceplate): its fifth entry is 200 %; the host
    // is asked for the bigger window.
    act([&] { XTestFakeMotionEvent(dpy, DefaultScreen(dpy), 430, 30, 0); });
    act([&] { XTestFakeButtonEvent(dpy, 3, True, 0); });
    act([&] { XTestFakeButtonEvent(dpy, 3, False, 0); });
    const int rowY = 31 + 1 + 4 * 18 + 9;
    act([&] { XTestFakeMotionEvent(dpy, DefaultScreen(dpy), 440, rowY, 0); });
    act([&] { XTestFakeButtonEvent(dpy, 1, True, 0); });
    act([&] { XTestFakeButtonEvent(dpy, 1, False, 0); });
    idle(150);
    const auto sizes = Vst2Host::callsOf(vst2::audioMasterSizeWindow);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].index, kWidth * 2);
    EXPECT_EQ(sizes[0].value, kHeight * 2);
    ASSERT_EQ(call(vst2::effEditGetRect, 0, &rect), 1);
    EXPECT_EQ(rect->right, kWidth * 2);

    // The same drag at 200 %: twice the pixels for the same change.
    XResizeWindow(dpy, parent, kWidth * 2, kHeight * 2);
    Vst2Host::calls.clear();
    drag(187 * 2, 118 * 2, 80);
    EXPECT_EQ(gainGesture(), oneDrag);
    call(vst2::effEditClose);
    call(vst2::effClose);
}

// A host that also offers its run loop through the component handler, as Linux hosts do.
class RunLoopHandler : public RecordingHandler {
  public:
    explicit RunLoopHandler(HostFrame* loop) : loop_(loop) {}
    tresult VST3_API queryInterface(const TUID iid, void** obj) override {
        if (uidEqual(iid, linux_ui::IRunLoop::iid))
            return loop_->queryInterface(iid, obj);
        return RecordingHandler::queryInterface(iid, obj);
    }

  private:
    HostFrame* loop_;
};

TEST_F(EditorWindow, WhileTheEditorIsOpenItsTimerIsTheOnlyOne) {
    auto* host = new RunLoopHandler(frame);
    processor->setComponentHandler(host);
    ASSERT_EQ(frame->timers.size(), 1u); // the plug-in's own idle tick
    const auto* own = frame->timers[0].handler;
    for (int i = 0; i < 2; ++i) {
        openView();
        ASSERT_EQ(frame->timers.size(), 1u);
        EXPECT_NE(frame->timers[0].handler, own); // the editor's
        own = nullptr;
        closeView();
        EXPECT_EQ(frame->timers.size(), 1u); // the plug-in's own is back
    }
    processor->setComponentHandler(handler);
    EXPECT_TRUE(frame->timers.empty());
    host->release();
}

// A 16-bit mono WAV of a short decaying response, written by hand.
void writeResponseWav(const std::string& path) {
    const int rate = 48000, frames = 4800;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + 2 * frames);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(2 * rate);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(2 * frames);
    for (int n = 0; n < frames; ++n)
        u16(static_cast<uint16_t>(static_cast<int16_t>(12000.0 * std::exp(-n / 400.0) * std::cos(0.3 * n))));
    std::fclose(f);
}

// A file dragged from another client and dropped on the cabinet response strip, through the
// XDND protocol: the editor's window accepts the URI list, takes the file, selects "User IR",
// and tells the source it is done.
TEST_F(EditorWindow, DroppedResponseFileLoadsThroughXdnd) {
    openView();
    const std::string file = testing::TempDir() + "dropped cab.wav";
    writeResponseWav(file);
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(dpy, parent, &root, &parentOfParent, &children, &count);
    ASSERT_EQ(count, 1u);
    const Window target = children[0];
    XFree(children);
    auto atom = [&](const char* name) { return XInternAtom(dpy, name, False); };
    // The window says it speaks XDND version 5.
    Atom type;
    int format;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(dpy, target, atom("XdndAware"), 0, 1, False, AnyPropertyType, &type, &format, &items,
                                 &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(*reinterpret_cast<Atom*>(data), 5u);
    XFree(data);

    const Window source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
    XSetSelectionOwner(dpy, atom("XdndSelection"), source, CurrentTime);
    auto send = [&](const char* message, long l1, long l2, long l3, long l4) {
        XEvent e;
        std::memset(&e, 0, sizeof e);
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = atom(message);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(source);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(dpy, target, False, NoEventMask, &e);
        XFlush(dpy);
        frame->pump(50);
    };
    // The source's own events: the target's replies and its request for the data.
    auto nextForSource = [&](int eventType, XEvent& out) {
        for (int tries = 0; tries < 40; ++tries) {
            while (XPending(dpy)) {
                XNextEvent(dpy, &out);
                if (out.type == eventType)
                    return true;
            }
            frame->pump(25);
        }
        return false;
    };
    send("XdndEnter", 5L << 24, static_cast<long>(atom("text/uri-list")), 0, 0);
    // Over the strip (the parent window sits at the root's origin).
    send("XdndPosition", 0, (680L << 16) | 35, CurrentTime, static_cast<long>(atom("XdndActionCopy")));
    XEvent status;
    ASSERT_TRUE(nextForSource(ClientMessage, status));
    EXPECT_EQ(status.xclient.message_type, atom("XdndStatus"));
    EXPECT_EQ(status.xclient.data.l[1] & 1, 1); // accepted
    send("XdndDrop", 0, CurrentTime, 0, 0);
    XEvent request;
    ASSERT_TRUE(nextForSource(SelectionRequest, request));
    const std::string uri = "file://" + std::string(testing::TempDir()) + "dropped%20cab.wav\r\n";
    XChangeProperty(dpy, request.xselectionrequest.requestor, request.xselectionrequest.property,
                    request.xselectionrequest.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(uri.data()), static_cast<int>(uri.size()));
    XEvent notify;
    std::memset(&notify, 0, sizeof notify);
    notify.xselection.type = SelectionNotify;
    notify.xselection.requestor = request.xselectionrequest.requestor;
    notify.xselection.selection = request.xselectionrequest.selection;
    notify.xselection.target = request.xselectionrequest.target;
    notify.xselection.property = request.xselectionrequest.property;
    notify.xselection.time = request.xselectionrequest.time;
    XSendEvent(dpy, request.xselectionrequest.requestor, False, NoEventMask, &notify);
    XFlush(dpy);
    XEvent finished;
    ASSERT_TRUE(nextForSource(ClientMessage, finished));
    EXPECT_EQ(finished.xclient.message_type, atom("XdndFinished"));
    EXPECT_EQ(finished.xclient.data.l[1] & 1, 1); // taken

    auto* amp = static_cast<doziza_amp::CMultiTubeFilCode*>(processor->effect());
    ASSERT_NE(amp->cabinetResponse(), nullptr) << amp->cabinetResponseStatus();
    EXPECT_EQ(amp->cabinetResponse()->name, "dropped cab.wav");
    auto source_ = handler->editsFor(doziza_amp::amp_control::kCabinetSourceParameter);
    ASSERT_EQ(source_.size(), 3u);
    EXPECT_EQ(source_[1].value, 1.0);
    XDestroyWindow(dpy, source);
    std::remove(file.c_str());

    // The strip names the response; with the gate at -50 dB and silence coming in, its light
    // turns red. (The picture of it, for the documentation, where asked for.)
    processor->setParamNormalized(doziza_amp::amp_control::kCabinetSourceParameter, 1.0);
    processor->setParamNormalized(doziza_amp::amp_control::kGateThresholdParameter, 46.0 / 96.0);
    amp->setGateThreshold(-50.0f);
    const float silence[2] = {0.0f, 0.0f};
    float out[2];
    for (int n = 0; n < 48000; ++n)
        amp->processFrame(silence, out, 2, 2);
    EXPECT_EQ(amp->gateLightState(), doziza_effect::IEffectExtras::kGateClosed);
    frame->pump(200);
    int w = 0, h = 0;
    const auto picture = grab(w, h);
    ASSERT_EQ(w, kWidth);
    // The light, at (150, 36) of the window, is red.
    const unsigned char* light = &picture[(36 * static_cast<size_t>(w) + 150) * 3];
    EXPECT_GT(light[0], 150);
    EXPECT_LT(light[1], 100);
    if (const char* path = std::getenv("DOZIZA_KIT_SCREENSHOT")) {
        EXPECT_NE(stbi_write_png(path, w, h, 3, picture.data(), w * 3), 0);
    }
}

} // namespace
} // namespace Doziza::test
