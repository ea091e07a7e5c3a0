/*
 * Implements the "scan" subcommand, which finds modules either on a serial line or behind a UDP
 * gateway. AddScanCommand fills a shared TScanOptions, and its callback hands the options to Run.
 * Run checks the rates and the address range, then chooses RunSerial or RunUdp. Each runner builds
 * an event loop, an access point, a device register and a connection. It hooks the scan object's
 * text callbacks to a TScanProgress and holds a Ctrl+C guard only while the scan runs. Conclude
 * then prints the count, the JSON and any messages, and picks the exit code. Found rows go to
 * stdout through TCliConnectionView, while progress, trace output and errors go to stderr.
 */
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/line_options.h"
#include "helper/date_time.h"
#include "devices/comm_settings.h"
#include "localization/app_localization.h"
#include "options/admin_options.h"
#include "platform/event_loop.h"
#include "platform/udp_socket.h"
#include "registry/bus_scan.h"
#include "registry/device_props.h"
#include "registry/device_register.h"
#include "registry/udp_discovery.h"
#include "transport/com_port_access_point.h"
#include "transport/power_rs_bus.h"
#include "transport/udp_port_access_point.h"

namespace zevo::cli {

namespace {

using TJson = nlohmann::ordered_json;

// CLI11 writes these fields while parsing, and the defaults here are what --help shows for options
// that capture their default. Run sends the run to UDP whenever Udp is non-empty.
struct TScanOptions {
    std::string Port;
    std::string Udp;
    // -1 means not given: RunUdp sets a local port only when the value is 0 or more.
    int LocalPort = -1;
    bool NoLocalPort = false;
    std::string Protocol = "modbus";
    std::string Method = "addresses";
    std::string From = "1";
    std::string To = "255";
    // Empty means no CheckRate calls, so the scan keeps its own rate selection.
    std::vector<uint32_t> Rates;
    uint32_t Baud = 9600;
    std::string Parity = "none";
    // -1 means not given: a timeout is applied only when it is above 0, so the options object
    // otherwise keeps its default.
    int TimeoutMs = -1;
    int Tries = 2;
    std::string Rts = "toggle";
    bool First = false;
    bool Json = false;
    bool Trace = false;
    std::string LocalAddress;
    int ReplySourcePort = 0;
};

// --trace: every frame the access point sends and takes, on stderr.
void TraceTraffic(TAccessPoint& ap, std::function<std::string()> foreignSender)
{
    // This replaces any earlier OnTraffic handler, and the lambda takes ownership of
    // foreignSender. Each byte is printed as two-digit hex with single spaces between bytes, so
    // {0x01, 0x03} prints as "01 03". Only tdRequest prints TX, and every other direction prints
    // RX.
    ap.OnTraffic = [foreignSender = std::move(foreignSender)](const uint8_t* buffer, uint16_t length,
                                                              uint8_t direction) {
        std::string bytes;
        for (uint16_t i = 0; i < length; ++i) bytes += fmt::format("{}{:02X}", i ? " " : "", buffer[i]);
        std::string note;
        if (direction == tdStrayReply) note = " (stray reply: answers another request, dropped)";
        if (direction == tdForeign) {
            // RunSerial passes no sender function, so on a serial line the note carries no
            // address.
            const std::string from = foreignSender ? foreignSender() : std::string();
            note = " (foreign sender" + (from.empty() ? std::string() : " " + from) + ": not the gateway, dropped)";
        }
        fmt::print(stderr, "{} {} {}{}\n", FormatDateTime("hh:nn:ss.zzz", SystemClock().Now()),
                   direction == tdRequest ? "TX" : "RX", bytes, note);
    };
}

// Maps tarkal to 0, adlink to 2 and adlink-cs to 3, and any other name to 1, which is where
// "modbus" lands. RunUdp accepts only codes 0 and 1.
uint8_t ProtocolCode(const std::string& name)
{
    if (name == "tarkal") return 0;
    if (name == "adlink") return 2;
    if (name == "adlink-cs") return 3;
    return 1;
}

// Searches codes 0 to 4 for the one whose ParityName equals the given text. A name with no match
// falls back to code 0.
uint8_t ParityCode(const std::string& name)
{
    for (uint8_t code = 0; code <= 4; ++code)
        if (ParityName(code) == name) return code;
    return 0;
}

// ---------------------------------------------------------------- Ctrl+C

// The handler only writes to a pipe; the loop reads it between two attempts and stops the scan,
// which then ends as the "Stop" button ends it.
int InterruptPipe[2] = {-1, -1};

// Runs as a signal handler, so it only writes one byte. It saves and restores errno so that the
// interrupted code does not see a value changed by write. The pipe is non-blocking, so a full pipe
// drops the byte instead of blocking.
extern "C" void OnInterrupt(int)
{
    const int saved = errno;
    if (InterruptPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(InterruptPipe[1], &byte, 1);
    }
    errno = saved;
}

class TInterruptGuard {
public:
    TInterruptGuard(TEventLoop& loop, std::function<void()> onInterrupt) : FLoop(loop)
    {
        // If the pipe cannot be made, no handler is installed and FInstalled stays false. Ctrl+C
        // then keeps its earlier behaviour, and the destructor does nothing.
        if (pipe2(InterruptPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        // The earlier action is kept in FPrevious so the destructor can put it back.
        sigaction(SIGINT, &action, &FPrevious);
        FInstalled = true;
        // The callback drains every pending byte before it calls onInterrupt. The non-blocking
        // read ends the loop once the pipe is empty, so several presses in a row lead to one stop
        // per wake.
        FLoop.WatchFd(InterruptPipe[0], [onInterrupt = std::move(onInterrupt)] {
            char bytes[16];
            while (read(InterruptPipe[0], bytes, sizeof bytes) > 0) {
            }
            onInterrupt();
        });
    }
    // The previous handler is restored before the pipe closes. The descriptors are reset to -1, so
    // a late signal finds InterruptPipe[1] below 0 and writes nothing. The pipe is global, so only
    // one guard may be live at a time.
    ~TInterruptGuard()
    {
        if (!FInstalled) return;
        sigaction(SIGINT, &FPrevious, nullptr);
        FLoop.UnwatchFd(InterruptPipe[0]);
        close(InterruptPipe[0]);
        close(InterruptPipe[1]);
        InterruptPipe[0] = InterruptPipe[1] = -1;
    }
    TInterruptGuard(const TInterruptGuard&) = delete;
    TInterruptGuard& operator=(const TInterruptGuard&) = delete;

private:
    TEventLoop& FLoop;
    struct sigaction FPrevious {};
    bool FInstalled = false;
};

// ---------------------------------------------------------------- progress and rows

// The scan window's labels on stderr: a bar redrawn in place on a terminal, an occasional plain
// line otherwise. Found rows go to stdout as they come.
class TScanProgress {
public:
    // The terminal check is made once: on a terminal the bar is redrawn, and otherwise plain lines
    // are printed.
    TScanProgress() : FTerminal(isatty(STDERR_FILENO) == 1) {}

    // The lower bound of 1 keeps Draw from dividing by zero.
    void SetSteps(int steps) { FSteps = std::max(steps, 1); }
    void Address(const std::string& text, int step)
    {
        FAddress = text;
        FStep = step;
        Draw();
    }
    // Each attempt shows its rate after its address: the plain line waits for it.
    void Rate(const std::string& text, int step = -1)
    {
        FRate = text;
        if (step >= 0) FStep = step;
        Draw();
        if (!FTerminal) PlainLine();
    }
    void Found() { ++FFound; }
    void PrintRow(const std::string& line)
    {
        // The bar is erased first so the row does not share a line with it, and then it is redrawn
        // under the row.
        Clear();
        fmt::print(stdout, "{}\n", line);
        std::fflush(stdout);
        Draw();
    }
    // With count false, as after a lost gateway, only the bar is cleared and no total is printed.
    void Finish(bool stopped, bool count = true)
    {
        Clear();
        if (count)
            fmt::print(stderr, "{}{} module{} found\n", stopped ? "scan stopped; " : "", FFound, FFound == 1 ? "" : "s");
    }

private:
    void Draw()
    {
        if (!FTerminal) return;
        constexpr int Width = 24;
        // For example, with 255 steps at step 100 the bar fills 2400 / 255 = 9 of its 24
        // characters. The clamp keeps a step past the end at 24.
        const int filled = std::clamp(FStep * Width / FSteps, 0, Width);
        const std::string bar =
            std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(Width - filled), '-');
        // \r goes back to the start of the line and \x1b[K erases what is left of the old, longer
        // text. The rate is padded to 8 columns so the "found" field stays in place.
        fmt::print(stderr, "\r[{}] {} {:<8} found {}\x1b[K", bar, FAddress, FRate, FFound);
        std::fflush(stderr);
        FDrawn = true;
    }
    // Without a terminal: the first attempt, then one line a second at most.
    void PlainLine()
    {
        const uint64_t now = SystemClock().TickMs();
        // The first call always prints because FLinePrinted starts false. After that, attempts
        // made within 1000 ms of the last line are not shown.
        if (FLinePrinted && now - FLastLine < 1000) return;
        FLinePrinted = true;
        FLastLine = now;
        fmt::print(stderr, "scanning {} {}\n", FAddress, FRate);
    }
    void Clear()
    {
        if (!FTerminal || !FDrawn) return;
        fmt::print(stderr, "\r\x1b[K");
        std::fflush(stderr);
        FDrawn = false;
    }

    bool FTerminal;
    bool FDrawn = false;
    int FSteps = 1;
    int FStep = 0;
    int FFound = 0;
    bool FLinePrinted = false;
    uint64_t FLastLine = 0;
    std::string FAddress;
    std::string FRate;
};

// The device list and status bar of a connection, for a command line.
class TCliConnectionView final : public TConnectionView {
public:
    // With --json, rows is false: modules are still counted for the total, but their rows are not
    // printed.
    TCliConnectionView(TScanProgress& progress, bool rows) : FProgress(progress), FRows(rows) {}

