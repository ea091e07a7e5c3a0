#include "app/scope/osc_main_form.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/dm.h"
#include "app/window_geometry.h"
#include "devices/range_catalogue.h"
#include "helper/date_time.h"
#include "app/scope/exp_wizard.h"
#include "app/scope/osc_panel.h"
#include "emulator/responders.h"
#include "localization/main_unit_language.h"
#include "localization/osc_main_unit_language.h"

namespace zevo {

namespace {

const TOscMainUnitTexts& Texts() { return OscMainUnitLanguage().Current(); }

QString Q(const std::string& text) { return QString::fromStdString(text); }

constexpr double SecondsPerDay = 86400.0;
// A curve keeps the points of this many chart widths while measuring (enough to scroll back a
// little after a zoom), and never more than MaxPointsPerCurve, so a long run keeps its memory flat.
constexpr double KeptWidths = 2.0;
constexpr int MaxPointsPerCurve = 20000;

// The value axis aims at this many ticks before its limits are rounded.
constexpr int ValueTicks = 5;

// 1, 2, 5 or 10 times a power of ten near x: the next one up, or the nearest.
double NiceNumber(double x, bool ceiling)
{
    const double z = std::pow(10.0, std::floor(std::log10(x)));
    const double q = x / z;
    if (ceiling) return (q <= 1.0 ? 1.0 : q <= 2.0 ? 2.0 : q <= 5.0 ? 5.0 : 10.0) * z;
    return (q < 1.5 ? 1.0 : q < 3.0 ? 2.0 : q < 7.0 ? 5.0 : 10.0) * z;
}

struct TNiceRange {
    double Low;
    double High;
    int Ticks;
};

// The limits widened to whole steps of a nice number, as Qt's loose nice numbers have them.
TNiceRange NiceRange(double low, double high, int ticks)
{
    const double range = NiceNumber(high - low, true);
    const double step = NiceNumber(range / (ticks - 1), false);
    const double first = std::floor(low / step);
    const double last = std::ceil(high / step);
    return {first * step, last * step, static_cast<int>(last - first) + 1};
}

}  // namespace

TOscMainForm::TOscMainForm(TDm& dm, QWidget* parent)
    : QMainWindow(parent), FDm(dm), FOsc(std::make_unique<TOscilloscope>(dm.Timers(), dm.Clock(), dm.Pump()))
{
    setObjectName(QStringLiteral("OscMainForm"));
    setWindowFlag(Qt::Window);

    ToolBar = addToolBar(QStringLiteral("OscToolBar"));
    ToolBar->setObjectName(QStringLiteral("OscToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    actStart = ToolBar->addAction(style()->standardIcon(QStyle::SP_MediaPlay), QString(), this,
                                  &TOscMainForm::actStartExecute);
    actStart->setObjectName(QStringLiteral("actStart"));
    actStop = ToolBar->addAction(style()->standardIcon(QStyle::SP_MediaStop), QString(), this,
                                 &TOscMainForm::actStopExecute);
    actStop->setObjectName(QStringLiteral("actStop"));
    ToolBar->addSeparator();
    actWizard = ToolBar->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QString(), this,
                                   &TOscMainForm::actWizardExecute);
    actWizard->setObjectName(QStringLiteral("actWizard"));
    ToolBar->addSeparator();
    TimeScaleLabel = new QLabel(ToolBar);
    TimeScaleLabel->setContentsMargins(4, 0, 4, 0);
    ToolBar->addWidget(TimeScaleLabel);
    TimeScaleBox = new QComboBox(ToolBar);
    TimeScaleBox->setObjectName(QStringLiteral("TimeScaleBox"));
    ToolBar->addWidget(TimeScaleBox);
    actResetZoom = ToolBar->addAction(style()->standardIcon(QStyle::SP_BrowserReload), QString(), this,
                                      &TOscMainForm::actResetZoomExecute);
    actResetZoom->setObjectName(QStringLiteral("actResetZoom"));

    FChart = new QChart;
    FChart->legend()->setAlignment(Qt::AlignBottom);
    FChart->setMargins(QMargins(4, 4, 4, 4));
    FAxisX = new QValueAxis(FChart);
    FAxisY = new QValueAxis(FChart);
    FAxisX->setLabelFormat(QStringLiteral("%g"));
    FAxisX->setTickType(QValueAxis::TicksDynamic);
    FAxisY->setLabelFormat(QStringLiteral("%g"));
    FChart->addAxis(FAxisX, Qt::AlignBottom);
    FChart->addAxis(FAxisY, Qt::AlignLeft);
    FChartView = new QChartView(FChart);
    FChartView->setObjectName(QStringLiteral("ChartView"));
    FChartView->setRenderHint(QPainter::Antialiasing);
    // Drag a rectangle to zoom in; the reset command (or a right click) goes back.
    FChartView->setRubberBand(QChartView::RectangleRubberBand);

    FPanel = new TOscPanel(FOsc->Panel(), FOsc->Settings());
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FChartView, 1);
    layout->addWidget(FPanel);
    setCentralWidget(central);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    statusBar()->addWidget(StatusLabel, 1);

