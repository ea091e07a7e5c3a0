// The analog input window of the eight-channel module against the emulator on a virtual line:
// what it reads on opening, a range change written with selector 2, refused writes that keep the
// old values, measuring without overlapping polls, the generator button, and the four dialogs.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/device/ai_simple_dialogs.h"
#include "app/device/device_props_form.h"
#include "app/device/orn_ai8_channel_form.h"
#include "devices/range_catalogue.h"
#include "devices/simple_channel.h"
#include "emulator/virtual_channels.h"
#include "helper/number_format.h"
#include "localization/ai8_channel_language.h"
#include "localization/main_unit_language.h"
#include "tests/gui/device/device_fixture.h"

using namespace zevo;
using zevo::test::TDeviceFixture;

namespace {

// Converts the std::string catalogue and channel texts for QString comparisons.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The channel window is a child of the main form; the pointer is dereferenced without a check.
TORN_AI8_ChannelForm& AiWindow(TDeviceFixture& f) { return *f.form->findChild<TORN_AI8_ChannelForm*>(); }

TCustomVirtualChannelAI& Emulated(TDeviceFixture& f, int channel)
{
    // The emulator's first device holds what the module actually stores for that channel; tests
    // compare the window against it.
    return *dynamic_cast<TCustomVirtualChannelAI*>(f.emulator->Devices(0)->Channels(channel));
}

// Opens channel index of the fixture's module in the window, without showing it.
bool Open(TDeviceFixture& f, int channel)
{
    // Prepare reads the channel from the module and returns false when a read fails, leaving the
    // window unshown.
    return AiWindow(f).Prepare(*f.dm->CurrentModule, *f.dm->SelectedDevice, channel);
}

// Acts in the modal dialog the window opens next, then leaves it as the action did.
void InDialog(const std::function<void()>& act) { QTimer::singleShot(0, act); }

}  // namespace

class TAi8ChannelFormTest : public QObject {
    Q_OBJECT

private slots:
    void init() { AppLanguage().SetLanguage(lidEnglish); }
    void cleanup() { AppLanguage().SetLanguage(lidEnglish); }

    void OpensWithTheEmulatorsParameters();
    void DoesNotOpenWhenTheModuleIsSilent();
    void OpenedFromTheDeviceWindow();
    void RangeChangeWritesSelector2();
    void FilterWriteAndRefusal();
    void RefusedLedWriteKeepsTheLevels();
    void LedLevelsAreWritten();
    void PolynomialWrittenAndOnOff();
    void MeasuringPollsWithoutOverlap();
    void CloseWhileMeasuringStops();
    void MeasuringStopsWhenTheLineIsDown();
    void GeneratorButton();
    void RangeDialog();
    void FilterDialog();
    void LedDialogChecksTheEntries();
    void PolynomialCalibration();
};

