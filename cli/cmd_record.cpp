// zevo record: sample analog channels at a fixed rate into an ADC data file, the oscilloscope's
// recording without the window. zevo adf: what a data file holds, and its text and CSV exports.
#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "transport/line_recovery.h"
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
    bool Reconnect = false;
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
        const uint64_t missing = panel.ValuesNotMeasured();
        fmt::print(stderr, "recorded {} rounds ({} values{}), {}\n", rows / n, rows,
                   missing > 0 ? fmt::format(", {} not measured", missing) : std::string(),
                   Seconds(SystemClock().Now() - started));
    };

    // A lost line ends the recording with every round up to the loss in the file; with --reconnect the
    // port is looked for every half second and sampling goes on once it opens again.
    TLineRecovery recovery(loop);
    const auto clock = [] { return FormatDateTime("hh:nn:ss", SystemClock().Now()); };
    osc.OnLineLost = [&](const std::string& cause) {
        if (!o.Reconnect) {
            fmt::print(stderr, "error: line lost at {}: {}\n", clock(), cause);
            if (exitCode == ExitOk) exitCode = ExitExchangeFailed;
            loop.Quit();
            return;
        }
        fmt::print(stderr, "line lost at {}: {}; waiting for {} to come back\n", clock(), cause, o.Line.Port);
        session.AP().Close();
        recovery.Wait(o.Line.Port, [&] { return session.Reopen(); }, [&] {
            fmt::print(stderr, "line back at {}: {} open again after {}\n", clock(), o.Line.Port,
                       Seconds(SystemClock().Now() - measurer.LineLostAt()));
            osc.LineRestored();
        });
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
    recovery.Stop();
    loop.UnwatchFd(signals.Fd());
    const bool stillLost = measurer.LineLost();
    osc.Stop();

    const uint64_t rows = panel.RowsWritten();
    const uint64_t missing = panel.ValuesNotMeasured();
    std::string failures = fmt::format("{} of {} reads failed", measurer.FailedReads(), measurer.Reads());
    if (missing > 0) failures += fmt::format(" ({} values not measured, stored as NaN; why: {})", missing, panel.GapsPath());
    if (measurer.LineLosses() > 0)
        failures += fmt::format(", line lost {} time{}", measurer.LineLosses(), measurer.LineLosses() == 1 ? "" : "s");
    fmt::print(stderr, "{} rounds ({} values) in {}, {}\n", rows / n, rows, o.Out, failures);
    if (exitCode != ExitOk) return exitCode;
    if (stillLost) {
        fmt::print(stderr, "error: the line was still lost at the end: {}\n", measurer.LineLostCause());
        return ExitExchangeFailed;
    }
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
        case TAdfStatus::asBadRow:
        case TAdfStatus::asTargetExists: break;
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

// What adf info tells, gathered in one pass over the rows, a chunk at a time.
struct TAdfInfo {
    uint64_t Rows = 0;
    uint64_t Rounds = 0;
    std::optional<TDateTime> First;
    TDateTime Last = 0;
    // Rounds a second from the rounds' own times, when two or more span some time.
    std::optional<double> AchievedRate;
    uint64_t TrailingBytes = 0;
    // Values stored as NaN: reads that failed.
    uint64_t NotMeasured = 0;
    // The list of gaps beside the file, when there is one: its entries, runs of failed reads that
    // continue from one block to the next joined; or why it cannot be read.
    bool HasGaps = false;
    nlohmann::ordered_json Gaps = nlohmann::ordered_json::array();
    std::string GapsError;
};

// FILE.adf.gaps, as TAdfGapWriter writes it.
void ReadGaps(const std::string& adfPath, TAdfInfo& info)
{
    using TJson = nlohmann::ordered_json;
    std::ifstream in(AdfGapsPath(adfPath));
    if (!in) return;
    info.HasGaps = true;
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number) {
        if (line.empty()) continue;
        TJson entry = TJson::parse(line, nullptr, false);
        if (entry.is_discarded() || !entry.is_object() || !entry.contains("kind")) {
            info.GapsError = fmt::format("{}: line {} is no gap entry", AdfGapsPath(adfPath), number);
            return;
        }
        if (!info.Gaps.empty()) {
            TJson& last = info.Gaps.back();
            if (entry["kind"] == "failed" && last["kind"] == "failed" && last["channel"] == entry["channel"] &&
                last["cause"] == entry["cause"] && last["last_round"].is_number() && entry["first_round"].is_number() &&
                last["last_round"].get<uint64_t>() + 1 == entry["first_round"].get<uint64_t>()) {
                last["last_round"] = entry["last_round"];
                last["values"] = last["values"].get<uint64_t>() + entry.value("values", uint64_t{0});
                last["to"] = entry["to"];
                continue;
            }
        }
        info.Gaps.push_back(std::move(entry));
    }
}

