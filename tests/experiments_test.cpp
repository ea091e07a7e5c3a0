// The experiments engine: block sizes and normalization of the data store, the measurer's pacing on
// manual timers and a fake clock, the ADC data file byte by byte, playback and export, the recording
// panel's rules and automatic start and stop, and a recording killed mid-way that still loads.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emulator/responders.h"
#include "experiments/adf_file.h"
#include "experiments/data_store.h"
#include "experiments/measurer.h"
#include "experiments/oscilloscope.h"
#include "helper/date_time.h"
#include "helper/number_format.h"
#include "platform/event_loop.h"
#include "platform/memory_serial_port.h"
#include "protocol/buffer.h"
#include "tests/support/loopback_access_point.h"
#include "tests/support/scripted_module.h"
#include "tests/support/temp_dir.h"
#include "transport/power_rs_bus.h"

namespace zevo {
namespace {

using TBytes = std::vector<uint8_t>;
using test::TLoopbackAccessPoint;
using test::TScriptedModule;
using test::TTempDir;

TBytes FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const TBytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void AddProfile(TExperimentSettings& s, uint8_t address, int32_t index, float slope = 1, float offset = 0,
                std::string name = "")
{
    TChannelProfile p;
    p.Address = address;
    p.ChannelIndex = index;
    p.Slope = slope;
    p.Offset = offset;
    p.Name = name.empty() ? "ch" + std::to_string(index) : std::move(name);
    ASSERT_NE(s.Profiles.Add(std::move(p)), nullptr);
}

// What a front end does between two looks at a queue: run the timers that fell due.
class TTimerPump final : public TEventPump {
public:
    explicit TTimerPump(TManualTimers& timers) : FTimers(timers) {}
    void ProcessMessages() override
    {
        ++Calls;
        if (Hook) Hook();
        FTimers.RunDue();
    }
    std::function<void()> Hook;
    int Calls = 0;

private:
    TManualTimers& FTimers;
};

// Answers every read at once with the next number of a count (0, 1, 2, ...), noting when and whom
// it was asked, and whether a read started while another one was still on the stack.
class TCountingResponder final : public TCustomResponder {
public:
    explicit TCountingResponder(TClock& clock) : TCustomResponder(nullptr), FClock(clock) {}
    struct TRead {
        uint8_t Address;
        int Channel;
        uint64_t Tick;
    };
    bool ReadValue(uint8_t address, int channel, float& value) override
    {
        if (FInside) Reentered = true;
        FInside = true;
        Reads.push_back({address, channel, FClock.TickMs()});
        const bool lost = LoseLineAt.count(Reads.size()) > 0;
        const bool ok = !lost && FailReads.count(Reads.size()) == 0;
        if (ok) value = static_cast<float>(Next++);
        if (DuringRead) DuringRead();
        FInside = false;
        if (lost) return Failed("port lost: COM3: device removed", true);
        return ok || Failed(FailCause);
    }
    bool ReadRaw(uint8_t, int channel, int32_t& value) override
    {
        RawReads.push_back(channel);
        value = 100 + channel;
        return true;
    }
    std::vector<TRead> Reads;
    std::vector<int> RawReads;
    std::set<size_t> FailReads;  // 1-based numbers of the reads that fail
    std::string FailCause = "no reply";
    std::set<size_t> LoseLineAt;  // 1-based numbers of the reads that find the line gone
    std::function<void()> DuringRead;
    bool Reentered = false;
    int Next = 0;

private:
    TClock& FClock;
    bool FInside = false;
};

// ---------------------------------------------------------------------------------------------------
// Data store

TEST(DataStore, BlockSizeHoldsWholeRoundsAndNeverMoreThan200Rows)
{
    const struct {
        int Channels;
        uint32_t Rate;
        uint32_t PeriodMs;
        int Expected;
    } cases[] = {
        {3, 2, 10000, 63},    // round(3 × (10000 / 500 + 1)): 21 rounds
        {70, 2, 10000, 140},  // three rounds would be 210
        {0, 2, 10000, 0},
        {1, 2, 10000, 21},
        {100, 2, 10000, 200},
        {7, 1000, 60000, 196},  // capped: 28 rounds of 7
        {3, 2, 0, 3},           // no display period: one round per block
        {4, 0, 10000, 4},       // no rate to divide by
        {2, 3, 1000, 8},        // 1000 / 333.3 = 3 periods: 4 rounds
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeBlockSize(c.Channels, c.Rate, c.PeriodMs), c.Expected)
            << c.Channels << " channels, " << c.Rate << " Hz, " << c.PeriodMs << " ms";
}

class DataStoreTest : public ::testing::Test {
protected:
    DataStoreTest()
    {
        // Two channels at 2 Hz over 1000 ms: blocks of three rounds.
        AddProfile(Settings, 1, 0, 2.0f, 1.0f);
        AddProfile(Settings, 1, 1, -1.0f, 0.5f);
        Store.OnBlock = [this](std::span<const TDataRow> rows) { Blocks.emplace_back(rows.begin(), rows.end()); };
        Store.SetDisplayPeriod(1000);
    }
    std::vector<float> Values(size_t block) const
    {
        std::vector<float> v;
        for (const TDataRow& r : Blocks.at(block)) v.push_back(r.Value);
        return v;
    }
    TExperimentSettings Settings;
    TDataStore Store{Settings};
    std::vector<std::vector<TDataRow>> Blocks;
};

TEST_F(DataStoreTest, FullBlockIsNormalizedPerChannelAndKeepsTheRowThatFilledIt)
{
    ASSERT_EQ(Store.BlockSize(), 6);
    for (int i = 0; i < 7; ++i) Store.Append(100 + i, static_cast<float>(i));
    ASSERT_EQ(Blocks.size(), 1u);
    // Even rows belong to the first profile (2x + 1), odd rows to the second (-x + 0.5).
    EXPECT_THAT(Values(0), testing::ElementsAre(1.0f, -0.5f, 5.0f, -2.5f, 9.0f, -4.5f));
    EXPECT_EQ(Blocks[0].back().DateTime, 105);
    EXPECT_EQ(Store.RowCount(), 1);
    EXPECT_EQ(Store.Rows()[0], (TDataRow{106, 6.0f}));
}

TEST_F(DataStoreTest, FlushAndPeriodChangeHandOverWholeRoundsAndKeepTheRoundInProgress)
{
    for (int i = 0; i < 3; ++i) Store.Append(i, static_cast<float>(i));
    Store.Flush();
    ASSERT_EQ(Blocks.size(), 1u);
    EXPECT_THAT(Values(0), testing::ElementsAre(1.0f, -0.5f));
    ASSERT_EQ(Store.RowCount(), 1);

    // A time-scale change in the middle of a round: the row already taken still belongs to channel 0.
    Store.Append(3, 3.0f);
    Store.Append(4, 4.0f);
    Store.SetDisplayPeriod(0);
    ASSERT_EQ(Store.BlockSize(), 2);
    ASSERT_EQ(Blocks.size(), 2u);
    EXPECT_THAT(Values(1), testing::ElementsAre(5.0f, -2.5f));
    Store.Append(5, 5.0f);
    ASSERT_EQ(Blocks.size(), 3u);
    EXPECT_THAT(Values(2), testing::ElementsAre(9.0f, -4.5f));
}

TEST_F(DataStoreTest, EachRoundIsShownNormalizedBeforeTheBlockThatHoldsIt)
{
    // The same rows into a store that shows rounds and one that does not: the blocks are the same.
    TDataStore quiet{Settings};
    std::vector<std::vector<TDataRow>> quietBlocks;
    quiet.OnBlock = [&](std::span<const TDataRow> rows) { quietBlocks.emplace_back(rows.begin(), rows.end()); };
    quiet.SetDisplayPeriod(1000);
    std::vector<std::vector<TDataRow>> rounds;
    std::string order;
    Store.OnRound = [&](std::span<const TDataRow> rows) {
        rounds.emplace_back(rows.begin(), rows.end());
        order += 'R';
    };
    const auto oldBlock = Store.OnBlock;
    Store.OnBlock = [&](std::span<const TDataRow> rows) {
        oldBlock(rows);
        order += 'B';
    };
    const auto feed = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            for (TDataStore* store : {&Store, &quiet}) store->Append(100 + i, static_cast<float>(i));
    };
    feed(0, 7);
    // A round of two rows per two appends; the third completes the block and comes just before it.
    EXPECT_EQ(order, "RRRB");
    ASSERT_EQ(rounds.size(), 3u);
    for (size_t r = 0; r < rounds.size(); ++r) {
        const float x = static_cast<float>(2 * r);
        EXPECT_THAT(rounds[r], testing::ElementsAre(TDataRow{100 + x, 2 * x + 1}, TDataRow{101 + x, -(x + 1) + 0.5f}))
            << "round " << r;
    }
    std::vector<TDataRow> shown;
    for (const auto& round : rounds) shown.insert(shown.end(), round.begin(), round.end());
    EXPECT_EQ(shown, Blocks.at(0));
    // The store still holds raw values: the row of the round in progress is not normalized twice.
    EXPECT_EQ(Store.Rows()[0], (TDataRow{106, 6.0f}));

    // Flush and a period change hand over what is there; only whole rounds are ever shown.
    feed(7, 8);
    Store.Flush();
    quiet.Flush();
    feed(8, 9);
    Store.SetDisplayPeriod(0);
    quiet.SetDisplayPeriod(0);
    feed(9, 12);
    EXPECT_EQ(order, "RRRBRBRBRB");
    ASSERT_EQ(rounds.size(), 6u);
    EXPECT_EQ(rounds[4], (std::vector<TDataRow>{{108, 17.0f}, {109, -8.5f}}));
    EXPECT_EQ(Blocks, quietBlocks);
    EXPECT_EQ(Store.RowCount(), 0);
}

// ---------------------------------------------------------------------------------------------------
// Measurer

TEST(Measurer, TimerIntervalFollowsTheRateAndNeverGoesBelow10Ms)
{
    const std::pair<uint32_t, uint32_t> cases[] = {{1, 1000}, {2, 500}, {3, 333}, {100, 10},
                                                   {150, 10}, {1000, 10}, {0, 10}};
    for (const auto& [rate, interval] : cases) EXPECT_EQ(TMeasurer::IntervalForRate(rate), interval) << rate;
}

// The measurer behind the oscilloscope, on manual timers and a fake clock.
class SamplingTest : public ::testing::Test {
protected:
    SamplingTest()
    {
        Osc.OnBlock = [this](std::span<const TDataRow> rows) { Blocks.emplace_back(rows.begin(), rows.end()); };
    }
    // Uses the counting responder and returns it.
    TCountingResponder& UseCounter()
    {
        auto r = std::make_unique<TCountingResponder>(Clock);
        TCountingResponder& ref = *r;
        Osc.Measurer().SetResponder(std::move(r));
        return ref;
    }
    // Moves the clock one tick at a time, running whatever falls due.
    void Run(uint64_t ms)
    {
        for (uint64_t i = 0; i < ms; ++i) {
            Clock.Advance(1);
            Timers.RunDue();
        }
    }
    std::vector<TDataRow> AllRows() const
    {
        std::vector<TDataRow> rows;
        for (const auto& b : Blocks) rows.insert(rows.end(), b.begin(), b.end());
        return rows;
    }

