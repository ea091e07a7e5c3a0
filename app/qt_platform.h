#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <QObject>

#include "platform/event_pump.h"
#include "platform/timers.h"

class QSocketNotifier;

namespace zevo {

// What a waiting exchange runs between two looks at its line: the window system's pending events.
// A handler run from here must not start a second exchange; the bus and the UDP access point
// refuse one anyway, and the windows ask ExchangeRunning() before they try.
class TQtEventPump final : public TEventPump {
public:
    void ProcessMessages() override;
    // True while an exchange is pumping, that is, for any handler called from inside a wait.
    bool ExchangeRunning() const { return FDepth > 0; }

private:
    int FDepth = 0;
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

// Calls a handler on the GUI thread whenever a descriptor becomes readable (the UDP listening
// socket between two exchanges).
class TQtDescriptorWatch {
public:
    TQtDescriptorWatch();
    ~TQtDescriptorWatch();
    TQtDescriptorWatch(const TQtDescriptorWatch&) = delete;
    TQtDescriptorWatch& operator=(const TQtDescriptorWatch&) = delete;

    // One watch at a time; a new one replaces the old. A negative descriptor only stops watching.
    void Watch(int fd, std::function<void()> onReadable);
    void Stop();
    int Fd() const { return FFd; }

private:
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::function<void()> FOnReadable;
    int FFd = -1;
};

}  // namespace zevo
