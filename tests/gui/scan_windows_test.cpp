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
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/bus_settings_form.h"
#include "app/dm.h"
#include "app/find_devices_form.h"
#include "app/connection_view.h"
#include "app/main_form.h"
#include "app/qt_platform.h"
#include "app/udp_finding_dlg.h"
#include "app/udp_port_dlg.h"
#include "emulator/virtual_devices.h"
#include "localization/find_unit_language.h"
#include "options/admin_options.h"
#include "registry/bus_scan.h"
#include "registry/udp_discovery.h"
#include "tests/gui/support/emulated_line.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace zevo;

namespace {

// Converts the engine's std::string texts, such as record names and language-table entries, to
// QString so they can be compared with widget texts.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The emulator's modules: at address 1 and 2, serial number address + 1245.
const char* const EmulatedModels[] = {"ORN-AIK8-BUS", "ORN-AO-BUS"};
// The serial column is checked against address + SerialBase; for example, address 2 must show
// "1247".
constexpr int SerialBase = 1245;

// The emulator on a virtual line, a data module on the real serial driver pointed at it, and the
// main window connected, its messages recorded.
struct TFixture : test::TEmulatedLine {
    // The order matters: the emulator starts and announces its line before the main window
    // connects to it. The constructor does not fail when the announcement never comes; it only
    // leaves ready false, and every test checks f.ready first.
    TFixture() : TEmulatedLine("zevo-scan-windows")
    {
        // The virtual line lives in the fixture's temporary directory, so parallel fixtures get
        // separate lines.
        linePath = (dir.Path() / "line").string();
        // Both models are given in one --devices list. The ready line below expects the first at
        // address 1 and the second at address 2.
        process = std::make_unique<test::TBackgroundProcess>(std::vector<std::string>{
            test::ZevoBinary(), "emulate", "--virtual", linePath, "--protocol", "modbus", "--devices",
            std::string(EmulatedModels[0]) + "," + EmulatedModels[1]});
        // Waits for this exact line. Any difference in port path, rate, protocol or module list
        // leaves ready false instead of letting a test run against a half-started emulator.
        ready = process->WaitForLine("emulating on " + linePath + " (9600 baud, Modbus RTU): 1 " +
                                     EmulatedModels[0] + ", 2 " + EmulatedModels[1]);
        OpenApplication(2);
        // The port name must be set before ConnectBtnClick, or the connection would open whatever
        // port the options held.
        form->ComConnection().PortName = linePath;
        form->ConnectBtnClick();
    }
    // The windows go before the emulator's process.
    ~TFixture() { Close(); }
    // The fixture owns one emulator process and one main window, so copying is forbidden.
    TFixture(const TFixture&) = delete;
    TFixture& operator=(const TFixture&) = delete;

    // Opens the scan window from the main window and acts in it while it is shown modally.
    int RunScanWindow(const std::function<void(TFindDevices&)>& act)
    {
        int result = -1;
        // The single shot is queued before the modal loop starts, so it fires once the window is
        // being served, not before it exists.
        QTimer::singleShot(0, [&] {
            TFindDevices* window = form->FindDevicesWindow();
            // Message boxes go to windowMessages instead of opening, because a real box would
            // block the test inside the modal loop.
            window->ShowMessage = [this](const QString& text) { windowMessages << text; };
            act(*window);
            // Actions that accept the window, such as "Search first device", close it themselves.
            // In that case stillOpen stays false and Close is not clicked.
            if (window->isVisible()) {
                stillOpen = true;
                window->CloseBtn->click();
            }
        });
        form->actFindDevicesExecute();
        // Read only after the modal call has returned, so it is Accepted or Rejected, never the
        // initial -1.
        result = form->FindDevicesWindow()->result();
        return result;
    }
    // Writes the texts unchecked, so the bad-range rows can feed "x", "" or "256" straight into
    // the window's own validation.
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
    // Looks the emulated model up in the device register by its model code. It returns an empty
    // string when the code is not registered, which is why the tests check that the name is not
    // empty before comparing.
    QString ModelRowName(int model) const
    {
        const TDeviceRegisterRecord* record = dm->DeviceRegister().FindByCode(
            static_cast<uint16_t>(test::ModelCodeOf(EmulatedModels[model])));
        return record ? Q(record->Name) : QString();
    }

    std::string linePath;
    std::unique_ptr<test::TBackgroundProcess> process;
    bool ready = false;
    // Accumulates over every RunScanWindow call of one fixture and is never cleared.
    QStringList windowMessages;
    // Set only when an action left the window open, and never reset; a later run that closes the
    // window itself does not clear it.
    bool stillOpen = false;
};

}  // namespace