    FOsc->OnBlock = [this](std::span<const TDataRow> rows) { DrawBlock(rows); };
    FOsc->OnRound = [this](std::span<const TDataRow> rows) { DrawRound(rows); };
    FOsc->Panel().OnError = [this](const std::string& text) { FPanel->ShowError(text); };
    FOsc->Panel().OnRebuildChart = [this] { RebuildChart(); };
    FOsc->Panel().OnStateChange = [this] { UpdateControls(); };
    FOsc->Panel().OnPlaybackSlice = [this] { PlaybackSlice(); };
    FOsc->Panel().OnExportProgress = [this] { UpdateStatus(); };
    FOsc->Measurer().OnDisplayPeriod = [this](uint32_t ms) { SetTimeScale(ms); };

    MakeResponder = [this]() -> std::unique_ptr<TCustomResponder> {
        if (!FDm.CurrentAccessPoint()) return nullptr;
        return std::make_unique<TModbusResponder>(&FDm.Bus(), FDm.CurrentAccessPoint());
    };
    RunWizard = [](TExpWizard& wizard) { return wizard.exec() == QDialog::Accepted; };
    ShowMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };

    connect(TimeScaleBox, &QComboBox::currentIndexChanged, this, &TOscMainForm::TimeScaleBoxChange);
    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
    SetTimeScale(FOsc->Measurer().Store().DisplayPeriod());
    RebuildChart();
    UpdateControls();
    resize(900, 600);
}

TOscMainForm::~TOscMainForm()
{
    // The file is closed and the timers removed while the widgets are still there to be told.
    FOsc->Stop();
    FOsc->OnBlock = nullptr;
    FOsc->OnRound = nullptr;
    FOsc->Panel().OnError = nullptr;
    FOsc->Panel().OnRebuildChart = nullptr;
    FOsc->Panel().OnStateChange = nullptr;
    FOsc->Panel().OnPlaybackSlice = nullptr;
    FOsc->Panel().OnExportProgress = nullptr;
    StopPlaybackDrawTimer();
    FOsc->Measurer().OnDisplayPeriod = nullptr;
    // The panel refers to the engine, which goes before the child widgets would.
    delete FPanel;
    FPanel = nullptr;
}

TExpWizard& TOscMainForm::Wizard()
{
    if (!FWizard) FWizard = std::make_unique<TExpWizard>(FDm, this);
    return *FWizard;
}

void TOscMainForm::UpdateLanguage()
{
    const TOscMainUnitTexts& t = Texts();
    setWindowTitle(Q(t.Caption));
    actStart->setText(Q(t.Start));
    actStop->setText(Q(t.Stop));
    actWizard->setText(Q(t.Wizard));
    actResetZoom->setText(Q(t.ResetZoom));
    TimeScaleLabel->setText(Q(t.TimeScale));
    if (StatusLabel) UpdateStatus();
    FAxisX->setTitleText(Q(t.TimeAxis));
    FAxisY->setTitleText(Q(t.ValueAxis));
    if (FOsc->Measurer().Running()) ShowValueUnit();
    FillTimeScales();
    // Curves without a name of their own are called after the channel in the current language.
    const TChannelProfileList& profiles = FOsc->Settings().Profiles;
    for (size_t i = 0; i < FSeries.size(); ++i) {
        const TChannelProfile* p = profiles.Items(static_cast<int>(i));
        if (p && p->Name.empty()) FSeries[i]->setName(QStringLiteral("%1 %2").arg(Q(t.Channel)).arg(p->ChannelIndex + 1));
    }
}

