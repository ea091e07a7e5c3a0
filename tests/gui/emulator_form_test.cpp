// The emulator's device choice: Apply on a virtual line that the application's own bus reaches,
// Apply on a port that cannot open, the count editor, and the emulator options a success stores.
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTreeWidget>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/dm.h"
#include "app/emulator_form.h"
#include "app/main_form.h"
#include "app/qt_platform.h"
#include "emulator/port_emulator_line.h"
#include "emulator/virtual_emulator_line.h"
#include "emulator/virtual_device_manager.h"
#include "emulator/virtual_devices.h"
#include "options/admin_options.h"
#include "protocol/tarkal_module.h"
#include "tests/support/temp_dir.h"
#include "transport/com_port_access_point.h"
#include "transport/power_rs_bus.h"

using namespace zevo;

namespace {

constexpr int SerialBase = 1245;
constexpr int RowAik8 = 1;
constexpr int RowAo = 2;
constexpr int RowDi = 4;
constexpr int Rate9600 = 6;

// Both managers the window can drive, the window over them, in a scratch working directory.
struct TFixture {
    TFixture() : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir.Path());
        auto line = std::make_unique<TPortEmulatorLine>(nullptr, SystemClock(), timers);
        portLine = line.get();
        portManager = std::make_unique<TVirtualDeviceManager>(&timers, std::move(line));
        lineManager = std::make_unique<TVirtualDeviceManager>(
            &timers, std::make_unique<TVirtualEmulatorLine>("", watch, timers));
        form = std::make_unique<TEmulatorForm>(*portManager, options, lineManager.get());
        form->ShowMessage = [this](const QString& text) { messages << text; };
        form->LineError = [this](bool virtualLine) {
            return virtualLine ? std::string() : portLine->LastError();
        };
    }
    ~TFixture()
    {
        form.reset();
        lineManager.reset();
        portManager.reset();
        std::filesystem::current_path(previous);
    }
    void Check(int row) { form->DeviceList->topLevelItem(row)->setCheckState(0, Qt::Checked); }
    void Choose(int portIndex, int rateIndex, int protocolIndex, bool virtualLine)
    {
        form->PortBox->setCurrentIndex(portIndex);
        form->RateBox->setCurrentIndex(rateIndex);
        form->ProtocolBox->setCurrentIndex(protocolIndex);
        form->VirtualLineBox->setChecked(virtualLine);
    }

    test::TTempDir dir{"zevo-emulator-form"};
    std::filesystem::path previous;
    TQtEventPump pump;
    TQtTimerService timers;
    TQtDescriptorWatch watch;
    TEmulatorOptions options;
    TPortEmulatorLine* portLine = nullptr;
    std::unique_ptr<TVirtualDeviceManager> portManager;
    std::unique_ptr<TVirtualDeviceManager> lineManager;
    std::unique_ptr<TEmulatorForm> form;
    QStringList messages;
};

}  // namespace

class TEmulatorFormTest : public QObject {
    Q_OBJECT
private slots:
    void StartsFromTheOptions();
    void VirtualLineDevicesAnswerTheBus();
    void PortThatCannotOpen();
    void CountsFromTheEditor();
    void MainWindowSwitch();
};

void TEmulatorFormTest::StartsFromTheOptions()
{
    TFixture f;
    f.options.SetPort(4);
    f.options.SetRateID(Rate9600);
    f.options.SetProtocol(1);
    TEmulatorForm form(*f.portManager, f.options, f.lineManager.get());
    QCOMPARE(form.windowTitle(), QString("Select devices"));
    QCOMPARE(form.DeviceList->headerItem()->text(0), QString("device"));
    QCOMPARE(form.DeviceList->headerItem()->text(1), QString("Number"));
    QCOMPARE(form.DeviceList->topLevelItemCount(), TEmulatorForm::ModelCount);
    QCOMPARE(form.DeviceList->topLevelItem(9)->text(0), QString("ORN-DOS12-BUS"));
    for (int row = 0; row < TEmulatorForm::ModelCount; ++row) {
        QCOMPARE(form.DeviceList->topLevelItem(row)->text(1), QString("1"));
        QCOMPARE(form.DeviceList->topLevelItem(row)->checkState(0), Qt::Unchecked);
    }
    QCOMPARE(form.PortBox->count(), 255);
    QCOMPARE(form.PortBox->itemText(254), QString("COM255"));
    QCOMPARE(form.RateBox->count(), 13);
    QCOMPARE(form.RateBox->itemText(0), QString("br110"));
    QCOMPARE(form.RateBox->itemText(12), QString("br115200"));
    QCOMPARE(form.PortBox->currentText(), QString("COM5"));
    QCOMPARE(form.RateBox->currentText(), QString("br9600"));
    QCOMPARE(form.ProtocolBox->currentText(), QString("Modbus RTU"));
    QVERIFY(form.VirtualLineBox != nullptr);
}

