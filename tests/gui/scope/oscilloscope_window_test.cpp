// The oscilloscope window over its engines: curves per channel fed round by round, the recording
// panel's file handling (refused headers, save and load, export) and the experiment wizard with the
// channel selection and its summary. The measurer runs on a fake clock and hand-fired timers, so
// nothing here depends on how fast the machine is.
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>
#include <QLegend>
#include <QLegendMarker>
#include <QScreen>
#include <QValueAxis>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <algorithm>
#include <vector>

#include "app/dm.h"
#include "app/qt_platform.h"
#include "app/scope/channel_selector.h"
#include "app/scope/exp_wizard.h"
#include "app/scope/osc_main_form.h"
#include "app/scope/osc_panel.h"
#include "emulator/responders.h"
#include "emulator/virtual_channels.h"
#include "emulator/virtual_device_manager.h"
#include "emulator/virtual_devices.h"
#include "emulator/virtual_emulator_line.h"
#include "experiments/adf_file.h"
#include "experiments/serializer_panel.h"
#include "helper/date_time.h"
#include "helper/number_format.h"
#include "localization/app_localization.h"
#include "localization/exp_wizard_language.h"
#include "localization/osc_panel_unit_language.h"
#include "options/admin_options.h"
#include "platform/event_loop.h"
#include "tests/support/temp_dir.h"

using namespace zevo;

namespace {

// What a channel reads in round r: a value that tells channel and round apart.
float FakeValue(uint8_t address, int channel, int round) { return static_cast<float>(address * 100 + channel * 10) + 0.5f * static_cast<float>(round); }

// What the first channel does in some rounds instead of answering its own value.
struct TFirstChannelScript {
    std::vector<int> Failing;                     // the read fails (no reply)
    std::vector<std::pair<int, float>> Values;    // it answers this value
    int LineLostIn = -1;                          // the line goes away
};

// Answers every read at once; counts the rounds by the reads of the first channel it is asked for.
class TFakeResponder final : public TCustomResponder {
public:
    // failing: the rounds in which the first channel's read fails (its value is then left alone).
    explicit TFakeResponder(int channels, std::vector<int> failing = {})
        : TCustomResponder(nullptr), FChannels(channels)
    {
        FScript.Failing = std::move(failing);
    }
    TFakeResponder(int channels, TFirstChannelScript script)
        : TCustomResponder(nullptr), FChannels(channels), FScript(std::move(script))
    {
    }
    bool ReadValue(uint8_t address, int channel, float& value) override
    {
        const int round = FReads++ / FChannels;
        const bool first = (FReads - 1) % FChannels == 0;
        // As the bus names a numbered port.
        if (first && round == FScript.LineLostIn) return Failed("port lost: \\\\.\\COM9: device removed", true);
        if (first && std::find(FScript.Failing.begin(), FScript.Failing.end(), round) != FScript.Failing.end())
            return Failed("no reply");
        value = FakeValue(address, channel, round);
        for (const auto& [r, v] : FScript.Values)
            if (first && r == round) value = v;
        return true;
    }
    bool ReadRaw(uint8_t, int, int32_t& value) override
    {
        value = 0;
        return true;
    }

private:
    int FChannels;
    TFirstChannelScript FScript;
    int FReads = 0;
};

// One application data module on a fake clock with hand-fired timers, and the window over it.
struct TRig {
    TAdminOptions Options;
    TFakeClock Clock;
    TQtEventPump Pump;
    TManualTimers Timers{Clock};
    TDm Dm{Options, Pump, Timers, Clock};
    TOscMainForm Window{Dm};
    QStringList Messages;

    TRig()
    {
        Window.ShowMessage = [this](const QString& text) { Messages << text; };
        Window.Panel().ShowMessage = [this](const QString& text) { Messages << text; };
        Window.Panel().Confirm = [](const QString&) { return true; };
    }

    // Sets the experiment up as the wizard would leave it.
    void Configure(uint32_t rate, const std::vector<TChannelProfile>& profiles)
    {
        Window.RunWizard = [rate, profiles](TExpWizard& wizard) {
            TExperimentSettings s;
            s.SamplingRate = rate;
            for (const TChannelProfile& p : profiles) s.Profiles.Add(p);
            wizard.Load(s);
            return true;
        };
        Window.actWizardExecute();
    }

    void Start(std::vector<int> failing = {})
    {
        TFirstChannelScript script;
        script.Failing = std::move(failing);
        Start(script);
    }
    void Start(const TFirstChannelScript& script)
    {
        const int channels = Window.Osc().Settings().Profiles.Count();
        Window.MakeResponder = [channels, script] { return std::make_unique<TFakeResponder>(channels, script); };
        Window.actStartExecute();
    }

    // Plays the file back and runs the panel's timer until the whole file is in.
    void Play(const QString& path)
    {
        Window.Panel().OpenFileName = [path](const QString&) { return path; };
        Window.Panel().LoadBtn->click();
        for (int tick = 0; tick < 100000 && (Window.Osc().Panel().PlaybackLoading() || Window.PlaybackDrawPending()); ++tick) {
            Clock.Advance(TSerializerPanel::PlaybackTickMs);
            Timers.RunDue();
        }
    }

    // One sampling round: the clock moves by one timer interval and the due timers fire.
    void Round()
    {
        Clock.Advance(Window.Osc().Measurer().IntervalMs());
        Timers.RunDue();
    }
};

TChannelProfile Profile(uint8_t address, int channel, const std::string& name, float slope = 1, float offset = 0)
{
    TChannelProfile p;
    p.Address = address;
    p.ChannelIndex = channel;
    p.Name = name;
    p.Slope = slope;
    p.Offset = offset;
    return p;
}

std::vector<QPointF> Points(const QLineSeries* series)
{
    const QList<QPointF> points = series->points();
    return {points.begin(), points.end()};
}

// A data file of the given channels, one round every 50 ms from a fixed moment; value(round, channel).
void WriteDataFile(const std::string& path, const std::vector<std::string>& names, int rounds,
                   const std::function<float(int round, int channel)>& value)
{
    TAdfHeader header;
    header.SamplingRate = 20;
    header.ChannelCount = static_cast<uint32_t>(names.size());
    for (size_t c = 0; c < names.size(); ++c) header.Channels.push_back({names[c], static_cast<int32_t>(c)});
    TAdfWriter writer;
    std::string error;
    QVERIFY2(writer.Create(path, header, error), error.c_str());
    std::vector<TDataRow> rows;
    const auto flush = [&] {
        QVERIFY2(writer.Append(rows, error), error.c_str());
        rows.clear();
    };
    for (int r = 0; r < rounds; ++r) {
        for (int c = 0; c < static_cast<int>(names.size()); ++c)
            rows.push_back({45000.5 + r * 0.05 / 86400.0, value(r, c)});
        if (rows.size() >= 60000) flush();
    }
    flush();
}

// Every point of a channel, oldest first, in the pieces its gaps leave. A series that goes on from
// the last point of the one before (a long played-back curve is drawn in chunks) is the same piece.
std::vector<std::vector<QPointF>> Curve(const TOscMainForm& window, size_t channel)
{
    std::vector<std::vector<QPointF>> pieces{Points(window.Series()[channel])};
    for (const QLineSeries* piece : window.Pieces(channel)) {
        const std::vector<QPointF> points = Points(piece);
        if (!points.empty() && !pieces.back().empty() && points.front() == pieces.back().back())
            pieces.back().insert(pieces.back().end(), points.begin() + 1, points.end());
        else
            pieces.push_back(points);
    }
    return pieces;
}

}  // namespace

class TOscilloscopeWindowTest : public QObject {
    Q_OBJECT

private slots:
    void oneCurvePerChannelFollowsEachRound();
    void closingWhileMeasuringStopsAndStaysOpen();
    void opensWhollyOnTheScreen();
    void failedReadsAreGapsNotPlateaus();
    void nonFiniteValuesAreGapsTheValueAxisIgnores_data();
    void nonFiniteValuesAreGapsTheValueAxisIgnores();
    void largeFilePlaysBackFoldedASliceAtATime();
    void statusBarNamesFailedReadsAndTheLostLine();
    void csvExportReadsBackWithPythonsCsvModule();
    void exportOfAMultiSliceFileIsTheCommandLinesExport_data();
    void exportOfAMultiSliceFileIsTheCommandLinesExport();
    void cancelledExportLeavesTheEarlierFileAndNothingElse();
    void failedExportNamesTheCauseAndTheRow_data();
    void failedExportNamesTheCauseAndTheRow();
    void timeScaleAndZoom();
    void refusesHeaderWithTooManyChannels_data();
    void refusesHeaderWithTooManyChannels();
    void recordingSavedLoadsBackAndExports();
    void panelControlsFollowTheState();
    void automaticStartAndStopShowOnThePanel();
    void wizardTakesChannelsFromFoundDevices();
    void wizardSummary_data();
    void wizardSummary();
    void samplesTheEmulatedModuleOverModbus();
};

