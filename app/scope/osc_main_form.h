#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include <QMainWindow>

#include "app/scope/playback_curve.h"
#include "experiments/data_store.h"
#include "experiments/oscilloscope.h"
#include "localization/language_set.h"

class QAction;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineSeries;
class QToolBar;
class QValueAxis;

namespace zevo {

class TDm;
class TCustomResponder;
class TExpWizard;
class TOscPanel;

// The oscilloscope window: samples the experiment's channels (Start, Stop), draws one curve per
// channel as the rounds arrive, records and plays back data files through its recording panel,
// and sets the experiment up with the wizard. Made once and reused.
class TOscMainForm final : public QMainWindow {
    Q_OBJECT

public:
    // The time-scale choices, in milliseconds of the chart's width.
    static constexpr uint32_t TimeScales[] = {1000, 2000, 5000, 10000, 30000, 60000, 120000, 300000, 600000};

    explicit TOscMainForm(TDm& dm, QWidget* parent = nullptr);
    ~TOscMainForm() override;

    TOscilloscope& Osc() { return *FOsc; }
    TOscPanel& Panel() { return *FPanel; }
    TExpWizard& Wizard();

    // What samples the channels; by default a Modbus responder on the application's bus and
    // current access point (nullptr while there is none). Tests give their own.
    std::function<std::unique_ptr<TCustomResponder>()> MakeResponder;
    // Runs the wizard; true when it closed with Finish. Tests answer themselves.
    std::function<bool(TExpWizard& wizard)> RunWizard;
    std::function<void(const QString& text)> ShowMessage;

    // The wizard's experiment becomes the oscilloscope's: the measurer is configured, the panel
    // shows the automatic start and stop, the chart is rebuilt.
    void ApplyWizard(TExpWizard& wizard);
    // One empty curve per channel of the experiment, named after it.
    void RebuildChart();
    // A round just measured onto the curves, one point each, so that they move with every round.
    // A file played back is drawn from its blocks alone.
    void DrawRound(std::span<const TDataRow> rows);
    // The block's rows onto the curves: row i belongs to channel i mod n. Rows already drawn round
    // by round are not drawn again. A file played back is folded to the chart's resolution
    // (TPlaybackCurve) and reaches the curves as its slices are read.
    void DrawBlock(std::span<const TDataRow> rows);
    // A played-back file folds this many of its rounds into one bucket of each curve: the file's
    // length in buckets fits the widest chart a screen shows, twice over.
    static constexpr uint64_t PlaybackBuckets = 1000;
    // While a file is read, its curves are redrawn at most this often.
    static constexpr uint32_t PlaybackRedrawMs = 200;
    // Points in one series of a played-back curve: a redraw lays out only the newest of them.
    static constexpr size_t PlaybackChunkPoints = 500;
    // Points laid out per turn of the event loop; the rest waits for the next turn. Qt Charts works
    // out a stroke around every point of a series it lays out (a few microseconds each).
    static constexpr size_t PlaybackDrawPoints = 2000;
    // Played-back points not laid out yet.
    bool PlaybackDrawPending() const;
    // Rounds of the file played back folded into one point pair of each curve (1: every point).
    uint64_t PlaybackBucket() const { return FPlaybackBucket; }
    // The time-scale command: the chart's width and the store's display period.
    void SetTimeScale(uint32_t ms);
    uint32_t TimeScale() const { return FTimeScaleMs; }

    QChart* Chart() const { return FChart; }
    QChartView* ChartView() const { return FChartView; }
    const std::vector<QLineSeries*>& Series() const { return FSeries; }
    // The pieces of a channel's curve after its gaps, oldest first (the first piece is Series()).
    const std::vector<QLineSeries*>& Pieces(size_t channel) const { return FPieces.at(channel); }
    QValueAxis* AxisX() const { return FAxisX; }
    QValueAxis* AxisY() const { return FAxisY; }

    QToolBar* ToolBar = nullptr;
    QAction* actStart = nullptr;
    QAction* actStop = nullptr;
    QAction* actWizard = nullptr;
    QAction* actResetZoom = nullptr;
    QLabel* TimeScaleLabel = nullptr;
    QComboBox* TimeScaleBox = nullptr;
    // The experiment and how the sampling goes: rate, channels, rounds and failed reads.
    QLabel* StatusLabel = nullptr;

public slots:
    void UpdateLanguage();
    void UpdateControls();
    void actStartExecute();
    void actStopExecute();
    void actWizardExecute();
    void actResetZoomExecute();
    void TimeScaleBoxChange();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Opens wholly on the screen, over the main window.
    void showEvent(QShowEvent* event) override;

private:
    void FillTimeScales();
    void UpdateStatus();
    void ShowValueUnit();
    // Appends the rows (whole rounds) to the curves, trims them and lets the axes follow.
    // failed (one flag per row, may be empty): rows whose read failed; they are not drawn, and the
    // curve goes on after them as a new piece, so that a gap shows where nothing was measured.
    void AddPoints(std::span<const TDataRow> rows, std::span<const uint8_t> failed = {});
    // The axes follow the newest data unless the user zoomed in.
    void FitAxes();
    // A slice of the file played back was read: its curves are redrawn now and then, and when the
    // whole file is in.
    void PlaybackSlice();
    void DrawPlayback();
    void StopPlaybackDrawTimer();
    // The series that shows piece k of channel c (piece 0 is the channel's own), made when new.
    QLineSeries* PieceSeries(size_t c, size_t k);

    TDm& FDm;
    std::unique_ptr<TOscilloscope> FOsc;
    TOscPanel* FPanel = nullptr;
    std::unique_ptr<TExpWizard> FWizard;
    QChartView* FChartView = nullptr;
    QChart* FChart = nullptr;
    QValueAxis* FAxisX = nullptr;
    QValueAxis* FAxisY = nullptr;
    std::vector<QLineSeries*> FSeries;
    std::vector<std::vector<QLineSeries*>> FPieces;
    // The channel's last read failed: its next point starts a new piece.
    std::vector<bool> FBroken;
    // Placed over the main window at its first showing; later showings keep where the user put it.
    bool FPlaced = false;
    uint32_t FTimeScaleMs = DefaultDisplayPeriodMs;
    // The date-time the curves count their seconds from: the first row after a rebuild.
    bool FHasOrigin = false;
    TDateTime FOrigin = 0;
    double FLastX = 0;
    bool FHasValues = false;
    double FMinY = 0;
    double FMaxY = 0;
    // Rows drawn round by round whose block has not arrived yet: that many rows at its front are skipped.
    size_t FRowsAhead = 0;
    // The curves of the file played back, one per channel, and when they were last drawn.
    std::vector<TPlaybackCurve> FPlayback;
    uint64_t FPlaybackBucket = 1;
    uint64_t FPlaybackGaps = 0;
    // Where the file's last round will be drawn (0: not known).
    double FPlaybackEndX = 0;
    bool FPlaybackDrawn = false;
    uint64_t FPlaybackDrawnTick = 0;
    // Lays out what is left once the file is read.
    TTimerId FPlaybackDrawTimer = 0;
    bool FPlaybackDrawTimerOn = false;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