void TEmulatorFormTest::VirtualLineDevicesAnswerTheBus()
{
    TFixture f;
    f.options.SetProtocol(1);
    f.Check(RowAik8);
    f.Check(RowAo);
    f.Choose(6, Rate9600, 0, true);  // COM7, Tarkal
    f.form->ApplyBtnClick();

    QCOMPARE(f.form->result(), int(QDialog::Accepted));
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(&f.form->ActiveManager(), f.lineManager.get());
    QVERIFY(f.lineManager->Active());
    QVERIFY(!f.portManager->Active());
    QCOMPARE(f.lineManager->DeviceCount(), 2);
    QVERIFY(std::filesystem::exists("ports/COM7"));
    QCOMPARE(f.options.Port(), 6);
    QCOMPARE(f.options.RateID(), Rate9600);
    QCOMPARE(f.options.Protocol(), 0);

    // The application's own bus, looking for COM7, finds the published line; it pumps the GUI
    // thread's events while it waits, so the emulator answers from the same thread.
    TPowerRsBus bus(nullptr, SystemClock(), f.pump);
    bus.SetPortName("COM7");
    bus.SetBaudRate(TBaudRate::br9600);
    bus.SetInputTimeout(500);
    QVERIFY(bus.OpenPort());
    TComPortAccessPoint ap;
    ap.SetBus(&bus);
    TTarkalModule module;
    module.AP = &ap;
    for (uint8_t address : {uint8_t(1), uint8_t(2)}) {
        module.Address = address;
        int32_t serial = 0;
        QVERIFY(module.ReadInteger(1, 0, serial));
        QCOMPARE(serial, address + SerialBase);
    }
    module.Address = 3;
    int32_t nobody = 0;
    QVERIFY(!module.ReadInteger(1, 0, nobody));
    bus.ClosePort();
}

void TEmulatorFormTest::PortThatCannotOpen()
{
    TFixture f;
    f.Check(RowAik8);
    f.Choose(254, Rate9600, 1, false);  // COM255: no such device here
    f.form->ApplyBtnClick();

    // The port, the reason the port gave, and the way round a missing port.
    QCOMPARE(f.messages.size(), 1);
    const QStringList lines = f.messages[0].split('\n');
    QCOMPARE(lines.value(0), QString("COM-port connection error: COM255"));
    QVERIFY2(lines.size() == 4 && !lines[1].isEmpty() && lines[2].isEmpty(), qPrintable(f.messages[0]));
    QVERIFY(lines[3].contains("\"Virtual line\""));
    QCOMPARE(f.form->result(), int(QDialog::Rejected));
    QVERIFY(!f.portManager->Active());
    QCOMPARE(f.portManager->DeviceCount(), 0);
    // Nothing of the failed choice is stored.
    QCOMPARE(f.options.Port(), TEmulatorOptions().Port());
    QCOMPARE(f.options.Protocol(), TEmulatorOptions().Protocol());

    // The window stays usable: the same devices on a virtual line start.
    f.form->VirtualLineBox->setChecked(true);
    f.form->ApplyBtnClick();
    QCOMPARE(f.form->result(), int(QDialog::Accepted));
    QCOMPARE(f.lineManager->DeviceCount(), 1);
}