void TOscMainForm::FillTimeScales()
{
    const QSignalBlocker blocker(TimeScaleBox);
    TimeScaleBox->clear();
    for (uint32_t ms : TimeScales) {
        const QString text = ms < 60000 ? QStringLiteral("%1 %2").arg(ms / 1000).arg(Q(Texts().SecondsShort))
                                        : QStringLiteral("%1 %2").arg(ms / 60000).arg(Q(Texts().MinutesShort));
        TimeScaleBox->addItem(text, ms);
    }
    const int index = TimeScaleBox->findData(FTimeScaleMs);
    if (index >= 0) {
        TimeScaleBox->setCurrentIndex(index);
    } else {
        // A period the list does not offer (a file's playback asks for its own).
        TimeScaleBox->addItem(QStringLiteral("%1 ms").arg(FTimeScaleMs), FTimeScaleMs);
        TimeScaleBox->setCurrentIndex(TimeScaleBox->count() - 1);
    }
}

void TOscMainForm::UpdateControls()
{
    TSerializerPanel& panel = FOsc->Panel();
    const bool running = FOsc->Measurer().Running();
    actStart->setEnabled(FOsc->StartEnabled());
    actStop->setEnabled(running);
    actWizard->setEnabled(!running && !panel.PlayingBack());
    if (FPanel) FPanel->UpdateControls();
    UpdateStatus();
}

void TOscMainForm::UpdateStatus()
{
    const TOscMainUnitTexts& t = Texts();
    const TMeasurer& measurer = FOsc->Measurer();
    QString text = QStringLiteral("%1: %2 %3    %4: %5")
                       .arg(Q(t.SamplingRate))
                       .arg(FOsc->Settings().SamplingRate)
                       .arg(Q(t.Hz), Q(t.Channels))
                       .arg(FOsc->Settings().Profiles.Count());
    const TSerializerPanel& panel = FOsc->Panel();
    QString tip;
    if (panel.PlayingBack()) {
        // A file's values that were not measured are its gaps; while it is read, how far it is.
        text += QStringLiteral("    %1: %2    %3: %4")
                    .arg(Q(t.Rounds))
                    .arg(panel.PlaybackRoundsRead())
                    .arg(Q(t.FailedReads))
                    .arg(FPlaybackGaps);
        if (panel.PlaybackLoading()) {
            const uint64_t total = std::max(panel.PlaybackRoundsInFile(), panel.PlaybackRoundsRead());
            const uint64_t percent = total == 0 ? 100 : panel.PlaybackRoundsRead() * 100 / total;
            text += QStringLiteral("    %1 %2 %").arg(Q(t.Loading)).arg(percent);
        }
        if (panel.Exporting()) {
            text += QStringLiteral("    %1 %2 %").arg(Q(t.Exporting)).arg(panel.ExportPercent());
            tip = Q(panel.ExportTarget());
        } else if (panel.ExportFinished()) {
            const QString target = Q(panel.ExportTarget());
            text += QStringLiteral("    %1 %2").arg(Q(t.ExportedTo), QFileInfo(target).fileName());
            tip = target;
        }
    } else if (measurer.Running() || measurer.Rounds() > 0) {
        // Failed reads are gaps in the curves; a lost line is named with the moment it went.
        text += QStringLiteral("    %1: %2    %3: %4")
                    .arg(Q(t.Rounds))
                    .arg(measurer.Rounds())
                    .arg(Q(t.FailedReads))
                    .arg(measurer.FailedReads());
        if (measurer.LineLosses() > 0) {
            text += QStringLiteral("    %1 %2").arg(Q(t.LineLostAt), Q(FormatDateTime("hh:nn:ss", measurer.LineLostAt())));
            tip = Q(LossText(measurer.LineLostCause()));
        }
    }
    StatusLabel->setText(text);
    StatusLabel->setToolTip(tip);
}

