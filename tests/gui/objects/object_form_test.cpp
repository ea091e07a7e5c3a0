// The object window: the analog output of the emulated ORN-AO-BUS on a virtual line (opens with the
// emulator's values, a change writes exactly one property and reads it back), the DIO manager's
// state grid and a refused write against a property-table module, polling and closing, the
// Ukrainian texts, and the openers the main window gets.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <bit>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/device/device_props_form.h"
#include "app/device/install_device_windows.h"
#include "app/dm.h"
#include "app/find_devices_form.h"
#include "app/main_form.h"
#include "app/objects/install_object_windows.h"
#include "app/objects/object_form.h"
#include "app/qt_platform.h"
#include "devices/ao_channel.h"
#include "devices/range_catalogue.h"
#include "emulator/virtual_channels.h"
#include "emulator/virtual_device_manager.h"
#include "emulator/virtual_devices.h"
#include "emulator/virtual_emulator_line.h"
#include "localization/object_windows_language.h"
#include "options/admin_options.h"
#include "registry/device_props.h"
#include "tests/gui/support/emulated_line.h"
#include "tests/support/property_device.h"
#include "tests/support/temp_dir.h"

using namespace zevo;
using zevo::test::TPropertyDevice;
using TOp = TPropertyDevice::TOp;

namespace {

int RowOf(const TObjectForm& form, const QString& name)
{
    for (int row = 0; row < form.ParamList->rowCount(); ++row)
        if (form.ParamList->item(row, TObjectForm::colName)->text() == name) return row;
    return -1;
}

QString Cell(const TObjectForm& form, const QString& name, int column)
{
    const int row = RowOf(form, name);
    return row < 0 ? QString() : form.ParamList->item(row, column)->text();
}

// The application against its own emulator: an ORN-AO-BUS at address 1 answering in Tarkal on a
// virtual line published as COM2 (the default options' port) in a scratch working directory,
// connected and scanned, the module's row selected. Messages are recorded.
struct TEmulatedAo : test::TEmulatedLine {
    static constexpr uint16_t Com2 = 2;
    static constexpr uint8_t Tarkal = 0;

    TEmulatedAo() : TEmulatedLine("zevo-object-windows")
    {
        StartEmulator(Com2, Tarkal, {test::ModelCodeOf("ORN-AO-BUS")});
        emulator->OnTraffic = [this](const uint8_t* buffer, uint16_t length, uint8_t direction) {
            if (direction == TVirtualDeviceManager::DirectionReceived) requests.emplace_back(buffer, buffer + length);
        };
        OpenApplication(Com2);
        InstallObjectWindows(*form, *dm);
        form->ConnectBtnClick();
        Scan(Tarkal);
    }
    // The emulator's traffic handler fills requests; it goes first.
    ~TEmulatedAo() { Close(); }
    TEmulatedAo(const TEmulatedAo&) = delete;
    TEmulatedAo& operator=(const TEmulatedAo&) = delete;

    bool Ready() const { return dm->SelectedDevice != nullptr && dm->CurrentModule != nullptr; }
    TCustomVirtualChannelAO& Channel(int i) const
    {
        return *static_cast<TCustomVirtualChannelAO*>(emulator->Devices(0)->Channels(i));
    }
    // The Tarkal writes that reached the emulator since the last look, as (object, property).
    std::vector<std::pair<int, int>> TakeWrites()
    {
        std::vector<std::pair<int, int>> writes;
        for (const auto& frame : requests)
            if (frame.size() == 11 && frame[1] == 1) writes.emplace_back(frame[2], frame[3] << 8 | frame[4]);
        requests.clear();
        return writes;
    }

