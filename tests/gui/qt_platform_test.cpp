// The engines' event pump, timers and descriptor watch on Qt.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "app/qt_platform.h"

using namespace zevo;

class TQtPlatformTest : public QObject {
    Q_OBJECT

private slots:
    void pumpRunsPendingEventsAndKnowsItIsInsideAWait();
    void pumpDoesNotNestAWaitInsideAWait();
    void oneShotAndPeriodicTimers();
    void callbackMayRemoveItselfAndOthers();
    void descriptorWatchCallsWhenReadable();
    void descriptorWatchServesSeveralAndMayUnwatchFromInside();
    void waitServesEventsUntilTheLineIsReadable();
    void waitOnASilentLineLastsItsTimeoutAndServesEvents();
    void lineWatchHearsTheLineBetweenWaitsOnly();
};

void TQtPlatformTest::pumpRunsPendingEventsAndKnowsItIsInsideAWait()
{
    TQtEventPump pump;
    QVERIFY(!pump.ExchangeRunning());
    bool ran = false;
    bool runningSeen = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        runningSeen = pump.ExchangeRunning();
    });
    // As a waiting exchange does: look again until the event came through.
    for (int i = 0; i < 1000 && !ran; ++i)
        pump.ProcessMessages();
    QVERIFY(ran);
    QVERIFY(runningSeen);
    QVERIFY(!pump.ExchangeRunning());
}