void TEmulatorFormTest::CountsFromTheEditor()
{
    TFixture f;
    // Each double click answers with the next count; cancelled answers keep the old one.
    struct TAnswer {
        bool accepted;
        int count;
        QString shown;
    };
    const std::vector<TAnswer> answers = {
        {true, 3, "3"}, {false, 7, "3"}, {true, 11, "3"}, {true, 0, "3"}, {true, 10, "10"}, {true, 2, "2"}};
    QTreeWidgetItem* item = f.form->DeviceList->topLevelItem(RowDi);
    for (const TAnswer& answer : answers) {
        f.form->EditCount = [&](int& count) {
            count = answer.count;
            return answer.accepted;
        };
        emit f.form->DeviceList->itemDoubleClicked(item, 0);
        QCOMPARE(item->text(1), answer.shown);
    }

    // The editor itself offers 1 to 10, starting from the row's count.
    TVirtualDeviceEditorForm editor;
    QCOMPARE(editor.CountEdit->minimum(), 1);
    QCOMPARE(editor.CountEdit->maximum(), 10);
    editor.SetCount(4);
    QCOMPARE(editor.Count(), 4);

    f.Check(RowDi);
    f.Check(RowAo);
    f.Choose(0, Rate9600, 1, true);
    f.form->ApplyBtnClick();
    QCOMPARE(f.form->result(), int(QDialog::Accepted));
    // List order: the AO module first, then two DI modules, which the emulator makes as DIDC.
    QCOMPARE(f.lineManager->DeviceCount(), 3);
    QCOMPARE(f.lineManager->DeviceName(0), std::string(VirtualModelName(2)));
    QCOMPARE(f.lineManager->DeviceName(1), std::string(VirtualModelName(10)));
    QCOMPARE(f.lineManager->DeviceName(2), std::string(VirtualModelName(10)));
    QCOMPARE(int(f.lineManager->Protocol), 1);
    QCOMPARE(int(f.lineManager->PortNumber()), 1);
    QCOMPARE(int(f.lineManager->RateCode()), Rate9600 + 1);
}

void TEmulatorFormTest::MainWindowSwitch()
{
    TFixture f;
    TAdminOptions options;
    TDm dm(options, f.pump, f.timers);
    TMainForm main(dm);
    // Acts in the device choice while it is shown modally: rows to check, then Apply.
    const auto choose = [&](std::vector<int> rows) {
        QTimer::singleShot(0, [&main, rows] {
            TEmulatorForm& window = main.EmulatorWindow();
            for (int row = 0; row < TEmulatorForm::ModelCount; ++row)
                window.DeviceList->topLevelItem(row)->setCheckState(
                    0, std::find(rows.begin(), rows.end(), row) != rows.end() ? Qt::Checked : Qt::Unchecked);
            window.VirtualLineBox->setChecked(true);
            window.PortBox->setCurrentIndex(1);
            window.ApplyBtnClick();
        });
    };

    // Confirmed with nothing checked: the line opened for nobody is let go, the switch stays off.
    choose({});
    main.actEmulatorExecute();
    QVERIFY(!dm.EmulatorActive);
    QVERIFY(!main.EmulatorManager().Active());
    QVERIFY(!std::filesystem::exists("ports/COM2"));

    choose({RowAik8});
    main.actEmulatorExecute();
    QVERIFY(dm.EmulatorActive);
    QVERIFY(main.actEmulator->isChecked());
    QCOMPARE(main.EmulatorManager().DeviceCount(), 1);
    QVERIFY(std::filesystem::exists("ports/COM2"));
    QCOMPARE(options.EmulatorPoints()->Port(), 1);

    // Off again: the virtual line the window started is the one stopped.
    main.actEmulatorExecute();
    QVERIFY(!dm.EmulatorActive);
    QVERIFY(!main.EmulatorManager().Active());
    QCOMPARE(main.EmulatorManager().DeviceCount(), 0);
    QVERIFY(!std::filesystem::exists("ports/COM2"));
}

QTEST_MAIN(TEmulatorFormTest)
#include "emulator_form_test.moc"
