// The discrete output window and its sequence editor against the emulator on a virtual line:
// switching an emulated output by hand in standard and protected mode (the written word read off
// the line), the running and closing rules, the 15-period limit, the longest period, the diagram,
// saving and playing a sequence, and the captions in Ukrainian.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QtTest>

#include <optional>

#include "app/channels/do_channel_form.h"
#include "app/channels/do_sequence_form.h"
#include "app/channels/install_channel_windows.h"
#include "app/channels/state_picture.h"
#include "devices/discrete_channels.h"
#include "localization/app_localization.h"
#include "tests/gui/channels/channel_fixture.h"

using namespace zevo;
using test::TChannelFixture;

// Registering std::optional<int> lets it serve as a QTest data column; an empty optional marks an
// object that is not an output of the module.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// Output 1 of the ORN-DO-BUS: object position 0 in its object list, protocol object 1.
constexpr uint16_t FirstOutput = 0;
// The emulator helpers VirtualDO, LastRequest and LastReply take this protocol number, while
// Prepare and DOChannel take the position, so both constants must name the same output.
constexpr uint8_t FirstOutputObject = 1;

// A window over output 1, opened as the device window's dispatch opens it, but not modal.
struct TOpenedWindow {
    // ShowMessage is set before Prepare runs, so every message Prepare emits lands in messages and
    // the tests can count and compare them.
    explicit TOpenedWindow(TChannelFixture& f) : window(*f.dm)
    {
        window.ShowMessage = [this](const QString& text) { messages << text; };
        // Module() is read only after Choose in every test here, so Choose has to come first.
        TDeviceProps& device = f.Choose(test::DoAddress, test::DoType);
        opened = window.Prepare(device, f.Module(), FirstOutput);
        // The window is shown rather than executed, so no modal loop blocks the test; a refused
        // Prepare leaves it hidden.
        if (opened)
            window.show();
    }
    TORN_DO_ChannelForm window;
    QStringList messages;
    // Starts false so a constructor that never reaches Prepare's result still reads as not opened.
    bool opened = false;
};

// Pixels painted in the signal's own colour.
int SignalPixels(const QImage& image)
{
    // Only exact matches of the signal colour count, so blended edge pixels of a different shade
    // are left out.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(0, 0, 200))
                ++count;
    return count;
}

}  // namespace

// Each *_data slot feeds the slot of the same name row by row; the other slots run once.
class TDOChannelFormTest : public QObject {
    Q_OBJECT

private slots:
    // Both hooks reset to English so a test that switches to Ukrainian and fails halfway does not
    // break the English captions later tests compare.
    void init() { AppLanguage().SetLanguage(lidEnglish); }
    void cleanup() { AppLanguage().SetLanguage(lidEnglish); }

    void outputIndexOfObject_data();
    void outputIndexOfObject();
    void opensWithTheModulesState();
    void silentModuleKeepsTheWindowClosed();
    void switchesTheEmulatedOutput_data();
    void switchesTheEmulatedOutput();
    void protectedModeOrsTheMask_data();
    void protectedModeOrsTheMask();
    void runningAndClosingRules();
    void durationTexts_data();
    void durationTexts();
    void sixteenthPeriodIsRefused();
    void periodBeyondTheMaximumIsKept();
    void diagramPaints_data();
    void diagramPaints();
    void sequenceIsSavedAndPlayed();
    void ukrainianCaptions();
    void installedUnderItsClassName();
};

