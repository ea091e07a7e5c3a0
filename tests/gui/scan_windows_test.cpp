// The scan windows against the emulator on a virtual line: what "Search all devices" and
// "Search first device" leave in the main window's list, the address-range check, "Stop" heard in
// the middle of a scan, and the language switch while the window is open.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>

#include "app/dm.h"
#include "app/find_devices_form.h"
#include "app/main_form.h"
#include "app/qt_platform.h"
#include "emulator/virtual_devices.h"
#include "localization/find_unit_language.h"
#include "options/admin_options.h"
#include "registry/bus_scan.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace zevo;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The emulator's modules: at address 1 and 2, serial number address + 1245.
const char* const EmulatedModels[] = {"ORN-AIK8-BUS", "ORN-AO-BUS"};
constexpr int SerialBase = 1245;

int ModelCodeOf(const std::string& name)
{
    for (int code = 0; code < 64; ++code)
        if (name == VirtualModelName(code)) return code;
    return -1;
}

// The emulator on a virtual line, a data module on the real serial driver pointed at it, and the
// main window connected, its messages recorded.
struct TFixture {
    TFixture()
    {
        linePath = (dir.Path() / "line").string();
        emulator = std::make_unique<test::TBackgroundProcess>(std::vector<std::string>{
            test::ZevoBinary(), "emulate", "--virtual", linePath, "--protocol", "modbus", "--devices",
            std::string(EmulatedModels[0]) + "," + EmulatedModels[1]});
        ready = emulator->WaitForLine("emulating on " + linePath + " (9600 baud, Modbus RTU): 1 " +
                                      EmulatedModels[0] + ", 2 " + EmulatedModels[1]);
        TComPortAPOptions& com = *options.AccessPoints()->ComPortAPOptions();
        com.SetRateID(6);  // 9600 bit/s, the emulator's rate
        com.SetParityID(0);
        // Silent addresses cost one time-out each; keep them short.
        com.SetTimeout(100);
        options.AccessPoints()->SetAccessPointID(TMainForm::apCom);
        dm = std::make_unique<TDm>(options, pump, timers);
        form = std::make_unique<TMainForm>(*dm);
        form->ShowMessage = [this](const QString& text) { messages << text; };
        form->ComConnection().PortName = linePath;
        form->ConnectBtnClick();
    }
    ~TFixture()
    {
        form.reset();
        dm.reset();
    }

    // Opens the scan window from the main window and acts in it while it is shown modally.
    int RunScanWindow(const std::function<void(TFindDevices&)>& act)
    {
        int result = -1;
        QTimer::singleShot(0, [&] {
            TFindDevices* window = form->FindDevicesWindow();
            window->ShowMessage = [this](const QString& text) { windowMessages << text; };
            act(*window);
            if (window->isVisible()) {
                stillOpen = true;
                window->CloseBtn->click();
            }
        });
        form->actFindDevicesExecute();
        result = form->FindDevicesWindow()->result();
        return result;
    }
    static void Range(TFindDevices& window, const QString& first, const QString& last)
    {
        window.StartEdit->setText(first);
        window.StopEdit->setText(last);
    }
    QString Cell(int row, int column) const
    {
        const QTableWidgetItem* item = form->DeviceList->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    QString ModelRowName(int model) const
    {
        const TDeviceRegisterRecord* record = dm->DeviceRegister().FindByCode(
            static_cast<uint16_t>(ModelCodeOf(EmulatedModels[model])));
        return record ? Q(record->Name) : QString();
    }

    test::TTempDir dir;
    std::string linePath;
    std::unique_ptr<test::TBackgroundProcess> emulator;
    bool ready = false;
    TAdminOptions options;
    TQtEventPump pump;
    TQtTimerService timers;
    std::unique_ptr<TDm> dm;
    std::unique_ptr<TMainForm> form;
    QStringList messages;
    QStringList windowMessages;
    bool stillOpen = false;
};

}  // namespace

class TScanWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { AppLanguage().SetLanguage(lidEnglish); }
    void cleanup() { AppLanguage().SetLanguage(lidEnglish); }

    void initialState();
    void searchAllFillsTheList();
    void searchFirstClosesWithOk();
    void badAddressRange_data();
    void badAddressRange();
    void stopEndsTheScanAtOnce();
    void protocolAndMethodRules();
    void ukrainianTitleAtOnce();
};