    std::vector<std::vector<uint8_t>> requests;
};

// A module object of a given type behind a property table, with a data module around it.
struct TTableModule {
    explicit TTableModule(uint16_t type, uint32_t objectWord)
        : dm(options, pump, timers), device(1, 7, 0, 0, type, "table module", 77, objectWord, 0, -1, 0, 8)
    {
        module = dm.Modules().ForType(type);
        module->SetAP(&table);
        module->SetAddress(1);
        module->SetTransferProtocol(TTransferProtocol::tpTarkal);
        // The window names the line's cause of a failure, as it does on the serial line.
        dm.ExchangeWatch().Watch(table);
    }
    TChannelWindowContext Context(uint16_t index, uint16_t objectType)
    {
        return TChannelWindowContext{dm, device, *module, index, objectType, nullptr};
    }

    TAdminOptions options;
    TQtEventPump pump;
    TQtTimerService timers;
    TDm dm;
    TDeviceProps device;
    TPropertyDevice table;
    TBrevisModule* module = nullptr;
};

const TObjectWindowClass& Window(const char* name) { return *FindObjectWindowClass(name); }

}  // namespace

class TObjectFormTest : public QObject {
    Q_OBJECT

private slots:
    void init() { AppLanguage().SetLanguage(lidEnglish); }
    void cleanup() { AppLanguage().SetLanguage(lidEnglish); }

    void AnalogOutputOpensWithTheEmulatorsValues();
    void AnalogOutputChangeWritesOneAndReadsBack();
    void DeviceWindowOpensTheAnalogOutputWindow();
    void RefusedWriteShowsTheFailureAndKeepsTheOldValue();
    void TextsAreCheckedBeforeAnythingIsSent();
    void FailedReadsOpenTheWindowAndMarkThem();
    void AnalogOutputValueFollowsTheRangeAndCanBeCorrected();
    void DioManagerGridShowsTheStates();
    void PollingFollowsTheModuleAndClosingStopsIt();
    void StrayReplyIsShownWhereItHappens();
    void PollingStopsWhenTheLineIsDown();
    void UkrainianTexts();
    void MainWindowGetsEveryWindow();
};

void TObjectFormTest::AnalogOutputOpensWithTheEmulatorsValues()
{
    TEmulatedAo f;
    QVERIFY(f.Ready());
    TObjectForm form(*f.dm);
    form.ShowMessage = [&](const QString& text) { f.messages << text; };
    const TChannelWindowContext context{*f.dm, *f.dm->SelectedDevice, *f.dm->CurrentModule, 1, 2, nullptr};
    QVERIFY(form.Prepare(context, Window("TORN_AO_ChannelForm")));
    QVERIFY(f.messages.isEmpty());

    QCOMPARE(form.windowTitle(), QString::fromStdString("Module: " + f.dm->SelectedDevice->Name + ". Channel №2"));
    QCOMPARE(form.AddressLb->text(), QString("Device address: 0x01"));
    QCOMPARE(form.RateLb->text(), QString("Baud rate: br9600"));
    // The second channel's range as the emulator holds it, by its name, with its unit.
    const int code = f.Channel(1).RangeCode();
    QCOMPARE(Cell(form, "Current range", TObjectForm::colValue), QString::fromStdString(f.dm->PrTbl().NameByCode(code)));
    TPrRec record;
    QVERIFY(f.dm->PrTbl().CopyRec(code, record));
    QCOMPARE(Cell(form, "Output value", TObjectForm::colUnit), QString::fromStdString(record.Unit));
    QCOMPARE(Cell(form, "Range count", TObjectForm::colValue), QString::number(f.Channel(1).Ranges().Count()));
    const int output = RowOf(form, "Output value");
    QCOMPARE(*form.Editor()->Value(output), double(f.Channel(1).OutputAsFloat()));
    QVERIFY(form.StartBtn->isVisibleTo(&form));
}

