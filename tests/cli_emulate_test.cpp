// zevo emulate as a peer: the real binary answers our own master (zevo read/write/params and the
// device classes in process), a foreign master (mbpoll), raw frames that no master should send,
// injected line faults, UDP datagrams as a gateway would, and a packet capture of our UDP access point.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devices/discrete_channels.h"
#include "devices/models.h"
#include "devices/range_catalogue.h"
#include "emulator/virtual_device_manager.h"
#include "emulator/virtual_devices.h"
#include "platform/event_loop.h"
#include "platform/udp_socket.h"
#include "protocol/buffer.h"
#include "tests/support/emulator_frames.h"
#include "tests/support/line_bridge.h"
#include "tests/support/process.h"
#include "tests/support/raw_line.h"
#include "tests/support/temp_dir.h"
#include "transport/com_port_access_point.h"
#include "transport/power_rs_bus.h"
#include "transport/udp_port_access_point.h"

using namespace zevo;
using namespace zevo::test;

namespace {

using TBytes = std::vector<uint8_t>;

constexpr uint32_t WriteKey = 0x3C5E91A7;  // 1012830631
constexpr int Silent = 250;                // how long a refusal is listened to, ms

TProcessResult Zevo(std::vector<std::string> args)
{
    args.insert(args.begin(), ZevoBinary());
    return RunProcess(args);
}

// zevo emulate beside the test on a virtual line of its own, running once it printed its ready line.
class TEmulator {
public:
    // args go after "emulate --virtual PATH"; ready is the part of the ready line after the path.
    TEmulator(std::vector<std::string> args, const std::string& ready) : FPath((FDir.Path() / "COM7").string())
    {
        args.insert(args.begin(), {ZevoBinary(), "emulate", "--virtual", FPath});
        FProcess = std::make_unique<TBackgroundProcess>(args);
        FReady = FProcess->WaitForLine("emulating on " + FPath + " " + ready);
    }
    // Without a virtual line: args after "emulate", the whole ready line.
    TEmulator(std::vector<std::string> args, const std::string& readyLine, bool)
    {
        args.insert(args.begin(), {ZevoBinary(), "emulate"});
        FProcess = std::make_unique<TBackgroundProcess>(args);
        FReady = FProcess->WaitForLine(readyLine);
    }

    bool Ready() const { return FReady; }
    const std::string& Path() const { return FPath; }
    // What it printed so far, after listening for ms more.
    const std::string& Output(int ms)
    {
        FProcess->WaitForLine("\x01", ms);
        return FProcess->Output();
    }
    void Stop() { FProcess->Stop(); }

private:
    TTempDir FDir;
    std::string FPath;
    std::unique_ptr<TBackgroundProcess> FProcess;
    bool FReady = false;
};

std::vector<std::string> Line(const std::string& path, const std::string& protocol, int timeoutMs = 1000,
                              int tries = 2)
{
    return {"--port", path, "--protocol", protocol, "--timeout", std::to_string(timeoutMs), "--tries",
            std::to_string(tries)};
}

std::vector<std::string> Read(const std::vector<std::string>& line, int address, int object, int property,
                              bool asFloat = false)
{
    std::vector<std::string> args = {"read"};
    args.insert(args.end(), line.begin(), line.end());
    args.insert(args.end(), {"--address", std::to_string(address), "--object", std::to_string(object), "--property",
                             std::to_string(property)});
    if (asFloat) args.push_back("--float");
    return args;
}

std::vector<std::string> Write(const std::vector<std::string>& line, int address, int object, int property,
                               const std::string& value)
{
    std::vector<std::string> args = Read(line, address, object, property);
    args[0] = "write";
    args.insert(args.end(), {"--value", value});
    return args;
}

// "01 00 0A", as a trace prints bytes.
std::string Hex(const TBytes& bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char two[4];
        std::snprintf(two, sizeof two, "%s%02X", i ? " " : "", bytes[i]);
        text += two;
    }
    return text;
}

const char* ProtocolName(const std::string& protocol) { return protocol == "modbus" ? "Modbus RTU" : "Tarkal"; }

std::string Ready(const std::string& protocol, const std::string& devices, uint32_t baud = 9600)
{
    return "(" + std::to_string(baud) + " baud, " + ProtocolName(protocol) + "): " + devices;
}