void TOscMainForm::SetTimeScale(uint32_t ms)
{
    if (ms == 0) return;
    FTimeScaleMs = ms;
    FillTimeScales();
    FOsc->Measurer().Store().SetDisplayPeriod(ms);
    FitAxes();
}

void TOscMainForm::TimeScaleBoxChange()
{
    const uint32_t ms = TimeScaleBox->currentData().toUInt();
    if (ms != 0 && ms != FTimeScaleMs) SetTimeScale(ms);
}

void TOscMainForm::RebuildChart()
{
    FChart->zoomReset();
    for (QLineSeries* series : FSeries) {
        FChart->removeSeries(series);
        delete series;
    }
    for (const std::vector<QLineSeries*>& pieces : FPieces)
        for (QLineSeries* piece : pieces) {
            FChart->removeSeries(piece);
            delete piece;
        }
    FSeries.clear();
    FPieces.clear();
    FBroken.clear();
    const TChannelProfileList& profiles = FOsc->Settings().Profiles;
    for (int i = 0; i < profiles.Count(); ++i) {
        const TChannelProfile& p = *profiles.Items(i);
        auto* series = new QLineSeries(FChart);
        series->setName(p.Name.empty() ? QStringLiteral("%1 %2").arg(Q(Texts().Channel)).arg(p.ChannelIndex + 1)
                                       : Q(p.Name));
        FChart->addSeries(series);
        series->attachAxis(FAxisX);
        series->attachAxis(FAxisY);
        FSeries.push_back(series);
    }
    FPieces.assign(FSeries.size(), {});
    FBroken.assign(FSeries.size(), false);
    StopPlaybackDrawTimer();
    FPlayback.clear();
    FPlaybackBucket = 1;
    FPlaybackGaps = 0;
    FPlaybackEndX = 0;
    FPlaybackDrawn = false;
    if (FOsc->Panel().PlayingBack()) {
        const uint64_t rounds = FOsc->Panel().PlaybackRoundsInFile();
        FPlaybackBucket = std::max<uint64_t>(1, (rounds + PlaybackBuckets - 1) / PlaybackBuckets);
        FPlayback.assign(FSeries.size(), TPlaybackCurve(FPlaybackBucket, PlaybackChunkPoints));
    }
    FHasOrigin = false;
    FOrigin = 0;
    FLastX = 0;
    FHasValues = false;
    FMinY = FMaxY = 0;
    FRowsAhead = 0;
    FitAxes();
}

void TOscMainForm::DrawRound(std::span<const TDataRow> rows)
{
    if (FOsc->Panel().PlayingBack() || FSeries.empty() || rows.size() != FSeries.size()) return;
    const std::vector<uint8_t>& failed = FOsc->Measurer().RoundFailures();
    AddPoints(rows, failed.size() == rows.size() ? std::span<const uint8_t>(failed) : std::span<const uint8_t>());
    FRowsAhead += rows.size();
}

void TOscMainForm::DrawBlock(std::span<const TDataRow> rows)
{
    if (FOsc->Panel().PlayingBack()) {
        const size_t n = FPlayback.size();
        if (n == 0 || rows.empty()) return;
        if (!FHasOrigin) {
            FOrigin = rows.front().DateTime;
            FHasOrigin = true;
            const TDateTime last = FOsc->Panel().PlaybackLastDateTime();
            if (last > FOrigin) FPlaybackEndX = (last - FOrigin) * SecondsPerDay;
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            const double x = (rows[i].DateTime - FOrigin) * SecondsPerDay;
            FLastX = std::max(FLastX, x);
            FPlayback[i % n].Add(x, rows[i].Value);
        }
        return;
    }
    // The block's rounds come in the order they were shown, so the ones drawn already lead it.
    const size_t drawn = std::min(FRowsAhead, rows.size());
    FRowsAhead -= drawn;
    if (drawn < rows.size()) AddPoints(rows.subspan(drawn));
}

