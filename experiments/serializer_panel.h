#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "experiments/adf_file.h"
#include "experiments/data_store.h"
#include "experiments/experiment_settings.h"
#include "experiments/measurer.h"
#include "platform/clock.h"
#include "platform/timers.h"

namespace zevo {

// What the recording panel does, without its widgets: the result file, recording on and off
// (with automatic start and stop), playback of a data file into the chart, and the text export.
// A window binds its actions to these operations, asks the ...Enabled() functions for their
// enabled states, and redraws when OnStateChange is called.
class TSerializerPanel {
public:
    // How often the automatic start and stop look at the time.
    static constexpr uint32_t CheckIntervalMs = 250;
    // The display period the chart is told when a file is played back.
    static constexpr uint32_t PlaybackDisplayPeriodMs = 60000;
    static constexpr const char* FileFilter = "ADC Data File (*.adf)|*.adf";
    static constexpr const char* ExportFilter = "Text File (*.txt)|*.txt";
    static constexpr const char* CsvExportFilter = "CSV File (*.csv)|*.csv";
    // Playback reads the file in slices of at most this many rows and this long, one slice per tick
    // of a short timer, so that a file of gigabytes neither holds the window still nor sits in memory.
    // The first slice is read at once: a small file is loaded whole when Load returns.
    static constexpr size_t PlaybackSliceRows = 65536;
    static constexpr uint32_t PlaybackSliceMs = 20;
    static constexpr uint32_t PlaybackTickMs = 1;
    static constexpr const char* ReplaceQuestion = "File already exists. Replace?";
    // An export runs the same way: at most ExportSliceRows rows or ExportSliceMs per tick, converted
    // ExportStepRows at a time, the first slice at once (a small file is exported when Export returns).
    static constexpr size_t ExportSliceRows = 65536;
    static constexpr size_t ExportStepRows = 4096;
    static constexpr uint32_t ExportSliceMs = 10;
    static constexpr uint32_t ExportTickMs = 1;
    // The first line of the message a failed export is reported with; the cause follows on the next.
    static constexpr const char* ExportFailedLine = "Export failed";

    TSerializerPanel(TExperimentSettings& settings, TMeasurer& measurer, TTimerService& timers, TClock& clock);
    ~TSerializerPanel();
    TSerializerPanel(const TSerializerPanel&) = delete;
    TSerializerPanel& operator=(const TSerializerPanel&) = delete;

    bool Recording() const { return FWriter.IsOpen(); }
    bool PlayingBack() const { return FPlayingBack; }
    // The "REC" mark blinks while recording.
    bool RecMarkVisible() const { return Recording(); }
    // "File: " and the file name.
    std::string FileLine() const { return "File: " + FSettings->ResultFileName; }

    bool SelectFileEnabled() const { return !FMeasurer->Running() && !FPlayingBack; }
    // While measuring: recording on and off (a result file is set). While stopped: the run just
    // measured, kept in memory, can still be saved (SaveLastRun).
    bool SaveDataEnabled() const;
    bool LastRunSavable() const;
    // While an export runs, the file it reads stays loaded and no second export starts.
    bool LoadEnabled() const { return !FMeasurer->Running() && !Exporting(); }
    bool ExportEnabled() const { return FPlayingBack && !Exporting(); }
    // An export started by Export or ExportCsv that has not ended yet.
    bool Exporting() const { return FExport && FExport->Running(); }
    // How far it is (0..100), the rounds written and where it goes.
    int ExportPercent() const { return FExport ? FExport->Percent() : 0; }
    uint64_t ExportRoundsWritten() const { return FExport ? FExport->RoundsWritten() : 0; }
    std::string ExportTarget() const { return FExport ? FExport->Target() : std::string(); }
    // The last export ended with its file in place.
    bool ExportFinished() const { return FExport && FExport->Finished(); }
    // While a file played back is still being read into the chart.
    bool PlaybackLoading() const { return FPlayReader != nullptr; }
    // Of the file played back: the whole rounds it held when it was opened, and those read so far.
    uint64_t PlaybackRoundsInFile() const { return FPlayRoundsInFile; }
    uint64_t PlaybackRoundsRead() const { return FPlayRoundsRead; }
    // The file's last round, when it is a date (0 otherwise): the chart can take the whole width at once.
    TDateTime PlaybackLastDateTime() const { return FPlayLastDateTime; }
    bool AutoPanelEnabled() const { return !FMeasurer->Running(); }
    // Hidden while a file is played back.
    bool AutoPanelVisible() const { return !FPlayingBack; }

