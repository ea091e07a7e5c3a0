#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <poll.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/line_options.h"
#include "cli/session.h"
#include "cli/stop_signals.h"
#include "cli/traffic_json.h"
#include "helper/date_time.h"
#include "platform/clock.h"
#include "platform/install_paths.h"
#include "platform/posix_serial_port.h"
#include "registry/bus_listener.h"
#include "registry/device_profiles.h"
#include "registry/package_container.h"
#include "registry/traffic_serializer.h"

namespace zevo::cli {

namespace {

struct TSniffOptions {
    std::string Port;
    uint32_t Baud = 9600;
    std::string Parity = "none";
    std::string Stop = "1";
    std::string Protocol = "auto";
    uint32_t TimeoutMs = 1000;
    bool Json = false;
    std::string Record;
    double Duration = 0;
    std::string Dir;
};

constexpr double kUsPerDay = 86400.0e6;

TSerialParity ParityOf(const std::string& name)
{
    if (name == "odd") return TSerialParity::Odd;
    if (name == "even") return TSerialParity::Even;
    if (name == "mark") return TSerialParity::Mark;
    if (name == "space") return TSerialParity::Space;
    return TSerialParity::None;
}

std::string ProtocolName(TTrafficMode mode) { return mode == TTrafficMode::tmTarkal ? "Tarkal" : "Modbus"; }

std::string Joined(const std::vector<std::string>& parts, const char* separator)
{
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

// Texts that come off a line or out of a profile reach the terminal without control characters.
std::string Printable(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

class TListener {
public:
    TListener(const TSniffOptions& options, const TDeviceList& profiles, uint64_t startUs, TDateTime startWall)
        : FOptions(options), FProfiles(profiles), FStartUs(startUs), FStartWall(startWall)
    {
    }

    TDateTime WallOf(uint64_t us) const
    {
        return FStartWall + static_cast<double>(us >= FStartUs ? us - FStartUs : 0) / kUsPerDay;
    }

    void Show(const TSniffExchange& exchange)
    {
        FModels.Learn(exchange);
        Count(exchange);
        if (FOptions.Json)
            ShowJson(exchange);
        else
            ShowLine(exchange);
        std::fflush(stdout);
    }

    void Summary() const
    {
        fmt::print(stderr, "{} exchanges, {} without reply, {} bad checksums, {} stray replies, {} garbage\n",
                   FExchanges, FNoReply, FBadChecksums, FStray, FGarbage);
    }

private:
    void Count(const TSniffExchange& e)
    {
        if (e.IsGarbage) {
            ++FGarbage;
            return;
        }
        if (e.Request) ++FExchanges;
        if (e.NoReply) ++FNoReply;
        if (e.Stray) ++FStray;
        if ((e.Request && !e.Request->ChecksumOk) || (e.Reply && !e.Reply->ChecksumOk)) ++FBadChecksums;
    }

    std::string ContextText(const TSniffedFrame& request) const
    {
        std::vector<std::string> parts;
        for (const TDeviceContextRow& row : ListenedContext(FProfiles, FModels, request))
            parts.push_back(Printable(row.Device + ": " + row.Object + " / " + row.Action));
        return parts.empty() ? std::string() : "  {" + Joined(parts, "; ") + "}";
    }

    void ShowLine(const TSniffExchange& e)
    {
        const TSniffedFrame& first = e.Single();
        std::string line = FormatDateTime("hh:nn:ss.zzz", WallOf(first.FirstUs)) + "  ";
        const std::vector<std::string> problems = ExchangeProblems(e);
        if (e.IsGarbage) {
            line += "garbage: " + HexBytes(first.Bytes);
        } else {
            line += fmt::format("{:<6} {:>3}  ", ProtocolName(first.Protocol), first.Bytes[0]);
            if (e.Stray) {
                line += "stray reply: " + Printable(FrameMeaning(*e.Reply)) + "  " + HexBytes(e.Reply->Bytes);
            } else {
                line += Printable(FrameMeaning(*e.Request));
                if (e.Reply) {
                    const std::string reply = Printable(FrameMeaning(*e.Reply));
                    line += "  =>  " + (reply.empty() ? std::string("done") : reply);
                    line += fmt::format("  {:.1f} ms", e.ReplyMs);
                } else if (e.Broadcast) {
                    line += "  (broadcast)";
                }
                line += ContextText(*e.Request);
            }
        }
        // Garbage says so already.
        if (!problems.empty() && !e.IsGarbage) line += "  [" + Joined(problems, "; ") + "]";
        fmt::print("{}\n", line);
    }

    TJson FrameJson(const TSniffedFrame& frame) const
    {
        TJson json;
        json["frame"] = frame.Number;
        json["time"] = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", WallOf(frame.FirstUs));
        json["protocol"] = frame.Protocol == TTrafficMode::tmTarkal ? "tarkal" : "modbus";
        json["kind"] = frame.Kind == TFrameKind::fkRequest ? "request"
                       : frame.Kind == TFrameKind::fkReply ? "reply"
                                                           : "garbage";
        if (frame.Kind != TFrameKind::fkGarbage && !frame.Bytes.empty()) json["address"] = frame.Bytes[0];
        json["bytes"] = HexBytes(frame.Bytes);
        json["checksum_ok"] = frame.ChecksumOk;
        json["meaning"] = FrameMeaning(frame);
        if (frame.Kind != TFrameKind::fkGarbage)
            json["decoded"] = TrafficNodesJson(
                DecodeTraffic(frame.Bytes, frame.Kind == TFrameKind::fkReply ? 1 : 0, frame.Protocol).Nodes);
        return json;
    }

    void ShowJson(const TSniffExchange& e)
    {
        if (e.Request) {
            TJson json = FrameJson(*e.Request);
            std::vector<std::string> problems = FrameProblems(*e.Request);
            if (e.NoReply) problems.push_back("no reply");
            if (e.Broadcast) json["broadcast"] = true;
            if (!e.IsGarbage) json["context"] = DeviceContextJson(ListenedContext(FProfiles, FModels, *e.Request));
            json["problems"] = problems;
            fmt::print("{}\n", JsonLine(json));
        }
        if (e.Reply) {
            TJson json = FrameJson(*e.Reply);
            std::vector<std::string> problems = FrameProblems(*e.Reply);
            if (e.Stray) {
                problems.insert(problems.begin(), "stray reply");
            } else {
                json["request"] = e.Request->Number;
                json["reply_ms"] = std::round(e.ReplyMs * 10.0) / 10.0;
            }
            json["problems"] = problems;
            fmt::print("{}\n", JsonLine(json));
        }
    }

    const TSniffOptions& FOptions;
    const TDeviceList& FProfiles;
    uint64_t FStartUs;
    TDateTime FStartWall;
    TListenedModels FModels;
    int FExchanges = 0, FNoReply = 0, FBadChecksums = 0, FStray = 0, FGarbage = 0;
};

// Everything heard, for --record: requests as sent (0), replies and garbage as received (1).
class TRecording {
public:
    explicit TRecording(std::string path, TListenProtocol protocol, uint8_t masterPort)
        : FPath(std::move(path)), FProtocol(protocol), FMasterPort(masterPort)
    {
    }
    bool Active() const { return !FPath.empty(); }
    void Add(const TSniffedFrame& frame, TDateTime stamp)
    {
        if (!Active() || frame.Bytes.empty()) return;
        if (frame.ChecksumOk) ++(frame.Protocol == TTrafficMode::tmTarkal ? FTarkal : FModbus);
        const auto length = static_cast<uint16_t>(std::min<std::size_t>(frame.Bytes.size(), 0xFFFF));
        FPackages.Add(frame.Kind == TFrameKind::fkRequest ? 0 : 1, frame.Bytes.data(), length, stamp);
    }
    bool Save(std::string& why) const
    {
        if (!Active()) return true;
        return TTrafficSerializer::Save(FPath, FPackages, Mode(), FMasterPort, &why);
    }

private:
    // The file names one decoding mode: the protocol listened for, or the one heard more often.
    TTrafficMode Mode() const
    {
        if (FProtocol == TListenProtocol::lpTarkal) return TTrafficMode::tmTarkal;
        if (FProtocol == TListenProtocol::lpModbus) return TTrafficMode::tmModbus;
        return FTarkal > FModbus ? TTrafficMode::tmTarkal : TTrafficMode::tmModbus;
    }

    std::string FPath;
    TListenProtocol FProtocol;
    uint8_t FMasterPort;
    TPackageContainer FPackages;
    int FTarkal = 0, FModbus = 0;
};

int UsageError(const std::string& text)
{
    fmt::print(stderr, "error: {}\n", text);
    return ExitUsage;
}

int Run(const TSniffOptions& o)
{
    TStopSignals signals;
    if (signals.Fd() < 0) return UsageError("cannot watch for SIGINT and SIGTERM");

    TSerialLineSettings settings;
    settings.BaudRate = o.Baud;
    settings.Parity = ParityOf(o.Parity);
    settings.StopBits = o.Stop == "2" ? TSerialStopBits::Two : o.Stop == "1.5" ? TSerialStopBits::OneHalf
                                                                               : TSerialStopBits::One;
    // A listener keeps its transceiver receiving: RTS and DTR low, as they also switch direction on
    // adapters without automatic control.
    settings.Flow = TSerialFlow::None;
    settings.DtrOnOpen = false;
    TPosixSerialPort port;
    if (!port.Open(o.Port)) return UsageError(port.LastError());
    if (!port.Configure(settings)) return UsageError(port.LastError());

    const TListenProtocol protocol = o.Protocol == "tarkal"   ? TListenProtocol::lpTarkal
                                     : o.Protocol == "modbus" ? TListenProtocol::lpModbus
                                                              : TListenProtocol::lpAuto;
    TRecording recording(o.Record, protocol, MasterPortOf(o.Port));
    std::string why;
    // Written once now, so that a path that cannot be written stops the command before it listens.
    if (!recording.Save(why)) return UsageError("Error saving traffic: " + why);

    TXMLProfileLoader loader;
    loader.Folder = ProfileFolder(o.Dir.empty() ? DefaultProfileBase() : o.Dir);
    std::error_code ignored;
    if (std::filesystem::is_directory(loader.Folder, ignored) && !loader.LoadAll())
        fmt::print(stderr, "warning: not every device profile in {} loads\n", loader.Folder);

    const uint8_t bits = static_cast<uint8_t>(1 + 8 + (settings.Parity == TSerialParity::None ? 0 : 1) +
                                              (settings.StopBits == TSerialStopBits::One ? 1 : 2));
    const uint64_t timeoutUs = uint64_t{o.TimeoutMs} * 1000;
    TFrameSplitter splitter(protocol, o.Baud, bits, timeoutUs);
    TExchangeTracker tracker(timeoutUs);
    TClock& clock = SystemClock();
    const uint64_t startUs = clock.TickUs();
    TListener listener(o, loader.Devices(), startUs, clock.Now());
    std::optional<uint64_t> endUs;
    if (o.Duration > 0) endUs = startUs + static_cast<uint64_t>(std::llround(o.Duration * 1e6));

    auto settle = [&](uint64_t nowUs, bool final) {
        if (final)
            splitter.Finish();
        else
            splitter.Idle(nowUs);
        for (TSniffedFrame& frame : splitter.Take()) {
            recording.Add(frame, listener.WallOf(frame.FirstUs));
            tracker.Add(std::move(frame));
        }
        if (final)
            tracker.Finish();
        else
            tracker.Idle(nowUs);
        for (const TSniffExchange& exchange : tracker.Take()) listener.Show(exchange);
    };

    fmt::print(stderr, "listening on {} ({} baud, {}); Ctrl+C stops\n", o.Port, o.Baud,
               protocol == TListenProtocol::lpTarkal   ? "Tarkal"
               : protocol == TListenProtocol::lpModbus ? "Modbus RTU"
                                                       : "Tarkal or Modbus RTU");
    std::string lost;
    for (;;) {
        uint64_t nowUs = clock.TickUs();
        if (endUs && nowUs >= *endUs) break;
        std::optional<uint64_t> deadline = endUs;
        for (const auto& d : {splitter.NextDeadlineUs(), tracker.NextDeadlineUs()})
            if (d && (!deadline || *d < *deadline)) deadline = d;
        int waitMs = -1;
        if (deadline) {
            // Rounded up: waking before the deadline would only find nothing to do and wait again.
            waitMs = *deadline > nowUs ? static_cast<int>((*deadline - nowUs + 999) / 1000) : 0;
        }
        pollfd fds[2] = {{port.Fd(), POLLIN, 0}, {signals.Fd(), POLLIN, 0}};
        const int ready = poll(fds, 2, waitMs);
        if (ready < 0 && errno != EINTR) {
            lost = fmt::format("cannot wait on {}: {}", o.Port, std::strerror(errno));
            break;
        }
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            signals.Drain();
            break;
        }
        if (ready > 0 && fds[0].revents != 0) {
            bool readAny = false;
            for (;;) {
                uint8_t chunk[4096];
                const long n = port.Read(chunk, sizeof chunk);
                if (n < 0) {
                    lost = port.LastError();
                    break;
                }
                if (n == 0) break;
                readAny = true;
                splitter.Feed(std::span<const uint8_t>(chunk, static_cast<std::size_t>(n)), clock.TickUs());
            }
            if (lost.empty() && (port.HungUp() || (!readAny && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)))))
                lost = "port " + o.Port + " hung up";
            if (!lost.empty()) break;
        }
        nowUs = clock.TickUs();
        settle(nowUs, false);
    }
    settle(clock.TickUs(), true);
    listener.Summary();
    int exitCode = ExitOk;
    if (!recording.Save(why)) {
        fmt::print(stderr, "error: Error saving traffic: {}\n", why);
        exitCode = ExitExchangeFailed;
    }
    if (!lost.empty()) {
        fmt::print(stderr, "error: line lost: {}\n", lost);
        exitCode = ExitExchangeFailed;
    }
    return exitCode;
}

}  // namespace

