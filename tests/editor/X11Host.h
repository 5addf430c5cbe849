// A small stand-in for a Linux host in tests: an Xvfb server, a top-level X11 window as the
// editor's parent, the plug frame with its run loop (file descriptors and timers), a recording
// component handler, and synthetic input through the XTest extension.
#pragma once

#include "vst3/IEditController.h"
#include "vst3/IPlugView.h"
#include "vstbase/FObject.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace Doziza::test {

// Starts Xvfb on a display number the server picks itself (so parallel runs never collide) and
// points DISPLAY at it; stops it on destruction.
class XvfbServer {
  public:
    // Creates a pipe whose write end the child passes to Xvfb through -displayfd, so the server
    // reports which display it chose. If the pipe cannot be made, pid_ stays -1 and running()
    // returns false.
    XvfbServer() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2048x1024x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            // Reached only when execlp fails. _exit leaves the child without running the parent's
            // atexit handlers or flushing stdio buffers copied from the parent.
            _exit(127);
        }
        // The parent drops its copy of the write end, so an Xvfb that dies before writing makes
        // read() return 0 and ends the wait instead of blocking.
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return;
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        // Each character may take up to 10 s to arrive. The loop stops on a timeout, a poll or
        // read failure, end of file or the newline. For example, "99\n" gives number "99" and
        // display ":99".
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        close(fds[0]);
        // With no digits read, stop() terminates and reaps the child, and running() then reports
        // false.
        if (number.empty()) {
            stop();
            return;
        }
        display_ = ":" + number;
        // The last argument 1 overwrites any DISPLAY already set, so later X connections in this
        // process that name no display reach this server.
        setenv("DISPLAY", display_.c_str(), 1);
    }
    ~XvfbServer() { stop(); }
    bool running() const { return pid_ > 0; }

  private:
    // Sends SIGTERM, then waitpid blocks until the child has exited and is reaped. Resetting pid_
    // makes the destructor's call after a failed start do nothing.
    void stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t pid_ = -1;
    std::string display_;
};