// Channel index 2 appears as №3 in the title; address 0x01 and br9600 come from the fixture's
// module.
void TAi8ChannelFormTest::OpensWithTheEmulatorsParameters()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TORN_AI8_ChannelForm& w = AiWindow(f);
    QVERIFY(Open(f, 2));
    const TAi8ChannelTexts& t = Ai8ChannelLanguage().Current();
    QCOMPARE(w.windowTitle(), Q("Module: " + f.dm->SelectedDevice->Name + ".Channel №3"));
    QCOMPARE(w.AddressLb->text(), QString("0x01"));
    QCOMPARE(w.RateLb->text(), QString("br9600"));
    QVERIFY2(w.TempLb->text().startsWith("t = 25."), qPrintable(w.TempLb->text()));
    QVERIFY(w.TempLb->text().endsWith("°C"));

    TCustomVirtualChannelAI& emulated = Emulated(f, 2);
    TSimpleChannel& channel = *w.Channel();
    // The window works on the module's own channel object, so pointer equality holds.
    QCOMPARE(&channel, f.dm->CurrentModule->AIChannel(2));
    QCOMPARE(int(channel.CurrentRange), int(emulated.RangeCode()));
    QCOMPARE(channel.RangeList().Count(), emulated.Ranges().Count());
    QCOMPARE(int(channel.TimeResponse), int(emulated.Filter().TimeResponse()));
    QCOMPARE(w.ParamLb->text(), Q(RangeKindName(emulated.RangeCode(), lidEnglish)));
    QCOMPARE(w.RangeLb->text(), Q(RangeName(emulated.RangeCode(), lidEnglish)));
    QCOMPARE(w.ADCLb->text(), Q(FormatFloat("0.0", channel.FilterFrequency)));
    QCOMPARE(w.TimeResponseLb->text(), QString::number(emulated.Filter().TimeResponse()));
    QCOMPARE(w.UserLbControl->text(), QString("0"));
    // The polynomial flag reads 0, so its indicator stays hidden.
    QVERIFY(w.UserInd->isHidden());
    // The emulated channels are normalized: the result is in the range's unit.
    QVERIFY(channel.NormalizingStatus);
    QCOMPARE(w.ResultUnitLb->text(), Q(RangeUnit(emulated.RangeCode(), lidEnglish)));
    // Before any measuring the result shows 0 in the channel's display format.
    QCOMPARE(w.ResultLbl->text(), Q(FormatFloat(channel.DisplayFormat(), 0.0f)));
    QCOMPARE(w.ResultBtn->text(), Q(t.Start));
    QVERIFY(w.SelectInputBtn->isEnabled());
    QVERIFY(!w.Running());
    QVERIFY(f.messages.isEmpty());
}

void TAi8ChannelFormTest::DoesNotOpenWhenTheModuleIsSilent()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    // With no emulated device nothing answers, so the first read in Prepare fails.
    f.emulator->ClearDevices();
    QVERIFY(!Open(f, 0));
    QVERIFY(!AiWindow(f).isVisible());
    // Closed, but not without a word: the first read's failure and what the line did.
    QCOMPARE(f.messages.size(), 1);
    QVERIFY2(f.messages[0].startsWith("Current range reading error! (no reply from address 0x01 after "),
             qPrintable(f.messages[0]));
}

void TAi8ChannelFormTest::OpenedFromTheDeviceWindow()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    auto* device = f.form->findChild<TDevicePropsForm*>();
    device->Prepare(*f.dm->SelectedDevice);
    QString title;
    // The handler is registered before the click that shows the window; it records the title and
    // closes the window with its own button.
    test::WhenShown([&]() -> QWidget* { return &AiWindow(f); }, [&] {
        TORN_AI8_ChannelForm& w = AiWindow(f);
        title = w.windowTitle();
        w.CloseBtn->click();
    });
    // Row 4 of the device window's channel list opens channel index 4, shown as №5.
    device->ChannelList->setCurrentItem(device->ChannelList->topLevelItem(4));
    device->PropertiesBtn->click();
    QCOMPARE(title, Q("Module: " + f.dm->SelectedDevice->Name + ".Channel №5"));
    QCOMPARE(AiWindow(f).Channel(), f.dm->CurrentModule->AIChannel(4));
    QVERIFY(f.messages.isEmpty());
}