void TOscilloscopeWindowTest::oneCurvePerChannelFollowsEachRound()
{
    TRig rig;
    const std::vector<TChannelProfile> profiles = {Profile(1, 0, "Pressure", 2.0f, 1.0f), Profile(1, 1, "Level"),
                                                   Profile(2, 3, "")};
    rig.Configure(20, profiles);
    // The curves keep two chart widths of points; ten seconds hold the whole run.
    rig.Window.SetTimeScale(10000);
    QCOMPARE(rig.Window.Series().size(), profiles.size());
    QCOMPARE(rig.Window.Series()[0]->name(), QStringLiteral("Pressure"));
    QCOMPARE(rig.Window.Series()[1]->name(), QStringLiteral("Level"));
    QCOMPARE(rig.Window.Series()[2]->name(), QStringLiteral("Channel 4"));

    rig.Start();
    QVERIFY(rig.Window.Osc().Measurer().Running());
    // Every channel reports range 0 ("0..15 mV"): the value axis carries the unit, the curves keep
    // their names.
    QVERIFY2(rig.Window.AxisY()->titleText().endsWith(QStringLiteral(", mV")), qPrintable(rig.Window.AxisY()->titleText()));
    QCOMPARE(rig.Window.Series()[0]->name(), QStringLiteral("Pressure"));
    QVERIFY(!rig.Window.actStart->isEnabled());
    QVERIFY(rig.Window.actStop->isEnabled());
    QVERIFY(!rig.Window.actWizard->isEnabled());

    const int n = static_cast<int>(profiles.size());
    TDataStore& store = rig.Window.Osc().Measurer().Store();
    const int roundsPerBlock = store.BlockSize() / n;
    QVERIFY(roundsPerBlock > 1);
    // Every round reaches the curves at once, one point each, long before its block is full; when
    // the block comes (filled, or handed over early by a change of the time scale) nothing is drawn
    // twice. (A round that waits before another module's address lets the clock run on, so a tick
    // of the timer may run more than one round: the rounds are counted, not the ticks.)
    const auto done = [&rig] { return static_cast<int>(rig.Window.Osc().Measurer().Rounds()); };
    const auto check = [&](const char* when) {
        for (QLineSeries* series : rig.Window.Series()) QVERIFY2(series->count() == done(), when);
        QVERIFY2(rig.Window.StatusLabel->text().contains(QStringLiteral("Rounds: %1 ").arg(done())), when);
    };
    bool sawRoundsAheadOfTheBlock = false;
    int blocks = 0;
    while (done() < 2 * roundsPerBlock) {
        const int before = done();
        const int rowsBefore = store.RowCount();
        rig.Round();
        QVERIFY(done() > before);
        // Rounds were added: fewer rows left in the store means a block was handed over.
        if (store.RowCount() <= rowsBefore) ++blocks;
        else sawRoundsAheadOfTheBlock = true;
        check("while measuring");
        if (QTest::currentTestFailed()) return;
    }
    QVERIFY(sawRoundsAheadOfTheBlock);
    QCOMPARE(blocks, 2);
    while (store.RowCount() == 0) rig.Round();
    // Thirty seconds: the rows of the unfinished block are handed over, and were drawn already.
    rig.Window.SetTimeScale(30000);
    QCOMPARE(store.RowCount(), 0);
    check("after a change of the time scale");
    for (int i = 0; i < 3; ++i) rig.Round();
    check("after rounds at the new scale");
    if (QTest::currentTestFailed()) return;

    const int drawnRounds = done();
    for (int c = 0; c < n; ++c) {
        const std::vector<QPointF> points = Points(rig.Window.Series()[static_cast<size_t>(c)]);
        QCOMPARE(static_cast<int>(points.size()), drawnRounds);
        const TChannelProfile& p = profiles[static_cast<size_t>(c)];
        for (int r = 0; r < drawnRounds; ++r) {
            const float expected = p.Slope * FakeValue(p.Address, p.ChannelIndex, r) + p.Offset;
            QCOMPARE(points[static_cast<size_t>(r)].y(), static_cast<double>(expected));
            if (r > 0) QVERIFY(points[static_cast<size_t>(r)].x() > points[static_cast<size_t>(r - 1)].x());
        }
    }
    // The axes follow the newest round.
    QVERIFY(rig.Window.AxisX()->max() >= rig.Window.Series()[0]->points().back().x());

    // Stop hands the whole rounds of the unfinished block over to the file; the curves have them.
    QVERIFY(store.RowCount() > 0);
    rig.Window.actStopExecute();
    QVERIFY(!rig.Window.Osc().Measurer().Running());
    for (QLineSeries* series : rig.Window.Series()) QCOMPARE(series->count(), done());
    QVERIFY(rig.Window.actStart->isEnabled());
    // The status bar tells the experiment and how its sampling went.
    QCOMPARE(rig.Window.StatusLabel->text(),
             QStringLiteral("Sampling rate: 20 Hz    Channels: 3    Rounds: %1    Failed reads: 0").arg(done()));
    QVERIFY(rig.Messages.isEmpty());
}

void TOscilloscopeWindowTest::closingWhileMeasuringStopsAndStaysOpen()
{
    TRig rig;
    rig.Configure(5, {Profile(1, 0, "A")});
    rig.Window.show();
    rig.Start();
    QVERIFY(rig.Window.Osc().Measurer().Running());
    QVERIFY(!rig.Window.close());
    QVERIFY(rig.Window.isVisible());
    QVERIFY(!rig.Window.Osc().Measurer().Running());
    QVERIFY(rig.Window.close());

    // Without a line there is nothing to sample: the user is told, nothing starts.
    rig.Window.MakeResponder = [] { return std::unique_ptr<TCustomResponder>(); };
    rig.Window.actStartExecute();
    QVERIFY(!rig.Window.Osc().Measurer().Running());
    QCOMPARE(rig.Messages.size(), 1);
}

void TOscilloscopeWindowTest::opensWhollyOnTheScreen()
{
    TRig rig;
    const QRect free = rig.Window.screen()->availableGeometry();
    // Asked to open larger than the screen and below its bottom edge.
    rig.Window.resize(free.width() + 300, free.height() + 200);
    rig.Window.move(free.left() + 40, free.bottom() - 100);
    rig.Window.show();
    QVERIFY(free.contains(rig.Window.geometry()));
    rig.Window.hide();
}

void TOscilloscopeWindowTest::failedReadsAreGapsNotPlateaus()
{
    TRig rig;
    rig.Configure(20, {Profile(1, 0, "Broken"), Profile(1, 1, "Steady")});
    rig.Window.SetTimeScale(60000);
    // The first channel's reads fail in rounds 2 and 3.
    rig.Start({2, 3});
    while (rig.Window.Osc().Measurer().Rounds() < 6) rig.Round();
    const int rounds = static_cast<int>(rig.Window.Osc().Measurer().Rounds());
    QCOMPARE(int(rig.Window.Osc().Measurer().FailedReads()), 2);
    // The steady channel: one curve, every round.
    QCOMPARE(rig.Window.Series()[1]->count(), rounds);
    QVERIFY(rig.Window.Pieces(1).empty());
    // The broken one: rounds 0 and 1, nothing for 2 and 3, then a new piece from round 4 on, in
    // the same colour and without a second legend entry.
    const QLineSeries* before = rig.Window.Series()[0];
    QCOMPARE(before->count(), 2);
    QCOMPARE(rig.Window.Pieces(0).size(), size_t(1));
    const QLineSeries* after = rig.Window.Pieces(0)[0];
    QCOMPARE(after->count(), rounds - 4);
    QCOMPARE(after->color(), before->color());
    QVERIFY(after->at(0).x() > before->at(1).x());
    QCOMPARE(after->at(0).y(), double(FakeValue(1, 0, 4)));
    int listed = 0;
    for (QLegendMarker* marker : rig.Window.Chart()->legend()->markers())
        if (marker->isVisible()) ++listed;
    QCOMPARE(listed, 2);
    rig.Window.actStopExecute();
}

