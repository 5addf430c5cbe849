// The plug-in's own idle tick where the editor is closed (an open editor's timer takes its
// place): a timer of the controller thread's message loop where the platform has one (Windows),
// else a timer on the host's run loop, when the host offers one through its component handler.
// Each tick flushes the notifications that must not be sent from inside a call of the host.
#include "host/Processor.h"

using namespace vst3;

namespace Vidi2DIZ3 {

namespace {
// How often the idle tick comes, in milliseconds.
constexpr unsigned kIdleIntervalMs = 50;
} // namespace

void Processor::watchHostRunLoop(FUnknown* source) {
    if (threadTimer_.start(kIdleIntervalMs, [this] { onIdle(); }))
        return;
    if (idleTimer_ || !source)
        return;
    idleTimer_ =
        RunLoopTimer::start(IPtr<linux_ui::IRunLoop>::query(source), kIdleIntervalMs, [this] { onIdle(); });
}

void Processor::stopWatchingRunLoop() {
    threadTimer_.stop();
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