void TScanWindowsTest::initialState()
{
    TFixture f;
    QVERIFY(f.ready);
    QVERIFY(f.form->IsConnected());
    f.RunScanWindow([](TFindDevices& w) {
        QCOMPARE(w.windowTitle(), QStringLiteral("Device detection"));
        QCOMPARE(w.ProtocolEdit->currentText(), QStringLiteral("Modbus RTU"));
        QCOMPARE(w.ProtocolEdit->count(), 4);
        QCOMPARE(w.ScanMethodEdit->currentText(), QStringLiteral("By addresses"));
        QCOMPARE(w.ParityBox->currentText(), QStringLiteral("ptNone"));
        QCOMPARE(w.StartEdit->text(), QStringLiteral("1"));
        QCOMPARE(w.StopEdit->text(), QStringLiteral("255"));
        QCOMPARE(w.CurrentAddressLbl->text(), QStringLiteral("0x00 (0)"));
        QCOMPARE(w.RateFieldEdit->title(), QStringLiteral("Speeds"));
        QCOMPARE(w.RateBoxes[0]->text(), QStringLiteral("br1200"));
        QCOMPARE(w.RateBoxes[16]->text(), QStringLiteral("br921600"));
        for (int tag = 0; tag < TBusScan::RateBoxCount; ++tag)
            QCOMPARE(w.RateBoxes[static_cast<size_t>(tag)]->isEnabled(), TBusScan::RateBoxEnabled(tag));
        QCOMPARE(w.StartOneBtn->text(), QStringLiteral("Search first device"));
        QCOMPARE(w.StartBtn->text(), QStringLiteral("Search all devices"));
        QVERIFY(w.StartBtn->isDefault());
        QCOMPARE(w.CloseBtn->text(), QStringLiteral("Close"));
        QVERIFY(w.StartOneBtn->isEnabled() && w.StartBtn->isEnabled());
    });
    QVERIFY(f.stillOpen);
    QCOMPARE(f.form->FindDevicesWindow()->result(), int(QDialog::Rejected));
}

void TScanWindowsTest::searchAllFillsTheList()
{
    TFixture f;
    QVERIFY(f.ready);
    const int result = f.RunScanWindow([&](TFindDevices& w) {
        f.Range(w, "1", "3");
        // Nothing checked: the bus's own rate is checked and scanned.
        w.StartBtn->click();
        QVERIFY(w.RateBoxes[3]->isChecked());
        QCOMPARE(w.CurrentAddressLbl->text(), QStringLiteral("0x03 (3)"));
        QCOMPARE(w.RateLbl->text(), QStringLiteral("br9600"));
        QCOMPARE(w.CloseBtn->text(), QStringLiteral("Close"));
        QVERIFY(w.isVisible());
    });
    QVERIFY(f.stillOpen);
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(f.form->DeviceList->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const int address = row + 1;
        QCOMPARE(f.Cell(row, 0), QStringLiteral("0x%1 (%2)").arg(address, 2, 16, QChar('0')).arg(address));
        QCOMPARE(f.Cell(row, 1), QStringLiteral("br9600"));
        QCOMPARE(f.Cell(row, 2), QStringLiteral("Modbus RTU"));
        QVERIFY(!f.ModelRowName(row).isEmpty());
        QCOMPARE(f.Cell(row, 3), f.ModelRowName(row));
        QCOMPARE(f.Cell(row, 4), QString::number(address + SerialBase));
    }
    QCOMPARE(f.dm->DevicePropsList().Count(), 2);
    QVERIFY(f.windowMessages.isEmpty());
}

void TScanWindowsTest::searchFirstClosesWithOk()
{
    TFixture f;
    QVERIFY(f.ready);
    const int result = f.RunScanWindow([](TFindDevices& w) { w.StartOneBtn->click(); });
    QVERIFY(!f.stillOpen);
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(f.form->DeviceList->rowCount(), 1);
    QCOMPARE(f.Cell(0, 0), QStringLiteral("0x01 (1)"));
    QCOMPARE(f.Cell(0, 4), QString::number(1 + SerialBase));
}

void TScanWindowsTest::badAddressRange_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("address 0 in Modbus") << "Modbus RTU" << "0" << "3";
    QTest::newRow("address 0 in Tarkal") << "Tarkal" << "0" << "3";
    QTest::newRow("last below first") << "Modbus RTU" << "5" << "3";
    QTest::newRow("not a number") << "Modbus RTU" << "x" << "3";
    QTest::newRow("empty") << "Modbus RTU" << "" << "3";
    QTest::newRow("beyond the bus") << "Modbus RTU" << "1" << "256";
}

