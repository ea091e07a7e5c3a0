// The virtual tools against the application's own emulator on a virtual line: what the generator
// feeds, the tester shows and the remote contact sets is what the bus reads or wrote; the tools'
// commands follow the emulator switch; the emulator window and the serial connection switch language.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/connection_view.h"
#include "app/converter_config_forms.h"
#include "app/dm.h"
#include "app/emulator_form.h"
#include "app/main_form.h"
#include "app/qt_platform.h"
#include "app/virtual_tools_forms.h"
#include "localization/app_localization.h"
#include "localization/language_set.h"
#include "options/admin_options.h"
#include "protocol/tarkal_module.h"
#include "registry/bus_scan.h"
#include "tests/support/temp_dir.h"
#include "transport/com_port_access_point.h"
#include "transport/power_rs_bus.h"

using namespace zevo;

namespace {

// Rows of the emulator window and the addresses the devices get in that order.
constexpr int RowAik8 = 1;
constexpr int RowAo = 2;
constexpr int RowDi = 4;
constexpr uint8_t AddressAik8 = 1;
constexpr uint8_t AddressAo = 2;
constexpr uint8_t AddressDi = 3;
constexpr int Rate9600 = 6;
constexpr int PortIndex = 3;  // COM4

// The application's main window, its emulator switched on over a virtual line, and a bus of
// its own on the other end of that line.
struct TFixture {
    TFixture() : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir.Path());
        dm = std::make_unique<TDm>(options, pump, timers);
        main = std::make_unique<TMainForm>(*dm);
        main->ShowMessage = [this](const QString& text) { messages << text; };
    }
    ~TFixture()
    {
        bus.reset();
        AppLanguage().SetLanguage(lidEnglish);
        main.reset();
        dm.reset();
        std::filesystem::current_path(previous);
    }

    // Switches the emulator on (AIK8, AO, DI in this order) or off through the main window.
    void Emulator(bool on)
    {
        if (!on) {
            if (dm->EmulatorActive)
                main->actEmulatorExecute();
            return;
        }
        QTimer::singleShot(0, main.get(), [this] {
            TEmulatorForm& window = main->EmulatorWindow();
            for (int row = 0; row < TEmulatorForm::ModelCount; ++row)
                window.DeviceList->topLevelItem(row)->setCheckState(
                    0, row == RowAik8 || row == RowAo || row == RowDi ? Qt::Checked : Qt::Unchecked);
            window.VirtualLineBox->setChecked(true);
            window.PortBox->setCurrentIndex(PortIndex);
            window.RateBox->setCurrentIndex(Rate9600);
            window.ProtocolBox->setCurrentIndex(0);
            window.ApplyBtnClick();
        });
        main->actEmulatorExecute();
    }

    // A master on the emulator's line.
    TTarkalModule& Master()
    {
        if (!bus) {
            bus = std::make_unique<TPowerRsBus>(nullptr, SystemClock(), pump);
            bus->SetPortName("COM" + std::to_string(PortIndex + 1));
            bus->SetBaudRate(TBaudRate::br9600);
            bus->SetInputTimeout(500);
            if (!bus->OpenPort())
                qFatal("the emulator's line did not open");
            ap.SetBus(bus.get());
            module.AP = &ap;
        }
        return module;
    }
    float ReadFloat(uint8_t address, uint8_t object)
    {
        TTarkalModule& m = Master();
        m.Address = address;
        float value = -1;
        if (!m.ReadFloat(0, object, value))
            return -12345.0f;
        return value;
    }
    int32_t ReadInteger(uint8_t address, uint8_t object)
    {
        TTarkalModule& m = Master();
        m.Address = address;
        int32_t value = -1;
        if (!m.ReadInteger(0, object, value))
            return -12345;
        return value;
    }

    test::TTempDir dir{"zevo-virtual-tools"};
    std::filesystem::path previous;
    TQtEventPump pump;
    TQtTimerService timers;
    TAdminOptions options;
    std::unique_ptr<TDm> dm;
    std::unique_ptr<TMainForm> main;
    QStringList messages;
    std::unique_ptr<TPowerRsBus> bus;
    TComPortAccessPoint ap;
    TTarkalModule module;
};

QString HeaderText(const QTableWidget& list, int column)
{
    const QTableWidgetItem* item = list.horizontalHeaderItem(column);
    return item ? item->text() : QString();
}

}  // namespace