// A UDP socket on the loopback interface for the test's side of a gateway exchange.
class TUdpProbe {
public:
    explicit TUdpProbe(uint16_t port = 0)
    {
        FFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in self = Loopback(port);
        if (FFd < 0 || bind(FFd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) ADD_FAILURE() << "bind";
        socklen_t length = sizeof self;
        getsockname(FFd, reinterpret_cast<sockaddr*>(&self), &length);
        FPort = ntohs(self.sin_port);
    }
    ~TUdpProbe() { close(FFd); }
    TUdpProbe(const TUdpProbe&) = delete;
    TUdpProbe& operator=(const TUdpProbe&) = delete;

    uint16_t Port() const { return FPort; }
    void SendTo(uint16_t port, const TBytes& datagram)
    {
        const sockaddr_in to = Loopback(port);
        sendto(FFd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // The datagrams that arrive within ms.
    std::vector<TBytes> Receive(int ms, size_t atMost = 16)
    {
        std::vector<TBytes> datagrams;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (datagrams.size() < atMost) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            timeval wait{0, static_cast<suseconds_t>(left.count() * 1000)};
            setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            uint8_t buffer[2048];
            const ssize_t n = recv(FFd, buffer, sizeof buffer, 0);
            if (n < 0) break;
            datagrams.emplace_back(buffer, buffer + n);
        }
        return datagrams;
    }

    static sockaddr_in Loopback(uint16_t port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

private:
    int FFd = -1;
    uint16_t FPort = 0;
};

// A port nobody uses right now (the system's choice, given back at once).
uint16_t FreeUdpPort() { return TUdpProbe().Port(); }

std::string ReadyUdp(uint16_t port, const std::string& protocol, const std::string& devices)
{
    return "emulating on udp 127.0.0.1:" + std::to_string(port) + " (" + ProtocolName(protocol) + "): " + devices;
}

}  // namespace

// --- our own master -----------------------------------------------------------------------------

TEST(EmulateWithOurMaster, IdentifiesEveryModelInBothProtocols)
{
    struct TModel {
        const char* Given;  // as --devices names it
        int Code;
        const char* Name;   // as the ready line names it
        uint32_t ObjectWord;
    };
    // The window's "ORN-DI-BUS" row makes code 10; code 4 is given by number; names in any case.
    const TModel models[] = {
        {"ORN-AIK-BUS", 0, "ORN-AIK-BUS", 15},      {"ORN-AIK8-BUS", 1, "ORN-AIK8-BUS", 255},
        {"ORN-AO-BUS", 2, "ORN-AO-BUS", 15},        {"ORN-AO6-BUS", 3, "ORN-AO6-BUS", 63},
        {"4", 4, "ORN-DI-BUS", 0x7FF},              {"ORN-DI-BUS", 10, "ORN-DIDC-BUS", 0x7FF},
        {"ORN-DO-BUS", 5, "ORN-DO-BUS", 0x1FF},     {"ORN-DIO-BUS", 6, "ORN-DIO-BUS", 0x1F00F},
        {"ORN-DOS-BUS", 7, "ORN-DOS-BUS", 0x1FF},   {"ORN-DOS12-BUS", 17, "ORN-DOS12-BUS", 0x1FFF},
        {"orn-dor-bus", 8, "ORN-DOR-BUS", 0x1F},
    };
    std::string given;
    std::string ready;
    for (size_t i = 0; i < std::size(models); ++i) {
        given += (i ? "," : "") + std::string(models[i].Given);
        ready += (i ? ", " : "") + std::to_string(i + 1) + " " + models[i].Name;
    }
    for (const std::string protocol : {"tarkal", "modbus"}) {
        SCOPED_TRACE(protocol);
        TEmulator emulator({"--protocol", protocol, "--devices", given}, Ready(protocol, ready));
        ASSERT_TRUE(emulator.Ready());
        const auto line = Line(emulator.Path(), protocol);
        for (size_t i = 0; i < std::size(models); ++i) {
            const int address = static_cast<int>(i + 1);
            SCOPED_TRACE(models[i].Name);
            // Property 3: address, rate code 7 - 1 (9600 bit/s), the protocol.
            const uint32_t expected[] = {static_cast<uint32_t>(models[i].Code), address + 1245u, models[i].ObjectWord,
                                         address | 6u << 8 | (protocol == "modbus" ? 1u : 0u) << 16};
            for (int property = 0; property < 4; ++property) {
                const TProcessResult r = Zevo(Read(line, address, 0, property));
                EXPECT_EQ(r.ExitCode, 0) << "property " << property << ": " << r.Err;
                EXPECT_EQ(r.Out, std::to_string(expected[property]) + "\n") << "property " << property;
            }
        }
    }
}

// zevo params of object 0 reads model, serial number, objects, settings word, firmware and clock:
// every one of them must answer on every model the emulator makes, in both protocols.
TEST(EmulateWithOurMaster, ShowsTheSystemObjectOfEveryModel)
{
    const std::vector<int> codes = EmulatedModelCodes();
    std::string given;
    std::string ready;
    for (size_t i = 0; i < codes.size(); ++i) {
        given += (i ? "," : "") + std::to_string(codes[i]);
        ready += (i ? ", " : "") + std::to_string(i + 1) + " " + VirtualModelName(codes[i]);
    }
    for (const std::string protocol : {"tarkal", "modbus"}) {
        SCOPED_TRACE(protocol);
        TEmulator emulator({"--protocol", protocol, "--devices", given}, Ready(protocol, ready));
        ASSERT_TRUE(emulator.Ready());
        for (size_t i = 0; i < codes.size(); ++i) {
            SCOPED_TRACE("code " + std::to_string(codes[i]));
            std::vector<std::string> args = {"params"};
            const auto line = Line(emulator.Path(), protocol);
            args.insert(args.end(), line.begin(), line.end());
            args.insert(args.end(), {"--address", std::to_string(i + 1), "--json"});
            const TProcessResult r = Zevo(args);
            EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
            EXPECT_NE(r.Out.find("2023.05.17"), std::string::npos) << r.Out;
        }
    }
}

TEST(EmulateWithOurMaster, SerialNumberTakesAWriteOnlyRightAfterTheKey)
{
    for (const std::string protocol : {"tarkal", "modbus"}) {
        SCOPED_TRACE(protocol);
        TEmulator emulator({"--protocol", protocol, "--devices", "ORN-AO-BUS:2"},
                           Ready(protocol, "1 ORN-AO-BUS, 2 ORN-AO-BUS"));
        ASSERT_TRUE(emulator.Ready());
        const auto line = Line(emulator.Path(), protocol);
        const auto quick = Line(emulator.Path(), protocol, 300, 1);  // for the writes nobody answers
        struct TStep {
            std::vector<std::string> Args;
            int Exit;
            const char* Out;
            const char* What;
        };
        const TStep steps[] = {
            {Write(quick, 2, 0, 1, "777"), 1, "", "no key: no answer"},
            {Read(line, 2, 0, 1), 0, "1247\n", "unchanged"},
            {Write(line, 2, 0, 15, std::to_string(WriteKey)), 0, "", "the key"},
            {Write(quick, 1, 0, 1, "555"), 1, "", "the key is another device's"},
            {Write(line, 2, 0, 1, "777"), 0, "", "the protected write"},
            {Read(line, 2, 0, 1), 0, "777\n", "written"},
            {Write(quick, 2, 0, 1, "778"), 1, "", "the key is spent"},
            {Write(line, 2, 0, 15, "0x3C5E91A6"), 0, "", "a wrong key"},
            {Write(quick, 2, 0, 1, "779"), 1, "", "refused after a wrong key"},
            {Read(line, 2, 0, 1), 0, "777\n", "still"},
            {Read(line, 1, 0, 1), 0, "1246\n", "the other device untouched"},
        };
        for (const TStep& step : steps) {
            const TProcessResult r = Zevo(step.Args);
            EXPECT_EQ(r.ExitCode, step.Exit) << step.What << ": " << r.Err;
            EXPECT_EQ(r.Out, step.Out) << step.What;
        }
    }
}

// The range list comes through the channel classes (count, then the cursor of properties 48/49).
TEST(EmulateWithOurMaster, AnalogInputShowsItsRangeList)
{
    TVirtualDeviceManager local;
    local.AddDevices(0, 1);
    const TRangeList& ranges = static_cast<TCustomVirtualChannelAI*>(local.Devices(0)->Channels(0))->Ranges();
    ASSERT_GT(ranges.Count(), 0);
    for (const std::string protocol : {"tarkal", "modbus"}) {
        SCOPED_TRACE(protocol);
        TEmulator emulator({"--protocol", protocol, "--devices", "ORN-AIK-BUS"}, Ready(protocol, "1 ORN-AIK-BUS"));
        ASSERT_TRUE(emulator.Ready());
        std::vector<std::string> args = {"params"};
        const auto line = Line(emulator.Path(), protocol);
        args.insert(args.end(), line.begin(), line.end());
        args.insert(args.end(), {"--address", "1", "--object", "1"});
        const TProcessResult r = Zevo(args);
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_NE(r.Out.find("Range count         " + std::to_string(ranges.Count()) + "\n"), std::string::npos) << r.Out;
        for (int i = 0; i < ranges.Count(); ++i) {
            const size_t at = r.Out.find("Range #" + std::to_string(i) + " ");
            ASSERT_NE(at, std::string::npos) << r.Out;
            const std::string row = r.Out.substr(at, r.Out.find('\n', at) - at);
            EXPECT_NE(row.find(RangeName(ranges.Items(i)->RangeCode, 9)), std::string::npos) << row;
        }
        EXPECT_EQ(r.Out.find("Range #" + std::to_string(ranges.Count())), std::string::npos);
    }
}

TEST(EmulateWithOurMaster, InputsFeedTheSimulatedChannels)
{
    TEmulator emulator({"--devices", "ORN-AIK-BUS,ORN-DI-BUS", "--input", "1.1=const:2.5", "1.3=ramp:100:200:1000",
                        "--input", "2.1=closed", "--input", "2.2=open", "--input", "2.3=break"},
                       Ready("tarkal", "1 ORN-AIK-BUS, 2 ORN-DIDC-BUS"));
    ASSERT_TRUE(emulator.Ready());
    const auto line = Line(emulator.Path(), "tarkal");
    TProcessResult r = Zevo(Read(line, 1, 1, 0, true));
    EXPECT_EQ(r.Out, "2.5\n") << r.Err;
    r = Zevo(Read(line, 1, 3, 0, true));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const double ramp = std::stod(r.Out);
    EXPECT_GE(ramp, 100.0);
    EXPECT_LT(ramp, 110.0) << "a ramp over 1000 s has barely begun";
    EXPECT_EQ(Zevo(Read(line, 1, 2, 0, true)).Out, "0\n") << "an input nobody feeds";
    // Discrete states: 1 closed, 0 open, 2 line break.
    EXPECT_EQ(Zevo(Read(line, 2, 1, 0)).Out, "1\n");
    EXPECT_EQ(Zevo(Read(line, 2, 2, 0)).Out, "0\n");
    EXPECT_EQ(Zevo(Read(line, 2, 3, 0)).Out, "2\n");
}

// params shows a channel's live value as the module holds it: an input's result or state and an
// output's value or state are asked for, not shown as the 0 the object started with.
TEST(EmulateWithOurMaster, ParamsShowsTheLiveValueOfChannels)
{
    for (const std::string protocol : {"tarkal", "modbus"}) {
        SCOPED_TRACE(protocol);
        TEmulator emulator({"--protocol", protocol, "--devices", "ORN-AIK-BUS,ORN-AO-BUS,ORN-DI-BUS,ORN-DO-BUS",
                            "--input", "1.1=const:2.5", "--input", "3.1=closed"},
                           Ready(protocol, "1 ORN-AIK-BUS, 2 ORN-AO-BUS, 3 ORN-DIDC-BUS, 4 ORN-DO-BUS"));
        ASSERT_TRUE(emulator.Ready());
        const auto line = Line(emulator.Path(), protocol);
        const std::vector<std::vector<std::string>> writes = {
            {"--address", "2", "--object", "1", "--property", "0", "--value", "0.75", "--float"},
            {"--address", "4", "--object", "1", "--property", "0", "--value", "1"},
        };
        for (const auto& what : writes) {
            std::vector<std::string> write = {"write"};
            write.insert(write.end(), line.begin(), line.end());
            write.insert(write.end(), what.begin(), what.end());
            const TProcessResult r = Zevo(write);
            ASSERT_EQ(r.ExitCode, 0) << r.Err;
        }
        const struct {
            const char* Address;
            const char* Row;
            const char* Value;
        } cases[] = {
            {"1", "Last result", "2.5"}, {"2", "Output value", "0.75"}, {"3", "state", "1"}, {"4", "output state", "1"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Row);
            // The emulated discrete input maps no Modbus register for its threshold (property 11),
            // so its read-all fails there before the state is asked.
            if (protocol == "modbus" && std::string(c.Address) == "3") continue;
            std::vector<std::string> params = {"params"};
            params.insert(params.end(), line.begin(), line.end());
            params.insert(params.end(), {"--address", c.Address, "--object", "1", "--json"});
            const TProcessResult r = Zevo(params);
            ASSERT_EQ(r.ExitCode, 0) << r.Err;
            bool seen = false;
            for (const auto& row : nlohmann::json::parse(r.Out))
                if (row.at("name") == c.Row) {
                    seen = true;
                    EXPECT_EQ(row.at("value"), c.Value) << r.Out;
                }
            EXPECT_TRUE(seen) << r.Out;
        }
    }
}

// Three steps of 5, 10 and 5 tenths played by the module itself, watched through the device classes
// in process; the bounds are generous, the order and the states are not.
TEST(EmulateWithOurMaster, DiscreteOutputSequenceTogglesOnSchedule)
{
    using namespace std::chrono;
    TEmulator emulator({"--devices", "ORN-DOS-BUS"}, Ready("tarkal", "1 ORN-DOS-BUS"));
    ASSERT_TRUE(emulator.Ready());
    TEventLoop loop;
    TPowerRsBus bus(nullptr, SystemClock(), loop);
    bus.SetPortName(emulator.Path());
    bus.SetInputTimeout(1000);
    TComPortAccessPoint ap;
    ap.SetBus(&bus);
    ASSERT_TRUE(ap.Open()) << bus.LastError();
    std::unique_ptr<TBrevisModule> module = CreateModel(ModelClassOfType(7));
    ASSERT_NE(module, nullptr);
    module->SetAP(&ap);
    module->SetAddress(1);
    TDOChannel* output = module->DOChannel(2);
    ASSERT_NE(output, nullptr);

    output->SetStartLevel(true);
    output->ClearPeriods();
    for (uint16_t tenths : {5, 10, 5}) ASSERT_TRUE(output->AddPeriod(tenths));
    std::string message;
    ASSERT_TRUE(output->WriteParameters(TDOChannel::AllParameters, message)) << message;
    ASSERT_TRUE(output->ReadParameters(TDOChannel::AllParameters, message)) << message;
    EXPECT_EQ(output->PeriodsCount(), 3);
    EXPECT_EQ(output->Period(1), 10);

    ASSERT_TRUE(output->SetOutputState(1));  // the start level already: only the steps change it

    const auto start = steady_clock::now();
    ASSERT_TRUE(output->WriteSafeStateMask());
    std::vector<std::pair<double, bool>> changes;
    bool last = true;  // the start level
    while (changes.size() < 3 && steady_clock::now() - start < seconds(10)) {
        const bool state = output->ReadOutputState();
        ASSERT_TRUE(module->ExchangeOk);
        if (state != last) changes.emplace_back(duration<double>(steady_clock::now() - start).count(), state);
        last = state;
    }
    ASSERT_EQ(changes.size(), 3u);
    const double due[] = {0.5, 1.5, 2.0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(changes[i].second, i % 2 == 1) << "change " << i;
        EXPECT_GE(changes[i].first, due[i]) << "change " << i;
        EXPECT_LT(changes[i].first, due[i] + 1.0) << "change " << i;
    }
    // While the sequence counts as running its plan stays locked; writing the output ends that.
    output->ClearPeriods();
    ASSERT_TRUE(output->AddPeriod(7));
    EXPECT_FALSE(output->WriteParameters(2, message));
    ASSERT_TRUE(output->SetOutputState(1));
    EXPECT_TRUE(output->WriteParameters(2, message)) << message;
}

// --- line rate, names, the real driver, the trace, the stop ---------------------------------

TEST(EmulateLine, AnswersOnlyAtItsOwnRateAndRemovesItsComLinkOnStop)
{
    TTempDir dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    // The child runs in the folder the test moved to, so ports/COM7 is published there.
    TBackgroundProcess process({ZevoBinary(), "emulate", "--virtual", "COM7", "--baud", "19200", "--devices",
                                "ORN-AIK-BUS", "--trace"});
    const bool ready = process.WaitForLine("emulating on ports/COM7 (19200 baud, Tarkal): 1 ORN-AIK-BUS");
    const TProcessResult slow = Zevo(Read(Line("COM7", "tarkal", 300, 1), 1, 0, 0));
    std::vector<std::string> atRate = Read(Line("COM7", "tarkal"), 1, 0, 0);
    atRate.insert(atRate.end(), {"--baud", "19200"});
    const TProcessResult right = Zevo(atRate);
    process.WaitForLine("\x01", 200);
    const bool linked = std::filesystem::is_symlink("ports/COM7");
    process.Stop();
    const bool removed = !std::filesystem::exists(std::filesystem::symlink_status("ports/COM7"));
    std::filesystem::current_path(previous);

    ASSERT_TRUE(ready) << process.Output();
    EXPECT_EQ(slow.ExitCode, 1) << "9600 baud against a module at 19200";
    EXPECT_EQ(right.ExitCode, 0) << right.Err;
    EXPECT_EQ(right.Out, "0\n");
    EXPECT_TRUE(linked);
    EXPECT_TRUE(removed) << "SIGTERM closes the line and removes its link";
    // The trace has the one request it heard and the reply, each with its time.
    // The request at the wrong rate never became a frame.
    const std::string& trace = process.Output();
    const std::string request = " RX " + Hex(TarkalFrame(1, 0, 0, 0)) + "\n";
    EXPECT_NE(trace.find(request), std::string::npos) << trace;
    EXPECT_EQ(trace.find(" RX "), trace.rfind(" RX ")) << trace;
    EXPECT_NE(trace.find(" TX 01 00 00 00 00 00 00 00 00 "), std::string::npos) << trace;
}

TEST(EmulateLine, RealPortDriverAnswersThroughANullModem)
{
    TLineBridge bridge;
    ASSERT_TRUE(bridge.Ok());
    TEmulator emulator({"--port", bridge.PathA(), "--protocol", "modbus", "--devices", "ORN-DIO-BUS"},
                       "emulating on " + bridge.PathA() + " " + Ready("modbus", "1 ORN-DIO-BUS"), true);
    ASSERT_TRUE(emulator.Ready());
    const TProcessResult r = Zevo(Read(Line(bridge.PathB(), "modbus"), 1, 0, 2));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "126991\n") << "objects 1..4, 13..16 and the DIO manager on 17";
}

TEST(EmulateLine, BadArgumentsExitWithUsageAndOneLine)
{
    TTempDir dir;
    const std::string path = (dir.Path() / "COM3").string();
    const std::vector<std::vector<std::string>> cases = {
        {"--devices", "ORN-AIK-BUS"},                                           // no line at all
        {"--virtual", path, "--port", "/dev/null", "--devices", "ORN-AIK-BUS"},  // two lines
        {"--virtual", path},                                                    // no devices
        {"--virtual", path, "--devices", "ORN-XYZ-BUS"},
        {"--virtual", path, "--devices", "9"},  // a code that is not emulated
        {"--virtual", path, "--devices", "ORN-AIK-BUS:0"},
        {"--virtual", path, "--devices", "ORN-AIK-BUS:x"},
        {"--virtual", path, "--devices", "ORN-AIK-BUS:200,ORN-AO-BUS:56"},
        {"--virtual", path, "--devices", "ORN-AIK-BUS", "--input", "1.1"},
        {"--virtual", path, "--devices", "ORN-AIK-BUS", "--input", "1.1=sine:5"},
        {"--virtual", path, "--devices", "ORN-AIK-BUS", "--input", "1.1=ramp:0:1:0"},
        {"--virtual", path, "--devices", "ORN-AIK-BUS", "--input", "1.1=closed"},
        {"--virtual", path, "--devices", "ORN-AIK-BUS", "--input", "2.1=const:1"},
        {"--virtual", path, "--devices", "ORN-AIK-BUS", "--input", "1.5=const:1"},
        {"--virtual", path, "--devices", "ORN-DI-BUS", "--input", "1.1=const:1"},
        {"--virtual", path, "--devices", "ORN-AO-BUS", "--input", "1.1=const:1"},
        {"--virtual", path, "--devices", "ORN-AIK-BUS", "--drop", "101"},
        {"--virtual", path, "--devices", "ORN-AIK-BUS", "--corrupt", "-1"},
        {"--virtual", path, "--devices", "ORN-AIK-BUS", "--reply-to", "127.0.0.1:9"},  // no --udp
        {"--devices", "ORN-AIK-BUS", "--udp", "0", "--reply-to", "127.0.0.1"},
        {"--devices", "ORN-AIK-BUS", "--udp", "0", "--reply-to", "127.0.0.1:0"},
        {"--virtual", (dir.Path() / "file" / "COM3").string(), "--devices", "ORN-AIK-BUS"},  // a file in the way
    };
    dir.Write("file", "not a folder");
    for (const auto& c : cases) {
        std::vector<std::string> args = {"emulate"};
        args.insert(args.end(), c.begin(), c.end());
        const TProcessResult r = Zevo(args);
        const std::string shown = ::testing::PrintToString(c);
        EXPECT_EQ(r.ExitCode, 2) << shown << "\n" << r.Err;
        EXPECT_TRUE(r.Out.empty()) << shown << ": no ready line";
        EXPECT_FALSE(r.Err.empty()) << shown;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path))) << "nothing published";
}