TAdfInfo ReadInfo(TAdfReader& reader, const std::string& path)
{
    TAdfInfo info;
    const size_t n = reader.Header().Channels.size();
    std::vector<TDataRow> chunk;
    while (reader.ReadRounds(chunk)) {
        if (!info.First) info.First = chunk.front().DateTime;
        info.Last = chunk[chunk.size() - n].DateTime;
        info.Rows += chunk.size();
        for (const TDataRow& row : chunk)
            if (std::isnan(row.Value)) ++info.NotMeasured;
    }
    ReadGaps(path, info);
    info.Rounds = info.Rows / n;
    // The header keeps the rate asked; what the line gave shows in the rounds' own times.
    const double span = info.First ? (info.Last - *info.First) * 86400.0 : 0.0;
    if (info.Rounds >= 2 && span > 0) info.AchievedRate = static_cast<double>(info.Rounds - 1) / span;
    info.TrailingBytes = reader.TrailingBytes();
    return info;
}

void PrintInfoText(const TAdfInfo& info)
{
    fmt::print("rounds: {} ({} values)\n", info.Rounds, info.Rows);
    if (info.First)
        fmt::print("first round: {}\nlast round: {}\n", FormatDateTime(ExportDateTimePattern, *info.First),
                   FormatDateTime(ExportDateTimePattern, info.Last));
    if (info.AchievedRate) fmt::print("achieved rate: {:.2f} Hz\n", *info.AchievedRate);
    if (info.TrailingBytes > 0) fmt::print("incomplete last round: {} bytes left out\n", info.TrailingBytes);
    if (info.NotMeasured > 0) fmt::print("not measured: {} values (stored as NaN)\n", info.NotMeasured);
    if (!info.HasGaps) return;
    fmt::print("gaps:\n");
    const auto text = [](const nlohmann::ordered_json& entry, const char* key) {
        const auto it = entry.find(key);
        return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string("?");
    };
    const auto number = [](const nlohmann::ordered_json& entry, const char* key) {
        const auto it = entry.find(key);
        return it != entry.end() && it->is_number_unsigned() ? fmt::format("{}", it->get<uint64_t>()) : std::string("?");
    };
    for (const auto& entry : info.Gaps) {
        const std::string kind = text(entry, "kind");
        if (kind == "failed") {
            const std::string first = number(entry, "first_round");
            const std::string last = number(entry, "last_round");
            fmt::print("  channel {}, round{} {}: {} not measured ({} to {}): {}\n", number(entry, "channel"),
                       first == last ? "" : "s", first == last ? first : first + "-" + last, number(entry, "values"),
                       text(entry, "from"), text(entry, "to"), text(entry, "cause"));
        } else if (kind == "lost") {
            fmt::print("  after round {}: line lost at {}: {}\n", number(entry, "after_round"), text(entry, "at"),
                       text(entry, "cause"));
        } else if (kind == "back") {
            fmt::print("  after round {}: line back at {}\n", number(entry, "after_round"), text(entry, "at"));
        }
    }
}

