#include "experiments/adf_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "helper/date_time.h"
#include "helper/number_format.h"

namespace zevo {

namespace {

void PutU32(uint8_t* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

// Reads up to size bytes, fewer only at the end of the file; -1 on an error (errno set).
ssize_t ReadUpTo(int fd, uint8_t* data, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// A new file's name reaches the disk only with its folder.
void SyncFolderOf(const std::string& path)
{
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Some file systems cannot sync a folder; the file's own data is synced regardless.
    (void)::fsync(fd);
    ::close(fd);
}

// The shortest text that reads back as the same double ("nan", "1e+300").
std::string DoubleText(double value)
{
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

}  // namespace

std::string AdfRowProblem(const TDataRow& row)
{
    if (IsValidDateTime(row.DateTime)) return {};
    return "the date-time " + DoubleText(row.DateTime) + " is not a date from 0001-01-01 to 9999-12-31";
}

std::string InvalidChannelCountMessage() { return "Invalid file\nNumber of channels must be from 1 to 100"; }

TAdfHeader AdfHeaderOf(const TExperimentSettings& settings)
{
    TAdfHeader header;
    header.SamplingRate = settings.SamplingRate;
    header.ChannelCount = static_cast<uint32_t>(settings.Profiles.Count());
    for (int i = 0; i < settings.Profiles.Count(); ++i) {
        const TChannelProfile& p = *settings.Profiles.Items(i);
        header.Channels.push_back({p.Name, p.ChannelIndex});
    }
    return header;
}

void EncodeAdfHeader(const TAdfHeader& header, uint8_t* out)
{
    std::memset(out, 0, AdfHeaderSize);
    PutU32(out, header.Marker);
    PutU32(out + 4, header.SamplingRate);
    PutU32(out + 8, header.ChannelCount);
    const size_t slots = std::min<size_t>(header.Channels.size(), AdfMaxChannels);
    for (size_t i = 0; i < slots; ++i) {
        uint8_t* slot = out + AdfSlotOffset + i * AdfSlotSize;
        const std::string name = TruncateChannelName(header.Channels[i].Name);
        slot[0] = static_cast<uint8_t>(name.size());
        std::memcpy(slot + 1, name.data(), name.size());
        PutU32(slot + AdfNameFieldSize, static_cast<uint32_t>(header.Channels[i].ChannelIndex));
    }
}

TAdfHeader DecodeAdfHeader(const uint8_t* in)
{
    TAdfHeader header;
    header.Marker = GetU32(in);
    header.SamplingRate = GetU32(in + 4);
    header.ChannelCount = GetU32(in + 8);
    if (header.ChannelCount < 1 || header.ChannelCount > AdfMaxChannels) return header;
    for (size_t i = 0; i < header.ChannelCount; ++i) {
        const uint8_t* slot = in + AdfSlotOffset + i * AdfSlotSize;
        const size_t length = std::min<size_t>(slot[0], MaxChannelNameLength);
        header.Channels.push_back(
            {std::string(reinterpret_cast<const char*>(slot + 1), length), static_cast<int32_t>(GetU32(slot + AdfNameFieldSize))});
    }
    return header;
}

void EncodeAdfRow(const TDataRow& row, uint8_t* out)
{
    const auto dateTime = std::bit_cast<uint64_t>(row.DateTime);
    PutU32(out, static_cast<uint32_t>(dateTime));
    PutU32(out + 4, static_cast<uint32_t>(dateTime >> 32));
    PutU32(out + 8, std::bit_cast<uint32_t>(row.Value));
}

TDataRow DecodeAdfRow(const uint8_t* in)
{
    const uint64_t dateTime = GetU32(in) | static_cast<uint64_t>(GetU32(in + 4)) << 32;
    return {std::bit_cast<double>(dateTime), std::bit_cast<float>(GetU32(in + 8))};
}

// ---------------------------------------------------------------------------------------------------

bool TAdfWriter::Create(const std::string& path, const TAdfHeader& header, std::string& error)
{
    Close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = ErrnoText(path, errno);
        return false;
    }
    uint8_t bytes[AdfHeaderSize];
    EncodeAdfHeader(header, bytes);
    if (!WriteAll(fd, bytes, sizeof bytes) || ::fdatasync(fd) != 0) {
        error = ErrnoText(path, errno);
        ::close(fd);
        return false;
    }
    SyncFolderOf(path);
    FFd = fd;
    FPath = path;
    FSize = AdfHeaderSize;
    FRows = 0;
    return true;
}

bool TAdfWriter::Append(std::span<const TDataRow> rows, std::string& error)
{
    if (FFd < 0) {
        error = FPath + ": the file is not open";
        return false;
    }
    if (rows.empty()) return true;
    std::vector<uint8_t> bytes(rows.size() * AdfRowSize);
    for (size_t i = 0; i < rows.size(); ++i) EncodeAdfRow(rows[i], bytes.data() + i * AdfRowSize);
    // One write for the whole block, then to the disk: a crash leaves every earlier block intact.
    if (!WriteAll(FFd, bytes.data(), bytes.size()) || ::fdatasync(FFd) != 0) {
        error = ErrnoText(FPath, errno);
        // A block half written (a full disk) would end the file inside a round; cut it back.
        if (::ftruncate(FFd, static_cast<off_t>(FSize)) == 0) (void)::fdatasync(FFd);
        Close();
        return false;
    }
    FSize += bytes.size();
    FRows += rows.size();
    return true;
}

void TAdfWriter::Close()
{
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}

// ---------------------------------------------------------------------------------------------------

std::string AdfGapsPath(const std::string& adfPath) { return adfPath + ".gaps"; }

std::string JsonText(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20)
                    out += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                else
                    out += c;
        }
    }
    return out + "\"";
}