void AddSniffCommand(CLI::App& app, int& exitCode)
{
    auto o = std::make_shared<TSniffOptions>();
    CLI::App* cmd = app.add_subcommand(
        "sniff", "Listen to a line another master drives, without sending a byte, and print every exchange");
    cmd->add_option("--port", o->Port, "Serial port: a device path (/dev/ttyUSB0) or COMn")->required();
    cmd->add_option("--baud", o->Baud, "Line speed in bit/s")->check(CLI::Range(50u, 4000000u))->capture_default_str();
    cmd->add_option("--parity", o->Parity, "Parity")
        ->check(CLI::IsMember({"none", "odd", "even", "mark", "space"}))
        ->capture_default_str();
    cmd->add_option("--stop", o->Stop, "Stop bits")->check(CLI::IsMember({"1", "1.5", "2"}))->capture_default_str();
    cmd->add_option("--protocol", o->Protocol, "What the line speaks; auto tells frames of both apart")
        ->check(CLI::IsMember({"tarkal", "modbus", "auto"}))
        ->capture_default_str();
    cmd->add_option("--timeout", o->TimeoutMs, "How long a request waits for its reply before it has none, ms")
        ->check(CLI::Range(1u, 60000u))
        ->capture_default_str();
    cmd->add_flag("--json", o->Json, "One JSON object per frame instead of one line per exchange");
    cmd->add_option("--record", o->Record,
                    "Save every frame heard to this traffic recording (open it with 'zevo traffic' or in the "
                    "traffic window)");
    cmd->add_option("--duration", o->Duration, "Stop after this many seconds (default: until Ctrl+C)")
        ->check(CLI::Range(0.0, 31536000.0));
    cmd->add_option("--dir", o->Dir,
                    "Base directory whose DB/DevicesXMLProfiles names what the frames touch (default: the working "
                    "directory when it has them, else the installed ones)");
    cmd->callback([o, &exitCode] { exitCode = Run(*o); });
}

}  // namespace zevo::cli