void TOscilloscopeWindowTest::nonFiniteValuesAreGapsTheValueAxisIgnores_data()
{
    QTest::addColumn<bool>("playback");
    QTest::addColumn<float>("missing");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("measured, failed reads (NaN)") << false << nan;
    QTest::newRow("measured, infinity") << false << inf;
    QTest::newRow("measured, minus infinity") << false << -inf;
    QTest::newRow("played back, NaN") << true << nan;
    QTest::newRow("played back, infinity") << true << inf;
}

// The first channel has nothing measured in rounds 0 and 3. The very first value of the curve being
// none must not make the value axis NaN or infinite, and the curve breaks at both.
void TOscilloscopeWindowTest::nonFiniteValuesAreGapsTheValueAxisIgnores()
{
    QFETCH(bool, playback);
    QFETCH(float, missing);
    constexpr int rounds = 6;
    const auto value = [missing](int round, int channel) {
        return channel == 0 && (round == 0 || round == 3) ? missing : FakeValue(1, channel, round);
    };
    TRig rig;
    test::TTempDir dir;
    if (playback) {
        const std::string path = (dir.Path() / "gaps.adf").string();
        WriteDataFile(path, {"Broken", "Steady"}, rounds, value);
        if (QTest::currentTestFailed()) return;
        rig.Play(QString::fromStdString(path));
        QVERIFY(rig.Window.Osc().Panel().PlayingBack());
        QCOMPARE(rig.Window.PlaybackBucket(), uint64_t(1));
        QVERIFY2(rig.Window.StatusLabel->text().endsWith(QStringLiteral("Rounds: 6    Failed reads: 2")),
                 qPrintable(rig.Window.StatusLabel->text()));
    } else {
        rig.Configure(20, {Profile(1, 0, "Broken"), Profile(1, 1, "Steady")});
        rig.Window.SetTimeScale(60000);
        TFirstChannelScript script;
        if (std::isnan(missing))
            script.Failing = {0, 3};
        else
            script.Values = {{0, missing}, {3, missing}};
        rig.Start(script);
        while (rig.Window.Osc().Measurer().Rounds() < rounds) rig.Round();
        rig.Window.actStopExecute();
        QCOMPARE(int(rig.Window.Osc().Measurer().Rounds()), rounds);
    }
    QVERIFY(rig.Messages.isEmpty());
    const std::vector<std::vector<QPointF>> broken = Curve(rig.Window, 0);
    QCOMPARE(broken.size(), size_t(2));
    const std::vector<int> shown[] = {{1, 2}, {4, 5}};
    for (size_t k = 0; k < 2; ++k) {
        QCOMPARE(broken[k].size(), shown[k].size());
        for (size_t i = 0; i < shown[k].size(); ++i) QCOMPARE(broken[k][i].y(), double(value(shown[k][i], 0)));
    }
    const std::vector<std::vector<QPointF>> steady = Curve(rig.Window, 1);
    QCOMPARE(steady.size(), size_t(1));
    QCOMPARE(int(steady[0].size()), rounds);
    // The value axis spans the values measured, and only them.
    const double low = rig.Window.AxisY()->min();
    const double high = rig.Window.AxisY()->max();
    QVERIFY(std::isfinite(low) && std::isfinite(high));
    QVERIFY(low <= FakeValue(1, 0, 1) && high >= FakeValue(1, 1, rounds - 1));
    QVERIFY2(high - low < 100, qPrintable(QStringLiteral("%1 .. %2").arg(low).arg(high)));
}

// A file of three slices: Load returns after the first, the rest is read on the panel's timer with
// the window showing how far it has come, and the curve is the file folded to the chart's
// resolution, its one spike and its one gap kept.
void TOscilloscopeWindowTest::largeFilePlaysBackFoldedASliceAtATime()
{
    constexpr int rounds = 3 * static_cast<int>(TSerializerPanel::PlaybackSliceRows) + 1000;
    constexpr int spike = 123457;
    constexpr int gapFrom = 50000;
    constexpr int gapTo = 50099;
    test::TTempDir dir;
    const std::string path = (dir.Path() / "large.adf").string();
    WriteDataFile(path, {"Long"}, rounds, [](int round, int) {
        if (round == spike) return 1000.0f;
        if (round >= gapFrom && round <= gapTo) return std::numeric_limits<float>::quiet_NaN();
        return static_cast<float>(round % 100) / 10.0f;
    });
    if (QTest::currentTestFailed()) return;
    TRig rig;
    TOscPanel& panel = rig.Window.Panel();
    panel.OpenFileName = [&path](const QString&) { return QString::fromStdString(path); };
    panel.LoadBtn->click();
    TSerializerPanel& engine = rig.Window.Osc().Panel();
    QVERIFY(engine.PlaybackLoading());
    QVERIFY(panel.LoadBtn->isChecked());
    QVERIFY(rig.Window.StatusLabel->text().contains(QStringLiteral("Loading ")));
    QVERIFY(engine.PlaybackRoundsRead() < uint64_t(rounds));
    // The first slice is drawn at once.
    QVERIFY(rig.Window.Series()[0]->count() > 0);
    const uint64_t bucket = rig.Window.PlaybackBucket();
    QCOMPARE(bucket, (uint64_t(rounds) + TOscMainForm::PlaybackBuckets - 1) / TOscMainForm::PlaybackBuckets);

    int ticks = 0;
    while ((engine.PlaybackLoading() || rig.Window.PlaybackDrawPending()) && ticks < 1000) {
        rig.Clock.Advance(TSerializerPanel::PlaybackTickMs);
        rig.Timers.RunDue();
        ++ticks;
    }
    QVERIFY(!engine.PlaybackLoading());
    QVERIFY(ticks >= 2);
    QVERIFY(rig.Messages.isEmpty());
    QCOMPARE(rig.Window.StatusLabel->text(),
             QStringLiteral("Sampling rate: 20 Hz    Channels: 1    Rounds: %1    Failed reads: %2")
                 .arg(rounds)
                 .arg(gapTo - gapFrom + 1));
    const std::vector<std::vector<QPointF>> curve = Curve(rig.Window, 0);
    QCOMPARE(curve.size(), size_t(2));
    size_t points = 0;
    double highest = 0;
    double lastX = -1;
    for (const std::vector<QPointF>& piece : curve)
        for (const QPointF& p : piece) {
            ++points;
            highest = std::max(highest, p.y());
            QVERIFY(p.x() > lastX);
            lastX = p.x();
        }
    QVERIFY2(points <= 2 * TOscMainForm::PlaybackBuckets + 2, qPrintable(QString::number(points)));
    QVERIFY(points >= TOscMainForm::PlaybackBuckets);
    QCOMPARE(highest, 1000.0);
    // The gap sits where the file has it, to the bucket.
    const double step = 0.05;
    QVERIFY(curve[0].back().x() < gapFrom * step + 1e-6);
    QVERIFY(curve[0].back().x() >= (gapFrom - double(bucket)) * step - 1e-6);
    QVERIFY(curve[1].front().x() > gapTo * step - 1e-6);
    QVERIFY(curve[1].front().x() <= (gapTo + 2.0 * double(bucket)) * step + 1e-6);
    QVERIFY(qAbs(lastX - (rounds - 1) * step) < 1e-3);
    QVERIFY(rig.Window.AxisX()->max() >= lastX);
    QVERIFY(rig.Window.AxisY()->max() >= 1000.0);
}

void TOscilloscopeWindowTest::statusBarNamesFailedReadsAndTheLostLine()
{
    TRig rig;
    rig.Configure(20, {Profile(1, 0, "A"), Profile(1, 1, "B")});
    TFirstChannelScript script;
    script.Failing = {1};
    script.LineLostIn = 4;
    rig.Start(script);
    for (int i = 0; i < 20 && rig.Window.Osc().Measurer().Running(); ++i) rig.Round();
    TMeasurer& measurer = rig.Window.Osc().Measurer();
    // Without an owner to open the line again, a lost line stops the measurement and is reported.
    QVERIFY(!measurer.Running());
    QCOMPARE(rig.Messages, QStringList{QStringLiteral("port lost: COM9: device removed")});
    QCOMPARE(measurer.LineLosses(), uint64_t(1));
    // Round 1's failed read and the read the line was lost in (the first of round 4, which is then
    // not stored at all).
    QCOMPARE(measurer.FailedReads(), uint64_t(2));
    QCOMPARE(measurer.Rounds(), uint64_t(4));
    const QString at = QString::fromStdString(FormatDateTime("hh:nn:ss", measurer.LineLostAt()));
    QCOMPARE(rig.Window.StatusLabel->text(),
             QStringLiteral("Sampling rate: 20 Hz    Channels: 2    Rounds: 4    Failed reads: 2    Line lost at %1").arg(at));
    QCOMPARE(rig.Window.StatusLabel->toolTip(), QStringLiteral("port lost: COM9: device removed"));
    AppLanguage().SetLanguage(lidUkrainian);
    const QString ukrainian = rig.Window.StatusLabel->text();
    const QString ukrainianTip = rig.Window.StatusLabel->toolTip();
    AppLanguage().SetLanguage(lidEnglish);
    QVERIFY2(ukrainian.endsWith(QStringLiteral("Лінію втрачено о ") + at), qPrintable(ukrainian));
    QCOMPARE(ukrainianTip, QString::fromUtf8("порт втрачено: COM9: пристрій від’єднано"));
    // The rounds measured up to the loss can still be saved.
    QVERIFY(rig.Window.Panel().SaveDataBtn->isEnabled());

    // A new start clears the loss from the status.
    rig.Start();
    rig.Round();
    QVERIFY(!rig.Window.StatusLabel->text().contains(QStringLiteral("Line lost")));
    rig.Window.actStopExecute();
}

