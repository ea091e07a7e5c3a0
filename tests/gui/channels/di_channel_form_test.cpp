// The discrete input window against the emulator on a virtual line: the state texts for the
// emulated contact (closed, open, line break), polling only while running, the response time
// (written and read back, refused while running and in emulation mode, a failed write put back),
// closing while running, the generator button in emulation mode, the device type check, and the
// message of an input or output window that cannot open, standing over the device window.
#include <QApplication>
#include <QDialog>
#include <QLCDNumber>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>

#include "app/channels/di_channel_form.h"
#include "app/channels/do_channel_form.h"
#include "app/channels/install_channel_windows.h"
#include "app/virtual_tools_forms.h"
#include "app/channels/state_picture.h"
#include "devices/discrete_channels.h"
#include "localization/app_localization.h"
#include "tests/gui/channels/channel_fixture.h"

using namespace zevo;
using test::TChannelFixture;

namespace {

// Input 1 of the ORN-DI-BUS: object position 0, protocol object 1.
constexpr uint16_t FirstInput = 0;
constexpr uint8_t FirstInputObject = 1;

struct TOpenedWindow {
    explicit TOpenedWindow(TChannelFixture& f, uint16_t type = test::DiType) : window(*f.dm)
    {
        window.ShowMessage = [this](const QString& text) { messages << text; };
        TDeviceProps& device = f.Choose(test::DiAddress, type);
        opened = window.Prepare(device, f.Module(), FirstInput);
        if (opened)
            window.show();
    }
    ~TOpenedWindow() { window.Finish(); }
    TORN_DI_ChannelForm window;
    QStringList messages;
    bool opened = false;
};

}  // namespace

class TDIChannelFormTest : public QObject {
    Q_OBJECT

private slots:
    void init() { AppLanguage().SetLanguage(lidEnglish); }
    void cleanup() { AppLanguage().SetLanguage(lidEnglish); }

    void opensWithCaptionsAndResponseTime();
    void contactText_data();
    void contactText();
    void pollsOnlyWhileRunning();
    void responseTime();
    void responseTimeWriteFailure();
    void closingWhileRunningStops();
    void generatorButtonInEmulationMode();
    void generatorLendsTheRemoteContact();
    void failuresSayWhy_data();
    void failuresSayWhy();
    void openFailureStandsOverTheDeviceWindow_data();
    void openFailureStandsOverTheDeviceWindow();
    void otherDeviceTypesShowNothing_data();
    void otherDeviceTypesShowNothing();
};

void TDIChannelFormTest::opensWithCaptionsAndResponseTime()
{
    TChannelFixture f;
    QVERIFY(f.Ready());
    TOpenedWindow w(f);
    QVERIFY(w.opened);
    QCOMPARE(w.window.windowTitle(), QStringLiteral("Module: ORN-DI-BUS.Channel №1"));
    QCOMPARE(w.window.AddressLb->text(), QStringLiteral("0x02"));
    QCOMPARE(w.window.RateLb->text(), QStringLiteral("br9600"));
    QCOMPARE(w.window.StartBtn->text(), QStringLiteral("Start"));
    QCOMPARE(w.window.CloseBtn->text(), QStringLiteral("Close"));
    QCOMPARE(w.window.TimeResponseBtn->text(), QStringLiteral("..."));
    QCOMPARE(w.window.TimeResponseLb->intValue(), 0);
    // The emulated contact starts open.
    QCOMPARE(w.window.StatusLb->text(), QStringLiteral("Contact opened"));
    QVERIFY(w.window.Polling());
    QVERIFY(!w.window.Running());
    QVERIFY(w.messages.isEmpty());

    AppLanguage().SetLanguage(lidUkrainian);
    QCOMPARE(w.window.StatusLb->text(), QStringLiteral("Контакт розімкнений"));
    QCOMPARE(w.window.windowTitle(), QStringLiteral("Модуль: ORN-DI-BUS.Канал №1"));
    QCOMPARE(w.window.StartBtn->text(), QStringLiteral("Старт"));
}

void TDIChannelFormTest::contactText_data()
{
    // The remote contact's voltages: 0.1 V closed, 1.1 V open, 2.1 V line break.
    QTest::addColumn<float>("volts");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("on");
    QTest::newRow("state 1") << 0.1f << 1 << "Contact closed" << true;
    QTest::newRow("state 0") << 1.1f << 0 << "Contact opened" << false;
    QTest::newRow("state 2") << 2.1f << 2 << "Contact opened" << false;
}

