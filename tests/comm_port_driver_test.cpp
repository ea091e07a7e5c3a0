// The polled serial port and the silence framer: property rules, the poll, the synchronous read and
// write loops and the frame cuts on an in-memory line with a fake clock and hand-fired timers; the
// silence framing and the COM-name probe once more on real pseudo-terminals.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/event_loop.h"
#include "platform/memory_serial_port.h"
#include "platform/virtual_line.h"
#include "protocol/buffer.h"
#include "protocol/modbus_space.h"
#include "transport/comm_port_driver.h"
#include "transport/port_frame_of_data.h"

namespace zevo {
namespace {

namespace fs = std::filesystem;
using TBytes = std::vector<uint8_t>;
using testing::ElementsAre;

// An in-memory line with a few hooks the plain one lacks: only some port names exist, a write can
// fail outright, and something can happen while a reader waits (a timer firing, say).
class THookedPort final : public TSerialPort {
public:
    explicit THookedPort(TFakeClock& clock) : Line(&clock) {}

    bool Open(const std::string& name) override
    {
        Line.FailOpen = !Existing.empty() && !Existing.contains(name);
        return Line.Open(name);
    }
    void Close() override { Line.Close(); }
    bool IsOpen() const override { return Line.IsOpen(); }
    bool Configure(const TSerialLineSettings& settings) override { return Line.Configure(settings); }
    bool Purge(bool input, bool output) override { return Line.Purge(input, output); }
    size_t InQueueCount() override { return Line.InQueueCount(); }
    size_t OutQueueCount() override { return Line.OutQueueCount(); }
    uint8_t ModemStatus() override { return Line.ModemStatus(); }
    bool SetRts(bool on) override { return Line.SetRts(on); }
    void Drain() override {}
    long Read(uint8_t* buffer, size_t count) override { return Line.Read(buffer, count); }
    long Write(const uint8_t* data, size_t count) override
    {
        ++WriteCalls;
        return FailWrites ? -1 : Line.Write(data, count);
    }
    bool WaitReadable(uint32_t timeoutMs) override
    {
        const bool readable = Line.WaitReadable(timeoutMs);
        if (DuringWait) DuringWait();
        return readable;
    }
    const std::string& LastError() const override { return Line.LastError(); }
    bool Lost() const override { return Line.Lost(); }