// The window's CSV export, read back the way a script reads it: Python's csv module. The names
// carry a comma and a quote, and a read that failed is "nan".
void TOscilloscopeWindowTest::csvExportReadsBackWithPythonsCsvModule()
{
    if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable()) QSKIP("python3 missing");
    test::TTempDir dir;
    TRig rig;
    rig.Configure(20, {Profile(1, 0, "Flow, l/min"), Profile(1, 2, "Temp \"inner\"")});
    rig.Window.SetTimeScale(10000);
    rig.Start({2});
    while (rig.Window.Osc().Measurer().Rounds() < 7) rig.Round();
    rig.Window.actStopExecute();
    const int rounds = static_cast<int>(rig.Window.Osc().Measurer().Rounds());
    TOscPanel& panel = rig.Window.Panel();
    // Saved after Stop, then played back: Export to CSV is offered beside the text export.
    const QString adf = QString::fromStdString((dir.Path() / "run.adf").string());
    panel.SelectFileName = [&adf](const QString&) { return adf; };
    QVERIFY(panel.SaveDataBtn->isEnabled());
    QVERIFY(!panel.ExportCsvBtn->isEnabled());
    panel.SaveDataBtn->click();
    rig.Play(adf);
    QVERIFY(panel.ExportCsvBtn->isEnabled());
    QCOMPARE(panel.ExportCsvBtn->text(), QStringLiteral("Export to CSV"));
    QStringList filters;
    const QString csv = QString::fromStdString((dir.Path() / "run").string());
    panel.ExportFileName = [&](const QString& filter) {
        filters << filter;
        return csv;
    };
    panel.ExportCsvBtn->click();
    QCOMPARE(filters, QStringList{QStringLiteral("CSV File (*.csv)")});
    QVERIFY2(rig.Messages.isEmpty(), qPrintable(rig.Messages.join(QLatin1Char('\n'))));

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    r = csv.reader(f, strict=True)\n"
                                 "    print(json.dumps([row for row in r]))\n"),
                  csv + QStringLiteral(".csv")});
    QVERIFY(python.waitForFinished(30000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QJsonArray records = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    QCOMPARE(records.size(), rounds + 2);
    QCOMPARE(records[0].toArray().toVariantList(),
             (QVariantList{QStringLiteral("time"), QStringLiteral("Flow, l/min"), QStringLiteral("Temp \"inner\"")}));
    QCOMPARE(records[1].toArray().toVariantList(),
             (QVariantList{QStringLiteral("local time"), QStringLiteral("index 0 (scaled)"), QStringLiteral("index 2 (scaled)")}));
    for (int r = 0; r < rounds; ++r) {
        const QJsonArray record = records[r + 2].toArray();
        QCOMPARE(record.size(), 3);
        for (int c = 0; c < 2; ++c) {
            const std::string field = record[c + 1].toString().toStdString();
            float value = 0;
            const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
            QVERIFY2(ec == std::errc() && end == field.data() + field.size(), field.c_str());
            if (c == 0 && r == 2)
                QVERIFY2(std::isnan(value), field.c_str());
            else
                QCOMPARE(value, FakeValue(1, c == 0 ? 0 : 2, r));
        }
    }

    // A file that cannot be written is named in a message, and nothing is left behind.
    const QString nowhere = QString::fromStdString((dir.Path() / "missing" / "out.csv").string());
    panel.ExportFileName = [&nowhere](const QString&) { return nowhere; };
    panel.ExportCsvBtn->click();
    QCOMPARE(rig.Messages.size(), 1);
    QVERIFY2(rig.Messages[0].contains(nowhere), qPrintable(rig.Messages[0]));
    QVERIFY(!QFileInfo::exists(nowhere));
}

// A played-back file of several export slices, exported from the window: the export runs on the
// panel's timer with its progress in the status bar and Cancel offered, and what it leaves is what
// the command line's export writes, byte for byte.
void TOscilloscopeWindowTest::exportOfAMultiSliceFileIsTheCommandLinesExport_data()
{
    QTest::addColumn<bool>("csv");
    QTest::newRow("Export") << false;
    QTest::newRow("Export to CSV") << true;
}

void TOscilloscopeWindowTest::exportOfAMultiSliceFileIsTheCommandLinesExport()
{
    QFETCH(bool, csv);
    test::TTempDir dir;
    const std::string adf = (dir.Path() / "large.adf").string();
    constexpr int channels = 4;
    const int rounds = static_cast<int>(3 * TSerializerPanel::ExportSliceRows / channels + 11);
    WriteDataFile(adf, {"Flow", "Level, m", "Temp \"in\"", "D"}, rounds, [](int r, int c) {
        return r % 5000 == 7 && c == 2 ? std::numeric_limits<float>::quiet_NaN()
                                       : static_cast<float>(std::sin(r * 0.01) * (c + 1));
    });
    TRig rig;
    rig.Play(QString::fromStdString(adf));
    QVERIFY(rig.Messages.isEmpty());
    TOscPanel& panel = rig.Window.Panel();
    const TSerializerPanel& engine = rig.Window.Osc().Panel();
    const QString suffix = csv ? QStringLiteral(".csv") : QStringLiteral(".txt");
    panel.ExportFileName = [&dir](const QString&) { return QString::fromStdString((dir.Path() / "out").string()); };
    const size_t timers = rig.Timers.Count();
    QVERIFY(panel.CancelExportBtn->isHidden());

    (csv ? panel.ExportCsvBtn : panel.ExportBtn)->click();
    // Under way after the click: how far it is, Cancel offered, the exports and Load held.
    QVERIFY(engine.Exporting());
    QVERIFY(!panel.CancelExportBtn->isHidden());
    QCOMPARE(panel.CancelExportBtn->text(), QStringLiteral("Cancel export"));
    QVERIFY(!panel.ExportBtn->isEnabled());
    QVERIFY(!panel.ExportCsvBtn->isEnabled());
    QVERIFY(!panel.LoadBtn->isEnabled());
    QVERIFY(!QFileInfo::exists(QString::fromStdString((dir.Path() / "out").string()) + suffix));
    const QRegularExpression progress(QStringLiteral("    Exporting (\\d+) %$"));
    std::vector<int> shown;
    for (int tick = 0; tick < 1000 && engine.Exporting(); ++tick) {
        const QRegularExpressionMatch match = progress.match(rig.Window.StatusLabel->text());
        QVERIFY2(match.hasMatch(), qPrintable(rig.Window.StatusLabel->text()));
        shown.push_back(match.captured(1).toInt());
        rig.Clock.Advance(TSerializerPanel::ExportTickMs);
        rig.Timers.RunDue();
    }
    QVERIFY(!engine.Exporting());
    QVERIFY2(shown.size() >= 3, qPrintable(QString::number(shown.size())));
    QVERIFY(std::is_sorted(shown.begin(), shown.end()));
    QVERIFY(shown.front() > 0 && shown.back() < 100);
    QCOMPARE(rig.Timers.Count(), timers);
    QVERIFY2(rig.Messages.isEmpty(), qPrintable(rig.Messages.join(QLatin1Char('\n'))));
    QVERIFY(panel.CancelExportBtn->isHidden());
    QVERIFY(panel.ExportBtn->isEnabled());
    QVERIFY(panel.LoadBtn->isEnabled());
    QVERIFY2(rig.Window.StatusLabel->text().endsWith(QStringLiteral("    Exported to out") + suffix),
             qPrintable(rig.Window.StatusLabel->text()));

    const std::string core = (dir.Path() / "core").string() + suffix.toStdString();
    std::string error;
    QCOMPARE(csv ? ExportAdfCsv(adf, core, error) : ExportAdfText(adf, core, error), TAdfStatus::asOk);
    QFile exported(QString::fromStdString((dir.Path() / "out").string()) + suffix);
    QFile expected(QString::fromStdString(core));
    QVERIFY(exported.open(QIODevice::ReadOnly) && expected.open(QIODevice::ReadOnly));
    const QByteArray bytes = exported.readAll();
    QVERIFY(bytes.size() > 1000000);
    QVERIFY(bytes == expected.readAll());
}

// Cancel, or closing the window, in the middle of an export: the file it would have replaced stays
// as it was, nothing is left beside it, no message, and the panel is as before the export.
void TOscilloscopeWindowTest::cancelledExportLeavesTheEarlierFileAndNothingElse()
{
    test::TTempDir dir;
    const std::string adf = (dir.Path() / "large.adf").string();
    WriteDataFile(adf, {"A", "B"}, static_cast<int>(3 * TSerializerPanel::ExportSliceRows / 2), [](int r, int c) {
        return static_cast<float>(r + c);
    });
    dir.Write("out.txt", "an earlier export\n");
    TRig rig;
    rig.Window.show();
    rig.Play(QString::fromStdString(adf));
    TOscPanel& panel = rig.Window.Panel();
    const TSerializerPanel& engine = rig.Window.Osc().Panel();
    panel.ExportFileName = [&dir](const QString&) { return QString::fromStdString((dir.Path() / "out.txt").string()); };
    QStringList asked;
    panel.Confirm = [&asked](const QString& text) {
        asked << text;
        return true;
    };
    const size_t timers = rig.Timers.Count();
    const auto names = [&dir] {
        std::set<std::string> all;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) all.insert(entry.path().filename());
        return all;
    };
    const std::set<std::string> before = names();
    const auto unchanged = [&] {
        std::ifstream in(dir.Path() / "out.txt");
        return names() == before && std::string(std::istreambuf_iterator<char>(in), {}) == "an earlier export\n";
    };

    const std::function<void()> stops[] = {[&] { panel.CancelExportBtn->click(); }, [&] { rig.Window.close(); }};
    for (const auto& stop : stops) {
        rig.Window.show();
        panel.ExportBtn->click();
        rig.Clock.Advance(TSerializerPanel::ExportTickMs);
        rig.Timers.RunDue();
        QVERIFY(engine.Exporting());
        QCOMPARE(names().size(), before.size() + 1);
        stop();
        QVERIFY(!engine.Exporting());
        QCOMPARE(rig.Timers.Count(), timers);
        rig.Clock.Advance(50);
        rig.Timers.RunDue();
        QVERIFY(unchanged());
        QVERIFY(rig.Messages.isEmpty());
        QVERIFY(panel.CancelExportBtn->isHidden());
        QVERIFY(panel.ExportBtn->isEnabled());
        QVERIFY(panel.LoadBtn->isEnabled());
        QVERIFY(!rig.Window.StatusLabel->text().contains(QStringLiteral("Export")));
    }
    QCOMPARE(asked, (QStringList{QStringLiteral("File already exists. Replace?"), QStringLiteral("File already exists. Replace?")}));
}

