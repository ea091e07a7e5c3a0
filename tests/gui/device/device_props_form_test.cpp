// The device window and its service dialog: the emulated eight-channel module's objects, the flash
// button following the settings on screen (never in Lite mode), the free addresses, the closing
// rules, the object dispatch, and the machine-time entry written to a scripted module.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/device/channel_dispatch.h"
#include "app/device/device_props_form.h"
#include "app/device/device_service_dlg.h"
#include "devices/models.h"
#include "devices/simple_channel.h"
#include "localization/device_props_language.h"
#include "localization/main_unit_language.h"
#include "registry/device_settings.h"
#include "tests/gui/device/device_fixture.h"
#include "tests/support/loopback_access_point.h"
#include "tests/support/scripted_module.h"

using namespace zevo;
using zevo::test::TDeviceFixture;

namespace {

// Finds the device window that InstallDeviceWindows put under the main window. The result of
// findChild is dereferenced directly, so callers first check Ready() on a fixture built with the
// windows installed.
TDevicePropsForm& DeviceWindow(TDeviceFixture& f) { return *f.form->findChild<TDevicePropsForm*>(); }

// Walks only the top-level rows, in display order, and collects one column's text. A whole column
// can then be checked with a single QCOMPARE against a QStringList. An empty tree gives an empty
// list, and child items are never visited.
QStringList Column(const QTreeWidget& list, int column)
{
    QStringList texts;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        texts << list.topLevelItem(row)->text(column);
    return texts;
}

// A device record as a scan makes it, without a line.
std::unique_ptr<TDeviceProps> Record(uint8_t address, uint8_t protocol, uint16_t type, uint32_t objectWord,
                                     int32_t serial)
{
    // The arguments are passed by position. Address, protocol, type, the name "device", serial and
    // object word vary by call, and every other argument is the same constant in each record this
    // helper makes.
    return std::make_unique<TDeviceProps>(address, 7, 0, protocol, type, "device", serial, objectWord, 0, -1, 0, 8);
}

}  // namespace

// Each test builds its own fixture or data module, so no emulator, window or module state carries
// from one test to the next. The language is the one shared setting, and init and cleanup handle
// it.
class TDevicePropsFormTest : public QObject {
    Q_OBJECT

private slots:
    // English is forced before and after each test because many checks compare against English
    // literals such as "Device parameters: " and "Input machine time". Some tests also switch to
    // Ukrainian, and cleanup still runs when a QCOMPARE fails.
    void init() { AppLanguage().SetLanguage(lidEnglish); }
    void cleanup() { AppLanguage().SetLanguage(lidEnglish); }

    void ListsTheEmulatedChannels();
    void MainWindowOpensIt();
    void FlashButtonFollowsTheSettings();
    void LiteModeNeverOffersFlash();
    void FreeAddressesAndObjectMask();
    void ApplyWithChangedSettingsGivesTheNewValues();
    void ClosingAsksToSaveAfterAWrite();
    void CancelAfterAWriteSaysNotSaved();
    void RefusedSettingsNameTheWriteAndTheCause();
    void AddressesTheScanDidNotAskAreMarked();
    void IntegrityWarningMark();
    void DispatchTable_data();
    void DispatchTable();
    void ObjectRowOpensTheRegisteredWindow();
    void ServiceDialogWritesTheParsedTime();
    void ServiceDialogWithoutFirmwareKeepsTheClockStopped();
    void ServiceDialogShowsTheEmulatedFirmwareAndRunsItsClock();
    void UkrainianTexts();
};

// Checks the emulated module's eight objects. Each row's type name must come from the device
// register record for the selected device's type, in the same order.
void TDevicePropsFormTest::ListsTheEmulatedChannels()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TDevicePropsForm& window = DeviceWindow(f);
    // Prepare fills the window from the device record without showing it, so the widgets can be
    // read directly.
    window.Prepare(*f.dm->SelectedDevice);

    QCOMPARE(window.windowTitle(), QString::fromStdString("Device parameters: " + f.dm->SelectedDevice->Name));
    QCOMPARE(Column(*window.ChannelList, 0),
             QStringList({"#1", "#2", "#3", "#4", "#5", "#6", "#7", "#8"}));
    const TDeviceRegisterRecord* record = f.dm->DeviceRegister().FindByCode(f.dm->SelectedDevice->DeviceType);
    QVERIFY(record);
    for (int row = 0; row < 8; ++row) {
        QCOMPARE(window.ChannelList->topLevelItem(row)->text(1), QString::fromStdString(record->Objects.Items(row)->TypeName));
        // The row carries its zero-based object index, so row 0 shows "#1" but holds 0.
        // ObjectRowOpensTheRegisteredWindow relies on this index when it expects object 3 from the
        // fourth row.
        QCOMPARE(window.ChannelList->topLevelItem(row)->data(0, Qt::UserRole).toInt(), row);
    }
    // The module's own settings, Modbus RTU at 9600 bit/s: nothing changed, flash offered.
    QCOMPARE(window.AddressEdit->currentText(), QString("0x01 (1)"));
    QCOMPARE(window.RateEdit->currentText(), QString("br9600"));
    QCOMPARE(window.ProtocolEdit->currentText(), QString("Modbus RTU"));
    // Save is enabled here because the settings on screen equal the module's own.
    // FlashButtonFollowsTheSettings shows that any difference disables it.
    QVERIFY(window.SaveBtn->isEnabled());
    QVERIFY(!window.Changed());
}

