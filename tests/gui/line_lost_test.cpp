// The application's line going away under the connected main window: the emulator's virtual line is
// hung up (its pty closed and its link removed, as a pulled adapter's device node goes), the loss is
// named in the State panel, the found devices are shown as not reachable, a window that polls stops
// and says why, and with "Reconnect when the port returns" the port is waited for and opened again.
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <string>

#include "app/connection_view.h"
#include "app/test_connection_dlg.h"
#include "localization/main_unit_language.h"
#include "localization/udp_port_language.h"
#include "registry/bus_scan.h"
#include "registry/udp_discovery.h"
#include "tests/support/udp_gateway.h"
#include "tests/gui/support/emulated_line.h"

using namespace zevo;

namespace {

// COM4 of the scratch folder; an ORN-AIK8-BUS at address 1 answering Modbus RTU.
constexpr uint16_t Port = 4;
constexpr uint8_t Modbus = 1;
// How long the window may take to notice a hang-up, a port that came back (looked for every half
// second) or a poll: generous, for a loaded machine.
constexpr int SettleMs = 5000;

struct TFixture : test::TEmulatedLine {
    explicit TFixture(bool reconnect) : TEmulatedLine("zevo-line-lost")
    {
        StartEmulator(Port, Modbus, {test::ModelCodeOf("ORN-AIK8-BUS")});
        options.AccessPoints()->ComPortAPOptions()->SetReconnect(reconnect);
        OpenApplication(Port);
        form->show();
        form->ConnectBtnClick();
        Scan(Modbus);
    }
    QString State() const { return form->ConnectionView().Panel(5)->text(); }
    QString Cause() const { return form->ConnectionView().Panel(6)->text(); }
    // The emulator's side of the line goes: the pty closes and its link ports/COM4 is removed.
    void HangUp() { emulator->SetActive(false); }
    void ComeBack() { emulator->SetActive(true); }
    bool RowsGrey() const
    {
        const QColor grey = form->palette().color(QPalette::Disabled, QPalette::Text);
        for (int column = 0; column < form->DeviceList->columnCount(); ++column)
            if (form->DeviceList->item(0, column)->foreground().color() != grey) return false;
        return true;
    }
    // One read of the module's serial number through the data module's protocol module.
    bool ReadModule()
    {
        int32_t value = 0;
        dm->Module().Address = 1;
        dm->Module().TransferProtocol = TTransferProtocol::tpModbus;
        return dm->Module().ReadInteger(1, 0, value);
    }
};

}  // namespace

class TLineLostTest : public QObject {
    Q_OBJECT

private slots:
    void init() { AppLanguage().SetLanguage(lidEnglish); }
    void cleanup() { AppLanguage().SetLanguage(lidEnglish); }
    void lostPortIsNamedAndTheDevicesAreNotReachable_data();
    void lostPortIsNamedAndTheDevicesAreNotReachable();
    void aPollingWindowStopsAndSaysWhy();
    void reconnectWaitsForThePortAndGoesOn();
    void disconnectEndsTheWait();
    void refusedGatewayIsNamedUntilItAnswers();
};

void TLineLostTest::lostPortIsNamedAndTheDevicesAreNotReachable_data()
{
    QTest::addColumn<bool>("underAnExchange");
    // Nothing asked of the line when it goes: the window notices by itself.
    QTest::newRow("idle") << false;
    // A request finds it gone first.
    QTest::newRow("under an exchange") << true;
}

