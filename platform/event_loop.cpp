#include "platform/event_loop.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace zevo {

TEventPump& NullPump()
{
    static TNullPump pump;
    return pump;
}

namespace {

constexpr short ReadyEvents = POLLIN | POLLHUP | POLLERR | POLLNVAL;

timespec ToTimespec(uint64_t us)
{
    timespec t{};
    t.tv_sec = static_cast<time_t>(us / 1000000);
    t.tv_nsec = static_cast<long>(us % 1000000) * 1000;
    return t;
}

}  // namespace

bool PollReadableUs(int fd, uint64_t timeoutUs)
{
    pollfd p{fd, POLLIN, 0};
    const timespec wait = ToTimespec(timeoutUs);
    const int n = ppoll(fd >= 0 ? &p : nullptr, fd >= 0 ? 1 : 0, &wait, nullptr);
    return n > 0 && (p.revents & ReadyEvents) != 0;
}

void PumpPause(TEventPump& pump, TClock& clock, uint32_t ms)
{
    PumpPauseUntil(pump, clock, clock.TickUs() + uint64_t{ms} * 1000);
}

void PumpPauseAfter(TEventPump& pump, TClock& clock, uint64_t endedUs, uint32_t ms)
{
    const uint64_t now = clock.TickUs();
    const uint64_t pauseUs = uint64_t{ms} * 1000;
    const uint64_t from = endedUs <= now && now - endedUs < pauseUs ? endedUs : now;
    PumpPauseUntil(pump, clock, from + pauseUs);
}

void PumpPauseUntil(TEventPump& pump, TClock& clock, uint64_t endUs)
{
    const uint64_t start = clock.TickUs();
    // A pause that is already over still lets the front end have its pending events.
    if (start >= endUs) {
        pump.ProcessMessages();
        return;
    }
    if (&clock == &SystemClock()) {
        for (uint64_t now = start; now < endUs; now = clock.TickUs()) pump.WaitReadable(-1, endUs - now);
        return;
    }
    // Counted as well as timed, so a clock that does not move still ends the pause.
    const uint64_t ms = (endUs - start + 500) / 1000;
    uint64_t slept = 0;
    while (slept < ms) {
        pump.ProcessMessages();
        const uint64_t now = clock.TickUs();
        if (now >= endUs) break;
        // Whole milliseconds to the nearest, so the pause ends within half a millisecond of its end.
        const uint32_t slice = static_cast<uint32_t>(std::min<uint64_t>((endUs - now + 500) / 1000, 2));
        if (slice == 0) break;
        clock.SleepMs(slice);
        slept += slice;
    }
}

bool TEventPump::WaitReadable(int fd, uint64_t timeoutUs)
{
    ProcessMessages();
    return PollReadableUs(fd, timeoutUs);
}

TEventLoop::TEventLoop(TClock& clock) : FClock(clock) {}

TTimerId TEventLoop::AddTimer(uint32_t intervalMs, bool periodic, std::function<void()> callback)
{
    const TTimerId id = FNextId++;
    FTimers[id] = TTimer{intervalMs, periodic, FClock.TickMs() + intervalMs, std::move(callback)};
    return id;
}

void TEventLoop::RemoveTimer(TTimerId id) { FTimers.erase(id); }

void TEventLoop::WatchFd(int fd, std::function<void()> callback) { FWatches[fd] = std::move(callback); }

void TEventLoop::UnwatchFd(int fd) { FWatches.erase(fd); }

int TEventLoop::MsToNextTimer() const
{
    if (FTimers.empty()) return -1;
    const uint64_t now = FClock.TickMs();
    uint64_t next = UINT64_MAX;
    for (const auto& [id, t] : FTimers) next = std::min(next, t.Due);
    return next <= now ? 0 : static_cast<int>(std::min<uint64_t>(next - now, 60000));
}

void TEventLoop::RunDueTimers()
{
    const uint64_t now = FClock.TickMs();
    // Collect first: callbacks may add or remove timers.
    std::vector<TTimerId> due;
    for (const auto& [id, t] : FTimers)
        if (t.Due <= now) due.push_back(id);
    for (TTimerId id : due) {
        auto it = FTimers.find(id);
        if (it == FTimers.end()) continue;
        auto callback = it->second.Callback;
        if (it->second.Periodic)
            it->second.Due = now + std::max<uint32_t>(it->second.Interval, 1);
        else
            FTimers.erase(it);
        callback();
    }
}