// Runs the main window's action twice, closing the device window once with Cancel and once with
// Ok. The WhenShown handler is set up before the action opens the window; once the window is
// shown, the handler reads the title and presses the named button by its object name.
void TDevicePropsFormTest::MainWindowOpensIt()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    const std::vector<std::string> buttons = {"CancelBtn", "OkBtn"};
    for (const std::string& button : buttons) {
        QString title;
        test::WhenShown([&]() -> QWidget* { return &DeviceWindow(f); }, [&] {
            title = DeviceWindow(f).windowTitle();
            DeviceWindow(f).findChild<QPushButton*>(QString::fromStdString(button))->click();
        });
        f.form->actDevSettingsExecute();
        QCOMPARE(title, QString::fromStdString("Device parameters: " + f.dm->SelectedDevice->Name));
        // Nothing was changed: nothing is written, the line is not scanned again.
        QVERIFY(f.messages.isEmpty());
        // The single row is the fixture's one emulated module.
        QCOMPARE(f.form->DeviceList->rowCount(), 1);
    }
}

// Each of the five combo boxes is moved off its current index and then back. Index 0 goes to 1 and
// any other index goes to 0, so the new index always differs. While it differs, Save is off and
// Changed() is true; once it is restored, both return to their starting state.
void TDevicePropsFormTest::FlashButtonFollowsTheSettings()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TDevicePropsForm& window = DeviceWindow(f);
    window.Prepare(*f.dm->SelectedDevice);
    const std::vector<QComboBox*> boxes = {window.AddressEdit, window.RateEdit, window.ProtocolEdit,
                                           window.ParityBox, window.cbStopBits};
    for (QComboBox* box : boxes) {
        const int original = box->currentIndex();
        box->setCurrentIndex(original == 0 ? 1 : 0);
        // QVERIFY2 names the box that broke the rule, since the loop body is the same for all
        // five.
        QVERIFY2(!window.SaveBtn->isEnabled(), qPrintable(box->objectName()));
        QVERIFY(window.Changed());
        box->setCurrentIndex(original);
        QVERIFY2(window.SaveBtn->isEnabled(), qPrintable(box->objectName()));
        QVERIFY(!window.Changed());
    }
}

// The fixture is built with lite = true. Save stays disabled at the start, after a change to rate
// index 0, and after going back to "br9600" through findText.
void TDevicePropsFormTest::LiteModeNeverOffersFlash()
{
    TDeviceFixture f(true);
    QVERIFY(f.Ready());
    TDevicePropsForm& window = DeviceWindow(f);
    window.Prepare(*f.dm->SelectedDevice);
    QVERIFY(!window.SaveBtn->isEnabled());
    window.RateEdit->setCurrentIndex(0);
    QVERIFY(!window.SaveBtn->isEnabled());
    window.RateEdit->setCurrentIndex(window.RateEdit->findText("br9600"));
    QVERIFY(!window.SaveBtn->isEnabled());
    // Nothing differs, so nothing is handed back to be written either.
    QVERIFY(!window.Changed());
}

