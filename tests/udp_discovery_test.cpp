// The UDP scan against a gateway stand-in on the loopback interface, in both ways a gateway can
// reply. One thread: the gateway answers from the event pump the waiting access point calls, and a
// fake clock moves a millisecond per pump call, so time-outs and pauses are counted, not slept.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <tuple>
#include <vector>

#include "localization/app_localization.h"
#include "options/admin_options.h"
#include "platform/udp_socket.h"
#include "registry/udp_discovery.h"
#include "tests/support/udp_gateway.h"

namespace zevo {
namespace {

using test::TModuleBus;
using test::TScriptedModule;
using test::TUdpGateway;

class TRecordingView final : public TConnectionView {
public:
    void SetColumns(const std::vector<TListColumn>& columns) override { Columns = columns; }
    void SetColumnWidth(int index, int width) override { Columns.at(static_cast<size_t>(index)).Width = width; }
    void ClearRows() override { Rows.clear(); }
    void AddRow(int, const std::vector<std::string>& cells) override { Rows.push_back(cells); }
    void SetStatusPanels(const std::vector<TStatusPanel>& panels) override
    {
        Panels.clear();
        for (const auto& p : panels) Panels.push_back(p.Text);
    }
    void SetStatusText(int panel, const std::string& text) override { Panels.at(static_cast<size_t>(panel)) = text; }
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }

    std::vector<TListColumn> Columns;
    std::vector<std::vector<std::string>> Rows;
    std::vector<std::string> Panels;
    std::vector<std::string> Messages;
};

class TGatewayPump final : public TEventPump {
public:
    TGatewayPump(TUdpGateway& gateway, TFakeClock& clock) : FGateway(gateway), FClock(clock) {}
    void ProcessMessages() override
    {
        FGateway.Serve();
        FClock.Advance(1);
    }
    // A wait under the fake clock: the gateway answers, a millisecond passes, and the descriptor
    // is looked at without blocking.
    bool WaitReadable(int fd, uint64_t) override
    {
        ProcessMessages();
        return fd >= 0 && PollReadableUs(fd, 0);
    }

private:
    TUdpGateway& FGateway;
    TFakeClock& FClock;
};

// Parameters: the gateway replies to a fixed local port (split in two datagrams) or to the sender;
// Modbus RTU or Tarkal.
class UdpDiscoveryTest : public ::testing::TestWithParam<std::tuple<bool, bool>> {
protected:
    bool UseLocal() const { return std::get<0>(GetParam()); }
    bool Modbus() const { return std::get<1>(GetParam()); }

    UdpDiscoveryTest()
        : Line(Modbus()), Gateway(Line), Pump(Gateway, Clock), AP(Clock, Pump),
          Connection(View, Targets, Options, AP, Client, Server, Pump)
    {
        FillDeviceRegister(Register, lidEnglish);
        AP.SetUDPClient(&Client);
        AP.SetUDPServer(&Server);
        Options.SetHost("127.0.0.1");
        Options.SetRemoutePort(Gateway.Port());
        Options.SetUseLocalPort(UseLocal());
        Options.SetLocalPort(test::FreeUdpPort());
        Options.SetTimeout(20);
        Connection.Activate();
    }

    TScriptedModule& AddModule(uint8_t address, int32_t serial, uint32_t model = 1, uint32_t settings = 0x20050611)
    {
        TScriptedModule& m = Line.Add(address);
        m.SetValue(0, 0, static_cast<int32_t>(model));
        m.SetValue(0, 1, serial);
        m.SetValue(0, 2, 0x3);
        m.SetValue(0, 3, static_cast<int32_t>(settings));
        return m;
    }

    TUdpDiscovery& Connect()
    {
        EXPECT_TRUE(Connection.Connect()) << AP.LastError();
        if (UseLocal()) {
            Gateway.ReplyPort = Server.BoundPort();
            Gateway.SplitReplies = true;
        }
        TUdpDiscovery& scan = Connection.Scan();
        scan.Prepare();
        scan.SetProtocol(Modbus() ? 1 : 0);
        scan.OnAddressText = [this](const std::string& text) { Addresses.push_back(text); };
        scan.OnMessage = [this](const std::string& text) { View.ShowMessage(text); };
        return scan;
    }