void TObjectFormTest::AnalogOutputChangeWritesOneAndReadsBack()
{
    TEmulatedAo f;
    QVERIFY(f.Ready());
    TObjectForm form(*f.dm);
    form.ShowMessage = [&](const QString& text) { f.messages << text; };
    const TChannelWindowContext context{*f.dm, *f.dm->SelectedDevice, *f.dm->CurrentModule, 0, 2, nullptr};
    QVERIFY(form.Prepare(context, Window("TORN_AO_ChannelForm")));
    const int output = RowOf(form, "Output value");
    const auto limits = form.Editor()->Limits(output);
    QVERIFY(limits.has_value());
    const double wanted = limits->first + (limits->second - limits->first) / 4;

    // Through the Change button, as the user does it: the row, then the value dialog's answer.
    f.TakeWrites();
    form.ParamList->setCurrentCell(output, TObjectForm::colName);
    QVERIFY(form.ChangeBtn->isEnabled());
    form.AskValue = [&](int row) -> std::optional<QString> {
        if (row != output) return std::nullopt;
        return QString::number(wanted, 'f', 3);
    };
    form.ChangeBtn->click();
    QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join("; ")));
    const auto writes = f.TakeWrites();
    QCOMPARE(writes.size(), size_t(1));
    QCOMPARE(writes[0], std::make_pair(1, 0));
    QCOMPARE(double(f.Channel(0).OutputAsFloat()), double(static_cast<float>(wanted)));
    // Shown as read back, in the range's picture.
    QCOMPARE(*form.Editor()->Value(output), double(static_cast<float>(wanted)));
    QCOMPARE(form.ParamList->item(output, TObjectForm::colValue)->text(),
             QString::fromStdString(form.Editor()->ValueText(output, f.dm->PrTbl(), "on", "off")));

    // A range change: one write of property 1, and the emulator has the new range.
    const int range = RowOf(form, "Current range");
    const auto& ranges = f.Channel(0).Ranges();
    QVERIFY(ranges.Count() > 1);
    const int16_t other = ranges.Items(0)->RangeCode == f.Channel(0).RangeCode() ? ranges.Items(1)->RangeCode
                                                                                 : ranges.Items(0)->RangeCode;
    QVERIFY(form.ApplyText(range, QString::number(other)));
    QCOMPARE(f.TakeWrites(), (std::vector<std::pair<int, int>>{{1, 1}}));
    QCOMPARE(f.Channel(0).RangeCode(), other);
    QCOMPARE(form.ParamList->item(range, TObjectForm::colValue)->text(),
             QString::fromStdString(f.dm->PrTbl().NameByCode(other)));
}

void TObjectFormTest::DeviceWindowOpensTheAnalogOutputWindow()
{
    TEmulatedAo f;
    QVERIFY(f.Ready());
    InstallDeviceWindows(*f.form, *f.dm);
    auto* device = f.form->findChild<TDevicePropsForm*>();
    QVERIFY(device);
    device->Prepare(*f.dm->SelectedDevice);
    // The third row of the module's list is its third analog output (object 3).
    QVERIFY(device->ChannelList->topLevelItemCount() >= 3);
    device->ChannelList->setCurrentItem(device->ChannelList->topLevelItem(2));
    QString title, range;
    test::WhenShown([&]() -> QWidget* { return device->findChild<TObjectForm*>(); },
              [&] {
                  auto* window = device->findChild<TObjectForm*>();
                  title = window->windowTitle();
                  range = Cell(*window, "Current range", TObjectForm::colValue);
                  window->CloseBtn->click();
              });
    device->ChannelListDblClick();
    QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join("; ")));
    QCOMPARE(title, QString::fromStdString("Module: " + f.dm->SelectedDevice->Name + ". Channel №3"));
    QCOMPARE(range, QString::fromStdString(f.dm->PrTbl().NameByCode(f.Channel(2).RangeCode())));
    // Closed with the window, not left behind.
    QTRY_VERIFY_WITH_TIMEOUT(device->findChild<TObjectForm*>() == nullptr, 20000);
}

