#include "app/qt_platform.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <QTimerEvent>

#include <chrono>

namespace zevo {

TQtEventPump::TQtEventPump() = default;

TQtEventPump::~TQtEventPump() = default;

bool TQtEventPump::WaitReadable(int fd, uint64_t timeoutUs)
{
    // Inside a handler that itself waits, or before the application runs, the line alone is watched.
    if (FDepth > 0 || QCoreApplication::instance() == nullptr) return PollReadableUs(fd, timeoutUs);
    // Whatever is already pending comes first, as in a plain look at the queue.
    // The line watch gives way: Qt keeps one notifier per descriptor and would drop the other. It
    // looks again once this wait is over, whatever came between exchanges being handled by now.
    const bool lineWatch = FLineNotifier && fd == FLineFd;
    const auto watchAgain = [this, lineWatch] {
        if (lineWatch && FLineNotifier) FLineNotifier->setEnabled(true);
    };
    if (PollReadableUs(fd, 0)) {
        watchAgain();
        return true;
    }
    if (lineWatch) FLineNotifier->setEnabled(false);
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + microseconds(timeoutUs);
    // Qt's timers count whole milliseconds, and the glib loop sleeps whole milliseconds rounded up
    // from the moment it goes to sleep: a timer for the deadline itself fires up to two milliseconds
    // late, which a scan pays on every silent attempt and every pause. The nested loop is left
    // about a millisecond early instead and the rest is waited out on the line alone; the windows
    // go unserved for that millisecond or two, far below anything a user notices.
    const uint64_t loopMs = std::min<uint64_t>(timeoutUs / 1000, 24u * 3600 * 1000);
    if (loopMs >= 2) {
        ++FDepth;
        QEventLoop loop;
        bool lineSpoke = false;
        std::unique_ptr<QSocketNotifier> notifier;
        if (fd >= 0) {
            notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop, [&loop, &lineSpoke] {
                lineSpoke = true;
                loop.quit();
            });
        }
        QTimer early;
        early.setSingleShot(true);
        early.setTimerType(Qt::PreciseTimer);
        QObject::connect(&early, &QTimer::timeout, &loop, &QEventLoop::quit);
        early.start(static_cast<int>(loopMs - 1));
        loop.exec();
        --FDepth;
        notifier.reset();
        if (lineSpoke) {
            const bool readable = PollReadableUs(fd, 0);
            watchAgain();
            return readable;
        }
        // Otherwise the timer ended the loop, or the application is leaving its loops (a loop then
        // returns at once, every time): either way the rest is waited out on the line alone, so
        // that the caller, which waits again until its time-out has passed, never spins.
    } else {
        // Too short for a loop of its own: what is pending is served, as a plain look would.
        ProcessMessages();
    }
    const auto left = duration_cast<microseconds>(deadline - steady_clock::now()).count();
    const bool readable = PollReadableUs(fd, left > 0 ? static_cast<uint64_t>(left) : 0);
    watchAgain();
    return readable;
}

void TQtEventPump::WatchLine(int fd, std::function<void()> onEvent)
{
    if (fd == FLineFd && FLineNotifier) {
        FLineEvent = std::move(onEvent);
        FLineNotifier->setEnabled(true);
        return;
    }
    UnwatchLine();
    if (fd < 0) return;
    if (FLineDispatching == 0) FRetiredLine.clear();
    FLineFd = fd;
    FLineEvent = std::move(onEvent);
    FLineNotifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(fd), QSocketNotifier::Read);
    QObject::connect(FLineNotifier.get(), &QSocketNotifier::activated, [this] {
        // Inside an exchange the bus reads the line itself and sees a hang-up on its own.
        if (FDepth > 0 || !FLineEvent) return;
        const std::function<void()> event = FLineEvent;
        ++FLineDispatching;
        event();
        --FLineDispatching;
    });
}

void TQtEventPump::UnwatchLine()
{
    if (FLineNotifier) {
        FLineNotifier->setEnabled(false);
        // The handler may unwatch from inside the notifier's own signal: that one is freed later.
        if (FLineDispatching > 0)
            FRetiredLine.push_back(std::move(FLineNotifier));
        FLineNotifier.reset();
    }
    if (FLineDispatching == 0) FRetiredLine.clear();
    FLineFd = -1;
    FLineEvent = nullptr;
}

void TQtEventPump::PauseLineWatch()
{
    if (FLineNotifier) FLineNotifier->setEnabled(false);
}

bool TQtEventPump::LineWatchActive() const { return FLineNotifier && FLineNotifier->isEnabled(); }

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
    if (fd >= 0)
        WatchFd(fd, std::move(onReadable));
}

void TQtDescriptorWatch::Stop()
{
    while (!FWatches.empty())
        UnwatchFd(FWatches.begin()->first);
}

void TQtDescriptorWatch::WatchFd(int fd, std::function<void()> callback)
{
    if (fd < 0)
        return;
    const auto it = FWatches.find(fd);
    if (it != FWatches.end()) {
        it->second.Callback = std::move(callback);
        return;
    }
    TEntry& entry = FWatches[fd];
    entry.Callback = std::move(callback);
    entry.Notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(fd), QSocketNotifier::Read);
    QObject::connect(entry.Notifier.get(), &QSocketNotifier::activated, [this, fd] { Dispatch(fd); });
}

void TQtDescriptorWatch::UnwatchFd(int fd)
{
    const auto it = FWatches.find(fd);
    if (it == FWatches.end())
        return;
    it->second.Notifier->setEnabled(false);
    // Deleting a notifier while it emits is not allowed; keep it until its callback returned.
    if (FDispatching > 0)
        FRetired.push_back(std::move(it->second.Notifier));
    FWatches.erase(it);
}

void TQtDescriptorWatch::Dispatch(int fd)
{
    const auto it = FWatches.find(fd);
    if (it == FWatches.end())
        return;
    // A copy: the callback may unwatch or replace its own entry.
    const std::function<void()> callback = it->second.Callback;
    ++FDispatching;
    if (callback)
        callback();
    --FDispatching;
    if (FDispatching == 0)
        FRetired.clear();
}

}  // namespace zevo