    TFakeClock Clock;
    TManualTimers Timers{Clock};
    TTimerPump Pump{Timers};
    TOscilloscope Osc{Timers, Clock, Pump};
    TExperimentSettings& Settings = Osc.Settings();
    std::vector<std::vector<TDataRow>> Blocks;
};

TEST_F(SamplingTest, ReadsRangesOnceThenEveryChannelPerTickThroughTheModbusResponder)
{
    TScriptedModule module;
    module.SetAddress(7);
    for (uint8_t object : {1, 4}) {
        module.MapRegister(static_cast<uint16_t>(object * 256), object, 0);
        module.MapRegister(static_cast<uint16_t>(object * 256 + 2), object, 1);
        module.SetValue(object, 1, 40 + object);
    }
    module.SetValue(1, 0, std::bit_cast<int32_t>(1.5f));
    module.SetValue(4, 0, std::bit_cast<int32_t>(-3.25f));
    auto port = std::make_unique<TMemorySerialPort>(&Clock);
    TMemorySerialPort* line = port.get();
    line->OnWrite = [&](const TBytes& request) { line->Inject(module.HandleModbus(request.data(), request.size()), 5); };
    TPowerRsBus bus(std::move(port), Clock);
    ASSERT_TRUE(bus.OpenPort());
    TLoopbackAccessPoint ap(module, true);
    Osc.Measurer().SetResponder(std::make_unique<TModbusResponder>(&bus, &ap));

    AddProfile(Settings, 7, 0);
    AddProfile(Settings, 7, 3);
    ASSERT_TRUE(Osc.Configure());
    EXPECT_EQ(Osc.Measurer().IntervalMs(), 500u);
    ASSERT_TRUE(Osc.Start());
    // The ranges went straight over the bus: registers 258 and 1026.
    ASSERT_EQ(line->Writes.size(), 2u);
    EXPECT_EQ(line->Writes[0][2] << 8 | line->Writes[0][3], 258);
    EXPECT_EQ(line->Writes[1][2] << 8 | line->Writes[1][3], 1026);
    EXPECT_EQ(Settings.Profiles.Items(0)->RangeCode, 41);
    EXPECT_EQ(Settings.Profiles.Items(1)->RangeCode, 44);
    EXPECT_EQ(ap.Transfers, 0);

    Run(1500);
    // Three ticks, two values each, through the access point.
    ASSERT_EQ(ap.Sent.size(), 6u);
    for (size_t i = 0; i < ap.Sent.size(); ++i)
        EXPECT_EQ(ap.Sent[i][2] << 8 | ap.Sent[i][3], i % 2 == 0 ? 256 : 1024) << i;
    EXPECT_EQ(line->Writes.size(), 2u);
    EXPECT_EQ(Osc.Measurer().Store().RowCount(), 6);
    EXPECT_EQ(Osc.Measurer().Store().Rows()[4].Value, 1.5f);
    EXPECT_EQ(Osc.Measurer().Store().Rows()[5].Value, -3.25f);
    EXPECT_DOUBLE_EQ(Osc.Measurer().Store().Rows()[5].DateTime, Clock.Now());
}

TEST_F(SamplingTest, EveryRoundReachesTheChartAtOnceWhileTheBlocksStayWhole)
{
    UseCounter();
    AddProfile(Settings, 1, 0, 0.5f, 10.0f);
    AddProfile(Settings, 1, 1, -2.0f, 0.0f);
    AddProfile(Settings, 1, 2);
    std::vector<std::vector<TDataRow>> rounds;
    Osc.OnRound = [&](std::span<const TDataRow> rows) { rounds.emplace_back(rows.begin(), rows.end()); };
    ASSERT_TRUE(Osc.Start());
    const size_t perBlock = static_cast<size_t>(Osc.Measurer().Store().BlockSize() / 3);
    ASSERT_GT(perBlock, 1u);
    // Round by round: each tick shows its own round, no block yet.
    for (uint64_t tick = 1; tick < perBlock; ++tick) {
        Run(Osc.Measurer().IntervalMs());
        ASSERT_EQ(Osc.Measurer().Rounds(), tick);
        ASSERT_EQ(rounds.size(), tick);
        ASSERT_TRUE(Blocks.empty());
        // The counter answered 3r, 3r + 1, 3r + 2 in round r.
        const float base = static_cast<float>(3 * (tick - 1));
        EXPECT_EQ(rounds.back()[0].Value, 0.5f * base + 10.0f);
        EXPECT_EQ(rounds.back()[1].Value, -2.0f * (base + 1));
        EXPECT_EQ(rounds.back()[2].Value, base + 2);
        EXPECT_DOUBLE_EQ(rounds.back()[2].DateTime, Clock.Now());
    }
    Run(Osc.Measurer().IntervalMs());
    ASSERT_EQ(rounds.size(), perBlock);
    ASSERT_EQ(Blocks.size(), 1u);
    EXPECT_EQ(Blocks[0].size(), 3 * perBlock);
    std::vector<TDataRow> shown;
    for (const auto& round : rounds) shown.insert(shown.end(), round.begin(), round.end());
    EXPECT_EQ(shown, Blocks[0]);
    // Stopped while events are pumped just after a round's last row: that round is whole, so it is
    // shown, counted and handed over with the one before it.
    Run(Osc.Measurer().IntervalMs());
    Pump.Hook = [this] {
        if (Osc.Measurer().Running() && Osc.Measurer().Store().RowCount() == 6) Osc.Stop();
    };
    Run(Osc.Measurer().IntervalMs());
    Pump.Hook = nullptr;
    EXPECT_FALSE(Osc.Measurer().Running());
    EXPECT_EQ(Osc.Measurer().Rounds(), perBlock + 2);
    EXPECT_EQ(rounds.size(), Osc.Measurer().Rounds());
    ASSERT_EQ(Blocks.size(), 2u);
    EXPECT_EQ(Blocks[1].size(), 6u);
}

TEST_F(SamplingTest, PausesBeforeAnotherAddressAndSkipsTicksWhileARoundRuns)
{
    TCountingResponder& responder = UseCounter();
    Settings.SamplingRate = 100;  // every 10 ms, but a round with two address changes takes 40 ms
    for (uint8_t address : {1, 1, 2, 1}) AddProfile(Settings, address, 0);
    ASSERT_TRUE(Osc.Start());
    EXPECT_THAT(responder.RawReads, testing::ElementsAre(0, 0, 0, 0));

    Run(110);
    EXPECT_FALSE(responder.Reentered);
    ASSERT_GE(responder.Reads.size(), 8u);
    // Round one at 10 ms: pauses before address 2 and before going back to 1; round two follows
    // at the first tick after it ended, with no pause since it starts at the address asked last.
    std::vector<uint64_t> ticks;
    for (size_t i = 0; i < 8; ++i) ticks.push_back(responder.Reads[i].Tick - 1000);
    EXPECT_THAT(ticks, testing::ElementsAre(10, 10, 30, 50, 60, 60, 80, 100));
    EXPECT_GT(Osc.Measurer().SkippedTicks(), 0u);
    // Events were pumped after each read, and in slices during each pause.
    EXPECT_GT(Pump.Calls, 8);
}

// On the real clock the pause before another address is the pump's own wait, serving the front
// end throughout with nothing to wake it before the pause is over; slices of sleep with a look at
// the events between them would show as many short waits, or as none.
TEST(MeasurerPause, OnTheSystemClockIsOneWaitThroughThePump)
{
    class TRecordingPump final : public TEventPump {
    public:
        void ProcessMessages() override {}
        bool WaitReadable(int fd, uint64_t timeoutUs) override
        {
            Waits.push_back({fd, timeoutUs});
            return TEventPump::WaitReadable(fd, timeoutUs);
        }
        std::vector<std::pair<int, uint64_t>> Waits;
    };
    TRecordingPump pump;
    TManualTimers timers(SystemClock());
    TOscilloscope osc(timers, SystemClock(), pump);
    auto counter = std::make_unique<TCountingResponder>(SystemClock());
    TCountingResponder& responder = *counter;
    osc.Measurer().SetResponder(std::move(counter));
    osc.Settings().SamplingRate = 10;
    AddProfile(osc.Settings(), 1, 0);
    AddProfile(osc.Settings(), 2, 0);
    responder.DuringRead = [&] {
        if (responder.Reads.size() == 2) osc.Stop();
    };
    ASSERT_TRUE(osc.Start());
    SystemClock().SleepMs(osc.Measurer().IntervalMs());
    timers.RunDue();
    ASSERT_EQ(responder.Reads.size(), 2u);
    EXPECT_EQ(responder.Reads[0].Address, 1);
    EXPECT_EQ(responder.Reads[1].Address, 2);
    EXPECT_GE(responder.Reads[1].Tick - responder.Reads[0].Tick, TMeasurer::AddressPauseMs);
    ASSERT_FALSE(pump.Waits.empty());
    for (const auto& [fd, us] : pump.Waits) EXPECT_EQ(fd, -1) << "a pause watches no line";
    // The first wait asks for the whole pause, less the microseconds since it began; a signal may
    // cut it short, and then another one asks for the rest.
    EXPECT_GT(pump.Waits[0].second, (TMeasurer::AddressPauseMs - 2) * 1000u);
    EXPECT_LE(pump.Waits.size(), 3u);
}

// A failed read measured nothing: its row says so (NaN and the cause), it never repeats the value
// read before, and the rows around it keep what was measured.
TEST_F(SamplingTest, FailedReadIsStoredAsNotMeasuredWithItsCause)
{
    TCountingResponder& responder = UseCounter();
    AddProfile(Settings, 1, 0, 2.0f, 1.0f);
    AddProfile(Settings, 1, 1);
    responder.FailReads = {3, 5};  // channel 0 in rounds two and three
    responder.FailCause = "bad checksum";
    ASSERT_TRUE(Osc.Start());
    Run(1500);
    const auto rows = Osc.Measurer().Store().Rows();
    ASSERT_EQ(rows.size(), 6u);
    for (const size_t failed : {2u, 4u}) {
        EXPECT_TRUE(std::isnan(rows[failed].Value)) << failed;
        ASSERT_NE(rows[failed].Fault, 0) << failed;
        EXPECT_EQ(Osc.Measurer().FailureCause(rows[failed].Fault), "bad checksum");
        // Taken when the read was tried, a round after the one before.
        EXPECT_GT(rows[failed].DateTime, rows[failed - 2].DateTime);
    }
    EXPECT_EQ(rows[2].Fault, rows[4].Fault) << "one cause, one number";
    EXPECT_EQ(rows[0].Value, 0.0f);
    EXPECT_EQ(rows[3].Value, 2.0f);
    for (const size_t measured : {0u, 1u, 3u, 5u}) EXPECT_EQ(rows[measured].Fault, 0) << measured;
    // The profile keeps the last value that was measured.
    EXPECT_EQ(Settings.Profiles.Items(0)->LastValue, 0.0f);
    EXPECT_EQ(Osc.Measurer().FailedReads(), 2u);
    EXPECT_FALSE(Osc.Measurer().LineLost());

    // Normalized, handed over, a NaN stays NaN.
    Osc.Stop();
    const std::vector<TDataRow> all = AllRows();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_TRUE(std::isnan(all[2].Value));
    EXPECT_EQ(all[0].Value, 1.0f);
}

// A read that finds the line gone: the round is completed with rows that say so, everything measured
// so far is handed over at once, the owner is told once, and nothing is asked until it says the line
// is back.
TEST_F(SamplingTest, LostLineEndsTheRoundRestsAndGoesOnWhenTheLineIsBack)
{
    TCountingResponder& responder = UseCounter();
    AddProfile(Settings, 1, 0);
    AddProfile(Settings, 1, 1);
    AddProfile(Settings, 1, 2);
    responder.LoseLineAt = {5};  // channel 1 of round two
    std::vector<std::string> lost;
    Osc.OnLineLost = [&](const std::string& cause) { lost.push_back(cause); };
    ASSERT_TRUE(Osc.Start());
    Run(5000);
    EXPECT_THAT(lost, testing::ElementsAre("port lost: COM3: device removed"));
    EXPECT_TRUE(Osc.Measurer().LineLost());
    EXPECT_EQ(responder.Reads.size(), 5u) << "nothing is asked of a lost line";
    EXPECT_EQ(Osc.Measurer().Store().RowCount(), 0);
    std::vector<TDataRow> rows = AllRows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[3].Value, 3.0f);
    EXPECT_EQ(rows[3].Fault, 0);
    for (const size_t gone : {4u, 5u}) {
        EXPECT_TRUE(std::isnan(rows[gone].Value)) << gone;
        EXPECT_EQ(Osc.Measurer().FailureCause(rows[gone].Fault), "port lost: COM3: device removed");
    }
    EXPECT_EQ(Osc.Measurer().LineLosses(), 1u);