// Two records are added beside the scanned module. The one at address 5 uses protocol 1, the value
// of TDeviceFixture::Modbus; the one at 6 uses protocol 2.
void TDevicePropsFormTest::FreeAddressesAndObjectMask()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TDevicePropsForm& window = DeviceWindow(f);
    // Address 1 is the emulated module's; a Modbus device at 5 may not take it, nor 0.
    TDevicePropsList& list = f.dm->DevicePropsList();
    QVERIFY(list.Add(Record(5, 1, 1, 0xF7, 7001)));
    QVERIFY(list.Add(Record(6, 2, 1, 0xFF, 7002)));
    // The test takes the second-to-last item as the record at 5, so it expects Add to append in
    // order.
    TDeviceProps& modbus = *list.Items(list.Count() - 2);
    window.Prepare(modbus);
    // Addresses 0 and 1 are withheld for the Modbus record, so the list starts at 2. Its own
    // address 5 stays selectable.
    QCOMPARE(window.AddressEdit->itemText(0), QString("0x02 (2)"));
    QCOMPARE(window.AddressEdit->currentText(), QString("0x05 (5)"));
    // 6 belongs to the other record and is missing. 255 is still offered as the last entry.
    QCOMPARE(window.AddressEdit->findData(6), -1);
    QCOMPARE(window.AddressEdit->findData(255), window.AddressEdit->count() - 1);
    // Object word 0xF7 lacks bit 3: no row "#4".
    QCOMPARE(Column(*window.ChannelList, 0), QStringList({"#1", "#2", "#3", "#5", "#6", "#7", "#8"}));

    TDeviceProps& adlink = *list.Items(list.Count() - 1);
    window.Prepare(adlink);
    // For the protocol-2 record, 0 is offered first. The addresses held by the other two devices,
    // 1 and 5, are left out.
    QCOMPARE(window.AddressEdit->itemText(0), QString("0x00 (0)"));
    QCOMPARE(window.AddressEdit->findData(1), -1);
    QCOMPARE(window.AddressEdit->findData(5), -1);
    QCOMPARE(window.AddressEdit->currentText(), QString("0x06 (6)"));
    // The AdLink protocol is not offered; the window does not invent one for the module.
    QCOMPARE(window.ProtocolEdit->currentIndex(), -1);
    // The protocol box shows no selection, yet NewSettings still carries protocol 2. Closing this
    // window therefore does not change the record's protocol.
    QCOMPARE(int(window.NewSettings().Comm.Protocol), 2);
    QVERIFY(window.SaveBtn->isEnabled());
}

// Execute runs the window until it is closed. The zero-delay timers queue the edits and the button
// click so they run inside that wait.
void TDevicePropsFormTest::ApplyWithChangedSettingsGivesTheNewValues()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TDevicePropsForm& window = DeviceWindow(f);
    TDeviceSettings settings;
    bool changed = false;
    QTimer::singleShot(0, [&] {
        window.AddressEdit->setCurrentIndex(window.AddressEdit->findData(9));
        window.ParityBox->setCurrentIndex(2);
        window.OkBtn->click();
    });
    changed = window.Execute(*f.dm->SelectedDevice, settings);
    // Ok after a change returns true and fills the caller's settings: address 9 and parity index 2
    // come back, and rate and protocol stay as they were.
    QVERIFY(changed);
    QCOMPARE(int(settings.Comm.Address), 9);
    QCOMPARE(int(settings.Comm.Parity), 2);
    QCOMPARE(int(settings.Comm.RateCode), int(TDeviceFixture::Rate9600));
    QCOMPARE(int(settings.Comm.Protocol), int(TDeviceFixture::Modbus));
    // Nothing was written since the selection: no question, no warning.
    QVERIFY(f.questions.isEmpty());
    QVERIFY(f.messages.isEmpty());

    // Cancel gives nothing back, whatever was chosen.
    QTimer::singleShot(0, [&] {
        window.AddressEdit->setCurrentIndex(window.AddressEdit->findData(9));
        window.CancelBtn->click();
    });
    TDeviceSettings untouched;
    // The preset 77 shows that Cancel leaves the caller's settings untouched.
    untouched.Comm.Address = 77;
    QVERIFY(!window.Execute(*f.dm->SelectedDevice, untouched));
    QCOMPARE(int(untouched.Comm.Address), 77);
    // After Cancel, NewSettings reports address 1, the module's own, not the 9 picked before
    // Cancel.
    QCOMPARE(int(window.NewSettings().Comm.Address), 1);
}