// Each slot builds its own fixture, so every test gets a fresh emulator process, data module and
// main window.
class TScanWindowsTest : public QObject {
    Q_OBJECT

private slots:
    // Some tests switch to Ukrainian, and most compare English captions, so the language is reset
    // both before and after each test.
    void init() { AppLanguage().SetLanguage(lidEnglish); }
    void cleanup() { AppLanguage().SetLanguage(lidEnglish); }

    void initialState();
    void searchAllFillsTheList();
    void searchFirstClosesWithOk();
    void badAddressRange_data();
    void badAddressRange();
    void stopEndsTheScanAtOnce();
    void windowIsServedWhileASilentModuleIsAwaited();
    void protocolAndMethodRules();
    void ukrainianTitleAtOnce();
    void udpSearchAllAndFirst();
    void busSettingsPortChoice_data();
    void busSettingsPortChoice();
    void busSettingsApplyAndCancel();
    void udpPortDialog_data();
    void udpPortDialog();
};

// Nothing is clicked here, so the window stays open, RunScanWindow closes it with Close, and the
// result must be Rejected.
void TScanWindowsTest::initialState()
{
    TFixture f;
    QVERIFY(f.ready);
    QVERIFY(f.form->IsConnected());
    f.RunScanWindow([](TFindDevices& w) {
        QCOMPARE(w.windowTitle(), QStringLiteral("Device detection"));
        QCOMPARE(w.ProtocolEdit->currentText(), QStringLiteral("Modbus RTU"));
        // The protocol box offers exactly four protocols.
        QCOMPARE(w.ProtocolEdit->count(), 4);
        QCOMPARE(w.ScanMethodEdit->currentText(), QStringLiteral("By addresses"));
        QCOMPARE(w.ParityBox->currentText(), QStringLiteral("ptNone"));
        QCOMPARE(w.StartEdit->text(), QStringLiteral("1"));
        QCOMPARE(w.StopEdit->text(), QStringLiteral("255"));
        QCOMPARE(w.CurrentAddressLbl->text(), QStringLiteral("0x00 (0)"));
        QCOMPARE(w.RateFieldEdit->title(), QStringLiteral("Speeds"));
        // For each enabled rate box, the box index is offset by 4 from the rate set's code: box 0
        // carries NameOf(4), box 1 NameOf(5), and so on.
        for (int tag = 0; tag < TBusScan::EnabledRateBoxes; ++tag)
            QCOMPARE(w.RateBoxes[static_cast<size_t>(tag)]->text(),
                     Q(TRateSet::NameOf(static_cast<uint8_t>(tag + 4))));
        // Boxes 10 and 16 are pinned to literal names, independent of the NameOf loop's range.
        QCOMPARE(w.RateBoxes[10]->text(), QStringLiteral("br153600"));
        QCOMPARE(w.RateBoxes[16]->text(), QStringLiteral("br921600"));
        // Whether each of the RateBoxCount boxes is enabled must match TBusScan::RateBoxEnabled
        // for its index.
        for (int tag = 0; tag < TBusScan::RateBoxCount; ++tag)
            QCOMPARE(w.RateBoxes[static_cast<size_t>(tag)]->isEnabled(), TBusScan::RateBoxEnabled(tag));
        QCOMPARE(w.StartOneBtn->text(), QStringLiteral("Search first device"));
        QCOMPARE(w.StartBtn->text(), QStringLiteral("Search all devices"));
        QVERIFY(w.StartBtn->isDefault());
        QCOMPARE(w.CloseBtn->text(), QStringLiteral("Close"));
        QVERIFY(w.StartOneBtn->isEnabled() && w.StartBtn->isEnabled());
    });
    // No default action closed the window on its own.
    QVERIFY(f.stillOpen);
    QCOMPARE(f.form->FindDevicesWindow()->result(), int(QDialog::Rejected));
}

