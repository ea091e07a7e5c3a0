// The traffic window beside the rest of the application on emulated lines: it takes clicks and
// scrolls while a channel window is open, it pairs the application's own exchanges on a real bus,
// and it listens to a tap of a bus where another master talks to an emulated module.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/channels/do_channel_form.h"
#include "app/channels/install_channel_windows.h"
#include "app/connection_view.h"
#include "app/monitor/install_traffic_window.h"
#include "app/monitor/traffic_dlg.h"
#include "platform/virtual_line.h"
#include "protocol/buffer.h"
#include "protocol/reply_rules.h"
#include "tests/gui/channels/channel_fixture.h"
#include "tests/support/line_tap.h"
#include "tests/support/process.h"
#include "tests/support/raw_line.h"

using namespace zevo;
using TBytes = std::vector<uint8_t>;

namespace {

constexpr uint16_t FirstOutput = 1;

TBytes Rtu(TBytes bytes)
{
    const std::size_t n = bytes.size();
    bytes.resize(n + 2);
    PutCrc16(bytes.data(), n);
    return bytes;
}

TBytes ModbusRead(uint8_t address, uint16_t start)
{
    return Rtu({address, 0x03, static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start), 0x00, 0x02});
}

// A click at a point of a widget, handed to its top-level window as the window system hands it.
void Click(QWidget& widget, QPoint at)
{
    QWidget* top = widget.window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget.mapTo(top, at));
}

QString Note(TTrafficDlg& window, int index)
{
    const TTrafficRow* row = window.Monitor().RowOf(index);
    return row ? QString::fromStdString(row->Note) : QStringLiteral("<none>");
}

}  // namespace

class TTrafficLiveTest : public QObject {
    Q_OBJECT

private slots:
    void init() { AppLanguage().SetLanguage(lidEnglish); }
    void usableWhileAChannelWindowIsOpen();
    void pairsTheApplicationsOwnExchanges_data();
    void pairsTheApplicationsOwnExchanges();
    void listensToATapOfAnEmulatedBus();
    void listeningStopsAndNamesAPortItCannotOpen();
};

void TTrafficLiveTest::usableWhileAChannelWindowIsOpen()
{
    test::TChannelFixture f;
    QVERIFY(f.Ready());
    InstallChannelWindows(*f.form, *f.dm);
    InstallTrafficWindow(*f.form, *f.dm);
    auto* traffic = qobject_cast<TTrafficDlg*>(f.form->TrafficWindow());
    QVERIFY(traffic != nullptr);
    // Enough rows to scroll.
    const TBytes frame = ModbusRead(1, 0);
    for (int i = 0; i < 300; ++i) traffic->AddFrame(0, frame.data(), static_cast<uint16_t>(frame.size()), 46000.5);
    traffic->FlushRows();
    f.form->show();
    traffic->show();
    QVERIFY(QTest::qWaitForWindowExposed(traffic));
    // A button of the main form, to see that the channel window does hold what it opens over.
    int mainClicks = 0;
    auto* probe = new QPushButton(QStringLiteral("probe"), f.form.get());
    probe->show();
    connect(probe, &QPushButton::clicked, [&mainClicks] { ++mainClicks; });

    TDeviceProps& device = f.Choose(test::DoAddress, test::DoType);
    bool checked = false;
    int scrolledTo = 0;
    int chosenRow = -1;
    bool modal = false;
    test::WhenShown([] { return qobject_cast<TORN_DO_ChannelForm*>(QApplication::activeModalWidget()); },
                    [&] {
                        auto* channel = qobject_cast<TORN_DO_ChannelForm*>(QApplication::activeModalWidget());
                        modal = channel->isModal() && channel->windowModality() == Qt::WindowModal;
                        // Clicks as the window system delivers them (through the window, where a
                        // modal window holds what it blocks): a row of the traffic list is chosen.
                        // The number column: on the test's 800-pixel screen the window fits it by
                        // leaving the list little more than that column beside the byte grid.
                        const QRect cell = traffic->PackageList->visualRect(traffic->PackageList->model()->index(3, 0));
                        Click(*traffic->PackageList->viewport(), cell.center());
                        chosenRow = traffic->PackageList->currentIndex().row();
                        // A click under the scroll bar's handle pages down.
                        QScrollBar* bar = traffic->PackageList->verticalScrollBar();
                        Click(*bar, QPoint(bar->width() / 2, bar->height() - 24));
                        scrolledTo = bar->value();
                        Click(*probe, probe->rect().center());
                        checked = true;
                        channel->CloseBtn->click();
                    });
    f.form->Windows.ChannelWindows.at("TORN_DO_ChannelForm")(
        TChannelWindowContext{*f.dm, device, f.Module(), FirstOutput, 6, f.form.get()});
    QVERIFY(checked);
    QCOMPARE(chosenRow, 3);
    QCOMPARE(traffic->ShownItem(), traffic->ItemOfRow(3));
    QVERIFY2(scrolledTo > 0, qPrintable(QString::number(scrolledTo)));
    QVERIFY(modal);
    // The main form stayed held while the channel window was open; free again now.
    QCOMPARE(mainClicks, 0);
    Click(*probe, probe->rect().center());
    QCOMPARE(mainClicks, 1);
}