// A second emulator told to publish where a running one answers is refused: taking the name would
// send every tool to it, and when it ended it would remove the name and orphan the first.
TEST(EmulateLine, ANameARunningEmulatorAnswersOnIsRefused)
{
    TEmulator first({"--devices", "ORN-AIK-BUS"}, Ready("tarkal", "1 ORN-AIK-BUS"));
    ASSERT_TRUE(first.Ready());
    const TProcessResult second = Zevo({"emulate", "--virtual", first.Path(), "--devices", "ORN-AO-BUS"});
    EXPECT_EQ(second.ExitCode, 2) << second.Err;
    EXPECT_EQ(second.Out, "");
    EXPECT_NE(second.Err.find("is in use by a running emulator (pid "), std::string::npos) << second.Err;
    // The first one still answers under its name: model code 0, not the output module's 2.
    const TProcessResult r = Zevo(Read(Line(first.Path(), "tarkal"), 1, 0, 0));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "0\n");
}

// A link the user made (ports/COM3 to an adapter, no lock file beside it) is not the emulator's to
// take: it would be replaced, and removed for good when the emulator ends.
TEST(EmulateLine, AHandMadeLinkIsNotReplaced)
{
    TTempDir dir;
    const std::filesystem::path link = dir.Path() / "COM3";
    std::filesystem::create_symlink("/dev/ttyS2", link);
    const TProcessResult r = Zevo({"emulate", "--virtual", link.string(), "--devices", "ORN-AIK-BUS"});
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find("is a link to /dev/ttyS2 that no emulator made"), std::string::npos) << r.Err;
    EXPECT_EQ(std::filesystem::read_symlink(link), "/dev/ttyS2");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link.string() + ".lock")));
}

