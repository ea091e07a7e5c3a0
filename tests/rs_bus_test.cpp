// Retry, time-out and purge rules of the access point and the bus, on an in-memory line with a
// fake clock: every time-out runs without sleeping.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/memory_serial_port.h"
#include "protocol/buffer.h"
#include "transport/com_port_access_point.h"
#include "transport/power_rs_bus.h"

using namespace zevo;
using Bytes = std::vector<uint8_t>;

namespace {

// Counts what an access point reports and how often it is asked to transfer.
class TCountingAP final : public TAccessPoint {
public:
    bool Answer = false;
    int Transfers = 0;
    bool Transfer(const uint8_t*, size_t, size_t, uint8_t*) override
    {
        ++Transfers;
        return Answer;
    }
    void SetTimeout(int) override {}
    int GetTimeout() override { return 0; }
};

struct TTrafficLog {
    std::vector<std::pair<uint8_t, uint16_t>> Events;  // direction, length
    void Attach(TAccessPoint& ap)
    {
        ap.OnTraffic = [this](const uint8_t*, uint16_t length, uint8_t direction) {
            Events.emplace_back(direction, length);
        };
    }
};

class TCountingPump final : public TEventPump {
public:
    int Calls = 0;
    std::function<void()> During;
    void ProcessMessages() override
    {
        ++Calls;
        if (During) During();
    }
};

Bytes TarkalReply(uint8_t address, int32_t value)
{
    TBuffer b;
    b.SetAddress(address);
    b.SetValue(value);
    b.SetChecksum(Crc16(b.Frame, 9));
    return Bytes(b.Frame, b.Frame + 11);
}

}  // namespace

TEST(TAccessPoint, SilentTransportIsTriedTryCountTimesAndReportsOnlyRequests)
{
    TCountingAP ap;
    TTrafficLog log;
    log.Attach(ap);
    uint8_t frame[11] = {1};
    EXPECT_FALSE(ap.SendReceive(frame, 11, 11, frame));
    EXPECT_EQ(ap.Transfers, 2);
    ASSERT_EQ(log.Events.size(), 2u);
    for (const auto& e : log.Events) EXPECT_EQ(e.first, tdRequest);
}

TEST(TAccessPoint, TryCountAcceptsOnlyOneToTen)
{
    TCountingAP ap;
    for (int v : {0, 11, -1}) {
        ap.SetTryCount(v);
        EXPECT_EQ(ap.TryCount(), 2) << v;
    }
    ap.SetTryCount(10);
    EXPECT_EQ(ap.TryCount(), 10);
    ap.SetTryCount(1);
    EXPECT_EQ(ap.TryCount(), 1);
}

TEST(TAccessPoint, ReplyLengthLimitsAndZeroLengthReplies)
{
    TCountingAP ap;
    TTrafficLog log;
    log.Attach(ap);
    ap.Answer = true;
    uint8_t request[1] = {0x42};
    // A one-byte command that expects nothing back.
    EXPECT_TRUE(ap.SendReceive(request, 1, 0, nullptr));
    ASSERT_EQ(log.Events.size(), 2u);
    EXPECT_EQ(log.Events[1], std::make_pair(uint8_t{tdReply}, uint16_t{0}));
    // Over the reply buffer: refused before anything is sent or reported.
    log.Events.clear();
    std::vector<uint8_t> big(4096);
    EXPECT_FALSE(ap.SendReceive(request, 1, 2049, big.data()));
    EXPECT_TRUE(log.Events.empty());
    EXPECT_EQ(ap.Transfers, 1);
    EXPECT_TRUE(ap.SendReceive(request, 1, 2048, big.data()));
}

class BusOnMemoryLine : public ::testing::Test {
protected:
    TFakeClock Clock;
    TCountingPump Pump;
    TMemorySerialPort* Line = nullptr;
    std::unique_ptr<TPowerRsBus> Bus;
    TComPortAccessPoint AP;

