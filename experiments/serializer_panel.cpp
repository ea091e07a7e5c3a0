#include "experiments/serializer_panel.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace zevo {

namespace {
constexpr double SecondsPerDay = 86400.0;
}  // namespace

TSerializerPanel::TSerializerPanel(TExperimentSettings& settings, TMeasurer& measurer, TTimerService& timers,
                                   TClock& clock)
    : FSettings(&settings), FMeasurer(&measurer), FTimers(&timers), FClock(&clock)
{
}

TSerializerPanel::~TSerializerPanel()
{
    StopCheckTimer();
    StopStopTimer();
    StopPlaybackLoading();
    StopExportTimer();
}

bool TSerializerPanel::SaveDataEnabled() const
{
    return (FMeasurer->Running() && !FSettings->ResultFileName.empty() && !FPlayingBack) || LastRunSavable();
}

bool TSerializerPanel::LastRunSavable() const
{
    return !FMeasurer->Running() && !FPlayingBack && !Recording() && FLastRunKept && !FLastRun.empty();
}

bool TSerializerPanel::SaveLastRun(const std::string& path)
{
    if (!LastRunSavable() || path.empty()) return false;
    TAdfWriter writer;
    std::string error;
    if (!writer.Create(path, AdfHeaderOf(*FSettings), error) || !writer.Append(FLastRun, error)) {
        Error(error);
        return false;
    }
    writer.Close();
    Changed();
    return true;
}

bool TSerializerPanel::SelectFile(const std::string& path)
{
    if (!SelectFileEnabled()) return false;
    if (path.empty()) return true;
    FSettings->ResultFileName = path;
    Changed();
    return true;
}

void TSerializerPanel::SaveData()
{
    if (FMeasurer->Running()) {
        if (SaveDataEnabled()) SetRecording(!Recording());
    } else if (LastRunSavable()) {
        SaveLastRun(FSettings->ResultFileName);
    }
}

bool TSerializerPanel::SetRecording(bool on)
{
    if (on) {
        if (Recording()) return true;
        if (!SaveDataEnabled()) return false;
        std::string error;
        if (!FWriter.Create(FSettings->ResultFileName, AdfHeaderOf(*FSettings), error) ||
            !FGaps.Start(FSettings->ResultFileName, error)) {
            FWriter.Close();
            Error(error);
            FAutoStarted = false;
            return false;
        }
        StopCheckTimer();
        if (FSettings->AutoStop) {
            // The duration counts from the moment recording began: the automatic start's moment, or
            // now when the user turned recording on by hand.
            const TDateTime from = FAutoStarted ? FStartMoment : FClock->Now();
            FStopMoment = from + FSettings->AutoStopDuration.TotalSeconds() / SecondsPerDay;
            FStopTimer = FTimers->AddTimer(CheckIntervalMs, true, [this] { CheckStop(); });
            FStopTimerOn = true;
        }
        Changed();
        return true;
    }
    if (Recording()) {
        // The rounds of the block being filled were measured while recording: they belong in the file.
        if (FMeasurer->Running()) FMeasurer->Store().Flush();
        FWriter.Close();
        FGaps.Close();
    }
    FAutoStarted = false;
    StopCheckTimer();
    StopStopTimer();
    Changed();
    return true;
}

void TSerializerPanel::Load(const std::string& path)
{
    // The export reads the file played back: it is cancelled first, or it finishes.
    if (Exporting()) return;
    if (FPlayingBack) {
        EndPlayback();
        return;
    }
    if (!LoadEnabled() || path.empty()) return;
    // A file played back replaces the experiment: the run kept in memory no longer fits it.
    FLastRun.clear();
    FLastRunKept = false;
    auto reader = std::make_unique<TAdfReader>();
    switch (reader->Open(path)) {
        case TAdfStatus::asOk: break;
        case TAdfStatus::asNotAdf: return;
        case TAdfStatus::asIoError:
        case TAdfStatus::asBadRow:
        case TAdfStatus::asTargetExists: Error(reader->Error()); return;
        case TAdfStatus::asBadChannelCount:
            Error(reader->Error());
            EndPlayback();
            return;
    }
    const TAdfHeader& header = reader->Header();
    FSettings->SamplingRate = header.SamplingRate;
    FSettings->Profiles.Clear();
    for (const TAdfChannel& channel : header.Channels) {
        TChannelProfile profile;
        profile.Name = channel.Name;
        profile.ChannelIndex = channel.ChannelIndex;
        FSettings->Profiles.Add(std::move(profile));
    }
    FSettings->ResultFileName = path;
    FPlayRoundsInFile = reader->RoundsInFile();
    FPlayRoundsRead = 0;
    FPlayLastDateTime = reader->LastRoundDateTime();
    FPlayReader = std::move(reader);
    FPlayingBack = true;
    Changed();
    if (OnRebuildChart) OnRebuildChart();
    FMeasurer->NotifyDisplayPeriod(PlaybackDisplayPeriodMs);
    FMeasurer->Store().Reset();
    ReadPlaybackSlice();
    if (FPlayReader && !FPlayTimerOn) {
        FPlayTimer = FTimers->AddTimer(PlaybackTickMs, true, [this] { ReadPlaybackSlice(); });
        FPlayTimerOn = true;
    }
}