void TTrafficLiveTest::pairsTheApplicationsOwnExchanges_data()
{
    QTest::addColumn<int>("protocol");
    QTest::newRow("tarkal") << 0;
    QTest::newRow("modbus") << 1;
}

void TTrafficLiveTest::pairsTheApplicationsOwnExchanges()
{
    QFETCH(int, protocol);
    test::TChannelFixture f(static_cast<uint8_t>(protocol));
    QVERIFY(f.Ready());
    InstallTrafficWindow(*f.form, *f.dm);
    auto* traffic = qobject_cast<TTrafficDlg*>(f.form->TrafficWindow());
    // The connection was open before the window was made: it is told so as a connection tells it.
    f.form->ConnectionView().SetTrafficCapture(true, "COM7");
    traffic->show();
    QVERIFY(traffic->Monitor().Capturing());
    TAccessPoint& ap = f.dm->ComAccessPoint();
    const auto exchange = [&ap, protocol](uint8_t address) {
        if (protocol == 1) {
            const TBytes request = ModbusRead(address, 0);
            uint8_t reply[9] = {};
            const TModbusReplyRule rule(request.data(), request.size(), sizeof reply);
            return ap.SendReceive(request.data(), request.size(), sizeof reply, reply, rule);
        }
        TBuffer request;
        request.SetAddress(address);
        PutCrc16(request.Frame, 9);
        uint8_t reply[TBuffer::FrameSize] = {};
        const TTarkalReplyRule rule(request.Frame);
        return ap.SendReceive(request.Frame, TBuffer::FrameSize, TBuffer::FrameSize, reply, rule);
    };
    QVERIFY(exchange(test::DoAddress));
    QVERIFY(!exchange(test::SilentAddress));
    traffic->FlushRows();
    const int tries = ap.TryCount();
    QCOMPARE(traffic->Monitor().Container().Count(), 2 + tries);
    // The reply time of a module on the line is a time, and the reply says whose it is.
    const QString replyMs = QString::fromStdString(traffic->Monitor().RowOf(0)->ReplyMs);
    bool number = false;
    QVERIFY(replyMs.toDouble(&number) >= 0 && number);
    QCOMPARE(Note(*traffic, 0), QString());
    QCOMPARE(Note(*traffic, 1), QString("Reply to #0"));
    for (int i = 2; i < 2 + tries; ++i) QCOMPARE(Note(*traffic, i), QString("No reply"));
    traffic->close();
}