    void SetUp() override
    {
        auto port = std::make_unique<TMemorySerialPort>(&Clock);
        Line = port.get();
        Bus = std::make_unique<TPowerRsBus>(std::move(port), Clock, Pump);
        Bus->SetPortName("/dev/ttyTEST");
        Bus->SetInputTimeout(50);
        AP.SetBus(Bus.get());
        ASSERT_TRUE(AP.Open());
    }
    // A module that answers every request with the given bytes after delayMs.
    void AnswerWith(const Bytes& reply, uint32_t delayMs = 5)
    {
        Line->OnWrite = [this, reply, delayMs](const Bytes&) { Line->Inject(reply, delayMs); };
    }
};

TEST_F(BusOnMemoryLine, SilentModuleCostsTwoWritesAndTwoTimeouts)
{
    uint8_t frame[11] = {1, 0, 0, 0, 1};
    const uint64_t start = Clock.TickMs();
    EXPECT_FALSE(AP.SendReceive(frame, 11, 11, frame));
    EXPECT_EQ(Line->Writes.size(), 2u);
    const uint64_t elapsed = Clock.TickMs() - start;
    // Each attempt waits until more than InputTimeout has passed, then gives up at the next look.
    EXPECT_GT(elapsed, 2u * 50u);
    EXPECT_LE(elapsed, 2u * (50u + 2u));
    EXPECT_GT(Pump.Calls, 0);
}

TEST_F(BusOnMemoryLine, ReplyIsDeliveredAndTheCallersRequestIsKept)
{
    const Bytes reply = TarkalReply(1, 1262);
    AnswerWith(reply);
    uint8_t request[11] = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0x3A, 0xA0};
    const Bytes requestCopy(request, request + 11);
    uint8_t out[11] = {};
    ASSERT_TRUE(AP.SendReceive(request, 11, 11, out));
    EXPECT_EQ(Bytes(out, out + 11), reply);
    EXPECT_EQ(Bytes(request, request + 11), requestCopy);
    EXPECT_EQ(Line->Written, requestCopy);
    EXPECT_GE(Line->PurgeInputCount, 1);
}

TEST_F(BusOnMemoryLine, ReplyInPiecesWithinTheSilenceLimitSucceeds)
{
    const Bytes reply = TarkalReply(1, 7);
    Line->OnWrite = [this, reply](const Bytes&) {
        // 3 bytes after 30 ms, the rest 45 ms later: each gap is below the 50 ms limit.
        Line->Inject(Bytes(reply.begin(), reply.begin() + 3), 30);
        Line->Inject(Bytes(reply.begin() + 3, reply.end()), 75);
    };
    uint8_t buf[11] = {1};
    EXPECT_TRUE(AP.SendReceive(buf, 11, 11, buf));
    EXPECT_EQ(Line->Writes.size(), 1u);
}

TEST_F(BusOnMemoryLine, ShortReplyFailsAndItsBytesArePurged)
{
    const Bytes reply = TarkalReply(1, 7);
    AnswerWith(Bytes(reply.begin(), reply.begin() + 6));
    Bus->SetTryCount(0);
    AP.SetTryCount(1);
    std::vector<uint16_t> received;
    Bus->OnDataTransfer = [&](const uint8_t*, uint16_t, const uint8_t*, uint16_t rx) { received.push_back(rx); };
    uint8_t buf[11] = {1};
    EXPECT_FALSE(AP.SendReceive(buf, 11, 11, buf));
    EXPECT_EQ(received, std::vector<uint16_t>{6});
    // A late tail arriving now must not be taken as the start of the next reply.
    Line->Inject({0xAA, 0xBB});
    AnswerWith(reply);
    uint8_t again[11] = {1};
    EXPECT_TRUE(AP.SendReceive(again, 11, 11, again));
    EXPECT_EQ(Bytes(again, again + 11), reply);
    EXPECT_GE(Line->BytesPurged, 2u);
}