void TLineLostTest::lostPortIsNamedAndTheDevicesAreNotReachable()
{
    QFETCH(bool, underAnExchange);
    TFixture f(false);
    QVERIFY(f.form->IsConnected());
    QCOMPARE(f.form->DeviceList->rowCount(), 1);
    QCOMPARE(f.State(), QString("Connected"));
    QVERIFY(!f.RowsGrey());

    f.HangUp();
    if (underAnExchange) {
        QVERIFY(!f.ReadModule());
        QVERIFY2(QString::fromStdString(f.dm->ExchangeWatch().Cause()).startsWith("port lost: "),
                 qPrintable(QString::fromStdString(f.dm->ExchangeWatch().Cause())));
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.State(), QString("Port lost"), SettleMs);
    // Beside it, which port and the port's own words.
    QVERIFY2(f.Cause().startsWith("COM4: hung up"), qPrintable(f.Cause()));
    // The lost descriptor is let go, and the connection is over: the button is up, the settings
    // may be changed, nothing that talks to a module can start.
    QVERIFY(!f.dm->Bus().PortOpened());
    QVERIFY(!f.form->IsConnected());
    QVERIFY(!f.form->ConnectBtn->isChecked());
    QVERIFY(f.form->btnAP->isEnabled());
    QVERIFY(!f.form->actFindDevices->isEnabled());
    QVERIFY(!f.form->actOscilloscope->isEnabled());
    // The devices found stay listed, grey, and say why.
    QCOMPARE(f.form->DeviceList->rowCount(), 1);
    QVERIFY(f.RowsGrey());
    QVERIFY2(f.form->DeviceList->item(0, 0)->toolTip() == "port lost: " + f.Cause(),
             qPrintable(f.form->DeviceList->item(0, 0)->toolTip()));
    // Not a silent module: no message box, no "no reply".
    QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join('|')));
    QVERIFY(!f.ReadModule());
    QVERIFY(QString::fromStdString(f.dm->ExchangeWatch().Cause()).startsWith("port lost: "));

    // Connecting again, once the line is there, starts afresh.
    f.ComeBack();
    f.form->ConnectBtnClick();
    QVERIFY(f.form->IsConnected());
    QCOMPARE(f.State(), QString("Connected"));
    QCOMPARE(f.Cause(), QString());
    QVERIFY(f.ReadModule());
}

void TLineLostTest::aPollingWindowStopsAndSaysWhy()
{
    TFixture f(false);
    TTestConnectionChannelDlg window(*f.dm, f.form.get());
    window.show();
    window.DeviceList->selectRow(0);
    // Settles for half a second, then tests the module every 50 ms.
    QTRY_VERIFY_WITH_TIMEOUT(window.DeviceList->item(0, 2)->text().toInt() >= 2, SettleMs);
    QVERIFY(window.StatusLb->isHidden());

    f.HangUp();
    QTRY_VERIFY_WITH_TIMEOUT(window.StatusLb->isVisible(), SettleMs);
    const QString status = window.StatusLb->text();
    QVERIFY2(status.startsWith("Stopped: the line is down (port lost: ") && status.contains("COM4"), qPrintable(status));
    // No request goes out any more: the counts stand still.
    const QString transactions = window.DeviceList->item(0, 2)->text();
    QTest::qWait(300);
    QCOMPARE(window.DeviceList->item(0, 2)->text(), transactions);
}

void TLineLostTest::reconnectWaitsForThePortAndGoesOn()
{
    TFixture f(true);
    f.HangUp();
    QTRY_COMPARE_WITH_TIMEOUT(f.State(), QString("Waiting for the port"), SettleMs);
    QVERIFY2(f.Cause().startsWith("COM4: hung up"), qPrintable(f.Cause()));
    // Held, not open: the button stays down (it ends the wait), the devices are not reachable.
    QVERIFY(f.form->ConnectBtn->isChecked());
    QVERIFY(!f.form->btnAP->isEnabled());
    QVERIFY(!f.form->IsConnected());
    QVERIFY(!f.form->actFindDevices->isEnabled());
    QVERIFY(f.RowsGrey());
    QCOMPARE(f.form->DeviceList->item(0, 0)->toolTip(), "Waiting for the port (port lost: " + f.Cause() + ")");
    QVERIFY(f.form->ComConnection().AwaitingLine());
    // Nothing is opened while the port is not there.
    QTest::qWait(1200);
    QVERIFY(!f.dm->Bus().PortOpened());
    QCOMPARE(f.State(), QString("Waiting for the port"));

    // The line is published again: opened within a look or two, and the found devices answer.
    f.ComeBack();
    QTRY_COMPARE_WITH_TIMEOUT(f.State(), QString("Connected"), SettleMs);
    QVERIFY(f.form->IsConnected());
    QCOMPARE(f.Cause(), QString());
    QVERIFY(!f.RowsGrey());
    QCOMPARE(f.form->DeviceList->rowCount(), 1);
    QVERIFY(f.form->actFindDevices->isEnabled());
    QVERIFY(f.ReadModule());
    QVERIFY(f.messages.isEmpty());

    // Lost a second time, it is waited for again.
    f.HangUp();
    QTRY_COMPARE_WITH_TIMEOUT(f.State(), QString("Waiting for the port"), SettleMs);
    f.ComeBack();
    QTRY_COMPARE_WITH_TIMEOUT(f.State(), QString("Connected"), SettleMs);
}