    Osc.LineRestored();
    EXPECT_FALSE(Osc.Measurer().LineLost());
    Run(1000);
    ASSERT_GE(responder.Reads.size(), 11u);
    EXPECT_EQ(Osc.Measurer().Store().Rows()[0].Value, 4.0f);

    // Lost at the first read of a round: that round measured nothing and leaves no row at all.
    responder.LoseLineAt = {responder.Reads.size() + 1};
    Blocks.clear();
    while (Osc.Measurer().Store().RowCount() > 0) Run(1);
    Run(1000);
    EXPECT_EQ(lost.size(), 2u);
    for (const TDataRow& row : AllRows()) EXPECT_FALSE(std::isnan(row.Value));
}

// Without an owner that opens the line again (the oscilloscope window), a lost line stops the
// measurement and is reported as an error, not left as curves that stop moving.
TEST_F(SamplingTest, WithoutAnOwnerALostLineStopsTheMeasurementWithItsCause)
{
    TCountingResponder& responder = UseCounter();
    AddProfile(Settings, 1, 0);
    responder.LoseLineAt = {3};
    std::vector<std::string> errors;
    Osc.Panel().OnError = [&](const std::string& text) { errors.push_back(text); };
    ASSERT_TRUE(Osc.Start());
    Run(3000);
    EXPECT_FALSE(Osc.Measurer().Running());
    EXPECT_THAT(errors, testing::ElementsAre("port lost: COM3: device removed"));
    EXPECT_EQ(AllRows().size(), 2u);
}

TEST_F(SamplingTest, StopInsideARoundEndsItAndHandsOverTheWholeRounds)
{
    TCountingResponder& responder = UseCounter();
    for (int k = 0; k < 3; ++k) AddProfile(Settings, 1, k);
    ASSERT_TRUE(Osc.Start());
    Run(1000);  // two rounds, a block of 63 far from full
    ASSERT_TRUE(Blocks.empty());
    responder.DuringRead = [&] {
        if (responder.Reads.size() == 8) Osc.Stop();
    };
    Run(500);
    EXPECT_FALSE(Osc.Measurer().Running());
    EXPECT_EQ(responder.Reads.size(), 8u);
    EXPECT_EQ(Timers.Count(), 0u);
    ASSERT_EQ(Blocks.size(), 1u);
    EXPECT_EQ(Blocks[0].size(), 6u);
    Run(2000);
    EXPECT_EQ(responder.Reads.size(), 8u);
}

TEST_F(SamplingTest, ABlockAgeLimitWritesSlowRoundsByTimeAndWithoutOneBlocksGoBySize)
{
    // 100 Hz asked, but every read holds the line 150 ms: some 6 rounds a second instead of 100,
    // while a block is sized for a second at the rate asked (two channels: 200 rows, 100 rounds).
    const struct {
        uint32_t Limit;
        bool BlocksExpected;
    } cases[] = {{0, false}, {1000, true}, {400, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Limit);
        Blocks.clear();
        TCountingResponder& responder = UseCounter();
        responder.DuringRead = [this] { Clock.Advance(150); };
        Settings.Profiles.Clear();
        Settings.SamplingRate = 100;
        AddProfile(Settings, 1, 0);
        AddProfile(Settings, 1, 1);
        Osc.Measurer().Store().SetDisplayPeriod(1000);
        Osc.Measurer().SetBlockAgeLimit(c.Limit);
        std::vector<uint64_t> handedOver;
        Osc.OnBlock = [&](std::span<const TDataRow> rows) {
            Blocks.emplace_back(rows.begin(), rows.end());
            handedOver.push_back(Clock.TickMs());
        };
        ASSERT_TRUE(Osc.Start());
        ASSERT_EQ(Osc.Measurer().Store().BlockSize(), 200);
        // Five seconds on the clock, the reads' own time included.
        for (const uint64_t end = Clock.TickMs() + 5000; Clock.TickMs() < end;) Run(1);
        EXPECT_FALSE(responder.Reentered);
        ASSERT_GT(Osc.Measurer().Rounds(), 10u);
        ASSERT_LT(Osc.Measurer().Rounds(), 100u);
        if (!c.BlocksExpected) {
            EXPECT_TRUE(Blocks.empty());
        } else {
            ASSERT_GE(Blocks.size(), 3u);
            for (size_t b = 0; b < Blocks.size(); ++b) {
                ASSERT_EQ(Blocks[b].size() % 2, 0u) << b;
                // Handed over within the limit plus the round that crossed it (two reads, 300 ms)
                // of its oldest row being taken: the first read of its first round.
                const double oldestMs = (Blocks[b].front().DateTime - Clock.Now()) * 86400000.0 +
                                        static_cast<double>(Clock.TickMs()) - 150.0;
                const double age = static_cast<double>(handedOver[b]) - oldestMs;
                EXPECT_LE(age, c.Limit + 300.0 + 1.0) << b;
                EXPECT_GE(age, c.Limit - 1.0) << b;
            }
        }
        Osc.Stop();
        // Nothing is lost on the way: the rounds come in order, every one of them.
        const std::vector<TDataRow> all = AllRows();
        ASSERT_EQ(all.size(), 2 * Osc.Measurer().Rounds());
        for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i].Value, static_cast<float>(i)) << i;
        Osc.OnBlock = [this](std::span<const TDataRow> rows) { Blocks.emplace_back(rows.begin(), rows.end()); };
    }
}

// ---------------------------------------------------------------------------------------------------
// Data file

TEST(AdfFile, HeaderAndRowsByteForByte)
{
    TAdfHeader header;
    header.SamplingRate = 0x01020304;
    header.ChannelCount = 2;
    const std::string longName = std::string(59, 'a') + "\xD0\xAF";  // 61 bytes: the two-byte letter does not fit
    header.Channels = {{"T1", 3}, {longName, -2}};
    TBytes bytes(AdfHeaderSize, 0xEE);
    EncodeAdfHeader(header, bytes.data());

    TBytes expected(AdfHeaderSize, 0);
    const uint8_t fixed[] = {0, 0, 0, 0, 4, 3, 2, 1, 2, 0, 0, 0};
    std::memcpy(expected.data(), fixed, sizeof fixed);
    const uint8_t slot0[] = {2, 'T', '1'};
    std::memcpy(expected.data() + 12, slot0, sizeof slot0);
    expected[12 + 61] = 3;
    expected[77] = 59;
    std::memset(expected.data() + 78, 'a', 59);
    const uint8_t minusTwo[] = {0xFE, 0xFF, 0xFF, 0xFF};
    std::memcpy(expected.data() + 77 + 61, minusTwo, 4);
    EXPECT_EQ(bytes, expected);

    const TAdfHeader back = DecodeAdfHeader(bytes.data());
    EXPECT_EQ(back.SamplingRate, header.SamplingRate);
    EXPECT_THAT(back.Channels, testing::ElementsAre(TAdfChannel{"T1", 3}, TAdfChannel{std::string(59, 'a'), -2}));

    // A length byte beyond the slot reads no further than the slot.
    bytes[12] = 200;
    EXPECT_EQ(DecodeAdfHeader(bytes.data()).Channels[0].Name.size(), MaxChannelNameLength);

    uint8_t row[AdfRowSize];
    EncodeAdfRow({1.0, 1.0f}, row);
    EXPECT_THAT(row, testing::ElementsAre(0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0x80, 0x3F));
    EXPECT_EQ(DecodeAdfRow(row), (TDataRow{1.0, 1.0f}));
}

TEST(AdfFile, ReaderTakesWholeRoundsAndLeavesATornTailOut)
{
    TTempDir dir;
    const std::string path = dir.Path() / "torn.adf";
    TAdfHeader header;
    header.SamplingRate = 2;
    header.ChannelCount = 3;
    header.Channels = {{"a", 0}, {"b", 1}, {"c", 2}};
    TAdfWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Create(path, header, error)) << error;
    std::vector<TDataRow> rows;
    for (int i = 0; i < 15; ++i) rows.push_back({45000.0 + i, static_cast<float>(i)});
    ASSERT_TRUE(writer.Append(rows, error)) << error;
    writer.Close();
    // A block cut off inside its second row, as a crash in the middle of a write would leave it.
    TBytes bytes = FileBytes(path);
    TBytes partial(AdfRowSize + 5, 0x55);
    bytes.insert(bytes.end(), partial.begin(), partial.end());
    WriteBytes(path, bytes);

    TAdfReader reader;
    ASSERT_EQ(reader.Open(path), TAdfStatus::asOk);
    // Known before reading: the whole rounds and the last one's date-time, the torn tail left out.
    EXPECT_EQ(reader.RoundsInFile(), 5u);
    EXPECT_EQ(reader.LastRoundDateTime(), 45012.0);
    std::vector<TDataRow> read, chunk;
    while (reader.ReadRounds(chunk)) read.insert(read.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(read, rows);
    EXPECT_EQ(reader.RoundsRead(), 5u);
    EXPECT_EQ(reader.TrailingBytes(), AdfRowSize + 5);
    EXPECT_EQ(reader.Error(), "");
}