void TTrafficLiveTest::listensToATapOfAnEmulatedBus()
{
    test::TEmulatedLine line("zevo-traffic-listen");
    const int model = test::ModelCodeOf("ORN-AIK-BUS");
    QVERIFY(model >= 0);
    line.StartEmulator(7, 1, {model});
    QVERIFY(line.emulator->Active());
    test::TLineTap tap("COM7", 9600);
    QVERIFY2(tap.Ok(), tap.LastError().c_str());

    TTrafficDlg traffic;
    QStringList messages;
    traffic.ShowMessage = [&messages](const QString& text) { messages << text; };
    TFakeClock unused;
    auto dock = std::make_unique<TTrafficAttachDockDM>(traffic.Monitor(), unused);
    dock->LoadProfiles(test::SourceDir());
    traffic.SetAttachDock(std::move(dock));
    traffic.show();
    TListenSettings settings;
    settings.Port = tap.TapPath();
    settings.Protocol = TListenProtocol::lpModbus;
    settings.TimeoutMs = 500;
    QVERIFY(traffic.StartListening(settings));
    QVERIFY(traffic.Listening());
    QVERIFY(traffic.actListen->isChecked());
    QVERIFY(!traffic.actCapture->isEnabled());
    QVERIFY(traffic.ListenStatus->text().startsWith("Listening on " + QString::fromStdString(tap.TapPath())));

    // Another master: the model word, the serial number, a module that is not there, a reply
    // damaged on the way, and a reply-shaped frame that answers nothing.
    std::atomic<bool> done{false};
    std::string failure;
    std::thread master([&] {
        test::TRawLine raw;
        if (!raw.Open(tap.MasterPath())) {
            failure = raw.LastError();
            done = true;
            return;
        }
        const TBytes modelWord = raw.Ask(ModbusRead(1, 0), 9, 5000);
        if (modelWord.size() != 9) failure = "no model word";
        raw.Ask(ModbusRead(1, 2), 9, 5000);
        raw.Ask(ModbusRead(9, 0), 9, 900);
        tap.DamageNextReply();
        raw.Ask(ModbusRead(1, 2), 9, 5000);
        if (modelWord.size() == 9) raw.Send(modelWord);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 30000);
    master.join();
    QVERIFY2(failure.empty(), failure.c_str());
    QTRY_COMPARE_WITH_TIMEOUT(traffic.Monitor().Container().Count(), 8, 10000);
    traffic.FlushRows();
    TTrafficMonitor& monitor = traffic.Monitor();
    const QStringList notes = {"", "Reply to #0", "", "Reply to #2", "No reply", "Bad checksum",
                               "Reply to #5; Bad checksum", "Stray reply"};
    for (int i = 0; i < notes.size(); ++i) QCOMPARE(Note(traffic, i), notes[i]);
    for (int request : {0, 2, 5}) {
        bool number = false;
        QString::fromStdString(monitor.RowOf(request)->ReplyMs).toDouble(&number);
        QVERIFY2(number, qPrintable(QString::number(request)));
    }
    QCOMPARE(QString::fromStdString(monitor.RowOf(4)->ReplyMs), QString());
    // The serial number's request names what it reads in the profile of the model its master
    // learnt at that address, and only there.
    traffic.PackageList->selectRow(traffic.ListedRows() - 1 - 2);
    QCOMPARE(traffic.ShownItem(), monitor.Container().Items(2));
    QCOMPARE(traffic.ContextList->rowCount(), 1);
    QCOMPARE(traffic.ContextList->item(0, TTrafficDlg::colDevice)->text(), QString("ORN-AIK-BUS"));

    // The line goes away under it: said in the window, listening ends.
    tap.HangUpTap();
    QTRY_VERIFY_WITH_TIMEOUT(!traffic.Listening(), 10000);
    QVERIFY2(traffic.ListenStatus->text().startsWith("Line lost: "), qPrintable(traffic.ListenStatus->text()));
    QVERIFY(!traffic.actListen->isChecked());
    QVERIFY(messages.isEmpty());
}

void TTrafficLiveTest::listeningStopsAndNamesAPortItCannotOpen()
{
    TTrafficDlg traffic;
    QStringList messages;
    traffic.ShowMessage = [&messages](const QString& text) { messages << text; };
    // Cancelled in the dialog: nothing happens.
    traffic.ChooseListenSettings = [](const TListenSettings&) { return std::optional<TListenSettings>(); };
    traffic.actListen->trigger();
    QVERIFY(!traffic.Listening());
    QVERIFY(!traffic.actListen->isChecked());

    TListenSettings settings;
    settings.Port = "/nonexistent/ttyZZ9";
    traffic.ChooseListenSettings = [&settings](const TListenSettings&) { return std::optional(settings); };
    traffic.actListen->trigger();
    QVERIFY(!traffic.Listening());
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith("Cannot listen: ") && messages[0].contains("/nonexistent/ttyZZ9"),
             qPrintable(messages[0]));
    QCOMPARE(traffic.ListenStatus->text(), messages[0]);

    TVirtualLine line;
    QVERIFY(line.Ok());
    settings.Port = line.SlavePath();
    traffic.actListen->trigger();
    QVERIFY(traffic.Listening());
    QCOMPARE(traffic.actListen->text(), QString("Stop listening"));
    // Listening is one source, the connection's capture the other: one at a time.
    traffic.SetCapturePermitted(true);
    QVERIFY(!traffic.actCapture->isEnabled());
    QVERIFY(!traffic.actLoadTraffic->isEnabled());
    traffic.actListen->trigger();
    QVERIFY(!traffic.Listening());
    QVERIFY(traffic.ListenStatus->text().startsWith("Listening stopped"));
    QVERIFY(traffic.actCapture->isEnabled());
    // The dialog starts from the line used last.
    QCOMPARE(traffic.LastListenSettings.Port, line.SlavePath());
    // In Ukrainian.
    AppLanguage().SetLanguage(lidUkrainian);
    QCOMPARE(traffic.actListen->text(), QString::fromUtf8("Прослухати лінію..."));
    QVERIFY(traffic.ListenStatus->text().startsWith(QString::fromUtf8("Прослуховування зупинено")));
    AppLanguage().SetLanguage(lidEnglish);
}

QTEST_MAIN(TTrafficLiveTest)
#include "traffic_live_test.moc"