void TDevicePropsFormTest::ClosingAsksToSaveAfterAWrite()
{
    const Tdevice_propsTexts& t = device_propsLanguage().Current();
    // Each case gives the answer to the save-to-flash question and whether the emulator is stopped
    // before closing. It also gives the expected messages, the module's Modified flag afterwards,
    // and whether the window closed.
    struct TCase {
        bool answer;
        bool moduleGone;
        QStringList messages;
        bool modifiedAfter;
        bool closed;
    };
    const std::vector<TCase> cases = {
        {false, false, {}, true, true},
        {true, false, {QString::fromStdString(t.ParametersSaved)}, false, true},
        // The save fails: the window stays open, says why, and asks again at the next closing.
        {true, true, {QString::fromStdString(t.SaveError) + " (port lost: COM2: hung up"}, true, false},
    };
    for (const TCase& c : cases) {
        // A fresh fixture per case, because the third case stops the emulator.
        TDeviceFixture f;
        QVERIFY(f.Ready());
        f.answer = c.answer;
        TDevicePropsForm& window = DeviceWindow(f);
        window.Prepare(*f.dm->SelectedDevice);
        // A setting written to the module (through its channel) waits for a save to flash.
        TSimpleChannel* channel = f.dm->CurrentModule->AIChannel(0);
        QVERIFY(channel);
        channel->FilterFrequency = 10.0f;
        // An empty string from WriteParameters means the write succeeded. That write is what sets
        // Modified, and Modified is what makes closing ask the question.
        QCOMPARE(QString::fromStdString(channel->WriteParameters(5)), QString());
        QVERIFY(f.dm->CurrentModule->Modified);
        if (c.moduleGone)
            f.emulator->SetActive(false);
        window.show();
        // The Ok handler is called directly on the shown window. Because Modified is true, the
        // question is asked exactly once in every case.
        window.OkBtnClick();
        QCOMPARE(f.questions, QStringList{QString::fromStdString(t.SaveToFlashQuestion)});
        QCOMPARE(f.messages.size(), c.messages.size());
        for (int i = 0; i < c.messages.size(); ++i)
            QVERIFY2(f.messages[i] == c.messages[i] || (c.moduleGone && f.messages[i].startsWith(c.messages[i])),
                     qPrintable(f.messages[i]));
        QCOMPARE(f.dm->CurrentModule->Modified, c.modifiedAfter);
        QCOMPARE(window.isVisible(), !c.closed);
        QCOMPARE(window.Confirmed(), c.closed);
        // No combo box was touched, so there are no connection settings to hand back in any case.
        QVERIFY(!window.Changed());
        window.hide();
    }
}

// Reads and then writes object index 2 so the module has an unflashed change. Cancel then asks
// nothing, only reports that the parameters were not saved, and does not confirm the window.
void TDevicePropsFormTest::CancelAfterAWriteSaysNotSaved()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TDevicePropsForm& window = DeviceWindow(f);
    window.Prepare(*f.dm->SelectedDevice);
    TSimpleChannel* channel = f.dm->CurrentModule->AIChannel(2);
    QCOMPARE(QString::fromStdString(channel->ReadParameters(10)), QString());
    QCOMPARE(QString::fromStdString(channel->WriteParameters(10)), QString());
    window.CancelBtnClick();
    QVERIFY(f.questions.isEmpty());
    QCOMPARE(f.messages, QStringList{QString::fromStdString(device_propsLanguage().Current().ParametersNotSaved)});
    QVERIFY(!window.Confirmed());
}

void TDevicePropsFormTest::RefusedSettingsNameTheWriteAndTheCause()
{
    // By the time the window closes with Apply and a new address, the module has gone quiet (its
    // line still there), or the line itself has gone: each is named as what it is.
    for (const bool lineGone : {false, true}) {
        TDeviceFixture f;
        QVERIFY(f.Ready());
        const uint8_t address = f.dm->SelectedDevice->Address;
        // Replaces the device window with a hook that returns true and new settings, so the main
        // window goes on to write them to the module. Just before returning, the hook either stops
        // the whole line or removes the emulated device while keeping the line.
        f.form->Windows.DeviceWindow = [&f, lineGone](TDeviceProps&, TDeviceSettings& settings) {
            settings.Comm.Address = 0x06;
            settings.ResponseTimeout = -1;
            settings.ByteOrder = 8;
            if (lineGone)
                f.emulator->SetActive(false);
            else
                f.emulator->ClearDevices();
            return true;
        };
        f.form->actDevSettingsExecute();
        QCOMPARE(f.messages.size(), 1);
        char hex[8];
        // %02X pads to two upper-case hex digits; address 1 gives "0x01". The eight-byte buffer
        // holds the longest result, "0xFF", with room to spare.
        std::snprintf(hex, sizeof hex, "0x%02X", address);
        const QString expected = QString::fromStdString(MainUnitLanguage().Current().SettingsNotAccepted) +
                                 "\nproperty 3 not written: " +
                                 (lineGone ? QString("port lost: ") : QString("no reply from address ") + hex + " after ");
        QVERIFY2(f.messages[0].startsWith(expected), qPrintable(f.messages[0] + " / " + expected));
    }
}