TEST(AdfFile, HeadersThatFailTheChecks)
{
    TTempDir dir;
    const std::string path = dir.Path() / "bad.adf";
    const struct {
        uint32_t Marker;
        uint32_t Channels;
        TAdfStatus Status;
    } cases[] = {{0, 101, TAdfStatus::asBadChannelCount},
                 {0, 0, TAdfStatus::asBadChannelCount},
                 {0, 0xFFFFFFFF, TAdfStatus::asBadChannelCount},
                 {1, 3, TAdfStatus::asNotAdf}};
    for (const auto& c : cases) {
        TBytes bytes(AdfHeaderSize + 2 * AdfRowSize, 0);
        for (int i = 0; i < 4; ++i) {
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(c.Marker >> (8 * i));
            bytes[static_cast<size_t>(8 + i)] = static_cast<uint8_t>(c.Channels >> (8 * i));
        }
        WriteBytes(path, bytes);
        TAdfReader reader;
        EXPECT_EQ(reader.Open(path), c.Status) << c.Channels;
        if (c.Status == TAdfStatus::asBadChannelCount) {
            EXPECT_EQ(reader.Error(), "Invalid file\nNumber of channels must be from 1 to 100");
        }
    }
    WriteBytes(path, TBytes(100, 0));
    TAdfReader reader;
    EXPECT_EQ(reader.Open(path), TAdfStatus::asIoError);
    EXPECT_THAT(reader.Error(), testing::HasSubstr(path));
    EXPECT_EQ(reader.Open((dir.Path() / "none.adf").string()), TAdfStatus::asIoError);
}

// A file of n channels whose rows carry the given date-times (values 0, 1, 2, ...).
void WriteAdf(const std::string& path, uint32_t channels, const std::vector<double>& dateTimes)
{
    TAdfHeader header;
    header.SamplingRate = 5;
    header.ChannelCount = channels;
    for (uint32_t k = 0; k < channels; ++k) header.Channels.push_back({"c" + std::to_string(k), static_cast<int>(k)});
    TBytes bytes(AdfHeaderSize);
    EncodeAdfHeader(header, bytes.data());
    for (size_t i = 0; i < dateTimes.size(); ++i) {
        uint8_t row[AdfRowSize];
        EncodeAdfRow({dateTimes[i], static_cast<float>(i)}, row);
        bytes.insert(bytes.end(), row, row + AdfRowSize);
    }
    WriteBytes(path, bytes);
}

TEST(AdfFile, ARowThatIsNoDateEndsReadingAtItsRoundAndIsNamed)
{
    TTempDir dir;
    const std::string path = dir.Path() / "damaged.adf";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        uint32_t Channels;
        size_t Rows;
        size_t Bad;  // 0-based row that is damaged
        double DateTime;
        const char* Named;
    } cases[] = {
        {3, 12, 4, nan, "row 5 (round 2, channel 2): the date-time nan is not a date"},
        {3, 12, 0, 1e300, "row 1 (round 1, channel 1): the date-time 1e+300 is not a date"},
        {3, 12, 11, -1e7, "row 12 (round 4, channel 3): the date-time -1e+07 is not a date"},
        {2, 12, 7, -inf, "row 8 (round 4, channel 2): the date-time -inf is not a date"},
        // Beyond the first read of a few thousand rows: the count goes on across reads.
        {1, 6000, 5000, 2958466.0, "row 5001 (round 5001, channel 1): the date-time 2958466 is not a date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Named);
        std::vector<double> dateTimes;
        for (size_t i = 0; i < c.Rows; ++i) dateTimes.push_back(45000.0 + static_cast<double>(i / c.Channels) / 86400.0);
        dateTimes[c.Bad] = c.DateTime;
        WriteAdf(path, c.Channels, dateTimes);
        TAdfReader reader;
        ASSERT_EQ(reader.Open(path), TAdfStatus::asOk);
        std::vector<TDataRow> read, chunk;
        while (reader.ReadRounds(chunk)) read.insert(read.end(), chunk.begin(), chunk.end());
        EXPECT_EQ(reader.Status(), TAdfStatus::asBadRow);
        EXPECT_EQ(reader.Error(), path + ": " + c.Named + " from 0001-01-01 to 9999-12-31");
        // The whole rounds before the damaged one, and nothing after it.
        ASSERT_EQ(read.size(), c.Bad / c.Channels * c.Channels);
        for (size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read[i].Value, static_cast<float>(i));
        EXPECT_FALSE(reader.ReadRounds(chunk));
    }
    // Dates before 1899-12-30 are dates.
    EXPECT_EQ(AdfRowProblem({-1.25, 0}), "");
    EXPECT_EQ(AdfRowProblem({-693593.0, 0}), "");
}

// Descriptors this process has open.
std::multiset<std::string> OpenDescriptors()
{
    std::multiset<std::string> open;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        open.insert(std::filesystem::read_symlink(entry.path(), ignored).string());
    return open;
}