void TDIChannelFormTest::contactText()
{
    QFETCH(float, volts);
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(bool, on);
    TChannelFixture f;
    QVERIFY(f.Ready());
    TOpenedWindow w(f);
    QVERIFY(w.opened);
    // From the other state first, so that the display has to change.
    f.VirtualChannel(test::DiAddress, FirstInputObject)->SetInput(on ? 1.1f : 0.1f);
    w.window.ShowState();
    QCOMPARE(w.window.StatePicture->On(), !on);

    f.VirtualChannel(test::DiAddress, FirstInputObject)->SetInput(volts);
    w.window.ShowState();
    QCOMPARE(w.window.Channel()->State(), state);
    QCOMPARE(w.window.StatusLb->text(), text);
    QCOMPARE(w.window.StatePicture->On(), on);
    QVERIFY(w.window.StatusLb->isVisible());
    QCOMPARE(w.window.StatusLb->palette().color(QPalette::WindowText), QColor(0, 0, 255));

    // A module that does not answer leaves the display as it was.
    f.emulator->ClearDevices();
    w.window.ShowState();
    QCOMPARE(w.window.StatusLb->text(), text);
    QCOMPARE(w.window.StatePicture->On(), on);
}

void TDIChannelFormTest::pollsOnlyWhileRunning()
{
    TChannelFixture f;
    QVERIFY(f.Ready());
    TOpenedWindow w(f);
    QVERIFY(w.opened);
    TCustomVirtualChannel* input = f.VirtualChannel(test::DiAddress, FirstInputObject);
    input->SetInput(0.1f);
    // Stopped: the timer's tick reads nothing.
    const size_t before = f.requests.size();
    w.window.TimerTimer();
    QCOMPARE(f.requests.size(), before);
    QCOMPARE(w.window.StatusLb->text(), QStringLiteral("Contact opened"));

    w.window.StartBtn->click();
    QVERIFY(w.window.Running());
    QCOMPARE(w.window.StartBtn->text(), QStringLiteral("Stop"));
    QCOMPARE(w.window.StartBtn->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
    QVERIFY(!w.window.TimeResponseBtn->isEnabled());
    // The window's own 500 ms timer now follows the contact.
    QTRY_COMPARE_WITH_TIMEOUT(w.window.StatusLb->text(), QStringLiteral("Contact closed"), 20000);
    input->SetInput(2.1f);
    QTRY_COMPARE_WITH_TIMEOUT(w.window.StatusLb->text(), QStringLiteral("Contact opened"), 20000);

    w.window.StartBtn->click();
    QVERIFY(!w.window.Running());
    QCOMPARE(w.window.StartBtn->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
    QVERIFY(w.window.TimeResponseBtn->isEnabled());
}

void TDIChannelFormTest::responseTime()
{
    TChannelFixture f;
    QVERIFY(f.Ready());
    TOpenedWindow w(f);
    QVERIFY(w.opened);
    int offered = -1;
    QStringList seen;
    w.window.RunTimeResponseDialog = [&](TTimeResponseForm& dialog) {
        offered = dialog.Value();
        dialog.TimeBar->setValue(250);
        seen << dialog.windowTitle() << dialog.CaptionLb->text() << QString::number(dialog.TimeBar->maximum())
             << dialog.ValueLb->text();
        return true;
    };
    w.window.TimeResponseBtn->click();
    QCOMPARE(offered, 0);
    QCOMPARE(seen, (QStringList{"Response time, ms", "Response time, ms (0-5000)", "5000", "250"}));
    QVERIFY(w.messages.isEmpty());
    QCOMPARE(w.window.TimeResponseLb->intValue(), 250);
    // Read back from the module.
    w.window.Channel()->SetTimeResponse(0);
    std::string message;
    QVERIFY(w.window.Channel()->ReadParameters(7, message));
    QCOMPARE(w.window.Channel()->TimeResponse(), 250);

    // Closed with Close: nothing is written.
    w.window.RunTimeResponseDialog = [](TTimeResponseForm& dialog) {
        dialog.TimeBar->setValue(1000);
        return false;
    };
    w.window.TimeResponseBtn->click();
    QCOMPARE(w.window.TimeResponseLb->intValue(), 250);

    // Neither while running nor in emulation mode is the dialog opened.
    int asked = 0;
    w.window.RunTimeResponseDialog = [&](TTimeResponseForm&) {
        ++asked;
        return true;
    };
    w.window.StartBtnClick();
    w.window.TimeResponseBtnClick();
    w.window.StartBtnClick();
    f.dm->EmulatorActive = true;
    w.window.TimeResponseBtnClick();
    QCOMPARE(asked, 0);
}

void TDIChannelFormTest::responseTimeWriteFailure()
{
    TChannelFixture f;
    QVERIFY(f.Ready());
    TOpenedWindow w(f);
    QVERIFY(w.opened);
    w.window.RunTimeResponseDialog = [](TTimeResponseForm& dialog) {
        dialog.TimeBar->setValue(700);
        return true;
    };
    f.emulator->ClearDevices();
    w.window.TimeResponseBtn->click();
    // The channel's text and what the line did.
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].startsWith("Time response recording error! (no reply from address 0x02 after "),
             qPrintable(w.messages[0]));
    QCOMPARE(w.window.Channel()->TimeResponse(), 0);
    QCOMPARE(w.window.TimeResponseLb->intValue(), 0);
}