// The range 1..3 covers both emulated modules and one silent address, so the summary must list two
// found addresses out of three asked.
void TScanWindowsTest::searchAllFillsTheList()
{
    TFixture f;
    QVERIFY(f.ready);
    const int result = f.RunScanWindow([&](TFindDevices& w) {
        f.Range(w, "1", "3");
        // Nothing checked: the bus's own rate is checked and scanned.
        w.StartBtn->click();
        // The scan runs inside the click, so these checks see the finished scan. Box 3 is the one
        // ticked for the line's own rate, which the rate label reports as br9600. The address
        // label shows the last address asked, 3.
        QVERIFY(w.RateBoxes[3]->isChecked());
        QCOMPARE(w.CurrentAddressLbl->text(), QStringLiteral("0x03 (3)"));
        QCOMPARE(w.RateLbl->text(), QStringLiteral("br9600"));
        QCOMPARE(w.CloseBtn->text(), QStringLiteral("Close"));
        QVERIFY(w.isVisible());
        // What was found and asked, and what a scan can miss.
        QVERIFY(w.SummaryLb->isVisibleTo(&w));
        // Only the beginning is compared: the first line of the summary, then the start of the
        // hint about other speeds.
        QVERIFY2(w.SummaryLb->text().startsWith("Found 2: 0x01, 0x02; asked 0x01..0x03, 9600 bit/s, Modbus RTU\n"
                                                "A module that did not answer may run at another speed"),
                 qPrintable(w.SummaryLb->text()));
    });
    QVERIFY(f.stillOpen);
    // The main window keeps the summary, and which addresses were asked.
    QCOMPARE(f.form->ConnectionView().Panel(6)->text(), QString("Found 2: 0x01, 0x02; asked 0x01..0x03, 9600 bit/s, Modbus RTU"));
    // The data module records the asked range as the pair (first, last), here (1, 3).
    QVERIFY(f.dm->ScannedAddresses == std::make_pair(uint8_t(1), uint8_t(3)));
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(f.form->DeviceList->rowCount(), 2);
    // Rows follow the addresses: row 0 is address 1, shown as "0x01 (1)" with serial 1246; row 1
    // is address 2, shown as "0x02 (2)" with serial 1247.
    for (int row = 0; row < 2; ++row) {
        const int address = row + 1;
        QCOMPARE(f.Cell(row, 0), QStringLiteral("0x%1 (%2)").arg(address, 2, 16, QChar('0')).arg(address));
        QCOMPARE(f.Cell(row, 1), QStringLiteral("br9600"));
        QCOMPARE(f.Cell(row, 2), QStringLiteral("Modbus RTU"));
        // Without this check, an unregistered model code would make both sides of the next
        // comparison empty and let it pass.
        QVERIFY(!f.ModelRowName(row).isEmpty());
        QCOMPARE(f.Cell(row, 3), f.ModelRowName(row));
        QCOMPARE(f.Cell(row, 4), QString::number(address + SerialBase));
    }
    QCOMPARE(f.dm->DevicePropsList().Count(), 2);
    QVERIFY(f.windowMessages.isEmpty());
    // The speeds stay ticked at the next opening, and a Modbus scan puts the traffic window in
    // Modbus mode.
    QList<int> told;
    // Records every protocol value the main window passes to the traffic window during the next
    // scan.
    f.form->OnEmulatorProtocol = [&told](uint8_t protocol) { told << protocol; };
    bool stillTicked = false;
    bool lineRateForgotten = false;
    f.RunScanWindow([&](TFindDevices& w) {
        // The box the scan ticked for the line's rate is not kept; the user's own ticks are.
        lineRateForgotten = !w.RateBoxes[3]->isChecked();
        // Boxes 3 and 4 are ticked by hand, so they count as the user's own ticks.
        w.RateBoxes[3]->setChecked(true);
        w.RateBoxes[4]->setChecked(true);
        // Selects the protocol whose item data is 0. The range 1..1 keeps this second scan short.
        w.ProtocolEdit->setCurrentIndex(w.ProtocolEdit->findData(0));
        f.Range(w, "1", "1");
        w.StartBtn->click();
    });
    // The box ticked automatically in the first scan must come back unticked.
    QVERIFY(lineRateForgotten);
    // The scan must have reported the protocol exactly once, with the value 0.
    QCOMPARE(told, QList<int>({0}));
    // The third opening only reads the ticks; nothing is started.
    f.RunScanWindow([&](TFindDevices& w) { stillTicked = w.RateBoxes[3]->isChecked() && w.RateBoxes[4]->isChecked(); });
    QVERIFY(stillTicked);
}

// "Search first device" ends at the first module that answers and closes the window itself, so the
// result is Accepted. Only address 1 is listed.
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

// Each row is a range the window must refuse. Address 0 is refused in both Modbus RTU and Tarkal,
// while protocolAndMethodRules shows it accepted for protocol index 2.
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

// A refused range shows exactly one message, leaves the window open with its buttons usable, and
// adds nothing to the main list.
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
        // StartOneBtn is still enabled, which shows that no scan was left marked as running.
        QVERIFY(w.StartOneBtn->isEnabled());
    });
    QCOMPARE(f.windowMessages, QStringList{QStringLiteral("Error selecting address range")});
    QVERIFY(f.stillOpen);
    QCOMPARE(f.form->DeviceList->rowCount(), 0);
}

