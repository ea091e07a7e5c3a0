// The converter configurators from the main window: their commands follow the line's rate, and
// Apply puts the chosen entry's code byte on the line, one byte per press, the window staying open.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/converter_config_forms.h"
#include "app/dm.h"
#include "app/main_form.h"
#include "app/qt_platform.h"
#include "localization/find_unit_language.h"
#include "options/admin_options.h"
#include "platform/virtual_line.h"
#include "registry/bus_scan.h"
#include "registry/converter_codes.h"

using namespace zevo;

namespace {

// Rate identifiers as the bus settings store them.
constexpr int RateId1200 = 3;
constexpr int RateId9600 = 6;

// A data module whose bus is opened on the slave side of a virtual line at the given rate.
struct TFixture {
    // Options are set before the data module is built from them, and the port name is set before
    // the connect click opens the bus on the line's slave side; UpdateActions then refreshes which
    // commands are enabled for the opened port.
    explicit TFixture(int rateId)
    {
        TComPortAPOptions& com = *options.AccessPoints()->ComPortAPOptions();
        com.SetRateID(rateId);
        com.SetParityID(0);
        com.SetTimeout(100);
        options.AccessPoints()->SetAccessPointID(TMainForm::apCom);
        dm = std::make_unique<TDm>(options, pump, timers);
        form = std::make_unique<TMainForm>(*dm);
        // Messages are collected instead of shown, so each test can check that none was raised.
        form->ShowMessage = [this](const QString& text) { messages << text; };
        form->ComConnection().PortName = line.SlavePath();
        form->ConnectBtnClick();
        form->UpdateActions();
    }
    ~TFixture()
    {
        // Form first, then the data module it was built on; both go before the line, pump and
        // timers they use.
        form.reset();
        dm.reset();
    }

    // Whatever the tool wrote to the line so far.
    std::vector<uint8_t> Drain()
    {
        std::vector<uint8_t> bytes;
        uint8_t buffer[64];
        // Keeps reading while data arrives within 200 ms of the last read; a read of zero or less
        // ends early, and a quiet line gives an empty vector.
        while (line.WaitReadable(200)) {
            const long count = line.Read(buffer, sizeof buffer);
            if (count <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + count);
        }
        return bytes;
    }

    // Triggers the action and acts in the configurator while it is shown modally.
    bool RunWindow(QAction* action, const std::function<void(TConverterConfigDialog&)>& act)
    {
        // Stays false if no converter configurator is the active modal widget when the queued call
        // runs.
        bool opened = false;
        // The zero timer runs inside the event loop of the modal window that trigger opens, so the
        // callback acts while that window is up.
        QTimer::singleShot(0, [&] {
            auto* window = qobject_cast<TConverterConfigDialog*>(QApplication::activeModalWidget());
            if (!window) return;
            opened = true;
            act(*window);
            // Rejects the window if the callback left it open, so trigger can return.
            if (window->isVisible()) window->reject();
        });
        action->trigger();
        return opened;
    }

    TVirtualLine line;
    TAdminOptions options;
    TQtEventPump pump;
    TQtTimerService timers;
    std::unique_ptr<TDm> dm;
    std::unique_ptr<TMainForm> form;
    QStringList messages;
};

// Looks the text up among the kind's rate entries and returns that entry's code byte; 0 means no
// entry has that name, which the caller treats as failure.
uint8_t CodeOf(TConverterKind kind, const QString& name)
{
    for (const TConverterRate& rate : ConverterRates(kind))
        if (name == QString::fromUtf8(rate.Name)) return rate.Code;
    return 0;
}

}  // namespace

class TConverterFormsTest : public QObject {
    Q_OBJECT

private slots:
    // Each test starts in English, so titles and labels compare against English text.
    void init() { AppLanguage().SetLanguage(lidEnglish); }

    void disabledAt9600();
    void enabledOnlyWhileOpenAt1200();
    void applySendsTheEntrysByte_data();
    void applySendsTheEntrysByte();
    void windowControlsAndEscape();
};

// At 9600 the bus is open, yet all three configurator commands stay disabled.
void TConverterFormsTest::disabledAt9600()
{
    TFixture fixture(RateId9600);
    QVERIFY2(fixture.line.Ok(), fixture.line.LastError().c_str());
    QVERIFY(fixture.dm->Bus().PortOpened());
    QCOMPARE(fixture.dm->Bus().BaudRate(), TBaudRate::br9600);
    for (QAction* action : {fixture.form->actConvCfgDouble, fixture.form->actRS232LANRS485,
                            fixture.form->actCfgRepeater})
        QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
}