void TOscMainForm::AddPoints(std::span<const TDataRow> rows, std::span<const uint8_t> failed)
{
    const size_t n = FSeries.size();
    if (n == 0 || rows.empty()) return;
    if (!FHasOrigin) {
        FOrigin = rows.front().DateTime;
        FHasOrigin = true;
    }
    std::vector<QList<QPointF>> points(n);
    for (QList<QPointF>& list : points) list.reserve(static_cast<qsizetype>(rows.size() / n + 1));
    // The piece each channel's points go to: the newest one.
    const auto target = [this](size_t c) { return FPieces[c].empty() ? FSeries[c] : FPieces[c].back(); };
    for (size_t i = 0; i < rows.size(); ++i) {
        const size_t c = i % n;
        const double x = (rows[i].DateTime - FOrigin) * SecondsPerDay;
        const double y = rows[i].Value;
        FLastX = std::max(FLastX, x);
        // Nothing was measured (a failed read is NaN; a value beyond the float's range is no
        // measurement either): no point, the value axis does not see it, and the curve breaks here.
        if ((i < failed.size() && failed[i]) || !std::isfinite(y)) {
            FBroken[c] = true;
            continue;
        }
        if (FBroken[c]) {
            FBroken[c] = false;
            if (target(c)->count() > 0 || !points[c].isEmpty()) {
                target(c)->append(points[c]);
                points[c].clear();
                PieceSeries(c, FPieces[c].size() + 1);
            }
        }
        points[c].append(QPointF(x, y));
        if (!FHasValues) {
            FMinY = FMaxY = y;
            FHasValues = true;
        }
        FMinY = std::min(FMinY, y);
        FMaxY = std::max(FMaxY, y);
    }
    const double keepFrom = FLastX - KeptWidths * FTimeScaleMs / 1000.0;
    const int maxPoints = MaxPointsPerCurve;
    for (size_t c = 0; c < n; ++c) {
        // One append per curve and call (a round or a block): the chart redraws once, not once per sample.
        target(c)->append(points[c]);
        // Old points go from the oldest piece on; a piece left empty goes too (the first stays: it
        // carries the channel's legend entry).
        std::vector<QLineSeries*> all{FSeries[c]};
        all.insert(all.end(), FPieces[c].begin(), FPieces[c].end());
        int total = 0;
        for (QLineSeries* piece : all) total += static_cast<int>(piece->count());
        int excess = std::max(0, total - maxPoints);
        for (QLineSeries* series : all) {
            int drop = std::min(excess, static_cast<int>(series->count()));
            while (drop < series->count() && series->at(drop).x() < keepFrom) ++drop;
            excess -= std::min(excess, drop);
            if (drop > 0) series->removePoints(0, drop);
            if (series->count() > 0) break;
        }
        while (!FPieces[c].empty() && FSeries[c]->count() == 0 && FPieces[c].front()->count() == 0) {
            FChart->removeSeries(FPieces[c].front());
            delete FPieces[c].front();
            FPieces[c].erase(FPieces[c].begin());
        }
    }
    FitAxes();
    UpdateStatus();
}

QLineSeries* TOscMainForm::PieceSeries(size_t c, size_t k)
{
    if (k == 0) return FSeries[c];
    while (FPieces[c].size() < k) {
        auto* piece = new QLineSeries(FChart);
        piece->setName(FSeries[c]->name());
        FChart->addSeries(piece);
        piece->attachAxis(FAxisX);
        piece->attachAxis(FAxisY);
        piece->setColor(FSeries[c]->color());
        // One legend entry per channel: the pieces after a gap are not listed again.
        for (QLegendMarker* marker : FChart->legend()->markers(piece)) marker->setVisible(false);
        FPieces[c].push_back(piece);
    }
    return FPieces[c][k - 1];
}