void TDevicePropsFormTest::AddressesTheScanDidNotAskAreMarked()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    // The fixture's scan asked address 1 alone: every other address is offered, but marked.
    QVERIFY(f.dm->ScannedAddresses == std::make_pair(uint8_t(1), uint8_t(1)));
    TDevicePropsForm& window = DeviceWindow(f);
    f.dm->ScannedAddresses = std::make_pair(uint8_t(1), uint8_t(10));
    window.Prepare(*f.dm->SelectedDevice);
    const auto hint = [&](int address) {
        return window.AddressEdit->itemData(window.AddressEdit->findData(address), Qt::ToolTipRole).toString();
    };
    const QString notScanned = QString::fromStdString(device_propsLanguage().Current().NotScanned);
    QCOMPARE(hint(5), QString());
    QCOMPARE(hint(10), QString());
    // From 11 upward each address gets the NotScanned tooltip and a foreground colour.
    QCOMPARE(hint(11), notScanned);
    QCOMPARE(hint(255), notScanned);
    QVERIFY(window.AddressEdit->itemData(window.AddressEdit->findData(11), Qt::ForegroundRole).isValid());
    // The popup scrolls instead of growing to the screen's height.
    window.show();
    window.AddressEdit->showPopup();
    const int rowHeight = window.AddressEdit->view()->sizeHintForRow(0);
    const int popupHeight = window.AddressEdit->view()->window()->height();
    window.AddressEdit->hidePopup();
    // The popup's height is compared against twenty times the first row's height.
    QVERIFY2(popupHeight <= 20 * rowHeight, qPrintable(QString("%1 > 20 x %2").arg(popupHeight).arg(rowHeight)));
    window.hide();
}

void TDevicePropsFormTest::IntegrityWarningMark()
{
    // Uses no fixture: a bare data module whose module talks to a scripted module over a loopback
    // access point.
    TAdminOptions options;
    TQtEventPump pump;
    TQtTimerService timers;
    TDm dm(options, pump, timers);
    struct TCase {
        uint16_t deviceType;
        int row;  // object index of the controller's row
        uint8_t object;
        int32_t status;
        bool silent;
        bool warning;
    };
    // ORN-AO-BUS has its controller on object 5; ORN-MIO-Terra has two, on objects 15 and 33.
    const TCase cases[] = {
        {2, 4, 5, 0, false, false},   {2, 4, 5, 0x21, false, true},  {2, 4, 5, 0x21, true, false},
        {69, 14, 15, 3, false, true}, {69, 32, 33, 0, false, false}, {69, 32, 33, 9, false, true},
    };
    for (const TCase& c : cases) {
        test::TScriptedModule scripted;
        scripted.SetAddress(1);
        // Property 0 of objects 1 to 39 is set to 0 first. After that, only the controller's
        // object carries the case's status.
        for (uint8_t object = 1; object < 40; ++object)
            scripted.SetValue(object, 0, 0);
        scripted.SetValue(c.object, 0, c.status);
        if (c.silent)
            scripted.SetFault(test::TScriptedModule::TFault::Silent);
        test::TLoopbackAccessPoint ap(scripted, false);
        ap.Open();
        // ForType hands back the data module's own module for the type. It is pointed at the local
        // access point and made current for the window.
        TBrevisModule* module = dm.Modules().ForType(c.deviceType);
        QVERIFY(module);
        module->SetAP(&ap);
        module->SetAddress(1);
        module->SetTransferProtocol(TTransferProtocol::tpTarkal);
        dm.CurrentModule = module;
        // An all-ones object word gives every object a row, so the controller's row is always
        // present.
        TDeviceProps device(1, 7, 0, 0, c.deviceType, "device", 100, 0xFFFFFFFFu, 0, -1, 0, 8);
        TDevicePropsForm window(dm, nullptr);
        window.Prepare(device);
        bool found = false;
        for (int i = 0; i < window.ChannelList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = window.ChannelList->topLevelItem(i);
            const bool controller = item->data(0, Qt::UserRole).toInt() == c.row;
            found = found || controller;
            // An icon appears only on the controller's row, and only when a warning is expected. A
            // nonzero status (0x21, 3, 9) gives one, zero gives none, and a silent module gives
            // none even with 0x21.
            QCOMPARE(!item->icon(0).isNull(), controller && c.warning);
        }
        QVERIFY(found);
        // The access point dies at the end of the iteration, so the reused module is detached from
        // it before the next case.
        dm.CurrentModule = nullptr;
        module->SetAP(nullptr);
    }
}