void TDIChannelFormTest::closingWhileRunningStops()
{
    TChannelFixture f;
    QVERIFY(f.Ready());
    TOpenedWindow w(f);
    QVERIFY(w.opened);
    w.window.StartBtn->click();
    // The title bar, Escape and Close all stop first and keep the window.
    QVERIFY(!w.window.close());
    QVERIFY(w.window.isVisible());
    QVERIFY(!w.window.Running());
    w.window.StartBtn->click();
    w.window.CloseBtn->click();
    QVERIFY(w.window.isVisible());
    QVERIFY(!w.window.Running());
    QVERIFY(w.window.Polling());

    w.window.CloseBtn->click();
    QVERIFY(!w.window.isVisible());
    QVERIFY(!w.window.Polling());
    QCOMPARE(w.window.result(), int(QDialog::Rejected));
}

void TDIChannelFormTest::generatorButtonInEmulationMode()
{
    TChannelFixture f;
    QVERIFY(f.Ready());
    {
        TOpenedWindow w(f);
        QVERIFY(w.opened);
        QVERIFY(!w.window.ReleBtn->isVisible());
        QVERIFY(w.window.TimeResponseBtn->isEnabled());
    }
    f.dm->EmulatorActive = true;
    TOpenedWindow w(f);
    QVERIFY(w.opened);
    QVERIFY(w.window.ReleBtn->isVisible());
    QCOMPARE(w.window.ReleBtn->text(), QStringLiteral("Generator"));
    QVERIFY(!w.window.TimeResponseBtn->isEnabled());
    // Without a remote-contact window in the build the button does nothing.
    w.window.ReleBtn->click();
    QVERIFY(!w.window.RelePicture->On());

    QWidget contact;
    w.window.RemoteContactWindow = [&] { return &contact; };
    w.window.ReleBtn->click();
    QVERIFY(contact.isVisible());
    QVERIFY(w.window.RelePicture->On());
    w.window.ReleBtn->click();
    QVERIFY(!contact.isVisible());
    QVERIFY(!w.window.RelePicture->On());
}

void TDIChannelFormTest::generatorLendsTheRemoteContact()
{
    TChannelFixture f;
    QVERIFY(f.Ready());
    f.dm->EmulatorActive = true;
    InstallChannelWindows(*f.form, *f.dm);
    TDeviceProps& device = f.Choose(test::DiAddress, test::DiType);
    TRemoteContactForm& contact = f.form->RemoteContactWindow();
    QWidget* home = contact.parentWidget();
    // While the input window runs modally the remote contact is its own window, so that the
    // modal run does not block it; afterwards it goes home and stays shown.
    bool lent = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* window = qobject_cast<TORN_DI_ChannelForm*>(QApplication::activeModalWidget());
        if (!window)
            return;
        look.stop();
        window->ReleBtn->click();
        lent = contact.isVisible() && contact.parentWidget() == window && window->RelePicture->On();
        window->CloseBtn->click();
    });
    look.start(20);
    f.form->Windows.ChannelWindows.at("TORN_DI_ChannelForm")(
        TChannelWindowContext{*f.dm, device, f.Module(), FirstInput, 4, f.form.get()});
    QVERIFY(lent);
    QCOMPARE(contact.parentWidget(), home);
    QVERIFY(contact.isVisible());
    contact.hide();
}

