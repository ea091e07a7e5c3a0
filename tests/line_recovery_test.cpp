// Waiting for a lost port to come back: looked for on the front end's timers, opened only once it
// is there, told once when it is open again; on a fake clock, so half-second looks cost nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event_loop.h"
#include "transport/line_recovery.h"

using namespace zevo;

namespace {

struct LineRecoveryTest : testing::Test {
    LineRecoveryTest()
    {
        Recovery.Present = [this](const std::string& port) {
            Looked.push_back(port);
            return Present;
        };
    }
    // Moves the clock by ms, firing what falls due on the way.
    void Pass(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms;) {
            const uint32_t step = std::min<uint32_t>(10, ms - t);
            Clock.Advance(step);
            t += step;
            Timers.RunDue();
        }
    }

    TFakeClock Clock;
    TManualTimers Timers{Clock};
    TLineRecovery Recovery{Timers};
    std::vector<std::string> Looked;
    bool Present = false;
    int Opens = 0;
    bool OpenWorks = true;
    int Backs = 0;
    std::function<bool()> Reopen = [this] {
        ++Opens;
        return OpenWorks;
    };
    std::function<void()> Back = [this] { ++Backs; };
};

}  // namespace

TEST_F(LineRecoveryTest, AbsentPortIsLookedForButNeverOpened)
{
    Recovery.Wait("COM3", Reopen, Back);
    EXPECT_TRUE(Recovery.Waiting());
    Pass(499);
    EXPECT_TRUE(Looked.empty()) << "no look before the first half second";
    Pass(2000);
    EXPECT_EQ(Looked, std::vector<std::string>(4, "COM3"));
    EXPECT_EQ(Opens, 0);
    EXPECT_EQ(Backs, 0);
    EXPECT_TRUE(Recovery.Waiting());
    // One timer at a time, whatever the wait lasts.
    EXPECT_EQ(Timers.Count(), 1u);
}

TEST_F(LineRecoveryTest, PresentPortIsOpenedAndToldOnce)
{
    Recovery.Wait("COM3", Reopen, Back);
    Pass(1000);
    Present = true;
    // There, but not openable yet (the device node comes before its permissions, say): tried again.
    OpenWorks = false;
    Pass(500);
    EXPECT_EQ(Opens, 1);
    EXPECT_EQ(Backs, 0);
    OpenWorks = true;
    Pass(500);
    EXPECT_EQ(Opens, 2);
    EXPECT_EQ(Backs, 1);
    EXPECT_FALSE(Recovery.Waiting());
    EXPECT_EQ(Timers.Count(), 0u);
    Pass(2000);
    EXPECT_EQ(Backs, 1);
    EXPECT_EQ(Opens, 2);
}

TEST_F(LineRecoveryTest, StopEndsTheWaitWithoutAWord)
{
    Recovery.Wait("COM3", Reopen, Back);
    Pass(600);
    Recovery.Stop();
    Present = true;
    Pass(2000);
    EXPECT_EQ(Opens, 0);
    EXPECT_EQ(Backs, 0);
    EXPECT_EQ(Timers.Count(), 0u);
}

TEST_F(LineRecoveryTest, LostAgainAsItComesBackWaitsAgain)
{
    // The line is lost again from inside the word that it is back: a new wait starts cleanly.
    Back = [this] {
        ++Backs;
        if (Backs == 1) Recovery.Wait("COM3", Reopen, [this] { ++Backs; });
    };
    Present = true;
    Recovery.Wait("COM3", Reopen, Back);
    Pass(500);
    EXPECT_EQ(Backs, 1);
    EXPECT_TRUE(Recovery.Waiting());
    Pass(500);
    EXPECT_EQ(Backs, 2);
    EXPECT_FALSE(Recovery.Waiting());
}