void TSerializerPanel::ReadPlaybackSlice()
{
    if (!FPlayReader) return;
    TDataStore& store = FMeasurer->Store();
    const size_t n = FPlayReader->Header().Channels.size();
    const uint64_t start = FClock->TickMs();
    std::vector<TDataRow> chunk;
    size_t rows = 0;
    bool more = true;
    while (rows < PlaybackSliceRows && FClock->TickMs() - start < PlaybackSliceMs) {
        if (!FPlayReader->ReadRounds(chunk)) {
            more = false;
            break;
        }
        for (const TDataRow& row : chunk) {
            store.Append(row.DateTime, row.Value);
            // The chart may have ended the playback from a block it was handed.
            if (!FPlayReader) return;
        }
        rows += chunk.size();
        FPlayRoundsRead += chunk.size() / n;
    }
    if (!more) FinishPlaybackLoading();
    if (OnPlaybackSlice) OnPlaybackSlice();
}

void TSerializerPanel::FinishPlaybackLoading()
{
    TDataStore& store = FMeasurer->Store();
    // The last block of a recording is usually short; the chart gets it all the same.
    store.Flush();
    store.Reset();
    const std::string error = FPlayReader ? FPlayReader->Error() : std::string();
    StopPlaybackLoading();
    Changed();
    if (!error.empty()) Error(error);
}

void TSerializerPanel::StopPlaybackLoading()
{
    if (FPlayTimerOn) FTimers->RemoveTimer(FPlayTimer);
    FPlayTimerOn = false;
    FPlayReader.reset();
}

bool TSerializerPanel::Export(const std::string& textPath,
                              const std::function<bool(const std::string& question)>& confirm)
{
    return ExportAs(TAdfExportFormat::efText, textPath, confirm);
}

bool TSerializerPanel::ExportCsv(const std::string& csvPath,
                                 const std::function<bool(const std::string& question)>& confirm)
{
    return ExportAs(TAdfExportFormat::efCsv, csvPath, confirm);
}

bool TSerializerPanel::ExportAs(TAdfExportFormat format, const std::string& path,
                                const std::function<bool(const std::string& question)>& confirm)
{
    if (!ExportEnabled() || path.empty()) return false;
    std::error_code ignored;
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
    if (exists && !(confirm && confirm(ReplaceQuestion))) return false;
    // Replaced only when the user said so: a file that appears under the name while a long export
    // runs is not overwritten unasked.
    auto exporter = std::make_unique<TAdfExport>();
    const TAdfStatus status = exporter->Begin(FSettings->ResultFileName, path, format,
                                              exists ? TExistingTarget::etReplace : TExistingTarget::etKeep);
    FExport = std::move(exporter);
    if (status != TAdfStatus::asOk) {
        ExportFailed(FExport->Error());
        return false;
    }
    Changed();
    ExportSlice();
    if (FExport->Running() && !FExportTimerOn) {
        FExportTimer = FTimers->AddTimer(ExportTickMs, true, [this] { ExportSlice(); });
        FExportTimerOn = true;
    }
    return FExport->Running() || FExport->Finished();
}

void TSerializerPanel::ExportSlice()
{
    if (!Exporting()) return;
    const uint64_t start = FClock->TickMs();
    size_t rows = 0;
    bool more = true;
    while (more && rows < ExportSliceRows && FClock->TickMs() - start < ExportSliceMs) {
        more = FExport->Step(ExportStepRows);
        rows += ExportStepRows;
    }
    if (!more) {
        StopExportTimer();
        if (!FExport->Finished()) ExportFailed(FExport->Error());
        Changed();
    }
    if (OnExportProgress) OnExportProgress();
}