// While a module is silent the window keeps working: a timer standing for a repaint or a click runs
// inside the wait, and the reply ends the wait as soon as it arrives.
void TQtPlatformTest::waitServesEventsUntilTheLineIsReadable()
{
    TQtEventPump pump;
    int line[2];
    QCOMPARE(pipe2(line, O_NONBLOCK), 0);
    int served = 0;
    bool insideWait = false;
    QTimer::singleShot(10, [&] {
        ++served;
        insideWait = pump.ExchangeRunning();
        QTimer::singleShot(10, [&] {
            ++served;
            QCOMPARE(write(line[1], "r", 1), 1L);
        });
    });
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(pump.WaitReadable(line[0], 20'000'000));
    QCOMPARE(served, 2);
    QVERIFY(insideWait);
    QVERIFY(QDateTime::currentMSecsSinceEpoch() - start < 20'000);
    QVERIFY(!pump.ExchangeRunning());
    close(line[0]);
    close(line[1]);
}

void TQtPlatformTest::waitOnASilentLineLastsItsTimeoutAndServesEvents()
{
    TQtEventPump pump;
    int line[2];
    QCOMPARE(pipe2(line, O_NONBLOCK), 0);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(5);
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!pump.WaitReadable(line[0], 80'000));
    QVERIFY(elapsed.nsecsElapsed() >= 80'000'000);
    QVERIFY(ticks >= 1);
    // No line at all: a pause that keeps the window served.
    ticks = 0;
    QVERIFY(!pump.WaitReadable(-1, 30'000));
    QVERIFY(ticks >= 1);
    // Every length, from one too short for a nested loop to a few milliseconds (the loop left early,
    // the rest waited out on the line): never over before its time, and what was pending is served.
    for (const uint64_t us : {1u, 900u, 1'999u, 2'000u, 2'500u, 3'001u, 7'300u}) {
        bool served = false;
        QTimer::singleShot(0, [&] { served = true; });
        elapsed.restart();
        QVERIFY2(!pump.WaitReadable(line[0], us), qPrintable(QString::number(us)));
        QVERIFY2(elapsed.nsecsElapsed() >= static_cast<qint64>(us) * 1000, qPrintable(QString::number(us)));
        QVERIFY2(served, qPrintable(QString::number(us)));
    }
    close(line[0]);
    close(line[1]);
}

void TQtPlatformTest::pumpDoesNotNestAWaitInsideAWait()
{
    TQtEventPump pump;
    int outer = 0;
    int inner = 0;
    QTimer::singleShot(0, [&] {
        ++outer;
        // A handler that itself waits: its pump calls must not run further events.
        QTimer::singleShot(0, [&] { ++inner; });
        for (int i = 0; i < 50; ++i)
            pump.ProcessMessages();
    });
    for (int i = 0; i < 1000 && outer == 0; ++i)
        pump.ProcessMessages();
    QCOMPARE(outer, 1);
    QCOMPARE(inner, 0);
    for (int i = 0; i < 1000 && inner == 0; ++i)
        pump.ProcessMessages();
    QCOMPARE(inner, 1);
}

void TQtPlatformTest::oneShotAndPeriodicTimers()
{
    TQtTimerService timers;
    int once = 0;
    int periodic = 0;
    timers.AddTimer(5, false, [&] { ++once; });
    const TTimerId id = timers.AddTimer(5, true, [&] { ++periodic; });
    QVERIFY(id != 0);
    QCOMPARE(timers.Count(), size_t{2});
    QTRY_VERIFY(periodic >= 3);
    QCOMPARE(once, 1);
    QCOMPARE(timers.Count(), size_t{1});
    timers.RemoveTimer(id);
    QCOMPARE(timers.Count(), size_t{0});
    const int seen = periodic;
    QTest::qWait(30);
    QCOMPARE(periodic, seen);
    timers.RemoveTimer(id);  // twice, or an unknown id: nothing happens
    timers.RemoveTimer(12345);
}

void TQtPlatformTest::callbackMayRemoveItselfAndOthers()
{
    TQtTimerService timers;
    std::vector<int> calls;
    TTimerId other = 0;
    TTimerId self = 0;
    self = timers.AddTimer(2, true, [&] {
        calls.push_back(1);
        timers.RemoveTimer(self);
        timers.RemoveTimer(other);
        // And adds a new one from inside.
        timers.AddTimer(1, false, [&] { calls.push_back(3); });
    });
    other = timers.AddTimer(500, true, [&] { calls.push_back(2); });
    QTRY_COMPARE(calls.size(), size_t{2});
    QCOMPARE(calls, (std::vector<int>{1, 3}));
    QCOMPARE(timers.Count(), size_t{0});
}

void TQtPlatformTest::descriptorWatchCallsWhenReadable()
{
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    TQtDescriptorWatch watch;
    int calls = 0;
    watch.Watch(fds[0], [&] {
        char byte;
        QCOMPARE(::read(fds[0], &byte, 1), ssize_t{1});
        ++calls;
    });
    QCOMPARE(watch.Fd(), fds[0]);
    QCOMPARE(::write(fds[1], "x", 1), ssize_t{1});
    QTRY_COMPARE(calls, 1);
    watch.Stop();
    QCOMPARE(watch.Fd(), -1);
    QCOMPARE(::write(fds[1], "y", 1), ssize_t{1});
    QTest::qWait(20);
    QCOMPARE(calls, 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

void TQtPlatformTest::descriptorWatchServesSeveralAndMayUnwatchFromInside()
{
    int a[2];
    int b[2];
    QCOMPARE(::pipe(a), 0);
    QCOMPARE(::pipe(b), 0);
    TQtDescriptorWatch watch;
    TDescriptorWatch& generic = watch;  // as an emulator line sees it
    int callsA = 0;
    int callsB = 0;
    // A stops watching itself from inside its first call (a line whose master failed does so).
    generic.WatchFd(a[0], [&] {
        ++callsA;
        generic.UnwatchFd(a[0]);
    });
    generic.WatchFd(b[0], [&] {
        char byte;
        QCOMPARE(::read(b[0], &byte, 1), ssize_t{1});
        ++callsB;
    });
    QCOMPARE(::write(a[1], "x", 1), ssize_t{1});
    QCOMPARE(::write(b[1], "x", 1), ssize_t{1});
    QTRY_COMPARE(callsB, 1);
    QTRY_COMPARE(callsA, 1);
    // A's byte is still unread, yet A is not called again; B goes on.
    QCOMPARE(::write(b[1], "y", 1), ssize_t{1});
    QTRY_COMPARE(callsB, 2);
    QCOMPARE(callsA, 1);
    QCOMPARE(watch.Fd(), b[0]);
    generic.UnwatchFd(b[0]);
    QCOMPARE(watch.Fd(), -1);
    for (int fd : {a[0], a[1], b[0], b[1]})
        ::close(fd);
}

void TQtPlatformTest::lineWatchHearsTheLineBetweenWaitsOnly()
{
    TQtEventPump pump;
    int line[2];
    QCOMPARE(pipe2(line, O_NONBLOCK), 0);
    int heard = 0;
    pump.WatchLine(line[0], [&] {
        ++heard;
        // Bytes nobody asked for: the watch rests until the next wait on the line.
        pump.PauseLineWatch();
    });
    QVERIFY(pump.LineWatchActive());
    QTest::qWait(50);
    QCOMPARE(heard, 0);

    // Between exchanges: heard once, not again and again while the bytes sit there.
    QCOMPARE(write(line[1], "x", 1), 1L);
    QTRY_COMPARE_WITH_TIMEOUT(heard, 1, 5000);
    QTest::qWait(100);
    QCOMPARE(heard, 1);
    QVERIFY(!pump.LineWatchActive());

    // A wait on the same line takes the watch's place, and gives it back afterwards: Qt keeps one
    // notifier per descriptor, and the watch must not be dropped by the wait's own.
    char byte = 0;
    QCOMPARE(read(line[0], &byte, 1), 1L);
    QTimer::singleShot(20, [&] { QCOMPARE(write(line[1], "r", 1), 1L); });
    QVERIFY(pump.WaitReadable(line[0], 5'000'000));
    QCOMPARE(heard, 1);
    QVERIFY(pump.LineWatchActive());
    QCOMPARE(read(line[0], &byte, 1), 1L);

    // The other end goes away: heard.
    close(line[1]);
    QTRY_COMPARE_WITH_TIMEOUT(heard, 2, 5000);
    pump.UnwatchLine();
    QVERIFY(!pump.LineWatchActive());
    QCOMPARE(pump.WatchedLine(), -1);
    close(line[0]);
}

QTEST_GUILESS_MAIN(TQtPlatformTest)
#include "qt_platform_test.moc"