// The same facts as the text, for scripts: date-times as ISO 8601 local time, the rate unrounded.
void PrintInfoJson(const std::string& path, const TAdfHeader& header, const TAdfInfo& info)
{
    using TJson = nlohmann::ordered_json;
    TJson channels = TJson::array();
    for (size_t i = 0; i < header.Channels.size(); ++i)
        channels.push_back({{"number", i + 1}, {"index", header.Channels[i].ChannelIndex}, {"name", header.Channels[i].Name}});
    const auto dateTime = [](TDateTime value) { return FormatDateTime(CsvDateTimePattern, value); };
    TJson json = {
        {"file", path},
        {"sampling_rate_hz", header.SamplingRate},
        {"channel_count", header.ChannelCount},
        {"channels", channels},
        {"rounds", info.Rounds},
        {"values", info.Rows},
        {"first_round", info.First ? TJson(dateTime(*info.First)) : TJson(nullptr)},
        {"last_round", info.First ? TJson(dateTime(info.Last)) : TJson(nullptr)},
        {"achieved_rate_hz", info.AchievedRate ? TJson(*info.AchievedRate) : TJson(nullptr)},
        {"incomplete_bytes", info.TrailingBytes},
        {"not_measured", info.NotMeasured},
        {"gaps", info.HasGaps ? info.Gaps : TJson(nullptr)},
    };
    // A name from a damaged or foreign file may be no UTF-8: shown with U+FFFD rather than refused.
    fmt::print("{}\n", json.dump(2, ' ', false, TJson::error_handler_t::replace));
}

int RunInfo(const std::string& path, bool json)
{
    TAdfReader reader;
    if (const int rc = OpenAdf(reader, path); rc != ExitOk) return rc;
    const TAdfHeader& header = reader.Header();
    if (!json) {
        // The header is shown even when the rows then fail.
        fmt::print("sampling rate: {} Hz\nchannels: {}\n", header.SamplingRate, header.ChannelCount);
        for (size_t i = 0; i < header.Channels.size(); ++i)
            fmt::print("  {:>3}  index {:<3}  {}\n", i + 1, header.Channels[i].ChannelIndex, header.Channels[i].Name);
        std::fflush(stdout);
    }
    const TAdfInfo info = ReadInfo(reader, path);
    if (reader.Status() != TAdfStatus::asOk) return RowsFailed(reader);
    if (!info.GapsError.empty()) {
        fmt::print(stderr, "error: {}\n", info.GapsError);
        return ExitUsage;
    }
    if (json)
        PrintInfoJson(path, header, info);
    else
        PrintInfoText(info);
    return ExitOk;
}

// Rows an export converts between two looks at Ctrl+C.
constexpr size_t ExportStepRows = 65536;

struct TExportOptions {
    std::string Adf;
    std::string Text;
    std::string Csv;
    bool Force = false;
};