void TObjectFormTest::RefusedWriteShowsTheFailureAndKeepsTheOldValue()
{
    TTableModule m(2, 0x1F);  // ORN-AO-BUS
    m.table.Set(1, 1, 149);
    m.table.Set(1, 14, 2);
    // Item k of range r at cursor k + 256 r: the codes 149 and 150, limits left 0.
    std::vector<int32_t> items(256 + 4, 0);
    items[0] = 149;
    items[256] = 150;
    m.table.SetList(1, 48, 49, items);
    m.table.Set(1, 0, std::bit_cast<int32_t>(5.0f));
    TObjectForm form(m.dm);
    QStringList messages;
    form.ShowMessage = [&](const QString& text) { messages << text; };
    QVERIFY(form.Prepare(m.Context(0, 2), Window("TORN_AO_ChannelForm")));
    const int range = RowOf(form, "Current range");
    const int output = RowOf(form, "Output value");
    const QString rangeBefore = form.ParamList->item(range, TObjectForm::colValue)->text();
    const QString outputBefore = form.ParamList->item(output, TObjectForm::colValue)->text();
    QCOMPARE(rangeBefore, QString::fromStdString(m.dm.PrTbl().NameByCode(149)));

    m.table.FailOn(TOp::Write, 1, 1);
    m.table.FailOn(TOp::Write, 1, 0);
    QVERIFY(!form.ApplyText(range, "150"));
    QVERIFY(!form.ApplyText(output, "7"));
    // The module's refusal with what the line did.
    QCOMPARE(messages, QStringList({"Current range recording error! (no reply from address 0x01 after 1 try)",
                                    "Output value recording error! (no reply from address 0x01 after 1 try)"}));
    QCOMPARE(form.ParamList->item(range, TObjectForm::colValue)->text(), rangeBefore);
    QCOMPARE(form.ParamList->item(output, TObjectForm::colValue)->text(), outputBefore);
    // The channel too keeps what the module holds.
    QCOMPARE(int(m.module->AOChannel(0)->CurrentRange), 149);
    QCOMPARE(m.module->AOChannel(0)->LastOutput, 5.0f);
}

void TObjectFormTest::TextsAreCheckedBeforeAnythingIsSent()
{
    TTableModule m(6, 0x3FFFF);  // ORN-DIO-BUS
    m.table.Set(1, 10, 30);
    TObjectForm form(m.dm);
    QStringList messages;
    form.ShowMessage = [&](const QString& text) { messages << text; };
    QVERIFY(form.Prepare(m.Context(0, 5), Window("TORN_DI_DC_ChannelForm")));
    const int row = RowOf(form, "Response time");
    QCOMPARE(form.ParamList->item(row, TObjectForm::colValue)->text(), QString("30"));
    QCOMPARE(form.ParamList->item(row, TObjectForm::colUnit)->text(), QString("ms"));
    const size_t sent = m.table.Log.size();
    QVERIFY(!form.ApplyText(row, "12,5"));
    QVERIFY(!form.ApplyText(row, "6000"));
    QCOMPARE(messages, QStringList({"Invalid value: 12,5", "The value must lie between 0 and 5000"}));
    QCOMPARE(m.table.Log.size(), sent);
    QVERIFY(form.ApplyText(row, "45"));
    QCOMPARE(m.table.Writes().back(), (TPropertyDevice::TExchange{TOp::Write, 1, 10, 45}));
}

