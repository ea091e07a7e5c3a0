// The serial scan on an in-memory line of scripted modules, each answering only at its own rate.
// A fake clock runs every time-out and pause without sleeping.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "localization/app_localization.h"
#include "options/admin_options.h"
#include "platform/memory_serial_port.h"
#include "registry/bus_scan.h"
#include "tests/support/module_bus.h"

namespace zevo {
namespace {

using test::TModuleBus;
using test::TScriptedModule;

// What a window would show: the device list rows, the status bar and the message boxes.
class TRecordingView final : public TConnectionView {
public:
    void SetColumns(const std::vector<TListColumn>& columns) override { Columns = columns; }
    void SetColumnWidth(int index, int width) override { Columns.at(static_cast<size_t>(index)).Width = width; }
    int ListClientWidth() const override { return 900; }
    void ClearRows() override { Rows.clear(); }
    void AddRow(int icon, const std::vector<std::string>& cells) override
    {
        Icons.push_back(icon);
        Rows.push_back(cells);
    }
    void SetStatusPanels(const std::vector<TStatusPanel>& panels) override
    {
        Panels.clear();
        for (const auto& p : panels) Panels.push_back(p.Text);
    }
    void SetStatusText(int panel, const std::string& text) override { Panels.at(static_cast<size_t>(panel)) = text; }
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }

    std::vector<TListColumn> Columns;
    std::vector<std::vector<std::string>> Rows;
    std::vector<int> Icons;
    std::vector<std::string> Panels;
    std::vector<std::string> Messages;
};

// The front end's events: whatever the test hooks in, run between attempts.
class THookPump final : public TEventPump {
public:
    void ProcessMessages() override
    {
        if (Hook) Hook();
    }
    std::function<void()> Hook;
};

class BusScanTest : public ::testing::Test {
protected:
    BusScanTest()
        : Bus(MakePort(), Clock, Pump), Connection(View, Targets, Options, Bus, AP, Pump)
    {
        FillDeviceRegister(Register, lidEnglish);
        AP.SetBus(&Bus);
        Bus.SetTryCount(0);
        // Every open of the port, with the rate it opened at.
        Bus.OnChangeStatus = [this] {
            if (Bus.PortOpened()) Opens.push_back(Bus.BaudRateValue());
        };
        Connection.PortName = "line";
        Connection.Activate();
    }

    std::unique_ptr<TSerialPort> MakePort()
    {
        auto port = std::make_unique<TMemorySerialPort>(&Clock);
        Port = port.get();
        Port->OnWrite = [this](const std::vector<uint8_t>& block) {
            Port->Inject(Line.Answer(block.data(), block.size(), Port->Settings.BaudRate), 2);
        };
        return port;
    }

    // A module of a known model (ORN-AIK8-BUS) with its serial number and settings word.
    TScriptedModule& AddModule(uint8_t address, int32_t serial, uint32_t rate = 0, uint32_t model = 1,
                               uint32_t settings = 0)
    {
        TScriptedModule& m = Line.Add(address, rate);
        m.SetValue(0, 0, static_cast<int32_t>(model));
        m.SetValue(0, 1, serial);
        m.SetValue(0, 2, 0xFF);
        m.SetValue(0, 3, static_cast<int32_t>(settings ? settings : 0x00010600u | address));
        return m;
    }

    TBusScan& Connect()
    {
        EXPECT_TRUE(Connection.Connect());
        Opens.clear();
        TBusScan& scan = Connection.Scan();
        scan.Prepare();
        scan.OnAddressText = [this](const std::string& text) { Addresses.push_back(text); };
        scan.OnRateText = [this](const std::string& text) { Rates.push_back(text); };
        scan.OnMessage = [this](const std::string& text) { View.ShowMessage(text); };
        return scan;
    }

    // (address, rate) of every identification, in order: each starts with a read of property 0
    // (sent twice where nobody answers, as the access point tries twice).
    std::vector<std::pair<int, uint32_t>> Identifications() const
    {
        std::vector<std::pair<int, uint32_t>> seen;
        for (const auto& r : Line.Requests()) {
            const std::pair<int, uint32_t> attempt{r.Frame[0], r.Rate};
            if (Line.Addresses(r.Frame, 0, false) && (seen.empty() || seen.back() != attempt)) seen.push_back(attempt);
        }
        return seen;
    }

    std::vector<int> ListedAddresses() const
    {
        std::vector<int> addresses;
        for (int i = 0; i < Devices.Count(); ++i) addresses.push_back(Devices.Items(i)->Address);
        return addresses;
    }