void TAi8ChannelFormTest::RangeChangeWritesSelector2()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TORN_AI8_ChannelForm& w = AiWindow(f);
    QVERIFY(Open(f, 0));
    TSimpleChannel& channel = *w.Channel();
    // The last range of the channel's list that is not the current one.
    int wanted = -1;
    // Keeps overwriting, so wanted ends as the last differing code; it stays -1 when every entry
    // equals the current range, which fails the check below.
    for (int i = 0; i < channel.RangeList().Count(); ++i)
        if (channel.RangeList().Items(i)->RangeCode != channel.CurrentRange)
            wanted = channel.RangeList().Items(i)->RangeCode;
    QVERIFY(wanted >= 0);
    const TPrTbl& table = f.dm->PrTbl();
    // Queued before the click because SelectInputBtn opens the dialog modally and returns only
    // after it closes.
    InDialog([&] {
        TAiSimpleInputParam& d = w.RangeDialog();
        // Quantity first, then the range picked by its code stored as item data.
        d.ParamBox->setCurrentIndex(d.ParamBox->findText(Q(table.LongNameByCode(wanted))));
        d.RangeBox->setCurrentIndex(d.RangeBox->findData(wanted));
        d.ApplyBtn->click();
    });
    w.SelectInputBtn->click();
    QVERIFY(f.messages.isEmpty());
    // The new code is in the module, the channel, the window's range record and all three labels.
    QCOMPARE(int(Emulated(f, 0).RangeCode()), wanted);
    QCOMPARE(int(channel.CurrentRange), wanted);
    QCOMPARE(w.RangeRecord().Code, wanted);
    QCOMPARE(w.RangeLb->text(), Q(table.NameByCode(wanted)));
    QCOMPARE(w.ParamLb->text(), Q(table.LongNameByCode(wanted)));
    QCOMPARE(w.ResultUnitLb->text(), Q(RangeUnit(static_cast<int16_t>(wanted), lidEnglish)));

    // Cancel writes nothing.
    InDialog([&] { w.RangeDialog().CancelBtn->click(); });
    w.SelectInputBtn->click();
    QCOMPARE(int(Emulated(f, 0).RangeCode()), wanted);
}

void TAi8ChannelFormTest::FilterWriteAndRefusal()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TORN_AI8_ChannelForm& w = AiWindow(f);
    QVERIFY(Open(f, 1));
    TSimpleChannel& channel = *w.Channel();
    InDialog([&] {
        w.FilterDialog().FrequencySlider->setValue(20);  // 10 Hz
        w.FilterDialog().ResponseSlider->setValue(7);
        w.FilterDialog().ApplyBtn->click();
    });
    w.ADCAverageBtn->click();
    QVERIFY(f.messages.isEmpty());
    // Slider position 20 at 0.5 Hz per step gives the 10.0 shown.
    QCOMPARE(w.ADCLb->text(), QString("10.0"));
    QCOMPARE(w.TimeResponseLb->text(), QString("7"));
    QCOMPARE(int(Emulated(f, 1).Filter().TimeResponse()), 7);

    // The module takes 0.5 to 50 Hz only: switching the filter off is refused, and the window and
    // the channel keep what the module still holds.
    InDialog([&] {
        // Position 0 gives frequency 0, which the module refuses.
        w.FilterDialog().FrequencySlider->setValue(0);
        w.FilterDialog().ResponseSlider->setValue(9);
        w.FilterDialog().ApplyBtn->click();
    });
    w.ADCAverageBtn->click();
    // The channel's text and what the line did: the module does not answer a value it refuses.
    QCOMPARE(f.messages, QStringList{"Filter frequency recording error! (no reply from address 0x01 after 2 tries)"});
    // The failed frequency write also keeps response 7 rather than the 9 chosen with it.
    QCOMPARE(channel.FilterFrequency, 10.0f);
    QCOMPARE(int(channel.TimeResponse), 7);
    QCOMPARE(w.ADCLb->text(), QString("10.0"));
    QCOMPARE(w.TimeResponseLb->text(), QString("7"));
    QCOMPARE(int(Emulated(f, 1).Filter().TimeResponse()), 7);
}