void TObjectFormTest::FailedReadsOpenTheWindowAndMarkThem()
{
    // A discrete input whose hardware range (property 9) goes unanswered: the read-all stops
    // there, yet every other parameter is read on its own and shown.
    TTableModule m(6, 0x3FFFF);  // ORN-DIO-BUS
    m.table.Set(1, 10, 30);
    m.table.Set(1, 11, std::bit_cast<int32_t>(2.5f));
    m.table.FailOn(TOp::Read, 1, 9);
    TObjectForm form(m.dm);
    QStringList messages;
    form.ShowMessage = [&](const QString& text) { messages << text; };
    QVERIFY(form.Prepare(m.Context(0, 5), Window("TORN_DI_DC_ChannelForm")));
    QVERIFY(messages.isEmpty());
    const QString cause = "Hardware's range reading error! (no reply from address 0x01 after 1 try)";
    const int range = RowOf(form, "Hardware range");
    QCOMPARE(form.ParamList->item(range, TObjectForm::colValue)->text(), QString("not read"));
    QCOMPARE(form.ParamList->item(range, TObjectForm::colValue)->toolTip(), cause);
    QVERIFY(!form.Editor()->Value(range));
    QCOMPARE(Cell(form, "Response time", TObjectForm::colValue), QString("30"));
    QCOMPARE(Cell(form, "Threshold", TObjectForm::colValue), QString("2.5"));
    QVERIFY(form.FailureLb->isVisibleTo(&form));
    QCOMPARE(form.FailureLb->text(), cause);

    // A later successful change of the marked parameter shows its value and clears the line.
    m.table.Set(1, 9, 1);
    QVERIFY(form.ApplyText(range, "2"));
    QCOMPARE(Cell(form, "Hardware range", TObjectForm::colValue), QString("2"));
    QVERIFY(!form.FailureLb->isVisibleTo(&form));

    // A DIO manager whose safe mode and states go unanswered still opens, its grid without states.
    TTableModule dio(6, 0x3FFFF);
    dio.table.FailOn(TOp::Read, 17, 3);
    dio.table.FailOn(TOp::Read, 17, 0);
    TObjectForm manager(dio.dm);
    manager.ShowMessage = [&](const QString& text) { messages << text; };
    QVERIFY(manager.Prepare(dio.Context(16, 12), Window("TDIOManagerForm")));
    QCOMPARE(Cell(manager, "Safe mode", TObjectForm::colValue), QString("not read"));
    QVERIFY(manager.FailureLb->text().contains("no reply from address 0x01"));
    QCOMPARE(manager.StateGrid->columnCount(), 8);
    QVERIFY(messages.isEmpty());

    // An object the module does not have is said so, and that window stays closed.
    QVERIFY(!manager.Prepare(dio.Context(40, 12), Window("TDIOManagerForm")));
    QCOMPARE(messages, QStringList({"The module has no such object"}));
}

void TObjectFormTest::AnalogOutputValueFollowsTheRangeAndCanBeCorrected()
{
    TEmulatedAo f;
    QVERIFY(f.Ready());
    TObjectForm form(*f.dm);
    form.ShowMessage = [&](const QString& text) { f.messages << text; };
    const TChannelWindowContext context{*f.dm, *f.dm->SelectedDevice, *f.dm->CurrentModule, 0, 2, nullptr};
    QVERIFY(form.Prepare(context, Window("TORN_AO_ChannelForm")));
    const int output = RowOf(form, "Output value");
    // The limits are those of the range the window names, in its unit.
    const auto code = static_cast<int16_t>(f.Channel(0).RangeCode());
    const auto limits = form.Editor()->Limits(output);
    QVERIFY(limits.has_value());
    QCOMPARE(limits->first, RangeLowerLimit(code));
    QCOMPARE(limits->second, RangeUpperLimit(code));
    QVERIFY(limits->second > 1);

    // A refused text opens the dialog again with that text; the corrected one is written.
    const QString tooHigh = QString::number(limits->second + 1);
    const QString inside = QString::number((limits->first + limits->second) / 2);
    QStringList offered;
    form.AskValue = [&](int) -> std::optional<QString> {
        offered << form.RetryText();
        return offered.size() == 1 ? tooHigh : inside;
    };
    f.TakeWrites();
    form.ChangeRow(output);
    QCOMPARE(offered, QStringList({QString(), tooHigh}));
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(f.TakeWrites(), (std::vector<std::pair<int, int>>{{1, 0}}));
    QCOMPARE(double(f.Channel(0).OutputAsFloat()), inside.toDouble());
    // Cancelled after a refusal: nothing is written.
    offered.clear();
    form.AskValue = [&](int) -> std::optional<QString> {
        offered << form.RetryText();
        if (offered.size() == 1) return tooHigh;
        return std::nullopt;
    };
    form.ChangeRow(output);
    QCOMPARE(offered.size(), 2);
    QVERIFY(f.TakeWrites().empty());
}