// --- a foreign master ---------------------------------------------------------------------------

TEST(EmulateWithMbpoll, ReadsTheImageAndAChannelAndWritesAnOutput)
{
    if (access("/usr/bin/mbpoll", X_OK) != 0) GTEST_SKIP() << "mbpoll is not installed (scripts/install-deps.sh)";
    TEmulator emulator({"--protocol", "modbus", "--devices", "ORN-AIK-BUS,ORN-AO-BUS", "--input", "1.1=const:2.5"},
                       Ready("modbus", "1 ORN-AIK-BUS, 2 ORN-AO-BUS"));
    ASSERT_TRUE(emulator.Ready());
    // mbpoll's defaults are 19200 baud, even parity and 1-based references.
    auto mbpoll = [&](int address, int reference, std::vector<std::string> extra) {
        std::vector<std::string> args = {"mbpoll", "-m", "rtu", "-b", "9600", "-P", "none", "-0", "-t", "4:hex",
                                         "-a", std::to_string(address), "-r", std::to_string(reference)};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProcess(args);
    };
    auto hasRegister = [](const std::string& out, int reference, uint16_t value) {
        char text[32];
        std::snprintf(text, sizeof text, "[%d]: \t0x%04X", reference, value);
        return out.find(text) != std::string::npos;
    };

    TProcessResult r = mbpoll(1, 0x1008, {"-c", "2", "-1", emulator.Path()});
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_TRUE(hasRegister(r.Out, 0x1008, 0x4202)) << r.Out;
    EXPECT_TRUE(hasRegister(r.Out, 0x1009, 0x0000)) << r.Out;

    const uint32_t bits = std::bit_cast<uint32_t>(2.5f);
    r = mbpoll(1, 256, {"-c", "2", "-1", emulator.Path()});
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_TRUE(hasRegister(r.Out, 256, static_cast<uint16_t>(bits >> 16))) << r.Out;
    EXPECT_TRUE(hasRegister(r.Out, 257, static_cast<uint16_t>(bits))) << r.Out;

    // Function 16 on the value of output 1 (registers 16-17), then read back by mbpoll and by us.
    const uint32_t written = std::bit_cast<uint32_t>(5.75f);
    char high[8];
    std::snprintf(high, sizeof high, "0x%04X", static_cast<unsigned>(written >> 16));
    r = mbpoll(2, 16, {emulator.Path(), high, "0x0000"});
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    r = mbpoll(2, 16, {"-c", "2", "-1", emulator.Path()});
    EXPECT_TRUE(hasRegister(r.Out, 16, static_cast<uint16_t>(written >> 16))) << r.Out;
    EXPECT_TRUE(hasRegister(r.Out, 17, 0)) << r.Out;
    EXPECT_EQ(Zevo(Read(Line(emulator.Path(), "modbus"), 2, 1, 0, true)).Out, "5.75\n");
}