void TAi8ChannelFormTest::RefusedLedWriteKeepsTheLevels()
{
    // The module stops answering once the window is open (it moved to another address): the write
    // fails and the window keeps the levels it had.
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TORN_AI8_ChannelForm& w = AiWindow(f);
    QVERIFY(Open(f, 0));
    TSimpleChannel& channel = *w.Channel();
    const float lower = channel.LedLowerLevel;
    const float upper = channel.LedUpperLevel;
    // Requests still go to 0x01, which now gets no reply.
    f.emulator->Devices(0)->System().SetAddress(0x7F);
    InDialog([&] {
        w.LedDialog().MinEdit->setText("1.5");
        w.LedDialog().MaxEdit->setText("7.25");
        w.LedDialog().ApplyBtn->click();
    });
    w.LedIndicatorBtn->click();
    // The channel's text and what the line did: the module does not answer a value it refuses.
    QCOMPARE(f.messages, QStringList{"Led indication levels recording error! (no reply from address 0x01 after 2 tries)"});
    // The values read when the window opened are unchanged.
    QCOMPARE(channel.LedLowerLevel, lower);
    QCOMPARE(channel.LedUpperLevel, upper);
}

void TAi8ChannelFormTest::LedLevelsAreWritten()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TORN_AI8_ChannelForm& w = AiWindow(f);
    QVERIFY(Open(f, 0));
    InDialog([&] {
        w.LedDialog().MinEdit->setText("1.5");
        w.LedDialog().MaxEdit->setText("7.25");
        w.LedDialog().ApplyBtn->click();
    });
    w.LedIndicatorBtn->click();
    QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join("; ")));
    TSimpleChannel& channel = *w.Channel();
    QCOMPARE(channel.LedLowerLevel, 1.5f);
    QCOMPARE(channel.LedUpperLevel, 7.25f);
    // What the module keeps now: read back through the channel's own read.
    channel.LedLowerLevel = channel.LedUpperLevel = 0;
    QVERIFY(channel.ReadParameters(9).empty());
    QCOMPARE(channel.LedLowerLevel, 1.5f);
    QCOMPARE(channel.LedUpperLevel, 7.25f);
}

void TAi8ChannelFormTest::PolynomialWrittenAndOnOff()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TORN_AI8_ChannelForm& w = AiWindow(f);
    QVERIFY(Open(f, 3));
    TSimpleChannel& channel = *w.Channel();
    InDialog([&] {
        TaiSimpleUserPolynom& d = w.PolynomialDialog();
        d.AEdit->setText("0.25");
        d.BEdit->setText("-2");
        d.CEdit->setText("3.5");
        d.ApplyBtn->click();
    });
    w.UserPolynomBtn->click();
    QVERIFY(f.messages.isEmpty());
    // Cleared for the same reason: the read below must fetch the coefficients from the module.
    channel.UserPolynomial = {0, 0, 0};
    QCOMPARE(Q(channel.ReadParameters(7)), QString());
    QCOMPARE(channel.UserPolynomial[0], 0.25f);
    QCOMPARE(channel.UserPolynomial[1], -2.0f);
    QCOMPARE(channel.UserPolynomial[2], 3.5f);

    // On, then off again: the labels show the flag as the module reports it.
    for (const QString& expected : {QString("1"), QString("0")}) {
        w.AlgBtn->click();
        QCOMPARE(w.UserLbControl->text(), expected);
        QCOMPARE(w.UserInd->isVisibleTo(&w), expected == "1");
        QCOMPARE(QString::number(channel.ChannelFlags & 1u), expected);
    }
    QVERIFY(f.messages.isEmpty());
}