TEST_F(BusOnMemoryLine, BusRetriesAddToAccessPointTries)
{
    Bus->SetTryCount(10);
    EXPECT_EQ(Bus->TryCount(), 10);
    Bus->SetTryCount(11);
    EXPECT_EQ(Bus->TryCount(), 10);
    Bus->SetTryCount(1);
    AP.SetTryCount(2);
    uint8_t buf[11] = {1};
    EXPECT_FALSE(AP.SendReceive(buf, 11, 11, buf));
    EXPECT_EQ(Line->Writes.size(), 4u);
}

// A line that goes away is its own failure: named by the bus, and not asked again try after try.
TEST_F(BusOnMemoryLine, LostLineEndsTheExchangeAndIsNamed)
{
    uint8_t frame[11] = {1, 0, 0, 0, 1};
    // Lost while the first try waits for its reply.
    Line->OnWrite = [this](const Bytes&) { Line->LoseLine("device removed"); };
    Bus->SetTryCount(3);
    AP.SetTryCount(2);
    EXPECT_FALSE(AP.SendReceive(frame, 11, 11, frame));
    EXPECT_EQ(Line->Writes.size(), 1u) << "a lost line is not asked again";
    EXPECT_EQ(AP.LastResult().Failure, TExchangeFailure::efLineLost);
    EXPECT_TRUE(Bus->PortLost());
    EXPECT_EQ(Bus->LastError(), "port lost: /dev/ttyTEST: device removed");

    // Already lost: nothing goes out, and it takes no time.
    const uint64_t start = Clock.TickMs();
    EXPECT_FALSE(AP.SendReceive(frame, 11, 11, frame));
    EXPECT_EQ(Line->Writes.size(), 1u);
    EXPECT_EQ(Clock.TickMs(), start);

    // Opened again (the adapter is back), the line works and the loss is forgotten.
    AP.Close();
    ASSERT_TRUE(AP.Open());
    EXPECT_FALSE(Bus->PortLost());
    EXPECT_EQ(Bus->LastError(), "");
    AnswerWith(TarkalReply(1, 5));
    EXPECT_TRUE(AP.SendReceive(frame, 11, 11, frame));
}

TEST_F(BusOnMemoryLine, SilentModuleIsNotALostLine)
{
    uint8_t frame[11] = {1, 0, 0, 0, 1};
    EXPECT_FALSE(AP.SendReceive(frame, 11, 11, frame));
    EXPECT_EQ(AP.LastResult().Failure, TExchangeFailure::efNoReply);
    EXPECT_FALSE(Bus->PortLost());
    EXPECT_EQ(Bus->LastError(), "");
}

TEST_F(BusOnMemoryLine, OverlongRequestFailsWithoutTouchingTheLine)
{
    std::vector<uint8_t> big(1001, 0x55);
    EXPECT_FALSE(Bus->Exchange(big.data(), 1001, 8));
    EXPECT_TRUE(Line->Written.empty());
    EXPECT_EQ(Line->PurgeOutputCount, 1);  // only the one from opening
    std::vector<uint8_t> ok(1000, 0x55);
    EXPECT_FALSE(Bus->Exchange(ok.data(), 1000, 8));
    EXPECT_EQ(Line->Written.size(), 1000u);
}

TEST_F(BusOnMemoryLine, StalledWriteGivesUpAfterOutputTimeout)
{
    Line->WriteRoom = 0;
    Bus->SetOutputTimeout(20);
    uint8_t buf[11] = {1};
    const uint64_t start = Clock.TickMs();
    EXPECT_FALSE(Bus->Exchange(buf, 11, 11));
    EXPECT_GE(Clock.TickMs() - start, 20u);
    EXPECT_LE(Clock.TickMs() - start, 25u);
}

TEST_F(BusOnMemoryLine, NoSecondExchangeFromAnEventHandledWhileWaiting)
{
    bool nestedResult = true;
    int nested = 0;
    Pump.During = [&] {
        if (nested++ == 0) {
            uint8_t other[11] = {2};
            nestedResult = Bus->Exchange(other, 11, 11);
        }
    };
    uint8_t buf[11] = {1};
    EXPECT_FALSE(Bus->Exchange(buf, 11, 11));
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(Line->Writes.size(), 1u);
}