void TObjectFormTest::DioManagerGridShowsTheStates()
{
    TTableModule m(6, 0x3FFFF);  // ORN-DIO-BUS: eight inputs, eight outputs, the manager on object 17
    m.table.Set(17, 0, 0b101);   // inputs 1 and 3 closed
    m.table.Set(17, 4, 0b10);    // output 2 on
    m.table.Set(17, 3, 1);       // safe mode
    TObjectForm form(m.dm);
    QStringList messages;
    form.ShowMessage = [&](const QString& text) { messages << text; };
    QVERIFY(form.Prepare(m.Context(16, 12), Window("TDIOManagerForm")));
    QCOMPARE(Cell(form, "Safe mode", TObjectForm::colValue), QString("on"));
    QVERIFY(form.StateGrid->isVisibleTo(&form));
    QCOMPARE(form.StateGrid->columnCount(), 8);
    QStringList inputs, outputs;
    for (int column = 0; column < 8; ++column) {
        inputs << form.StateGrid->item(TObjectForm::rowInputs, column)->text();
        outputs << form.StateGrid->item(TObjectForm::rowOutputs, column)->text();
    }
    QCOMPARE(inputs, QStringList({"1", "0", "1", "0", "0", "0", "0", "0"}));
    QCOMPARE(outputs, QStringList({"off", "on", "off", "off", "off", "off", "off", "off"}));

    // A click on output 4 writes all outputs as shown with the fourth switched on, in one write;
    // in safe mode the module's safe-state mask is read first and ORed in.
    m.table.Set(17, 2, 0x80);
    m.table.Log.clear();
    form.StateGridClicked(TObjectForm::rowOutputs, 3);
    QVERIFY(messages.isEmpty());
    QCOMPARE(m.table.Writes(), (std::vector<TPropertyDevice::TExchange>{{TOp::Write, 17, 1, 0b1010 | 0x80}}));
    // A click on an input does nothing.
    m.table.Log.clear();
    form.StateGridClicked(TObjectForm::rowInputs, 0);
    QVERIFY(m.table.Log.empty());
    // A refused switch is said.
    m.table.FailOn(TOp::Write, 17, 1);
    form.StateGridClicked(TObjectForm::rowOutputs, 0);
    QCOMPARE(messages, QStringList({"Output #1 recording error! (no reply from address 0x01 after 1 try)"}));
    QCOMPARE(form.FailureLb->text(), messages.back());
}

void TObjectFormTest::StrayReplyIsShownWhereItHappens()
{
    // The DIO manager's states are polled; one poll is answered by the module at address 7.
    TTableModule m(6, 0x3FFFF);
    m.table.Set(17, 0, 0);
    TObjectForm form(m.dm);
    QVERIFY(form.Prepare(m.Context(16, 12), Window("TDIOManagerForm")));
    form.show();
    QVERIFY(!form.FailureLb->isVisibleTo(&form));
    m.table.StrayOn(TOp::Read, 17, 0, 7);
    form.StartBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(form.FailureLb->isVisibleTo(&form), 20000);
    // The window's own failure, and what the line did: a frame that answers another request.
    const QString text = form.FailureLb->text();
    QVERIFY2(text.contains("(stray reply to the request to address 0x01: it came from address 0x07 (after 1 try; 1 "
                           "stray frame): 07 00 11 00 00"),
             qPrintable(text));
    QVERIFY(form.Running());
    // The next poll answered by the module itself clears the line again.
    m.table.ClearStrays();
    QTRY_VERIFY_WITH_TIMEOUT(!form.FailureLb->isVisibleTo(&form), 20000);
    form.StartBtn->click();
}