void TAi8ChannelFormTest::MeasuringPollsWithoutOverlap()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TORN_AI8_ChannelForm& w = AiWindow(f);
    QVERIFY(Open(f, 0));
    w.ResultBtn->click();
    QVERIFY(w.Running());
    QVERIFY(w.ProcessTimerOn());
    QCOMPARE(w.ResultBtn->text(), QString("Stop"));
    // While measuring, every button that would write to the module is disabled.
    for (QPushButton* b : {w.SelectInputBtn, w.ADCAverageBtn, w.UserPolynomBtn, w.AlgBtn, w.LedIndicatorBtn})
        QVERIFY(!b->isEnabled());

    // Ticks that come while a poll waits for its replies are skipped: a poll is two requests
    // (temperature and result), however often the timer fires meanwhile.
    int requests = 0;
    int nestedTicks = 0;
    TAccessPoint* ap = f.dm->CurrentAccessPoint();
    QVERIFY(ap);
    // Direction 0 is counted as an outgoing request; each one fires a tick while the poll is still
    // waiting.
    ap->OnTraffic = [&](const uint8_t*, uint16_t, uint8_t direction) {
        if (direction != 0) return;
        ++requests;
        ++nestedTicks;
        // Nested ticks must be skipped; if one ran it would send more requests and the counts
        // would exceed 2.
        w.ProcessTimerTimer();
    };
    w.ProcessTimerTimer();
    // Cleared before the lambda's captured locals go out of scope.
    ap->OnTraffic = nullptr;
    QCOMPARE(nestedTicks, 2);
    QCOMPARE(requests, 2);
    // After the poll the label shows the channel's last result in its display format.
    QCOMPARE(w.ResultLbl->text(), Q(FormatFloat(w.Channel()->DisplayFormat(), w.Channel()->LastResult)));
    QVERIFY(w.TempLb->text().startsWith("t = 25."));
    QVERIFY(w.WorkingIndicator->isVisibleTo(&w));

    // A second press stops measuring and re-enables the write buttons.
    w.ResultBtn->click();
    QVERIFY(!w.Running());
    QVERIFY(!w.ProcessTimerOn());
    QVERIFY(!w.WorkingIndicator->isVisibleTo(&w));
    QCOMPARE(w.ResultBtn->text(), QString("Start"));
    for (QPushButton* b : {w.SelectInputBtn, w.ADCAverageBtn, w.UserPolynomBtn, w.AlgBtn, w.LedIndicatorBtn})
        QVERIFY(b->isEnabled());
}

void TAi8ChannelFormTest::MeasuringStopsWhenTheLineIsDown()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TORN_AI8_ChannelForm& w = AiWindow(f);
    QVERIFY(Open(f, 0));
    w.ResultBtn->click();
    QVERIFY(w.Running());
    // The main window found the port lost: the next tick sends nothing, stops, and says why.
    f.dm->ExchangeWatch().SetLineDown("port lost: \\\\.\\COM2: device removed");
    int requests = 0;
    f.dm->CurrentAccessPoint()->OnTraffic = [&](const uint8_t*, uint16_t, uint8_t direction) {
        if (direction == 0) ++requests;
    };
    // One tick sees the line down, sends no request and stops measuring.
    w.ProcessTimerTimer();
    f.dm->CurrentAccessPoint()->OnTraffic = nullptr;
    QCOMPARE(requests, 0);
    QVERIFY(!w.Running());
    QVERIFY(!w.ProcessTimerOn());
    QCOMPARE(w.ResultBtn->text(), QString("Start"));
    // The C++ literal holds \\.\COM2, shown as COM2 after the prefix is stripped.
    QCOMPARE(w.FailureLb->text(), QString("Stopped: the line is down (port lost: COM2: device removed)"));
    QVERIFY(w.FailureLb->isVisibleTo(&w));
}

void TAi8ChannelFormTest::CloseWhileMeasuringStops()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TORN_AI8_ChannelForm& w = AiWindow(f);
    QVERIFY(Open(f, 0));
    w.show();
    w.ResultBtn->click();
    // The first close press while measuring only stops it; the window stays open until the second
    // press.
    w.CloseBtn->click();
    QVERIFY(w.isVisible());
    QVERIFY(!w.Running());
    QVERIFY(!w.ProcessTimerOn());
    w.CloseBtn->click();
    QVERIFY(!w.isVisible());
}