// The whole bus is asked at one rate. Stopping must end the scan at the address under way, not
// after address 255.
void TScanWindowsTest::stopEndsTheScanAtOnce()
{
    TFixture f;
    QVERIFY(f.ready);
    QString closeCaptionWhileScanning;
    QString lastAddress;
    f.RunScanWindow([&](TFindDevices& w) {
        // The whole bus at one rate; "Stop" as soon as the first silent address is being asked.
        f.Range(w, "1", "255");
        // The timer lives inside the action lambda. It fires while the click's scan serves events,
        // and it is destroyed once the action returns.
        QTimer stopper;
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            // Address 3 is the first silent one after the two modules. The isEmpty guard makes the
            // stop happen only once, even if the label still shows 3 on later ticks.
            if (w.CurrentAddressLbl->text() == QStringLiteral("0x03 (3)") && closeCaptionWhileScanning.isEmpty()) {
                // While a scan runs, the Close button reads "Stop", and the protocol and "Search
                // first device" controls are locked.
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
    // A stopped scan says where it stopped; the addresses after it count as not asked.
    const QString summary = f.form->ConnectionView().Panel(6)->text();
    // The summary must keep the two found modules, end the asked range at a single-digit hex
    // address, and say where the scan stopped.
    QVERIFY2(summary.startsWith("Found 2: 0x01, 0x02; asked 0x01..0x0") && summary.contains("; stopped after 0x0"),
             qPrintable(summary));
    QVERIFY(f.dm->ScannedAddresses.has_value());
    // The recorded last asked address must be below 5, matching the stop at 3 or 4.
    QVERIFY(f.dm->ScannedAddresses->second < 5);
}

// Counts the paint events a widget gets while a condition holds.
class TPaintCounter final : public QObject {
public:
    explicit TPaintCounter(std::function<bool()> when) : FWhen(std::move(when)) {}
    int Count = 0;

protected:
    // Counts only while the condition holds. It returns the base class result, so the paint event
    // still reaches the widget.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && FWhen()) ++Count;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> FWhen;
};

// Addresses nobody answers, each attempt waiting out a long time-out: while the exchange waits for
// its reply, the scan window repaints and its "Stop" is heard, and the scan ends with the address
// under way instead of going on through the rest of the range. The attempt under way keeps its
// time-out: "Stop" ends the scan between attempts, as it always has.
void TScanWindowsTest::windowIsServedWhileASilentModuleIsAwaited()
{
    TFixture f;
    QVERIFY(f.ready);
    // A long time-out, so each silent attempt waits long enough for a timer tick to land inside
    // the wait.
    constexpr uint32_t timeoutMs = 1500;
    f.dm->Bus().SetInputTimeout(timeoutMs);
    // An attempt runs from the moment its request is reported until the bus says it is over; once
    // it has run for a fifth of the time-out, its request is long out (writing 8 bytes takes
    // microseconds) and it is waiting for the reply. Events served before the write do not count.
    bool attempting = false;
    QElapsedTimer attemptClock;
    // 1500 / 5 = 300 ms after the request was reported, the request has been written and the
    // attempt is waiting for its reply.
    const auto awaitingReply = [&] { return attempting && attemptClock.elapsed() >= timeoutMs / 5; };
    TAccessPoint& ap = f.dm->ComAccessPoint();
    // The previous handlers are kept, chained to, and restored after the window closes, because
    // these lambdas capture locals of this test.
    auto traffic = ap.OnTraffic;
    ap.OnTraffic = [&](const uint8_t* buffer, uint16_t length, uint8_t direction) {
        // Direction 0 marks the outgoing request and starts the attempt clock.
        if (direction == 0) {
            attempting = true;
            attemptClock.start();
        }
        if (traffic) traffic(buffer, length, direction);
    };
    auto attempted = f.dm->Bus().OnDataTransfer;
    // Any completed transfer ends the current attempt, whether it got a reply or not.
    f.dm->Bus().OnDataTransfer = [&](const uint8_t* tx, uint16_t txSize, const uint8_t* rx, uint16_t rxSize) {
        attempting = false;
        if (attempted) attempted(tx, txSize, rx, rxSize);
    };

    // A paint counts only if it arrives while the reply is being awaited and the pump reports an
    // exchange running.
    TPaintCounter paints([&] { return awaitingReply() && f.pump.ExchangeRunning(); });
    bool stopHeardInWait = false;
    QString addressAtStop;
    QString lastAddress;
    QString captionAfter;
    qint64 stopAt = -1;
    qint64 endAt = -1;
    QElapsedTimer clock;
    f.RunScanWindow([&](TFindDevices& w) {
        // Twenty-one silent addresses: about a minute of waiting without "Stop".
        f.Range(w, "10", "30");
        w.CurrentAddressLbl->installEventFilter(&paints);
        QTimer poke;
        // Fires every 20 ms during the scan. It does nothing until a reply is being awaited, and
        // nothing after the stop has been taken.
        QObject::connect(&poke, &QTimer::timeout, [&] {
            if (stopAt >= 0 || !awaitingReply() || !f.pump.ExchangeRunning()) return;
            // First a repaint asked for and delivered inside the wait, then "Stop".
            if (paints.Count == 0) {
                w.CurrentAddressLbl->update();
                return;
            }
            addressAtStop = w.CurrentAddressLbl->text();
            stopAt = clock.elapsed();
            w.CloseBtn->click();
            // Straight after the click, the scan must already be inactive while the attempt is
            // still under way. This shows the stop was heard during the wait, not between
            // attempts.
            stopHeardInWait = !w.Scan().ScanActive() && attempting;
        });
        poke.start(20);
        clock.start();
        w.StartBtn->click();
        endAt = clock.elapsed();
        lastAddress = w.CurrentAddressLbl->text();
        captionAfter = w.CloseBtn->text();
        QVERIFY(w.isVisible());
        QVERIFY(!w.Scan().FoundAny());
        // Removed here so that no paints are counted after the scan.
        w.CurrentAddressLbl->removeEventFilter(&paints);
    });
    ap.OnTraffic = traffic;
    f.dm->Bus().OnDataTransfer = attempted;

    QVERIFY2(paints.Count >= 1, "no repaint while the exchange waited");
    QVERIFY2(stopAt >= 0, "the exchange never waited with the window served");
    QVERIFY(stopHeardInWait);
    QVERIFY2(addressAtStop.startsWith("0x"), qPrintable(addressAtStop));
    // The scan ended at the address under way when Stop was clicked.
    QCOMPARE(lastAddress, addressAtStop);
    QCOMPARE(captionAfter, QStringLiteral("Close"));
    QCOMPARE(f.form->DeviceList->rowCount(), 0);
    // What was left of the address under way (its attempts, a time-out each, and the pause); the
    // rest of the range would have taken about a minute. Generous for a loaded machine.
    QVERIFY2(endAt - stopAt < 30'000, qPrintable(QString::number(endAt - stopAt)));
}

void TScanWindowsTest::protocolAndMethodRules()
{
    TFixture f;
    QVERIFY(f.ready);
    f.RunScanWindow([&](TFindDevices& w) {
        // Index 1 is the by-speeds method. Its change handler is called explicitly after setting
        // the index.
        w.ScanMethodEdit->setCurrentIndex(1);
        w.ScanMethodEditChange();
        QVERIFY(!w.StartBtn->isEnabled());
        QVERIFY(!w.RateFieldEdit->isEnabled());
        QCOMPARE(w.Scan().Method(), TScanMethod::smBySpeeds);
        // AdLink: back to by addresses, the method fixed and address 0 allowed.
        w.ProtocolEdit->setCurrentIndex(2);
        // Choosing protocol index 2 resets the method to index 0 and locks the method box.
        QCOMPARE(w.ScanMethodEdit->currentIndex(), 0);
        QVERIFY(!w.ScanMethodEdit->isEnabled());
        QVERIFY(w.StartBtn->isEnabled());
        // The protocol choice is written to the module's settings immediately, not only when a
        // scan starts.
        QCOMPARE(int(f.dm->Module().TransferProtocol), 2);
        // Address 0 is accepted for this protocol, unlike the Modbus and Tarkal rows of
        // badAddressRange.
        f.Range(w, "0", "0");
        w.StartBtn->click();
        QVERIFY(f.windowMessages.isEmpty());
        QCOMPARE(w.CurrentAddressLbl->text(), QStringLiteral("0x00 (0)"));
        w.ProtocolEdit->setCurrentIndex(0);
        QVERIFY(w.ScanMethodEdit->isEnabled());
        // The parity choice goes to the bus at once.
        w.ParityBox->setCurrentIndex(2);
        // The parity handler is also called explicitly; the bus's parity must then read 2.
        w.ParityBoxChange();
        QCOMPARE(int(w.Scan().Parity()), 2);
    });
    // Nothing answered at address 0, so the main list stays empty.
    QCOMPARE(f.form->DeviceList->rowCount(), 0);
}

void TScanWindowsTest::ukrainianTitleAtOnce()
{
    TFixture f;
    QVERIFY(f.ready);
    f.RunScanWindow([&](TFindDevices& w) {
        // The language is switched for the whole application while the window is open; the title
        // must follow at once.
        f.dm->SetLanguage(lidUkrainian);
        QCOMPARE(w.windowTitle(), QStringLiteral("Виявлення пристроїв"));
        // The open window grows for the longer captions instead of cutting them.
        QApplication::processEvents();
        for (QPushButton* button : {w.StartOneBtn, w.StartBtn, w.CloseBtn})
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        // Compared against the language table, not a literal, so translation edits do not break
        // the test; the next line still proves the caption changed.
        QCOMPARE(w.StartBtn->text(), Q(find_unitLanguage().Current().SearchAllDevices));
        QVERIFY(w.StartBtn->text() != QStringLiteral("Search all devices"));
        QCOMPARE(w.ScanMethodEdit->currentText(), Q(find_unitLanguage().Current().ByAddresses));
        // The summary of a scan run in Ukrainian is Ukrainian to its units.
        f.Range(w, "1", "3");
        w.StartBtn->click();
        QVERIFY2(w.SummaryLb->text().startsWith(QString::fromUtf8("Знайдено 2: 0x01, 0x02; опитано 0x01..0x03, 9600 біт/с, "
                                                                  "Modbus RTU\n")),
                 qPrintable(w.SummaryLb->text()));
        // Switching back must restore the English title in the same open window.
        f.dm->SetLanguage(lidEnglish);
        QCOMPARE(w.windowTitle(), QStringLiteral("Device detection"));
    });
}

void TScanWindowsTest::udpSearchAllAndFirst()
{
    // The same modules behind the emulator's UDP gateway, answering the sender.
    const int port = 20000 + static_cast<int>(::getpid() % 20000);
    test::TTempDir dir;
    // The emulator still needs a virtual line, but the application reaches it only over UDP.
    test::TBackgroundProcess emulator({test::ZevoBinary(), "emulate", "--virtual", (dir.Path() / "line").string(),
                                       "--protocol", "modbus", "--devices",
                                       std::string(EmulatedModels[0]) + "," + EmulatedModels[1], "--udp",
                                       std::to_string(port)});
    const std::string ready = "emulating on " + (dir.Path() / "line").string() +
                              " (9600 baud, Modbus RTU) and udp 127.0.0.1:" + std::to_string(port) + ": 1 " +
                              EmulatedModels[0] + ", 2 " + EmulatedModels[1];
    // The emulator's output is shown if the ready line never comes.
    QVERIFY2(emulator.WaitForLine(ready), emulator.Output().c_str());

    // The options are built by hand: a loopback host, the derived remote port, no local port, a
    // 100 ms time-out, and the UDP access point selected.
    TAdminOptions options;
    TUdpPortAPOptions& udp = *options.AccessPoints()->UdpPortAPOptions();
    udp.SetHost("127.0.0.1");
    udp.SetRemoutePort(static_cast<uint16_t>(port));
    udp.SetUseLocalPort(false);
    udp.SetTimeout(100);
    options.AccessPoints()->SetAccessPointID(TMainForm::apUdp);
    // This test uses its own pump, timers, data module and main window instead of TFixture.
    TQtEventPump pump;
    TQtTimerService timers;
    auto dm = std::make_unique<TDm>(options, pump, timers);
    auto form = std::make_unique<TMainForm>(*dm);
    QStringList messages;
    form->ShowMessage = [&](const QString& text) { messages << text; };
    form->ConnectBtnClick();
    // On a failed connection, the recorded messages are joined into the failure text.
    QVERIFY2(form->IsConnected(), qPrintable(messages.join('|')));

    // The same modal pattern as RunScanWindow, for the UDP scan window. It closes the window if
    // still open but keeps no stillOpen flag.
    auto run = [&](const std::function<void(TUDPFindingDlg&)>& act) {
        QTimer::singleShot(0, [&] {
            TUDPFindingDlg* window = form->UdpFindingWindow();
            act(*window);
            if (window->isVisible()) window->CloseBtn->click();
        });
        form->actFindDevicesExecute();
        return form->UdpFindingWindow()->result();
    };
    QString title;
    QString lastAddress;
    QCOMPARE(run([&](TUDPFindingDlg& w) {
                 title = w.windowTitle();
                 // The UDP window shows the address in hex only, without the decimal in brackets.
                 QCOMPARE(w.CurrentAddressLbl->text(), QStringLiteral("0x00"));
                 w.StartEdit->setText("1");
                 w.StopEdit->setText("3");
                 w.StartBtn->click();
                 lastAddress = w.CurrentAddressLbl->text();
                 QVERIFY(w.isVisible());
             }),
             int(QDialog::Rejected));
    QCOMPARE(title, QStringLiteral("Device detection"));
    QCOMPARE(lastAddress, QStringLiteral("0x03"));
    QCOMPARE(form->DeviceList->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const QTableWidgetItem* caption = form->DeviceList->item(row, 0);
        const QTableWidgetItem* serial = form->DeviceList->item(row, 3);
        QVERIFY(caption && serial);
        // Rows are addresses 1 and 2. In this list the serial number sits in column 3.
        QCOMPARE(caption->text(), QStringLiteral("0x%1").arg(row + 1, 2, 16, QChar('0')));
        QCOMPARE(serial->text(), QString::number(row + 1 + SerialBase));
    }
    // "Search first device" accepts the window and lists a single module.
    QCOMPARE(run([](TUDPFindingDlg& w) { w.StartOneBtn->click(); }), int(QDialog::Accepted));
    QCOMPARE(form->DeviceList->rowCount(), 1);
    // The form is destroyed before the data module it was built over.
    form.reset();
    dm.reset();
}

// In these rows the stored port is the COM number minus one: 6 is COM7 and 2 is COM3. A stored
// port that is not listed is replaced by the first listed one, and that choice is written back.
void TScanWindowsTest::busSettingsPortChoice_data()
{
    QTest::addColumn<int>("storedPort");
    QTest::addColumn<int>("storedRate");
    QTest::addColumn<QString>("shownPort");
    QTest::addColumn<int>("portAfterFill");
    QTest::addColumn<QString>("shownRate");
    QTest::newRow("stored port listed") << 6 << 6 << "COM7" << 6 << "br9600";
    QTest::newRow("stored port missing: first listed") << 1 << 12 << "COM3" << 2 << "br115200";
    // A rate id beyond the 13-entry list must show br14400 while the port is kept.
    QTest::newRow("rate beyond the list") << 6 << 13 << "COM7" << 6 << "br14400";
}

void TScanWindowsTest::busSettingsPortChoice()
{
    QFETCH(int, storedPort);
    QFETCH(int, storedRate);
    QFETCH(QString, shownPort);
    QFETCH(int, portAfterFill);
    QFETCH(QString, shownRate);
    TComPortAPOptions options;
    options.SetPort(storedPort);
    options.SetRateID(storedRate);
    TBusSettingsForm window(options);
    // Replaces port probing, so the test does not depend on the ports of the machine it runs on.
    window.ProbePortNames = [] { return std::vector<std::string>{"COM3", "COM7", "COM12"}; };
    window.Fill();
    QCOMPARE(window.PortEdit->count(), 3);
    QVERIFY(window.PortEdit->currentText().startsWith(shownPort));
    // Fill itself writes the chosen port back into the options.
    QCOMPARE(options.Port(), portAfterFill);
    QCOMPARE(window.RateEdit->currentText(), shownRate);
    QCOMPARE(window.RateEdit->count(), 13);
    QCOMPARE(window.RateEdit->itemText(0), QStringLiteral("br110"));
}

void TScanWindowsTest::busSettingsApplyAndCancel()
{
    TComPortAPOptions options;
    options.SetPort(2);
    options.SetTimeout(300);
    TBusSettingsForm window(options);
    QStringList messages;
    window.ShowMessage = [&](const QString& text) { messages << text; };
    window.ProbePortNames = [] { return std::vector<std::string>{"COM3", "COM7"}; };
    QCOMPARE(window.windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(window.ApplyBtn->text(), QStringLiteral("Apply"));
    // Title and buttons follow the language like the rest of the window.
    AppLanguage().SetLanguage(lidUkrainian);
    QCOMPARE(window.windowTitle(), QString::fromUtf8("Налаштування"));
    QCOMPARE(window.ApplyBtn->text(), QString::fromUtf8("Застосувати"));
    QCOMPARE(window.CancelBtn->text(), QString::fromUtf8("Скасувати"));
    AppLanguage().SetLanguage(lidEnglish);
    QCOMPARE(window.CancelBtn->text(), QStringLiteral("Cancel"));

    // Cancel: nothing written.
    QTimer::singleShot(0, [&] {
        window.PortEdit->setCurrentIndex(1);
        window.TimeoutEdit->setText("500");
        window.CancelBtn->click();
    });
    QVERIFY(!window.Execute());
    QCOMPARE(options.Port(), 2);
    QCOMPARE(options.Timeout(), 300);

    // A time-out that is no number keeps the window open and writes nothing.
    QTimer::singleShot(0, [&] {
        window.PortEdit->setCurrentIndex(1);
        window.TimeoutEdit->setText("5x");
        window.ApplyBtn->click();
        QVERIFY(window.isVisible());
        QCOMPARE(options.Port(), 2);
        window.RateEdit->setCurrentIndex(8);
        window.ParityEdit->setCurrentIndex(2);
        window.StopBitsEdit->setCurrentIndex(2);
        window.RTSEdit->setCurrentIndex(2);
        // Outside 20..10000: the setter keeps the old value.
        window.TimeoutEdit->setText("5");
        window.ApplyBtn->click();
    });
    QVERIFY(window.Execute());
    // The single message comes from "5x"; the out-of-range 5 produces none.
    QCOMPARE(messages.size(), 1);
    // Index 1 of the probed list {COM3, COM7} is COM7, stored as 6.
    QCOMPARE(options.Port(), 6);
    QCOMPARE(options.RateID(), 8);
    QCOMPARE(options.ParityID(), 2);
    QCOMPARE(options.StopBitsID(), 2);
    QCOMPARE(options.RTSMode(), 2);
    QCOMPARE(options.Timeout(), 300);
}

// storedTimeout is the value the options hold afterwards: the typed one when accepted and in
// range, otherwise the 100 set before the dialog.
void TScanWindowsTest::udpPortDialog_data()
{
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("local");
    QTest::addColumn<bool>("useLocal");
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("storedTimeout");
    QTest::newRow("all good") << "502" << "7000" << true << "250" << true << 250;
    QTest::newRow("time-out out of range ignored") << "502" << "7000" << true << "5" << true << 100;
    QTest::newRow("remote port not a number") << "50x" << "7000" << false << "250" << false << 100;
    QTest::newRow("local port beyond 65535") << "502" << "70000" << true << "250" << false << 100;
    // With the box unticked, the local port is not checked at all, so 70000 does not block
    // acceptance.
    QTest::newRow("unused local port is not looked at") << "502" << "70000" << false << "250" << true << 250;
    QTest::newRow("time-out not a number") << "502" << "7000" << false << "" << false << 100;
}

void TScanWindowsTest::udpPortDialog()
{
    QFETCH(QString, remote);
    QFETCH(QString, local);
    QFETCH(bool, useLocal);
    QFETCH(QString, timeout);
    QFETCH(bool, accepted);
    QFETCH(int, storedTimeout);
    TUdpPortAPOptions options;
    options.SetTimeout(100);
    options.SetUseLocalPort(false);
    // Kept to prove that a refused dialog writes no port and that an unused local port is left
    // unchanged.
    const uint16_t remoteBefore = options.RemoutePort();
    const uint16_t localBefore = options.LocalPort();
    TUDPPortDlg window(options);
    QStringList messages;
    window.ShowMessage = [&](const QString& text) { messages << text; };
    QCOMPARE(window.windowTitle(), QStringLiteral("Параметры UDP-соединения"));
    bool editableWhenUnused = true;
    bool editableWhenUsed = false;
    // Runs inside Execute's modal loop. It checks that the local port field follows its box, fills
    // every field, and clicks OK. If OK refused, Cancel ends the loop.
    QTimer::singleShot(0, [&] {
        QCOMPARE(window.edtTimeout->text(), QStringLiteral("100"));
        // The local port field follows its box.
        editableWhenUnused = window.edtLocalPort->isEnabled();
        window.cbUseLocalPort->setChecked(true);
        editableWhenUsed = window.edtLocalPort->isEnabled();
        window.edtHost->setText("10.0.0.5");
        window.edtRemoutePort->setText(remote);
        window.edtLocalPort->setText(local);
        window.edtTimeout->setText(timeout);
        // The box is set to the row's value only after the enabling checks, so both states were
        // seen in every row.
        window.cbUseLocalPort->setChecked(useLocal);
        window.OkBtn->click();
        if (window.isVisible()) window.CancelBtn->click();
    });
    QCOMPARE(window.Execute(), accepted);
    QVERIFY(!editableWhenUnused);
    QVERIFY(editableWhenUsed);
    // A message appears exactly when the dialog is refused.
    QCOMPARE(messages.isEmpty(), accepted);
    QCOMPARE(options.Timeout(), storedTimeout);
    if (accepted) {
        QCOMPARE(options.Host(), std::string("10.0.0.5"));
        QCOMPARE(int(options.RemoutePort()), remote.toInt());
        // The typed local port is stored only when it is used; otherwise the earlier value stays.
        QCOMPARE(int(options.LocalPort()), useLocal ? local.toInt() : int(localBefore));
        QCOMPARE(options.UseLocalPort(), useLocal);
    } else {
        // On refusal neither the remote port nor the host is written.
        QCOMPARE(options.RemoutePort(), remoteBefore);
        QVERIFY(options.Host() != "10.0.0.5");
    }
}

QTEST_MAIN(TScanWindowsTest)
#include "scan_windows_test.moc"