// At 1200 the same three commands are enabled; closing the port disables them again.
void TConverterFormsTest::enabledOnlyWhileOpenAt1200()
{
    TFixture fixture(RateId1200);
    QVERIFY2(fixture.line.Ok(), fixture.line.LastError().c_str());
    QVERIFY(fixture.dm->Bus().PortOpened());
    QCOMPARE(fixture.dm->Bus().BaudRate(), TBaudRate::br1200);
    for (QAction* action : {fixture.form->actConvCfgDouble, fixture.form->actRS232LANRS485,
                            fixture.form->actCfgRepeater})
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));

    // Closed again: nothing to send through.
    fixture.form->ConnectBtnClick();
    // Refreshes the actions after the port closed, as the fixture does after opening.
    fixture.form->UpdateActions();
    QVERIFY(!fixture.dm->Bus().PortOpened());
    QVERIFY(!fixture.form->actCfgRepeater->isEnabled());
}

// Each row gives the action's object name, the converter kind as an int, the expected window title
// and the entry to choose; an empty entry leaves the window's default choice.
void TConverterFormsTest::applySendsTheEntrysByte_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("entry");
    QTest::newRow("repeater 9600") << "actCfgRepeater" << int(TConverterKind::Repeater)
                                   << "ORN-RS485-RS485-BUS Configurator" << "br9600";
    QTest::newRow("single 9600") << "actRS232LANRS485" << int(TConverterKind::Single)
                                 << "ORN-RS232(USB)-LAN-RS485-BUS" << "br9600";
    QTest::newRow("double 1200") << "actConvCfgDouble" << int(TConverterKind::Double)
                                 << "ORN-RS232-RS232-RS485-BUS Configurator" << "br1200";
    // No choice made: the window's preselected entry, br115200, is the one applied.
    QTest::newRow("double default") << "actConvCfgDouble" << int(TConverterKind::Double)
                                    << "ORN-RS232-RS232-RS485-BUS Configurator" << QString();
}

void TConverterFormsTest::applySendsTheEntrysByte()
{
    QFETCH(QString, action);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, entry);
    // The line runs at 1200 in every row, so all three commands are enabled whatever entry is
    // sent.
    TFixture fixture(RateId1200);
    QVERIFY2(fixture.line.Ok(), fixture.line.LastError().c_str());
    // Retries must not repeat a byte the line took.
    fixture.dm->ComAccessPoint().SetTryCount(3);
    auto* command = fixture.form->findChild<QAction*>(action);
    QVERIFY(command);
    QVERIFY(command->isEnabled());

    QString shownTitle;
    QString chosen;
    std::vector<uint8_t> afterFirst;
    bool stillOpen = false;
    // Inside the window: record the title, choose the entry, press Apply, drain the line, note
    // that the window stayed open, then press Apply a second time.
    const bool opened = fixture.RunWindow(command, [&](TConverterConfigDialog& window) {
        shownTitle = window.windowTitle();
        if (!entry.isEmpty()) window.RateBox->setCurrentIndex(window.RateBox->findText(entry));
        chosen = window.RateBox->currentText();
        window.ApplyBtn->click();
        // Draining between the presses separates the first byte from the second.
        afterFirst = fixture.Drain();
        stillOpen = window.isVisible();
        window.ApplyBtn->click();
    });
    QVERIFY(opened);
    QCOMPARE(shownTitle, title);
    if (entry.isEmpty()) QCOMPARE(chosen, QStringLiteral("br115200"));
    // The expected byte comes from the kind's own rate table for the entry actually chosen.
    const uint8_t code = CodeOf(static_cast<TConverterKind>(kind), chosen);
    QVERIFY(code != 0);
    QCOMPARE(afterFirst, std::vector<uint8_t>{code});
    QVERIFY(stillOpen);
    // The second press puts exactly one more copy of the same byte on the line.
    QCOMPARE(fixture.Drain(), std::vector<uint8_t>{code});
    // Sending a rate code leaves the line itself at 1200.
    QCOMPARE(fixture.line.MasterSideBaud(), 1200u);
    QVERIFY(fixture.messages.isEmpty());
}

void TConverterFormsTest::windowControlsAndEscape()
{
    TFixture fixture(RateId1200);
    bool closedByEscape = false;
    QString label;
    int entries = 0;
    // The repeater window is used here, so its entry count is compared with the repeater's table.
    const bool opened = fixture.RunWindow(fixture.form->actCfgRepeater, [&](TConverterConfigDialog& window) {
        label = window.RateLabel->text();
        entries = window.RateBox->count();
        QTest::keyClick(&window, Qt::Key_Escape);
        // Read right after the key press, before RunWindow's own reject could close it.
        closedByEscape = !window.isVisible();
    });
    QVERIFY(opened);
    QCOMPARE(label, QStringLiteral("Device baud rate"));
    QCOMPARE(entries, int(ConverterRates(TConverterKind::Repeater).size()));
    QVERIFY(closedByEscape);
    // Closing sends nothing.
    QVERIFY(fixture.Drain().empty());
}

// Test main; the moc include is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TConverterFormsTest)
#include "converter_forms_test.moc"