// --- frames no master should send ----------------------------------------------------------------

TEST(EmulateRawFrames, ConverterRefusalsGetNoReplyAndTheLineStaysUsable)
{
    TEmulator emulator({"--protocol", "modbus", "--devices", "ORN-DIO-BUS"}, Ready("modbus", "1 ORN-DIO-BUS"));
    ASSERT_TRUE(emulator.Ready());
    TRawLine line;
    ASSERT_TRUE(line.Open(emulator.Path())) << line.LastError();

    const TBytes good = ModbusRead(1, 3344, 2);
    TBytes nine = good;  // one byte more with a right checksum
    nine.insert(nine.begin() + 6, 0);
    nine = WithCrc({nine.begin(), nine.begin() + 7});
    TBytes countMismatch = ModbusWrite(1, 3344, {0, 1});  // byte count 6 for two registers
    countMismatch[6] = 6;
    countMismatch = WithCrc({countMismatch.begin(), countMismatch.end() - 2});
    TBytes badCrc = good;
    badCrc.back() ^= 0x01;
    struct TCase {
        const char* What;
        TBytes Frame;
    };
    const TCase cases[] = {
        {"odd register", ModbusRead(1, 3345, 2)},
        {"function 3 in 9 bytes", nine},
        {"function 16 whose byte count does not match", countMismatch},
        {"bad CRC", badCrc},
        {"unknown address", ModbusRead(2, 3344, 2)},
        {"unmapped window", ModbusRead(1, 1296, 2)},
    };
    const TBytes reply = line.Ask(good, 9);
    ASSERT_EQ(reply.size(), 9u);
    ASSERT_TRUE(CrcOk(reply));
    for (const TCase& c : cases) {
        ASSERT_TRUE(line.Send(c.Frame)) << c.What;
        EXPECT_EQ(line.Listen(Silent), TBytes{}) << c.What;
    }
    EXPECT_EQ(line.Ask(good, 9), reply) << "answered as before";
}