// A damaged row met after the first slice: the message says the export failed, in the window's
// language, and names the row, its round and its channel as the command line does.
void TOscilloscopeWindowTest::failedExportNamesTheCauseAndTheRow_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("English") << int(lidEnglish);
    QTest::newRow("Ukrainian") << int(lidUkrainian);
}

void TOscilloscopeWindowTest::failedExportNamesTheCauseAndTheRow()
{
    QFETCH(int, language);
    test::TTempDir dir;
    const std::string adf = (dir.Path() / "damaged.adf").string();
    const int rounds = static_cast<int>(2 * TSerializerPanel::ExportSliceRows / 3 + 100);
    WriteDataFile(adf, {"A", "B", "C"}, rounds, [](int r, int c) { return static_cast<float>(r * 3 + c); });
    {
        // Row 3 * (rounds - 10) + 2, counted from 1: the second channel of the tenth round from the end.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        std::fstream f(adf, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(AdfHeaderSize + (3 * (rounds - 10) + 1) * AdfRowSize));
        f.write(reinterpret_cast<const char*>(&nan), sizeof nan);
    }
    AppLanguage().SetLanguage(language);
    TRig rig;
    rig.Play(QString::fromStdString(adf));
    QCOMPARE(rig.Messages.size(), 1);  // the playback names it
    rig.Messages.clear();
    TOscPanel& panel = rig.Window.Panel();
    panel.ExportFileName = [&dir](const QString&) { return QString::fromStdString((dir.Path() / "out.csv").string()); };
    panel.ExportCsvBtn->click();
    QVERIFY(rig.Messages.isEmpty());
    for (int tick = 0; tick < 1000 && rig.Window.Osc().Panel().Exporting(); ++tick) {
        rig.Clock.Advance(TSerializerPanel::ExportTickMs);
        rig.Timers.RunDue();
    }
    AppLanguage().SetLanguage(lidEnglish);
    const TOscPanelUnitTexts& texts =
        language == lidUkrainian ? OscPanelUnitLanguage().Ukrainian() : OscPanelUnitLanguage().English();
    QCOMPARE(rig.Messages,
             QStringList{QString::fromStdString(texts.ExportFailed + "\n" + adf + ": row " + std::to_string(3 * (rounds - 10) + 2) +
                                                " (round " + std::to_string(rounds - 9) +
                                                ", channel 2): the date-time nan is not a date from 0001-01-01 to 9999-12-31")});
    if (language == lidEnglish) QVERIFY(rig.Messages[0].startsWith(QStringLiteral("Export failed\n")));
    QVERIFY(!QFileInfo::exists(QString::fromStdString((dir.Path() / "out.csv").string())));
    QCOMPARE(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

void TOscilloscopeWindowTest::timeScaleAndZoom()
{
    TRig rig;
    rig.Configure(20, {Profile(1, 0, "A"), Profile(1, 1, "B")});
    rig.Window.resize(800, 500);
    rig.Window.show();
    // The time-scale command sets the store's display period and the chart's width.
    QComboBox* box = rig.Window.TimeScaleBox;
    for (uint32_t ms : {1000u, 5000u, 2000u}) {
        box->setCurrentIndex(box->findData(ms));
        QCOMPARE(rig.Window.Osc().Measurer().Store().DisplayPeriod(), ms);
        QCOMPARE(rig.Window.AxisX()->max() - rig.Window.AxisX()->min(), ms / 1000.0);
    }
    rig.Start();
    const int roundsPerBlock = rig.Window.Osc().Measurer().Store().BlockSize() / 2;
    auto runBlocks = [&](int blocks) {
        const uint64_t target = rig.Window.Osc().Measurer().Rounds() + static_cast<uint64_t>(blocks * roundsPerBlock);
        while (rig.Window.Osc().Measurer().Rounds() < target) rig.Round();
    };
    runBlocks(2);
    const double newest = rig.Window.Series()[0]->points().back().x();
    QVERIFY(rig.Window.AxisX()->max() >= newest);
    // Four seconds of rounds on a two-second chart: each curve keeps its last two widths, trimmed
    // round by round.
    for (QLineSeries* series : rig.Window.Series()) {
        QVERIFY(series->count() > 0);
        QVERIFY(series->at(0).x() > 0);
        QVERIFY(series->at(0).x() >= newest - 2 * 2.0);
        QCOMPARE(series->points().back().x(), newest);
    }

    // A zoomed view stays where the user put it while blocks arrive; the reset follows the data again.
    rig.Window.Chart()->zoomIn(QRectF(rig.Window.Chart()->plotArea().topLeft(), rig.Window.Chart()->plotArea().size() / 4));
    QVERIFY(rig.Window.Chart()->isZoomed());
    const double zoomedMin = rig.Window.AxisX()->min();
    const double zoomedMax = rig.Window.AxisX()->max();
    runBlocks(2);
    QCOMPARE(rig.Window.AxisX()->min(), zoomedMin);
    QCOMPARE(rig.Window.AxisX()->max(), zoomedMax);
    QVERIFY(rig.Window.Series()[0]->points().back().x() > zoomedMax);
    rig.Window.actResetZoom->trigger();
    QVERIFY(!rig.Window.Chart()->isZoomed());
    QVERIFY(rig.Window.AxisX()->max() >= rig.Window.Series()[0]->points().back().x());
    rig.Window.actStopExecute();
}

void TOscilloscopeWindowTest::refusesHeaderWithTooManyChannels_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<uint32_t>("channels");
    QTest::newRow("101 channels, English") << int(lidEnglish) << 101u;
    QTest::newRow("no channel, English") << int(lidEnglish) << 0u;
    QTest::newRow("101 channels, Ukrainian") << int(lidUkrainian) << 101u;
}

void TOscilloscopeWindowTest::refusesHeaderWithTooManyChannels()
{
    QFETCH(int, language);
    QFETCH(uint32_t, channels);
    AppLanguage().SetLanguage(language);
    test::TTempDir dir;
    const std::string path = (dir.Path() / "bad.adf").string();
    {
        std::vector<uint8_t> header(AdfHeaderSize, 0);
        header[4] = 2;  // 2 Hz
        header[8] = static_cast<uint8_t>(channels);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header.data()),
                                                    static_cast<std::streamsize>(header.size()));
    }
    TRig rig;
    rig.Configure(2, {Profile(1, 0, "Before")});
    rig.Window.Panel().OpenFileName = [&path](const QString&) { return QString::fromStdString(path); };
    rig.Window.Panel().LoadBtn->click();
    AppLanguage().SetLanguage(lidEnglish);

    const TOscPanelUnitTexts& texts =
        language == lidUkrainian ? OscPanelUnitLanguage().Ukrainian() : OscPanelUnitLanguage().English();
    QCOMPARE(rig.Messages, QStringList{QString::fromStdString(texts.InvalidFile + "\n" + texts.ChannelCountRange)});
    if (language == lidEnglish)
        QCOMPARE(rig.Messages.front(), QStringLiteral("Invalid file\nNumber of channels must be from 1 to 100"));
    TOscPanel& panel = rig.Window.Panel();
    QVERIFY(!panel.LoadBtn->isChecked());
    QVERIFY(!rig.Window.Osc().Panel().PlayingBack());
    QVERIFY(!panel.AutoPanel->isHidden());
    QVERIFY(!panel.ExportBtn->isEnabled());
    QVERIFY(rig.Window.Series().empty());
}

