// The plug-in's own idle tick where the editor is closed: a timer on the host's run loop, when
// the host offers one through its context or its component handler. Each tick flushes the
// notifications that must not be sent from inside a call of the host.
#include "Processor.h"

namespace Vidi2DIZ3 {

class Processor::IdleTimer : public FObject, public linux_ui::ITimerHandler {
  public:
    IdleTimer(Processor* owner, IPtr<linux_ui::IRunLoop> loop) : owner_(owner), loop_(std::move(loop)) {}
    tresult VST3_API queryInterface(const TUID iid, void** obj) override {
        if (queryAs<linux_ui::ITimerHandler>(this, iid, obj) || queryAs<FUnknown>(this, iid, obj))
            return kResultOk;
        *obj = nullptr;
        return kNoInterface;
    }
    VST3_REFCOUNT_METHODS
    // [controller thread] The run loop's tick.
    void VST3_API onTimer() override {
        if (owner_)
            owner_->onIdle();
    }
    bool start() { return loop_->registerTimer(this, kIntervalMs) == kResultOk; }
    void stop() {
        loop_->unregisterTimer(this);
        owner_ = nullptr;
    }

  private:
    static constexpr linux_ui::TimerInterval kIntervalMs = 50;
    Processor* owner_;
    IPtr<linux_ui::IRunLoop> loop_;
};

void Processor::watchHostRunLoop(FUnknown* source) {
    if (idleTimer_ || !source)
        return;
    IPtr<linux_ui::IRunLoop> loop = IPtr<linux_ui::IRunLoop>::query(source);
    if (!loop)
        return;
    auto* timer = new IdleTimer(this, loop);
    if (timer->start())
        idleTimer_ = timer;
    else
        timer->release();
}

void Processor::stopWatchingRunLoop() {
    if (idleTimer_) {
        idleTimer_->stop();
        idleTimer_->release();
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