    TMemorySerialPort Line;
    std::set<std::string> Existing;  // empty: every name opens
    bool FailWrites = false;
    int WriteCalls = 0;
    std::function<void()> DuringWait;
};

TBytes Pattern(size_t count, uint8_t first = 0)
{
    TBytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// A Modbus read request: address 1, function 3, registers 0x0100..0x0101.
TBytes ReadRequest(uint8_t address)
{
    TBytes r{address, 3, 1, 0, 0, 2, 0, 0};
    PutCrc16(r.data(), 6);
    return r;
}

class CommPortDriverTest : public ::testing::Test {
protected:
    CommPortDriverTest()
    {
        auto port = std::make_unique<THookedPort>(Clock);
        Port = port.get();
        Line = &port->Line;
        Driver = std::make_unique<TCommPortDriver>(std::move(port), Clock, Timers);
        Driver->OnReceiveData = [this](TCommPortDriver* sender, const uint8_t* data, uint32_t size) {
            EXPECT_EQ(sender, Driver.get());
            Chunks.emplace_back(data, data + size);
        };
    }

    // Moves the clock on by ms, firing every timer that falls due on the way.
    void Run(uint32_t ms)
    {
        for (uint32_t i = 0; i < ms; ++i) {
            Clock.Advance(1);
            Timers.RunDue();
        }
    }

    TFakeClock Clock;
    TManualTimers Timers{Clock};
    THookedPort* Port = nullptr;
    TMemorySerialPort* Line = nullptr;
    std::unique_ptr<TCommPortDriver> Driver;
    std::vector<TBytes> Chunks;
};

TEST_F(CommPortDriverTest, PortNameFollowsPortAndNeitherChangesWhileOpen)
{
    EXPECT_EQ(Driver->Port(), 2);
    EXPECT_EQ(Driver->PortName(), R"(\\.\COM2)");
    Driver->SetPort(100);
    EXPECT_EQ(Driver->PortName(), R"(\\.\COM100)");
    for (int outside : {-1, 101}) {
        Driver->SetPort(outside);
        EXPECT_EQ(Driver->Port(), 100) << outside;
    }
    Driver->SetPortName("/dev/ttyUSB0");
    EXPECT_EQ(Driver->Port(), 0);
    Driver->SetPort(5);
    ASSERT_TRUE(Driver->OpenPort());
    EXPECT_EQ(Line->OpenedName, R"(\\.\COM5)");

    Driver->SetPort(7);
    Driver->SetPortName("/dev/ttyUSB1");
    EXPECT_EQ(Driver->Port(), 5);
    EXPECT_EQ(Driver->PortName(), R"(\\.\COM5)");
}

TEST_F(CommPortDriverTest, BufferSizesAndPollingDelayAreClamped)
{
    const struct {
        uint32_t Given, Kept;
    } sizes[] = {{100, 128}, {10000, 8192}, {128, 128}, {8192, 8192}, {0, 128}, {300, 300}};
    for (const auto& c : sizes) {
        Driver->SetInBufSize(c.Given);
        Driver->SetOutBufSize(c.Given);
        EXPECT_EQ(Driver->InBufSize(), c.Kept) << c.Given;
        EXPECT_EQ(Driver->OutBufSize(), c.Kept) << c.Given;
    }
    for (uint16_t delay : {0, 2, 4}) {
        Driver->SetPollingDelay(delay);
        EXPECT_EQ(Driver->PollingDelay(), 5) << delay;
    }
    Driver->SetPollingDelay(5);
    EXPECT_EQ(Driver->PollingDelay(), 5);

    ASSERT_TRUE(Driver->OpenPort());
    Driver->SetInBufSize(1000);
    Driver->SetOutBufSize(1000);
    EXPECT_EQ(Driver->InBufSize(), 300u);
    EXPECT_EQ(Driver->OutBufSize(), 300u);
}

TEST_F(CommPortDriverTest, LineSettingsReachThePortAtOnceWhenOpen)
{
    const struct {
        TCommBaudRate Rate;
        uint32_t Value;
    } rates[] = {{TCommBaudRate::br110, 110},       {TCommBaudRate::br14400, 14400},
                 {TCommBaudRate::br56000, 56000},   {TCommBaudRate::br115200, 115200},
                 {TCommBaudRate::br128000, 128000}, {TCommBaudRate::br256000, 256000}};
    EXPECT_EQ(Driver->BaudRate(), TCommBaudRate::br9600);
    EXPECT_EQ(Driver->BaudRateValue(), 9600u);
    ASSERT_TRUE(Driver->OpenPort());
    EXPECT_EQ(Line->Settings.BaudRate, 9600u);
    EXPECT_EQ(Line->Settings.Flow, TSerialFlow::RtsOn);
    EXPECT_TRUE(Line->Settings.DtrOnOpen);
    EXPECT_EQ(Line->PurgeInputCount, 1);
    EXPECT_EQ(Line->PurgeOutputCount, 1);

    for (const auto& r : rates) {
        Driver->SetBaudRate(r.Rate);
        EXPECT_EQ(Driver->BaudRateValue(), r.Value);
        EXPECT_EQ(Line->Settings.BaudRate, r.Value);
    }
    Driver->SetBaudRateValue(31250);
    EXPECT_EQ(Driver->BaudRate(), TCommBaudRate::brCustom);
    Driver->SetBaudRate(TCommBaudRate::brCustom);
    EXPECT_EQ(Line->Settings.BaudRate, 31250u);

    Driver->SetDataBits(TDataBits::db7BITS);
    Driver->SetParity(TParity::ptEVEN);
    Driver->SetStopBits(TStopBits::sb2BITS);
    Driver->SetHwFlow(THwFlowControl::hfRTSCTS);
    Driver->SetSwFlow(TSwFlowControl::sfXONXOFF);
    EXPECT_EQ(Line->Settings.DataBits, 7);
    EXPECT_EQ(Line->Settings.Parity, TSerialParity::Even);
    EXPECT_EQ(Line->Settings.StopBits, TSerialStopBits::Two);
    EXPECT_EQ(Line->Settings.Flow, TSerialFlow::RtsCts);
    EXPECT_TRUE(Line->Settings.XonXoff);
    EXPECT_EQ(Line->ConfigureCount, 1 + 6 + 2 + 5);
}

TEST_F(CommPortDriverTest, ClosedDriverAnswersEveryOperationWithFailure)
{
    uint8_t buffer[4] = {1, 2, 3, 4};
    EXPECT_FALSE(Driver->PortOpened());
    EXPECT_FALSE(Driver->ApplySettings());
    EXPECT_FALSE(Driver->Purge(true, true));
    EXPECT_EQ(Driver->InQueueCount(), 65535u);
    EXPECT_EQ(Driver->OutQueueFree(), -1);
    EXPECT_EQ(Driver->LineStatus(), 0);
    EXPECT_EQ(Driver->SendData(buffer, 4), 0u);
    EXPECT_EQ(Driver->ReadData(buffer, 4), 0u);
    EXPECT_EQ(Port->WriteCalls, 0);
    Driver->ClosePort();  // nothing to close

    Port->Existing = {"COM9"};
    EXPECT_FALSE(Driver->OpenPort());
    EXPECT_EQ(Driver->LastError(), "no such port");
    EXPECT_EQ(Timers.Count(), 0u);
}

TEST_F(CommPortDriverTest, PollingRunsExactlyWhileOpenAndHandsOverEveryChunk)
{
    Line->Inject({9, 9});  // before opening: purged by the settings
    ASSERT_TRUE(Driver->OpenPort());
    EXPECT_TRUE(Driver->OpenPort());
    EXPECT_EQ(Timers.Count(), 1u);

    Line->Inject({1, 2, 3}, 10);
    Run(49);
    EXPECT_TRUE(Chunks.empty());  // bytes wait for the next tick
    Run(1);
    EXPECT_THAT(Chunks, ElementsAre(TBytes{1, 2, 3}));

    // A faster poll takes over at once.
    Driver->SetPollingDelay(5);
    EXPECT_EQ(Timers.Count(), 1u);
    Line->Inject({4});
    Run(5);
    EXPECT_EQ(Chunks.size(), 2u);

    Driver->ClosePort();
    EXPECT_EQ(Timers.Count(), 0u);
    EXPECT_FALSE(Driver->PortOpened());
}

TEST_F(CommPortDriverTest, PollCutsWhatWaitsIntoReceiveBufferSizedChunks)
{
    Driver->SetInBufSize(128);
    ASSERT_TRUE(Driver->OpenPort());
    const TBytes burst = Pattern(300);
    Line->Inject(burst);
    Run(50);
    ASSERT_EQ(Chunks.size(), 3u);
    EXPECT_EQ(Chunks[0].size(), 128u);
    EXPECT_EQ(Chunks[2].size(), 44u);
    TBytes joined;
    for (const TBytes& c : Chunks) joined.insert(joined.end(), c.begin(), c.end());
    EXPECT_EQ(joined, burst);

    // Nobody listening: the bytes are still taken off the line.
    Driver->OnReceiveData = nullptr;
    Line->Inject({1, 2});
    Run(50);
    EXPECT_EQ(Line->InQueueCount(), 0u);
}

TEST_F(CommPortDriverTest, PollTellsALostLineOnceAndReopeningBringsItBack)
{
    int told = 0;
    Driver->OnLineLost = [&](TCommPortDriver* sender) {
        EXPECT_EQ(sender, Driver.get());
        ++told;
    };
    Driver->SetPortName("/dev/ttyUSB1");
    ASSERT_TRUE(Driver->OpenPort());
    Run(200);
    EXPECT_EQ(told, 0) << "an idle line is not lost";

    Line->LoseLine("device removed");
    Run(200);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(Driver->LastError(), "port lost: /dev/ttyUSB1: device removed");

    Driver->ClosePort();
    ASSERT_TRUE(Driver->OpenPort());
    Line->Inject({7});
    Run(50);
    EXPECT_THAT(Chunks, ElementsAre(TBytes{7}));
    EXPECT_EQ(told, 1);
}

TEST_F(CommPortDriverTest, ReadDataWaitsOutSilenceAndPausesThePoll)
{
    ASSERT_TRUE(Driver->OpenPort());
    Driver->SetPollingDelay(5);
    // The poll's timer falls due while the read waits; it must leave the bytes to the read.
    Port->DuringWait = [this] { Timers.RunDue(); };
    const TBytes reply = Pattern(9, 0x40);
    Line->Inject(TBytes(reply.begin(), reply.begin() + 3), 20);
    Line->Inject(TBytes(reply.begin() + 3, reply.begin() + 6), 190);  // 170 ms gap: within 200
    Line->Inject(TBytes(reply.begin() + 6, reply.end()), 380);
    TBytes got(9);
    EXPECT_EQ(Driver->ReadData(got.data(), got.size()), 9u);
    EXPECT_EQ(got, reply);
    EXPECT_TRUE(Chunks.empty());

    // A short reply: the read gives up once the line has been silent for more than InputTimeout.
    Line->Inject({7, 7}, 5);
    const uint64_t start = Clock.TickMs();
    EXPECT_EQ(Driver->ReadData(got.data(), got.size()), 2u);
    EXPECT_GT(Clock.TickMs() - start, 5u + 200u);
    EXPECT_TRUE(Chunks.empty());

    // The poll is back once the read is over.
    Port->DuringWait = nullptr;
    Line->Inject({5});
    Run(5);
    EXPECT_THAT(Chunks, ElementsAre(TBytes{5}));
}

TEST_F(CommPortDriverTest, WriteBlockStopsAfterTimeoutWithoutProgress)
{
    ASSERT_TRUE(Driver->OpenPort());
    const TBytes frame = Pattern(10);
    Line->WriteRoom = 3;  // the queue takes three bytes at a time
    EXPECT_EQ(Driver->SendData(frame.data(), frame.size()), 10u);
    EXPECT_EQ(Line->Written, frame);

    Line->WriteRoom = 0;
    uint64_t start = Clock.TickMs();
    EXPECT_EQ(Driver->WriteBlock(frame.data(), frame.size(), 30), 0u);
    EXPECT_GT(Clock.TickMs() - start, 30u);

    // A failing write moves nothing; it is never counted as a byte gone.
    Port->FailWrites = true;
    start = Clock.TickMs();
    EXPECT_EQ(Driver->SendData(frame.data(), frame.size()), 0u);
    EXPECT_GT(Clock.TickMs() - start, 500u);
}

TEST_F(CommPortDriverTest, CheckLineStatusWritesOnlyWhileAModemLineIsActive)
{
    ASSERT_TRUE(Driver->OpenPort());
    Driver->SetCheckLineStatus(true);
    const TBytes frame = Pattern(8);
    EXPECT_EQ(Driver->SendData(frame.data(), frame.size()), 0u);
    EXPECT_TRUE(Line->Written.empty());

    Line->ModemLines = msDSR;
    EXPECT_EQ(Driver->LineStatus(), msDSR);
    EXPECT_EQ(Driver->SendData(frame.data(), frame.size()), 8u);
    EXPECT_EQ(Line->Written, frame);
}

TEST_F(CommPortDriverTest, CarriesAModbusExchangeAsTheSpaceLink)
{
    ASSERT_TRUE(Driver->OpenPort());
    TBytes reply{1, 3, 4, 0x41, 0x20, 0, 0, 0, 0};
    PutCrc16(reply.data(), 7);
    Line->OnWrite = [&](const TBytes&) { Line->Inject(reply, 15); };
    TCOMPortTransport transport;
    transport.Bus = Driver.get();
    TRequest request;
    const TBytes sent = ReadRequest(1);
    std::copy(sent.begin(), sent.end(), request.Data);
    request.Length = static_cast<uint16_t>(sent.size());
    ASSERT_TRUE(transport.TransferRequest(request, 9));
    EXPECT_EQ(Line->Written, sent);
    EXPECT_EQ(TBytes(request.Data, request.Data + 9), reply);
}

TEST_F(CommPortDriverTest, ProbeListsThePortsThatOpenAndLeavesTheDriverClosed)
{
    Port->Existing = {R"(\\.\COM1)", R"(\\.\COM42)", R"(\\.\COM100)"};
    Driver->SetPort(42);
    ASSERT_TRUE(Driver->OpenPort());  // an open driver would otherwise answer for every number
    EXPECT_THAT(ProbeCommPorts(*Driver), ElementsAre("COM1", "COM42", "COM100"));
    EXPECT_FALSE(Driver->PortOpened());
    EXPECT_EQ(Timers.Count(), 0u);
    EXPECT_THAT(ProbeCommPorts(*Driver, 2, 50), ElementsAre("COM42"));
}

// --- the frame assembler ---

class PortFrameOfDataTest : public ::testing::Test {
protected:
    PortFrameOfDataTest()
    {
        auto port = std::make_unique<TMemorySerialPort>(&Clock);
        Line = port.get();
        Framer = std::make_unique<TPortFrameOfData>(std::move(port), Clock, Timers);
        Framer->OnFrame = [this](const uint8_t* frame, uint16_t length) { Frames.emplace_back(frame, frame + length); };
    }

    void Append(const TBytes& chunk) { Framer->Append(&Framer->Driver(), chunk.data(), static_cast<uint32_t>(chunk.size())); }

    TFakeClock Clock;
    TManualTimers Timers{Clock};
    TMemorySerialPort* Line = nullptr;
    std::unique_ptr<TPortFrameOfData> Framer;
    std::vector<TBytes> Frames;
};

TEST_F(PortFrameOfDataTest, DriverReadsBackQuickly)
{
    EXPECT_EQ(Framer->Driver().InputTimeout(), 10u);
    EXPECT_EQ(Framer->Length(), 0);
}

TEST_F(PortFrameOfDataTest, LongRunIsCutAt1024BytesAndTheRestWaitsForSilence)
{
    const TBytes all = Pattern(1200);
    for (size_t at = 0; at < all.size(); at += 400) Append(TBytes(all.begin() + at, all.begin() + at + 400));
    ASSERT_EQ(Frames.size(), 1u);
    EXPECT_EQ(Frames[0], TBytes(all.begin(), all.begin() + 1024));
    EXPECT_EQ(Framer->Length(), 176);

    Clock.Advance(20);
    Framer->CheckSilence();  // exactly the limit is not yet silence
    EXPECT_EQ(Frames.size(), 1u);
    Clock.Advance(1);
    Framer->CheckSilence();
    ASSERT_EQ(Frames.size(), 2u);
    EXPECT_EQ(Frames[1], TBytes(all.begin() + 1024, all.end()));
    EXPECT_EQ(Framer->Length(), 0);
}

TEST_F(PortFrameOfDataTest, AFullBufferStaysGatheredUntilMoreArrivesOrSilence)
{
    Append(Pattern(1024));
    EXPECT_TRUE(Frames.empty());
    Append({0xAA});
    ASSERT_EQ(Frames.size(), 1u);
    EXPECT_EQ(Frames[0].size(), 1024u);
    EXPECT_EQ(Framer->Length(), 1);

    // A chunk far larger than the buffer.
    Append(Pattern(3000));
    EXPECT_EQ(Frames.size(), 3u);
    EXPECT_EQ(Framer->Length(), 1 + 3000 - 2048);
}

TEST_F(PortFrameOfDataTest, NothingGatheredNeverMakesAFrame)
{
    Clock.Advance(3600 * 1000);
    Framer->CheckSilence();
    Framer->Flush();
    EXPECT_TRUE(Frames.empty());

    Append({1, 2});
    Framer->Flush();
    EXPECT_THAT(Frames, ElementsAre(TBytes{1, 2}));
    Framer->Flush();
    EXPECT_EQ(Frames.size(), 1u);
}

TEST_F(PortFrameOfDataTest, BurstsPolledOffTheLineBecomeFramesAtTheirSilences)
{
    TCommPortDriver& driver = Framer->Driver();
    driver.SetPollingDelay(5);
    ASSERT_TRUE(driver.OpenPort());
    Timers.AddTimer(10, true, [this] { Framer->CheckSilence(); });
    const TBytes all = Pattern(1200, 7);
    for (size_t at = 0; at < all.size(); at += 400)
        Line->Inject(TBytes(all.begin() + at, all.begin() + at + 400), static_cast<uint32_t>(at / 400 * 5));
    const TBytes second = ReadRequest(3);
    Line->Inject(second, 200);
    for (int ms = 0; ms < 400; ++ms) {
        Clock.Advance(1);
        Timers.RunDue();
    }
    ASSERT_EQ(Frames.size(), 3u);
    EXPECT_EQ(Frames[0], TBytes(all.begin(), all.begin() + 1024));
    EXPECT_EQ(Frames[1], TBytes(all.begin() + 1024, all.end()));
    EXPECT_EQ(Frames[2], second);
}

// --- real pseudo-terminals ---

class CommPortOnPtyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOldDir = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "zevo-comm-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
        fs::current_path(FDir);
        ASSERT_TRUE(Line.Ok()) << Line.LastError();
    }
    void TearDown() override
    {
        fs::current_path(FOldDir);
        std::error_code ignored;
        fs::remove_all(FDir, ignored);
    }