void TOscilloscopeWindowTest::recordingSavedLoadsBackAndExports()
{
    test::TTempDir dir;
    const QString adf = QString::fromStdString((dir.Path() / "run").string());
    const std::vector<TChannelProfile> profiles = {Profile(3, 0, "Flow", 0.5f, -2.0f), Profile(3, 2, "Temperature")};
    TRig rig;
    rig.Configure(20, profiles);
    TOscPanel& panel = rig.Window.Panel();
    // A name typed without an extension gets ".adf".
    panel.SelectFileName = [&adf](const QString& filter) {
        return filter.contains(QStringLiteral("*.adf")) ? adf : QString();
    };
    panel.SelectFileBtn->click();
    QCOMPARE(QString::fromStdString(rig.Window.Osc().Settings().ResultFileName), adf + QStringLiteral(".adf"));
    QVERIFY(panel.FileLabel->text().endsWith(QStringLiteral("run.adf")));
    // An existing file is replaced only when the user says so: recording creates it anew.
    const QString existing = QString::fromStdString((dir.Path() / "earlier.adf").string());
    dir.Write("earlier.adf", "an earlier recording");
    struct TAnswer {
        bool Yes;
        QString Selected;
    };
    for (const TAnswer& answer : {TAnswer{false, adf + QStringLiteral(".adf")}, TAnswer{true, existing}}) {
        panel.SelectFileName = [&existing](const QString&) { return existing; };
        QStringList asked;
        panel.Confirm = [&asked, &answer](const QString& text) {
            asked << text;
            return answer.Yes;
        };
        panel.SelectFileBtn->click();
        QCOMPARE(asked, QStringList{QStringLiteral("File already exists. Replace?")});
        QCOMPARE(QString::fromStdString(rig.Window.Osc().Settings().ResultFileName), answer.Selected);
    }
    panel.Confirm = [](const QString&) { return true; };
    panel.SelectFileName = [&adf](const QString&) { return adf; };
    panel.SelectFileBtn->click();
    QCOMPARE(QString::fromStdString(rig.Window.Osc().Settings().ResultFileName), adf + QStringLiteral(".adf"));

    // Wide enough for the whole run: the curves keep every point.
    rig.Window.SetTimeScale(10000);
    rig.Start();
    QVERIFY(panel.SaveDataBtn->isEnabled());
    panel.SaveDataBtn->click();
    QVERIFY(panel.SaveDataBtn->isChecked());
    QVERIFY(panel.BlinkTimer->isActive());
    QVERIFY(!panel.SelectFileBtn->isEnabled());
    QVERIFY(!panel.LoadBtn->isEnabled());
    // A block and a few rounds of the next.
    const int rounds = rig.Window.Osc().Measurer().Store().BlockSize() / 2 + 3;
    while (rig.Window.Osc().Measurer().Rounds() < static_cast<uint64_t>(rounds)) rig.Round();
    QCOMPARE(rig.Window.Osc().Measurer().Rounds(), static_cast<uint64_t>(rounds));
    rig.Window.actStopExecute();
    QVERIFY(!panel.SaveDataBtn->isChecked());
    QVERIFY(!panel.BlinkTimer->isActive());
    QVERIFY(panel.RecLabel->isHidden());
    std::vector<std::vector<QPointF>> recorded;
    for (QLineSeries* series : rig.Window.Series()) recorded.push_back(Points(series));
    QCOMPARE(static_cast<int>(recorded[0].size()), rounds);

    // Played back into a fresh window: the same curves, named from the file.
    TRig other;
    TOscPanel& otherPanel = other.Window.Panel();
    otherPanel.OpenFileName = [&adf](const QString&) { return adf + QStringLiteral(".adf"); };
    otherPanel.LoadBtn->click();
    QVERIFY(other.Messages.isEmpty());
    QVERIFY(otherPanel.LoadBtn->isChecked());
    QVERIFY(otherPanel.AutoPanel->isHidden());
    QVERIFY(otherPanel.ExportBtn->isEnabled());
    QVERIFY(!other.Window.actStart->isEnabled());
    QVERIFY(!other.Window.actWizard->isEnabled());
    QCOMPARE(other.Window.TimeScale(), 60000u);
    QCOMPARE(other.Window.Series().size(), profiles.size());
    for (size_t c = 0; c < profiles.size(); ++c) {
        QCOMPARE(other.Window.Series()[c]->name(), QString::fromStdString(profiles[c].Name));
        const std::vector<QPointF> played = Points(other.Window.Series()[c]);
        QCOMPARE(played.size(), recorded[c].size());
        for (size_t i = 0; i < played.size(); ++i) {
            QCOMPARE(played[i].y(), recorded[c][i].y());
            QVERIFY(qAbs(played[i].x() - recorded[c][i].x()) < 1e-3);
        }
    }

    // Exported: one line per round, the first value of each line the first channel's.
    const QString text = QString::fromStdString((dir.Path() / "run").string());
    otherPanel.ExportFileName = [&text](const QString& filter) {
        return filter.contains(QStringLiteral("*.txt")) ? text : QString();
    };
    int asked = 0;
    otherPanel.Confirm = [&asked](const QString&) {
        ++asked;
        return true;
    };
    otherPanel.ExportBtn->click();
    otherPanel.ExportBtn->click();
    QCOMPARE(asked, 1);
    std::ifstream in((dir.Path() / "run.txt").string());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    QCOMPARE(static_cast<int>(lines.size()), rounds);
    for (int r = 0; r < rounds; ++r) {
        const std::string first = "\t" + FormatFloat("0.0000000", static_cast<float>(recorded[0][static_cast<size_t>(r)].y())) + "\t";
        QVERIFY2(lines[static_cast<size_t>(r)].find(first) != std::string::npos, lines[static_cast<size_t>(r)].c_str());
    }

    // Load again ends playback: no channels, the auto panel back.
    otherPanel.LoadBtn->click();
    QVERIFY(!otherPanel.LoadBtn->isChecked());
    QVERIFY(!otherPanel.AutoPanel->isHidden());
    QVERIFY(other.Window.Series().empty());
}