bool TAdfGapWriter::Start(const std::string& adfPath, std::string& error)
{
    Close();
    FPath = AdfGapsPath(adfPath);
    FFailed = 0;
    // The gaps of an earlier recording of that name would be taken for this one's.
    if (::unlink(FPath.c_str()) != 0 && errno != ENOENT) {
        error = ErrnoText(FPath, errno);
        return false;
    }
    return true;
}

bool TAdfGapWriter::AppendLines(const std::string& lines, std::string& error)
{
    if (lines.empty()) return true;
    if (FFd < 0) {
        FFd = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (FFd < 0) {
            error = ErrnoText(FPath, errno);
            return false;
        }
        SyncFolderOf(FPath);
    }
    // To the disk with the block it describes, so that a crash leaves the two in step.
    if (!WriteAll(FFd, lines.data(), lines.size()) || ::fdatasync(FFd) != 0) {
        error = ErrnoText(FPath, errno);
        return false;
    }
    return true;
}

bool TAdfGapWriter::NoteBlock(std::span<const TDataRow> rows, uint64_t firstRow, size_t channels,
                              const std::function<std::string(uint16_t fault)>& cause, std::string& error)
{
    if (channels == 0 || FPath.empty()) return true;
    const auto time = [](TDateTime t) { return JsonText(FormatDateTime(CsvDateTimePattern, t)); };
    const auto failed = [](const TDataRow& row) { return row.Fault != 0 || std::isnan(row.Value); };
    std::string lines;
    // Runs are found channel by channel; the lines come in the order of their first round.
    struct TRun {
        uint64_t FirstRound, LastRound;
        size_t Channel, FirstRow, LastRow, Values;
    };
    std::vector<TRun> runs;
    for (size_t c = 0; c < channels; ++c) {
        for (size_t i = c; i < rows.size(); i += channels) {
            if (!failed(rows[i])) continue;
            const uint64_t round = (firstRow + i) / channels + 1;
            TRun* last = nullptr;
            for (TRun& run : runs)
                if (run.Channel == c) last = &run;
            if (last && last->LastRound + 1 == round && rows[last->LastRow].Fault == rows[i].Fault) {
                last->LastRound = round;
                last->LastRow = i;
                ++last->Values;
            } else {
                runs.push_back(TRun{round, round, c, i, i, 1});
            }
            ++FFailed;
        }
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const TRun& a, const TRun& b) { return a.FirstRound < b.FirstRound; });
    for (const TRun& run : runs) {
        const std::string why = cause ? cause(rows[run.FirstRow].Fault) : std::string();
        lines += fmt::format(
            "{{\"kind\":\"failed\",\"channel\":{},\"first_round\":{},\"last_round\":{},\"values\":{},"
            "\"from\":{},\"to\":{},\"cause\":{}}}\n",
            run.Channel + 1, run.FirstRound, run.LastRound, run.Values, time(rows[run.FirstRow].DateTime),
            time(rows[run.LastRow].DateTime), JsonText(why.empty() ? "not measured" : why));
    }
    return AppendLines(lines, error);
}