// Rows give a module type and protocol object and the index DOIndexOfObject must return among the
// module's outputs, or an empty optional when the object is no output.
void TDOChannelFormTest::outputIndexOfObject_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("object");
    QTest::addColumn<std::optional<int>>("index");
    // By the row's name, type 4 keeps 8 inputs ahead of its outputs, and object 9 maps to output
    // index 1.
    QTest::newRow("DI-BUS outputs follow 8 inputs") << 4 << 9 << std::optional<int>(1);
    QTest::newRow("DIO-BUS") << 6 << 8 << std::optional<int>(0);
    QTest::newRow("DO-BUS") << 5 << 3 << std::optional<int>(3);
    // The two DOF-BUS rows check that the index carries on across the gap between blocks: object 4
    // gives 2, object 13 gives 6.
    QTest::newRow("DOF-BUS first block") << 19 << 4 << std::optional<int>(2);
    QTest::newRow("DOF-BUS second block") << 19 << 13 << std::optional<int>(6);
    QTest::newRow("MIO-Apex 38") << 38 << 5 << std::optional<int>(1);
    QTest::newRow("DIO-Apex") << 39 << 4 << std::optional<int>(0);
    QTest::newRow("DIO24-Terra") << 64 << 30 << std::optional<int>(6);
    QTest::newRow("MIO-Terra") << 69 << 23 << std::optional<int>(0);
    // For type 43 the outputs are not contiguous: objects 2, 5 and 9 give 0, 1 and 2, while object
    // 3 in between gives nothing.
    QTest::newRow("MIO-Apex 43, object 2") << 43 << 2 << std::optional<int>(0);
    QTest::newRow("MIO-Apex 43, object 5") << 43 << 5 << std::optional<int>(1);
    QTest::newRow("MIO-Apex 43, object 9") << 43 << 9 << std::optional<int>(2);
    QTest::newRow("MIO-Apex 43, object 3") << 43 << 3 << std::optional<int>();
    QTest::newRow("an input of the DI-BUS") << 4 << 2 << std::optional<int>();
    QTest::newRow("relay outputs go elsewhere") << 21 << 3 << std::optional<int>();
}

void TDOChannelFormTest::outputIndexOfObject()
{
    QFETCH(int, type);
    QFETCH(int, object);
    QFETCH(std::optional<int>, index);
    // The type column is an int, so it is narrowed to the uint16_t the function takes.
    QCOMPARE(DOIndexOfObject(static_cast<uint16_t>(type), object), index);
}

void TDOChannelFormTest::opensWithTheModulesState()
{
    TChannelFixture f;
    QVERIFY(f.Ready());
    TVirtualDOChannel* output = f.VirtualDO(FirstOutputObject);
    QVERIFY(output);
    // The module's output is on and secure switching is set before the window opens.
    f.emulator->DeviceByAddress(test::DoAddress)->SetSecureSwitching(true);
    {
        // The state is set through the module's own channel, so Prepare must read these values
        // back rather than start from defaults.
        f.Choose(test::DoAddress, test::DoType);
        TDOChannel* channel = f.Module().DOChannel(0);
        channel->SetSafeMode(true);
        QVERIFY(channel->SetOutputState(1));
        // Confirms the write reached the emulated line before the window is opened.
        QCOMPARE(output->Output(), 1u);
    }
    TOpenedWindow w(f);
    QVERIFY(w.opened);
    // The title is compared verbatim, including the two spaces before the channel number.
    QCOMPARE(w.window.windowTitle(), QStringLiteral("Module: ORN-DO-BUS.Channel  №1"));
    QCOMPARE(w.window.AddressLb->text(), QStringLiteral("0x01"));
    QCOMPARE(w.window.RateLb->text(), QStringLiteral("br9600"));
    QVERIFY(w.window.ControlBox->isChecked());
    QVERIFY(w.window.OutputPicture->On());
    // Protected mode is selected because the channel's safe mode was set before opening.
    QCOMPARE(w.window.ModeBox->currentIndex(), int(TORN_DO_ChannelForm::modeProtected));
    QCOMPARE(w.window.ModeBox->itemText(0), QStringLiteral("Standart mode"));
    QCOMPARE(w.window.ModeBox->itemText(1), QStringLiteral("Protected mode"));
    QCOMPARE(w.window.StartBtn->text(), QStringLiteral("Start"));
    QCOMPARE(w.window.SequenceBtn->text(), QStringLiteral("Sequence"));
    QCOMPARE(w.window.PlayBtn->text(), QStringLiteral("Playback"));
    QCOMPARE(w.window.CloseBtn->text(), QStringLiteral("Close"));
    QCOMPARE(w.window.ControlBox->text(), QStringLiteral("Control"));
    // A freshly opened window is stopped with both timers idle, whatever state the module is in.
    QVERIFY(!w.window.Running());
    QVERIFY(!w.window.TimerActive());
    QVERIFY(w.messages.isEmpty());
}