void TDevicePropsFormTest::DispatchTable_data()
{
    QTest::addColumn<int>("objectType");
    QTest::addColumn<int>("deviceType");
    // Each row gives object type, device type and the expected window class name. An empty name
    // means no window, and the first row's name is the constant AIObjectPropertiesWindow rather
    // than a literal.
    QTest::addColumn<QString>("window");
    const struct {
        int objectType;
        int deviceType;
        const char* window;
    } rows[] = {
        {1, 0, AIObjectPropertiesWindow},
        {2, 2, "TORN_AO_ChannelForm"},
        {3, 3, "TORN_AO_ChannelForm"},
        {4, 4, "TORN_DI_ChannelForm"},
        {5, 18, "TDIDCDialog"},
        {5, 6, "TORN_DI_DC_ChannelForm"},
        {6, 21, "TDOChannelDlg"},
        {6, 27, "TDOChannelDlg"},
        {6, 33, "TDOChannelDlg"},
        {6, 44, "TDOChannelDlg"},
        {6, 5, "TORN_DO_ChannelForm"},
        {7, 7, "TORN_DOS_ChannelForm"},
        {8, 8, "TORN_DOR_ChannelForm"},
        {9, 0, "TAIKChannelSelector"},
        {10, 0, "TORN_AIK_Heat_ChannelForm"},
        {11, 1, "TORN_AI8_ChannelForm"},
        {12, 18, "TDIOManagerExtDlg"},
        {12, 69, "TDIOManagerExtDlg"},
        {12, 6, "TDIOManagerForm"},
        {14, 20, "TORN_A_Peak_Form"},
        {15, 23, "TORN_FREQ_DLG"},
        {16, 25, "TFileMgrDlg"},
        {17, 22, "TOrnTcDlg"},
        {17, 24, "TORN_TCMS_BUSDlg"},
        {18, 26, "TOrnRsDlg"},
        {19, 28, "TFlameChannelForm"},
        {20, 29, "TFotoSensorChannelForm"},
        {22, 25, "TAIK12Dlg"},
        {23, 25, "TAIK12DataStreamControllerDlg"},
        {23, 0, "TAIKDataStreamControllerDlg"},
        {23, 1, ""},
        {24, 24, "TORN_TCMS_BUSDlg"},
        {25, 30, "TSMDlg"},
        {26, 69, "TICDIO24TerraDlg"},
        {26, 39, ""},
        {27, 68, "TUMMCDlg"},
        {28, 25, "TAIK12Dlg"},
        {28, 0, ""},
        {13, 0, ""},
        {0, 0, ""},
        {21, 2, "TIntactnessControllerAODlg"},
        {21, 3, "TIntactnessControllerAODlg"},
        {21, 34, "TIntactnessControllerAODlg"},
        {21, 66, "TIntactnessControllerAODlg"},
        {21, 69, "TIntactnessControllerAODlg"},
        {21, 5, "TIntactnessControllerDOSDlg"},
        {21, 7, "TIntactnessControllerDOSDlg"},
        {21, 6, "TIntactnessControllerDIODlg"},
        {21, 8, "TIntactnessControllerDORDlg"},
        {21, 17, "TIntactnessControllerDOS12Dlg"},
        {21, 33, "TIntactnessControllerDOS12Dlg"},
        {21, 19, "TIntactnessControllerDOFDlg"},
        {21, 21, "TIntactnessControllerW720Dlg"},
        {21, 44, "TIntactnessControllerW720Dlg"},
        {21, 38, "TICMIOApexDlg"},
        {21, 43, "TICMIOApexDlg"},
        {21, 39, "TICDIO24TerraDlg"},
        {21, 64, "TICDIO24TerraDlg"},
        {21, 67, "TICDIO24TerraDlg"},
        {21, 1, ""},
    };
    for (const auto& row : rows)
        QTest::addRow("type %d on %d", row.objectType, row.deviceType)
            << row.objectType << row.deviceType << QString::fromLatin1(row.window);
}

void TDevicePropsFormTest::DispatchTable()
{
    QFETCH(int, objectType);
    QFETCH(int, deviceType);
    QFETCH(QString, window);
    // The casts match ChannelWindowClassName's parameter types, and every value in the table fits
    // them.
    QCOMPARE(QString::fromStdString(
                 ChannelWindowClassName(static_cast<uint8_t>(objectType), static_cast<uint16_t>(deviceType))),
             window);
}

