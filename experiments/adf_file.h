#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "experiments/data_store.h"
#include "experiments/experiment_settings.h"
#include "helper/replacing_file.h"

namespace zevo {

// The ADC data file (".adf"), all numbers little-endian:
//
//   offset 0     4 bytes   format marker, 0
//   offset 4     4 bytes   sampling rate, Hz
//   offset 8     4 bytes   number of channels n, 1..100
//   offset 12    100 slots of 65 bytes: a length byte, 60 bytes of name, the channel index (int32);
//                slots from n on are zero
//   offset 6512  rows of 12 bytes: date-time (double), value (single, already normalized),
//                in rounds of n rows in channel order, up to the end of the file
//
// The header holds no row count: readers take the rows up to the end of the file. That is what
// makes the file safe to grow block by block: every block is appended with one write and flushed
// to the disk before the next, so a file cut short by a crash or a pulled cable ends after its
// last complete block, or at worst inside the block being written. Readers take whole rounds only
// and leave such a torn tail out.
constexpr size_t AdfHeaderSize = 6512;
constexpr size_t AdfSlotOffset = 12;
constexpr size_t AdfSlotSize = 65;
constexpr size_t AdfNameFieldSize = 61;
constexpr size_t AdfRowSize = 12;
constexpr int AdfMaxChannels = 100;

// The two lines a header with an impossible channel count is refused with.
std::string InvalidChannelCountMessage();
// The date-time text of a round in the text export.
constexpr std::string_view ExportDateTimePattern = "yyyy-mm-dd hh:nn:ss.zzz";
constexpr std::string_view ExportValuePicture = "0.0000000";

struct TAdfChannel {
    std::string Name;
    int32_t ChannelIndex = 0;
    bool operator==(const TAdfChannel&) const = default;
};

struct TAdfHeader {
    uint32_t Marker = 0;
    uint32_t SamplingRate = 0;
    uint32_t ChannelCount = 0;
    // One entry per channel when the count is 1..100, none otherwise.
    std::vector<TAdfChannel> Channels;
};

// The header a recording of these settings starts with.
TAdfHeader AdfHeaderOf(const TExperimentSettings& settings);
// out holds AdfHeaderSize bytes. Names longer than a slot holds are cut at a character boundary.
void EncodeAdfHeader(const TAdfHeader& header, uint8_t* out);
// in holds AdfHeaderSize bytes. A length byte above 60 is taken as 60: the slot holds no more.
TAdfHeader DecodeAdfHeader(const uint8_t* in);
void EncodeAdfRow(const TDataRow& row, uint8_t* out);
TDataRow DecodeAdfRow(const uint8_t* in);

// asBadRow: a row whose date-time is no date (NaN, infinite, beyond 0001..9999): written by
// something else than a recording, or damaged on the disk. asTargetExists: an export told to keep
// an existing file found one at its target (before it began or when it was about to finish).
enum class TAdfStatus : uint8_t { asOk, asIoError, asNotAdf, asBadChannelCount, asBadRow, asTargetExists };

// What makes a row unusable, in words ("the date-time nan is not a date from 0001-01-01 to
// 9999-12-31"); empty for a good row. A value of any bits is a value (NaN included).
std::string AdfRowProblem(const TDataRow& row);

// Writes a recording: the header when the file is created, then blocks of rows, each one written
// and flushed to the disk before Append returns.
class TAdfWriter {
public:
    TAdfWriter() = default;
    ~TAdfWriter() { Close(); }
    TAdfWriter(const TAdfWriter&) = delete;
    TAdfWriter& operator=(const TAdfWriter&) = delete;

    // Creates the file anew (an existing one is overwritten) and writes the header. The header goes
    // out at once rather than with the first block, so that a recording cut off before its first
    // block still leaves a file that loads (with no rows). False with the reason in error.
    bool Create(const std::string& path, const TAdfHeader& header, std::string& error);
    // On failure the file is cut back to its last complete block and closed.
    bool Append(std::span<const TDataRow> rows, std::string& error);
    void Close();
    bool IsOpen() const { return FFd >= 0; }
    uint64_t RowsWritten() const { return FRows; }
    const std::string& Path() const { return FPath; }

private:
    int FFd = -1;
    std::string FPath;
    uint64_t FSize = 0;
    uint64_t FRows = 0;
};

// Reads a data file: the header, then the rows round by round.
class TAdfReader {
public:
    TAdfReader() = default;
    ~TAdfReader() { Close(); }
    TAdfReader(const TAdfReader&) = delete;
    TAdfReader& operator=(const TAdfReader&) = delete;