bool TAdfGapWriter::NoteLost(uint64_t rounds, TDateTime at, const std::string& cause, std::string& error)
{
    if (FPath.empty()) return true;
    return AppendLines(fmt::format("{{\"kind\":\"lost\",\"after_round\":{},\"at\":{},\"cause\":{}}}\n", rounds,
                                   JsonText(FormatDateTime(CsvDateTimePattern, at)), JsonText(cause)),
                       error);
}

bool TAdfGapWriter::NoteBack(uint64_t rounds, TDateTime at, std::string& error)
{
    if (FPath.empty()) return true;
    return AppendLines(fmt::format("{{\"kind\":\"back\",\"after_round\":{},\"at\":{}}}\n", rounds,
                                   JsonText(FormatDateTime(CsvDateTimePattern, at))),
                       error);
}

void TAdfGapWriter::Close()
{
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}

// ---------------------------------------------------------------------------------------------------

TAdfStatus TAdfReader::Open(const std::string& path)
{
    Close();
    FPath = path;
    FHeader = TAdfHeader{};
    FError.clear();
    FTrailing = 0;
    FRowsRead = 0;
    FRoundsInFile = 0;
    FLastRoundDateTime = 0;
    FStatus = TAdfStatus::asOk;
    FEnd = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        FError = ErrnoText(path, errno);
        return TAdfStatus::asIoError;
    }
    uint8_t bytes[AdfHeaderSize];
    const ssize_t got = ReadUpTo(fd, bytes, sizeof bytes);
    if (got != static_cast<ssize_t>(sizeof bytes)) {
        FError = got < 0 ? ErrnoText(path, errno) : path + ": the file ends inside its header";
        ::close(fd);
        return TAdfStatus::asIoError;
    }
    FHeader = DecodeAdfHeader(bytes);
    if (FHeader.Marker != 0) {
        ::close(fd);
        return TAdfStatus::asNotAdf;
    }
    if (FHeader.Channels.empty()) {
        FError = InvalidChannelCountMessage();
        ::close(fd);
        return TAdfStatus::asBadChannelCount;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > AdfHeaderSize)
        FRoundsInFile = (static_cast<uint64_t>(st.st_size) - AdfHeaderSize) / (AdfRowSize * FHeader.Channels.size());
    if (FRoundsInFile > 0) {
        uint8_t last[AdfRowSize];
        const auto at = static_cast<off_t>(AdfHeaderSize + (FRoundsInFile - 1) * FHeader.Channels.size() * AdfRowSize);
        if (::pread(fd, last, sizeof last, at) == static_cast<ssize_t>(sizeof last)) {
            const TDataRow row = DecodeAdfRow(last);
            if (AdfRowProblem(row).empty()) FLastRoundDateTime = row.DateTime;
        }
    }
    FFd = fd;
    return TAdfStatus::asOk;
}