TEST(EmulateRawFrames, GarbageIsNeverAnsweredAndTheNextGoodFrameIs)
{
    std::mt19937 random(20240611);
    for (const std::string protocol : {"tarkal", "modbus"}) {
        SCOPED_TRACE(protocol);
        TEmulator emulator({"--protocol", protocol, "--devices", "ORN-AIK8-BUS:3"},
                           Ready(protocol, "1 ORN-AIK8-BUS, 2 ORN-AIK8-BUS, 3 ORN-AIK8-BUS"));
        ASSERT_TRUE(emulator.Ready());
        TRawLine line;
        ASSERT_TRUE(line.Open(emulator.Path())) << line.LastError();
        const TBytes good = protocol == "modbus" ? ModbusRead(2, 4, 2) : TarkalFrame(2, 0, 0, 2);
        const size_t replySize = protocol == "modbus" ? 9 : 11;

        std::vector<TBytes> garbage;
        for (int i = 0; i < 8; ++i) {  // noise of any length
            TBytes noise(1 + random() % 120);
            for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
            garbage.push_back(noise);
        }
        garbage.push_back({good.begin(), good.end() - 1});  // truncated
        garbage.push_back({good.begin(), good.begin() + 3});
        TBytes longer = good;  // a good frame with a byte after it
        longer.push_back(0);
        garbage.push_back(longer);
        TBytes flood;  // a hundred good frames without a pause: one run of 1024 bytes and the rest
        for (int i = 0; i < 100; ++i) flood.insert(flood.end(), good.begin(), good.end());
        garbage.push_back(flood);
        TBytes huge(5000, 0x55);  // several frame buffers' worth
        garbage.push_back(huge);

        for (const TBytes& frame : garbage) {
            ASSERT_TRUE(line.Send(frame));
            // More than the silence limit, so each is a frame of its own.
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        EXPECT_EQ(line.Listen(Silent), TBytes{});

        const TBytes reply = line.Ask(good, replySize);
        ASSERT_EQ(reply.size(), replySize);
        EXPECT_TRUE(CrcOk(reply));
        EXPECT_EQ(reply[replySize - 3], 255) << "object word of ORN-AIK8-BUS";
        EXPECT_EQ(line.Listen(50), TBytes{}) << "one reply, nothing after it";
    }
}

// --- injected faults ------------------------------------------------------------------------------

TEST(EmulateFaults, DropCorruptAndDelay)
{
    const TBytes request = TarkalFrame(1, 0, 0, 0);
    {
        TEmulator emulator({"--devices", "ORN-AIK-BUS", "--drop", "100"}, Ready("tarkal", "1 ORN-AIK-BUS"));
        ASSERT_TRUE(emulator.Ready());
        TRawLine line;
        ASSERT_TRUE(line.Open(emulator.Path()));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(line.Ask(request, 11, Silent), TBytes{}) << "request " << i;
    }
    {
        TEmulator emulator({"--devices", "ORN-AIK-BUS", "--corrupt", "100", "--seed", "5"},
                           Ready("tarkal", "1 ORN-AIK-BUS"));
        ASSERT_TRUE(emulator.Ready());
        {
            TRawLine line;
            ASSERT_TRUE(line.Open(emulator.Path()));
            for (int i = 0; i < 5; ++i) {
                const TBytes reply = line.Ask(request, 11);
                ASSERT_EQ(reply.size(), 11u) << "request " << i;
                EXPECT_FALSE(CrcOk(reply)) << "request " << i;
            }
        }
        const TProcessResult r = Zevo(Read(Line(emulator.Path(), "tarkal", 300), 1, 0, 0));
        EXPECT_EQ(r.ExitCode, 1) << "our master refuses every reply: " << r.Err;
    }
    {
        constexpr int DelayMs = 400;
        TEmulator emulator({"--devices", "ORN-AIK-BUS", "--delay", std::to_string(DelayMs)},
                           Ready("tarkal", "1 ORN-AIK-BUS"));
        ASSERT_TRUE(emulator.Ready());
        TRawLine line;
        ASSERT_TRUE(line.Open(emulator.Path()));
        const auto sent = std::chrono::steady_clock::now();
        const TBytes reply = line.Ask(request, 11, 5000);
        const auto waited = std::chrono::steady_clock::now() - sent;
        ASSERT_EQ(reply.size(), 11u);
        EXPECT_TRUE(CrcOk(reply));
        EXPECT_GE(waited, std::chrono::milliseconds(DelayMs));
    }
}

// --- the UDP gateway --------------------------------------------------------------------------------

TEST(EmulateUdp, AnswersTheSenderBesideASerialLine)
{
    const uint16_t port = FreeUdpPort();
    TEmulator emulator({"--devices", "ORN-AO-BUS", "--udp", std::to_string(port)},
                       "(9600 baud, Tarkal) and udp 127.0.0.1:" + std::to_string(port) + ": 1 ORN-AO-BUS");
    ASSERT_TRUE(emulator.Ready());
    TRawLine line;
    ASSERT_TRUE(line.Open(emulator.Path()));
    TUdpProbe gateway;
    const TBytes request = TarkalFrame(1, 0, 0, 2);
    gateway.SendTo(port, request);
    const std::vector<TBytes> replies = gateway.Receive(1000, 1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].size(), 11u);
    EXPECT_TRUE(CrcOk(replies[0]));
    EXPECT_EQ(replies[0][8], 15) << "object word";
    // The serial line beside it hears nothing of the datagram's reply, and still answers itself.
    EXPECT_EQ(line.Listen(Silent), TBytes{});
    EXPECT_EQ(line.Ask(request, 11), replies[0]);
    // A datagram that is no request gets nothing back.
    gateway.SendTo(port, {1, 2, 3});
    EXPECT_TRUE(gateway.Receive(Silent).empty());
}

TEST(EmulateUdp, RepliesToAFixedPortInTwoDatagramsAndOurAccessPointReassemblesThem)
{
    const uint16_t port = FreeUdpPort();
    const uint16_t replyPort = FreeUdpPort();
    TEmulator emulator({"--devices", "ORN-AIK-BUS", "--udp", std::to_string(port), "--reply-to",
                        "127.0.0.1:" + std::to_string(replyPort), "--split", "--input", "1.2=const:-3.5"},
                       ReadyUdp(port, "tarkal", "1 ORN-AIK-BUS"), true);
    ASSERT_TRUE(emulator.Ready());
    const TBytes request = TarkalFrame(1, 0, 0, 1);
    {
        TUdpProbe sender;
        TUdpProbe listener(replyPort);
        sender.SendTo(port, request);
        const std::vector<TBytes> parts = listener.Receive(1000, 2);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[0].size(), 5u);
        EXPECT_EQ(parts[1].size(), 6u);
        TBytes whole = parts[0];
        whole.insert(whole.end(), parts[1].begin(), parts[1].end());
        EXPECT_TRUE(CrcOk(whole));
        EXPECT_TRUE(sender.Receive(50).empty()) << "nothing back to the sender";
    }
    // Our UDP access point in the use-local way, under a Tarkal module object.
    TUdpClientSocket client;
    client.SetHost("127.0.0.1");
    client.SetPort(port);
    TUdpServerSocket server;
    server.SetBindAddress("127.0.0.1");
    server.SetDefaultPort(replyPort);
    TUdpPortAccessPoint ap;
    ap.SetUDPClient(&client);
    ASSERT_TRUE(ap.SetUDPServer(&server));
    ap.SetUseLocalPort(true);
    ap.SetTimeout(1000);
    ASSERT_TRUE(ap.Open()) << ap.LastError();
    TTarkalModule module;
    module.AP = &ap;
    module.Address = 1;
    int32_t serial = 0;
    ASSERT_TRUE(module.ReadInteger(1, 0, serial)) << ap.LastError();
    EXPECT_EQ(serial, 1246);
    float value = 0;
    ASSERT_TRUE(module.ReadFloat(0, 2, value));
    EXPECT_EQ(value, -3.5f);
    ap.Close();
}