// Records the edits the plug-in reports to the host.
class RecordingHandler : public vst3::FObject, public vst3::IComponentHandler {
  public:
    // kind is 'b', 'p' or 'e' for begin, perform and end. value is meaningful only for 'p' and is
    // 0 for the other two.
    struct Edit {
        char kind;
        vst3::ParamID id;
        double value;
    };
    vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override {
        if (vst3::queryAs<vst3::IComponentHandler>(this, iid, obj) ||
            vst3::queryAs<vst3::FUnknown>(this, iid, obj))
            return vst3::kResultOk;
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    vst3::uint32 VST3_API addRef() override { return addReference(); }
    vst3::uint32 VST3_API release() override { return releaseReference(); }
    vst3::tresult VST3_API beginEdit(vst3::ParamID id) override { return add('b', id, 0); }
    vst3::tresult VST3_API performEdit(vst3::ParamID id, vst3::ParamValue v) override {
        return add('p', id, v);
    }
    vst3::tresult VST3_API endEdit(vst3::ParamID id) override { return add('e', id, 0); }
    // Accepted but not recorded, so restarts never show up in edits.
    vst3::tresult VST3_API restartComponent(vst3::int32) override { return vst3::kResultOk; }

    // Keeps recording order and returns an empty vector when the id never occurred.
    std::vector<Edit> editsFor(vst3::ParamID id) const {
        std::vector<Edit> out;
        for (const auto& e : edits)
            if (e.id == id)
                out.push_back(e);
        return out;
    }
    std::vector<Edit> edits;

  private:
    vst3::tresult add(char k, vst3::ParamID id, double v) {
        edits.push_back({k, id, v});
        return vst3::kResultOk;
    }
};

// The host's plug frame with its run loop: serves registered descriptors and timers from pump().
class HostFrame : public vst3::FObject, public vst3::IPlugFrame, public vst3::linux_ui::IRunLoop {
  public:
    // For FUnknown the pointer goes through the IPlugFrame base, which fixes which base the caller
    // receives. The extra addRef gives the caller its own reference.
    vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override {
        if (vst3::queryAs<vst3::IPlugFrame>(this, iid, obj) ||
            vst3::queryAs<vst3::linux_ui::IRunLoop>(this, iid, obj))
            return vst3::kResultOk;
        if (vst3::uidEqual(iid, vst3::FUnknown::iid)) {
            *obj = static_cast<vst3::IPlugFrame*>(this);
            addRef();
            return vst3::kResultOk;
        }
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    vst3::uint32 VST3_API addRef() override { return addReference(); }
    vst3::uint32 VST3_API release() override { return releaseReference(); }
    // The host refuses every resize request with kResultFalse.
    vst3::tresult VST3_API resizeView(vst3::IPlugView*, vst3::ViewRect*) override {
        return vst3::kResultFalse;
    }

    // Each registration takes a reference and appends an entry, so registering the same handler
    // twice gives two entries. Unregistering removes and releases only the first match and returns
    // kResultFalse when there is none.
    vst3::tresult VST3_API registerEventHandler(vst3::linux_ui::IEventHandler* h, int fd) override {
        h->addRef();
        handlers.push_back({h, fd});
        return vst3::kResultOk;
    }
    vst3::tresult VST3_API unregisterEventHandler(vst3::linux_ui::IEventHandler* h) override {
        for (auto it = handlers.begin(); it != handlers.end(); ++it)
            if (it->handler == h) {
                h->release();
                handlers.erase(it);
                return vst3::kResultOk;
            }
        return vst3::kResultFalse;
    }
    vst3::tresult VST3_API registerTimer(vst3::linux_ui::ITimerHandler* h, vst3::uint64 ms) override {
        h->addRef();
        // The first firing is due ms after registration. ms is kept so that pump() can reschedule
        // the timer.
        timers.push_back({h, ms, Clock::now() + std::chrono::milliseconds(ms)});
        return vst3::kResultOk;
    }
    vst3::tresult VST3_API unregisterTimer(vst3::linux_ui::ITimerHandler* h) override {
        for (auto it = timers.begin(); it != timers.end(); ++it)
            if (it->handler == h) {
                h->release();
                timers.erase(it);
                return vst3::kResultOk;
            }
        return vst3::kResultFalse;
    }

    // Runs the loop for `ms` milliseconds.
    void pump(int ms) {
        // The poll set is rebuilt every round, so handlers registered from inside a callback are
        // polled in the next round. The 5 ms poll also sleeps when no descriptors are registered
        // and sets how finely timers are served.
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            std::vector<pollfd> fds;
            for (const auto& h : handlers)
                fds.push_back({h.fd, POLLIN, 0});
            poll(fds.data(), fds.size(), 5);
            // Bounded by handlers.size() as well, because a callback may unregister handlers and
            // shrink the vector during the loop.
            for (size_t i = 0; i < fds.size() && i < handlers.size(); ++i)
                if (fds[i].revents & POLLIN)
                    handlers[i].handler->onFDIsSet(handlers[i].fd);
            const auto now = Clock::now();
            for (size_t i = 0; i < timers.size(); ++i) {
                if (now < timers[i].due)
                    continue;
                // The next due time counts from now, not from the missed one. A 10 ms timer served
                // 3 ms late at t=13 next falls due at t=23, so a late round never fires a burst.
                // Each timer fires at most once per round.
                timers[i].due = now + std::chrono::milliseconds(timers[i].ms);
                ++ticks;
                timers[i].handler->onTimer();
            }
        }
    }

    using Clock = std::chrono::steady_clock;
    struct Handler {
        vst3::linux_ui::IEventHandler* handler;
        int fd;
    };
    struct Timer {
        vst3::linux_ui::ITimerHandler* handler;
        vst3::uint64 ms;
        Clock::time_point due;
    };
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
    // Counts every firing of every timer across all calls to pump().
    int ticks = 0;
};

} // namespace Doziza::test