void TDevicePropsFormTest::ObjectRowOpensTheRegisteredWindow()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TDevicePropsForm& window = DeviceWindow(f);
    window.Prepare(*f.dm->SelectedDevice);
    std::vector<std::pair<uint16_t, uint16_t>> opened;  // object, object type
    // Replaces the callback registered under this class name. The emulated module's rows all have
    // object type 11, which the table above sends to TORN_AI8_ChannelForm on device type 1. Each
    // call checks that the device, module and parent are the fixture's own.
    f.form->Windows.ChannelWindows["TORN_AI8_ChannelForm"] = [&](const TChannelWindowContext& context) {
        QCOMPARE(&context.Device, f.dm->SelectedDevice);
        QCOMPARE(&context.Module, f.dm->CurrentModule);
        QCOMPARE(context.Parent, static_cast<QWidget*>(&window));
        opened.emplace_back(context.Object, context.ObjectType);
    };
    // Enter on the fourth row, a double click on the sixth, the Properties button on the second.
    window.ChannelList->setCurrentItem(window.ChannelList->topLevelItem(3));
    QTest::keyClick(window.ChannelList, Qt::Key_Return);
    // Enter records the row's object index as the selected channel.
    QCOMPARE(f.dm->SelectedChannel, uint16_t(3));
    QTreeWidgetItem* sixth = window.ChannelList->topLevelItem(5);
    window.ChannelList->setCurrentItem(sixth);
    emit window.ChannelList->itemDoubleClicked(sixth, 0);
    window.ChannelList->setCurrentItem(window.ChannelList->topLevelItem(1));
    window.PropertiesBtn->click();
    // Each pair is an object index with its object type. The order is the order in which the rows
    // were opened.
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {{3, 11}, {5, 11}, {1, 11}};
    QVERIFY(opened == expected);
    QVERIFY(f.messages.isEmpty());
    // The device window is hidden after opening a channel window.
    QVERIFY(window.isHidden());

    // A window that is not in this build says so.
    f.form->Windows.ChannelWindows.erase("TORN_AI8_ChannelForm");
    // The second row is still current. The click selects object 1 again and reports NotAvailable,
    // because no callback is registered under the name.
    window.PropertiesBtn->click();
    QCOMPARE(f.messages, QStringList{QString::fromStdString(MainUnitLanguage().Current().NotAvailable)});
    QCOMPARE(f.dm->SelectedChannel, uint16_t(1));
}

void TDevicePropsFormTest::ServiceDialogWritesTheParsedTime()
{
    TAdminOptions options;
    TQtEventPump pump;
    TQtTimerService timers;
    TDm dm(options, pump, timers);
    test::TScriptedModule scripted;
    scripted.SetAddress(1);
    constexpr uint32_t Version = 0x0203110A;  // some build date with revisions
    // Property 100 of object 0 holds the firmware version, and property 102 holds the machine time
    // in seconds. 3 days, 4 hours, 5 minutes and 6 seconds is 273906.
    scripted.SetValue(0, 100, static_cast<int32_t>(Version));
    scripted.SetValue(0, 102, 3 * 86400 + 4 * 3600 + 5 * 60 + 6);
    test::TLoopbackAccessPoint ap(scripted, false);
    ap.Open();
    TORNAI8BUS module;
    module.SetAP(&ap);
    module.SetAddress(1);
    module.SetTransferProtocol(TTransferProtocol::tpTarkal);

    TDeviceServiceDlg dialog(dm);
    QStringList messages;
    dialog.ShowMessage = [&messages](const QString& text) { messages << text; };
    dialog.Prepare(module);
    QCOMPARE(dialog.FirmwareLb->text(), QString::fromStdString(FirmwareVersionText(Version)));
    QVERIFY(dialog.ClockRunning());
    // Calls the clock tick directly so the label is refreshed without waiting for the timer.
    dialog.ClockTimerTimer();
    QCOMPARE(dialog.MachineTimeLb->text(), QString::fromStdString(MachineTimeText(3 * 86400 + 4 * 3600 + 5 * 60 + 6)));

    // Whatever each entry parses to, including "x:y" and the empty string, must end up in property
    // 102, and the clock must keep running.
    const char* entries[] = {"1:25:70:99", "12:30", "2:03:04:05", "x:y", ""};
    for (const char* entry : entries) {
        QString shownBefore;
        QString title;
        QString question;
        dialog.InputText = [&](const QString& boxTitle, const QString& prompt, QString& text) {
            title = boxTitle;
            question = prompt;
            shownBefore = text;
            text = QString::fromLatin1(entry);
            return true;
        };
        const QString shown = dialog.MachineTimeLb->text();
        dialog.MachineTimeLbClick();
        QCOMPARE(title, QString("Input machine time"));
        QCOMPARE(question, QString("Machine time:"));
        // The input box opens with the time shown in the label.
        QCOMPARE(shownBefore, shown);
        QCOMPARE(static_cast<uint32_t>(scripted.Value(0, 102)), ParseMachineTime(entry));
        QVERIFY(dialog.ClockRunning());
    }
    // The two entries the engine has a reading for: days, hours, minutes clamped, seconds dropped;
    // and a short entry taken from its end (minutes and seconds).
    QCOMPARE(ParseMachineTime("1:25:70:99"), uint32_t(1 * 86400 + 23 * 3600 + 59 * 60 + 0));
    QCOMPARE(ParseMachineTime("12:30"), uint32_t(12 * 60 + 30));

    QVERIFY(messages.isEmpty());

    // A refused answer writes nothing.
    scripted.SetValue(0, 102, 42);
    dialog.InputText = [](const QString&, const QString&, QString&) { return false; };
    dialog.MachineTimeLbClick();
    QCOMPARE(scripted.Value(0, 102), 42);
    QVERIFY(messages.isEmpty());

    // A module that does not take the time: the user is told, with the line's cause, and the
    // clock goes on.
    scripted.SetFault(test::TScriptedModule::TFault::Silent);
    dialog.InputText = [](const QString&, const QString&, QString& text) {
        text = QStringLiteral("1:02:03:04");
        return true;
    };
    dialog.MachineTimeLbClick();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith("Machine time not written"), qPrintable(messages[0]));
    QVERIFY(dialog.ClockRunning());
    dialog.reject();
    QVERIFY(!dialog.ClockRunning());
}