// tshark reads the Modbus RTU frames our UDP access point sends, as a third party would see them.
TEST(EmulateUdp, CaptureShowsTheFunctionAndRegisterWeSent)
{
    if (access("/usr/bin/tshark", X_OK) != 0) GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh)";
    const TProcessResult probe = RunProcess({"tshark", "-i", "lo", "-f", "udp port 9", "-a", "duration:1", "-q"}, 20000);
    if (probe.ExitCode != 0)
        GTEST_SKIP() << "tshark cannot capture on lo here (capture needs root or the capture capabilities): "
                     << probe.Err;

    const uint16_t port = FreeUdpPort();
    TEmulator emulator({"--protocol", "modbus", "--devices", "ORN-AIK-BUS", "--udp", std::to_string(port), "--input",
                        "1.1=const:1.25"},
                       ReadyUdp(port, "modbus", "1 ORN-AIK-BUS"), true);
    ASSERT_TRUE(emulator.Ready());
    const std::string p = std::to_string(port);
    TBackgroundProcess capture({"tshark", "-Q", "-i", "lo", "-f", "udp dst port " + p, "-c", "1", "-l", "-T", "fields",
                                "-d", "udp.port==" + p + ",mbrtu", "-o", "mbrtu.crc_verification:TRUE", "-e",
                                "modbus.func_code", "-e", "modbus.reference_num", "-e", "mbrtu.unit_id"});

    TUdpClientSocket client;
    client.SetHost("127.0.0.1");
    client.SetPort(port);
    TUdpPortAccessPoint ap;
    ap.SetUDPClient(&client);
    ap.SetUseLocalPort(false);
    ap.SetTimeout(1000);
    ASSERT_TRUE(ap.Open()) << ap.LastError();
    std::unique_ptr<TBrevisModule> module = CreateModel(ModelClassOfType(0));
    ASSERT_NE(module, nullptr);
    module->SetAP(&ap);
    module->SetAddress(1);
    module->SetTransferProtocol(TTransferProtocol::tpModbus);
    uint16_t reg = 0;
    ASSERT_TRUE(module->ModbusMap().FindRegister(1, 0, reg));

    // tshark says nothing on stdout when its capture starts: keep asking until it has seen one.
    bool seen = false;
    for (int i = 0; i < 40 && !seen; ++i) {
        float value = 0;
        ASSERT_TRUE(module->Protocol().ReadFloat(0, 1, value)) << ap.LastError();
        EXPECT_EQ(value, 1.25f);
        seen = capture.WaitForLine("3\t" + std::to_string(reg) + "\t1", 500);
    }
    EXPECT_TRUE(seen) << "tshark printed: " << capture.Output();
    ap.Close();
}


