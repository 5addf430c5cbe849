// The open editor's cost on its thread: CPU time of the thread that runs the host's loop (the
// editor's timer, drawing and the window's events) per second of wall time, in a real X11 window
// under Xvfb, with the four meters moving and nothing else, at 100 % and 200 %. Each zoom is run
// twice: as the editor draws now (only what changed is drawn and sent to the window) and with
// the whole frame invalidated on every tick, as the editor used to. Prints medians of several
// runs and the ratios (the machine is shared: compare ratios, not absolute figures).
#include "host/Processor.h"

#include "gui/CView.h"
#include "gui/EditorPlugView.h"

#include "X11Host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace vst3;
using namespace Doziza::test;

namespace {
constexpr int kRuns = 5;
constexpr int kSecondsPerRun = 2;


double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Invalidates the whole frame on every tick of its own timer: the editor's former redraw.
class WholeFrameTimer : public vst3::FObject, public linux_ui::ITimerHandler {
  public:
    explicit WholeFrameTimer(dgui::CFrame* f) : frame_(f) {}
    tresult VST3_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 VST3_API addRef() override { return addReference(); }
    uint32 VST3_API release() override { return releaseReference(); }
    void VST3_API onTimer() override { frame_->invalid(); }

  private:
    dgui::CFrame* frame_;
};

// CPU seconds of this thread per wall second with the editor open at `zoom` (or only the host's
// loop running, with no view, when `noView`).
double editorLoad(Display* dpy, double zoom, bool wholeFrame, bool noView = false) {
    const int w = static_cast<int>(std::lround(855 * zoom)), h = static_cast<int>(std::lround(325 * zoom));
    const Window parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, w, h, 0, 0, 0);
    XMapWindow(dpy, parent);
    XSync(dpy, False);
    auto* processor = new Vidi2DIZ3::Processor();
    processor->initialize(nullptr);
    auto* frame = new HostFrame();
    IPlugView* view = noView ? nullptr : processor->createView("editor");
    if (view) {
        IPlugViewContentScaleSupport* scale = nullptr;
        view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scale));
        scale->setContentScaleFactor(static_cast<float>(zoom));
        scale->release();
        view->setFrame(frame);
        view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID);
    }
    WholeFrameTimer* whole = nullptr;
    if (wholeFrame && view) {
        whole = new WholeFrameTimer(static_cast<dgui::EditorPlugView*>(view)->editor()->getFrame());
        frame->registerTimer(whole, 50);
    }
    frame->pump(300); // first picture
    const double cpu0 = threadSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    // Meters moving as they do while audio plays (levels as the processing reports them).
    for (int step = 0; step < kSecondsPerRun * 20; ++step) {
        for (ParamID id = 50; id <= 53; ++id)
            processor->setParamNormalized(id, 0.5 + 0.45 * std::sin(0.3 * step + id));
        frame->pump(50);
    }
    const double cpu = threadSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    if (whole) {
        frame->unregisterTimer(whole);
        whole->release();
    }
    if (view) {
        view->removed();
        view->setFrame(nullptr);
        view->release();
    }
    frame->release();
    processor->terminate();
    processor->release();
    XDestroyWindow(dpy, parent);
    XSync(dpy, False);
    return cpu / wall;
}
} // namespace

// With an argument (a zoom in %), runs only the editor as it draws now at that zoom, for a
// profiler.
int main(int argc, char** argv) {
    XvfbServer server;
    if (!server.running()) {
        std::fprintf(stderr, "Xvfb is not available\n");
        return 1;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    if (argc == 2) {
        const double zoom = std::atof(argv[1]) / 100.0;
        std::printf("%.0f %%: %.2f %%\n", zoom * 100, editorLoad(dpy, zoom, false) * 100);
        XCloseDisplay(dpy);
        return 0;
    }
    std::printf("editor thread CPU per wall second, meters moving (median of %d runs of %d s)\n", kRuns,
                kSecondsPerRun);
    // The host's loop alone (polling, the meters' parameter changes): what the editor adds is
    // the difference.
    std::vector<double> idle;
    for (int r = 0; r < kRuns; ++r)
        idle.push_back(editorLoad(dpy, 1.0, false, true));
    const double base = median(idle);
    std::printf("host loop alone: %.2f %%; the editor's share is the total minus that\n", base * 100);
    std::printf("%-6s %26s %26s %8s\n", "zoom", "whole frame/tick (editor)", "changed only (editor)", "ratio");
    for (double zoom : {1.0, 2.0}) {
        std::vector<double> before, after;
        for (int r = 0; r < kRuns; ++r) {
            before.push_back(editorLoad(dpy, zoom, true));
            after.push_back(editorLoad(dpy, zoom, false));
        }
        const double b = median(before), a = median(after);
        std::printf("%4.0f %% %13.2f %% (%6.2f %%) %13.2f %% (%6.2f %%) %8.3f\n", zoom * 100, b * 100,
                    (b - base) * 100, a * 100, (a - base) * 100, (a - base) / (b - base));
    }
    XCloseDisplay(dpy);
    return 0;
}