    // asOk when the header passes its checks; asNotAdf for a marker other than 0; asBadChannelCount
    // (Error() gives the two-line message); asIoError when the file cannot be opened or ends inside
    // the header (Error() says why).
    TAdfStatus Open(const std::string& path);
    const TAdfHeader& Header() const { return FHeader; }
    const std::string& Error() const { return FError; }
    // The whole rounds the file held when it was opened (from its size: a file still being recorded
    // may have grown since), for a reader that wants to say how far it has come.
    uint64_t RoundsInFile() const { return FRoundsInFile; }
    // The date-time of the last whole round's first row as the file held it when opened (0 when it
    // has no round or that row is no date): how far a chart of the whole file reaches.
    TDateTime LastRoundDateTime() const { return FLastRoundDateTime; }
    // Whole rounds handed over by ReadRounds so far.
    uint64_t RoundsRead() const { return FHeader.Channels.empty() ? 0 : FRowsRead / FHeader.Channels.size(); }

    // The next whole rounds (at least one, a few thousand rows at most) replace rows. False at the
    // end of the file, or on a read error or an unusable row with Error() set. The rounds before
    // an unusable row are still handed over; its own round and everything after it are not, and
    // Error() names the row (counted from 1 after the header), its round and its channel.
    bool ReadRounds(std::vector<TDataRow>& rows) { return ReadRounds(rows, ReadChunkRows); }
    // The same with at most maxRows rows (and ReadChunkRows; one whole round when a round is larger).
    bool ReadRounds(std::vector<TDataRow>& rows, size_t maxRows);
    static constexpr size_t ReadChunkRows = 4096;
    // asOk while the rows read well; asIoError or asBadRow once reading ended on a failure.
    TAdfStatus Status() const { return FStatus; }
    // After the last ReadRounds: the bytes at the end that made no whole round (a torn last block).
    uint64_t TrailingBytes() const { return FTrailing; }
    void Close();

private:
    int FFd = -1;
    std::string FPath;
    TAdfHeader FHeader;
    std::string FError;
    uint64_t FTrailing = 0;
    uint64_t FRowsRead = 0;
    uint64_t FRoundsInFile = 0;
    TDateTime FLastRoundDateTime = 0;
    TAdfStatus FStatus = TAdfStatus::asOk;
    bool FEnd = false;
    std::vector<uint8_t> FBuffer;
};

// What a recording could not measure. The data file's own format stays as other programs read it:
// a read that failed still has its row, in its round, at the moment it was tried, with NaN as its
// value (a module's own NaN is stored as 0, so a NaN in a recording is always a value not measured).
// Beside the file, FILE.adf.gaps says why, one JSON object a line, appended block by block:
//
//   {"kind":"failed","channel":2,"first_round":12,"last_round":14,"values":3,
//    "from":"2023-03-15T12:00:06.000","to":"2023-03-15T12:00:07.000","cause":"no reply"}
//   {"kind":"lost","after_round":40,"at":"2023-03-15T12:00:20.500","cause":"port lost: COM3: hung up"}
//   {"kind":"back","after_round":40,"at":"2023-03-15T12:00:31.000"}
//
// Rounds and channels count from 1; times are local, as in the CSV export. "failed" covers NaN rows of
// one channel in consecutive rounds of one block with one cause (a run that spans blocks comes as
// adjacent entries). "lost": the line went away after that many rounds, and no rows were taken until
// "back" (missing when it never came back). A recording made without a failure has no such file; a
// new recording under the same name removes the old one.
std::string AdfGapsPath(const std::string& adfPath);
// One JSON string, quoted, with what JSON must escape escaped.
std::string JsonText(std::string_view text);

class TAdfGapWriter {
public:
    TAdfGapWriter() = default;
    ~TAdfGapWriter() { Close(); }
    TAdfGapWriter(const TAdfGapWriter&) = delete;
    TAdfGapWriter& operator=(const TAdfGapWriter&) = delete;

    // For the data file at adfPath: an old gap list there is removed; the new one is made at the first
    // gap. False (error set) when the old one cannot be removed.
    bool Start(const std::string& adfPath, std::string& error);
    // A block just written to the data file, whose first row was row firstRow (from 0) of the file;
    // cause gives the words for a row's fault.
    bool NoteBlock(std::span<const TDataRow> rows, uint64_t firstRow, size_t channels,
                   const std::function<std::string(uint16_t fault)>& cause, std::string& error);
    bool NoteLost(uint64_t rounds, TDateTime at, const std::string& cause, std::string& error);
    bool NoteBack(uint64_t rounds, TDateTime at, std::string& error);
    void Close();
    // Values not measured in the blocks noted.
    uint64_t FailedValues() const { return FFailed; }
    const std::string& Path() const { return FPath; }

private:
    bool AppendLines(const std::string& lines, std::string& error);

    std::string FPath;
    int FFd = -1;
    uint64_t FFailed = 0;
};

// One line of the text export: the round's first date-time, then a tab and the value of each row.
std::string AdfExportLine(std::span<const TDataRow> round);

// An export told to keep an existing target (TExistingTarget, helper/replacing_file.h) fails with
// asTargetExists, also when such a file appears while the export runs.

enum class TAdfExportFormat : uint8_t { efText, efCsv };


// One export of a data file (the text or the CSV below), done a step at a time, so that a front end
// can spread a file of gigabytes over many turns of its event loop (and show how far it is, and stop
// it) while the command line simply runs it to the end. The output is written to a new file beside the target
// that takes the target's place only when the last round is in: a failure, a Cancel or the
// export's end without finishing removes that file and leaves whatever the target was untouched.
class TAdfExport {
public:
    // Rows converted per read of the data file: the text of these is written in one go.
    static constexpr size_t ChunkRows = TAdfReader::ReadChunkRows;