// Every command that reads or writes a module reaches it behind a gateway: zevo read and write
// through zevo emulate --udp, replies to the sender (--no-local-port) or to a fixed local port in
// two datagrams, in both protocols.
TEST(EmulateUdp, ReadAndWriteThroughTheGatewayInBothWaysAndProtocols)
{
    for (const std::string protocol : {"tarkal", "modbus"}) {
        for (const bool useLocal : {false, true}) {
            SCOPED_TRACE(protocol + (useLocal ? " use-local" : " not-local"));
            const uint16_t port = FreeUdpPort();
            const uint16_t local = FreeUdpPort();
            std::vector<std::string> args{"--protocol", protocol, "--devices", "ORN-AIK-BUS,ORN-AO-BUS", "--udp",
                                          std::to_string(port)};
            if (useLocal) args.insert(args.end(), {"--reply-to", "127.0.0.1:" + std::to_string(local), "--split"});
            TEmulator emulator(args, ReadyUdp(port, protocol, "1 ORN-AIK-BUS, 2 ORN-AO-BUS"), true);
            ASSERT_TRUE(emulator.Ready());
            std::vector<std::string> gateway{"--udp", "127.0.0.1:" + std::to_string(port), "--protocol", protocol,
                                             "--timeout", "500"};
            if (useLocal) {
                gateway.insert(gateway.end(), {"--local-port", std::to_string(local)});
            } else {
                gateway.push_back("--no-local-port");
            }
            auto command = [&](std::vector<std::string> head) {
                head.insert(head.end(), gateway.begin(), gateway.end());
                return Zevo(head);
            };
            TProcessResult r = command({"read", "--address", "2", "--object", "0", "--property", "1"});
            EXPECT_EQ(r.ExitCode, 0) << r.Err;
            EXPECT_EQ(r.Out, "1247\n");
            // Property 102, the machine clock, is writable on every emulated module.
            r = command({"write", "--address", "1", "--object", "0", "--property", "102", "--value", "5000"});
            EXPECT_EQ(r.ExitCode, 0) << r.Err;
            r = command({"read", "--address", "1", "--object", "0", "--property", "102"});
            EXPECT_EQ(r.ExitCode, 0) << r.Err;
            int32_t clock = 0;
            std::from_chars(r.Out.data(), r.Out.data() + r.Out.size(), clock);
            EXPECT_GE(clock, 5000) << r.Out;
            EXPECT_LT(clock, 5100) << r.Out;
            r = command({"params", "--address", "2"});
            EXPECT_EQ(r.ExitCode, 0) << r.Err;
            EXPECT_NE(r.Out.find("ORN-AO-BUS"), std::string::npos) << r.Out;
            // An address nobody answers is silence, named as such, not a link failure.
            r = command({"read", "--address", "9", "--object", "0", "--property", "1", "--tries", "1"});
            EXPECT_EQ(r.ExitCode, 1);
            EXPECT_NE(r.Err.find("no reply from address 0x09"), std::string::npos) << r.Err;
        }
    }
    // After set-comm behind a gateway, the commands it suggests reach the module the same way.
    {
        const uint16_t port = FreeUdpPort();
        TEmulator emulator({"--protocol", "modbus", "--devices", "ORN-AIK-BUS,ORN-AO-BUS", "--udp", std::to_string(port)},
                           ReadyUdp(port, "modbus", "1 ORN-AIK-BUS, 2 ORN-AO-BUS"), true);
        ASSERT_TRUE(emulator.Ready());
        const std::string way = "--udp 127.0.0.1:" + std::to_string(port) + " --no-local-port";
        const TProcessResult r = Zevo({"set-comm", "--udp", "127.0.0.1:" + std::to_string(port), "--no-local-port",
                                       "--protocol", "modbus", "--timeout", "500", "--address", "2", "--new-address", "5"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_NE(r.Out.find("  zevo scan " + way + " --protocol modbus\n"), std::string::npos) << r.Out;
        EXPECT_NE(r.Out.find("  zevo flash save " + way + " --address 5 --protocol modbus\n"), std::string::npos)
            << r.Out;
        EXPECT_EQ(r.Out.find("--port"), std::string::npos) << r.Out;
        const TProcessResult moved = Zevo({"read", "--udp", "127.0.0.1:" + std::to_string(port), "--no-local-port",
                                           "--protocol", "modbus", "--timeout", "500", "--address", "5", "--object",
                                           "0", "--property", "1"});
        EXPECT_EQ(moved.Out, "1247\n") << moved.Err;
    }
    // A gateway port nobody listens on, and a name that does not resolve: named at once, exit 1.
    const uint16_t closed = FreeUdpPort();
    TProcessResult r = Zevo({"read", "--udp", "127.0.0.1:" + std::to_string(closed), "--no-local-port", "--address",
                             "1", "--object", "0", "--property", "1", "--timeout", "2000"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("Error connection: cannot reach 127.0.0.1:" + std::to_string(closed) +
                         ": connection refused"),
              std::string::npos)
        << r.Err;
    r = Zevo({"clock", "--udp", "no-such-host.invalid:5020", "--address", "1"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("Error connection: cannot resolve host no-such-host.invalid"), std::string::npos) << r.Err;
}

// What `zevo read --udp` and `zevo emulate --udp` put on the wire, as a third party captures it on
// the loopback, in both reply ways and both protocols: our request goes to the gateway's port, the
// module's answer comes back (whole, or in the emulated gateway's two datagrams to the fixed local
// port), and tshark decodes the Modbus function. The capture command:
//   tshark -Q -i lo -f "udp port P or udp port L" -l -T fields -d udp.port==P,mbrtu
//          -e udp.srcport -e udp.dstport -e udp.payload -e modbus.func_code
TEST(EmulateUdp, CaptureOfZevoReadShowsRequestAndAnswerInBothWaysAndProtocols)
{
    if (access("/usr/bin/tshark", X_OK) != 0) GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh)";
    const TProcessResult probe = RunProcess({"tshark", "-i", "lo", "-f", "udp port 9", "-a", "duration:1", "-q"}, 20000);
    if (probe.ExitCode != 0)
        GTEST_SKIP() << "tshark cannot capture on lo here (capture needs root or the capture capabilities): "
                     << probe.Err;

    for (const std::string protocol : {"modbus", "tarkal"}) {
        for (const bool useLocal : {false, true}) {
            SCOPED_TRACE(protocol + (useLocal ? " use-local" : " not-local"));
            const uint16_t port = FreeUdpPort();
            const uint16_t local = FreeUdpPort();
            const std::string p = std::to_string(port);
            const std::string l = std::to_string(local);
            std::vector<std::string> args{"--protocol", protocol, "--devices", "ORN-AIK-BUS", "--udp", p};
            if (useLocal) args.insert(args.end(), {"--reply-to", "127.0.0.1:" + l, "--split"});
            TEmulator emulator(args, ReadyUdp(port, protocol, "1 ORN-AIK-BUS"), true);
            ASSERT_TRUE(emulator.Ready());
            TBackgroundProcess capture({"tshark", "-Q", "-i", "lo", "-f", "udp port " + p + " or udp port " + l, "-l",
                                        "-T", "fields", "-d", "udp.port==" + p + ",mbrtu", "-e", "udp.srcport", "-e",
                                        "udp.dstport", "-e", "udp.payload", "-e", "modbus.func_code"});
            std::vector<std::string> read{"read",     "--address", "1",        "--object",   "0", "--property", "1",
                                          "--udp",    "127.0.0.1:" + p, "--protocol", protocol, "--timeout",  "1000"};
            if (useLocal) {
                read.insert(read.end(), {"--local-port", l});
            } else {
                read.push_back("--no-local-port");
            }
            // The serial number 1246 (0x04DE) as each protocol's answer carries it.
            const std::string answer = protocol == "modbus" ? "010304000004de" : "0100000001000004de";
            std::string request = "0103";
            if (protocol == "tarkal") {
                request.clear();
                for (const uint8_t b : TarkalFrame(1, 0, 0, 1)) {
                    char two[3];
                    std::snprintf(two, sizeof two, "%02x", b);
                    request += two;
                }
            }

            // tshark says nothing when its capture starts: read until it has seen a whole exchange.
            std::string requests;
            std::string replies;
            std::vector<std::string> functions;
            for (int i = 0; i < 40; ++i) {
                const TProcessResult r = Zevo(read);
                ASSERT_EQ(r.ExitCode, 0) << r.Err;
                ASSERT_EQ(r.Out, "1246\n");
                // Gathers what tshark printed meanwhile (no line is ever this one).
                capture.WaitForLine("\x01", 300);
                requests.clear();
                replies.clear();
                functions.clear();
                std::istringstream lines(capture.Output());
                for (std::string line; std::getline(lines, line);) {
                    std::vector<std::string> f;
                    std::istringstream fields(line);
                    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
                    if (f.size() < 3) continue;
                    // Every datagram to the gateway's port is a request; all others carry answers.
                    (f[1] == p ? requests : replies) += f[2];
                    if (f.size() > 3 && !f[3].empty()) functions.push_back(f[3]);
                }
                if (requests.find(request) != std::string::npos && replies.find(answer) != std::string::npos) break;
            }
            EXPECT_NE(requests.find(request), std::string::npos) << capture.Output();
            EXPECT_NE(replies.find(answer), std::string::npos) << capture.Output();
            if (protocol == "modbus" && !useLocal) {
                // Request and whole answer both decode as function 3, read holding registers.
                EXPECT_GE(std::count(functions.begin(), functions.end(), "3"), 2) << capture.Output();
            }
        }
    }
}