void TAi8ChannelFormTest::GeneratorButton()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TORN_AI8_ChannelForm& w = AiWindow(f);
    QVERIFY(Open(f, 0));
    // Outside emulation the generator is refused with a message.
    w.GeneratorBtn->click();
    QCOMPARE(f.messages, QStringList{"The Generator is available only in emulation mode"});
    f.messages.clear();
    f.dm->EmulatorActive = true;
    // In emulation but with no generator window set, the not-available text is shown.
    f.form->Windows.Generator = nullptr;
    w.GeneratorBtn->click();
    QCOMPARE(f.messages, QStringList{Q(MainUnitLanguage().Current().NotAvailable)});
    f.messages.clear();
    int shown = 0;
    // With a generator window set, one press opens it once and raises no message.
    f.form->Windows.Generator = [&] { ++shown; };
    w.GeneratorBtn->click();
    QCOMPARE(shown, 1);
    QVERIFY(f.messages.isEmpty());
    f.dm->EmulatorActive = false;
}

// Runs the range dialog alone, on a table filled in English, without a module.
void TAi8ChannelFormTest::RangeDialog()
{
    TPrTbl table;
    table.Fill(lidEnglish);
    TAiSimpleInputParam d(table);
    QCOMPARE(d.windowTitle(), QString("Select range"));
    TRangeList list;
    constexpr int16_t tsm50 = 112;
    const int16_t voltage = RangeCodeByIndex(1);
    // Code 0 gets equal limits of 0 and 0, which the dialog shows as empty edits.
    list.Add(0, 0, 0.0f, 0.0f);
    list.Add(voltage, 0, -1.5f, 2.25f);
    list.Add(tsm50, 0, -180.0f, 200.0f);
    // Passing false leaves the thermoresistance quantity out of the list.
    d.Prepare(list, false, voltage);
    // Each quantity once, thermoresistance left out when not allowed.
    QStringList quantities;
    for (int i = 0; i < d.ParamBox->count(); ++i)
        quantities << d.ParamBox->itemText(i);
    QVERIFY(!quantities.contains(Q(table.LongNameByCode(tsm50))));
    QCOMPARE(quantities.count(Q(table.LongNameByCode(voltage))), 1);
    QCOMPARE(d.ParamBox->currentText(), Q(table.LongNameByCode(voltage)));
    QCOMPARE(d.RangeCode(), int(voltage));
    // The range entry is the code as four uppercase hex digits in brackets, two spaces, then the
    // name; a code of 26 would read [0x001A].
    QCOMPARE(d.RangeBox->currentText(),
             Q("[0x" + std::string(QString("%1").arg(int(voltage), 4, 16, QChar('0')).toUpper().toStdString()) + "]  " +
               table.NameByCode(voltage)));
    // Limits are shown with three decimals: -1.5 becomes -1.500.
    QCOMPARE(d.MinEdit->text(), QString("-1.500"));
    QCOMPARE(d.MaxEdit->text(), QString("2.250"));
    d.Prepare(list, true, tsm50);
    QCOMPARE(d.ParamBox->currentText(), Q(table.LongNameByCode(tsm50)));
    // Equal limits show nothing.
    d.Prepare(list, true, 0);
    QCOMPARE(d.RangeCode(), 0);
    QCOMPARE(d.MinEdit->text(), QString());
    QCOMPARE(d.MaxEdit->text(), QString());
    // "+" shows the limits, "-" hides them again.
    QVERIFY(!d.LimitsPanel->isVisibleTo(&d));
    d.LimitsBtn->click();
    QVERIFY(d.LimitsPanel->isVisibleTo(&d));
    QCOMPARE(d.LimitsBtn->text(), QString("-"));
    d.LimitsBtn->click();
    QCOMPARE(d.LimitsBtn->text(), QString("+"));
    // Apply stores typed limits in the channel's list; text that does not convert is ignored.
    d.Prepare(list, true, voltage);
    d.MinEdit->setText("-3.5");
    // The comma does not convert, so only the lower limit changes: -3.5 is stored, the upper stays
    // 2.25.
    d.MaxEdit->setText("4,5");
    d.ApplyBtn->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(list.RecordOfCode(voltage)->LowerLimit, -3.5f);
    QCOMPARE(list.RecordOfCode(voltage)->UpperLimit, 2.25f);
}