void TDIChannelFormTest::otherDeviceTypesShowNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("DO-BUS") << 5;
    QTest::newRow("DIDC-BUS") << 10;
    QTest::newRow("DIO-BUS") << 6;
}

void TDIChannelFormTest::otherDeviceTypesShowNothing()
{
    QFETCH(int, type);
    TChannelFixture f;
    QVERIFY(f.Ready());
    const size_t before = f.requests.size();
    TOpenedWindow w(f, static_cast<uint16_t>(type));
    QVERIFY(!w.opened);
    QVERIFY(!w.window.isVisible());
    QVERIFY(!w.window.Polling());
    QCOMPARE(f.requests.size(), before);
}

void TDIChannelFormTest::failuresSayWhy_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("stateFailure");
    QTest::addColumn<QString>("openFailure");
    QTest::newRow("English") << int{lidEnglish} << "State reading error! (no reply from address 0x02 after "
                             << "Time response reading error! (no reply from address 0x02 after ";
    // The module layer's English failure and the line's sentence, both in the window's language.
    QTest::newRow("Ukrainian") << int{lidUkrainian}
                               << QString::fromUtf8("Помилка читання стану! (немає відповіді від адреси 0x02 після ")
                               << QString::fromUtf8(
                                      "Помилка читання часу відгуку! (немає відповіді від адреси 0x02 після ");
}

void TDIChannelFormTest::failuresSayWhy()
{
    QFETCH(int, language);
    QFETCH(QString, stateFailure);
    QFETCH(QString, openFailure);
    AppLanguage().SetLanguage(language);
    TChannelFixture f;
    QVERIFY(f.Ready());
    {
        // A module that stopped answering while running: the status line names the read and the
        // line's cause, and the last state stays on screen.
        TOpenedWindow w(f);
        QVERIFY(w.opened);
        QVERIFY(!w.window.FailureLb->isVisibleTo(&w.window));
        const QString shown = w.window.StatusLb->text();
        w.window.StartBtn->click();
        f.emulator->ClearDevices();
        QTRY_VERIFY_WITH_TIMEOUT(w.window.FailureLb->isVisibleTo(&w.window), 20000);
        QVERIFY2(w.window.FailureLb->text().startsWith(stateFailure), qPrintable(w.window.FailureLb->text()));
        QCOMPARE(w.window.StatusLb->text(), shown);
        w.window.StartBtn->click();
    }
    // Opening against a silent module: the window stays closed and says why.
    TOpenedWindow w(f);
    QVERIFY(!w.opened);
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].startsWith(openFailure), qPrintable(w.messages[0]));
}

void TDIChannelFormTest::openFailureStandsOverTheDeviceWindow_data()
{
    QTest::addColumn<bool>("input");
    QTest::newRow("input window") << true;
    QTest::newRow("output window") << false;
}

void TDIChannelFormTest::openFailureStandsOverTheDeviceWindow()
{
    QFETCH(bool, input);
    TChannelFixture f;
    QVERIFY(f.Ready());
    // The device window the channel window opens from, away from the screen's corner.
    QDialog device;
    device.resize(400, 300);
    device.move(300, 200);
    device.show();
    const QRect over = device.frameGeometry();
    TDeviceProps& props = input ? f.Choose(test::DiAddress, test::DiType) : f.Choose(test::DoAddress, test::DoType);
    f.emulator->ClearDevices();
    // The window's own message box, as the user meets it.
    bool ownedByDevice = false;
    QPoint boxCentre;
    QString text;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        ownedByDevice = box->parentWidget() == &device;
        boxCentre = box->frameGeometry().center();
        text = box->text();
        box->close();
    });
    watch.start();
    bool opened = true;
    if (input) {
        TORN_DI_ChannelForm window(*f.dm, &device);
        opened = window.Prepare(props, f.Module(), FirstInput);
        window.Finish();
    } else {
        TORN_DO_ChannelForm window(*f.dm, &device);
        opened = window.Prepare(props, f.Module(), 0);
    }
    watch.stop();
    QVERIFY(!opened);
    QVERIFY2(text.contains("no reply from address"), qPrintable(text));
    QVERIFY(ownedByDevice);
    QVERIFY2(over.contains(boxCentre), qPrintable(QStringLiteral("%1,%2").arg(boxCentre.x()).arg(boxCentre.y())));
}

QTEST_MAIN(TDIChannelFormTest)
#include "di_channel_form_test.moc"