TEST_F(BusOnMemoryLine, QueueSizesAreFixedOnOpenAndPortNameWhileOpen)
{
    EXPECT_EQ(Bus->InBufSize(), 300u);
    EXPECT_EQ(Bus->OutBufSize(), 300u);
    Bus->SetInBufSize(5000);
    Bus->SetPortName("/dev/other");
    Bus->SetPort(5);
    EXPECT_EQ(Bus->InBufSize(), 300u);
    EXPECT_EQ(Bus->PortName(), "/dev/ttyTEST");
    AP.Close();
    Bus->SetInBufSize(100);
    EXPECT_EQ(Bus->InBufSize(), 128u);
    Bus->SetInBufSize(10000);
    EXPECT_EQ(Bus->InBufSize(), 8192u);
    Bus->SetPort(5);
    EXPECT_EQ(Bus->PortName(), "\\\\.\\COM5");
    EXPECT_EQ(Bus->Port(), 5);
}

TEST_F(BusOnMemoryLine, LineSettingsReachAnOpenPortAtOnce)
{
    const int before = Line->ConfigureCount;
    Bus->SetBaudRate(TBaudRate::br19200);
    Bus->SetParity(TParity::ptEVEN);
    Bus->SetHwFlow(THwFlowControl::hfRTSTOGGLE);
    EXPECT_EQ(Line->ConfigureCount, before + 3);
    EXPECT_EQ(Line->Settings.BaudRate, 19200u);
    EXPECT_EQ(Line->Settings.Parity, TSerialParity::Even);
    EXPECT_EQ(Line->Settings.Flow, TSerialFlow::RtsToggle);
    uint8_t buf[11] = {1};
    Bus->Exchange(buf, 11, 11);
    EXPECT_EQ(Line->TransmitCount, 1);
}

TEST(TPowerRsBus, RateSelection)
{
    TPowerRsBus bus(std::make_unique<TMemorySerialPort>());
    bus.SetBaudRateValue(19200);
    EXPECT_EQ(bus.BaudRate(), TBaudRate::brCustom);
    bus.SetBaudRate(TBaudRate::br57600);
    EXPECT_EQ(bus.BaudRateValue(), 57600u);
    bus.SetBaudRateValue(12345);
    bus.SetBaudRate(TBaudRate::brCustom);
    EXPECT_EQ(bus.BaudRateValue(), 12345u);
    EXPECT_EQ(TPowerRsBus::BaudRateText(TBaudRate::br115200), "115200");
    EXPECT_EQ(TPowerRsBus::BaudRateText(TBaudRate::br921600), "921600");
    EXPECT_EQ(BaudRateFromValue(153600), TBaudRate::br153600);
    EXPECT_EQ(BaudRateFromValue(128000), TBaudRate::brCustom);
}

TEST(TPowerRsBus, FailedOpenKeepsTheCauseAndStaysClosed)
{
    auto port = std::make_unique<TMemorySerialPort>();
    port->FailOpen = true;
    port->OpenError = "no such port: COM9 (/dev/ttyS8)";
    TPowerRsBus bus(std::move(port));
    int statusChanges = 0;
    bus.OnChangeStatus = [&] { ++statusChanges; };
    EXPECT_FALSE(bus.OpenPort());
    EXPECT_FALSE(bus.PortOpened());
    EXPECT_EQ(bus.LastError(), "no such port: COM9 (/dev/ttyS8)");
    EXPECT_EQ(statusChanges, 0);
    EXPECT_EQ(bus.InQueueCount(), 65535u);
    EXPECT_EQ(bus.OutQueueFree(), -1);
    EXPECT_FALSE(bus.Purge(true, true));
}

TEST(TComPortAccessPoint, WithoutBusItIsClosed)
{
    TComPortAccessPoint ap;
    EXPECT_FALSE(ap.Open());
    EXPECT_FALSE(ap.IsOpen());
    ap.Close();
    EXPECT_EQ(ap.GetBaudrate(), 0);
    EXPECT_EQ(ap.GetTimeout(), 0);
    ap.SetActive(true);
    EXPECT_FALSE(ap.Active());
}