    TVirtualLine Line;
    TEventLoop Loop{SystemClock()};

private:
    fs::path FOldDir;
    fs::path FDir;
};

TEST_F(CommPortOnPtyTest, TwoRequestsApartBySilenceAreTwoFrames)
{
    TPortFrameOfData framer(nullptr, SystemClock(), Loop);
    std::vector<TBytes> frames;
    framer.OnFrame = [&](const uint8_t* frame, uint16_t length) { frames.emplace_back(frame, frame + length); };
    framer.Driver().SetPortName(Line.SlavePath());
    ASSERT_TRUE(framer.Driver().OpenPort()) << framer.Driver().LastError();
    Loop.AddTimer(10, true, [&] { framer.CheckSilence(); });

    const TBytes first = ReadRequest(1);
    const TBytes second = ReadRequest(2);
    ASSERT_EQ(Line.Write(first.data(), first.size()), static_cast<long>(first.size()));
    Loop.RunFor(300);  // several polls and far more than 20 ms of silence
    ASSERT_EQ(Line.Write(second.data(), second.size()), static_cast<long>(second.size()));
    Loop.RunFor(300);
    EXPECT_THAT(frames, ElementsAre(first, second));
}

TEST_F(CommPortOnPtyTest, PollNoticesTheOtherEndClosingTheLine)
{
    auto line = std::make_unique<TVirtualLine>();
    ASSERT_TRUE(line->Ok()) << line->LastError();
    TCommPortDriver driver(nullptr, SystemClock(), Loop);
    driver.SetPortName(line->SlavePath());
    driver.SetPollingDelay(5);
    std::string lost;
    driver.OnLineLost = [&](TCommPortDriver* sender) {
        lost = sender->LastError();
        Loop.Quit();
    };
    ASSERT_TRUE(driver.OpenPort()) << driver.LastError();
    Loop.RunFor(100);
    EXPECT_EQ(lost, "");
    const std::string slave = line->SlavePath();
    line.reset();
    Loop.RunFor(5000);
    EXPECT_EQ(lost, "port lost: " + slave + ": hung up (the other end closed the line)");
}

TEST_F(CommPortOnPtyTest, ProbeFindsAPublishedLineByItsComName)
{
    ASSERT_TRUE(Line.Publish("ports/COM7")) << Line.LastError();
    // Neighbours that would otherwise fall through to hardware ports of the machine.
    fs::create_symlink("/no/such/device", "ports/COM6");
    fs::create_symlink("/no/such/device", "ports/COM8");
    TCommPortDriver driver(nullptr, SystemClock(), Loop);
    EXPECT_THAT(ProbeCommPorts(driver, 6, 8), ElementsAre("COM7"));
    EXPECT_FALSE(driver.PortOpened());
}

}  // namespace
}  // namespace zevo