void TDOChannelFormTest::silentModuleKeepsTheWindowClosed()
{
    TChannelFixture f;
    QVERIFY(f.Ready());
    TORN_DO_ChannelForm window(*f.dm);
    QStringList messages;
    window.ShowMessage = [&](const QString& text) { messages << text; };
    TDeviceProps& silent = f.Choose(test::SilentAddress, test::DoType);
    // The silent address never replies, so Prepare fails on its first read and returns false.
    QVERIFY(!window.Prepare(silent, f.Module(), FirstOutput));
    // The window stays closed and says why: the channel's text and what the line did.
    QCOMPARE(messages.size(), 1);
    // Only the prefix is compared, since the text after "after " depends on what the line did.
    QVERIFY2(messages[0].startsWith("Safemode property reading error! (no reply from address 0x09 after "),
             qPrintable(messages[0]));
    messages.clear();
    // An object that is no output of the module: nothing is asked at all.
    const size_t before = f.requests.size();
    TDeviceProps& mixed = f.Choose(test::DoAddress, 43);
    // Type 43 object 3 is the row above that gives no output index, so Prepare refuses before
    // touching the line.
    QVERIFY(!window.Prepare(mixed, f.Module(), 3));
    QCOMPARE(f.requests.size(), before);
    QVERIFY(messages.isEmpty());
    // Neither refusal ever showed the window.
    QVERIFY(!window.isVisible());
}

void TDOChannelFormTest::switchesTheEmulatedOutput_data()
{
    // The protocol number is handed straight to the fixture's constructor, so each row runs the
    // same steps over that protocol.
    QTest::addColumn<int>("protocol");
    QTest::newRow("Tarkal") << 0;
    QTest::newRow("Modbus RTU") << 1;
}

void TDOChannelFormTest::switchesTheEmulatedOutput()
{
    QFETCH(int, protocol);
    TChannelFixture f(static_cast<uint8_t>(protocol));
    QVERIFY(f.Ready());
    TOpenedWindow w(f);
    QVERIFY(w.opened);
    TVirtualDOChannel* output = f.VirtualDO(FirstOutputObject);
    QCOMPARE(output->Output(), 0u);
    // Standard mode is the default because the fixture leaves secure switching off.
    QCOMPARE(w.window.ModeBox->currentIndex(), int(TORN_DO_ChannelForm::modeStandard));

    // Unchecked while stopped: nothing is written.
    w.window.ControlBox->setChecked(true);
    // TimerTimer is called directly while stopped and must write nothing, even with the box
    // checked.
    w.window.TimerTimer();
    QCOMPARE(output->Output(), 0u);

    w.window.StartBtn->click();
    QVERIFY(w.window.Running());
    // Each pass writes the box's state on one tick, then RelayStatusTimerTimer reads it back and
    // updates the picture, so the write and the read path are both checked for on, off and on
    // again.
    for (bool wanted : {true, false, true}) {
        w.window.ControlBox->setChecked(wanted);
        w.window.TimerTimer();
        QCOMPARE(output->Output(), wanted ? 1u : 0u);
        w.window.RelayStatusTimerTimer();
        QCOMPARE(w.window.OutputPicture->On(), wanted);
    }
    // Frames are inspected only under protocol 0, since LastRequest yields Tarkal frames.
    if (protocol == 0) {
        // In standard mode the written word is the state alone.
        const test::TTarkalFrame* written = f.LastRequest(FirstOutputObject, 0, true);
        QVERIFY(written);
        QCOMPARE(written->Value, 1u);
    }
    // The window's own 500 ms timer writes the box's state while running.
    w.window.ControlBox->setChecked(false);
    // Here no tick is called by hand; the wait lets the window's real timers write and read back,
    // with a generous timeout.
    QTRY_COMPARE_WITH_TIMEOUT(output->Output(), 0u, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.window.OutputPicture->On(), 20000);
    QVERIFY(w.messages.isEmpty());
}

// Reuses the same two protocol rows.
void TDOChannelFormTest::protectedModeOrsTheMask_data() { switchesTheEmulatedOutput_data(); }