bool TAdfReader::ReadRounds(std::vector<TDataRow>& rows, size_t maxRows)
{
    rows.clear();
    if (FFd < 0 || FEnd) return false;
    const size_t n = FHeader.Channels.size();
    const size_t roundBytes = n * AdfRowSize;
    const size_t rounds = std::max<size_t>(1, std::min(maxRows, ReadChunkRows) / n);
    std::vector<uint8_t>& bytes = FBuffer;
    bytes.resize(rounds * roundBytes);
    const ssize_t got = ReadUpTo(FFd, bytes.data(), bytes.size());
    if (got < 0) {
        FError = ErrnoText(FPath, errno);
        FStatus = TAdfStatus::asIoError;
        FEnd = true;
        return false;
    }
    const auto size = static_cast<size_t>(got);
    if (size < bytes.size()) {
        // The end of the file: what makes no whole round is the tail of a block cut short.
        FEnd = true;
        FTrailing = size % roundBytes;
    }
    const size_t whole = size / roundBytes * n;
    rows.reserve(whole);
    for (size_t i = 0; i < whole; ++i) {
        const TDataRow row = DecodeAdfRow(bytes.data() + i * AdfRowSize);
        const std::string problem = AdfRowProblem(row);
        if (!problem.empty()) {
            const uint64_t number = FRowsRead + i + 1;
            FError = fmt::format("{}: row {} (round {}, channel {}): {}", FPath, number, (number - 1) / n + 1,
                                 (number - 1) % n + 1, problem);
            FStatus = TAdfStatus::asBadRow;
            FEnd = true;
            FTrailing = 0;
            // Rounds stay whole: the good rows of the bad row's round go too.
            rows.resize(i / n * n);
            FRowsRead += rows.size();
            return !rows.empty();
        }
        rows.push_back(row);
    }
    FRowsRead += whole;
    return !rows.empty();
}

void TAdfReader::Close()
{
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}

// ---------------------------------------------------------------------------------------------------

std::string AdfExportLine(std::span<const TDataRow> round)
{
    std::string line = round.empty() ? std::string() : FormatDateTime(ExportDateTimePattern, round.front().DateTime);
    for (const TDataRow& row : round) {
        line += '\t';
        line += FormatFloat(ExportValuePicture, row.Value);
    }
    line += '\n';
    return line;
}

namespace {

// The length of the UTF-8 character that starts text, or 0 when it starts with no such character
// (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
size_t Utf8Length(std::string_view text)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3Fu);
    }
    static constexpr uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < Smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

TAdfExport::TAdfExport() = default;

TAdfExport::~TAdfExport() { Cancel(); }

TAdfStatus TAdfExport::Begin(const std::string& adfPath, const std::string& outPath, TAdfExportFormat format,
                             TExistingTarget existing)
{
    Cancel();
    FOut.reset();
    FReader.Close();
    FFormat = format;
    FExisting = existing;
    FTarget = outPath;
    FRounds = 0;
    FStatus = TAdfStatus::asOk;
    FError.clear();
    FState = esIdle;
    std::error_code ec;
    // Written beside and renamed over it, the export would put text where the recording was.
    if (std::filesystem::equivalent(adfPath, outPath, ec)) {
        Fail(TAdfStatus::asIoError, outPath + " is the data file itself; choose another name for the export");
        return FStatus;
    }
    // Told before the whole file is read; the commit holds to it even so.
    if (existing == TExistingTarget::etKeep && std::filesystem::exists(std::filesystem::symlink_status(outPath, ec))) {
        Fail(TAdfStatus::asTargetExists, outPath + ": already exists");
        return FStatus;
    }
    const TAdfStatus status = FReader.Open(adfPath);
    if (status != TAdfStatus::asOk) {
        Fail(status, status == TAdfStatus::asNotAdf ? adfPath + ": not an ADC data file" : FReader.Error());
        return FStatus;
    }
    FOut = std::make_unique<TReplacingFile>(outPath);
    const std::string head = format == TAdfExportFormat::efCsv ? AdfCsvHeader(FReader.Header()) : std::string();
    if (!FOut->Ok() || !FOut->Write(head)) {
        Fail(TAdfStatus::asIoError, FOut->Error());
        return FStatus;
    }
    FState = esRunning;
    return TAdfStatus::asOk;
}

bool TAdfExport::Step(size_t maxRows)
{
    if (FState != esRunning) return false;
    const size_t n = FReader.Header().Channels.size();
    const auto line = FFormat == TAdfExportFormat::efCsv ? AdfCsvLine : AdfExportLine;
    size_t done = 0;
    do {
        if (!FReader.ReadRounds(FRows, std::min(ChunkRows, maxRows - std::min(maxRows, done)))) {
            Finish();
            return false;
        }
        FText.clear();
        for (size_t i = 0; i < FRows.size(); i += n) FText += line(std::span<const TDataRow>(FRows).subspan(i, n));
        const uint64_t rounds = FRows.size() / n;
        if (!FOut->Write(FText)) {
            Fail(TAdfStatus::asIoError, fmt::format("{} (writing rounds {} to {})", FOut->Error(), FRounds + 1, FRounds + rounds));
            return false;
        }
        FRounds += rounds;
        done += FRows.size();
    } while (done < maxRows);
    return true;
}