// Each case stores a frequency and checks the slider position, the shown text and Frequency, which
// is position times 0.5.
void TAi8ChannelFormTest::FilterDialog()
{
    TaiSimpleAdcAverage d;
    struct TCase {
        float stored;
        int position;
        QString shown;
    };
    // 0.3 rounds up to the lowest step, 0.5 Hz at position 1; 80 is clamped to 50 at position 100;
    // 12.5 sits at 25; negative and NaN both give position 0.
    const std::vector<TCase> cases = {{0.3f, 1, "0.5"},  {80.0f, 100, "50.0"}, {12.5f, 25, "12.5"},
                                      {-4.0f, 0, "Откл."}, {std::numeric_limits<float>::quiet_NaN(), 0, "Откл."}};
    for (const TCase& c : cases) {
        d.Prepare(17, c.stored, 1);
        QCOMPARE(d.FrequencySlider->value(), c.position);
        QCOMPARE(d.FrequencyEdit->text(), c.shown);
        // The ADC indicator shows 1000 at position 0 and 100 at any other position.
        QCOMPARE(d.AdcIndicator->text(), c.position == 0 ? QString("1000") : QString("100"));
        QCOMPARE(d.ResponseTime(), 17);
        QCOMPARE(d.Frequency(), float(c.position) * 0.5f);
    }
    QVERIFY(!d.AdcPanel->isVisibleTo(&d));
    // A response time of 300 comes back as 254, and a last argument of 0 shows the ADC panel that
    // 1 hid.
    d.Prepare(300, 1.0f, 0);
    QVERIFY(d.AdcPanel->isVisibleTo(&d));
    QCOMPARE(d.ResponseTime(), 254);
}

void TAi8ChannelFormTest::LedDialogChecksTheEntries()
{
    TaiSimpleLedLimit d;
    QStringList messages;
    d.ShowMessage = [&](const QString& text) { messages << text; };
    // The first argument fills the maximum and the second the minimum, each shown with five
    // decimals.
    d.Prepare(10.0f, -2.5f);
    QCOMPARE(d.MinEdit->text(), QString("-2.50000"));
    QCOMPARE(d.MaxEdit->text(), QString("10.00000"));
    struct TCase {
        const char* min;
        const char* max;
        const char* message;
    };
    const TCase refused[] = {{"abc", "1", "Invalid MINIMUM value entry"},
                             {"1", "", "Invalid MAXIMUM value entry"},
                             {"5", "1", "Maximum value should not be less than the minimum"}};
    d.show();
    // Each refused pair raises exactly one message and keeps the dialog open.
    for (const TCase& c : refused) {
        messages.clear();
        d.MinEdit->setText(c.min);
        d.MaxEdit->setText(c.max);
        d.ApplyBtn->click();
        QCOMPARE(messages, QStringList{c.message});
        QVERIFY(d.isVisible());
    }
    // Equal limits are accepted and close the dialog.
    d.MinEdit->setText("1");
    d.MaxEdit->setText("1");
    d.ApplyBtn->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.Lower(), 1.0f);
    QCOMPARE(d.Upper(), 1.0f);
}