void TLineLostTest::disconnectEndsTheWait()
{
    TFixture f(true);
    f.HangUp();
    QTRY_VERIFY_WITH_TIMEOUT(f.form->ComConnection().AwaitingLine(), SettleMs);
    f.form->ConnectBtnClick();
    QVERIFY(!f.form->ComConnection().AwaitingLine());
    QCOMPARE(f.State(), QString("Disconnected"));
    QCOMPARE(f.Cause(), QString());
    QVERIFY(!f.form->ConnectBtn->isChecked());
    QVERIFY(f.RowsGrey());
    QCOMPARE(f.form->DeviceList->item(0, 0)->toolTip(), QString("Disconnected"));
    // The port that comes back now is not opened behind the user's back.
    f.ComeBack();
    QTest::qWait(1200);
    QVERIFY(!f.dm->Bus().PortOpened());
}

void TLineLostTest::refusedGatewayIsNamedUntilItAnswers()
{
    // A gateway whose port is closed: the first datagram is refused by the system (ICMP).
    test::TEmulatedLine app("zevo-line-refused");
    const uint16_t closed = test::FreeUdpPort();
    TUdpPortAPOptions& udp = *app.options.AccessPoints()->UdpPortAPOptions();
    udp.SetHost("127.0.0.1");
    udp.SetRemoutePort(closed);
    udp.SetUseLocalPort(false);
    udp.SetTimeout(500);
    app.OpenApplication(Port);
    TMainForm& form = *app.form;
    form.show();
    form.UdpPortClick();
    form.ConnectBtnClick();
    QVERIFY(form.IsConnected());
    TFoundDevice found;
    found.Address = 1;
    found.ModelWord = 1;
    found.SerialNumber = 2048;
    form.UdpConnection().Scan().OnDeviceFound(found);
    QCOMPARE(form.DeviceList->rowCount(), 1);
    QCOMPARE(form.ConnectionView().Panel(6)->text(), QString::fromStdString(UdpPortLanguage().Current().Connected));

    int32_t value = 0;
    app.dm->Module().Address = 1;
    QVERIFY(!app.dm->Module().ReadInteger(1, 0, value));
    const QString refused = "Error connection: cannot reach 127.0.0.1:" + QString::number(closed);
    QTRY_VERIFY_WITH_TIMEOUT(form.ConnectionView().Panel(6)->text().startsWith(refused), SettleMs);
    QVERIFY(form.LineDown());
    // The socket stays open (the next datagram may be answered), the devices are not reachable.
    QVERIFY(form.IsConnected());
    const QColor grey = form.palette().color(QPalette::Disabled, QPalette::Text);
    QCOMPARE(form.DeviceList->item(0, 0)->foreground().color(), grey);
    QVERIFY(form.DeviceList->item(0, 0)->toolTip().contains(refused));
    QVERIFY(QString::fromStdString(app.dm->ExchangeWatch().Explain("Serial number reading error!"))
                .startsWith("Serial number reading error! (" + refused));
    QVERIFY(app.messages.isEmpty());

    // The gateway answers again (here: a gateway at another port stands in for it): the line is back.
    test::TModuleBus modules(true);
    modules.Add(1).SetValue(0, 1, 2048);
    test::TUdpGateway gateway(modules);
    QVERIFY(gateway.Ok());
    gateway.StartThread();
    app.dm->UdpClient().SetPort(gateway.Port());
    app.dm->Module().TransferProtocol = TTransferProtocol::tpModbus;
    QVERIFY(app.dm->Module().ReadInteger(1, 0, value));
    QCOMPARE(value, 2048);
    QTRY_VERIFY_WITH_TIMEOUT(!form.LineDown(), SettleMs);
    QCOMPARE(form.ConnectionView().Panel(6)->text(), QString::fromStdString(UdpPortLanguage().Current().Connected));
    QVERIFY(form.DeviceList->item(0, 0)->foreground().color() != grey);
    QVERIFY(app.dm->ExchangeWatch().Cause().empty());
    app.dm->UdpClient().SetPort(closed);

    // Refused again, disconnecting ends it; the next connection starts clean.
    QVERIFY(!app.dm->Module().ReadInteger(1, 0, value));
    QTRY_VERIFY_WITH_TIMEOUT(form.LineDown(), SettleMs);
    form.ConnectBtnClick();
    QVERIFY(!form.LineDown());
    form.ConnectBtnClick();
    QVERIFY(!form.LineDown());
    QCOMPARE(form.ConnectionView().Panel(6)->text(), QString::fromStdString(UdpPortLanguage().Current().Connected));
    form.ConnectBtnClick();
}

QTEST_MAIN(TLineLostTest)
#include "line_lost_test.moc"
