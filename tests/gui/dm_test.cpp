// The application data module: how it is put together, the language switch and the reads before
// the device window.
#include <QtTest>

#include <memory>
#include <vector>

#include "app/dm.h"
#include "app/qt_platform.h"
#include "localization/dm_unit_language.h"
#include "options/admin_options.h"
#include "platform/memory_serial_port.h"
#include "tests/support/loopback_access_point.h"
#include "tests/support/scripted_module.h"

using namespace zevo;

namespace {

struct TFixture {
    TFixture()
    {
        dm = std::make_unique<TDm>(options, pump, timers, clock, std::make_unique<TMemorySerialPort>(&clock));
    }
    TAdminOptions options;
    TFakeClock clock;
    TQtEventPump pump;
    TQtTimerService timers;
    std::unique_ptr<TDm> dm;
};

// The properties of object 0 a module was asked for, in order (Tarkal frames).
std::vector<int> AskedProperties(const test::TScriptedModule& module)
{
    std::vector<int> properties;
    for (const auto& frame : module.Requests())
        if (frame.size() == 11 && frame[2] == 0)
            properties.push_back(frame[3] << 8 | frame[4]);
    return properties;
}

}  // namespace

class TDmTest : public QObject {
    Q_OBJECT

private slots:
    void init() { AppLanguage().SetLanguage(lidEnglish); }
    void cleanup() { AppLanguage().SetLanguage(lidEnglish); }
    void componentsAsCreated();
    void languageSwitchRebuildsRegisterAndRanges();
    void optionalSettingsBeforeTheDeviceWindow_data();
    void optionalSettingsBeforeTheDeviceWindow();
};

void TDmTest::componentsAsCreated()
{
    TFixture f;
    TDm& dm = *f.dm;
    QCOMPARE(dm.Bus().HwFlow(), THwFlowControl::hfRTSTOGGLE);
    QCOMPARE(dm.Bus().TryCount(), uint16_t{0});
    QCOMPARE(dm.ComAccessPoint().Bus(), &dm.Bus());
    QCOMPARE(dm.Modbus().Bus, &dm.Bus());
    QCOMPARE(dm.UdpAccessPoint().UDPClient(), &dm.UdpClient());
    QCOMPARE(dm.UdpAccessPoint().UDPServer(), &dm.UdpServer());
    QCOMPARE(dm.UdpServer().DefaultPort(), uint16_t{8080});
    QCOMPARE(dm.UdpServer().BindAddress(), std::string("0.0.0.0"));

    QCOMPARE(dm.Module().Address, uint8_t{1});
    QCOMPARE(dm.Module().TransferProtocol, TTransferProtocol::tpModbus);
    QCOMPARE(dm.Module().AdLinkPlug, &dm.PlugAdLink());
    QCOMPARE(dm.PlugAdLink().TarkalModule, &dm.Module());
    QCOMPARE(dm.cnl().Module, &dm.Module());
    QCOMPARE(dm.cnl().ObjectNumber, uint8_t{0});
    QCOMPARE(dm.cnl().DataType, TBrevisDataType::dtInteger);

    QCOMPARE(dm.AIK().TransferProtocol(), TTransferProtocol::tpModbus);
    for (const auto& module : dm.Modules().All()) {
        QCOMPARE(module->Address(), uint8_t{1});
        QCOMPARE(module->AdLinkPlug(), &dm.PlugAdLink());
    }

    QVERIFY(dm.DeviceRegister().Count() > 0);
    QCOMPARE(dm.PrTbl().First().Count(), RangeCount());
    QCOMPARE(dm.DevicePropsList().Count(), 0);
    QCOMPARE(dm.ChannelMask().Mask(), uint32_t{0});
    QCOMPARE(dm.Targets().Module, &dm.Module());
    QCOMPARE(dm.Targets().Devices, &dm.DevicePropsList());
    QCOMPARE(dm.CurrentAccessPoint(), nullptr);
    QCOMPARE(dm.SelectedDevice, nullptr);
    QCOMPARE(dm.CurrentModule, nullptr);
    QVERIFY(!dm.EmulatorActive);
    QVERIFY(dm.GroupLock);
    QCOMPARE(dm.LanguageID, lidEnglish);
}