    // "Select file": path is what the file dialog gave (empty: cancelled). False when not enabled.
    bool SelectFile(const std::string& path);
    // "Save data": toggles recording while it is enabled.
    void SaveData();
    // Recording on creates the result file anew and writes its header; off writes what the store
    // holds in whole rounds and closes the file. False when it could not be turned on.
    bool SetRecording(bool on);
    // Writes the run measured last (its whole rounds, normalized) to path as a data file; false,
    // with OnError told, when the file could not be written or there is nothing to save.
    bool SaveLastRun(const std::string& path);
    // Rows of the run measured last that are kept for SaveLastRun; beyond MaxKeptRows the run is
    // not kept (a file recorded while measuring has it all).
    size_t LastRunRows() const { return FLastRun.size(); }
    static constexpr size_t MaxKeptRows = 4'000'000;
    // "Load": while playing back, ends playback; otherwise path is what the file dialog gave (empty:
    // nothing happens) and the file is played back into the chart, a slice at a time (OnPlaybackSlice
    // after each; PlaybackLoading() until the last).
    void Load(const std::string& path);
    // "Export" to textPath; confirm is asked ReplaceQuestion when the file exists and may say no.
    // The export runs a slice at a time (OnExportProgress after each) until it ends: with the file
    // in place, or with OnError told why (ExportFailedLine, then the cause) and the target as it
    // was. False when it did not start or failed in its first slice.
    bool Export(const std::string& textPath, const std::function<bool(const std::string& question)>& confirm);
    // "Export to CSV": the same, as the CSV the command line writes (ExportAdfCsv).
    bool ExportCsv(const std::string& csvPath, const std::function<bool(const std::string& question)>& confirm);
    // Stops the export that runs: nothing of it is left, the target stays as it was.
    void CancelExport();

    // From the oscilloscope. Start prepares the automatic start; stop turns recording off.
    void MeasurerStarted();
    void MeasurerStopped();
    // The store's block: written while recording.
    void WriteBlock(std::span<const TDataRow> rows);

    TDateTime StartMoment() const { return FStartMoment; }
    TDateTime StopMoment() const { return FStopMoment; }
    bool CheckTimerOn() const { return FCheckTimerOn; }
    bool StopTimerOn() const { return FStopTimerOn; }
    uint64_t RowsWritten() const { return FWriter.RowsWritten(); }
    // Values of the recording that were not measured (failed reads, stored as NaN), and the list of
    // gaps beside the data file that says why (AdfGapsPath; there only once there was a gap).
    uint64_t ValuesNotMeasured() const { return FGaps.FailedValues(); }
    const std::string& GapsPath() const { return FGaps.Path(); }
    // The line went away, or came back, while recording: noted in the list of gaps.
    void NoteLineLost(TDateTime at, const std::string& cause);
    void NoteLineBack(TDateTime at);

    // A message for the user: a file that cannot be created, written or read, an invalid data file.
    std::function<void(const std::string& text)> OnError;
    // The profile list changed under a loaded file: the chart is rebuilt.
    std::function<void()> OnRebuildChart;
    std::function<void()> OnStateChange;
    // A slice of the file played back has reached the chart (the last one too, after which
    // PlaybackLoading() is false).
    std::function<void()> OnPlaybackSlice;
    // A slice of the export was written (the last one too, after which Exporting() is false).
    std::function<void()> OnExportProgress;

private:
    // Reads the next slice of the file played back; the last one ends the loading.
    void ReadPlaybackSlice();
    void FinishPlaybackLoading();
    void StopPlaybackLoading();
    bool ExportAs(TAdfExportFormat format, const std::string& path,
                  const std::function<bool(const std::string& question)>& confirm);
    // Writes the next slice of the export; the last one ends it.
    void ExportSlice();
    void StopExportTimer();
    void ExportFailed(const std::string& cause);
    void Error(const std::string& text);
    void Changed();
    void EndPlayback();
    void StopCheckTimer();
    void StopStopTimer();
    void CheckStart();
    void CheckStop();

    TExperimentSettings* FSettings;
    TMeasurer* FMeasurer;
    TTimerService* FTimers;
    TClock* FClock;
    TAdfWriter FWriter;
    TAdfGapWriter FGaps;
    bool FPlayingBack = false;
    TDateTime FStartMoment = 0;
    TDateTime FStopMoment = 0;
    TTimerId FCheckTimer = 0;
    TTimerId FStopTimer = 0;
    bool FCheckTimerOn = false;
    bool FStopTimerOn = false;
    // Turned on by the automatic start (then the stop moment counts from the start moment).
    bool FAutoStarted = false;
    // The rows of the run measured last, block by block, normalized as written; dropped when the run
    // grows past MaxKeptRows.
    std::vector<TDataRow> FLastRun;
    bool FLastRunKept = false;
    // The file played back while it is being read, and where the reading stands.
    std::unique_ptr<TAdfReader> FPlayReader;
    TTimerId FPlayTimer = 0;
    bool FPlayTimerOn = false;
    uint64_t FPlayRoundsInFile = 0;
    uint64_t FPlayRoundsRead = 0;
    TDateTime FPlayLastDateTime = 0;
    // The export running (or the last one, until the next begins).
    std::unique_ptr<TAdfExport> FExport;
    TTimerId FExportTimer = 0;
    bool FExportTimerOn = false;
};

}  // namespace zevo