void TOscMainForm::PlaybackSlice()
{
    if (FPlayback.empty()) return;
    const bool done = !FOsc->Panel().PlaybackLoading();
    if (done)
        for (TPlaybackCurve& curve : FPlayback) curve.Finish();
    const uint64_t now = FDm.Clock().TickMs();
    // Redrawing a few thousand points per curve after every slice would cost more than reading it.
    if (done || !FPlaybackDrawn || PlaybackDrawPending() || now - FPlaybackDrawnTick >= PlaybackRedrawMs) {
        DrawPlayback();
        FPlaybackDrawn = true;
        FPlaybackDrawnTick = now;
    }
    if (done && PlaybackDrawPending() && !FPlaybackDrawTimerOn) {
        FPlaybackDrawTimer = FDm.Timers().AddTimer(1, true, [this] {
            DrawPlayback();
            if (!PlaybackDrawPending()) StopPlaybackDrawTimer();
        });
        FPlaybackDrawTimerOn = true;
    }
    UpdateStatus();
}

bool TOscMainForm::PlaybackDrawPending() const
{
    return std::any_of(FPlayback.begin(), FPlayback.end(),
                       [](const TPlaybackCurve& curve) { return curve.FirstChanged() < curve.Pieces().size(); });
}

void TOscMainForm::StopPlaybackDrawTimer()
{
    if (FPlaybackDrawTimerOn) FDm.Timers().RemoveTimer(FPlaybackDrawTimer);
    FPlaybackDrawTimerOn = false;
}

void TOscMainForm::DrawPlayback()
{
    FPlaybackGaps = 0;
    for (const TPlaybackCurve& curve : FPlayback) {
        FPlaybackGaps += curve.Gaps();
        if (curve.HasValues()) {
            FMinY = FHasValues ? std::min(FMinY, curve.MinY()) : curve.MinY();
            FMaxY = FHasValues ? std::max(FMaxY, curve.MaxY()) : curve.MaxY();
            FHasValues = true;
        }
    }
    // The axes first: a series is laid out again whenever they change.
    FitAxes();
    size_t budget = PlaybackDrawPoints;
    for (size_t c = 0; c < FPlayback.size() && c < FSeries.size(); ++c) {
        TPlaybackCurve& curve = FPlayback[c];
        const std::vector<QList<QPointF>>& pieces = curve.Pieces();
        // Only the newest piece grows and new ones follow it: the older ones stay as drawn.
        size_t k = curve.FirstChanged();
        for (; k < pieces.size() && budget > 0; ++k) {
            PieceSeries(c, k)->replace(pieces[k]);
            budget -= std::min(budget, static_cast<size_t>(pieces[k].size()));
        }
        curve.MarkDrawn(k);
    }
}

void TOscMainForm::FitAxes()
{
    if (FChart->isZoomed()) return;
    const double width = FTimeScaleMs / 1000.0;
    const bool whole = FOsc->Panel().PlayingBack();
    // A file played back is shown whole from the start when its end is known, so that the axis does
    // not move (and every curve is not laid out again) with each slice read.
    const double shown = whole ? std::max({width, FLastX, FPlaybackEndX}) : width;
    // Time ticks on whole steps of 1, 2 or 5 (0.5 s, 1 s, 2 s, ...) counted from the start, so they
    // stay put while the curves scroll under them.
    const double rough = shown / 5.0;
    const double decade = std::pow(10.0, std::floor(std::log10(rough)));
    const double step = rough <= decade ? decade : rough <= 2 * decade ? 2 * decade : rough <= 5 * decade ? 5 * decade : 10 * decade;
    FAxisX->setTickAnchor(0);
    // A coarser step goes first and a finer one last: a day-long file with the ticks of a minute's
    // width would lay out thousands of labels in between.
    const bool coarser = step > FAxisX->tickInterval();
    if (coarser) FAxisX->setTickInterval(step);
    if (whole)
        FAxisX->setRange(0, shown);
    else
        FAxisX->setRange(std::max(0.0, FLastX - width), std::max(width, FLastX));
    if (!coarser) FAxisX->setTickInterval(step);
    double low = FHasValues ? FMinY : -1.0;
    double high = FHasValues ? FMaxY : 1.0;
    if (high - low < 1e-9) {
        low -= 1.0;
        high += 1.0;
    }
    const double margin = (high - low) * 0.05;
    // Round tick values (-5, 0, 5) read better than the data's own limits. Worked out here and set
    // once: every change of the axis lays every curve out again (QValueAxis::applyNiceNumbers after
    // setRange would change it twice each time, even when the data has not moved the limits).
    const TNiceRange nice = NiceRange(low - margin, high + margin, ValueTicks);
    if (FAxisY->tickCount() != nice.Ticks) FAxisY->setTickCount(nice.Ticks);
    if (FAxisY->min() != nice.Low || FAxisY->max() != nice.High) FAxisY->setRange(nice.Low, nice.High);
}