    TFakeClock Clock;
    THookPump Pump;
    TModuleBus Line{true};
    TMemorySerialPort* Port = nullptr;
    TPowerRsBus Bus;
    TComPortAccessPoint AP;
    TTarkalModule Module{Clock};
    TDevicePropsList Devices;
    TDeviceRegister Register;
    TConnectionTargets Targets{&Module, &Devices, &Register, nullptr};
    TComPortAPOptions Options;
    TRecordingView View;
    TComPortConnection Connection;
    std::vector<uint32_t> Opens;
    std::vector<std::string> Addresses;
    std::vector<std::string> Rates;
};

TEST(RateSet, CodesNamesAndMask)
{
    TRateSet rates;
    EXPECT_EQ(rates.Codes[0], 4);
    EXPECT_EQ(rates.Codes[16], 20);
    EXPECT_EQ(rates.EnabledCount(), 0);
    EXPECT_EQ(rates.CodeAt(0), 7);  // nothing enabled: 9600 bit/s
    rates.SetMask(0x20A | 0xFFF00000u);  // bits above 19 are not part of the mask
    EXPECT_EQ(rates.EnabledCount(), 3);
    EXPECT_EQ(rates.CodeAt(0), 5);
    EXPECT_EQ(rates.CodeAt(2), 13);
    EXPECT_EQ(rates.CodeAt(3), 7);
    EXPECT_EQ(rates.CodeAt(-1), 7);
    EXPECT_EQ(TRateSet::NameOf(4), "br1200");
    EXPECT_EQ(TRateSet::NameOf(13), "br115200");
    EXPECT_EQ(TRateSet::NameOf(14), "");
    EXPECT_EQ(TRateSet::NameOf(3), "");
}

TEST_F(BusScanTest, ByAddressesFindsEachModuleOnceInAddressOrder)
{
    AddModule(3, 3003);
    AddModule(1, 1001, 0, 2);
    AddModule(6, 6006, 19200);  // another rate: not heard at 9600
    TBusScan& scan = Connect();
    scan.StopText = "7";
    ASSERT_TRUE(scan.Start(false));

    EXPECT_EQ(ListedAddresses(), (std::vector<int>{1, 3}));
    ASSERT_EQ(View.Rows.size(), 2u);
    EXPECT_EQ(View.Rows[0], (std::vector<std::string>{"0x01 (1)", "br9600", "Modbus RTU", "ORN-AO-BUS", "1001"}));
    EXPECT_EQ(View.Rows[1], (std::vector<std::string>{"0x03 (3)", "br9600", "Modbus RTU", "ORN-AIK8-BUS", "3003"}));
    EXPECT_EQ(Devices.Items(1)->ListIndex, 1);
    EXPECT_EQ(Devices.Items(1)->BaudRate, 7);
    EXPECT_EQ(Devices.Items(1)->ByteOrder, 0);
    EXPECT_EQ(Identifications().size(), 7u);  // one per address
    EXPECT_EQ(Addresses.back(), "0x07 (7)");
    EXPECT_FALSE(scan.FoundAny());  // "Search all devices" leaves the window open
    EXPECT_FALSE(scan.ScanActive());
}

TEST_F(BusScanTest, FoundDeviceRulesOfTheList)
{
    AddModule(1, 5000);
    AddModule(2, 5000);                                // the same serial number again: dropped
    AddModule(3, 7000, 0, 70);                         // a named model the register does not know
    AddModule(4, 8000, 0, 0x1234);                     // no model name: skipped
    AddModule(5, 9000, 0, 0x00050001, 0x50000605);     // extension bits; stop-bit field 5
    AddModule(6, 9100, 0, 1, 0x20000606);              // stop-bit field 2
    TBusScan& scan = Connect();
    scan.StopText = "6";
    ASSERT_TRUE(scan.Start(false));

    EXPECT_EQ(ListedAddresses(), (std::vector<int>{1, 3, 5, 6}));
    EXPECT_EQ(Devices.Items(1)->Name, "Device not supported");
    EXPECT_EQ(View.Icons[1], 0);
    EXPECT_EQ(Devices.Items(2)->Name, "ORN-AIK8-BUS");
    EXPECT_EQ(Devices.Items(2)->TypeExtension, 5);
    EXPECT_EQ(Devices.Items(2)->StopBits, 0);
    EXPECT_EQ(Devices.Items(3)->StopBits, 2);
    EXPECT_EQ(View.Rows.size(), 4u);
}

TEST_F(BusScanTest, ModuleFailingAnIdentificationReadIsSkipped)
{
    AddModule(1, 1001).SetFault(TScriptedModule::TFault::BadCrc);
    AddModule(2, 2002);
    Line.Silence(2, 2);
    AddModule(3, 3003);
    Line.Silence(3, 160);  // not asked by the serial scan
    TBusScan& scan = Connect();
    scan.StopText = "3";
    TFoundDevice found;
    EXPECT_FALSE(scan.Identify(2, 7, 1, found));
    ASSERT_TRUE(scan.Start(false));
    EXPECT_EQ(ListedAddresses(), (std::vector<int>{3}));
}

TEST_F(BusScanTest, TwoRatesAlternatePerAddressAndSwitchOnlyWhenTheRateChanges)
{
    AddModule(2, 2002, 19200);
    TBusScan& scan = Connect();
    scan.StopText = "3";
    scan.CheckRate(3, true);  // 9600, the line's own rate
    scan.CheckRate(5, true);  // 19200
    ASSERT_TRUE(scan.Start(false));

    EXPECT_EQ(Identifications(), (std::vector<std::pair<int, uint32_t>>{
                                     {1, 9600}, {1, 19200}, {2, 9600}, {2, 19200}, {3, 9600}, {3, 19200}}));
    // The line's own rate costs no reopening; each try at 19200 opens there and back again.
    EXPECT_EQ(Opens, (std::vector<uint32_t>{19200, 9600, 19200, 9600, 19200, 9600}));
    EXPECT_EQ(Rates, (std::vector<std::string>{"br9600", "br19200", "br9600", "br19200", "br9600", "br19200"}));
    ASSERT_EQ(Devices.Count(), 1);
    EXPECT_EQ(Devices.Items(0)->BaudRate, 9);
    EXPECT_EQ(Bus.BaudRateValue(), 9600u);
}

TEST_F(BusScanTest, WithoutACheckedRateTheLineRateIsScanned)
{
    struct Case {
        int RateID;          // the options' rate: code - 1
        uint32_t Scanned;    // bit/s the scan used
        int Box;             // the box the scan checked
    };
    const Case cases[] = {
        {6, 9600, 3},
        {8, 19200, 5},
        {12, 115200, 9},
        {14, 9600, 3},  // 230400: no box, the line goes to 9600
        {0, 9600, 3},   // 110: no box either
    };
    for (const Case& c : cases) {
        Connection.Disconnect();
        Options.SetRateID(c.RateID);
        TBusScan& scan = Connect();
        scan.CheckRate(10, true);  // 153600 bit/s: a disabled box never counts
        scan.StopText = "1";
        ASSERT_TRUE(scan.Start(false));
        EXPECT_TRUE(scan.RateChecked(c.Box)) << c.RateID;
        EXPECT_EQ(scan.RateSet().EnabledCount(), 1) << c.RateID;
        EXPECT_EQ(Identifications().back().second, c.Scanned) << c.RateID;
    }
}

TEST_F(BusScanTest, SearchFirstDeviceStopsAtTheFirst)
{
    AddModule(2, 2002);
    AddModule(4, 4004);
    TBusScan& scan = Connect();
    ASSERT_TRUE(scan.Start(true));
    EXPECT_EQ(ListedAddresses(), (std::vector<int>{2}));
    EXPECT_TRUE(scan.FoundAny());
    EXPECT_EQ(Identifications().back().first, 2);
}

TEST_F(BusScanTest, StopEndsTheScanBetweenAttempts)
{
    AddModule(5, 5005);
    TBusScan& scan = Connect();
    std::vector<bool> states;
    scan.OnStateChange = [&](bool scanning) { states.push_back(scanning); };
    // The "Stop" button, handled while the scan lets the window process its events.
    Pump.Hook = [&] {
        if (!Identifications().empty() && Identifications().back().first == 3) scan.Stop();
    };
    ASSERT_TRUE(scan.Start(false));
    EXPECT_EQ(Identifications().back().first, 3);
    EXPECT_EQ(Devices.Count(), 0);
    EXPECT_FALSE(scan.FoundAny());
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

// The pause after an attempt is 20 ms of quiet line counted from when the attempt ended there: the
// moment a silent module's time-out ran out (not the moment the waiting thread noticed it), or the
// moment the last reply came. Never less, so the line is never asked sooner than that.
TEST_F(BusScanTest, ThePauseCountsFromTheEndOfTheAttemptOnTheLine)
{
    AddModule(2, 2002);
    TBusScan& scan = Connect();
    std::vector<std::pair<int, uint64_t>> sent;  // (address, tick) of every request
    auto answer = Port->OnWrite;
    Port->OnWrite = [&](const std::vector<uint8_t>& block) {
        sent.emplace_back(block[0], Clock.TickMs());
        answer(block);
    };
    scan.StopText = "3";
    ASSERT_TRUE(scan.Start(false));
    ASSERT_EQ(ListedAddresses(), (std::vector<int>{2}));
    const uint64_t timeout = Bus.InputTimeout();
    const auto last = [&](int address) {
        uint64_t tick = 0;
        for (const auto& [a, t] : sent)
            if (a == address) tick = t;
        return tick;
    };
    const auto first = [&](int address) {
        for (const auto& [a, t] : sent)
            if (a == address) return t;
        return uint64_t{0};
    };
    // Address 1 is silent: its second request's time-out, then the pause.
    EXPECT_EQ(first(2) - last(1), timeout + TBusScan::AttemptPauseMs);
    // Address 2 answers 2 ms after each request: its last reply, then the pause.
    EXPECT_EQ(first(3) - last(2), 2 + TBusScan::AttemptPauseMs);
}

TEST_F(BusScanTest, BySpeedsFindsAModuleAloneOnItsLineAtItsRate)
{
    TScriptedModule& m = AddModule(0x11, 1717, 19200);
    m.SetAnswerAll(true);  // alone on its line it answers address 0 too
    TBusScan& scan = Connect();
    ASSERT_TRUE(scan.SetMethod(TScanMethod::smBySpeeds));

    Module.Address = 0;
    EXPECT_EQ(scan.ProbeRate(7), -1);
    EXPECT_EQ(scan.ProbeRate(9) & 0xFF, 0x11);
    EXPECT_EQ(Bus.BaudRateValue(), 9600u);

    ASSERT_TRUE(scan.Start(false));
    ASSERT_EQ(Devices.Count(), 1);
    EXPECT_EQ(Devices.Items(0)->Address, 0x11);
    EXPECT_EQ(Devices.Items(0)->BaudRate, 9);
    EXPECT_EQ(View.Rows[0][0], "0x11 (17)");
    EXPECT_TRUE(scan.FoundAny());
    EXPECT_EQ(Rates, (std::vector<std::string>{"br1200", "br2400", "br4800", "br9600", "br14400", "br19200"}));
    EXPECT_EQ(Addresses, (std::vector<std::string>{"0x00 (0)"}));
}

TEST_F(BusScanTest, BySpeedsOnASilentLineTriesTwelveRates)
{
    TBusScan& scan = Connect();
    scan.SetMethod(TScanMethod::smBySpeeds);
    ASSERT_TRUE(scan.Start(false));
    // 153600 and 230400 bit/s have no name to show.
    EXPECT_EQ(Rates, (std::vector<std::string>{"br1200", "br2400", "br4800", "br9600", "br14400", "br19200",
                                               "br38400", "br56000", "br57600", "br115200", "", ""}));
    EXPECT_FALSE(scan.FoundAny());
    EXPECT_EQ(Bus.BaudRateValue(), 9600u);
}

TEST_F(BusScanTest, BadAddressRangeIsRefusedBeforeAnythingIsSent)
{
    struct Case {
        const char* Start;
        const char* Stop;
        uint8_t Protocol;
    };
    const Case refused[] = {
        {"0", "5", 0}, {"0", "5", 1}, {"5", "4", 1}, {"x", "5", 1}, {"1", "", 1}, {"1", "256", 1}, {"-1", "5", 2},
    };
    TBusScan& scan = Connect();
    bool started = false;
    scan.OnScanStart = [&](TBusScan&) { started = true; };
    for (const Case& c : refused) {
        scan.SetProtocol(c.Protocol);
        scan.StartText = c.Start;
        scan.StopText = c.Stop;
        View.Messages.clear();
        EXPECT_FALSE(scan.Start(false)) << c.Start << ".." << c.Stop;
        EXPECT_EQ(View.Messages, std::vector<std::string>{"Error selecting address range"});
    }
    EXPECT_FALSE(started);
    EXPECT_TRUE(Line.Requests().empty());

    EXPECT_TRUE(ParseAddressRange(" 1", "255", 1));
    EXPECT_TRUE(ParseAddressRange("0x10", "0x1F", 0));
    const auto adlink = ParseAddressRange("0", "0", 2);  // AdLink may start at 0
    ASSERT_TRUE(adlink);
    EXPECT_EQ(adlink->Last, 0);
}

TEST(AddressRange, ARefusalNamesTheBoundAtFaultAndItsRange)
{
    const struct {
        const char* Start;
        const char* Stop;
        uint8_t Protocol;
        std::string Problem;
    } cases[] = {
        {"1", "255", 1, ""},
        {"0", "3", 2, ""},
        {"1", "300", 0, "to 300: the last address must be from 1 to 255"},
        {"1", "0x100", 1, "to 0x100: the last address must be from 1 to 255"},
        {"0", "5", 1, "from 0: the first address must be from 1 to 255 (address 0 reaches every module at once)"},
        {"-1", "5", 2, "from -1: the first address must be from 0 to 255"},
        {"x", "5", 0, "from 'x' is not a number (decimal, or hex after 0x)"},
        {"1", "", 0, "to '' is not a number (decimal, or hex after 0x)"},
        {"9", "3", 0, "to 3 is below from 9"},
        {"0", "300", 1, "from 0: the first address must be from 1 to 255 (address 0 reaches every module at once)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Start) + ".." + c.Stop);
        EXPECT_EQ(AddressRangeProblem(c.Start, c.Stop, c.Protocol, "from", "to"), c.Problem);
        // The words and the verdict never disagree.
        EXPECT_EQ(ParseAddressRange(c.Start, c.Stop, c.Protocol).has_value(), c.Problem.empty());
    }
}

TEST_F(BusScanTest, AdLinkFixesTheMethodAndFailsEveryRequestAtOnce)
{
    AddModule(1, 1001);
    TBusScan& scan = Connect();
    scan.SetMethod(TScanMethod::smBySpeeds);
    scan.SetProtocol(2);
    EXPECT_EQ(scan.Method(), TScanMethod::smByAddresses);
    EXPECT_FALSE(scan.MethodEnabled());
    EXPECT_FALSE(scan.SetMethod(TScanMethod::smBySpeeds));
    scan.StartText = "0";
    scan.StopText = "2";
    ASSERT_TRUE(scan.Start(false));
    EXPECT_EQ(Addresses.back(), "0x02 (2)");
    EXPECT_TRUE(Line.Requests().empty());
    EXPECT_EQ(Devices.Count(), 0);
}

TEST_F(BusScanTest, ParityIsTheBusParityAtTheTime)
{
    AddModule(1, 1001);
    TBusScan& scan = Connect();
    EXPECT_EQ(scan.Parity(), 0);
    scan.SetParity(2);
    EXPECT_EQ(Bus.Parity(), TParity::ptEVEN);
    scan.StopText = "1";
    ASSERT_TRUE(scan.Start(false));
    ASSERT_EQ(Devices.Count(), 1);
    EXPECT_EQ(Devices.Items(0)->Parity, 2);
}

TEST_F(BusScanTest, ConnectShowsThePortAndScanStartEmptiesTheList)
{
    // Before connecting the panels name the line the connection will open, and that it is closed.
    EXPECT_EQ(View.Panels, (std::vector<std::string>{"Port", "line", "Baud rate", "br9600", "State", "Disconnected", ""}));
    EXPECT_EQ(View.Columns[3].Width, 900 - 221 - 100 - 150 - 140 - 120);
    AddModule(1, 1001);
    TBusScan& scan = Connect();
    EXPECT_EQ(View.Panels[1], "line");
    EXPECT_EQ(View.Panels[3], "br9600");
    EXPECT_EQ(View.Panels[5], "Connected");
    EXPECT_EQ(Targets.CurrentAccessPoint, &AP);
    scan.StopText = "1";
    scan.Start(false);
    scan.Start(false);  // a new scan starts from an empty list
    EXPECT_EQ(Devices.Count(), 1);
    EXPECT_EQ(View.Rows.size(), 1u);

    Connection.Disconnect();
    EXPECT_FALSE(Connection.IsConnected());
    EXPECT_EQ(View.Panels[5], "Disconnected");
    Port->FailOpen = true;
    EXPECT_FALSE(Connection.Connect());
    // The message names the port (and the reason, when the port gave one).
    EXPECT_EQ(View.Messages.back().rfind("COM port connection error: line", 0), 0u) << View.Messages.back();
    EXPECT_EQ(View.Panels[1], "line");
    EXPECT_EQ(View.Panels[5], "Disconnected");
}

TEST_F(BusScanTest, APortThatDoesNotReopenEndsTheScan)
{
    TBusScan& scan = Connect();
    scan.CheckRate(5, true);
    Port->FailOpen = true;
    ASSERT_TRUE(scan.Start(false));
    EXPECT_EQ(Addresses, (std::vector<std::string>{"0x01 (1)"}));
    ASSERT_EQ(View.Messages.size(), 1u);
    EXPECT_EQ(View.Messages[0].rfind("COM port connection error", 0), 0u) << View.Messages[0];
}

}  // namespace
}  // namespace zevo