void TScanWindowsTest::badAddressRange()
{
    QFETCH(QString, protocol);
    QFETCH(QString, first);
    QFETCH(QString, last);
    TFixture f;
    QVERIFY(f.ready);
    f.RunScanWindow([&](TFindDevices& w) {
        w.ProtocolEdit->setCurrentText(protocol);
        f.Range(w, first, last);
        w.StartBtn->click();
        QVERIFY(w.isVisible());
        QVERIFY(w.StartOneBtn->isEnabled());
    });
    QCOMPARE(f.windowMessages, QStringList{QStringLiteral("Error selecting address range")});
    QVERIFY(f.stillOpen);
    QCOMPARE(f.form->DeviceList->rowCount(), 0);
}

void TScanWindowsTest::stopEndsTheScanAtOnce()
{
    TFixture f;
    QVERIFY(f.ready);
    QString closeCaptionWhileScanning;
    QString lastAddress;
    f.RunScanWindow([&](TFindDevices& w) {
        // The whole bus at one rate; "Stop" as soon as the first silent address is being asked.
        f.Range(w, "1", "255");
        QTimer stopper;
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            if (w.CurrentAddressLbl->text() == QStringLiteral("0x03 (3)") && closeCaptionWhileScanning.isEmpty()) {
                closeCaptionWhileScanning = w.CloseBtn->text();
                QVERIFY(!w.StartOneBtn->isEnabled());
                QVERIFY(!w.ProtocolEdit->isEnabled());
                w.CloseBtn->click();
            }
        });
        stopper.start(5);
        w.StartBtn->click();
        lastAddress = w.CurrentAddressLbl->text();
        QVERIFY(w.isVisible());
        QVERIFY(!w.Scan().FoundAny());
    });
    QCOMPARE(closeCaptionWhileScanning, QStringLiteral("Stop"));
    // Stopped within the attempt under way, not after the bus's last address.
    QVERIFY2(lastAddress == QStringLiteral("0x03 (3)") || lastAddress == QStringLiteral("0x04 (4)"),
             qPrintable(lastAddress));
    QVERIFY(f.stillOpen);
    QCOMPARE(f.form->DeviceList->rowCount(), 2);
}

void TScanWindowsTest::protocolAndMethodRules()
{
    TFixture f;
    QVERIFY(f.ready);
    f.RunScanWindow([&](TFindDevices& w) {
        w.ScanMethodEdit->setCurrentIndex(1);
        w.ScanMethodEditChange();
        QVERIFY(!w.StartBtn->isEnabled());
        QVERIFY(!w.RateFieldEdit->isEnabled());
        QCOMPARE(w.Scan().Method(), TScanMethod::smBySpeeds);
        // AdLink: back to by addresses, the method fixed and address 0 allowed.
        w.ProtocolEdit->setCurrentIndex(2);
        QCOMPARE(w.ScanMethodEdit->currentIndex(), 0);
        QVERIFY(!w.ScanMethodEdit->isEnabled());
        QVERIFY(w.StartBtn->isEnabled());
        QCOMPARE(int(f.dm->Module().TransferProtocol), 2);
        f.Range(w, "0", "0");
        w.StartBtn->click();
        QVERIFY(f.windowMessages.isEmpty());
        QCOMPARE(w.CurrentAddressLbl->text(), QStringLiteral("0x00 (0)"));
        w.ProtocolEdit->setCurrentIndex(0);
        QVERIFY(w.ScanMethodEdit->isEnabled());
        // The parity choice goes to the bus at once.
        w.ParityBox->setCurrentIndex(2);
        w.ParityBoxChange();
        QCOMPARE(int(w.Scan().Parity()), 2);
    });
    QCOMPARE(f.form->DeviceList->rowCount(), 0);
}

void TScanWindowsTest::ukrainianTitleAtOnce()
{
    TFixture f;
    QVERIFY(f.ready);
    f.RunScanWindow([&](TFindDevices& w) {
        f.dm->SetLanguage(lidUkrainian);
        QCOMPARE(w.windowTitle(), QStringLiteral("Виявлення пристроїв"));
        QCOMPARE(w.StartBtn->text(), Q(find_unitLanguage().Current().SearchAllDevices));
        QVERIFY(w.StartBtn->text() != QStringLiteral("Search all devices"));
        QCOMPARE(w.ScanMethodEdit->currentText(), Q(find_unitLanguage().Current().ByAddresses));
        f.dm->SetLanguage(lidEnglish);
        QCOMPARE(w.windowTitle(), QStringLiteral("Device detection"));
    });
}

QTEST_MAIN(TScanWindowsTest)
#include "scan_windows_test.moc"