class TVirtualToolsTest : public QObject {
    Q_OBJECT
private slots:
    void CommandsFollowTheEmulator();
    void GeneratorFeedsAnAnalogInput();
    void TesterShowsWhatTheBusWrote();
    void RemoteContactSetsTheInputTheBusReads();
    void LanguageSwitchReachesEmulatorAndSerialConnection();
};

void TVirtualToolsTest::CommandsFollowTheEmulator()
{
    TFixture f;
    const std::vector<QAction*> tools = {f.main->actGenerator, f.main->actTester, f.main->actRemoveContact};
    for (QAction* action : tools)
        QVERIFY(!action->isEnabled());
    // A disabled command opens nothing.
    f.main->actGenerator->trigger();
    QVERIFY(f.main->findChild<TGeneratorForm*>() == nullptr);

    QVERIFY(!f.main->EmulatorLb->isVisibleTo(f.main.get()));
    f.Emulator(true);
    QVERIFY(f.dm->EmulatorActive);
    for (QAction* action : tools)
        QVERIFY(action->isEnabled());
    // The main window says which line and protocol the emulator serves, to connect to it.
    QVERIFY(f.main->EmulatorLb->isVisibleTo(f.main.get()));
    const QString served = f.main->EmulatorLb->text();
    QVERIFY2(served.startsWith("Emulator: COM4 (") && served.endsWith("COM4), 9600 bit/s, Tarkal"), qPrintable(served));
    f.main->SetLanguage(lidUkrainian);
    QVERIFY(f.main->EmulatorLb->text().startsWith(QString::fromUtf8("Емулятор: COM4")));
    QVERIFY2(f.main->EmulatorLb->text().endsWith(QString::fromUtf8("COM4), 9600 біт/с, Tarkal")),
             qPrintable(f.main->EmulatorLb->text()));
    f.main->SetLanguage(lidEnglish);
    f.main->actTester->trigger();
    QVERIFY(f.main->TesterWindow().isVisible());
    f.main->TesterWindow().close();

    f.Emulator(false);
    QVERIFY(!f.dm->EmulatorActive);
    QVERIFY(!f.main->EmulatorLb->isVisibleTo(f.main.get()));
    for (QAction* action : tools)
        QVERIFY(!action->isEnabled());
    QVERIFY(f.messages.isEmpty());
}

void TVirtualToolsTest::GeneratorFeedsAnAnalogInput()
{
    TFixture f;
    f.Emulator(true);
    TGeneratorForm& generator = f.main->GeneratorWindow();
    generator.show();
    // Only the device with analog inputs is offered, named with its address.
    QCOMPARE(generator.DeviceBox->count(), 1);
    QCOMPARE(generator.DeviceBox->itemText(0), QString("ORN-AIK8-BUS Address = 1"));
    QCOMPARE(generator.ChannelBox->count(), 8);
    QVERIFY(generator.Choose(AddressAik8, 3));

    generator.ShapeBox->setCurrentIndex(TGeneratorForm::siConstant);
    generator.AmplitudeEdit->setValue(3.5);
    const float before = f.ReadFloat(AddressAik8, 3);
    QVERIFY(before != 3.5f);
    generator.StartBtnClick();
    QVERIFY(generator.Running());
    QVERIFY(!generator.StartBtn->isEnabled());
    QCOMPARE(f.ReadFloat(AddressAik8, 3), 3.5f);
    QCOMPARE(generator.ValueLbl->text(), QString("3.500"));
    // Another channel is left alone.
    QCOMPARE(f.ReadFloat(AddressAik8, 2), before);

    // A new amplitude reaches the channel with the next step.
    generator.AmplitudeEdit->setValue(-7.25);
    generator.Tick();
    QCOMPARE(f.ReadFloat(AddressAik8, 3), -7.25f);

    // A ramp from the offset: at its start it gives the offset.
    generator.ShapeBox->setCurrentIndex(TGeneratorForm::siRamp);
    generator.StopBtnClick();
    QVERIFY(!generator.Running());
    generator.OffsetEdit->setValue(1.5);
    generator.AmplitudeEdit->setValue(1000);
    generator.PeriodEdit->setValue(3600);
    generator.StartBtnClick();
    const float ramp = f.ReadFloat(AddressAik8, 3);
    QVERIFY(ramp >= 1.5f && ramp < 1000.0f);

    // Stopped, the channel keeps its last input.
    generator.StopBtnClick();
    const float kept = f.ReadFloat(AddressAik8, 3);
    generator.Tick();
    QCOMPARE(f.ReadFloat(AddressAik8, 3), kept);

    // With the emulator switched off there is nothing to feed: the generator stops by itself.
    generator.StartBtnClick();
    QVERIFY(generator.Running());
    f.Emulator(false);
    generator.Tick();
    QVERIFY(!generator.Running());
    QCOMPARE(generator.DeviceBox->count(), 0);
    QVERIFY(generator.NoDevicesLbl->isVisibleTo(&generator));
    QVERIFY(!generator.StartBtn->isEnabled());
}