void TOscilloscopeWindowTest::panelControlsFollowTheState()
{
    TRig rig;
    TOscPanel& panel = rig.Window.Panel();
    // No experiment, no file: only the file choice, Load and the auto panel.
    QVERIFY(panel.SelectFileBtn->isEnabled());
    QVERIFY(!panel.SaveDataBtn->isEnabled());
    QVERIFY(panel.LoadBtn->isEnabled());
    QVERIFY(!panel.ExportBtn->isEnabled());
    QVERIFY(panel.AutoPanel->isEnabled());
    QVERIFY(!rig.Window.actStart->isEnabled());

    // The wizard's automatic start and stop appear on the panel; the panel's edits reach the settings.
    rig.Window.RunWizard = [](TExpWizard& wizard) {
        wizard.AutoStartCheck->setChecked(true);
        wizard.AutoStartEdit->setTime(QTime(0, 2, 5));
        wizard.AutoStopCheck->setChecked(true);
        wizard.AutoStopEdit->setTime(QTime(1, 0, 30));
        return true;
    };
    rig.Window.actWizardExecute();
    QVERIFY(panel.AutoWriteCheck->isChecked());
    QCOMPARE(panel.StartMinutesBox->currentIndex(), 2);
    QCOMPARE(panel.StartSecondsBox->currentIndex(), 5);
    QVERIFY(panel.DurationCheck->isChecked());
    QCOMPARE(panel.StopHoursBox->currentIndex(), 1);
    QCOMPARE(panel.StopSecondsBox->currentIndex(), 30);
    panel.StopMinutesBox->setCurrentIndex(7);
    QCOMPARE(rig.Window.Osc().Settings().AutoStopDuration.Minutes, uint8_t(7));
    panel.DurationCheck->setChecked(false);
    QVERIFY(!rig.Window.Osc().Settings().AutoStop);

    // Measuring without a file: Save data stays off; the file choice and the auto panel are locked.
    rig.Configure(10, {Profile(1, 0, "A")});
    rig.Start();
    QVERIFY(!panel.SaveDataBtn->isEnabled());
    QVERIFY(!panel.SelectFileBtn->isEnabled());
    QVERIFY(!panel.LoadBtn->isEnabled());
    QVERIFY(!panel.AutoPanel->isEnabled());
    for (int i = 0; i < 5; ++i) rig.Round();
    rig.Window.actStopExecute();
    QVERIFY(panel.AutoPanel->isEnabled());

    // After Stop the run just measured can still be saved: Save data asks for a file and writes
    // every round that was drawn.
    QVERIFY(panel.SaveDataBtn->isEnabled());
    test::TTempDir dir;
    const QString path = QString::fromStdString((dir.Path() / "after-stop").string());
    panel.SelectFileName = [&path](const QString&) { return path; };
    panel.SaveDataBtn->click();
    QVERIFY(!panel.SaveDataBtn->isChecked());
    TAdfReader reader;
    QCOMPARE(int(reader.Open((path + QStringLiteral(".adf")).toStdString())), int(TAdfStatus::asOk));
    QCOMPARE(reader.Header().ChannelCount, 1u);
    std::vector<TDataRow> rows;
    QVERIFY(reader.ReadRounds(rows));
    QCOMPARE(rows.size(), size_t(rig.Window.Series()[0]->count()));
    QVERIFY(rows.size() >= 5);
    for (size_t r = 0; r < rows.size(); ++r)
        QCOMPARE(double(rows[r].Value), rig.Window.Series()[0]->at(static_cast<int>(r)).y());
    // A file played back replaces the experiment: the run is no longer offered.
    panel.OpenFileName = [&path](const QString&) { return path + QStringLiteral(".adf"); };
    panel.LoadBtn->click();
    QVERIFY(!panel.SaveDataBtn->isEnabled());
}

void TOscilloscopeWindowTest::automaticStartAndStopShowOnThePanel()
{
    test::TTempDir dir;
    const QString adf = QString::fromStdString((dir.Path() / "auto.adf").string());
    TRig rig;
    rig.Configure(10, {Profile(1, 0, "A"), Profile(1, 1, "B")});
    TOscPanel& panel = rig.Window.Panel();
    panel.SelectFileName = [&adf](const QString&) { return adf; };
    panel.SelectFileBtn->click();
    // Recording two seconds after Start, for three seconds.
    panel.AutoWriteCheck->setChecked(true);
    panel.StartSecondsBox->setCurrentIndex(2);
    panel.DurationCheck->setChecked(true);
    panel.StopSecondsBox->setCurrentIndex(3);
    rig.Start();
    TSerializerPanel& engine = rig.Window.Osc().Panel();
    QVERIFY(!engine.Recording());
    auto runUntil = [&rig](TDateTime moment) {
        while (rig.Clock.Now() < moment) rig.Round();
        // The panel looks at the time on its own timer; give it one look past the moment.
        rig.Clock.Advance(TSerializerPanel::CheckIntervalMs);
        rig.Timers.RunDue();
    };
    runUntil(engine.StartMoment());
    QVERIFY(engine.Recording());
    QVERIFY(panel.SaveDataBtn->isChecked());
    QVERIFY(panel.BlinkTimer->isActive());
    runUntil(engine.StopMoment());
    QVERIFY(!engine.Recording());
    QVERIFY(!panel.SaveDataBtn->isChecked());
    QVERIFY(!panel.BlinkTimer->isActive());
    QVERIFY(panel.RecLabel->isHidden());
    QVERIFY(rig.Window.Osc().Measurer().Running());
    QVERIFY(engine.RowsWritten() > 0);
    rig.Window.actStopExecute();
    QVERIFY(rig.Messages.isEmpty());
}

void TOscilloscopeWindowTest::wizardTakesChannelsFromFoundDevices()
{
    TRig rig;
    TDevicePropsList& devices = rig.Dm.DevicePropsList();
    // An eight-input analog module and an analog output module with no input to sample.
    devices.Add(std::make_unique<TDeviceProps>(3, 7, 0, 1, 1, "ORN-AIK8-BUS", 1001, 0xFF, 0, 0, 0, 8));
    devices.Add(std::make_unique<TDeviceProps>(4, 7, 0, 1, 2, "ORN-AO-BUS", 1002, 0x1F, 1, 0, 0, 8));
    // The same input module found answering in Tarkal, which the oscilloscope does not sample in.
    devices.Add(std::make_unique<TDeviceProps>(5, 7, 0, 0, 1, "ORN-AIK8-BUS", 1003, 0xFF, 0, 0, 0, 8));
    const std::vector<int> inputs = AnalogInputChannels(rig.Dm, *devices.Items(0));
    QCOMPARE(static_cast<int>(inputs.size()), 8);
    QVERIFY(AnalogInputChannels(rig.Dm, *devices.Items(1)).empty());

    TExpWizard& wizard = rig.Window.Wizard();
    wizard.Load(rig.Window.Osc().Settings());
    int offered = 0;
    bool sawAoDevice = false;
    bool tarkalMarked = false;
    int channelsOffered = 0;
    wizard.RunSelector = [&](TChannelSelector& selector) {
        offered = selector.DeviceBox->count();
        selector.DeviceBox->setCurrentIndex(1);
        sawAoDevice = selector.ChannelList->count() == 1 && selector.ChannelList->item(0)->flags() == Qt::NoItemFlags;
        // The Tarkal module is listed, marked, and offers no channel but the reason.
        selector.DeviceBox->setCurrentIndex(2);
        tarkalMarked = selector.DeviceBox->currentText().endsWith(QStringLiteral("Tarkal")) &&
                       selector.ChannelList->count() == 1 &&
                       selector.ChannelList->item(0)->flags() == Qt::NoItemFlags &&
                       selector.ChannelList->item(0)->text().contains(QStringLiteral("Modbus RTU only"));
        selector.DeviceBox->setCurrentIndex(0);
        channelsOffered = selector.ChannelList->count();
        selector.ChannelList->item(4)->setSelected(true);
        selector.ChannelList->item(1)->setSelected(true);
        selector.NameEdit->setText(QStringLiteral("Probe"));
        selector.SlopeEdit->setValue(2.5);
        selector.OffsetEdit->setValue(-0.125);
        return true;
    };
    wizard.AddBtn->click();
    QCOMPARE(offered, 3);
    QVERIFY(sawAoDevice);
    QVERIFY(tarkalMarked);
    QCOMPARE(channelsOffered, 8);
    const TChannelProfileList& chosen = wizard.Working().Profiles;
    QCOMPARE(chosen.Count(), 2);
    QCOMPARE(chosen.Items(0)->ChannelIndex, inputs[1]);
    QCOMPARE(chosen.Items(1)->ChannelIndex, inputs[4]);
    QCOMPARE(chosen.Items(0)->Name, "Probe " + std::to_string(inputs[1] + 1));
    QCOMPARE(chosen.Items(0)->Address, uint8_t(3));
    QCOMPARE(chosen.Items(1)->Slope, 2.5f);
    QCOMPARE(chosen.Items(1)->Offset, -0.125f);
    QCOMPARE(wizard.ChannelTable->rowCount(), 2);
    QCOMPARE(wizard.ChannelTable->item(0, 0)->text(), QStringLiteral("ORN-AIK8-BUS (3)"));

    // Edit changes the chosen row only; Delete removes it.
    wizard.ChannelTable->selectRow(0);
    wizard.RunSelector = [](TChannelSelector& selector) {
        selector.NameEdit->setText(QStringLiteral("Renamed"));
        selector.SlopeEdit->setValue(-1.0);
        return true;
    };
    wizard.EditBtn->click();
    QCOMPARE(chosen.Items(0)->Name, std::string("Renamed"));
    QCOMPARE(chosen.Items(0)->Slope, -1.0f);
    QCOMPARE(chosen.Items(0)->ChannelIndex, inputs[1]);
    QCOMPARE(chosen.Items(1)->Name, "Probe " + std::to_string(inputs[4] + 1));
    wizard.ChannelTable->selectRow(1);
    wizard.DeleteBtn->click();
    QCOMPARE(chosen.Count(), 1);
    QCOMPARE(chosen.Items(0)->Name, std::string("Renamed"));

    // An experiment holds at most 100 channels: what does not fit is refused with a word.
    TExperimentSettings full;
    for (int i = 0; i < MaxChannelProfiles - 1; ++i) full.Profiles.Add(Profile(3, i % 8, "C"));
    wizard.Load(full);
    QStringList said;
    wizard.ShowMessage = [&said](const QString& text) { said << text; };
    wizard.RunSelector = [](TChannelSelector& selector) {
        selector.ChannelList->item(0)->setSelected(true);
        selector.ChannelList->item(1)->setSelected(true);
        return true;
    };
    wizard.AddBtn->click();
    QCOMPARE(wizard.Working().Profiles.Count(), MaxChannelProfiles);
    QCOMPARE(said, QStringList{QString::fromStdString(ExpWizardLanguage().English().TooManyChannels)});
    QVERIFY(!wizard.AddBtn->isEnabled());
    wizard.Load(rig.Window.Osc().Settings());
    wizard.RunSelector = [](TChannelSelector& selector) {
        selector.ChannelList->item(0)->setSelected(true);
        selector.NameEdit->setText(QStringLiteral("Renamed"));
        return true;
    };
    wizard.AddBtn->click();
    QCOMPARE(wizard.Working().Profiles.Count(), 1);

    // Finish hands the experiment to the oscilloscope.
    rig.Window.ApplyWizard(wizard);
    QCOMPARE(rig.Window.Osc().Settings().Profiles.Count(), 1);
    QCOMPARE(rig.Window.Series().size(), size_t(1));
    QVERIFY(rig.Window.actStart->isEnabled());
}