void TSerializerPanel::CancelExport()
{
    if (!Exporting()) return;
    FExport->Cancel();
    StopExportTimer();
    Changed();
    if (OnExportProgress) OnExportProgress();
}

void TSerializerPanel::StopExportTimer()
{
    if (FExportTimerOn) FTimers->RemoveTimer(FExportTimer);
    FExportTimerOn = false;
}

void TSerializerPanel::ExportFailed(const std::string& cause) { Error(std::string(ExportFailedLine) + "\n" + cause); }

void TSerializerPanel::MeasurerStarted()
{
    FLastRun.clear();
    FLastRunKept = true;
    FAutoStarted = false;
    if (!FSettings->ResultFileName.empty()) {
        FStartMoment = FClock->Now() + FSettings->AutoStartTime.TotalSeconds() / SecondsPerDay;
        FStopMoment = FStartMoment + FSettings->AutoStopDuration.TotalSeconds() / SecondsPerDay;
        if (FSettings->AutoStart && !FCheckTimerOn) {
            FCheckTimer = FTimers->AddTimer(CheckIntervalMs, true, [this] { CheckStart(); });
            FCheckTimerOn = true;
        }
    }
    Changed();
}

void TSerializerPanel::MeasurerStopped()
{
    if (!FSettings->ResultFileName.empty() || Recording()) {
        SetRecording(false);
        return;
    }
    StopCheckTimer();
    Changed();
}

void TSerializerPanel::WriteBlock(std::span<const TDataRow> rows)
{
    // Kept whether recorded or not, so that a run measured without a file can be saved after Stop.
    if (FLastRunKept && !FPlayingBack) {
        if (FLastRun.size() + rows.size() <= MaxKeptRows) {
            FLastRun.insert(FLastRun.end(), rows.begin(), rows.end());
        } else {
            FLastRun.clear();
            FLastRun.shrink_to_fit();
            FLastRunKept = false;
        }
    }
    if (!Recording()) return;
    std::string error;
    const uint64_t firstRow = FWriter.RowsWritten();
    const size_t channels = static_cast<size_t>(FSettings->Profiles.Count());
    if (!FWriter.Append(rows, error) ||
        !FGaps.NoteBlock(rows, firstRow, channels,
                         [this](uint16_t fault) { return FMeasurer->FailureCause(fault); }, error)) {
        // The file keeps every block before this one; recording ends so the user learns at once.
        StopStopTimer();
        FAutoStarted = false;
        Error(error);
        Changed();
    }
}

void TSerializerPanel::NoteLineLost(TDateTime at, const std::string& cause)
{
    if (!Recording()) return;
    const size_t channels = static_cast<size_t>(FSettings->Profiles.Count());
    std::string error;
    if (channels > 0 && !FGaps.NoteLost(FWriter.RowsWritten() / channels, at, cause, error)) Error(error);
}

void TSerializerPanel::NoteLineBack(TDateTime at)
{
    if (!Recording()) return;
    const size_t channels = static_cast<size_t>(FSettings->Profiles.Count());
    std::string error;
    if (channels > 0 && !FGaps.NoteBack(FWriter.RowsWritten() / channels, at, error)) Error(error);
}

void TSerializerPanel::Error(const std::string& text)
{
    if (OnError) OnError(text);
}

void TSerializerPanel::Changed()
{
    if (OnStateChange) OnStateChange();
}

void TSerializerPanel::EndPlayback()
{
    if (FPlayReader) {
        StopPlaybackLoading();
        FMeasurer->Store().Reset();
    }
    FPlayingBack = false;
    FSettings->Profiles.Clear();
    Changed();
    if (OnRebuildChart) OnRebuildChart();
}

void TSerializerPanel::StopCheckTimer()
{
    if (FCheckTimerOn) FTimers->RemoveTimer(FCheckTimer);
    FCheckTimerOn = false;
}

void TSerializerPanel::StopStopTimer()
{
    if (FStopTimerOn) FTimers->RemoveTimer(FStopTimer);
    FStopTimerOn = false;
}

void TSerializerPanel::CheckStart()
{
    if (FClock->Now() < FStartMoment) return;
    StopCheckTimer();
    FAutoStarted = true;
    SetRecording(true);
}

void TSerializerPanel::CheckStop()
{
    if (FClock->Now() >= FStopMoment) SetRecording(false);
}

}  // namespace zevo