void TVirtualToolsTest::TesterShowsWhatTheBusWrote()
{
    TFixture f;
    f.Emulator(true);
    TTesterForm& tester = f.main->TesterWindow();
    tester.show();
    // The four outputs of the AO module, nothing of the others.
    QCOMPARE(tester.OutputList->rowCount(), 4);
    QCOMPARE(HeaderText(*tester.OutputList, 2), QString("Output"));
    QCOMPARE(tester.OutputList->item(0, 0)->text(), QString("ORN-AO-BUS Address = 2"));
    QCOMPARE(tester.OutputList->item(2, 1)->text(), QString("Channel 3"));
    QCOMPARE(tester.OutputList->item(2, 2)->text(), QString("0.000"));

    struct TWrite {
        uint8_t Object;
        float Value;
        const char* Shown;
    };
    const TWrite writes[] = {{3, 12.5f, "12.500"}, {1, -4.125f, "-4.125"}, {3, 20.0f, "20.000"}};
    TTarkalModule& master = f.Master();
    master.Address = AddressAo;
    for (const TWrite& write : writes) {
        QVERIFY(master.WriteFloat(0, write.Object, write.Value));
        tester.Refresh();
        QCOMPARE(tester.OutputList->item(write.Object - 1, 2)->text(), QString(write.Shown));
    }
    QCOMPARE(tester.OutputList->item(1, 2)->text(), QString("0.000"));

    f.Emulator(false);
    tester.Refresh();
    QCOMPARE(tester.OutputList->rowCount(), 0);
    QVERIFY(tester.NoDevicesLbl->isVisibleTo(&tester));
}

void TVirtualToolsTest::RemoteContactSetsTheInputTheBusReads()
{
    TFixture f;
    f.Emulator(true);
    TRemoteContactForm& contact = f.main->RemoteContactWindow();
    contact.show();
    QCOMPARE(contact.DeviceBox->count(), 1);
    // The emulator window's DI row makes the DC variant.
    QCOMPARE(contact.DeviceBox->itemText(0), QString("ORN-DIDC-BUS Address = 3"));
    QVERIFY(contact.Choose(AddressDi, 5));

    struct TCase {
        QPushButton* Button;
        int32_t State;  // 0 open, 1 closed, 2 line break
        const char* Shown;
    };
    const TCase cases[] = {{contact.ClosedBtn, 1, "Closed"},
                           {contact.LineBreakBtn, 2, "Line break"},
                           {contact.OpenBtn, 0, "Open"},
                           {contact.ClosedBtn, 1, "Closed"}};
    for (const TCase& c : cases) {
        c.Button->click();
        QCOMPARE(f.ReadInteger(AddressDi, 5), c.State);
        QCOMPARE(contact.StateLbl->text(), QString(c.Shown));
    }
    // The neighbour stays open.
    QCOMPARE(f.ReadInteger(AddressDi, 4), 0);

    // With line-break detection switched off over the bus, a break reads as open.
    TTarkalModule& master = f.Master();
    master.Address = AddressDi;
    QVERIFY(master.WriteInteger(8, 5, 0));
    contact.LineBreakBtn->click();
    QCOMPARE(f.ReadInteger(AddressDi, 5), 0);
    QCOMPARE(contact.StateLbl->text(), QString("Open"));
}