void TOscilloscopeWindowTest::wizardSummary_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("withChannels");
    QTest::newRow("English, two channels") << int(lidEnglish) << true;
    QTest::newRow("English, no channel") << int(lidEnglish) << false;
    QTest::newRow("Ukrainian, two channels") << int(lidUkrainian) << true;
}

void TOscilloscopeWindowTest::wizardSummary()
{
    QFETCH(int, language);
    QFETCH(bool, withChannels);
    AppLanguage().SetLanguage(language);
    TRig rig;
    TExpWizard& wizard = rig.Window.Wizard();
    TExperimentSettings s;
    s.SamplingRate = 5;
    s.AutoStart = true;
    s.AutoStartTime = {0, 1, 30};
    s.AutoStopDuration = {2, 0, 0};  // not set: the duration is not shown
    if (withChannels) {
        s.Profiles.Add(Profile(1, 0, "A", 2.5f, -0.125f));
        s.Profiles.Add(Profile(2, 6, "B"));
    }
    wizard.Load(s);
    wizard.next();
    wizard.next();
    QCOMPARE(wizard.currentId(), int(TExpWizard::pgSummary));
    const QString shown = wizard.SummaryMemo->toPlainText();
    AppLanguage().SetLanguage(lidEnglish);

    const TExpWizardTexts& t = language == lidUkrainian ? ExpWizardLanguage().Ukrainian() : ExpWizardLanguage().English();
    QStringList expected = {QString::fromStdString(t.SamplingRate + ": 5"), QString(),
                            QString::fromStdString(t.Autostart + ": 00:01:30"),
                            QString::fromStdString(t.Autostop + ": " + t.Disconnected), QString(), QString()};
    const QString header = QString::fromStdString(t.ColumnHeader);
    if (withChannels) {
        // Each row: its number and the channel's name, then slope and offset exactly under their
        // captions.
        const auto at = [&](int word) {
            int seen = -1;
            for (int i = 0; i < header.size(); ++i)
                if (!header[i].isSpace() && (i == 0 || header[i - 1].isSpace()) && ++seen == word) return i;
            return -1;
        };
        const QString first = QStringLiteral("1 A").leftJustified(at(1)) + QStringLiteral("2.500");
        const QString second = QStringLiteral("7 B").leftJustified(at(1)) + QStringLiteral("1.000");
        expected << QString::fromStdString(t.ChannelList) << header << QString(77, QLatin1Char('-'))
                 << first.leftJustified(at(2)) + QStringLiteral("-0.125")
                 << second.leftJustified(at(2)) + QStringLiteral("0.000");
    } else {
        expected << QString::fromStdString(t.SetAtLeastOneChannel);
    }
    QCOMPARE(shown.split(QLatin1Char('\n')), expected);
    if (language == lidEnglish)
        QCOMPARE(shown.split(QLatin1Char('\n')).first(), QStringLiteral("Sampling rate: 5"));
}

// The whole road with the window's own responder: the emulator's eight-input module answers Modbus
// on a virtual line published as COM7 in a scratch folder, the application's bus opens COM7, and
// the window samples two inputs held at values of opposite sign on the real clock and Qt timers.
void TOscilloscopeWindowTest::samplesTheEmulatedModuleOverModbus()
{
    test::TTempDir dir{"zevo-oscilloscope"};
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    {
        TQtEventPump pump;
        TQtTimerService timers;
        TQtDescriptorWatch watch;
        TVirtualDeviceManager emulator(&timers, std::make_unique<TVirtualEmulatorLine>("", watch, timers));
        emulator.Protocol = 1;                 // Modbus RTU
        emulator.SetPortAndRate(7, 13);        // COM7, 115200 bit/s
        emulator.AddDevices(1, 1);             // ORN-AIK8-BUS at address 1
        emulator.SetActive(true);
        QVERIFY(emulator.Active());
        const float inputs[] = {2.5f, -1.5f};
        for (int channel = 0; channel < 2; ++channel)
            emulator.DeviceByAddress(1)->Channels(channel)->SetInput(inputs[channel]);

        TAdminOptions options;
        TDm dm(options, pump, timers);
        dm.Bus().SetPortName("COM7");
        dm.Bus().SetBaudRate(TBaudRate::br115200);
        QVERIFY(dm.ComAccessPoint().Open());
        dm.Targets().CurrentAccessPoint = &dm.ComAccessPoint();
        {
            TOscMainForm window(dm);
            QStringList messages;
            window.ShowMessage = [&messages](const QString& text) { messages << text; };
            window.RunWizard = [](TExpWizard& wizard) {
                TExperimentSettings s;
                s.SamplingRate = 10;
                s.Profiles.Add(Profile(1, 0, "Positive"));
                s.Profiles.Add(Profile(1, 1, "Negative"));
                wizard.Load(s);
                return true;
            };
            window.actWizardExecute();
            window.SetTimeScale(2000);
            window.actStartExecute();
            QVERIFY(messages.isEmpty());
            QVERIFY(window.Osc().Measurer().Running());
            QCOMPARE(window.Osc().Measurer().FailedRangeReads(), 0);
            // A block and a half: the curves have a block, and the emulator's input filter has settled.
            const uint64_t rounds = window.Osc().Measurer().Store().BlockSize() / 2 * 3 / 2;
            QTRY_VERIFY_WITH_TIMEOUT(window.Osc().Measurer().Rounds() >= rounds, 30000);
            window.actStopExecute();
            QCOMPARE(window.Osc().Measurer().FailedReads(), uint64_t(0));
            for (QLineSeries* series : window.Series()) QVERIFY(series->count() > 0);
            QVERIFY(window.Series()[0]->points().back().y() > 0);
            QVERIFY(window.Series()[1]->points().back().y() < 0);
        }
        dm.ComAccessPoint().Close();
        emulator.SetActive(false);
    }
    std::filesystem::current_path(previous);
}

QTEST_MAIN(TOscilloscopeWindowTest)
#include "oscilloscope_window_test.moc"
