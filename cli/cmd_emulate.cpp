// zevo emulate: a bus full of virtual modules answering another master on a serial line, a virtual
// line or as a UDP gateway, with simulated inputs and injected line faults.
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "cli/exchange_report.h"
#include "cli/line_options.h"
#include "emulator/fault_injector.h"
#include "emulator/input_wave.h"
#include "emulator/port_emulator_line.h"
#include "emulator/virtual_device_manager.h"
#include "emulator/virtual_emulator_line.h"
#include "helper/date_time.h"
#include "platform/event_loop.h"
#include "transport/line_recovery.h"
#include "platform/udp_peer_socket.h"

namespace zevo::cli {

namespace {

// Runs the emulate subcommand: virtual modules answer requests from a virtual line, a serial port
// and/or a loopback UDP socket, all on one event loop. AddEmulateCommand fills a shared
// TEmulateOptions, and its callback calls Run. Run parses the device groups, adds the devices,
// then parses the input feeds, which look those devices up by address, and starts a TEmulator.
// Each request goes through Serve: a possible drop, the manager's HandleFrame, a possible bit
// flip, then Send either at once or from a one-shot delay timer. TEmulator keeps a reference to
// the options, and its Stop releases timers, sockets and the line; Run and the destructor both
// call Stop.
struct TEmulateOptions {
    std::string Port;
    std::string Virtual;
    std::string Protocol = "tarkal";
    uint32_t Baud = 9600;
    std::vector<std::string> Devices;
    bool Trace = false;
    std::vector<std::string> Inputs;
    TFaultSettings Faults;
    // -1 leaves UDP off, because Run and Start only use it when it is >= 0; 0 lets Bind pick a
    // free port, which BoundPort then reports.
    int Udp = -1;
    std::string ReplyTo;
    bool Split = false;
    bool SilenceFraming = false;
    bool Reconnect = false;
};

// How often the simulated inputs move, like the signal generator's timer.
constexpr uint32_t InputPeriodMs = 50;
// The polled driver's look at a real port, and the silence check the emulator runs beside it.
constexpr uint16_t PortPollMs = 5;
constexpr uint32_t SilenceCheckMs = 10;
// Every reply split in two for a master that must reassemble: the first datagram this long.
constexpr size_t SplitAt = 5;
// Larger than any frame a module is asked; a longer datagram is nobody's request.
constexpr size_t DatagramCapacity = 2048;

// Prints the message and returns ExitUsage, so a caller can write "return UsageError(...)" in one
// step.
int UsageError(const std::string& text)
{
    fmt::print(stderr, "error: {}\n", text);
    return ExitUsage;
}

// Case-insensitive compare, char by char. Each char is cast to unsigned char because std::toupper
// on a negative char is undefined. The size check comes first, so std::equal never reads past b.
bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

// Succeeds only if the whole non-empty text is one number that fits T. "12x" stops at x and fails.
// "70000" overflows a uint16_t (result_out_of_range). "-1" into an unsigned type is not parsed at
// all.
template <typename T>
bool Integer(std::string_view text, T& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Builds "name (code), name (code), ..." for the --devices help text and its error message.
std::string ModelList()
{
    std::string text;
    for (int code : EmulatedModelCodes()) text += fmt::format("{}{} ({})", text.empty() ? "" : ", ", VirtualModelName(code), code);
    return text;
}

// A model as the emulator window lists it, any emulated model by its table name, or a code. The
// window's row "ORN-DI-BUS" creates the DC variant (code 10), so the name does here too; code 4
// is there by its number.
std::optional<int> ModelCode(std::string_view text)
{
    int code = 0;
    // A number is taken only if VirtualModelName gives it a non-empty name. A number never falls
    // through to the name search, so a numeric string is never matched as a name.
    if (Integer(text, code)) {
        if (*VirtualModelName(code) != '\0') return code;
        return std::nullopt;
    }
    if (SameText(text, "ORN-DI-BUS")) return 10;
    for (int c : EmulatedModelCodes())
        if (SameText(text, VirtualModelName(c))) return c;
    return std::nullopt;
}

// Count stays 1 when an item has no ":COUNT".
struct TDeviceGroup {
    int Code = 0;
    int Count = 1;
};

// Each item is MODEL or MODEL:COUNT, and the model is the text before the first colon. A group's
// count and the sum over all groups are both checked against MaxDevices. For example, "A:200" and
// "B:100" each pass alone, but their total of 300 fails. On failure, groups may already hold the
// earlier items; Run discards them.
bool ParseDevices(const std::vector<std::string>& items, std::vector<TDeviceGroup>& groups, std::string& error)
{
    int total = 0;
    for (const std::string& item : items) {
        const size_t colon = item.find(':');
        const std::string_view model = std::string_view(item).substr(0, colon);
        TDeviceGroup group;
        const std::optional<int> code = ModelCode(model);
        if (!code) {
            error = fmt::format("--devices: unknown model '{}'; the models are {}", model, ModelList());
            return false;
        }
        group.Code = *code;
        if (colon != std::string::npos) {
            const std::string_view count = std::string_view(item).substr(colon + 1);
            // An empty count, as in "X:", fails Integer and gets the same error as a count out of
            // range.
            if (!Integer(count, group.Count) || group.Count < 1 || group.Count > static_cast<int>(TVirtualDeviceManager::MaxDevices)) {
                error = fmt::format("--devices: count '{}' of {} is not a number from 1 to 255", count, model);
                return false;
            }
        }
        total += group.Count;
        groups.push_back(group);
    }
    if (total > static_cast<int>(TVirtualDeviceManager::MaxDevices)) {
        error = fmt::format("--devices: {} devices asked for; a line has addresses for 255", total);
        return false;
    }
    return true;
}

// Wording for the channel kind in --input error messages; an unknown kind reads "no channel".
const char* KindText(TVirtualChannelKind kind)
{
    switch (kind) {
        case TVirtualChannelKind::vkAnalogInput: return "an analog input";
        case TVirtualChannelKind::vkAnalogOutput: return "an analog output";
        case TVirtualChannelKind::vkDiscreteInput: return "a discrete input";
        case TVirtualChannelKind::vkDiscreteOutput: return "a discrete output";
        case TVirtualChannelKind::vkDIOManager: return "the DIO manager";
        default: return "no channel";
    }
}

// The channel is found through a device the manager already holds, so feeds can only be built
// after AddDevices.
struct TInputFeed {
    TCustomVirtualChannel* Channel = nullptr;
    TInputWave Wave;
};

// "ADDRESS.OBJECT=WAVE" on one of the devices made.
bool ParseInput(const std::string& text, const TVirtualDeviceManager& manager, TInputFeed& feed, std::string& error)
{
    // The first '.' must come before the first '='. For "1.1=sine:5:4": dot=1, equals=3, address
    // "1", object text at 2 of length 1 = "1", wave "sine:5:4". Address and object must be at most
    // 255 because both are narrowed to uint8_t. A dot that appears only in the wave part gives dot
    // > equals and is rejected.
    const size_t equals = text.find('=');
    const size_t dot = text.find('.');
    unsigned address = 0;
    unsigned object = 0;
    if (equals == std::string::npos || dot == std::string::npos || dot > equals ||
        !Integer(std::string_view(text).substr(0, dot), address) ||
        !Integer(std::string_view(text).substr(dot + 1, equals - dot - 1), object) || address > 255 || object > 255) {
        error = fmt::format("--input '{}': the form is ADDRESS.OBJECT=WAVE, e.g. 1.1=sine:5:4", text);
        return false;
    }
    std::string waveError;
    const std::optional<TInputWave> wave = TInputWave::Parse(std::string_view(text).substr(equals + 1), waveError);
    if (!wave) {
        error = "--input " + waveError;
        return false;
    }
    const TVirtualDevice* device = manager.DeviceByAddress(static_cast<uint8_t>(address));
    if (device == nullptr) {
        error = fmt::format("--input '{}': no device has address {}", text, address);
        return false;
    }
    TCustomVirtualChannel* channel = device->ChannelByObject(static_cast<uint8_t>(object));
    const char* model = VirtualModelName(device->ModelCode());
    if (channel == nullptr) {
        error = fmt::format("--input '{}': {} at address {} has no object {}", text, model, address, object);
        return false;
    }
    // The wave must suit the channel kind. Analog waves only fit analog inputs and switch states
    // only fit discrete inputs; outputs and the DIO manager take no feed.
    if (channel->Kind() != wave->ChannelKind()) {
        const char* hint = channel->Kind() == TVirtualChannelKind::vkAnalogInput     ? "give it const:, sine: or ramp:"
                           : channel->Kind() == TVirtualChannelKind::vkDiscreteInput ? "give it closed, open or break"
                                                                                     : "only inputs are fed";
        error = fmt::format("--input '{}': object {} of {} at address {} is {}; {}", text, object, model, address,
                            KindText(channel->Kind()), hint);
        return false;
    }
    feed.Channel = channel;
    feed.Wave = *wave;
    return true;
}

// "COMn" names the link ports/COMn in the working directory, where the tool looks for it.
std::string VirtualPath(const std::string& name)
{
    unsigned number = 0;
    // "com3" and "COM03" both become "ports/COM3", because the number is parsed and printed again.
    // "COM" alone, "COMX" and any other name are returned unchanged.
    if (name.size() > 3 && SameText(std::string_view(name).substr(0, 3), "COM") &&
        Integer(std::string_view(name).substr(3), number))
        return "ports/COM" + std::to_string(number);
    return name;
}

// Where a reply goes: back on the line, or to a UDP address.
struct TReplyWay {
    // By default Udp is false: the reply goes back on the line and To is not used.
    bool Udp = false;
    TUdpAddress To;
};

// The running emulator: the devices, the ways requests come in, the faults put on the replies.
class TEmulator {
public:
    // Protocol is 1 for "modbus" and 0 otherwise; ProtocolText reads the same value back.
    TEmulator(const TEmulateOptions& options, TEventLoop& loop)
        : FOptions(options), FLoop(loop), FFaults(options.Faults)
    {
        FManager.Protocol = options.Protocol == "modbus" ? 1 : 0;
        FManager.SetLineBaud(options.Baud);
    }
    ~TEmulator() { Stop(); }

    TVirtualDeviceManager& Manager() { return FManager; }

    // Opens the virtual line if one was named, otherwise the serial port, and then the UDP socket
    // if asked; where collects a description of each. On failure it prints the cause and returns
    // ExitUsage. Whatever was opened before that is released by Stop in the destructor.
    int Start(const std::vector<TInputFeed>& inputs, std::string& where)
    {
        std::string error;
        if (!FOptions.Virtual.empty()) {
            // The line refuses a name a running emulator answers on and a link made by hand.
            auto line = std::make_unique<TVirtualEmulatorLine>(VirtualPath(FOptions.Virtual), FLoop);
            if (!line->Open(0, FOptions.Baud)) return UsageError("cannot make the virtual line: " + line->LastError());
            where = line->PublishedPath();
            FLine = std::move(line);
        } else if (!FOptions.Port.empty()) {
            auto line = std::make_unique<TPortEmulatorLine>(nullptr, SystemClock(), FLoop);
            TCommPortDriver& driver = line->Driver();
            driver.SetPortName(FOptions.Port);
            driver.SetBaudRateValue(FOptions.Baud);
            // A 50 ms poll (the driver's default) would make a master at a 50 ms time-out miss
            // most replies: up to a poll period, and for silence framing 20 ms and the 10 ms check.
            driver.SetPollingDelay(PortPollMs);
            if (!driver.OpenPort())
                return UsageError(driver.LastError().empty() ? "cannot open " + FOptions.Port : driver.LastError());
            // The raw pointer is kept before the line is moved into FLine, which owns it; FPort is
            // just another view of the same object.
            TPortEmulatorLine* polled = line.get();
            FPort = polled;
            // Passes the driver's last error to OnLineLost. The null check is needed because Run
            // sets OnLineLost only after Start returns.
            driver.OnLineLost = [this](TCommPortDriver* sender) {
                if (OnLineLost) OnLineLost(sender->LastError());
            };
            // A repeating timer, so CheckSilence runs every 10 ms beside the driver's 5 ms poll.
            FSilenceTimer = FLoop.AddTimer(SilenceCheckMs, true, [polled] { polled->CheckSilence(); });
            FSilenceTimerRunning = true;
            where = FOptions.Port;
            FLine = std::move(line);
        }
        if (FLine) {
            FLine->SetSilenceFramingOnly(FOptions.SilenceFraming);
            // A module a master moved to another rate answers there, where the line can tell rates.
            FLine->ListensAt = [this](uint32_t baud) { return FManager.ListensAt(baud); };
            // Line frames get the default TReplyWay, so their replies go back on the line, and
            // they carry the rate the frame arrived at.
            FLine->OnFrame = [this](const uint8_t* data, size_t length) {
                Serve(data, length, TReplyWay{}, FLine->FrameBaudRate());
            };
            where += fmt::format(" ({} baud, {})", FOptions.Baud, ProtocolText());
        }

        if (FOptions.Udp >= 0) {
            // --reply-to is resolved before the bind, so a bad HOST:PORT fails without opening a
            // socket.
            if (!FOptions.ReplyTo.empty() && !ParseReplyTo(error)) return UsageError(error);
            // Bound on loopback only. With --udp 0 the port is chosen at bind time, so the
            // description reads BoundPort instead of the option.
            if (!FUdp.Bind("127.0.0.1", static_cast<uint16_t>(FOptions.Udp))) return UsageError(FUdp.LastError());
            FLoop.WatchFd(FUdp.Fd(), [this] { DrainDatagrams(); });
            const std::string udp = fmt::format("udp 127.0.0.1:{}", FUdp.BoundPort());
            where = where.empty() ? fmt::format("{} ({})", udp, ProtocolText()) : where + " and " + udp;
        }

        FInputs = inputs;
        FInputStart = SystemClock().TickMs();
        // Called once before any timer, so inputs hold their value for time 0 before the first
        // request. The timer is only added when there are feeds.
        FeedInputs();
        if (!FInputs.empty()) FInputTimer = FLoop.AddTimer(InputPeriodMs, true, [this] { FeedInputs(); });
        return ExitOk;
    }

    // The serial port (--port) went away; the emulator answers nothing until ReopenPort succeeds.
    std::function<void(const std::string& cause)> OnLineLost;

    // Lets go of the lost port, so that the device can come back under its name.
    void ClosePort()
    {
        if (FPort) FPort->Driver().ClosePort();
    }
    // Tries once to open the port again; false while it is not back.
    bool ReopenPort() { return FPort && FPort->Driver().OpenPort(); }

    // Every step checks and resets its own state, so a second call (Run, then the destructor) does
    // nothing. Clearing the driver's OnLineLost and the line's OnFrame leaves no callback into
    // this object once it is released.
    void Stop()
    {
        if (FSilenceTimerRunning) FLoop.RemoveTimer(FSilenceTimer);
        FSilenceTimerRunning = false;
        if (FInputTimer) FLoop.RemoveTimer(FInputTimer);
        FInputTimer = 0;
        // Cancelling these timers drops every reply still being held back by --delay.
        for (TTimerId id : FDelayed) FLoop.RemoveTimer(id);
        FDelayed.clear();
        if (FUdp.Active()) FLoop.UnwatchFd(FUdp.Fd());
        FUdp.Close();
        if (FPort) FPort->Driver().OnLineLost = nullptr;
        FPort = nullptr;
        if (FLine) {
            FLine->OnFrame = nullptr;
            FLine->Close();
            FLine.reset();
        }
    }

private:
    const char* ProtocolText() const { return FManager.Protocol == 1 ? "Modbus RTU" : "Tarkal"; }

    // rfind takes the last colon as the port separator. "localhost:5000" gives host "localhost"
    // and port 5000. ":5000" (empty host), port 0, and ports above 65535 (which overflow uint16_t)
    // are all refused.
    bool ParseReplyTo(std::string& error)
    {
        const size_t colon = FOptions.ReplyTo.rfind(':');
        uint16_t port = 0;
        if (colon == std::string::npos || colon == 0 ||
            !Integer(std::string_view(FOptions.ReplyTo).substr(colon + 1), port) || port == 0) {
            error = fmt::format("--reply-to '{}': the form is HOST:PORT", FOptions.ReplyTo);
            return false;
        }
        if (!TUdpPeerSocket::Resolve(FOptions.ReplyTo.substr(0, colon), port, FReplyTo, error)) {
            error = "--reply-to: " + error;
            return false;
        }
        return true;
    }

    // Time is counted from Start. 1250 ms after Start, each wave is sampled at 1.25 s.
    void FeedInputs()
    {
        const double seconds = static_cast<double>(SystemClock().TickMs() - FInputStart) / 1000.0;
        for (const TInputFeed& feed : FInputs) feed.Channel->SetInput(feed.Wave.ValueAt(seconds));
    }

    // Writes nothing without --trace. It flushes after each line so a pipe sees frames as they
    // happen.
    void Trace(const char* direction, const uint8_t* data, size_t length, const std::string& note)
    {
        if (!FOptions.Trace) return;
        fmt::print("{} {} {}{}\n", FormatDateTime("hh:nn:ss.zzz", SystemClock().Now()), direction,
                   HexBytes(data, length), note);
        std::fflush(stdout);
    }

    // Empty for line traffic; for UDP it names the peer, e.g. " (from udp ...)".
    static std::string WayNote(const TReplyWay& way, const char* word)
    {
        return way.Udp ? fmt::format(" ({} udp {})", word, way.To.Text()) : std::string();
    }

    void DrainDatagrams()
    {
        // Only what waits now: a flood must not keep the loop from the line and the timers.
        for (int i = 0; i < 256; ++i) {
            TReplyWay way;
            way.Udp = true;
            const long size = FUdp.Receive(FDatagram, sizeof FDatagram, way.To);
            if (size < 0) return;
            // A size above the buffer means the datagram did not fit. Only the first
            // DatagramCapacity bytes are traced, and the datagram is skipped without a reply.
            if (static_cast<size_t>(size) > sizeof FDatagram) {
                Trace("RX", FDatagram, sizeof FDatagram, fmt::format(" ... ({} bytes, ignored)", size));
                continue;
            }
            Serve(FDatagram, static_cast<size_t>(size), way);
        }
    }

    // baud: the rate the frame came at; 0 for the line's own (and for datagrams, whose gateway
    // owns the serial line).
    void Serve(const uint8_t* data, size_t length, const TReplyWay& way, uint32_t baud = 0)
    {
        // A dropped request is traced but never reaches HandleFrame, so no device sees it.
        if (FFaults.DropRequest()) {
            Trace("RX", data, length, WayNote(way, "from") + " (dropped)");
            return;
        }
        Trace("RX", data, length, WayNote(way, "from"));
        const std::span<const uint8_t> reply = FManager.HandleFrame(data, length, baud);
        if (reply.empty()) return;
        // Copied into an owned vector, because Corrupt writes to it and a delayed send keeps it
        // after this call returns; the span does not own its bytes.
        std::vector<uint8_t> bytes(reply.begin(), reply.end());
        const bool spoilt = FFaults.Corrupt(bytes.data(), bytes.size());
        TReplyWay to = way;
        // --reply-to only redirects UDP requests; a line request is still answered on the line.
        if (to.Udp && FReplyTo.Valid()) to.To = FReplyTo;
        if (FFaults.DelayMs() == 0) {
            Send(to, bytes, spoilt);
            return;
        }
        // Held back on a one-shot timer: the loop goes on serving meanwhile.
        auto id = std::make_shared<TTimerId>(0);
        *id = FLoop.AddTimer(FFaults.DelayMs(), false, [this, to, bytes = std::move(bytes), spoilt, id] {
            FDelayed.erase(std::remove(FDelayed.begin(), FDelayed.end(), *id), FDelayed.end());
            Send(to, bytes, spoilt);
        });
        FDelayed.push_back(*id);
    }

    // A line reply is dropped if the line is gone. With --split, an 8-byte reply goes as 5 bytes
    // then 3, while a reply of 5 bytes or fewer goes whole. Because of &&, the second half is not
    // sent if the first send fails.
    void Send(const TReplyWay& way, const std::vector<uint8_t>& bytes, bool spoilt)
    {
        const std::string note = WayNote(way, "to") + (spoilt ? " (one bit flipped)" : "");
        if (!way.Udp) {
            if (!FLine) return;
            Trace("TX", bytes.data(), bytes.size(), note);
            FLine->Write(bytes.data(), bytes.size());
            return;
        }
        Trace("TX", bytes.data(), bytes.size(), note + (FOptions.Split && bytes.size() > SplitAt ? " (in two)" : ""));
        bool sent = false;
        if (FOptions.Split && bytes.size() > SplitAt)
            sent = FUdp.SendTo(way.To, bytes.data(), SplitAt) &&
                   FUdp.SendTo(way.To, bytes.data() + SplitAt, bytes.size() - SplitAt);
        else
            sent = FUdp.SendTo(way.To, bytes.data(), bytes.size());
        if (!sent && FOptions.Trace) {
            fmt::print("{}\n", FUdp.LastError());
            std::fflush(stdout);
        }
    }

    const TEmulateOptions& FOptions;
    TEventLoop& FLoop;
    TVirtualDeviceManager FManager;
    TFaultInjector FFaults;
    // Null when only UDP is served.
    std::unique_ptr<TEmulatorLine> FLine;
    // FLine when it is a serial port (--port).
    TPortEmulatorLine* FPort = nullptr;
    TTimerId FSilenceTimer = 0;
    bool FSilenceTimerRunning = false;
    TUdpPeerSocket FUdp;
    TUdpAddress FReplyTo;
    // One receive buffer, reused for every datagram; Serve uses it before the next Receive.
    uint8_t FDatagram[DatagramCapacity] = {};
    std::vector<TInputFeed> FInputs;
    uint64_t FInputStart = 0;
    TTimerId FInputTimer = 0;
    // Ids of the one-shot delay timers still pending, so Stop can cancel them; each fired timer
    // removes its own id.
    std::vector<TTimerId> FDelayed;
};


// The order matters. A source and the devices are checked before anything opens. Devices are added
// before inputs are parsed, because ParseInput finds them by address. Start comes last, so no
// request is served before the inputs and devices are in place.
int Run(const TEmulateOptions& o)
{
    if (o.Port.empty() && o.Virtual.empty() && o.Udp < 0)
        return UsageError("nothing to emulate on: give --port, --virtual or --udp");
    std::vector<TDeviceGroup> groups;
    std::string error;
    if (!ParseDevices(o.Devices, groups, error)) return UsageError(error);

    TStopSignals signals;
    if (signals.Fd() < 0) return UsageError("cannot watch for SIGINT and SIGTERM");

    TEventLoop loop;
    TEmulator emulator(o, loop);
    TVirtualDeviceManager& manager = emulator.Manager();
    for (const TDeviceGroup& group : groups) manager.AddDevices(group.Code, group.Count);

    std::vector<TInputFeed> inputs;
    for (const std::string& text : o.Inputs) {
        TInputFeed feed;
        if (!ParseInput(text, manager, feed, error)) return UsageError(error);
        inputs.push_back(feed);
    }

    std::string where;
    if (const int rc = emulator.Start(inputs, where); rc != ExitOk) return rc;

    std::string devices;
    for (int i = 0; i < manager.DeviceCount(); ++i)
        devices += fmt::format("{}{} {}", i ? ", " : "", manager.Devices(i)->Address(), manager.DeviceName(i));
    fmt::print("emulating on {}: {}\n", where, devices);
    std::fflush(stdout);

    // A port that goes away (adapter pulled) ends the emulator with the cause, or with --reconnect is
    // looked for every half second and answered on again once it opens.
    int exitCode = ExitOk;
    // Captures locals by reference. That is valid because loop.Run and every callback it makes
    // return before Run does.
    TLineRecovery recovery(loop);
    const auto clock = [] { return FormatDateTime("hh:nn:ss", SystemClock().Now()); };
    emulator.OnLineLost = [&](const std::string& cause) {
        // Without --reconnect, a lost port ends the loop with ExitExchangeFailed. With it, the
        // port is closed and recovery keeps calling ReopenPort until it returns true.
        if (!o.Reconnect) {
            fmt::print(stderr, "error: line lost at {}: {}\n", clock(), cause);
            exitCode = ExitExchangeFailed;
            loop.Quit();
            return;
        }
        fmt::print(stderr, "line lost at {}: {}; waiting for {} to come back\n", clock(), cause, o.Port);
        emulator.ClosePort();
        recovery.Wait(o.Port, [&] { return emulator.ReopenPort(); },
                      [&] { fmt::print(stderr, "line back at {}: answering on {} again\n", clock(), o.Port); });
    };

    // The pending signals are drained before Quit, so the descriptor does not stay readable.
    loop.WatchFd(signals.Fd(), [&] {
        signals.Drain();
        loop.Quit();
    });
    loop.Run();
    // Recovery and the signal watch are stopped before emulator.Stop, so no retry or signal
    // callback can call into the emulator while it is torn down.
    recovery.Stop();
    loop.UnwatchFd(signals.Fd());
    emulator.Stop();
    return exitCode;
}

}  // namespace

void AddEmulateCommand(CLI::App& app, int& exitCode)
{
    // The options live in a shared_ptr that the callback captures, so they survive this function
    // and are filled by the time Run reads them.
    auto o = std::make_shared<TEmulateOptions>();
    CLI::App* cmd = app.add_subcommand("emulate", "Answer another master's requests as a bus of virtual modules");
    CLI::Option* port = cmd->add_option("--port", o->Port, "Serial port to answer on: a device path or COMn");
    CLI::Option* virt = cmd->add_option("--virtual", o->Virtual,
                                        "Make a virtual line and publish it at this path (COMn: ports/COMn here)");
    port->excludes(virt);
    cmd->add_option("--protocol", o->Protocol, "Protocol the modules speak")
        ->check(CLI::IsMember({"tarkal", "modbus"}))
        ->capture_default_str();
    cmd->add_option("--baud", o->Baud, "Line speed in bit/s; on a virtual line only requests at this speed are answered")
        ->check(CLI::Range(50u, 4000000u))
        ->capture_default_str();
    // With ',' as the delimiter, "--devices A:2,B" yields the two items "A:2" and "B".
    cmd->add_option("--devices", o->Devices,
                    "MODEL[:COUNT],... by name or code; addresses 1, 2, ... The models: " + ModelList() +
                        " (ORN-DI-BUS by name makes the DC variant, code 10, as the emulator window does)")
        ->required()
        ->delimiter(',');
    cmd->add_flag("--trace", o->Trace, "Print every frame received and sent, with its time");
    cmd->add_flag("--silence-framing", o->SilenceFraming,
                  "End every request by 20 ms of silence, also one whose length and checksum make it whole");
    cmd->add_option("--input", o->Inputs,
                    "ADDRESS.OBJECT=WAVE: const:V, sine:AMPLITUDE:PERIOD_S[:OFFSET], ramp:FROM:TO:PERIOD_S "
                    "(analog inputs); closed, open, break (discrete inputs)");
    cmd->add_option("--drop", o->Faults.DropPercent, "Per cent of requests to ignore")->check(CLI::Range(0.0, 100.0));
    cmd->add_option("--corrupt", o->Faults.CorruptPercent, "Per cent of replies with one bit flipped")
        ->check(CLI::Range(0.0, 100.0));
    cmd->add_option("--delay", o->Faults.DelayMs, "Hold every reply back this many ms")->check(CLI::Range(0u, 60000u));
    cmd->add_option("--seed", o->Faults.Seed, "Seed of the fault draws")->capture_default_str();
    CLI::Option* udp = cmd->add_option("--udp", o->Udp, "Also answer UDP datagrams on 127.0.0.1:PORT (0: any free port)")
                           ->check(CLI::Range(0, 65535));
    cmd->add_option("--reply-to", o->ReplyTo, "Send UDP replies to HOST:PORT instead of the sender")->needs(udp);
    cmd->add_flag("--split", o->Split, "Send every UDP reply as two datagrams (5 bytes, then the rest)")->needs(udp);
    // --reconnect is only accepted with --port, the only source whose loss OnLineLost reports.
    cmd->add_flag("--reconnect", o->Reconnect,
                  "When the serial port is lost (adapter pulled), wait for it to come back and answer again "
                  "instead of ending")
        ->needs(port);
    cmd->callback([o, &exitCode] { exitCode = Run(*o); });
}

}  // namespace zevo::cli