void TAdfExport::Finish()
{
    if (FReader.Status() != TAdfStatus::asOk) {
        Fail(FReader.Status(), FReader.Error());
        return;
    }
    FReader.Close();
    if (!FOut->Commit(FExisting)) {
        Fail(FOut->TargetExists() ? TAdfStatus::asTargetExists : TAdfStatus::asIoError, FOut->Error());
        return;
    }
    FOut.reset();
    FState = esFinished;
}

void TAdfExport::Fail(TAdfStatus status, std::string error)
{
    // The new file goes with its owner; the target was never touched.
    FOut.reset();
    FReader.Close();
    FStatus = status;
    FError = std::move(error);
    FState = esFailed;
}

void TAdfExport::Cancel()
{
    if (FState != esRunning) return;
    FOut.reset();
    FReader.Close();
    FState = esCancelled;
}

int TAdfExport::Percent() const
{
    if (FState == esFinished) return 100;
    const uint64_t total = FReader.RoundsInFile();
    if (total == 0) return 0;
    // A file that grows while it is exported has more rounds than counted at the start.
    return static_cast<int>(std::min<uint64_t>(99, FRounds * 100 / total));
}

namespace {

TAdfStatus ExportAdf(const std::string& adfPath, const std::string& outPath, TExistingTarget existing,
                     TAdfExportFormat format, std::string& error, uint64_t* rounds)
{
    if (rounds) *rounds = 0;
    TAdfExport exporter;
    if (exporter.Begin(adfPath, outPath, format, existing) == TAdfStatus::asOk)
        while (exporter.Step(std::numeric_limits<size_t>::max())) {
        }
    if (!exporter.Finished()) {
        error = exporter.Error();
        return exporter.Status();
    }
    if (rounds) *rounds = exporter.RoundsWritten();
    return TAdfStatus::asOk;
}

}  // namespace

TAdfStatus ExportAdfText(const std::string& adfPath, const std::string& textPath, std::string& error, uint64_t* rounds,
                         TExistingTarget existing)
{
    return ExportAdf(adfPath, textPath, existing, TAdfExportFormat::efText, error, rounds);
}

TAdfStatus ExportAdfCsv(const std::string& adfPath, const std::string& csvPath, std::string& error, uint64_t* rounds,
                        TExistingTarget existing)
{
    return ExportAdf(adfPath, csvPath, existing, TAdfExportFormat::efCsv, error, rounds);
}

std::string CsvField(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    bool quote = false;
    while (!text.empty()) {
        const size_t length = text[0] == '\0' ? 0 : Utf8Length(text);
        if (length == 0) {
            clean += "\xEF\xBF\xBD";
            text.remove_prefix(1);
            continue;
        }
        const char c = text[0];
        quote = quote || c == ',' || c == '"' || c == '\r' || c == '\n';
        if (c == '"') clean += '"';
        clean.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return quote ? '"' + clean + '"' : clean;
}

std::string AdfCsvHeader(const TAdfHeader& header)
{
    std::string names = "time";
    std::string units = "local time";
    for (const TAdfChannel& channel : header.Channels) {
        names += ',';
        names += CsvField(channel.Name);
        units += fmt::format(",index {} (scaled)", channel.ChannelIndex);
    }
    return names + "\r\n" + units + "\r\n";
}

std::string AdfCsvLine(std::span<const TDataRow> round)
{
    std::string line = round.empty() ? std::string() : FormatDateTime(CsvDateTimePattern, round.front().DateTime);
    char buffer[32];
    for (const TDataRow& row : round) {
        line += ',';
        // Shortest round trip, independent of any locale; never fails for a float in 32 bytes.
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, row.Value);
        line.append(buffer, ec == std::errc() ? end : buffer);
    }
    line += "\r\n";
    return line;
}

}  // namespace zevo
