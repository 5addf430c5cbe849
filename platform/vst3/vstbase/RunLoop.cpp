/*
 * Starts and stops the host run-loop registrations and, on Windows, the thread timers. A
 * RunLoopTimer or RunLoopWatch handed back by start() belongs to the caller, who ends it with
 * stop(). If the loop refuses the registration, start() releases the object and returns null.
 * ThreadTimer records each id that SetTimer returns in a map, so the callback, which captures
 * nothing, can find its timer.
 */
#include "vstbase/RunLoop.h"

#if defined(_WIN32)
#include <windows.h>

#include <map>
#endif

namespace vst3 {

RunLoopTimer* RunLoopTimer::start(const IPtr<linux_ui::IRunLoop>& loop, linux_ui::TimerInterval interval,
                                  std::function<void()> tick) {
    if (!loop)
        return nullptr;
    // The new object's reference is the one the caller will own; the failure path below drops it.
    auto* timer = new RunLoopTimer(loop, std::move(tick));
    if (loop->registerTimer(timer, interval) == kResultOk)
        return timer;
    timer->release();
    return nullptr;
}

void RunLoopTimer::stop() {
    // Unregistering must come before forget(), which clears loop_ and may drop the last reference
    // to this object.
    loop_->unregisterTimer(this);
    forget();
}

RunLoopWatch* RunLoopWatch::start(const IPtr<linux_ui::IRunLoop>& loop, linux_ui::FileDescriptor fd,
                                  std::function<void()> ready) {
    if (!loop)
        return nullptr;
    auto* watch = new RunLoopWatch(loop, std::move(ready));
    if (loop->registerEventHandler(watch, fd) == kResultOk)
        return watch;
    watch->release();
    return nullptr;
}

void RunLoopWatch::stop() {
    loop_->unregisterEventHandler(this);
    forget();
}

#if defined(_WIN32)
namespace {
// Thread timers carry no user data: their IDs map to the timers they tick. Only the controller
// thread touches the map (the timers are set, killed and delivered there).
std::map<UINT_PTR, ThreadTimer*>& threadTimers() {
    static std::map<UINT_PTR, ThreadTimer*> timers;
    return timers;
}
} // namespace

bool ThreadTimer::start(unsigned intervalMs, std::function<void()> tick) {
    // A running timer keeps its first function and interval; the new ones are ignored.
    if (id_ != 0)
        return true;
    tick_ = std::move(tick);
    // With no window, SetTimer picks a fresh id. The lambda captures nothing, so it converts to a
    // TIMERPROC; it finds its timer by looking up the delivered id in the map.
    id_ = SetTimer(nullptr, 0, intervalMs, [](HWND, UINT, UINT_PTR id, DWORD) {
        auto& timers = threadTimers();
        const auto it = timers.find(id);
        if (it != timers.end() && it->second->tick_)
            it->second->tick_();
    });
    if (id_ == 0)
        return false;
    threadTimers()[id_] = this;
    return true;
}

void ThreadTimer::stop() {
    if (id_ == 0)
        return;
    // Killing the timer and erasing its id before id_ is cleared means a later tick with this id
    // finds no entry.
    KillTimer(nullptr, id_);
    threadTimers().erase(id_);
    id_ = 0;
    tick_ = nullptr;
}
#else
bool ThreadTimer::start(unsigned, std::function<void()>) {
    return false;
}

void ThreadTimer::stop() {}
#endif

} // namespace vst3
