// The plug-in's own idle tick where the editor is closed (an open editor's timer takes its place). On Windows a thread timer of the
// controller thread, whose message loop the host runs; elsewhere a timer on the host's run loop,
// when the host offers one through its component handler. Each tick flushes the
// notifications that must not be sent from inside a call of the host.
#include "host/Processor.h"

#if defined(_WIN32)
#include <windows.h>

#include <map>
#endif

using namespace vst3;

namespace Vidi2DIZ3 {

namespace {
// How often the idle tick comes, in milliseconds.
constexpr unsigned kIdleIntervalMs = 50;
} // namespace

#if defined(_WIN32)
namespace {
// Thread timers carry no user data: their IDs map to the processors they tick. Only the
// controller thread touches the map (the timers are set, killed and delivered there).
std::map<UINT_PTR, Processor*>& windowsTimers() {
    static std::map<UINT_PTR, Processor*> timers;
    return timers;
}

void CALLBACK windowsTick(HWND, UINT, UINT_PTR id, DWORD) {
    auto& timers = windowsTimers();
    const auto it = timers.find(id);
    if (it != timers.end())
        it->second->onIdle();
}
} // namespace
#endif

void Processor::watchHostRunLoop(FUnknown* source) {
#if defined(_WIN32)
    (void)source;
    if (windowsTimer_ == 0) {
        windowsTimer_ = SetTimer(nullptr, 0, kIdleIntervalMs, windowsTick);
        if (windowsTimer_ != 0)
            windowsTimers()[windowsTimer_] = this;
    }
    return;
#endif
    if (idleTimer_ || !source)
        return;
    idleTimer_ =
        RunLoopTimer::start(IPtr<linux_ui::IRunLoop>::query(source), kIdleIntervalMs, [this] { onIdle(); });
}

void Processor::stopWatchingRunLoop() {
#if defined(_WIN32)
    if (windowsTimer_ != 0) {
        KillTimer(nullptr, windowsTimer_);
        windowsTimers().erase(windowsTimer_);
        windowsTimer_ = 0;
    }
#endif
    if (idleTimer_) {
        idleTimer_->stop();
        idleTimer_ = nullptr;
    }
}

Processor::~Processor() {
    stopWatchingRunLoop();
}

tresult VST3_API Processor::setComponentHandler(IComponentHandler* handler) {
    const tresult r = SingleComponentEffect::setComponentHandler(handler);
    // A new handler's run loop replaces the old one's.
    stopWatchingRunLoop();
    if (handler && editorsTicking_ == 0)
        watchHostRunLoop(handler);
    return r;
}

// Counted, as a host may open more than one view: the own timer comes back when the last
// editor's timer stops.
void Processor::setIdleDrivenByEditor(bool driven) {
    editorsTicking_ = driven ? editorsTicking_ + 1 : (editorsTicking_ > 0 ? editorsTicking_ - 1 : 0);
    if (editorsTicking_ > 0)
        stopWatchingRunLoop();
    else if (IComponentHandler* handler = componentHandler())
        watchHostRunLoop(handler);
}

} // namespace Vidi2DIZ3
