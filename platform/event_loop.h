#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <poll.h>
#include <vector>

#include "platform/clock.h"
#include "platform/descriptor_watch.h"
#include "platform/event_pump.h"
#include "platform/timers.h"

namespace zevo {

// The CLI's own small loop: timers plus descriptor callbacks, waiting in poll().
// ProcessMessages() runs whatever is due without blocking, so an exchange that waits
// can keep the loop's timers and descriptors served.
class TEventLoop final : public TEventPump, public TTimerService, public TDescriptorWatch {
public:
    explicit TEventLoop(TClock& clock = SystemClock());

    TTimerId AddTimer(uint32_t intervalMs, bool periodic, std::function<void()> callback) override;
    void RemoveTimer(TTimerId id) override;

    // Calls callback when fd becomes readable (or hangs up). One watch per descriptor.
    void WatchFd(int fd, std::function<void()> callback) override;
    void UnwatchFd(int fd) override;

    void ProcessMessages() override;
    // One poll() over fd, the watched descriptors and the next timer's deadline: timers and
    // watches are served as they come, and the wait ends when fd is readable or timeoutUs passed.
    bool WaitReadable(int fd, uint64_t timeoutUs) override;
    // Runs until Quit() is called; blocks in poll() until the next timer is due.
    void Run();
    // Runs for at most ms milliseconds or until Quit().
    void RunFor(uint32_t ms);
    void Quit() { FQuit = true; }
    bool QuitRequested() const { return FQuit; }

private:
    struct TTimer {
        uint32_t Interval;
        bool Periodic;
        uint64_t Due;
        std::function<void()> Callback;
    };
    void RunOnce(int maxWaitMs);
    void RunDueTimers();
    int MsToNextTimer() const;

    TClock& FClock;
    std::map<TTimerId, TTimer> FTimers;
    std::map<int, std::function<void()>> FWatches;
    std::vector<pollfd> FPollSet;
    bool FWaiting = false;
    TTimerId FNextId = 1;
    bool FQuit = false;
};

// Timers for tests: fire only when RunDue() is called, against a fake clock.
class TManualTimers final : public TTimerService {
public:
    explicit TManualTimers(TClock& clock) : FClock(clock) {}
    TTimerId AddTimer(uint32_t intervalMs, bool periodic, std::function<void()> callback) override;
    void RemoveTimer(TTimerId id) override;
    // Fires every timer that is due at the clock's current tick (periodic ones as often as they
    // fell due). Returns the number of callbacks run.
    int RunDue();
    size_t Count() const { return FTimers.size(); }

private:
    struct TTimer {
        uint32_t Interval;
        bool Periodic;
        uint64_t Due;
        std::function<void()> Callback;
    };
    TClock& FClock;
    std::map<TTimerId, TTimer> FTimers;
    TTimerId FNextId = 1;
};

}  // namespace zevo