void TDOChannelFormTest::protectedModeOrsTheMask()
{
    QFETCH(int, protocol);
    TChannelFixture f(static_cast<uint8_t>(protocol));
    QVERIFY(f.Ready());
    TOpenedWindow w(f);
    QVERIFY(w.opened);
    TVirtualDOChannel* output = f.VirtualDO(FirstOutputObject);

    // Changing the combo while stopped writes the mode at once: the emulated output turns on
    // secure switching and the channel reports safe mode.
    w.window.ModeBox->setCurrentIndex(TORN_DO_ChannelForm::modeProtected);
    QVERIFY(w.messages.isEmpty());
    QVERIFY(output->SecureSwitching());
    QVERIFY(w.window.Channel()->SafeMode());

    w.window.StartBtn->click();
    // Worked example per tick: with the code at C, the read gives out the mask C+step, the write
    // carries wanted OR (C+step), and once accepted the code sits at C+2*step.
    for (uint32_t wanted : {1u, 0u}) {
        w.window.ControlBox->setChecked(wanted == 1);
        const uint32_t codeBefore = output->SecureCode();
        w.window.TimerTimer();
        // The module accepts a secured write only when it carries the mask it just gave out; the
        // mask moves on with the read and again with the accepted write.
        QCOMPARE(output->Output(), wanted);
        QCOMPARE(output->SecureCode(), codeBefore + 2 * TVirtualDOChannel::SecureCodeStep);
        if (protocol == 0) {
            // The last reply for field 2 of the object is the mask the module handed out on this
            // tick.
            const test::TTarkalFrame* mask = f.LastReply(FirstOutputObject, 2);
            const test::TTarkalFrame* written = f.LastRequest(FirstOutputObject, 0, true);
            QVERIFY(mask && written);
            QCOMPARE(mask->Value, codeBefore + TVirtualDOChannel::SecureCodeStep);
            // The mask the module reported just before, ORed with the wanted state.
            QCOMPARE(written->Value, wanted | mask->Value);
        }
    }

    // Back to standard mode (while stopped): the module drops secure switching.
    w.window.StartBtn->click();
    w.window.ModeBox->setCurrentIndex(TORN_DO_ChannelForm::modeStandard);
    QVERIFY(!output->SecureSwitching());

    // A module that no longer answers: the mode change is said to have failed.
    f.emulator->ClearDevices();
    w.window.ModeBox->setCurrentIndex(TORN_DO_ChannelForm::modeProtected);
    // Exactly one message: the window's own heading, then the channel's error text on the next
    // line.
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].startsWith("Error selecting output mode\nSafemode property recording error! (no reply from address 0x01"), qPrintable(w.messages[0]));
}