void TOscMainForm::actResetZoomExecute()
{
    FChart->zoomReset();
    FitAxes();
}

void TOscMainForm::actStartExecute()
{
    if (!FOsc->StartEnabled()) return;
    if (FDm.Pump().ExchangeRunning()) {
        ShowMessage(Q(Texts().ExchangeBusy));
        return;
    }
    std::unique_ptr<TCustomResponder> responder = MakeResponder();
    if (!responder) {
        ShowMessage(Q(Texts().NoLine));
        return;
    }
    FOsc->Measurer().SetResponder(std::move(responder));
    RebuildChart();
    FOsc->Start();
    // The ranges are known now: the value axis says its unit.
    ShowValueUnit();
    UpdateControls();
}

void TOscMainForm::ShowValueUnit()
{
    // One unit for every curve goes on the axis ("Value, mV"); curves of different units each name
    // theirs in the legend ("Flow, l/s").
    const TChannelProfileList& profiles = FOsc->Settings().Profiles;
    std::vector<QString> units;
    for (int i = 0; i < profiles.Count(); ++i)
        units.push_back(Q(RangeUnit(static_cast<int16_t>(profiles.Items(i)->RangeCode), static_cast<TLanguageId>(FDm.LanguageID))));
    const bool one = !units.empty() && std::all_of(units.begin(), units.end(), [&](const QString& u) { return u == units[0]; });
    const QString axis = Q(Texts().ValueAxis);
    FAxisY->setTitleText(one && !units[0].isEmpty() ? axis + QStringLiteral(", ") + units[0] : axis);
    for (size_t i = 0; i < FSeries.size() && i < units.size(); ++i) {
        const TChannelProfile& p = *profiles.Items(static_cast<int>(i));
        QString name = p.Name.empty() ? QStringLiteral("%1 %2").arg(Q(Texts().Channel)).arg(p.ChannelIndex + 1) : Q(p.Name);
        if (!one && !units[i].isEmpty()) name += QStringLiteral(", ") + units[i];
        FSeries[i]->setName(name);
    }
}

void TOscMainForm::actStopExecute()
{
    FOsc->Stop();
    UpdateControls();
}

void TOscMainForm::actWizardExecute()
{
    if (FOsc->Measurer().Running() || FOsc->Panel().PlayingBack()) return;
    TExpWizard& wizard = Wizard();
    wizard.Load(FOsc->Settings());
    if (RunWizard(wizard)) ApplyWizard(wizard);
}

void TOscMainForm::ApplyWizard(TExpWizard& wizard)
{
    wizard.Store(FOsc->Settings());
    FOsc->Configure();
    FPanel->ShowSettings();
    RebuildChart();
    UpdateControls();
}

void TOscMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!FPlaced) {
        FPlaced = true;
        if (const QWidget* owner = parentWidget()) {
            const QRect over = owner->frameGeometry();
            move(over.center() - QPoint(width() / 2, height() / 2));
        }
    }
    FitOnScreen(*this);
}

void TOscMainForm::closeEvent(QCloseEvent* event)
{
    // A window closed in the middle of an export would go on writing unseen, its end or failure
    // shown over a hidden window: the export stops, and nothing of it is left.
    FOsc->Panel().CancelExport();
    if (!FOsc->CloseQuery()) {
        event->ignore();
        UpdateControls();
        return;
    }
    event->accept();
}

}  // namespace zevo
