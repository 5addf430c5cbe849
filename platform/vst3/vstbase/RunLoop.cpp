#include "vstbase/RunLoop.h"

#include <utility>

namespace vst3 {

RunLoopTimer::RunLoopTimer(const IPtr<linux_ui::IRunLoop>& loop, std::function<void()> tick)
    : loop_(loop), tick_(std::move(tick)) {}

RunLoopTimer* RunLoopTimer::start(const IPtr<linux_ui::IRunLoop>& loop, linux_ui::TimerInterval interval,
                                  std::function<void()> tick) {
    if (!loop)
        return nullptr;
    auto* timer = new RunLoopTimer(loop, std::move(tick));
    if (loop->registerTimer(timer, interval) == kResultOk)
        return timer;
    timer->release();
    return nullptr;
}

void RunLoopTimer::stop() {
    loop_->unregisterTimer(this);
    tick_ = nullptr;
    loop_.reset(nullptr);
    release();
}

tresult VST3_API RunLoopTimer::queryInterface(const TUID iid, void** obj) {
    if (queryAs<linux_ui::ITimerHandler>(this, iid, obj) || queryAs<FUnknown>(this, iid, obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

void VST3_API RunLoopTimer::onTimer() {
    if (tick_)
        tick_();
}

RunLoopWatch::RunLoopWatch(const IPtr<linux_ui::IRunLoop>& loop, std::function<void()> ready)
    : loop_(loop), ready_(std::move(ready)) {}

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
    ready_ = nullptr;
    loop_.reset(nullptr);
    release();
}

tresult VST3_API RunLoopWatch::queryInterface(const TUID iid, void** obj) {
    if (queryAs<linux_ui::IEventHandler>(this, iid, obj) || queryAs<FUnknown>(this, iid, obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

void VST3_API RunLoopWatch::onFDIsSet(linux_ui::FileDescriptor) {
    if (ready_)
        ready_();
}

} // namespace vst3