void TDOChannelFormTest::runningAndClosingRules()
{
    TChannelFixture f;
    QVERIFY(f.Ready());
    TOpenedWindow w(f);
    QVERIFY(w.opened);
    // The mode box, Sequence and Playback are enabled exactly when the window is stopped, and
    // disabled while running.
    const auto enabledWhileStopped = [&](bool stopped) {
        QCOMPARE(w.window.ModeBox->isEnabled(), stopped);
        QCOMPARE(w.window.SequenceBtn->isEnabled(), stopped);
        QCOMPARE(w.window.PlayBtn->isEnabled(), stopped);
    };
    enabledWhileStopped(true);
    // Start is drawn in blue while stopped and turns red as Stop while running.
    QCOMPARE(w.window.StartBtn->palette().color(QPalette::ButtonText), QColor(0, 0, 255));

    w.window.StartBtn->click();
    QCOMPARE(w.window.StartBtn->text(), QStringLiteral("Stop"));
    QCOMPARE(w.window.StartBtn->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
    QVERIFY(w.window.TimerActive() && w.window.RelayStatusTimerActive());
    enabledWhileStopped(false);

    // Close while running stops and leaves the window open.
    w.window.CloseBtn->click();
    QVERIFY(w.window.isVisible());
    QVERIFY(!w.window.Running());
    QVERIFY(!w.window.TimerActive() && !w.window.RelayStatusTimerActive());
    QCOMPARE(w.window.StartBtn->text(), QStringLiteral("Start"));
    enabledWhileStopped(true);

    // Stopped, Close closes.
    w.window.CloseBtn->click();
    QVERIFY(!w.window.isVisible());
    QCOMPARE(w.window.result(), int(QDialog::Rejected));

    // The title bar closes even while running, and nothing keeps writing.
    w.window.show();
    w.window.StartBtn->click();
    QVERIFY(w.window.Running());
    // close() succeeds even while running and stops both timers, so no write outlives the window.
    QVERIFY(w.window.close());
    QVERIFY(!w.window.Running());
    QVERIFY(!w.window.TimerActive() && !w.window.RelayStatusTimerActive());
}

void TDOChannelFormTest::durationTexts_data()
{
    // PeriodUnits counts 100 ms units rounded to the nearest, half up, and gives nothing above
    // 65535; milliseconds in the text are not zero-padded.
    QTest::addColumn<qulonglong>("ms");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("units");  // -1: does not fit
    QTest::newRow("zero") << 0ull << "00:00:00, 0" << 0;
    QTest::newRow("a second and a half") << 1500ull << "00:00:01, 500" << 15;
    QTest::newRow("rounded down") << 149ull << "00:00:00, 149" << 1;
    // 149 ms is 1.49 units, which rounds to 1; 150 ms is 1.5, which rounds to 2.
    QTest::newRow("rounded up") << 150ull << "00:00:00, 150" << 2;
    QTest::newRow("maximum") << 6553500ull << "01:49:13, 500" << 65535;
    QTest::newRow("rounds to the maximum") << 6553549ull << "01:49:13, 549" << 65535;
    // 6553549 ms is 65535.49 units and rounds to 65535; 6553550 ms is 65535.5, which rounds to
    // 65536 and no longer fits.
    QTest::newRow("rounds past the maximum") << 6553550ull << "01:49:13, 550" << -1;
    QTest::newRow("two hours") << 7200000ull << "02:00:00, 0" << -1;
}

void TDOChannelFormTest::durationTexts()
{
    QFETCH(qulonglong, ms);
    QFETCH(QString, text);
    QFETCH(int, units);
    QCOMPARE(QString::fromStdString(PeriodDurationText(ms)), text);
    const std::optional<uint16_t> got = PeriodUnits(ms);
    // An empty result is mapped to -1 to match the column.
    QCOMPARE(got ? int(*got) : -1, units);
}

void TDOChannelFormTest::sixteenthPeriodIsRefused()
{
    TChannelFixture f;
    QVERIFY(f.Ready());
    f.Choose(test::DoAddress, test::DoType);
    TDOChannel& channel = *f.Module().DOChannel(0);
    // The editor works straight on the module's channel, so the counts and periods it keeps are
    // read back from the channel.
    TDOSequenceForm editor(channel);
    QStringList messages;
    editor.ShowMessage = [&](const QString& text) { messages << text; };
    QVERIFY(editor.Prepare());
    QCOMPARE(editor.PeriodList->rowCount(), 0);
    int opened = 0;
    editor.RunPeriodDialog = [&](TDurationPeriodForm& dialog) {
        // The new period is offered at 0 under its own number.
        if (dialog.PeriodLb->text() != QString::number(opened) || dialog.DurationMs() != 0)
            return false;
        dialog.SecondsBar->setValue(1);
        // The milliseconds bar moves in 100 ms steps: period 3 gets 1 s plus 3, shown as 00:00:01,
        // 300 and stored as 13 units.
        dialog.MillisecondsBar->setValue(opened % 10);
        ++opened;
        return true;
    };
    // Running the loop MaxListedPeriods times and counting 15 opened dialogs pins that limit at
    // 15.
    for (int i = 0; i < TDOSequenceForm::MaxListedPeriods; ++i) editor.NewBtnClick();
    QCOMPARE(opened, 15);
    QVERIFY(messages.isEmpty());
    QCOMPARE(editor.PeriodList->rowCount(), 15);
    QCOMPARE(editor.PeriodList->item(3, 0)->text(), QStringLiteral("3"));
    QCOMPARE(editor.PeriodList->item(3, 1)->text(), QStringLiteral("00:00:01, 300"));
    QCOMPARE(channel.Period(3), uint16_t{13});

    // A sixteenth period is refused with a message before any dialog opens, and neither the list
    // nor the channel grows.
    editor.NewBtnClick();
    QCOMPARE(messages, QStringList{"Limit reached"});
    QCOMPARE(opened, 15);
    QCOMPARE(editor.PeriodList->rowCount(), 15);
    QCOMPARE(channel.PeriodsCount(), uint8_t{15});

    // Deleting one makes room again; deleting all empties the list.
    editor.PeriodList->selectRow(0);
    // Deleting row 0 shifts the rest up, so period 0 becomes the old period 1: 1 s plus 100 ms, 11
    // units.
    editor.DeleteBtnClick();
    QCOMPARE(editor.PeriodList->rowCount(), 14);
    QCOMPARE(channel.Period(0), uint16_t{11});
    editor.DeleteAllBtnClick();
    QCOMPARE(editor.PeriodList->rowCount(), 0);
    // Deleting everything empties the diagram as well as the list.
    QCOMPARE(editor.Diagram->Periods().size(), size_t{0});
}

void TDOChannelFormTest::periodBeyondTheMaximumIsKept()
{
    TChannelFixture f;
    QVERIFY(f.Ready());
    f.Choose(test::DoAddress, test::DoType);
    TDOChannel& channel = *f.Module().DOChannel(0);
    TDOSequenceForm editor(channel);
    QStringList messages;
    editor.ShowMessage = [&](const QString& text) { messages << text; };
    QVERIFY(editor.Prepare());
    int hours = 0;
    int minutes = 0;
    editor.RunPeriodDialog = [&](TDurationPeriodForm& dialog) {
        dialog.HoursBar->setValue(hours);
        dialog.MinutesBar->setValue(minutes);
        return true;
    };
    minutes = 30;
    editor.NewBtnClick();
    // 30 minutes is 1800 s, which is 18000 units of 100 ms.
    QCOMPARE(channel.Period(0), uint16_t{18000});

    // Two hours would be 72000 units, past 65535, so the edit is refused with the maximum and both
    // the channel and the row keep 30 minutes.
    hours = 2;
    minutes = 0;
    editor.PeriodList->selectRow(0);
    editor.EditBtnClick();
    QCOMPARE(messages, QStringList{"Maximum period duration: 01:49:13, 500"});
    QCOMPARE(channel.Period(0), uint16_t{18000});
    QCOMPARE(editor.PeriodList->item(0, 1)->text(), QStringLiteral("00:30:00, 0"));

    // A dialog closed with Close changes nothing.
    editor.RunPeriodDialog = [](TDurationPeriodForm& dialog) {
        dialog.SecondsBar->setValue(5);
        return false;
    };
    editor.EditBtnClick();
    QCOMPARE(channel.Period(0), uint16_t{18000});
}

void TDOChannelFormTest::diagramPaints_data()
{
    QTest::addColumn<int>("periods");
    QTest::addColumn<bool>("startLevel");
    QTest::newRow("none") << 0 << false;
    QTest::newRow("one") << 1 << true;
    QTest::newRow("fifteen") << 15 << false;
    // A negative count asks for that many periods of zero length.
    QTest::newRow("fifteen of zero length") << -15 << true;
}

void TDOChannelFormTest::diagramPaints()
{
    QFETCH(int, periods);
    QFETCH(bool, startLevel);
    std::vector<uint16_t> list;
    // Lengths fall from 150 units by 10 each, so the first period is the longest and fills the
    // left end of the trace.
    for (int i = 0; i < std::abs(periods); ++i) list.push_back(periods < 0 ? 0 : static_cast<uint16_t>(10 * (15 - i)));
    TTimingDiagram diagram;
    // A fixed size gives grab() a non-empty image to paint into without showing the widget.
    diagram.resize(520, 170);
    diagram.SetSequence(startLevel, list);
    const QImage image = diagram.grab().toImage();
    QVERIFY(!image.isNull());
    QVERIFY(SignalPixels(image) > 0);
    // The signal starts at the entry level: the left end of the trace (within the first, longest
    // period) lies in the half the level says.
    int firstRow = -1;
    // Scans rows top down within the left 40 pixels and stops at the first signal pixel, whose
    // half of the image tells the start level, a high level lying in the upper half.
    for (int y = 0; y < image.height() && firstRow < 0; ++y)
        for (int x = 0; x < 40; ++x)
            if (image.pixelColor(x, y) == QColor(0, 0, 200)) {
                firstRow = y;
                break;
            }
    QVERIFY(firstRow >= 0);
    QCOMPARE(firstRow < image.height() / 2, startLevel);
}

void TDOChannelFormTest::sequenceIsSavedAndPlayed()
{
    TChannelFixture f;
    QVERIFY(f.Ready());
    TOpenedWindow w(f);
    QVERIFY(w.opened);
    TVirtualDOChannel* output = f.VirtualDO(FirstOutputObject);

    const int seconds[] = {1, 2, 1};
    // RunSequenceEditor stands in for showing the editor; returning true applies what was entered.
    w.window.RunSequenceEditor = [&](TDOSequenceForm& editor) {
        // Start level index 0 shows up on the module as initial state 0.
        editor.StartLevelBox->setCurrentIndex(0);
        size_t next = 0;
        // next is captured by reference so each new period takes the following entry of seconds.
        editor.RunPeriodDialog = [&](TDurationPeriodForm& dialog) {
            dialog.SecondsBar->setValue(seconds[next++]);
            return true;
        };
        for (size_t i = 0; i < std::size(seconds); ++i) editor.NewBtnClick();
        return true;
    };
    w.window.SequenceBtn->click();
    QVERIFY(w.messages.isEmpty());
    QCOMPARE(output->InitialState(), uint8_t{0});
    QCOMPARE(output->StepCount(), uint8_t{3});
    // Each step arrives on the module as its seconds times 10 units.
    for (int i = 0; i < 3; ++i) QCOMPARE(output->Step(i), uint16_t(seconds[i] * 10));

    // Closed with Close: nothing is written.
    w.window.RunSequenceEditor = [](TDOSequenceForm& editor) {
        // Even after everything is deleted, returning false writes nothing, so the module keeps
        // its three steps.
        editor.DeleteAllBtnClick();
        return false;
    };
    w.window.SequenceBtn->click();
    QCOMPARE(output->StepCount(), uint8_t{3});

    // Playback starts the module's sequence and the status timer that follows the output.
    w.window.PlayBtn->click();
    QVERIFY(w.messages.isEmpty());
    QVERIFY(output->SequenceRunning());
    QVERIFY(w.window.RelayStatusTimerActive());

    // While it plays the module refuses a new sequence: the window says so.
    w.window.RunSequenceEditor = [](TDOSequenceForm&) { return true; };
    w.window.SequenceBtn->click();
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].startsWith("Sequence saving error\n"), qPrintable(w.messages[0]));

    // A module that no longer answers cannot play.
    w.messages.clear();
    f.emulator->ClearDevices();
    // The one message joins the window's heading and the channel's error.
    w.window.PlayBtn->click();
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].startsWith("Sequence playback error\nOutput playback error! (no reply from address 0x01"), qPrintable(w.messages[0]));
}

