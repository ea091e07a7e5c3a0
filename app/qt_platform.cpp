#include "app/qt_platform.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimerEvent>

namespace zevo {

void TQtEventPump::ProcessMessages()
{
    // A handler that itself waits (a message box opened from inside a wait) pumps again; one
    // level of events at a time is enough to keep the windows painted.
    if (FDepth > 0)
        return;
    ++FDepth;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --FDepth;
}

TQtTimerService::TQtTimerService(QObject* parent) : QObject(parent) {}

TQtTimerService::~TQtTimerService()
{
    for (const auto& entry : FTimers)
        killTimer(entry.first);
}

TTimerId TQtTimerService::AddTimer(uint32_t intervalMs, bool periodic, std::function<void()> callback)
{
    // The short periods (the emulator's 10 ms line poll, the 50 ms connection test) need the
    // precise kind; Qt's coarse timers may be late by 5 %.
    const Qt::TimerType type = intervalMs <= 50 ? Qt::PreciseTimer : Qt::CoarseTimer;
    const int id = startTimer(static_cast<int>(intervalMs), type);
    if (id <= 0)
        return 0;
    FTimers[id] = TTimer{periodic, std::move(callback)};
    return static_cast<TTimerId>(id);
}

void TQtTimerService::RemoveTimer(TTimerId id)
{
    const auto it = FTimers.find(static_cast<int>(id));
    if (it == FTimers.end())
        return;
    killTimer(it->first);
    FTimers.erase(it);
}

void TQtTimerService::timerEvent(QTimerEvent* event)
{
    const auto it = FTimers.find(event->timerId());
    if (it == FTimers.end())
        return;
    // Call a copy: the callback may remove its own timer (or others) while it runs.
    const std::function<void()> callback = it->second.Callback;
    if (!it->second.Periodic) {
        killTimer(it->first);
        FTimers.erase(it);
    }
    if (callback)
        callback();
}

TQtDescriptorWatch::TQtDescriptorWatch() = default;

TQtDescriptorWatch::~TQtDescriptorWatch() = default;

void TQtDescriptorWatch::Watch(int fd, std::function<void()> onReadable)
{
    Stop();
    if (fd < 0)
        return;
    FFd = fd;
    FOnReadable = std::move(onReadable);
    FNotifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(fd), QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] {
        if (FOnReadable)
            FOnReadable();
    });
}

void TQtDescriptorWatch::Stop()
{
    FNotifier.reset();
    FOnReadable = nullptr;
    FFd = -1;
}

}  // namespace zevo
