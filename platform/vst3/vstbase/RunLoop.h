// Timers and watches that call a function of their owner on the controller thread until they are
// stopped. On Linux they are registrations with the host's run loop (linux_ui::IRunLoop): a
// timer, or a watch on a file descriptor. The host holds a reference while registered and may
// keep one a little longer, so each is a reference-counted object of its own; once stopped it
// calls nothing. On Windows the host runs the controller thread's message loop, and a thread
// timer of that loop does the same (ThreadTimer).
#pragma once

#include "vst3/IPlugView.h"
#include "vstbase/FObject.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace vst3 {

// What the two registrations share: the handler interface `Handler` the loop calls, the loop
// they are registered with and the function they call.
template <class Handler> class RunLoopCallback : public FObject, public Handler {
  public:
    tresult VST3_API queryInterface(const TUID iid, void** obj) override {
        if (queryAs<Handler>(this, iid, obj) || queryAs<FUnknown>(this, iid, obj))
            return kResultOk;
        *obj = nullptr;
        return kNoInterface;
    }
    VST3_REFCOUNT_METHODS

  protected:
    RunLoopCallback(const IPtr<linux_ui::IRunLoop>& loop, std::function<void()> call)
        : loop_(loop), call_(std::move(call)) {}
    void fire() {
        if (call_)
            call_();
    }
    // After unregistering: calls nothing more and drops the owner's reference.
    void forget() {
        call_ = nullptr;
        loop_.reset(nullptr);
        release();
    }

    IPtr<linux_ui::IRunLoop> loop_;

  private:
    std::function<void()> call_;
};

class RunLoopTimer : public RunLoopCallback<linux_ui::ITimerHandler> {
  public:
    // [controller thread] Registers a timer that calls `tick` every `interval` ms; nullptr when
    // the loop refuses it.
    static RunLoopTimer* start(const IPtr<linux_ui::IRunLoop>& loop, linux_ui::TimerInterval interval,
                               std::function<void()> tick);
    // [controller thread] Unregisters, forgets the function and drops the owner's reference.
    void stop();
    // [controller thread] The loop's tick.
    void VST3_API onTimer() override { fire(); }

  private:
    using RunLoopCallback::RunLoopCallback;
};

class RunLoopWatch : public RunLoopCallback<linux_ui::IEventHandler> {
  public:
    // [controller thread] Registers a watch that calls `ready` whenever `fd` has data; nullptr
    // when the loop refuses it.
    static RunLoopWatch* start(const IPtr<linux_ui::IRunLoop>& loop, linux_ui::FileDescriptor fd,
                               std::function<void()> ready);
    // [controller thread] Unregisters, forgets the function and drops the owner's reference.
    void stop();
    // [controller thread] The loop saw data on the descriptor.
    void VST3_API onFDIsSet(linux_ui::FileDescriptor) override { fire(); }

  private:
    using RunLoopCallback::RunLoopCallback;
};

// A timer of the calling thread's message loop, where the platform has one that the host runs
// (Windows): calls `tick` every `intervalMs` until stopped or destroyed. Elsewhere it never
// starts, and the owner registers with the host's run loop instead.
class ThreadTimer {
  public:
    ThreadTimer() = default;
    ~ThreadTimer() { stop(); }
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;
    // [controller thread] True when the timer runs (already, or from now on).
    bool start(unsigned intervalMs, std::function<void()> tick);
    // [controller thread]
    void stop();
    bool running() const { return id_ != 0; }

  private:
    uintptr_t id_ = 0;
    std::function<void()> tick_;
};

} // namespace vst3