std::set<std::string> FolderNames(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

TEST(AdfExport, AFailedExportLeavesTheTextItWouldReplaceAndNothingElse)
{
    TTempDir dir;
    const std::string good = dir.Path() / "good.adf";
    const std::string damaged = dir.Path() / "damaged.adf";
    const std::string text = dir.Path() / "out.txt";
    WriteAdf(good, 2, {45000.0, 45000.0, 45000.5, 45000.5});
    std::vector<double> dateTimes(5000, 45000.0);
    dateTimes[4500] = std::numeric_limits<double>::quiet_NaN();
    WriteAdf(damaged, 1, dateTimes);
    std::ofstream(text) << "earlier export\n";
    const std::set<std::string> before = FolderNames(dir.Path());

    const std::multiset<std::string> descriptors = OpenDescriptors();
    const struct {
        std::string Adf;
        std::string Text;
        TAdfStatus Status;
        std::string Named;
    } failures[] = {
        // Thousands of lines would be written before the damaged row is met.
        {damaged, text, TAdfStatus::asBadRow, "row 4501"},
        {good, (dir.Path() / "missing" / "out.txt").string(), TAdfStatus::asIoError, "missing/out.txt"},
        {(dir.Path() / "none.adf").string(), text, TAdfStatus::asIoError, "none.adf"},
    };
    for (int round = 0; round < 100; ++round) {
        for (const auto& f : failures) {
            std::string error;
            uint64_t lines = 7;
            ASSERT_EQ(ExportAdfText(f.Adf, f.Text, error, &lines), f.Status) << f.Named;
            EXPECT_THAT(error, testing::HasSubstr(f.Named));
            EXPECT_EQ(lines, 0u);
        }
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(FolderNames(dir.Path()), before);
    EXPECT_EQ(FileBytes(text), TBytes({'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'e', 'x', 'p', 'o', 'r', 't', '\n'}));

    // A complete export takes the old text's place.
    std::string error;
    uint64_t lines = 0;
    ASSERT_EQ(ExportAdfText(good, text, error, &lines), TAdfStatus::asOk) << error;
    EXPECT_EQ(lines, 2u);
    const TBytes exported = FileBytes(text);
    EXPECT_EQ(Lines(std::string(exported.begin(), exported.end())),
              (std::vector<std::string>{"2023-03-15 00:00:00.000\t0.0000000\t1.0000000",
                                        "2023-03-15 12:00:00.000\t2.0000000\t3.0000000"}));
    EXPECT_EQ(FolderNames(dir.Path()), before);
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST(AdfFile, ReadingInChunksGivesEveryRowOfTheWholeFileWithBoundedChunks)
{
    TTempDir dir;
    const std::string path = dir.Path() / "long.adf";
    // Channel counts that do and do not divide a chunk, over many chunks, each file ending in a torn
    // round: the rows handed over a chunk at a time are the rows of the whole file decoded at once.
    for (const uint32_t channels : {1u, 3u, 7u, 64u, 100u}) {
        SCOPED_TRACE(channels);
        const size_t rounds = 40000 / channels + 11;
        std::vector<double> dateTimes;
        for (size_t i = 0; i < rounds * channels; ++i)
            dateTimes.push_back(45000.0 + static_cast<double>(i / channels) / 86400.0 / 8);
        WriteAdf(path, channels, dateTimes);
        TBytes bytes = FileBytes(path);
        bytes.insert(bytes.end(), AdfRowSize * channels - 1, 0x77);
        WriteBytes(path, bytes);

        std::vector<TDataRow> whole;
        for (size_t at = AdfHeaderSize; at + AdfRowSize * channels <= bytes.size(); at += AdfRowSize)
            whole.push_back(DecodeAdfRow(bytes.data() + at));
        whole.resize(whole.size() / channels * channels);

        TAdfReader reader;
        ASSERT_EQ(reader.Open(path), TAdfStatus::asOk);
        std::vector<TDataRow> streamed, chunk;
        size_t chunks = 0;
        size_t largest = 0;
        while (reader.ReadRounds(chunk)) {
            ++chunks;
            largest = std::max(largest, chunk.size());
            ASSERT_EQ(chunk.size() % channels, 0u) << "chunk " << chunks;
            streamed.insert(streamed.end(), chunk.begin(), chunk.end());
        }
        EXPECT_EQ(reader.Status(), TAdfStatus::asOk) << reader.Error();
        EXPECT_EQ(streamed.size(), rounds * channels);
        EXPECT_TRUE(streamed == whole);
        EXPECT_EQ(reader.TrailingBytes(), AdfRowSize * channels - 1);
        // Memory stays with the chunk, not the file: a 40 000-row file comes in many small pieces.
        EXPECT_GE(chunks, 9u);
        EXPECT_LE(largest, 8192u);
    }
}

TEST(AdfCsv, FieldsAreQuotedAsRfc4180AndAlwaysUtf8)
{
    const struct {
        std::string Name;
        std::string Field;
    } cases[] = {
        {"Temperature", "Temperature"},
        {"", ""},
        {" spaced ", " spaced "},
        {"Flow, l/min", "\"Flow, l/min\""},
        {"He said \"hi\"", "\"He said \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\ronly", "\"cr\ronly\""},
        {"Давление °C", "Давление °C"},
        {"emoji \xF0\x9F\x98\x80", "emoji \xF0\x9F\x98\x80"},
        // What is no UTF-8 becomes U+FFFD, a byte at a time.
        {std::string("nul\0here", 8), "nul\xEF\xBF\xBDhere"},
        {"cp1251 \xC4\xE0", "cp1251 \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"stray \x80", "stray \xEF\xBF\xBD"},
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"beyond \xF4\x90\x80\x80", "beyond \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"bad, \xFF", "\"bad, \xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvField(c.Name), c.Field) << c.Name;
}

TEST(AdfCsv, ExportWritesNamesUnitsAndOneRecordPerRound)
{
    TTempDir dir;
    const std::string adf = dir.Path() / "two.adf";
    const std::string csv = dir.Path() / "two.csv";
    TAdfHeader header;
    header.SamplingRate = 4;
    header.ChannelCount = 2;
    header.Channels = {{"Flow, l/min", 3}, {"Тиск", 0}};
    TBytes bytes(AdfHeaderSize);
    EncodeAdfHeader(header, bytes.data());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const TDataRow rows[] = {{45000.0 + 0.25 / 86400, 0.1f},      {45000.0 + 0.26 / 86400, -2.5e-7f},
                             {45000.5, static_cast<float>(nan)}, {45000.5, -std::numeric_limits<float>::infinity()},
                             {-1.25, 1e30f},                     {-1.25, 3.0f}};
    for (const TDataRow& row : rows) {
        uint8_t encoded[AdfRowSize];
        EncodeAdfRow(row, encoded);
        bytes.insert(bytes.end(), encoded, encoded + AdfRowSize);
    }
    WriteBytes(adf, bytes);

    std::string error;
    uint64_t rounds = 0;
    ASSERT_EQ(ExportAdfCsv(adf, csv, error, &rounds), TAdfStatus::asOk) << error;
    EXPECT_EQ(rounds, 3u);
    const TBytes written = FileBytes(csv);
    // The round's first date-time, as the text export takes it; dates before 1899-12-30 are dates.
    EXPECT_EQ(std::string(written.begin(), written.end()),
              "time,\"Flow, l/min\",Тиск\r\n"
              "local time,index 3 (scaled),index 0 (scaled)\r\n"
              "2023-03-15T00:00:00.250,0.1,-2.5e-07\r\n"
              "2023-03-15T12:00:00.000,nan,-inf\r\n"
              "1899-12-29T06:00:00.000,1e+30,3\r\n");
}

TEST(AdfCsv, AnExportToldToKeepAFileNeverReplacesOne)
{
    TTempDir dir;
    const std::string adf = dir.Path() / "a.adf";
    WriteAdf(adf, 2, {45000.0, 45000.0});
    const struct {
        const char* What;
        TAdfStatus (*Export)(const std::string&, const std::string&, std::string&, uint64_t*, TExistingTarget);
    } exports[] = {{"text", ExportAdfText}, {"csv", ExportAdfCsv}};
    for (const auto& e : exports) {
        SCOPED_TRACE(e.What);
        const std::string out = dir.Path() / (std::string("out.") + e.What);
        std::ofstream(out) << "earlier\n";
        const std::set<std::string> before = FolderNames(dir.Path());
        std::string error;
        EXPECT_EQ(e.Export(adf, out, error, nullptr, TExistingTarget::etKeep), TAdfStatus::asTargetExists);
        EXPECT_EQ(error, out + ": already exists");
        EXPECT_EQ(FileBytes(out), TBytes({'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'}));
        // A dangling link is a name taken all the same.
        const std::string link = dir.Path() / (std::string("link.") + e.What);
        std::filesystem::create_symlink(dir.Path() / "nowhere", link);
        EXPECT_EQ(e.Export(adf, link, error, nullptr, TExistingTarget::etKeep), TAdfStatus::asTargetExists);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        std::filesystem::remove(link);
        EXPECT_EQ(FolderNames(dir.Path()), before);

        // A free name is written; replacing is asked for by name.
        std::filesystem::remove(out);
        EXPECT_EQ(e.Export(adf, out, error, nullptr, TExistingTarget::etKeep), TAdfStatus::asOk) << error;
        const TBytes first = FileBytes(out);
        std::ofstream(out) << "changed\n";
        EXPECT_EQ(e.Export(adf, out, error, nullptr, TExistingTarget::etReplace), TAdfStatus::asOk) << error;
        EXPECT_EQ(FileBytes(out), first);

        // Never over the recording itself, even when replacing is allowed: it would be lost.
        const TBytes recording = FileBytes(adf);
        EXPECT_EQ(e.Export(adf, adf, error, nullptr, TExistingTarget::etReplace), TAdfStatus::asIoError);
        EXPECT_THAT(error, testing::HasSubstr("is the data file itself"));
        EXPECT_EQ(FileBytes(adf), recording);
        EXPECT_EQ(FolderNames(dir.Path()), before);
    }
}

// ---------------------------------------------------------------------------------------------------
// Export a step at a time

// Date-times of rounds a tenth of a second apart, n rows each.
std::vector<double> RoundTimes(size_t rounds, uint32_t channels)
{
    std::vector<double> dateTimes;
    dateTimes.reserve(rounds * channels);
    for (size_t i = 0; i < rounds * channels; ++i) dateTimes.push_back(45000.0 + static_cast<double>(i / channels) * 0.1 / 86400.0);
    return dateTimes;
}

TAdfStatus ExportWhole(TAdfExportFormat format, const std::string& adf, const std::string& out, std::string& error)
{
    return format == TAdfExportFormat::efCsv ? ExportAdfCsv(adf, out, error) : ExportAdfText(adf, out, error);
}

// Taken a step at a time, an export writes byte for byte what it writes in one go; each step that
// leaves rounds to do converts about what it was asked for (whole rounds, at least one), says how
// far it is, and the target stays as it was until the last step puts the new file in its place.
TEST(AdfExport, StepsWriteWhatTheWholeExportWritesAndSayHowFarTheyAre)
{
    TTempDir dir;
    const std::string adf = dir.Path() / "data.adf";
    const std::string whole = dir.Path() / "whole.out";
    const std::string target = dir.Path() / "stepped.out";
    const struct {
        const char* What;
        TAdfExportFormat Format;
        uint32_t Channels;
        size_t Rounds;
        size_t MaxRows;
    } cases[] = {
        {"text, 3 channels, 1000 rows a step", TAdfExportFormat::efText, 3, 10007, 1000},
        {"csv, 7 channels, a row a step: a round each", TAdfExportFormat::efCsv, 7, 601, 1},
        {"csv, 100 channels, beyond a read a step", TAdfExportFormat::efCsv, 100, 303, 5000},
        {"text, 1 channel, a read a step", TAdfExportFormat::efText, 1, 20000, TAdfExport::ChunkRows},
        // Megabytes of output: the new file goes to the disk window by window on the way.
        {"text, 8 channels, 10 MB", TAdfExportFormat::efText, 8, 70000, 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        WriteAdf(adf, c.Channels, RoundTimes(c.Rounds, c.Channels));
        std::string error;
        ASSERT_EQ(ExportWhole(c.Format, adf, whole, error), TAdfStatus::asOk) << error;
        std::ofstream(target) << "earlier\n";
        const std::set<std::string> before = FolderNames(dir.Path());

        TAdfExport exporter;
        ASSERT_EQ(exporter.Begin(adf, target, c.Format, TExistingTarget::etReplace), TAdfStatus::asOk) << exporter.Error();
        EXPECT_TRUE(exporter.Running());
        EXPECT_EQ(exporter.RoundsInFile(), c.Rounds);
        EXPECT_EQ(exporter.Percent(), 0);
        size_t steps = 0;
        uint64_t done = 0;
        while (exporter.Step(c.MaxRows)) {
            ++steps;
            const uint64_t rows = (exporter.RoundsWritten() - done) * c.Channels;
            done = exporter.RoundsWritten();
            ASSERT_GE(rows, c.MaxRows) << "step " << steps;
            ASSERT_LT(rows, c.MaxRows + c.Channels) << "step " << steps;
            ASSERT_EQ(exporter.Percent(), static_cast<int>(std::min<uint64_t>(99, done * 100 / c.Rounds)));
            if (steps == 1) {
                // Under way: the target untouched, the new file beside it under another name.
                EXPECT_EQ(FileBytes(target), TBytes({'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'}));
                EXPECT_EQ(FolderNames(dir.Path()).size(), before.size() + 1);
            }
        }
        EXPECT_TRUE(exporter.Finished());
        EXPECT_EQ(exporter.Status(), TAdfStatus::asOk);
        EXPECT_EQ(exporter.Percent(), 100);
        EXPECT_EQ(exporter.RoundsWritten(), c.Rounds);
        EXPECT_GE(steps + 1, c.Rounds * c.Channels / std::max<size_t>(c.MaxRows, c.Channels));
        EXPECT_FALSE(exporter.Step(c.MaxRows));
        EXPECT_TRUE(FileBytes(target) == FileBytes(whole));
        EXPECT_EQ(FolderNames(dir.Path()), before);
    }
}

// A row that is no date ends the export at the step that meets it, named by its number, round and
// channel; a failure to write names the cause and the rounds being written. Either way the target
// keeps what it held, nothing is left beside it and no descriptor stays open.
TEST(AdfExport, AFailureInALaterStepIsNamedAndLeavesNothing)
{
    TTempDir dir;
    const std::string text = dir.Path() / "out.txt";
    const std::string damaged = dir.Path() / "damaged.adf";
    std::vector<double> dateTimes = RoundTimes(9000, 3);
    dateTimes[3 * 7000 + 1] = std::numeric_limits<double>::quiet_NaN();
    WriteAdf(damaged, 3, dateTimes);
    const std::string good = dir.Path() / "good.adf";
    WriteAdf(good, 3, RoundTimes(9000, 3));
    std::ofstream(text) << "earlier export\n";
    const TBytes earlier = FileBytes(text);
    const std::set<std::string> before = FolderNames(dir.Path());
    const std::multiset<std::string> descriptors = OpenDescriptors();

    for (const TAdfExportFormat format : {TAdfExportFormat::efText, TAdfExportFormat::efCsv}) {
        TAdfExport exporter;
        ASSERT_EQ(exporter.Begin(damaged, text, format, TExistingTarget::etReplace), TAdfStatus::asOk);
        size_t steps = 0;
        while (exporter.Step(1000)) ++steps;
        // Twenty steps of 1002 rows went well; the next met the damaged row after the rounds before it.
        EXPECT_EQ(steps, 20u);
        EXPECT_EQ(exporter.RoundsWritten(), 7000u);
        EXPECT_FALSE(exporter.Finished());
        EXPECT_FALSE(exporter.Running());
        EXPECT_EQ(exporter.Status(), TAdfStatus::asBadRow);
        EXPECT_EQ(exporter.Error(), damaged + ": row 21002 (round 7001, channel 2): the date-time nan is not a date "
                                              "from 0001-01-01 to 9999-12-31");
        EXPECT_EQ(FileBytes(text), earlier);
        EXPECT_EQ(FolderNames(dir.Path()), before);
    }

    // A disk that takes no more: here a file size limit, which fails a write as a full disk does.
    std::vector<std::string> lines;
    {
        std::string error;
        ASSERT_EQ(ExportAdfText(good, dir.Path() / "all.txt", error), TAdfStatus::asOk) << error;
        const TBytes all = FileBytes(dir.Path() / "all.txt");
        lines = Lines(std::string(all.begin(), all.end()));
        std::filesystem::remove(dir.Path() / "all.txt");
    }
    constexpr rlim_t limit = 200000;
    TAdfExport exporter;
    ASSERT_EQ(exporter.Begin(good, text, TAdfExportFormat::efText, TExistingTarget::etReplace), TAdfStatus::asOk);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    rlimit low = old;
    low.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    size_t steps = 0;
    while (exporter.Step(1000)) ++steps;
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(exporter.Status(), TAdfStatus::asIoError);
    const std::string cause = std::system_category().message(EFBIG);
    const std::string prefix = text + ": " + cause + " (writing rounds ";
    ASSERT_THAT(exporter.Error(), testing::StartsWith(prefix));
    unsigned first = 0, last = 0;
    ASSERT_EQ(std::sscanf(exporter.Error().c_str() + prefix.size(), "%u to %u)", &first, &last), 2) << exporter.Error();
    // The rounds named are the ones whose text crossed the limit.
    size_t bytes = 0;
    for (size_t r = 0; r + 1 < first; ++r) bytes += lines[r].size() + 1;
    EXPECT_LE(bytes, limit);
    for (size_t r = first - 1; r < last; ++r) bytes += lines[r].size() + 1;
    EXPECT_GT(bytes, limit);
    EXPECT_EQ(FileBytes(text), earlier);
    EXPECT_EQ(FolderNames(dir.Path()), before);
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// Cancelled, or dropped before it finished, an export leaves the target as it was and nothing beside
// it; told to keep a file, it keeps one that appears under the name while it runs.
TEST(AdfExport, CancelledOrUnfinishedLeavesNoTraceAndATargetThatAppearsIsKept)
{
    TTempDir dir;
    const std::string adf = dir.Path() / "data.adf";
    const std::string out = dir.Path() / "out.csv";
    WriteAdf(adf, 2, RoundTimes(20000, 2));
    std::ofstream(out) << "earlier\n";
    const TBytes earlier = FileBytes(out);
    const std::set<std::string> before = FolderNames(dir.Path());
    const std::multiset<std::string> descriptors = OpenDescriptors();

    TAdfExport exporter;
    ASSERT_EQ(exporter.Begin(adf, out, TAdfExportFormat::efCsv, TExistingTarget::etReplace), TAdfStatus::asOk);
    ASSERT_TRUE(exporter.Step(4000));
    ASSERT_TRUE(exporter.Step(4000));
    EXPECT_GT(FolderNames(dir.Path()).size(), before.size());
    exporter.Cancel();
    EXPECT_TRUE(exporter.Cancelled());
    EXPECT_FALSE(exporter.Running());
    EXPECT_FALSE(exporter.Step(4000));
    EXPECT_EQ(exporter.RoundsWritten(), 4000u);
    EXPECT_EQ(FileBytes(out), earlier);
    EXPECT_EQ(FolderNames(dir.Path()), before);
    EXPECT_EQ(OpenDescriptors(), descriptors);

    {
        TAdfExport dropped;
        ASSERT_EQ(dropped.Begin(adf, out, TAdfExportFormat::efText, TExistingTarget::etReplace), TAdfStatus::asOk);
        ASSERT_TRUE(dropped.Step(100));
    }
    EXPECT_EQ(FileBytes(out), earlier);
    EXPECT_EQ(FolderNames(dir.Path()), before);
    EXPECT_EQ(OpenDescriptors(), descriptors);

    // The same object runs a new export after a cancel. The name was free when it began; a file
    // that appears under it meanwhile is not replaced.
    const std::string fresh = dir.Path() / "fresh.csv";
    ASSERT_EQ(exporter.Begin(adf, fresh, TAdfExportFormat::efCsv, TExistingTarget::etKeep), TAdfStatus::asOk);
    ASSERT_TRUE(exporter.Step(100));
    std::ofstream(fresh) << "someone else's\n";
    while (exporter.Step(10000)) {
    }
    EXPECT_EQ(exporter.Status(), TAdfStatus::asTargetExists);
    EXPECT_EQ(exporter.Error(), fresh + ": already exists");
    EXPECT_EQ(FileBytes(fresh), TBytes({'s', 'o', 'm', 'e', 'o', 'n', 'e', ' ', 'e', 'l', 's', 'e', '\'', 's', '\n'}));
    std::filesystem::remove(fresh);
    EXPECT_EQ(FolderNames(dir.Path()), before);
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// ---------------------------------------------------------------------------------------------------
// Recording panel

class RecordingTest : public SamplingTest {
protected:
    RecordingTest()
    {
        Osc.Panel().OnError = [this](const std::string& text) { Errors.push_back(text); };
        AddProfile(Settings, 1, 0, 2.0f, 0.5f, "Temperature");
        AddProfile(Settings, 1, 1, 1.0f, 0.0f, "Тиск");
        AddProfile(Settings, 1, 2, 0.5f, -1.0f, "Flow");
    }
    std::string File(const char* name) const { return (Dir.Path() / name).string(); }

    TTempDir Dir;
    std::vector<std::string> Errors;
};

TEST_F(RecordingTest, RecordedFilePlaysBackAndExportsOneLinePerRound)
{
    UseCounter();
    ASSERT_TRUE(Osc.Panel().SelectFile(File("run.adf")));
    ASSERT_TRUE(Osc.Start());
    Osc.Panel().SaveData();
    ASSERT_TRUE(Osc.Panel().Recording());
    Run(12000);  // 24 rounds: one block of 21, three left for the stop
    Osc.Stop();
    EXPECT_FALSE(Osc.Panel().Recording());
    ASSERT_TRUE(Errors.empty()) << Errors[0];
    const std::vector<TDataRow> recorded = AllRows();
    ASSERT_EQ(recorded.size(), 72u);
    EXPECT_EQ(Osc.Panel().RowsWritten(), 72u);
    EXPECT_EQ(std::filesystem::file_size(File("run.adf")), AdfHeaderSize + 72 * AdfRowSize);

    TOscilloscope player(Timers, Clock, Pump);
    std::vector<TDataRow> played;
    std::vector<uint32_t> periods;
    player.OnBlock = [&](std::span<const TDataRow> rows) { played.insert(played.end(), rows.begin(), rows.end()); };
    player.Measurer().OnDisplayPeriod = [&](uint32_t ms) { periods.push_back(ms); };
    player.Settings().SamplingRate = 9;
    player.Panel().Load(File("run.adf"));
    ASSERT_TRUE(player.Panel().PlayingBack());
    EXPECT_FALSE(player.Panel().AutoPanelVisible());
    EXPECT_EQ(player.Panel().FileLine(), "File: " + File("run.adf"));
    EXPECT_EQ(player.Settings().SamplingRate, 2u);
    ASSERT_EQ(player.Settings().Profiles.Count(), 3);
    EXPECT_EQ(player.Settings().Profiles.Items(1)->Name, "Тиск");
    EXPECT_EQ(player.Settings().Profiles.Items(2)->ChannelIndex, 2);
    EXPECT_THAT(periods, testing::ElementsAre(60000u));
    EXPECT_EQ(played, recorded);  // identity normalization: values as stored
    EXPECT_FALSE(player.StartEnabled());

    ASSERT_TRUE(player.Panel().ExportEnabled());
    ASSERT_TRUE(player.Panel().Export(File("run.txt"), nullptr));
    std::ifstream in(File("run.txt"), std::ios::binary);
    const std::vector<std::string> lines = Lines(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_EQ(lines.size(), 24u);
    for (size_t r = 0; r < lines.size(); ++r) {
        std::string expected = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", recorded[3 * r].DateTime);
        for (size_t k = 0; k < 3; ++k) expected += "\t" + FormatFloat("0.0000000", recorded[3 * r + k].Value);
        EXPECT_EQ(lines[r], expected) << r;
    }

    // An existing text file is replaced only when the user agrees.
    std::vector<std::string> questions;
    EXPECT_FALSE(player.Panel().Export(File("run.txt"), [&](const std::string& q) {
        questions.push_back(q);
        return false;
    }));
    EXPECT_THAT(questions, testing::ElementsAre("File already exists. Replace?"));

    player.Panel().Load("");  // "Load" again ends playback
    EXPECT_FALSE(player.Panel().PlayingBack());
    EXPECT_TRUE(player.Settings().Profiles.Empty());
    EXPECT_TRUE(player.Panel().AutoPanelVisible());
}

TEST_F(RecordingTest, PlaybackOfADamagedFileShowsTheRoundsBeforeTheBadRowAndNamesIt)
{
    std::vector<double> dateTimes;
    for (int i = 0; i < 12; ++i) dateTimes.push_back(45000.0 + (i / 3) * 0.5 / 86400.0);
    dateTimes[7] = std::numeric_limits<double>::quiet_NaN();
    WriteAdf(File("damaged.adf"), 3, dateTimes);
    Osc.Panel().Load(File("damaged.adf"));
    EXPECT_TRUE(Osc.Panel().PlayingBack());
    const std::vector<TDataRow> played = AllRows();
    ASSERT_EQ(played.size(), 6u);
    for (size_t i = 0; i < played.size(); ++i) EXPECT_EQ(played[i].Value, static_cast<float>(i));
    EXPECT_THAT(Errors, testing::ElementsAre(File("damaged.adf") + ": row 8 (round 3, channel 2): the date-time nan "
                                                                   "is not a date from 0001-01-01 to 9999-12-31"));
    // The export of that file stops at the same row and writes nothing.
    Errors.clear();
    EXPECT_FALSE(Osc.Panel().Export(File("damaged.txt"), nullptr));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_THAT(Errors[0], testing::HasSubstr("row 8 (round 3, channel 2)"));
    EXPECT_FALSE(std::filesystem::exists(File("damaged.txt")));
}

// A file larger than a slice is read on the panel's timer, a slice per tick: Load returns after the
// first one, the rest follows tick by tick, and what reaches the chart is the file, row for row.
TEST_F(RecordingTest, PlaybackOfALargeFileIsReadASliceAtATime)
{
    constexpr uint32_t channels = 3;
    constexpr size_t rounds = 3 * TSerializerPanel::PlaybackSliceRows / channels + 17;
    std::vector<double> dateTimes;
    for (size_t i = 0; i < rounds * channels; ++i) dateTimes.push_back(45000.0 + static_cast<double>(i / channels) * 0.1 / 86400.0);
    WriteAdf(File("large.adf"), channels, dateTimes);
    int slices = 0;
    Osc.Panel().OnPlaybackSlice = [&] { ++slices; };
    const size_t timersBefore = Timers.Count();

    Osc.Panel().Load(File("large.adf"));
    ASSERT_TRUE(Osc.Panel().PlayingBack());
    EXPECT_TRUE(Osc.Panel().PlaybackLoading());
    EXPECT_EQ(slices, 1);
    EXPECT_EQ(Osc.Panel().PlaybackRoundsInFile(), rounds);
    // The chart can take the file's whole width at once.
    EXPECT_EQ(Osc.Panel().PlaybackLastDateTime(), dateTimes[(rounds - 1) * channels]);
    const size_t first = AllRows().size();
    EXPECT_GT(first, 0u);
    EXPECT_LE(first, TSerializerPanel::PlaybackSliceRows + 4096);
    EXPECT_EQ(Osc.Panel().PlaybackRoundsRead() * channels, first + static_cast<size_t>(Osc.Measurer().Store().RowCount()));

    for (int tick = 0; tick < 100 && Osc.Panel().PlaybackLoading(); ++tick) Run(TSerializerPanel::PlaybackTickMs);
    ASSERT_FALSE(Osc.Panel().PlaybackLoading());
    EXPECT_GE(slices, 3);
    EXPECT_EQ(Osc.Panel().PlaybackRoundsRead(), rounds);
    EXPECT_EQ(Timers.Count(), timersBefore);
    const std::vector<TDataRow> played = AllRows();
    ASSERT_EQ(played.size(), dateTimes.size());
    for (size_t i = 0; i < played.size(); ++i) {
        ASSERT_EQ(played[i].DateTime, dateTimes[i]) << i;
        ASSERT_EQ(played[i].Value, static_cast<float>(i)) << i;
    }
    EXPECT_TRUE(Errors.empty());

    // "Load" in the middle of the reading ends it: no block arrives after, the timer is gone.
    Blocks.clear();
    Osc.Panel().Load("");
    Osc.Panel().Load(File("large.adf"));
    ASSERT_TRUE(Osc.Panel().PlaybackLoading());
    Osc.Panel().Load("");
    EXPECT_FALSE(Osc.Panel().PlayingBack());
    EXPECT_FALSE(Osc.Panel().PlaybackLoading());
    EXPECT_EQ(Timers.Count(), timersBefore);
    const size_t shown = AllRows().size();
    Run(50);
    EXPECT_EQ(AllRows().size(), shown);
    EXPECT_EQ(Osc.Measurer().Store().RowCount(), 0);
}

// The panel's CSV export is the command line's (ExportAdfCsv), byte for byte; one that cannot be
// written is named and leaves nothing behind.
TEST_F(RecordingTest, CsvExportOfAPlayedBackFileIsTheCommandLinesCsv)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> dateTimes;
    for (int i = 0; i < 12; ++i) dateTimes.push_back(45000.25 + (i / 3) * 0.5 / 86400.0);
    WriteAdf(File("csv.adf"), 3, dateTimes);
    {
        // A value not measured, as a recording stores it.
        std::fstream f(File("csv.adf"), std::ios::in | std::ios::out | std::ios::binary);
        const float missing = static_cast<float>(nan);
        f.seekp(static_cast<std::streamoff>(AdfHeaderSize + 4 * AdfRowSize + 8));
        f.write(reinterpret_cast<const char*>(&missing), sizeof missing);
    }
    EXPECT_FALSE(Osc.Panel().ExportCsv(File("early.csv"), nullptr));  // nothing played back
    Osc.Panel().Load(File("csv.adf"));
    ASSERT_TRUE(Osc.Panel().ExportEnabled());
    ASSERT_TRUE(Osc.Panel().ExportCsv(File("panel.csv"), nullptr)) << (Errors.empty() ? "" : Errors[0]);
    std::string error;
    ASSERT_EQ(ExportAdfCsv(File("csv.adf"), File("cli.csv"), error), TAdfStatus::asOk) << error;
    const TBytes panel = FileBytes(File("panel.csv"));
    EXPECT_EQ(panel, FileBytes(File("cli.csv")));
    const std::string text(panel.begin(), panel.end());
    EXPECT_THAT(text, testing::StartsWith("time,c0,c1,c2\r\n"));
    EXPECT_THAT(text, testing::HasSubstr(",nan,"));

    // Replaced only when the user agrees; a refusal keeps the file as it was.
    WriteBytes(File("panel.csv"), TBytes{'k', 'e', 'e', 'p'});
    std::vector<std::string> questions;
    EXPECT_FALSE(Osc.Panel().ExportCsv(File("panel.csv"), [&](const std::string& q) {
        questions.push_back(q);
        return false;
    }));
    EXPECT_THAT(questions, testing::ElementsAre("File already exists. Replace?"));
    EXPECT_EQ(FileBytes(File("panel.csv")), (TBytes{'k', 'e', 'e', 'p'}));

    // A folder that is not there: named, and no file or stray temporary anywhere.
    const auto before = FolderNames(Dir.Path());
    EXPECT_TRUE(Errors.empty());
    EXPECT_FALSE(Osc.Panel().ExportCsv(File("missing/out.csv"), nullptr));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_THAT(Errors[0], testing::HasSubstr("missing/out.csv"));
    EXPECT_EQ(FolderNames(Dir.Path()), before);
}

// The panel's export of a file larger than a slice runs on its timer: Export returns after the
// first slice, the rest follows tick by tick with its progress told, the file it leaves is the one
// exported in one go, and while it runs neither a second export nor the end of the playback can
// start. Cancelled half-way, it leaves the earlier file and nothing else.
TEST_F(RecordingTest, AnExportOfALargeFileRunsASliceAtATimeAndCanBeCancelled)
{
    constexpr uint32_t channels = 3;
    constexpr size_t rounds = 3 * TSerializerPanel::ExportSliceRows / channels + 17;
    WriteAdf(File("large.adf"), channels, RoundTimes(rounds, channels));
    Osc.Panel().Load(File("large.adf"));
    for (int tick = 0; tick < 100 && Osc.Panel().PlaybackLoading(); ++tick) Run(TSerializerPanel::PlaybackTickMs);
    ASSERT_FALSE(Osc.Panel().PlaybackLoading());
    const size_t timersBefore = Timers.Count();
    std::vector<int> progress;
    Osc.Panel().OnExportProgress = [&] { progress.push_back(Osc.Panel().ExportPercent()); };
    std::string error;
    ASSERT_EQ(ExportAdfText(File("large.adf"), File("whole.txt"), error), TAdfStatus::asOk) << error;
    const TBytes whole = FileBytes(File("whole.txt"));

    ASSERT_TRUE(Osc.Panel().Export(File("large.txt"), nullptr));
    EXPECT_TRUE(Osc.Panel().Exporting());
    EXPECT_THAT(progress, testing::ElementsAre(testing::AllOf(testing::Gt(0), testing::Lt(100))));
    EXPECT_EQ(Timers.Count(), timersBefore + 1);
    EXPECT_FALSE(std::filesystem::exists(File("large.txt")));
    EXPECT_FALSE(Osc.Panel().ExportEnabled());
    EXPECT_FALSE(Osc.Panel().LoadEnabled());
    EXPECT_FALSE(Osc.Panel().ExportCsv(File("second.csv"), nullptr));
    Osc.Panel().Load("");
    EXPECT_TRUE(Osc.Panel().PlayingBack());
    for (int tick = 0; tick < 100 && Osc.Panel().Exporting(); ++tick) Run(TSerializerPanel::ExportTickMs);
    ASSERT_FALSE(Osc.Panel().Exporting());
    EXPECT_TRUE(Osc.Panel().ExportFinished());
    EXPECT_GE(progress.size(), 3u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(Osc.Panel().ExportRoundsWritten(), rounds);
    EXPECT_EQ(Timers.Count(), timersBefore);
    EXPECT_TRUE(FileBytes(File("large.txt")) == whole);
    EXPECT_TRUE(Osc.Panel().ExportEnabled());
    EXPECT_TRUE(Errors.empty());

    // Replacing it is asked; cancelled after a few slices, the earlier file stays and no timer runs.
    WriteBytes(File("large.txt"), TBytes{'k', 'e', 'e', 'p'});
    const std::set<std::string> before = FolderNames(Dir.Path());
    int asked = 0;
    ASSERT_TRUE(Osc.Panel().Export(File("large.txt"), [&](const std::string&) { return ++asked > 0; }));
    EXPECT_EQ(asked, 1);
    Run(TSerializerPanel::ExportTickMs);
    ASSERT_TRUE(Osc.Panel().Exporting());
    EXPECT_GT(FolderNames(Dir.Path()).size(), before.size());
    Osc.Panel().CancelExport();
    EXPECT_FALSE(Osc.Panel().Exporting());
    EXPECT_FALSE(Osc.Panel().ExportFinished());
    EXPECT_EQ(Timers.Count(), timersBefore);
    Run(50);
    EXPECT_EQ(FileBytes(File("large.txt")), (TBytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(FolderNames(Dir.Path()), before);
    EXPECT_TRUE(Errors.empty());
    EXPECT_TRUE(Osc.Panel().ExportEnabled());
    EXPECT_TRUE(Osc.Panel().LoadEnabled());
}

// Failures met after the first slice reach the user as they happen: a damaged row by its number,
// round and channel, a file that appeared under a name that was free when the export began (it is
// not replaced unasked). The target is left as it was either way.
TEST_F(RecordingTest, AnExportThatFailsInALaterSliceSaysWhyAndLeavesNothing)
{
    constexpr uint32_t channels = 2;
    constexpr size_t rounds = 2 * TSerializerPanel::ExportSliceRows / channels + 5;
    std::vector<double> dateTimes = RoundTimes(rounds, channels);
    const size_t bad = dateTimes.size() - 3;
    dateTimes[bad] = std::numeric_limits<double>::infinity();
    WriteAdf(File("damaged.adf"), channels, dateTimes);
    Osc.Panel().Load(File("damaged.adf"));
    for (int tick = 0; tick < 100 && Osc.Panel().PlaybackLoading(); ++tick) Run(TSerializerPanel::PlaybackTickMs);
    ASSERT_EQ(Errors.size(), 1u);  // the playback names it too
    Errors.clear();
    const std::set<std::string> before = FolderNames(Dir.Path());

    ASSERT_TRUE(Osc.Panel().ExportCsv(File("damaged.csv"), nullptr));
    EXPECT_TRUE(Errors.empty());
    for (int tick = 0; tick < 100 && Osc.Panel().Exporting(); ++tick) Run(TSerializerPanel::ExportTickMs);
    EXPECT_THAT(Errors, testing::ElementsAre(fmt::format("Export failed\n{}: row {} (round {}, channel {}): the date-time inf is "
                                                         "not a date from 0001-01-01 to 9999-12-31",
                                                         File("damaged.adf"), bad + 1, bad / channels + 1, bad % channels + 1)));
    EXPECT_FALSE(Osc.Panel().ExportFinished());
    EXPECT_EQ(FolderNames(Dir.Path()), before);

    Errors.clear();
    WriteAdf(File("good.adf"), channels, RoundTimes(rounds, channels));
    Osc.Panel().Load("");
    Osc.Panel().Load(File("good.adf"));
    for (int tick = 0; tick < 100 && Osc.Panel().PlaybackLoading(); ++tick) Run(TSerializerPanel::PlaybackTickMs);
    ASSERT_TRUE(Errors.empty()) << Errors[0];
    ASSERT_TRUE(Osc.Panel().ExportCsv(File("appeared.csv"), nullptr));
    WriteBytes(File("appeared.csv"), TBytes{'m', 'i', 'n', 'e'});
    for (int tick = 0; tick < 100 && Osc.Panel().Exporting(); ++tick) Run(TSerializerPanel::ExportTickMs);
    EXPECT_THAT(Errors, testing::ElementsAre("Export failed\n" + File("appeared.csv") + ": already exists"));
    EXPECT_EQ(FileBytes(File("appeared.csv")), (TBytes{'m', 'i', 'n', 'e'}));
}

TEST_F(RecordingTest, InvalidChannelCountIsRefusedAndAnotherMarkerChangesNothing)
{
    TBytes bytes(AdfHeaderSize, 0);
    bytes[8] = 101;
    WriteBytes(File("101.adf"), bytes);
    Osc.Panel().Load(File("101.adf"));
    EXPECT_THAT(Errors, testing::ElementsAre("Invalid file\nNumber of channels must be from 1 to 100"));
    EXPECT_FALSE(Osc.Panel().PlayingBack());
    EXPECT_TRUE(Settings.Profiles.Empty());
    EXPECT_TRUE(Osc.Panel().AutoPanelVisible());

    AddProfile(Settings, 1, 0);
    Settings.ResultFileName = "keep.adf";
    bytes[0] = 1;
    bytes[8] = 1;
    WriteBytes(File("other.adf"), bytes);
    Osc.Panel().Load(File("other.adf"));
    EXPECT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Settings.Profiles.Count(), 1);
    EXPECT_EQ(Settings.ResultFileName, "keep.adf");
    EXPECT_FALSE(Osc.Panel().PlayingBack());
}

std::vector<std::string> GapLines(const std::string& adf)
{
    std::ifstream in(AdfGapsPath(adf));
    return Lines(std::string(std::istreambuf_iterator<char>(in), {}));
}

// The data file keeps its format: a value not measured is a NaN in its round. Beside it, the list of
// gaps says which, when and why, block by block, and where the line was lost and came back.
TEST_F(RecordingTest, GapsAreListedBesideTheDataFile)
{
    // An earlier recording's gaps would be taken for this one's.
    std::ofstream(AdfGapsPath(File("gaps.adf"))) << "{\"kind\":\"lost\",\"after_round\":1}\n";
    TCountingResponder& responder = UseCounter();
    responder.FailReads = {2, 5, 8, 9};  // Тиск in rounds 1-3 (one cause), Flow in round 3
    responder.LoseLineAt = {13};          // the first read of round 5
    Osc.OnLineLost = [](const std::string&) {};
    ASSERT_TRUE(Osc.Panel().SelectFile(File("gaps.adf")));
    ASSERT_TRUE(Osc.Start());
    Osc.Panel().SaveData();
    ASSERT_TRUE(Osc.Panel().Recording());
    EXPECT_FALSE(std::filesystem::exists(AdfGapsPath(File("gaps.adf"))));
    Run(2500);
    ASSERT_TRUE(Osc.Measurer().LineLost());
    Run(2000);
    Osc.LineRestored();
    Run(1000);
    Osc.Stop();
    ASSERT_TRUE(Errors.empty()) << Errors[0];

    std::vector<TDataRow> rows;
    TAdfReader reader;
    ASSERT_EQ(reader.Open(File("gaps.adf")), TAdfStatus::asOk);
    for (std::vector<TDataRow> chunk; reader.ReadRounds(chunk);) rows.insert(rows.end(), chunk.begin(), chunk.end());
    ASSERT_EQ(rows.size(), 3u * 6);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(std::isnan(rows[i].Value), i == 1 || i == 4 || i == 7 || i == 8) << i;
    EXPECT_EQ(Osc.Panel().ValuesNotMeasured(), 4u);

    const auto at = [&](size_t row) { return FormatDateTime(CsvDateTimePattern, rows[row].DateTime); };
    const std::vector<std::string> lines = GapLines(File("gaps.adf"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "{\"kind\":\"failed\",\"channel\":2,\"first_round\":1,\"last_round\":3,\"values\":3,\"from\":\"" +
                            at(1) + "\",\"to\":\"" + at(7) + "\",\"cause\":\"no reply\"}");
    EXPECT_EQ(lines[1], "{\"kind\":\"failed\",\"channel\":3,\"first_round\":3,\"last_round\":3,\"values\":1,\"from\":\"" +
                            at(8) + "\",\"to\":\"" + at(8) + "\",\"cause\":\"no reply\"}");
    EXPECT_EQ(lines[2], "{\"kind\":\"lost\",\"after_round\":4,\"at\":\"" +
                            FormatDateTime(CsvDateTimePattern, Osc.Measurer().LineLostAt()) +
                            "\",\"cause\":\"port lost: COM3: device removed\"}");
    EXPECT_THAT(lines[3], testing::StartsWith("{\"kind\":\"back\",\"after_round\":4,\"at\":\""));

    // A recording without a failure leaves no list, and takes away the one before.
    responder.FailReads.clear();
    responder.LoseLineAt.clear();
    ASSERT_TRUE(Osc.Start());
    Osc.Panel().SaveData();
    Run(1000);
    Osc.Stop();
    EXPECT_FALSE(std::filesystem::exists(AdfGapsPath(File("gaps.adf"))));
}

TEST(AdfGaps, CausesAreWrittenAsJsonStrings)
{
    EXPECT_EQ(JsonText("port lost: \"C:\\x\"\n\t\x01"), "\"port lost: \\\"C:\\\\x\\\"\\n\\t\\u0001\"");
    EXPECT_EQ(JsonText("Тиск"), "\"Тиск\"");
}

TEST_F(RecordingTest, EnabledRulesFollowMeasuringRecordingAndPlayback)
{
    UseCounter();
    TSerializerPanel& panel = Osc.Panel();
    EXPECT_TRUE(panel.SelectFileEnabled());
    EXPECT_TRUE(panel.LoadEnabled());
    EXPECT_TRUE(panel.AutoPanelEnabled());
    EXPECT_FALSE(panel.SaveDataEnabled());
    EXPECT_FALSE(panel.ExportEnabled());

    ASSERT_TRUE(Osc.Start());
    EXPECT_FALSE(panel.SaveDataEnabled());  // no file yet
    EXPECT_FALSE(panel.SelectFileEnabled());
    EXPECT_FALSE(panel.SelectFile(File("late.adf")));
    EXPECT_FALSE(panel.LoadEnabled());
    EXPECT_FALSE(panel.AutoPanelEnabled());
    Osc.Stop();

    ASSERT_TRUE(panel.SelectFile(File("x.adf")));
    ASSERT_TRUE(Osc.Start());
    EXPECT_TRUE(panel.SaveDataEnabled());
    panel.SaveData();
    EXPECT_TRUE(panel.RecMarkVisible());
    // Closing the window while measuring stops and keeps the window.
    EXPECT_FALSE(Osc.CloseQuery());
    EXPECT_FALSE(Osc.Measurer().Running());
    EXPECT_FALSE(panel.Recording());
    EXPECT_TRUE(Osc.CloseQuery());
}

TEST_F(RecordingTest, AutomaticStartAndStopFollowTheClock)
{
    UseCounter();
    Settings.AutoStart = true;
    Settings.AutoStartTime = {0, 0, 5};
    Settings.AutoStop = true;
    Settings.AutoStopDuration = {0, 1, 0};
    ASSERT_TRUE(Osc.Panel().SelectFile(File("auto.adf")));
    ASSERT_TRUE(Osc.Start());
    EXPECT_TRUE(Osc.Panel().CheckTimerOn());
    Run(4900);
    EXPECT_FALSE(Osc.Panel().Recording());
    EXPECT_FALSE(std::filesystem::exists(File("auto.adf")));
    Run(400);
    ASSERT_TRUE(Osc.Panel().Recording());
    EXPECT_FALSE(Osc.Panel().CheckTimerOn());
    EXPECT_TRUE(Osc.Panel().StopTimerOn());
    // The header is on the disk before the first block.
    EXPECT_EQ(std::filesystem::file_size(File("auto.adf")), AdfHeaderSize);
    Run(59500);
    EXPECT_TRUE(Osc.Panel().Recording());
    Run(500);
    EXPECT_FALSE(Osc.Panel().Recording());
    EXPECT_FALSE(Osc.Panel().StopTimerOn());
    EXPECT_TRUE(Osc.Measurer().Running());
    // The file covers the whole minute, up to the last round before the stop, although the last
    // block was far from full; the block under way at the start came along whole.
    TAdfReader reader;
    ASSERT_EQ(reader.Open(File("auto.adf")), TAdfStatus::asOk);
    std::vector<TDataRow> rows, chunk;
    while (reader.ReadRounds(chunk)) rows.insert(rows.end(), chunk.begin(), chunk.end());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.size() % 3, 0u);
    EXPECT_LE(rows.front().DateTime, Osc.Panel().StartMoment());
    EXPECT_GE(rows.back().DateTime, Osc.Panel().StopMoment() - 0.5 / 86400);
    EXPECT_LE(rows.back().DateTime, Osc.Panel().StopMoment());
    EXPECT_TRUE(Errors.empty());
}

TEST_F(RecordingTest, FileThatCannotBeCreatedIsReportedAndRecordingStaysOff)
{
    UseCounter();
    ASSERT_TRUE(Osc.Panel().SelectFile(File("no/such/folder/x.adf")));
    ASSERT_TRUE(Osc.Start());
    EXPECT_FALSE(Osc.Panel().SetRecording(true));
    EXPECT_FALSE(Osc.Panel().Recording());
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_THAT(Errors[0], testing::HasSubstr("x.adf"));
}

TEST(ExperimentSettings, SummaryAndNames)
{
    TExperimentSettings s;
    EXPECT_THAT(SummaryLines(s), testing::ElementsAre("Sampling rate: 2", "", "Autostart: DISCONNECTED",
                                                      "Autostop: DISCONNECTED", "", "", "Set at least one channel"));
    s.SamplingRate = 10;
    s.AutoStart = true;
    s.AutoStartTime = {1, 2, 3};
    s.AutoStop = true;
    s.AutoStopDuration = {0, 30, 0};
    AddProfile(s, 1, 0, 1.5f, -0.25f);
    AddProfile(s, 1, 3);
    const auto lines = SummaryLines(s);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[2], "Autostart: 01:02:03");
    EXPECT_EQ(lines[3], "Autostop: 00:30:00");
    EXPECT_EQ(lines[6], "Channel list");
    EXPECT_EQ(lines[7], "№                           Slope                           Offset");
    EXPECT_EQ(lines[8], std::string(77, '-'));
    EXPECT_EQ(lines[9], "1\t\t1.500\t\t-0.250");
    EXPECT_EQ(lines[10], "4\t\t1.000\t\t0.000");

    // Names are cut to the file's 60 bytes at a character boundary; the list holds 100 channels.
    EXPECT_EQ(TruncateChannelName(std::string(58, 'x') + "ЖЖ"), std::string(58, 'x') + "Ж");
    TChannelProfileList list;
    for (int i = 0; i < 100; ++i) ASSERT_NE(list.Add({}), nullptr);
    EXPECT_EQ(list.Add({}), nullptr);
    EXPECT_EQ(list.Items(100), nullptr);
}

// ---------------------------------------------------------------------------------------------------
// A recording killed without warning

// Records two channels at 100 Hz forever into path, telling the parent through report how many
// rows each written block brought the file to. Never returns.
[[noreturn]] void RecordUntilKilled(const std::string& path, int report)
{
    TEventLoop loop;
    TOscilloscope osc(loop, SystemClock(), loop);
    auto responder = std::make_unique<TCountingResponder>(SystemClock());
    osc.Measurer().SetResponder(std::move(responder));
    osc.Settings().SamplingRate = 100;
    AddProfile(osc.Settings(), 1, 0);
    AddProfile(osc.Settings(), 1, 1);
    osc.Measurer().Store().SetDisplayPeriod(50);  // blocks of six rounds
    osc.OnBlock = [&](std::span<const TDataRow>) {
        const uint64_t rows = osc.Panel().RowsWritten();
        if (write(report, &rows, sizeof rows) != sizeof rows) _exit(3);
    };
    osc.Panel().SelectFile(path);
    if (!osc.Start() || !osc.Panel().SetRecording(true)) _exit(2);
    loop.Run();
    _exit(0);
}

TEST(RecordingCrash, KilledRecordingLoadsUpToItsLastBlock)
{
    TTempDir dir;
    const std::string path = dir.Path() / "killed.adf";
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipes[0]);
        RecordUntilKilled(path, pipes[1]);
    }
    close(pipes[1]);
    uint64_t reported = 0;
    for (int blocks = 0; blocks < 4;) {
        pollfd p{pipes[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) break;
        uint64_t rows = 0;
        if (read(pipes[0], &rows, sizeof rows) != sizeof rows) break;
        reported = rows;
        ++blocks;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipes[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the recorder ended by itself with " << WEXITSTATUS(status);
    ASSERT_GE(reported, 4u * 12) << "the recorder reported too few blocks";

    TAdfReader reader;
    ASSERT_EQ(reader.Open(path), TAdfStatus::asOk) << reader.Error();
    EXPECT_EQ(reader.Header().ChannelCount, 2u);
    std::vector<TDataRow> rows, chunk;
    while (reader.ReadRounds(chunk)) rows.insert(rows.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(reader.Error(), "");
    // Every block reported as written is there, whole, in order; the responder counted 0, 1, 2, ...
    EXPECT_GE(rows.size(), reported);
    EXPECT_EQ(rows.size() % 12, 0u);
    for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i].Value, static_cast<float>(i)) << i;
}

}  // namespace
}  // namespace zevo
