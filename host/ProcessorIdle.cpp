// The plug-in's own idle tick where the editor is closed: a timer of the controller thread's
// message loop where the platform has one (Windows), else a timer on the host's run loop, when
// the host offers one through its component handler. Each tick flushes the notifications that
// must not be sent from inside a call of the host.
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
    if (!handler)
        stopWatchingRunLoop();
    else
        watchHostRunLoop(handler);
    return r;
}

} // namespace Vidi2DIZ3