void TDmTest::languageSwitchRebuildsRegisterAndRanges()
{
    TFixture f;
    TDm& dm = *f.dm;
    const int count = dm.DeviceRegister().Count();
    int told = 0;
    uint8_t seenLanguage = 0;
    std::string seenName;
    TLanguageSubscription subscription = AppLanguage().Subscribe([&] {
        ++told;
        seenLanguage = dm.LanguageID;
        // A window told of the switch already finds the register in the new language.
        seenName = dm.DeviceRegister().Items(dm.DeviceRegister().Count() - 1)->Name;
    });

    QCOMPARE(dm.SetLanguage(lidUkrainian), lidUkrainian);
    QCOMPARE(f.options.LanguageID(), 34);
    QCOMPARE(told, 1);
    QCOMPARE(seenLanguage, lidUkrainian);
    QCOMPARE(seenName, DeviceNotSupportedText(34));
    QCOMPARE(dm.DeviceRegister().Count(), count);
    QCOMPARE(dm.PrTbl().NameByCode(48), RangeName(48, 34));
    QCOMPARE(dm.ApplicationTitle(true), dm_unitLanguage().Ukrainian().LiteTitle);

    for (const int other : {25, 7, 10, 12, 0, 300, -1}) {
        QCOMPARE(dm.SetLanguage(other), lidEnglish);
        QCOMPARE(f.options.LanguageID(), 9);
        QCOMPARE(dm.PrTbl().NameByCode(48), RangeName(48, 9));
        QCOMPARE(dm.ApplicationTitle(false), std::string("BREVIS Zevozedizoduv"));
    }
}

void TDmTest::optionalSettingsBeforeTheDeviceWindow_data()
{
    QTest::addColumn<int>("byteOrderBefore");
    QTest::addColumn<int>("timeoutBefore");
    QTest::addColumn<int>("answer160");  // -1: silent on every property
    QTest::addColumn<int>("answer101");
    QTest::addColumn<int>("byteOrderAfter");
    QTest::addColumn<int>("timeoutAfter");
    QTest::addColumn<QList<int>>("asked");
    QTest::newRow("both read") << 0 << 0 << 3 << 7 << 3 << 7 << QList<int>{160, 101};
    QTest::newRow("order out of range") << 0 << 0 << 12 << 2 << 8 << 2 << QList<int>{160, 101};
    QTest::newRow("negative order") << 5 << 0 << -7 << 2 << 8 << 2 << QList<int>{160, 101};
    QTest::newRow("no order known") << 8 << 0 << 3 << 4 << 8 << 4 << QList<int>{101};
    QTest::newRow("no time-out known") << 1 << -1 << 6 << 4 << 6 << -1 << QList<int>{160};
    QTest::newRow("silent module") << 0 << 0 << -1 << -1 << 8 << -1 << QList<int>{160, 101};
}

void TDmTest::optionalSettingsBeforeTheDeviceWindow()
{
    QFETCH(int, byteOrderBefore);
    QFETCH(int, timeoutBefore);
    QFETCH(int, answer160);
    QFETCH(int, answer101);
    QFETCH(int, byteOrderAfter);
    QFETCH(int, timeoutAfter);
    QFETCH(QList<int>, asked);

    TFixture f;
    test::TScriptedModule module;
    module.SetAddress(0x21);
    module.SetValue(0, 160, answer160);
    module.SetValue(0, 101, answer101);
    if (answer160 == -1 && answer101 == -1)
        module.SetFault(test::TScriptedModule::TFault::Silent);
    test::TLoopbackAccessPoint ap(module, false);
    f.dm->Targets().CurrentAccessPoint = &ap;
    f.dm->Module().AP = &ap;

    // Found in Tarkal, while the protocol module was left in Modbus by an earlier scan.
    TDeviceProps device(0x21, 7, 0, 0, 4, "ORN-DI-BUS", 10, 0, 0, timeoutBefore, 0,
                        static_cast<uint8_t>(byteOrderBefore));
    f.dm->ReadOptionalSettings(device);
    QCOMPARE(int(device.ByteOrder), byteOrderAfter);
    QCOMPARE(device.ResponseTimeout, timeoutAfter);
    const std::vector<int> properties = AskedProperties(module);
    // Each property asked once per attempt: a silent module is asked as often as the tries allow.
    QList<int> distinct;
    for (int property : properties)
        if (!distinct.contains(property))
            distinct << property;
    QCOMPARE(distinct, asked);
    QCOMPARE(f.dm->Module().TransferProtocol, TTransferProtocol::tpTarkal);
}

QTEST_GUILESS_MAIN(TDmTest)
#include "dm_test.moc"