void TAi8ChannelFormTest::PolynomialCalibration()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TSimpleChannel& channel = *f.dm->CurrentModule->AIChannel(0);
    TaiSimpleUserPolynom d;
    QStringList messages;
    d.ShowMessage = [&](const QString& text) { messages << text; };
    channel.UserPolynomial = {0.5f, 1.0f, -1.0f};
    channel.ChannelFlags = 0;
    // Coefficients are shown with seven decimals; calibration starts unchecked and the lock label
    // hidden while the polynomial flag is 0.
    d.Prepare(channel);
    QCOMPARE(d.AEdit->text(), QString("0.5000000"));
    QCOMPARE(d.CEdit->text(), QString("-1.0000000"));
    QVERIFY(!d.CalibrationBox->isChecked());
    QVERIFY(!d.LockLb->isVisibleTo(&d));
    d.CalibrationBox->setChecked(true);
    QVERIFY(d.CalibrationPanel->isVisibleTo(&d));

    // Two equal raw values: no quadratic, the coefficients stay.
    const char* equal[3][2] = {{"1", "0"}, {"1", "1"}, {"2", "4"}};
    for (size_t i = 0; i < 3; ++i) {
        d.RawEdit[i]->setText(equal[i][0]);
        d.WantedEdit[i]->setText(equal[i][1]);
    }
    d.Calculate();
    QCOMPARE(messages, QStringList{"Incorrect raw points values!"});
    QCOMPARE(d.AEdit->text(), QString("0.5000000"));
    QCOMPARE(d.BEdit->text(), QString("1.0000000"));

    // (0, 0), (1, 1), (2, 4): x squared.
    messages.clear();
    d.RawEdit[0]->setText("0");
    // Finishing an edit recomputes: (0, 0), (1, 1), (2, 4) fit y = x², so A becomes 1 and B and C
    // become 0.
    emit d.RawEdit[0]->editingFinished();
    QCOMPARE(d.AEdit->text(), QString("1.0000000"));
    QCOMPARE(d.BEdit->text(), QString("0.0000000"));
    QCOMPARE(d.CEdit->text(), QString("0.0000000"));
    QVERIFY(messages.isEmpty());

    // A point's button takes the channel's current result as its raw value (a wanted value is
    // missing, so no coefficients are computed from it).
    d.WantedEdit[2]->clear();
    // The point button reads the channel's current result from the module and writes it into that
    // point's raw edit with seven decimals.
    d.PointBtn[1]->click();
    QVERIFY(messages.isEmpty());
    QCOMPARE(d.RawEdit[1]->text(), Q(FormatFloat("0.0000000", channel.LastResult)));

    // Apply converts A, B, C in this order; the first that fails is named.
    d.show();
    QCOMPARE(d.AEdit->text(), QString("1.0000000"));
    // B and C are both bad, yet only B is named because conversion stops at the first failure
    // after A succeeds.
    d.BEdit->setText("x");
    d.CEdit->setText("y");
    d.ApplyBtn->click();
    QCOMPARE(messages, QStringList{"Incorrect coefficient value B"});
    QVERIFY(d.isVisible());
    d.BEdit->setText("-0.5");
    d.CEdit->setText("2");
    d.ApplyBtn->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.B(), -0.5f);
    QCOMPARE(d.C(), 2.0f);

    // With the polynomial on there is nothing to calibrate from.
    channel.ChannelFlags = 1;
    d.Prepare(channel);
    QVERIFY(d.LockLb->isVisibleTo(&d));
    QCOMPARE(d.LockLb->toolTip(), QString("Polinomial must be turned off, format must be float!"));
    d.CalibrationBox->setChecked(true);
    QVERIFY(!d.CalibrationPanel->isVisibleTo(&d));

    // A silent module: the point keeps its value.
    channel.ChannelFlags = 0;
    d.Prepare(channel);
    d.CalibrationBox->setChecked(true);
    // The point read now fails; Prepare left raw point 2 empty, and it stays empty.
    f.emulator->ClearDevices();
    messages.clear();
    d.PointBtn[2]->click();
    QCOMPARE(messages, QStringList{"Data reading error!"});
    QCOMPARE(d.RawEdit[2]->text(), QString());
}

// Test main; the moc include is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TAi8ChannelFormTest)
#include "ai8_channel_form_test.moc"