void TVirtualToolsTest::LanguageSwitchReachesEmulatorAndSerialConnection()
{
    TFixture f;
    TEmulatorForm& emulator = f.main->EmulatorWindow();
    TGeneratorForm& generator = f.main->GeneratorWindow();
    QCOMPARE(emulator.windowTitle(), QString("Select devices"));
    QCOMPARE(HeaderText(*f.main->DeviceList, 0), QString("Address"));

    struct TTexts {
        int Language;
        const char* EmulatorTitle;
        const char* CountColumn;
        const char* VirtualLine;
        const char* Apply;
        const char* Columns[5];
        const char* Panels[3];
        const char* GeneratorTitle;
        const char* Error;
        const char* ConverterLabel;
        const char* ConverterApply;
    };
    const TTexts languages[] = {
        {lidUkrainian, "Вибір пристроїв", "Кількість", "Віртуальна лінія", "Застосувати",
         {"Адреса", "Швидкість обміну", "Протокол", "Тип пристрою", "Серійний номер"},
         {"Порт", "Швидкість обміну", "Стан"}, "Генератор сигналів", "Помилка підключення до COM-порту",
         "Швидкість пристрою", "Застосувати"},
        {lidEnglish, "Select devices", "Number", "Virtual line", "Apply",
         {"Address", "Baud rate", "Protocol", "Device type", "Serial number"},
         {"Port", "Baud rate", "State"}, "Signal generator", "COM port connection error",
         "Device baud rate", "Apply"},
    };
    // A window made per use follows a switch while it is open; its title is a model name.
    TConvCfgRepeaterDlg converter(f.dm->ComAccessPoint());
    const QString converterTitle = converter.windowTitle();
    // A port that cannot open, for the connection's message.
    f.options.AccessPoints()->ComPortAPOptions()->SetPort(250);
    for (const TTexts& t : languages) {
        f.main->SetLanguage(t.Language);
        QCOMPARE(emulator.windowTitle(), QString::fromUtf8(t.EmulatorTitle));
        QCOMPARE(emulator.DeviceList->headerItem()->text(1), QString::fromUtf8(t.CountColumn));
        QCOMPARE(emulator.VirtualLineBox->text(), QString::fromUtf8(t.VirtualLine));
        QCOMPARE(emulator.ApplyBtn->text(), QString::fromUtf8(t.Apply));
        for (int column = 0; column < 5; ++column)
            QCOMPARE(HeaderText(*f.main->DeviceList, column), QString::fromUtf8(t.Columns[column]));
        for (int panel = 0; panel < 3; ++panel)
            QCOMPARE(f.main->ConnectionView().Panel(panel * 2)->text(), QString::fromUtf8(t.Panels[panel]));
        QCOMPARE(generator.windowTitle(), QString::fromUtf8(t.GeneratorTitle));
        QCOMPARE(converter.RateLabel->text(), QString::fromUtf8(t.ConverterLabel));
        QCOMPARE(converter.ApplyBtn->text(), QString::fromUtf8(t.ConverterApply));
        QCOMPARE(converter.windowTitle(), converterTitle);

        f.messages.clear();
        f.main->ConnectBtnClick();
        QVERIFY(!f.main->IsConnected());
        QCOMPARE(f.messages.size(), 1);
        QVERIFY2(f.messages[0].startsWith(QString::fromUtf8(t.Error) + ": COM251"), qPrintable(f.messages[0]));
    }

    // Connected to the emulator's line: the state panel follows a switch while the line is open.
    f.Emulator(true);
    f.options.AccessPoints()->ComPortAPOptions()->SetPort(PortIndex);
    f.options.AccessPoints()->ComPortAPOptions()->SetRateID(Rate9600);
    f.main->ConnectBtnClick();
    QVERIFY(f.main->IsConnected());
    QCOMPARE(f.main->ConnectionView().Panel(5)->text(), QString("Connected"));
    f.main->SetLanguage(lidUkrainian);
    QCOMPARE(f.main->ConnectionView().Panel(5)->text(), QString::fromUtf8("Підключено"));
    f.main->ConnectBtnClick();
    QVERIFY(!f.main->IsConnected());
    QCOMPARE(f.main->ConnectionView().Panel(5)->text(), QString::fromUtf8("Відключено"));
    f.main->SetLanguage(lidEnglish);
    QCOMPARE(f.main->ConnectionView().Panel(5)->text(), QString("Disconnected"));
}

QTEST_MAIN(TVirtualToolsTest)
#include "virtual_tools_test.moc"
