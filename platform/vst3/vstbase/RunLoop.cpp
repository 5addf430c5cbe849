#include "vstbase/RunLoop.h"

namespace vst3 {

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

} // namespace vst3