    // Column, layout and status calls have no meaning on a command line and are ignored.
    void SetColumns(const std::vector<TListColumn>&) override {}
    void SetColumnWidth(int, int) override {}
    void ClearRows() override {}
    // The cells are joined with two spaces, and Found is counted even when the row is not printed.
    void AddRow(int, const std::vector<std::string>& cells) override
    {
        FProgress.Found();
        if (!FRows) return;
        std::string line;
        for (const std::string& cell : cells) line += (line.empty() ? "" : "  ") + cell;
        FProgress.PrintRow(line);
    }
    void SetStatusPanels(const std::vector<TStatusPanel>&) override {}
    void SetStatusText(int, const std::string&) override {}
    // The messages are collected here, and Conclude prints them as errors. After a started scan,
    // any message makes the exit code ExitExchangeFailed.
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }

    std::vector<std::string> Messages;

private:
    TScanProgress& FProgress;
    bool FRows;
};

// Builds one object per device, in list order. The baud is turned from its code into bit/s by
// RateOfCode, and the object mask is written as hex text, so 255 becomes "0xFF".
TJson DevicesJson(const TDevicePropsList& devices)
{
    TJson all = TJson::array();
    for (int i = 0; i < devices.Count(); ++i) {
        const TDeviceProps& d = *devices.Items(i);
        all.push_back({{"address", d.Address},
                       {"baud", RateOfCode(d.BaudRate)},
                       {"protocol", d.Protocol},
                       {"protocol_name", ProtocolName(d.Protocol)},
                       {"parity", ParityName(d.Parity)},
                       {"stop_bits", StopBitsName(d.StopBits)},
                       {"model_code", d.DeviceType},
                       {"model", d.Name},
                       {"serial", d.SerialNumber},
                       {"object_mask", fmt::format("0x{:X}", d.ObjectMask)},
                       {"byte_order", d.ByteOrder},
                       {"response_timeout", d.ResponseTimeout}});
    }
    return all;
}

// What ends a scan run: its messages (a refused range, a lost line) and whether it was stopped.
int Conclude(TScanProgress& progress, TCliConnectionView& view, const TDevicePropsList& devices, bool json,
             bool started, bool stopped, bool linkFailed = false)
{
    // A scan that never started prints no count or JSON, only its messages, and exits with
    // ExitUsage.
    if (!started) {
        for (const std::string& m : view.Messages) fmt::print(stderr, "error: {}\n", m);
        return ExitUsage;
    }
    // A scan that could not reach its gateway knows nothing of the modules: no count is given. The
    // modules it met before the gateway went away are real, and the JSON lists them as the rows did.
    if (linkFailed) {
        progress.Finish(stopped, false);
        if (json && devices.Count() > 0)
            fmt::print("{}\n", DevicesJson(devices).dump(2, ' ', false, TJson::error_handler_t::replace));
        for (const std::string& m : view.Messages) fmt::print(stderr, "error: {}\n", m);
        return ExitExchangeFailed;
    }
    progress.Finish(stopped);
    if (json) fmt::print("{}\n", DevicesJson(devices).dump(2, ' ', false, TJson::error_handler_t::replace));
    for (const std::string& m : view.Messages) fmt::print(stderr, "error: {}\n", m);
    // Messages after a started scan mean failure even when modules were found. Only a clean run
    // separates an interrupted scan from an ordinary one.
    if (!view.Messages.empty()) return ExitExchangeFailed;
    return stopped ? ExitInterrupted : ExitOk;
}

int RunSerial(const TScanOptions& o)
{
    const uint8_t protocol = ProtocolCode(o.Protocol);
    TEventLoop loop;
    TPowerRsBus bus(nullptr, SystemClock(), loop);
    TComPortAccessPoint ap;
    ap.SetBus(&bus);
    ap.SetTryCount(o.Tries);
    bus.SetTryCount(0);
    TTarkalModule module(SystemClock());
    TDevicePropsList devices;
    TDeviceRegister reg;
    FillDeviceRegister(reg, lidEnglish);
    TConnectionTargets targets{&module, &devices, &reg, nullptr};

    TComPortAPOptions options;
    // Rates outside the bus's table come back as brCustom and are refused before the port opens.
    const TBaudRate lineRate = BaudRateFromValue(o.Baud);
    if (lineRate == TBaudRate::brCustom) {
        fmt::print(stderr, "error: --baud {} is not a rate of the bus\n", o.Baud);
        return ExitUsage;
    }
    // SetRateID takes the enum value less 1.
    options.SetRateID(static_cast<int>(lineRate) - 1);
    options.SetParityID(ParityCode(o.Parity));
    // "low" maps to 0 and "high" to 1, and anything else, which can only be "toggle", maps to 2.
    options.SetRTSMode(o.Rts == "low" ? 0 : o.Rts == "high" ? 1 : 2);
    if (o.TimeoutMs > 0) options.SetTimeout(o.TimeoutMs);

    TScanProgress progress;
    TCliConnectionView view(progress, !o.Json);
    TComPortConnection connection(view, targets, options, bus, ap, loop);
    connection.PortName = o.Port;
    connection.Activate();
    if (o.Trace) TraceTraffic(ap, nullptr);
    // The bus's own error text is shown if it has one, otherwise "cannot open" and the port name.
    if (!connection.Connect()) {
        fmt::print(stderr, "error: {}: {}\n", ComPortConnectionErrorText,
                   bus.LastError().empty() ? "cannot open " + o.Port : bus.LastError());
        return ExitUsage;
    }

    bool started = false;
    bool stopped = false;
    // The callback sets started and stopped, which Conclude reads after FindDevices returns. The
    // lambdas set up inside it capture locals of this callback by reference, so they are valid
    // only while scan.Start runs.
    connection.ExecuteScan = [&](TBusScan& scan) {
        scan.SetProtocol(protocol);
        // When SetMethod refuses speeds, the message is recorded and started stays false, so the
        // run ends with ExitUsage.
        if (o.Method == "speeds" && !scan.SetMethod(TScanMethod::smBySpeeds)) {
            view.ShowMessage("the AdLink protocols scan by addresses only");
            return;
        }
        scan.SetParity(ParityCode(o.Parity));
        scan.StartText = o.From;
        scan.StopText = o.To;
        // The scan's rate index is the enum value less 4, the same offset that Run checked with
        // RateBoxEnabled.
        for (const uint32_t rate : o.Rates) scan.CheckRate(static_cast<int>(BaudRateFromValue(rate)) - 4, true);

        // The bar counts addresses, or rates when the scan goes by speeds.
        const std::optional<TAddressRange> range = ParseAddressRange(o.From, o.To, protocol);
        const bool bySpeeds = scan.Method() == TScanMethod::smBySpeeds;
        // A scan by speeds has 12 steps. By addresses, the default range 1 to 255 gives 255 steps,
        // and a range that does not parse gives 1.
        progress.SetSteps(bySpeeds ? 12 : (range ? range->Last - range->First + 1 : 1));
        int addressStep = 0;
        int rateStep = 0;
        scan.OnAddressText = [&](const std::string& text) { progress.Address(text, addressStep++); };
        // By speeds, each rate moves the bar forward. By addresses, a step of -1 only updates the
        // rate label.
        scan.OnRateText = [&](const std::string& text) { progress.Rate(text, bySpeeds ? rateStep++ : -1); };
        scan.OnMessage = [&](const std::string& text) { view.ShowMessage(text); };

        // The guard exists only for the duration of Start. stopped takes ScanActive, so a press
        // that comes when no scan is active does not report the run as stopped.
        TInterruptGuard interrupt(loop, [&] {
            stopped = scan.ScanActive();
            scan.Stop();
        });
        started = scan.Start(o.First);
    };
    // The port is closed only after the whole scan has returned.
    connection.FindDevices();
    connection.Disconnect();
    return Conclude(progress, view, devices, o.Json, started, stopped);
}

int RunUdp(const TScanOptions& o)
{
    std::string host;
    uint16_t remotePort = 0;
    // A --udp value that does not split into host and port is a usage error, and no socket is
    // opened.
    if (!SplitHostPort(o.Udp, host, remotePort)) {
        fmt::print(stderr, "error: --udp '{}' is not HOST:PORT\n", o.Udp);
        return ExitUsage;
    }
    const uint8_t protocol = ProtocolCode(o.Protocol);
    // The AdLink codes 2 and 3 are refused here, before any socket exists.
    if (protocol > 1) {
        fmt::print(stderr, "error: behind a gateway the scan speaks tarkal or modbus only\n");
        return ExitUsage;
    }
    if (o.Method == "speeds") {
        fmt::print(stderr, "error: behind a gateway the scan goes by addresses only\n");
        return ExitUsage;
    }
    TEventLoop loop;
    TUdpClientSocket client;
    TUdpServerSocket server;
    TUdpPortAccessPoint ap(SystemClock(), loop);
    ap.SetUDPClient(&client);
    ap.SetUDPServer(&server);
    ap.SetTryCount(o.Tries);
    // A value of 0 is passed through unchanged when --reply-source-port was not given.
    ap.SetReplySourcePort(static_cast<uint16_t>(o.ReplySourcePort));
    TTarkalModule module(SystemClock());
    TDevicePropsList devices;
    TDeviceRegister reg;
    FillDeviceRegister(reg, lidEnglish);
    TConnectionTargets targets{&module, &devices, &reg, nullptr};

    TUdpPortAPOptions options;
    options.SetHost(host);
    options.SetRemoutePort(remotePort);
    // The local port is bound unless --no-local-port is set, and a specific number is set only
    // when one was given.
    options.SetUseLocalPort(!o.NoLocalPort);
    if (o.LocalPort >= 0) options.SetLocalPort(static_cast<uint16_t>(o.LocalPort));
    if (o.TimeoutMs > 0) options.SetTimeout(o.TimeoutMs);

    TScanProgress progress;
    TCliConnectionView view(progress, !o.Json);
    TUdpPortConnection connection(view, targets, options, ap, client, server, loop);
    connection.Activate();
    connection.LocalAddress = o.LocalAddress;
    // Foreign frames name the sender that the access point last recorded.
    if (o.Trace) TraceTraffic(ap, [&ap] { return ap.LastForeignSender(); });
    if (!connection.Connect()) {
        // The gateway's name does not resolve, its network cannot be reached, or the local port is
        // taken: nothing was scanned.
        fmt::print(stderr, "error: {}\n", UdpConnectionError(ap.LastError()));
        // A failed connect to the gateway is an exchange failure, not a usage error.
        return ExitExchangeFailed;
    }
    // While the server socket is active, the loop drains it whenever it becomes readable. It is
    // unwatched again before Disconnect.
    if (server.Active()) loop.WatchFd(server.Fd(), [&server] { server.DrainPending(); });

    bool started = false;
    bool stopped = false;
    bool linkFailed = false;
    connection.ExecuteScan = [&](TUdpDiscovery& scan) {
        scan.SetProtocol(protocol);
        scan.StartText = o.From;
        scan.StopText = o.To;
        const std::optional<TAddressRange> range = ParseAddressRange(o.From, o.To, protocol);
        progress.SetSteps(range ? range->Last - range->First + 1 : 1);
        int addressStep = 0;
        scan.OnAddressText = [&](const std::string& text) { progress.Address(text, addressStep++); };
        scan.OnMessage = [&](const std::string& text) { view.ShowMessage(text); };
        TInterruptGuard interrupt(loop, [&] {
            stopped = scan.ScanActive();
            scan.Stop();
        });
        started = scan.Start(o.First);
        // LinkFailed is read while the scan object still exists. It makes Conclude skip the count
        // and return ExitExchangeFailed.
        linkFailed = scan.LinkFailed();
    };
    connection.FindDevices();
    if (server.Active()) loop.UnwatchFd(server.Fd());
    connection.Disconnect();
    return Conclude(progress, view, devices, o.Json, started, stopped, linkFailed);
}

int Run(const TScanOptions& o)
{
    // Every rate is checked before any line or socket opens, using the same offset of 4 that the
    // scan's CheckRate uses.
    for (const uint32_t rate : o.Rates) {
        const auto code = static_cast<int>(BaudRateFromValue(rate));
        if (!TBusScan::RateBoxEnabled(code - 4)) {
            fmt::print(stderr, "error: --rates {}: a scan tries 1200, 2400, 4800, 9600, 14400, 19200, 38400, "
                               "56000, 57600 or 115200 bit/s\n",
                       rate);
            return ExitUsage;
        }
    }
    // Checked before the line opens, naming the bound at fault.
    if (const std::string why = AddressRangeProblem(o.From, o.To, ProtocolCode(o.Protocol), "--from", "--to");
        !why.empty()) {
        fmt::print(stderr, "error: Error selecting address range: {}\n", why);
        return ExitUsage;
    }
    // Any non-empty --udp value chooses the gateway, and otherwise the serial port is used.
    return o.Udp.empty() ? RunSerial(o) : RunUdp(o);
}

}  // namespace

void AddScanCommand(CLI::App& app, int& exitCode)
{
    // The options are shared with the callback so that they outlive this function until parsing
    // runs it. exitCode is captured by reference, so it must outlive the parse.
    auto o = std::make_shared<TScanOptions>();
    CLI::App* scan = app.add_subcommand("scan", "Find the modules on a serial line or behind a UDP gateway");
    auto* port = scan->add_option("--port", o->Port, "Serial port: a device path (/dev/ttyUSB0) or COMn");
    AddGatewayOptions(*scan, port, o->Udp, o->LocalPort, o->NoLocalPort, o->LocalAddress, o->ReplySourcePort);
    // In CLI11, a maximum of 0 means no limit, so the subcommand needs at least one option.
    scan->require_option(1, 0);
    scan->add_flag("--trace", o->Trace, "Print every frame sent and received on stderr");
    scan->add_option("--protocol", o->Protocol, "Transfer protocol")
        ->check(CLI::IsMember({"tarkal", "modbus", "adlink", "adlink-cs"}))
        ->capture_default_str();
    scan->add_option("--method", o->Method,
                     "Every address at each rate of --rates, or one module alone on its line (asked at address 0) "
                     "at every rate")
        ->check(CLI::IsMember({"addresses", "speeds"}))
        ->capture_default_str();
    scan->add_option("--from", o->From, "First address")->capture_default_str();
    scan->add_option("--to", o->To, "Last address")->capture_default_str();
    // --rates takes a comma-separated list. It and the following serial options need --port.
    scan->add_option("--rates", o->Rates, "Rates to try, bit/s (default: the line's rate)")->delimiter(',')->needs(port);
    scan->add_option("--baud", o->Baud, "The line's rate before the scan, bit/s")->capture_default_str()->needs(port);
    scan->add_option("--parity", o->Parity, "Parity of the line")
        ->check(CLI::IsMember({"none", "odd", "even", "mark", "space"}))
        ->capture_default_str()
        ->needs(port);
    scan->add_option("--rts", o->Rts, "RTS line: low, high, or raised only while sending (toggle)")
        ->check(CLI::IsMember({"low", "high", "toggle"}))
        ->capture_default_str()
        ->needs(port);
    // The default is not captured here because -1 stands for "not given". Values are limited to 20
    // to 10000 ms.
    scan->add_option("--timeout", o->TimeoutMs, "Longest wait for a reply, ms (default 50, UDP 100)")
        ->check(CLI::Range(20, 10000));
    scan->add_option("--tries", o->Tries, "Attempts per request")->check(CLI::Range(1, 10))->capture_default_str();
    scan->add_flag("--first", o->First, "Stop at the first module found");
    scan->add_flag("--json", o->Json, "Print the modules found as a JSON array");
    // Run executes only after the subcommand has been parsed, and its result becomes the process
    // exit code through exitCode.
    scan->callback([o, &exitCode] { exitCode = Run(*o); });
}

}  // namespace zevo::cli
