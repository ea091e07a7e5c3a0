#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QObject>

#include "platform/descriptor_watch.h"
#include "platform/event_pump.h"
#include "platform/timers.h"

class QSocketNotifier;

namespace zevo {

// What a waiting exchange runs between two looks at its line: the window system's pending events.
// A handler run from here must not start a second exchange; the bus and the UDP access point
// refuse one anyway, and the windows ask ExchangeRunning() before they try.
class TQtEventPump final : public TEventPump {
public:
    TQtEventPump();
    ~TQtEventPump() override;
    void ProcessMessages() override;
    // A nested event loop woken by a socket notifier on fd and a precise timer just before the
    // deadline, the last millisecond or so waited out on fd alone: windows repaint and buttons work
    // while the module is silent, nothing wakes in between, and the wait ends at its deadline.
    bool WaitReadable(int fd, uint64_t timeoutUs) override;
    // True while an exchange is pumping, that is, for any handler called from inside a wait.
    bool ExchangeRunning() const { return FDepth > 0; }

    // Between exchanges, onEvent runs when fd turns readable or hangs up: a line that goes away while
    // nothing is asked of it is noticed when it goes, not at the next request. A wait on the same
    // descriptor takes the watch's place while it runs (one notifier per descriptor). Bytes that come
    // between exchanges are the bus's to drop before its next request: PauseLineWatch stops the watch
    // until the next wait on the line has run, so that they do not call onEvent again and again.
    void WatchLine(int fd, std::function<void()> onEvent);
    void UnwatchLine();
    void PauseLineWatch();
    int WatchedLine() const { return FLineFd; }
    bool LineWatchActive() const;

private:
    int FDepth = 0;
    int FLineFd = -1;
    std::unique_ptr<QSocketNotifier> FLineNotifier;
    std::function<void()> FLineEvent;
    int FLineDispatching = 0;
    std::vector<std::unique_ptr<QSocketNotifier>> FRetiredLine;
};

// Timers on the GUI thread. One QObject carries them all, so that a callback may remove any
// timer, itself included, without deleting the object it is called from.
class TQtTimerService final : public QObject, public TTimerService {
public:
    explicit TQtTimerService(QObject* parent = nullptr);
    ~TQtTimerService() override;

    TTimerId AddTimer(uint32_t intervalMs, bool periodic, std::function<void()> callback) override;
    void RemoveTimer(TTimerId id) override;
    size_t Count() const { return FTimers.size(); }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct TTimer {
        bool Periodic;
        std::function<void()> Callback;
    };
    std::map<int, TTimer> FTimers;
};

// Calls a handler on the GUI thread whenever a descriptor becomes readable: the UDP listening
// socket between two exchanges (one watch, Watch/Stop), the emulator's virtual lines (any number,
// through the TDescriptorWatch interface).
class TQtDescriptorWatch final : public TDescriptorWatch {
public:
    TQtDescriptorWatch();
    ~TQtDescriptorWatch() override;
    TQtDescriptorWatch(const TQtDescriptorWatch&) = delete;
    TQtDescriptorWatch& operator=(const TQtDescriptorWatch&) = delete;

    // One watch at a time; a new one replaces every other. A negative descriptor only stops watching.
    void Watch(int fd, std::function<void()> onReadable);
    // Stops every watch.
    void Stop();
    // The descriptor watched (the lowest when there are several), or -1.
    int Fd() const { return FWatches.empty() ? -1 : FWatches.begin()->first; }

    void WatchFd(int fd, std::function<void()> callback) override;
    void UnwatchFd(int fd) override;

private:
    struct TEntry {
        std::unique_ptr<QSocketNotifier> Notifier;
        std::function<void()> Callback;
    };
    void Dispatch(int fd);

    std::map<int, TEntry> FWatches;
    // A notifier unwatched from inside its own callback is freed once the callback has returned.
    std::vector<std::unique_ptr<QSocketNotifier>> FRetired;
    int FDispatching = 0;
};

}  // namespace zevo