int RunExport(const TExportOptions& o)
{
    if (o.Text.empty() == o.Csv.empty())
        return UsageError("give the text file to write (OUT) or --csv OUT.csv, one of them");
    const bool csv = !o.Csv.empty();
    const std::string& out = csv ? o.Csv : o.Text;
    std::error_code ignored;
    // The export would take the data file's place.
    if (std::filesystem::equivalent(o.Adf, out, ignored))
        return UsageError(out + " is the data file itself; choose another name for the export");
    TExistingTarget existing = o.Force ? TExistingTarget::etReplace : TExistingTarget::etKeep;
    if (!o.Force && std::filesystem::exists(std::filesystem::symlink_status(out, ignored))) {
        bool replace = false;
        if (isatty(STDIN_FILENO)) {
            fmt::print(stderr, "File already exists. Replace? [y/N] ");
            std::fflush(stderr);
            char answer[16] = {};
            replace = std::fgets(answer, sizeof answer, stdin) && (answer[0] == 'y' || answer[0] == 'Y');
        }
        if (!replace) return UsageError(out + " already exists; add --force to replace it");
        existing = TExistingTarget::etReplace;
    }
    TAdfReader reader;
    if (const int rc = OpenAdf(reader, o.Adf); rc != ExitOk) return rc;
    reader.Close();
    // Ctrl+C ends the export between two steps, so that its unfinished file is removed.
    TStopSignals signals;
    TAdfExport exporter;
    if (exporter.Begin(o.Adf, out, csv ? TAdfExportFormat::efCsv : TAdfExportFormat::efText, existing) ==
        TAdfStatus::asOk)
        fmt::print(stderr, "exporting {} to {}; Ctrl+C stops\n", o.Adf, out);
    const bool progress = isatty(STDERR_FILENO);
    int shown = -1;
    while (exporter.Step(ExportStepRows)) {
        if (signals.Fd() >= 0 && signals.Take()) {
            exporter.Cancel();
            if (shown >= 0) fmt::print(stderr, "\n");
            fmt::print(stderr, "export stopped: nothing written, {} left as it was\n", out);
            return ExitInterrupted;
        }
        if (progress && exporter.Percent() != shown) {
            shown = exporter.Percent();
            fmt::print(stderr, "\rexporting {} %", shown);
        }
    }
    if (shown >= 0) fmt::print(stderr, "\n");
    const std::string& error = exporter.Error();
    switch (exporter.Status()) {
        case TAdfStatus::asOk: break;
        case TAdfStatus::asBadRow:
            fmt::print(stderr, "error: {}\n", error);
            return ExitExchangeFailed;
        case TAdfStatus::asTargetExists: return UsageError(error + "; add --force to replace it");
        default: return UsageError(error);
    }
    fmt::print(stderr, "{} {} written to {}\n", exporter.RoundsWritten(), csv ? "rounds" : "lines", out);
    // A block torn by a crash is what zevo adf info reports too, and no failure of the export; but
    // the export has rows fewer than the file, and says so.
    if (const uint64_t trailing = exporter.TrailingBytes(); trailing > 0) {
        const uint64_t extra = trailing % AdfRowSize;
        fmt::print(stderr, "note: incomplete last round: {} bytes left out ({} of its {} rows{})\n", trailing,
                   trailing / AdfRowSize, exporter.Header().Channels.size(),
                   extra > 0 ? fmt::format(" and {} bytes of the next", extra) : std::string());
    }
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
    record->add_flag("--reconnect", o->Reconnect,
                     "When the line is lost (adapter pulled, emulator gone), wait for the port to come back and go on "
                     "instead of stopping");
    record->callback([o, &exitCode] { exitCode = RunRecord(*o); });

    CLI::App* adf = app.add_subcommand("adf", "Look into ADC data files (.adf)");
    adf->require_subcommand(1);
    struct TInfoOptions {
        std::string Path;
        bool Json = false;
    };
    auto i = std::make_shared<TInfoOptions>();
    CLI::App* info = adf->add_subcommand("info", "Sampling rate, channels and rounds of a data file");
    info->add_option("FILE", i->Path, "The data file")->required();
    info->add_flag("--json", i->Json, "Print JSON instead of text");
    info->callback([i, &exitCode] { exitCode = RunInfo(i->Path, i->Json); });

    auto e = std::make_shared<TExportOptions>();
    CLI::App* exportCmd = adf->add_subcommand(
        "export", "Write a data file as text (per round its date-time and a tab before each value) or as CSV");
    exportCmd->add_option("FILE", e->Adf, "The data file")->required();
    exportCmd->add_option("OUT", e->Text, "The text file to write");
    exportCmd->add_option("--csv", e->Csv,
                          "Write CSV (RFC 4180) instead: a header row of channel names, a row of units, then per "
                          "round its ISO 8601 time and the values");
    exportCmd->add_flag("--force", e->Force, "Replace the output when it exists");
    exportCmd->callback([e, &exitCode] { exitCode = RunExport(*e); });
}

}  // namespace zevo::cli
