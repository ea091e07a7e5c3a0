// The CLI's loop and the tests' manual timers: due order, periodic timers, removal from inside a
// callback, and descriptor callbacks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/event_loop.h"

using namespace zevo;

TEST(TManualTimers, FireInDueOrderAndCatchUpOnPeriodicTimers)
{
    TFakeClock clock;
    TManualTimers timers(clock);
    std::string log;
    timers.AddTimer(30, false, [&] { log += "once30 "; });
    const TTimerId tick = timers.AddTimer(10, true, [&] { log += "tick "; });
    EXPECT_EQ(timers.RunDue(), 0);
    clock.Advance(35);
    EXPECT_EQ(timers.RunDue(), 4);
    // At 30 both are due: the one created first runs first.
    EXPECT_EQ(log, "tick tick once30 tick ");
    EXPECT_EQ(timers.Count(), 1u);
    timers.RemoveTimer(tick);
    clock.Advance(100);
    EXPECT_EQ(timers.RunDue(), 0);
}

TEST(TManualTimers, ACallbackMayRemoveItselfOrAddAnother)
{
    TFakeClock clock;
    TManualTimers timers(clock);
    int runs = 0;
    TTimerId self = 0;
    self = timers.AddTimer(5, true, [&] {
        if (++runs == 2) {
            timers.RemoveTimer(self);
            timers.AddTimer(1, false, [&] { runs += 100; });
        }
    });
    clock.Advance(50);
    timers.RunDue();
    EXPECT_EQ(runs, 2);
    clock.Advance(1);
    timers.RunDue();
    EXPECT_EQ(runs, 102);
}

TEST(TEventLoop, RunsTimersAndDescriptorCallbacksUntilQuit)
{
    TEventLoop loop;
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    std::vector<std::string> events;
    loop.WatchFd(fds[0], [&] {
        char c = 0;
        while (read(fds[0], &c, 1) == 1) events.push_back(std::string("read ") + c);
        loop.Quit();
    });
    loop.AddTimer(5, false, [&] {
        events.push_back("timer");
        ASSERT_EQ(write(fds[1], "x", 1), 1);
    });
    loop.Run();
    EXPECT_EQ(events, (std::vector<std::string>{"timer", "read x"}));
    // ProcessMessages runs what is due without blocking.
    int periodic = 0;
    const TTimerId id = loop.AddTimer(0, true, [&] { ++periodic; });
    loop.ProcessMessages();
    EXPECT_GE(periodic, 1);
    loop.RemoveTimer(id);
    loop.UnwatchFd(fds[0]);
    close(fds[0]);
    close(fds[1]);
    // RunFor returns after its time when nothing quits it.
    loop.RunFor(5);
}

// The one wait of the CLI: it ends when the line is readable or at its deadline, and serves the
// loop's timers and watched descriptors in between without ending early for them.
TEST(TEventLoop, WaitReadableEndsOnTheLineOrTheDeadlineAndServesTheLoopMeanwhile)
{
    TEventLoop loop;
    int line[2], other[2];
    ASSERT_EQ(pipe2(line, O_NONBLOCK), 0);
    ASSERT_EQ(pipe2(other, O_NONBLOCK), 0);
    int ticks = 0, watched = 0;
    loop.AddTimer(5, true, [&] { ++ticks; });
    loop.WatchFd(other[0], [&] {
        char c;
        while (read(other[0], &c, 1) == 1) ++watched;
        // What a line arriving looks like: the module answers while the loop serves something else.
        if (write(line[1], "x", 1) != 1) ADD_FAILURE();
    });
    ASSERT_EQ(write(other[1], "ab", 2), 2);

    const uint64_t start = SystemClock().TickUs();
    EXPECT_TRUE(loop.WaitReadable(line[0], 5'000'000));
    EXPECT_EQ(watched, 2);
    EXPECT_LT(SystemClock().TickUs() - start, 5'000'000u);

    // Silent line: the wait lasts its whole time-out (never less), while the timer keeps running.
    char c;
    ASSERT_EQ(read(line[0], &c, 1), 1);
    const uint64_t quiet = SystemClock().TickUs();
    EXPECT_FALSE(loop.WaitReadable(line[0], 60'000));
    EXPECT_GE(SystemClock().TickUs() - quiet, 60'000u);
    EXPECT_GE(ticks, 1);

    // A hang-up ends the wait too: the caller's read then tells it from data.
    close(line[1]);
    EXPECT_TRUE(loop.WaitReadable(line[0], 5'000'000));
    for (int fd : {line[0], other[0], other[1]}) close(fd);
}

TEST(TEventLoop, WaitWithoutALineIsAPauseThatServesTheLoop)
{
    TEventLoop loop;
    int ticks = 0;
    loop.AddTimer(2, true, [&] { ++ticks; });
    const uint64_t start = SystemClock().TickUs();
    EXPECT_FALSE(loop.WaitReadable(-1, 30'000));
    EXPECT_GE(SystemClock().TickUs() - start, 30'000u);
    EXPECT_GE(ticks, 1);
}