    TFakeClock Clock;
    TModuleBus Line;
    TUdpGateway Gateway;
    TGatewayPump Pump;
    TUdpClientSocket Client;
    TUdpServerSocket Server;
    TUdpPortAccessPoint AP;
    TTarkalModule Module{Clock};
    TDevicePropsList Devices;
    TDeviceRegister Register;
    TConnectionTargets Targets{&Module, &Devices, &Register, nullptr};
    TUdpPortAPOptions Options;
    TRecordingView View;
    TUdpPortConnection Connection;
    std::vector<std::string> Addresses;
};

TEST_P(UdpDiscoveryTest, FindsTheAnsweringModulesWithTheirOwnSettings)
{
    ASSERT_TRUE(Gateway.Ok());
    AddModule(2, 500).SetValue(0, 160, 3);
    Line.Silence(2, 101);
    AddModule(3, 600, 0x1234, 0x14000A05).SetValue(0, 101, 7);  // unknown model: listed all the same
    Line.Silence(3, 160);
    AddModule(5, 800).SetValue(0, 160, 9);  // beyond the eight orders
    AddModule(6, 900);
    Line.Silence(6, 2);  // a module failing one of properties 0..3 is skipped
    TUdpDiscovery& scan = Connect();
    scan.StopText = "7";
    ASSERT_TRUE(scan.Start(false));

    ASSERT_EQ(Devices.Count(), 3);
    const TDeviceProps& a = *Devices.Items(0);
    EXPECT_EQ(a.Address, 2);
    EXPECT_EQ(a.BaudRate, 7);  // 0x20050611: rate field 6
    EXPECT_EQ(a.Parity, 0);
    EXPECT_EQ(a.StopBits, 2);
    EXPECT_EQ(a.Protocol, Modbus() ? 1 : 0);  // the protocol scanned with, not the word's field 5
    EXPECT_EQ(a.ByteOrder, 3);
    EXPECT_EQ(a.ResponseTimeout, 0);
    EXPECT_EQ(a.Name, "ORN-AIK8-BUS");
    const TDeviceProps& b = *Devices.Items(1);
    EXPECT_EQ(b.Name, "Device not supported");
    EXPECT_EQ(b.ByteOrder, 8);
    EXPECT_EQ(b.ResponseTimeout, 7);
    EXPECT_EQ(b.BaudRate, 11);  // rate field 10
    EXPECT_EQ(b.Parity, 4);
    EXPECT_EQ(b.StopBits, 1);
    EXPECT_EQ(Devices.Items(2)->ByteOrder, 8);
    ASSERT_EQ(View.Rows.size(), 3u);
    EXPECT_EQ(View.Rows[0], (std::vector<std::string>{"0x02", Modbus() ? "Modbus RTU" : "Tarkal", "ORN-AIK8-BUS", "500"}));
    EXPECT_EQ(Addresses.back(), "0x07");
    EXPECT_FALSE(scan.FoundAny());
}

TEST_P(UdpDiscoveryTest, SearchFirstDeviceStopsAtTheFirstAnsweringAddress)
{
    AddModule(4, 400);
    AddModule(6, 600);
    TUdpDiscovery& scan = Connect();
    ASSERT_TRUE(scan.Start(true));
    EXPECT_TRUE(scan.FoundAny());
    ASSERT_EQ(Devices.Count(), 1);
    EXPECT_EQ(Devices.Items(0)->Address, 4);
    EXPECT_EQ(Addresses.back(), "0x04");
}

TEST_P(UdpDiscoveryTest, StopAndRangeRules)
{
    AddModule(4, 400);
    TUdpDiscovery& scan = Connect();
    scan.StartText = "0";
    EXPECT_FALSE(scan.Start(false));
    EXPECT_EQ(View.Messages, std::vector<std::string>{"Error selecting address range"});
    EXPECT_FALSE(scan.SetProtocol(2));

    scan.StartText = "1";
    scan.OnAddressText = [&](const std::string& text) {
        Addresses.push_back(text);
        if (text == "0x03") scan.Stop();
    };
    ASSERT_TRUE(scan.Start(false));
    EXPECT_EQ(Addresses.back(), "0x03");
    EXPECT_EQ(Devices.Count(), 0);
    EXPECT_TRUE(Line.Requests().size() <= 2u * 2u);  // addresses 1 and 2, two tries each
}

// Silent addresses follow each other after their tries and the 20 ms pause of quiet line, counted
// from when the last try's time-out ran out: never sooner, and not later by more than the clock's
// steps (1 ms per look here).
TEST_P(UdpDiscoveryTest, SilentAddressesCostTheirTimeOutsAndTheQuietPause)
{
    TUdpDiscovery& scan = Connect();
    std::vector<std::pair<uint8_t, uint64_t>> sent;
    AP.OnTraffic = [&](const uint8_t* frame, uint16_t, uint8_t direction) {
        if (direction == tdRequest) sent.emplace_back(frame[0], Clock.TickMs());
    };
    scan.StopText = "4";
    ASSERT_TRUE(scan.Start(false));
    ASSERT_FALSE(sent.empty());
    const auto tries = static_cast<uint64_t>(
        std::count_if(sent.begin(), sent.end(), [](const auto& s) { return s.first == 1; }));
    ASSERT_GE(tries, 1u);
    for (uint8_t a = 1; a < 4; ++a) {
        SCOPED_TRACE(a);
        const auto first = [&](uint8_t address) {
            return std::find_if(sent.begin(), sent.end(), [&](const auto& s) { return s.first == address; })->second;
        };
        const uint64_t gap = first(static_cast<uint8_t>(a + 1)) - first(a);
        EXPECT_GE(gap, tries * 20 + 20);
        EXPECT_LE(gap, tries * 21 + 20 + 2);
    }
}

TEST_P(UdpDiscoveryTest, ConnectionStatusAndFailure)
{
    EXPECT_EQ(View.Panels, (std::vector<std::string>{"Host", "", "Remote port", "", "Local port", "", "", ""}));
    EXPECT_EQ(View.Columns.size(), 4u);
    Connect();
    EXPECT_EQ(View.Panels[1], "127.0.0.1");
    EXPECT_EQ(View.Panels[3], std::to_string(Gateway.Port()));
    if (UseLocal()) {
        EXPECT_EQ(View.Panels[5], std::to_string(Options.LocalPort()));
    }
    EXPECT_EQ(View.Panels[6], "Connected");
    EXPECT_EQ(Targets.CurrentAccessPoint, &AP);
    EXPECT_TRUE(Connection.IsConnected());
    Connection.Disconnect();
    EXPECT_FALSE(Connection.IsConnected());
    EXPECT_EQ(View.Panels[6], "");

    // The local port the gateway replies to is taken.
    if (!UseLocal()) return;
    TUdpServerSocket squatter;
    squatter.SetDefaultPort(Options.LocalPort());
    ASSERT_TRUE(squatter.Activate());
    EXPECT_FALSE(Connection.Connect());
    EXPECT_EQ(View.Messages,
              std::vector<std::string>{"Error connection: UDP port " + std::to_string(Options.LocalPort()) +
                                       " is already in use"});
    EXPECT_EQ(View.Panels[1], "");
    EXPECT_EQ(View.Panels[6], "");
}

// A gateway that sends an empty datagram before each reply and every reply twice costs no module.
TEST_P(UdpDiscoveryTest, EmptyAndRepeatedDatagramsCostNoModule)
{
    AddModule(2, 500);
    AddModule(4, 400);
    TUdpDiscovery& scan = Connect();
    Gateway.EmptyDatagramFirst = true;
    Gateway.RepeatReplies = true;
    scan.StopText = "5";
    ASSERT_TRUE(scan.Start(false));
    ASSERT_EQ(Devices.Count(), 2);
    EXPECT_EQ(Devices.Items(0)->SerialNumber, 500);
    EXPECT_EQ(Devices.Items(1)->SerialNumber, 400);
}

// A gateway that cannot be talked to ends the scan at once with its cause named, never as a
// range of silent addresses: a closed gateway port (the ICMP refusal of the first request) and a
// name that does not resolve (refused before anything is sent).
TEST_P(UdpDiscoveryTest, UnreachableGatewayEndsTheScanNamingWhy)
{
    AddModule(2, 500);
    struct TCase {
        const char* Name;
        std::string Host;
        uint16_t Port;
        bool Connects;
        std::string Message;
    };
    const uint16_t closed = test::FreeUdpPort();
    const TCase cases[] = {
        {"closed port", "127.0.0.1", closed, true,
         "Error connection: cannot reach 127.0.0.1:" + std::to_string(closed) +
             ": connection refused (no program listens on that port)"},
        {"unknown host", "no-such-host.invalid", Gateway.Port(), false,
         "Error connection: cannot resolve host no-such-host.invalid"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Connection.Disconnect();
        View.Messages.clear();
        Addresses.clear();
        Options.SetHost(c.Host);
        Options.SetRemoutePort(c.Port);
        ASSERT_EQ(Connection.Connect(), c.Connects) << AP.LastError();
        if (!c.Connects) {
            EXPECT_EQ(View.Messages, std::vector<std::string>{c.Message});
            EXPECT_FALSE(Connection.IsConnected());
            continue;
        }
        TUdpDiscovery& scan = Connection.Scan();
        scan.Prepare();
        scan.SetProtocol(Modbus() ? 1 : 0);
        scan.OnAddressText = [this](const std::string& text) { Addresses.push_back(text); };
        scan.OnMessage = [this](const std::string& text) { View.ShowMessage(text); };
        scan.StopText = "5";
        ASSERT_TRUE(scan.Start(false));
        EXPECT_TRUE(scan.LinkFailed());
        EXPECT_EQ(View.Messages, std::vector<std::string>{c.Message});
        EXPECT_EQ(Addresses, std::vector<std::string>{"0x01"}) << "the scan ends at the first refusal";
        EXPECT_EQ(AP.LastResult().Failure, TExchangeFailure::efConnection);
        EXPECT_EQ(Devices.Count(), 0);
    }
    // The same connection reaches a gateway that listens again.
    Connection.Disconnect();
    Options.SetHost("127.0.0.1");
    Options.SetRemoutePort(Gateway.Port());
    TUdpDiscovery& scan = Connect();
    scan.StopText = "2";
    ASSERT_TRUE(scan.Start(false));
    EXPECT_FALSE(scan.LinkFailed());
    EXPECT_EQ(Devices.Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(ReplyWays, UdpDiscoveryTest, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& p) {
                             return std::string(std::get<0>(p.param) ? "UseLocal" : "NotLocal") +
                                    (std::get<1>(p.param) ? "Modbus" : "Tarkal");
                         });

}  // namespace
}  // namespace zevo