    TAdfExport();
    // An export not finished is cancelled.
    ~TAdfExport();
    TAdfExport(const TAdfExport&) = delete;
    TAdfExport& operator=(const TAdfExport&) = delete;

    // Opens the data file, checks the target and creates the new file with the lines that come
    // before the rounds. asOk: Step goes on from here. Otherwise nothing is left behind and Error()
    // says why (asNotAdf, asBadChannelCount, asIoError, asTargetExists as the exports below).
    TAdfStatus Begin(const std::string& adfPath, const std::string& outPath, TAdfExportFormat format,
                     TExistingTarget existing);
    // Converts the next rounds, at least one and about maxRows rows. True while rounds remain. False
    // once the export has ended: Finished() with the output in the target's place, or failed with
    // Status() and Error() naming the cause (a damaged row by its number, round and channel; a full
    // disk with the rounds being written), the target as it was.
    bool Step(size_t maxRows);
    // Stops an export that is running; its new file goes, the target stays as it was.
    void Cancel();

    bool Running() const { return FState == esRunning; }
    bool Finished() const { return FState == esFinished; }
    bool Cancelled() const { return FState == esCancelled; }
    // asOk unless the export failed.
    TAdfStatus Status() const { return FStatus; }
    const std::string& Error() const { return FError; }
    const std::string& Target() const { return FTarget; }
    uint64_t RoundsWritten() const { return FRounds; }
    // Once finished: the bytes at the end of the data file that made no whole round, left out.
    uint64_t TrailingBytes() const { return FReader.TrailingBytes(); }
    const TAdfHeader& Header() const { return FReader.Header(); }
    // The whole rounds the data file held when the export began (it may still grow).
    uint64_t RoundsInFile() const { return FReader.RoundsInFile(); }
    // How far it is, 0..100; 100 only once finished.
    int Percent() const;

private:
    enum TState : uint8_t { esIdle, esRunning, esFinished, esFailed, esCancelled };
    void Fail(TAdfStatus status, std::string error);
    void Finish();

    TAdfReader FReader;
    std::unique_ptr<TReplacingFile> FOut;
    TAdfExportFormat FFormat = TAdfExportFormat::efText;
    TExistingTarget FExisting = TExistingTarget::etReplace;
    std::string FTarget;
    std::vector<TDataRow> FRows;
    std::string FText;
    uint64_t FRounds = 0;
    TAdfStatus FStatus = TAdfStatus::asOk;
    std::string FError;
    TState FState = esIdle;
};

// Both exports (run to the end by TAdfExport) read the data file as a stream, a few thousand rows at a time, so their memory does
// not grow with the file. The output goes to a new file beside its target that takes the target's
// place only once complete, so a failure (an unusable row, a full disk) leaves an earlier file as it
// was and no half-written one. What cannot be read or written ends the export with the reason in
// error; rounds gets the rounds written. A target that is the data file itself is refused.

// One text line per round: the round's first date-time, then a tab and each value as "0.0000000".
TAdfStatus ExportAdfText(const std::string& adfPath, const std::string& textPath, std::string& error,
                         uint64_t* rounds = nullptr, TExistingTarget existing = TExistingTarget::etReplace);

// CSV after RFC 4180, for spreadsheets and scripts: comma-separated, CRLF line ends, UTF-8.
//   line 1: "time", then one column per channel named by the channel's name;
//   line 2: the units: "local time", then for each channel "index K (scaled)": the data file keeps no
//           unit, and its values were stored with the channel's slope and offset already applied;
//   then one record per round: the round's first date-time as ISO 8601 local time with milliseconds
//   (2023-03-15T12:00:00.250), and each value as the shortest decimal that reads back as the same
//   32-bit float ("0.1", "-2.5e-07", "nan", "inf").
TAdfStatus ExportAdfCsv(const std::string& adfPath, const std::string& csvPath, std::string& error,
                        uint64_t* rounds = nullptr, TExistingTarget existing = TExistingTarget::etReplace);

constexpr std::string_view CsvDateTimePattern = "yyyy-mm-dd'T'hh:nn:ss.zzz";
// One field as RFC 4180 has it: quoted when it holds a comma, a double quote (doubled), CR or LF.
// Bytes that are no UTF-8 (a damaged or foreign name) and NUL become U+FFFD, so that every CSV
// reader takes the file.
std::string CsvField(std::string_view text);
// The two header lines, and one record per round; each ends with CRLF.
std::string AdfCsvHeader(const TAdfHeader& header);
std::string AdfCsvLine(std::span<const TDataRow> round);

}  // namespace zevo
