// Registrations with a Linux host's run loop (linux_ui::IRunLoop): a timer, or a watch on a file
// descriptor, that calls a function of its owner on the controller thread until it is stopped.
// The host holds a reference while registered and may keep one a little longer, so each is a
// reference-counted object of its own; once stopped it calls nothing.
#pragma once

#include "vst3/IPlugView.h"
#include "vstbase/FObject.h"

#include <functional>

namespace vst3 {

class RunLoopTimer : public FObject, public linux_ui::ITimerHandler {
  public:
    // [controller thread] Registers a timer that calls `tick` every `interval` ms; nullptr when
    // the loop refuses it.
    static RunLoopTimer* start(const IPtr<linux_ui::IRunLoop>& loop, linux_ui::TimerInterval interval,
                               std::function<void()> tick);
    // [controller thread] Unregisters, forgets the function and drops the owner's reference.
    void stop();

    tresult VST3_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS
    // [controller thread] The loop's tick.
    void VST3_API onTimer() override;

  private:
    RunLoopTimer(const IPtr<linux_ui::IRunLoop>& loop, std::function<void()> tick);
    IPtr<linux_ui::IRunLoop> loop_;
    std::function<void()> tick_;
};

class RunLoopWatch : public FObject, public linux_ui::IEventHandler {
  public:
    // [controller thread] Registers a watch that calls `ready` whenever `fd` has data; nullptr
    // when the loop refuses it.
    static RunLoopWatch* start(const IPtr<linux_ui::IRunLoop>& loop, linux_ui::FileDescriptor fd,
                               std::function<void()> ready);
    // [controller thread] Unregisters, forgets the function and drops the owner's reference.
    void stop();

    tresult VST3_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS
    // [controller thread] The loop saw data on the descriptor.
    void VST3_API onFDIsSet(linux_ui::FileDescriptor fd) override;

  private:
    RunLoopWatch(const IPtr<linux_ui::IRunLoop>& loop, std::function<void()> ready);
    IPtr<linux_ui::IRunLoop> loop_;
    std::function<void()> ready_;
};

} // namespace vst3