void TEventLoop::RunOnce(int maxWaitMs)
{
    std::vector<pollfd> fds;
    fds.reserve(FWatches.size());
    for (const auto& [fd, cb] : FWatches) fds.push_back(pollfd{fd, POLLIN, 0});
    int wait = MsToNextTimer();
    if (wait < 0 || (maxWaitMs >= 0 && wait > maxWaitMs)) wait = maxWaitMs;
    const int n = poll(fds.data(), fds.size(), wait);
    if (n > 0) {
        for (const pollfd& p : fds) {
            if (p.revents == 0) continue;
            auto it = FWatches.find(p.fd);
            if (it == FWatches.end()) continue;
            auto callback = it->second;
            callback();
        }
    }
    RunDueTimers();
}

void TEventLoop::ProcessMessages() { RunOnce(0); }

bool TEventLoop::WaitReadable(int fd, uint64_t timeoutUs)
{
    const uint64_t deadline = FClock.TickUs() + timeoutUs;
    // A member, so that a wait allocates nothing once the set has been as large before; a wait
    // nested in a callback of this one must not rebuild the set the outer one is walking.
    std::vector<pollfd> nested;
    std::vector<pollfd>& fds = FWaiting ? nested : FPollSet;
    struct TWaiting {
        bool& Flag;
        bool Was;
        ~TWaiting() { Flag = Was; }
    } waiting{FWaiting, FWaiting};
    FWaiting = true;
    for (;;) {
        // Rebuilt every round: a callback may have added or removed watches.
        fds.clear();
        if (fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
        for (const auto& [watched, cb] : FWatches)
            if (watched != fd) fds.push_back(pollfd{watched, POLLIN, 0});
        const uint64_t now = FClock.TickUs();
        if (now >= deadline) return false;
        uint64_t wait = deadline - now;
        if (const int timerMs = MsToNextTimer(); timerMs >= 0)
            wait = std::min<uint64_t>(wait, static_cast<uint64_t>(timerMs) * 1000);
        const timespec t = ToTimespec(wait);
        const int n = ppoll(fds.data(), fds.size(), &t, nullptr);
        if (n > 0 && fd >= 0 && (fds[0].revents & ReadyEvents) != 0) return true;
        if (n > 0) {
            for (size_t i = fd >= 0 ? 1 : 0; i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                auto it = FWatches.find(fds[i].fd);
                if (it == FWatches.end()) continue;
                auto callback = it->second;
                callback();
            }
        }
        RunDueTimers();
    }
}

void TEventLoop::Run()
{
    FQuit = false;
    while (!FQuit) RunOnce(-1);
}

void TEventLoop::RunFor(uint32_t ms)
{
    FQuit = false;
    const uint64_t end = FClock.TickMs() + ms;
    for (;;) {
        const uint64_t now = FClock.TickMs();
        if (FQuit || now >= end) break;
        RunOnce(static_cast<int>(end - now));
    }
}

TTimerId TManualTimers::AddTimer(uint32_t intervalMs, bool periodic, std::function<void()> callback)
{
    const TTimerId id = FNextId++;
    FTimers[id] = TTimer{intervalMs, periodic, FClock.TickMs() + intervalMs, std::move(callback)};
    return id;
}

void TManualTimers::RemoveTimer(TTimerId id) { FTimers.erase(id); }

int TManualTimers::RunDue()
{
    int fired = 0;
    for (;;) {
        const uint64_t now = FClock.TickMs();
        // The earliest due timer first, so periodic timers interleave as they would in real time.
        auto best = FTimers.end();
        for (auto it = FTimers.begin(); it != FTimers.end(); ++it)
            if (it->second.Due <= now && (best == FTimers.end() || it->second.Due < best->second.Due)) best = it;
        if (best == FTimers.end()) return fired;
        auto callback = best->second.Callback;
        if (best->second.Periodic)
            best->second.Due += std::max<uint32_t>(best->second.Interval, 1);
        else
            FTimers.erase(best);
        callback();
        ++fired;
    }
}

}  // namespace zevo