void TObjectFormTest::PollingStopsWhenTheLineIsDown()
{
    TTableModule m(6, 0x3FFFF);
    m.table.Set(17, 0, 0);
    TObjectForm form(m.dm);
    QVERIFY(form.Prepare(m.Context(16, 12), Window("TDIOManagerForm")));
    form.show();
    form.StartBtn->click();
    QVERIFY(form.Running());
    const size_t asked = m.table.Log.size();
    m.dm.ExchangeWatch().SetLineDown("port lost: COM3: hung up");
    QTRY_VERIFY_WITH_TIMEOUT(!form.Running(), 20000);
    QCOMPARE(m.table.Log.size(), asked);
    QCOMPARE(form.StartBtn->text(), QString("Start"));
    QCOMPARE(form.FailureLb->text(), QString("Stopped: the line is down (port lost: COM3: hung up)"));
}

void TObjectFormTest::PollingFollowsTheModuleAndClosingStopsIt()
{
    TTableModule m(6, 0x3FFFF);
    m.table.Set(17, 0, 0);
    TObjectForm form(m.dm);
    QVERIFY(form.Prepare(m.Context(16, 12), Window("TDIOManagerForm")));
    form.show();
    form.StartBtn->click();
    QVERIFY(form.Running());
    QCOMPARE(form.StartBtn->text(), QString("Stop"));
    QVERIFY(!form.ChangeBtn->isEnabled());
    m.table.Set(17, 0, 0b100);
    QTRY_COMPARE_WITH_TIMEOUT(form.StateGrid->item(TObjectForm::rowInputs, 2)->text(), QString("1"), 20000);
    // Closing while polling stops the polling and keeps the window.
    form.close();
    QVERIFY(!form.Running());
    QVERIFY(form.isVisible());
    QCOMPARE(form.StartBtn->text(), QString("Start"));
    form.close();
    QVERIFY(!form.isVisible());
}

void TObjectFormTest::UkrainianTexts()
{
    TTableModule m(6, 0x3FFFF);
    m.table.Set(1, 10, 30);
    TObjectForm form(m.dm);
    QVERIFY(form.Prepare(m.Context(0, 5), Window("TORN_DI_DC_ChannelForm")));
    m.dm.SetLanguage(lidUkrainian);
    const TObjectWindowsTexts& uk = ObjectWindowsLanguage().Ukrainian();
    QCOMPARE(form.ParamList->horizontalHeaderItem(TObjectForm::colName)->text(), QString::fromStdString(uk.Parameter));
    QCOMPARE(form.CloseBtn->text(), QString::fromStdString(uk.Close));
    QVERIFY(RowOf(form, QString::fromStdString(ObjectParameterName("Response time", lidUkrainian))) >= 0);
    QVERIFY(QString::fromStdString(ObjectParameterName("Response time", lidUkrainian)) != QString("Response time"));
    QVERIFY(form.windowTitle().startsWith(QString::fromStdString(uk.Module)));
    QCOMPARE(Cell(form, QString::fromStdString(ObjectParameterName("Response time", lidUkrainian)), TObjectForm::colUnit),
             QString("мс"));
    m.dm.SetLanguage(lidEnglish);
    QVERIFY(RowOf(form, "Response time") >= 0);
}

void TObjectFormTest::MainWindowGetsEveryWindow()
{
    TTableModule m(31, 1);  // ORN-STEP-BUS: its SM Modbus map has no module object
    TMainForm main(m.dm);
    QStringList messages;
    main.ShowMessage = [&](const QString& text) { messages << text; };
    InstallObjectWindows(main, m.dm);
    for (const TObjectWindowClass& window : ObjectWindowClasses())
        QVERIFY(main.Windows.ChannelWindows.count(std::string(window.Name)) == 1);
    QVERIFY(main.Windows.ChannelWindows.count("TORN_AI8_ChannelForm") == 0);
    // The window without an engine says so instead of opening.
    main.Windows.ChannelWindows.at("TSMDlg")(m.Context(0, 25));
    QCOMPARE(messages, QStringList({QString::fromStdString(ObjectWindowsLanguage().Current().NoEngine)}));
}

QTEST_MAIN(TObjectFormTest)
#include "object_form_test.moc"