void TDevicePropsFormTest::ServiceDialogWithoutFirmwareKeepsTheClockStopped()
{
    // A module that answers neither its firmware version nor its clock (this one stays silent).
    TAdminOptions options;
    TQtEventPump pump;
    TQtTimerService timers;
    TDm dm(options, pump, timers);
    test::TScriptedModule scripted;
    scripted.SetAddress(1);
    scripted.SetFault(test::TScriptedModule::TFault::Silent);
    test::TLoopbackAccessPoint ap(scripted, false);
    ap.Open();
    TORNAI8BUS module;
    module.SetAP(&ap);
    module.SetAddress(1);
    module.SetTransferProtocol(TTransferProtocol::tpTarkal);

    TDeviceServiceDlg dialog(dm);
    // With no answers, firmware reads "not available" and the time reads "0". The clock does not
    // start, and a click does not even open the input box.
    dialog.Prepare(module);
    QCOMPARE(dialog.FirmwareLb->text(), QString("not available"));
    QCOMPARE(dialog.MachineTimeLb->text(), QString("0"));
    QVERIFY(!dialog.ClockRunning());
    bool asked = false;
    dialog.InputText = [&](const QString&, const QString&, QString&) { return asked = true; };
    dialog.MachineTimeLbClick();
    QVERIFY(!asked);
}

void TDevicePropsFormTest::ServiceDialogShowsTheEmulatedFirmwareAndRunsItsClock()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TDevicePropsForm& window = DeviceWindow(f);
    window.Prepare(*f.dm->SelectedDevice);
    // The service dialog is the device window's own instance, prepared with the fixture's current
    // module.
    TDeviceServiceDlg& dialog = window.ServiceWindow();
    dialog.Prepare(*f.dm->CurrentModule);
    QCOMPARE(dialog.FirmwareLb->text(), QString::fromStdString(FirmwareVersionText(TVirtualSystemChannel::FirmwareVersion)));
    QVERIFY(dialog.ClockRunning());
    // Set the module's clock: it then counts on from there.
    dialog.InputText = [](const QString&, const QString&, QString& value) {
        value = QStringLiteral("2:03:04:05");
        return true;
    };
    dialog.MachineTimeLbClick();
    const uint32_t set = ParseMachineTime("2:03:04:05");
    // Devices(0) is the only emulated device, the one the fixture started.
    const uint32_t now = f.emulator->Devices(0)->System().MachineTime();
    // However slow the machine, far less than ten minutes passed since.
    QVERIFY2(now >= set && now - set < 600, qPrintable(QString::number(now)));
    // The emulator gone, and its line with it: the time not taken is said, with what the line
    // saw, in the window's language.
    QStringList messages;
    dialog.ShowMessage = [&messages](const QString& text) { messages << text; };
    f.emulator->SetActive(false);
    // The language is Ukrainian for the click only. The message text and the line's cause both
    // come out in it.
    f.dm->SetLanguage(lidUkrainian);
    dialog.MachineTimeLbClick();
    f.dm->SetLanguage(lidEnglish);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(QString::fromUtf8("Машинний час не записано (порт втрачено: COM2:")),
             qPrintable(messages[0]));
    dialog.reject();
}

void TDevicePropsFormTest::UkrainianTexts()
{
    TDeviceFixture f;
    QVERIFY(f.Ready());
    TDevicePropsForm& window = DeviceWindow(f);
    window.Prepare(*f.dm->SelectedDevice);
    // Switching after Prepare shows that the already filled window retitles itself, including the
    // service window, without being prepared again.
    f.dm->SetLanguage(lidUkrainian);
    const Tdevice_propsTexts& t = device_propsLanguage().Ukrainian();
    QCOMPARE(window.windowTitle(), QString::fromStdString(t.DeviceParameters + ": " + f.dm->SelectedDevice->Name));
    QCOMPARE(window.SaveBtn->text(), QString::fromStdString(t.SaveToFlash));
    QCOMPARE(window.OkBtn->text(), QString::fromStdString(t.Apply));
    QCOMPARE(window.ChannelList->headerItem()->text(0), QString::fromStdString(t.ObjectNumber));
    QCOMPARE(window.ServiceWindow().windowTitle(), QString("Сервіс"));
}

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TDevicePropsFormTest)
#include "device_props_form_test.moc"