void TDOChannelFormTest::ukrainianCaptions()
{
    TChannelFixture f;
    QVERIFY(f.Ready());
    TOpenedWindow w(f);
    QVERIFY(w.opened);
    // Switching the language retitles controls of the window that is already open.
    AppLanguage().SetLanguage(lidUkrainian);
    QCOMPARE(w.window.StartBtn->text(), QStringLiteral("Старт"));
    QCOMPARE(w.window.ModeBox->itemText(1), QStringLiteral("Захищений режим"));
    QCOMPARE(w.window.windowTitle(), QStringLiteral("Модуль: ORN-DO-BUS.Канал  №1"));
    // An editor built after the switch starts with Ukrainian captions.
    TDOSequenceForm editor(*w.window.Channel());
    QCOMPARE(editor.windowTitle(), QStringLiteral("Генератор послідовностей"));
    QCOMPARE(editor.StartLevelBox->itemText(1), QStringLiteral("Активний"));
    // Switching back updates both the editor and the window.
    AppLanguage().SetLanguage(lidEnglish);
    QCOMPARE(editor.ApplyBtn->text(), QStringLiteral("Apply"));
    QCOMPARE(w.window.StartBtn->text(), QStringLiteral("Start"));
}

void TDOChannelFormTest::installedUnderItsClassName()
{
    TChannelFixture f;
    QVERIFY(f.Ready());
    // Windows are installed under their class names; both the output and the input window must be
    // present once each.
    InstallChannelWindows(*f.form, *f.dm);
    QVERIFY(f.form->Windows.ChannelWindows.count("TORN_DO_ChannelForm") == 1);
    QVERIFY(f.form->Windows.ChannelWindows.count("TORN_DI_ChannelForm") == 1);
    // Opened through the table, it shows modally until closed.
    TDeviceProps& device = f.Choose(test::DoAddress, test::DoType);
    // The window reads the module before it shows: look until it is there.
    bool seen = false;
    // The factory call runs the window modally and blocks, so a 20 ms timer polls for the active
    // modal widget, records what it sees and clicks Close to let the call return.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* window = qobject_cast<TORN_DO_ChannelForm*>(QApplication::activeModalWidget());
        if (!window)
            return;
        look.stop();
        // seen is true only if the window that appeared is modal and has its controls built.
        seen = window->isModal() && window->ControlBox != nullptr;
        window->CloseBtn->click();
    });
    look.start(20);
    // The context is passed the way the device table passes it.
    f.form->Windows.ChannelWindows.at("TORN_DO_ChannelForm")(
        TChannelWindowContext{*f.dm, device, f.Module(), FirstOutput, 6, f.form.get()});
    QVERIFY(seen);
}

QTEST_MAIN(TDOChannelFormTest)
#include "do_channel_form_test.moc"
