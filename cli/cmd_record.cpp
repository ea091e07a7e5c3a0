// zevo record: sample analog channels at a fixed rate into an ADC data file, the oscilloscope's
// recording without the window. zevo adf: what a data file holds, and its text export.
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "cli/line_options.h"
#include "cli/session.h"
#include "emulator/responders.h"
#include "experiments/adf_file.h"
#include "experiments/oscilloscope.h"
#include "helper/date_time.h"
#include "helper/helper.h"

namespace zevo::cli {

namespace {

// The chart's period the command works with: a block of about a second at the rate asked (at most
// 200 values).
constexpr uint32_t RecordDisplayPeriodMs = 1000;
// However slowly the line answers, the rounds measured reach the disk at least this often, so that a
// crash or a pulled cable costs at most about this much of the recording.
constexpr uint32_t RecordBlockAgeMs = 1000;

struct TRecordOptions {
    TLineOptions Line;
    std::vector<std::string> Channels;
    uint32_t Rate = 2;
    double Duration = 0;
    std::string Out;
};

int UsageError(const std::string& text)
{
    fmt::print(stderr, "error: {}\n", text);
    return ExitUsage;
}

template <typename T>
bool Integer(std::string_view text, T& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

bool Real(std::string_view text, float& value)
{
    try {
        const double v = TextToFloatStrict(text);
        if (!std::isfinite(static_cast<float>(v))) return false;
        value = static_cast<float>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ADDRESS.INDEX[:NAME[:SLOPE:OFFSET]]
bool ParseChannel(const std::string& text, TChannelProfile& profile, std::string& error)
{
    error = fmt::format("--channel '{}': the form is ADDRESS.INDEX[:NAME[:SLOPE:OFFSET]], e.g. 1.0:Temperature:1.5:-2",
                        text);
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    for (;;) {
        const size_t colon = rest.find(':');
        parts.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (parts.size() != 1 && parts.size() != 2 && parts.size() != 4) return false;
    const std::string_view where = parts[0];
    const size_t dot = where.find('.');
    if (dot == std::string_view::npos) return false;
    int address = 0;
    int index = 0;
    if (!Integer(where.substr(0, dot), address) || !Integer(where.substr(dot + 1), index)) return false;
    if (address < 0 || address > 254) {
        error = fmt::format("--channel '{}': the address must be 0..254", text);
        return false;
    }
    // Channel index k is object k + 1, and the object is the high byte of its Modbus registers.
    if (index < 0 || index > 254) {
        error = fmt::format("--channel '{}': the channel index must be 0..254", text);
        return false;
    }
    profile.Address = static_cast<uint8_t>(address);
    profile.ChannelIndex = index;
    profile.Name = parts.size() > 1 && !parts[1].empty() ? std::string(parts[1]) : std::string(where);
    if (profile.Name.size() > MaxChannelNameLength) {
        error = fmt::format("--channel '{}': a name holds at most {} bytes", text, MaxChannelNameLength);
        return false;
    }
    if (parts.size() == 4 && (!Real(parts[2], profile.Slope) || !Real(parts[3], profile.Offset))) {
        error = fmt::format("--channel '{}': slope and offset are numbers with '.' as the decimal point", text);
        return false;
    }
    error.clear();
    return true;
}


std::string Seconds(double days) { return fmt::format("{:.1f} s", days * 86400.0); }

// The data file is created only once the line is open and the ranges are read; a path that cannot
// take it is refused before anything is sent.
bool CheckOutput(const std::string& out, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path(out);
    if (path.filename().empty() || fs::is_directory(path, ec)) {
        error = fmt::format("--out {}: a folder, not a file", out);
        return false;
    }
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (!fs::is_directory(folder, ec)) {
        error = fmt::format("--out {}: the folder {} does not exist", out, folder.string());
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = fmt::format("--out {}: cannot write in the folder {}", out, folder.string());
        return false;
    }
    return true;
}

int RunRecord(const TRecordOptions& o)
{
    if (o.Line.TransferProtocol() != TTransferProtocol::tpModbus)
        return UsageError("channels are sampled over Modbus RTU only: use --protocol modbus");
    if (o.Channels.size() > static_cast<size_t>(MaxChannelProfiles))
        return UsageError(fmt::format("at most {} channels can be recorded at once", MaxChannelProfiles));
    std::vector<TChannelProfile> profiles;
    for (const std::string& text : o.Channels) {
        TChannelProfile profile;
        std::string error;
        if (!ParseChannel(text, profile, error)) return UsageError(error);
        profiles.push_back(profile);
    }
    if (std::string error; !CheckOutput(o.Out, error)) return UsageError(error);

    TStopSignals signals;
    if (signals.Fd() < 0) return UsageError("cannot watch for SIGINT and SIGTERM");
    TLineSession session(o.Line);
    if (const int rc = session.Open(); rc != ExitOk) return rc;
    TEventLoop& loop = session.Loop();

    TOscilloscope osc(loop, SystemClock(), loop);
    TExperimentSettings& settings = osc.Settings();
    settings.SamplingRate = o.Rate;
    for (const TChannelProfile& p : profiles) settings.Profiles.Add(p);
    TMeasurer& measurer = osc.Measurer();
    measurer.SetResponder(std::make_unique<TModbusResponder>(&session.Bus(), &session.AP()));
    measurer.Store().SetDisplayPeriod(RecordDisplayPeriodMs);
    measurer.SetBlockAgeLimit(RecordBlockAgeMs);
    osc.Configure();

    TSerializerPanel& panel = osc.Panel();
    int exitCode = ExitOk;
    panel.OnError = [&](const std::string& text) {
        fmt::print(stderr, "error: {}\n", text);
        exitCode = ExitUsage;
        loop.Quit();
    };
    const size_t n = profiles.size();
    TDateTime started = 0;
    osc.OnBlock = [&](std::span<const TDataRow>) {
        if (!panel.Recording()) return;
        const uint64_t rows = panel.RowsWritten();
        fmt::print(stderr, "recorded {} rounds ({} values), {}\n", rows / n, rows, Seconds(SystemClock().Now() - started));
    };

    if (!panel.SelectFile(o.Out)) return UsageError("cannot select the result file");
    if (!osc.Start()) return UsageError("cannot start sampling");
    if (measurer.FailedRangeReads() > 0)
        fmt::print(stderr, "warning: {} of {} channels did not answer the read of their range\n",
                   measurer.FailedRangeReads(), n);
    if (!panel.SetRecording(true)) {
        osc.Stop();
        return exitCode == ExitOk ? ExitUsage : exitCode;
    }
    started = SystemClock().Now();
    fmt::print(stderr, "recording {} channel{} at {} Hz into {}{}; Ctrl+C stops\n", n, n == 1 ? "" : "s", o.Rate,
               o.Out, o.Duration > 0 ? fmt::format(" for {} s", o.Duration) : std::string());

    loop.WatchFd(signals.Fd(), [&] {
        signals.Drain();
        loop.Quit();
    });
    TTimerId durationTimer = 0;
    if (o.Duration > 0)
        durationTimer = loop.AddTimer(static_cast<uint32_t>(std::llround(o.Duration * 1000.0)), false, [&] {
            durationTimer = 0;
            loop.Quit();
        });
    loop.Run();
    if (durationTimer) loop.RemoveTimer(durationTimer);
    loop.UnwatchFd(signals.Fd());
    osc.Stop();

    const uint64_t rows = panel.RowsWritten();
    fmt::print(stderr, "{} rounds ({} values) in {}, {} of {} reads failed\n", rows / n, rows, o.Out,
               measurer.FailedReads(), measurer.Reads());
    if (exitCode != ExitOk) return exitCode;
    if (measurer.Reads() > 0 && measurer.FailedReads() == measurer.Reads()) return session.Fail(profiles[0].Address);
    return ExitOk;
}

// Opens a data file for the adf commands, printing why it cannot be used.
int OpenAdf(TAdfReader& reader, const std::string& path)
{
    switch (reader.Open(path)) {
        case TAdfStatus::asOk: return ExitOk;
        case TAdfStatus::asNotAdf: return UsageError(path + " is not an ADC data file");
        case TAdfStatus::asBadChannelCount: fmt::print(stderr, "{}\n", reader.Error()); return ExitUsage;
        case TAdfStatus::asIoError:
        case TAdfStatus::asBadRow: break;
    }
    return UsageError(reader.Error());
}

// A row the file holds but that cannot be used ends the command with 1, like a failed read;
// everything else that stops reading is a file that cannot be used at all (2).
int RowsFailed(const TAdfReader& reader)
{
    fmt::print(stderr, "error: {}\n", reader.Error());
    return reader.Status() == TAdfStatus::asBadRow ? ExitExchangeFailed : ExitUsage;
}

int RunInfo(const std::string& path)
{
    TAdfReader reader;
    if (const int rc = OpenAdf(reader, path); rc != ExitOk) return rc;
    const TAdfHeader& header = reader.Header();
    fmt::print("sampling rate: {} Hz\nchannels: {}\n", header.SamplingRate, header.ChannelCount);
    for (size_t i = 0; i < header.Channels.size(); ++i)
        fmt::print("  {:>3}  index {:<3}  {}\n", i + 1, header.Channels[i].ChannelIndex, header.Channels[i].Name);
    uint64_t rows = 0;
    std::optional<TDateTime> first;
    TDateTime last = 0;
    std::vector<TDataRow> chunk;
    while (reader.ReadRounds(chunk)) {
        if (!first) first = chunk.front().DateTime;
        last = chunk[chunk.size() - header.Channels.size()].DateTime;
        rows += chunk.size();
    }
    if (reader.Status() != TAdfStatus::asOk) return RowsFailed(reader);
    const uint64_t rounds = rows / header.Channels.size();
    fmt::print("rounds: {} ({} values)\n", rounds, rows);
    if (first)
        fmt::print("first round: {}\nlast round: {}\n", FormatDateTime(ExportDateTimePattern, *first),
                   FormatDateTime(ExportDateTimePattern, last));
    // The header keeps the rate asked; what the line gave shows in the rounds' own times.
    const double span = first ? (last - *first) * 86400.0 : 0.0;
    if (rounds >= 2 && span > 0)
        fmt::print("achieved rate: {:.2f} Hz\n", static_cast<double>(rounds - 1) / span);
    if (reader.TrailingBytes() > 0)
        fmt::print("incomplete last round: {} bytes left out\n", reader.TrailingBytes());
    return ExitOk;
}

int RunExport(const std::string& adf, const std::string& text, bool force)
{
    std::error_code ignored;
    // The text would take the data file's place.
    if (std::filesystem::equivalent(adf, text, ignored))
        return UsageError(text + " is the data file itself; choose another name for the text");
    if (!force && std::filesystem::exists(text, ignored)) {
        bool replace = false;
        if (isatty(STDIN_FILENO)) {
            fmt::print(stderr, "File already exists. Replace? [y/N] ");
            std::fflush(stderr);
            char answer[16] = {};
            replace = std::fgets(answer, sizeof answer, stdin) && (answer[0] == 'y' || answer[0] == 'Y');
        }
        if (!replace) return UsageError(text + " already exists; add --force to replace it");
    }
    TAdfReader reader;
    if (const int rc = OpenAdf(reader, adf); rc != ExitOk) return rc;
    reader.Close();
    std::string error;
    uint64_t rounds = 0;
    switch (ExportAdfText(adf, text, error, &rounds)) {
        case TAdfStatus::asOk: break;
        case TAdfStatus::asBadRow:
            fmt::print(stderr, "error: {}\n", error);
            return ExitExchangeFailed;
        default: return UsageError(error);
    }
    fmt::print(stderr, "{} lines written to {}\n", rounds, text);
    return ExitOk;
}

}  // namespace

void AddRecordCommands(CLI::App& app, int& exitCode)
{
    auto o = std::make_shared<TRecordOptions>();
    o->Line.Protocol = "modbus";
    CLI::App* record = app.add_subcommand("record", "Sample analog channels at a fixed rate into an ADC data file (.adf)");
    o->Line.AddTo(*record);
    record->add_option("--channel", o->Channels,
                       "ADDRESS.INDEX[:NAME[:SLOPE:OFFSET]]: channel INDEX (object INDEX+1) of the module at ADDRESS, "
                       "stored as SLOPE*value+OFFSET; repeat for more channels, sampled in this order")
        ->required();
    record->add_option("--rate", o->Rate, "Sampling rate, Hz")->check(CLI::Range(1u, 1000u))->capture_default_str();
    record->add_option("--duration", o->Duration, "Seconds to record (default: until Ctrl+C)")
        ->check(CLI::Range(0.001, 31.0 * 86400));
    record->add_option("--out", o->Out, "The data file to write (replaced when it exists)")->required();
    record->callback([o, &exitCode] { exitCode = RunRecord(*o); });

    CLI::App* adf = app.add_subcommand("adf", "Look into ADC data files (.adf)");
    adf->require_subcommand(1);
    auto infoPath = std::make_shared<std::string>();
    CLI::App* info = adf->add_subcommand("info", "Sampling rate, channels and rounds of a data file");
    info->add_option("FILE", *infoPath, "The data file")->required();
    info->callback([infoPath, &exitCode] { exitCode = RunInfo(*infoPath); });

    struct TExportOptions {
        std::string Adf;
        std::string Text;
        bool Force = false;
    };
    auto e = std::make_shared<TExportOptions>();
    CLI::App* exportCmd =
        adf->add_subcommand("export", "Write a data file as text: per round its date-time and a tab before each value");
    exportCmd->add_option("FILE", e->Adf, "The data file")->required();
    exportCmd->add_option("OUT", e->Text, "The text file to write")->required();
    exportCmd->add_flag("--force", e->Force, "Replace OUT when it exists");
    exportCmd->callback([e, &exitCode] { exitCode = RunExport(e->Adf, e->Text, e->Force); });
}

}  // namespace zevo::cli
