// Main window tests on the offscreen platform: the commands and their rules, Lite mode, closing,
// the language switch, the module chosen for a device and the rows of the device list.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QLibraryInfo>
#include <QFileInfo>
#include <QtTest>

#include <memory>

#include "app/connection_view.h"
#include "app/dm.h"
#include "app/main_form.h"
#include "app/ranges_list_form.h"
#include "app/qt_platform.h"
#include "localization/dm_unit_language.h"
#include "localization/main_unit_language.h"
#include "options/admin_options.h"
#include "platform/memory_serial_port.h"
#include "registry/bus_scan.h"
#include "registry/udp_discovery.h"
#include "tests/support/temp_dir.h"

using namespace zevo;

namespace {

// Drives the main window through its public actions and slots, then checks enabled, checked and
// visible states, texts, table rows and what the data module ends up holding. Each test builds its
// own TFixture, which owns the options, a fake clock and an in-memory serial line handed to the
// data module, plus the form built on that module. The form's Confirm and ShowMessage hooks append
// to lists the test reads back, and Confirm returns the fixture's answer flag. Found devices enter
// through the COM connection's scan callback, as a bus scan would deliver them. Row-driven tests
// take their cases from the matching _data function.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// An access point that is only pointed at, never used.
class TIdleAccessPoint final : public TAccessPoint {
public:
    // The timeout handed in is dropped, so GetTimeout reports 50 whatever was set before.
    void SetTimeout(int) override {}
    int GetTimeout() override { return 50; }
};

// What one test needs: options, a data module on an in-memory line (no module answers; time is
// a fake clock, so a silent module costs nothing), and the main window with its questions and
// messages recorded instead of shown.
struct TFixture {
    // Both ids are written into the options before the data module and form exist, so the window's
    // first activation reads them. With access-point id 0 the window starts on the COM variant, as
    // the default-fixture tests show.
    explicit TFixture(int languageId = 0, int accessPointId = 0)
    {
        options.SetLanguageID(languageId);
        options.AccessPoints()->SetAccessPointID(accessPointId);
        // The raw pointer is taken before the port is moved into the data module, which owns it
        // from then on, so line is valid only while dm lives.
        auto port = std::make_unique<TMemorySerialPort>(&clock);
        line = port.get();
        dm = std::make_unique<TDm>(options, pump, timers, clock, std::move(port));
        form = std::make_unique<TMainForm>(*dm);
        // answer is read when Confirm is called, not when the hook is set, so a test can flip it
        // between commands.
        form->Confirm = [this](const QString& text) {
            questions << text;
            return answer;
        };
        // Tests count these to tell whether an error reached the user, since nothing is shown on
        // screen.
        form->ShowMessage = [this](const QString& text) { messages << text; };
    }
    ~TFixture()
    {
        // The form goes first because it was built on *dm. Both are released here, while the
        // clock, pump, timers and options they were given are still alive, since members are
        // destroyed only after this body.
        form.reset();
        dm.reset();
    }

    // A module as the serial scan reports it.
    void Found(uint8_t address, uint32_t modelWord, int32_t serial, uint8_t rateCode = 7, uint8_t protocol = 1)
    {
        // With the default rate code 7 and protocol 1 the row shows br9600 and Modbus RTU, as
        // deviceListShowsFoundDevices checks.
        TFoundDevice found;
        found.Address = address;
        found.ModelWord = modelWord;
        found.SerialNumber = serial;
        found.RateCode = rateCode;
        found.Protocol = protocol;
        // Always delivered through the COM variant's scan, whichever variant is current, so rows
        // appear without a scan having been started.
        form->ComConnection().Scan().OnDeviceFound(found);
    }
    QString Cell(int row, int column) const
    {
        const QTableWidgetItem* item = form->DeviceList->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }

    TAdminOptions options;
    TFakeClock clock;
    // Not owned: it points into the port held by dm.
    TMemorySerialPort* line = nullptr;
    TQtEventPump pump;
    TQtTimerService timers;
    std::unique_ptr<TDm> dm;
    std::unique_ptr<TMainForm> form;
    QStringList questions;
    QStringList messages;
    // Every Confirm answers yes until a test sets this to false.
    bool answer = true;
};

}  // namespace

// QtTest runs each private slot as a test, wraps every one in init and cleanup, and feeds each
// test the rows of the slot with the same name plus _data.
class TMainFormTest : public QObject {
    Q_OBJECT

private slots:
    // The language lives outside the fixture, so it is forced to English before and after each
    // test; otherwise a Ukrainian test would change the captions the next one compares.
    void init() { AppLanguage().SetLanguage(lidEnglish); }
    void cleanup() { AppLanguage().SetLanguage(lidEnglish); }

    void commandsAtStart_data();
    void commandsAtStart();
    void captionsKeysAndMenuOrder();
    void connectSwitchesTheCommands();
    void connectionStateIsShownBeforeAndAfter();
    void lostPortStateInBothLanguages_data();
    void lostPortStateInBothLanguages();
    void convertersOnlyAt1200Baud();
    void liteModeTogglesTitleAndColour();
    void closingBeforeFirstActivationIsRefused();
    void switchingToUkrainianChangesTextsAtOnce();
    void qtTextsFollowTheLanguageWhenInstalled();
    void languageRequests_data();
    void languageRequests();
    void storedLanguage_data();
    void storedLanguage();
    void moduleSelectionByDeviceType();
    void deviceListShowsFoundDevices();
    void selectionRules();
    void deviceSettingsNeverForUnknownType();
    void deviceSettingsReadsOptionalFeatures();
    void groupSettingsRules();
    void accessPointChoice();
    void rangesListFollowsTheLanguage();
    void helpOpensTheFileOfTheWorkingDirectory();
};

// ---------------------------------------------------------------- commands

void TMainFormTest::commandsAtStart_data()
{
    // A row names an action or a widget by object name; commandsAtStart looks for an action first
    // and falls back to a widget. The emulator action counts as enabled at start; its menu and
    // button are hidden instead, as captionsKeysAndMenuOrder shows.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    // Not connected, nothing found, no emulator.
    QTest::newRow("exit") << "actClose" << true;
    QTest::newRow("bus settings") << "actBusSettings" << true;
    QTest::newRow("connection") << "actBusConnect" << true;
    QTest::newRow("search") << "actFindDevices" << false;
    QTest::newRow("device settings") << "actDevSettings" << false;
    QTest::newRow("converter 2xRS232") << "actConvCfgDouble" << false;
    QTest::newRow("converter LAN") << "actRS232LANRS485" << false;
    QTest::newRow("repeater") << "actCfgRepeater" << false;
    QTest::newRow("connection test") << "actStartTestConnection" << false;
    QTest::newRow("generator") << "actGenerator" << false;
    QTest::newRow("tester") << "actTester" << false;
    QTest::newRow("remote contact") << "actRemoveContact" << false;
    QTest::newRow("change mode") << "actChangeMode" << true;
    QTest::newRow("oscilloscope") << "actOscilloscope" << false;
    QTest::newRow("ranges list") << "actShowRangesList" << true;
    QTest::newRow("help") << "actHelp" << true;
    QTest::newRow("about") << "actAbout" << true;
    QTest::newRow("emulator") << "actEmulator" << true;
    QTest::newRow("english") << "actSetEngLang" << true;
    QTest::newRow("ukrainian") << "actSetUkrLang" << true;
    QTest::newRow("access point button") << "btnAP" << true;
    QTest::newRow("connection button") << "ConnectBtn" << true;
    QTest::newRow("search button") << "FindBtn" << false;
    QTest::newRow("settings button") << "PropertyBtn" << false;
    QTest::newRow("group button") << "GroupPropertyBtn" << false;
    QTest::newRow("oscilloscope button") << "OscBtn" << false;
}

void TMainFormTest::commandsAtStart()
{
    QFETCH(QString, name);
    QFETCH(bool, enabled);
    TFixture f;
    f.form->show();
    // Actions are not widgets, so a name that finds no QAction is searched again as a QWidget, and
    // the QVERIFY2 message names the row when neither exists.
    if (QAction* action = f.form->findChild<QAction*>(name)) {
        QCOMPARE(action->isEnabled(), enabled);
    } else {
        QWidget* widget = f.form->findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        QCOMPARE(widget->isEnabled(), enabled);
    }
    // Checked on every row, so the unconnected start is asserted whatever the row's command.
    QVERIFY(!f.form->actBusConnect->isChecked());
    QVERIFY(!f.form->ConnectBtn->isChecked());
}

void TMainFormTest::captionsKeysAndMenuOrder()
{
    TFixture f;
    f.form->show();
    TMainForm& form = *f.form;
    QCOMPARE(form.actClose->text(), QStringLiteral("Exit"));
    QCOMPARE(form.actClose->shortcut(), QKeySequence(Qt::Key_Escape));
    QCOMPARE(form.actFindDevices->text(), QStringLiteral("Search devices"));
    QCOMPARE(form.actFindDevices->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    QCOMPARE(form.actHelp->shortcut(), QKeySequence(Qt::Key_F1));
    // F2 is checked on the separate TrafficHotKey shortcut, while actTraffic itself stays hidden
    // in the Service menu below.
    QCOMPARE(form.TrafficHotKey->key(), QKeySequence(Qt::Key_F2));
    QCOMPARE(form.actChangeMode->text(), QStringLiteral("Change Zevozedizoduv mode"));
    QCOMPARE(form.FindBtn->text(), QStringLiteral("Search"));
    QCOMPARE(form.FindBtn->toolTip(), QStringLiteral("Search"));
    QCOMPARE(form.GroupPropertyBtn->text(), QStringLiteral("Group adjust."));
    QCOMPARE(form.ConnectBtn->text(), QStringLiteral("Connection"));
    QCOMPARE(form.ConnectBtn->toolTip(), QStringLiteral("Bus state"));
    QCOMPARE(form.btnAP->toolTip(), QStringLiteral("Bus settings"));
    QCOMPARE(form.btnAP->text(), QStringLiteral("Com Port"));

    QStringList top;
    // Top-level actions come back in insertion order, so the comparison fixes their order as well
    // as their captions; only the Languages caption carries a mnemonic ampersand.
    for (QAction* action : form.menuBar()->actions())
        top << action->text();
    QCOMPARE(top, (QStringList{"Exit", "Bus", "Devices", "Service", "&Languages", "?"}));

    QStringList service;
    // Hidden actions are skipped, so actTraffic and the virtual-tools submenu do not appear in the
    // expected list.
    for (QAction* action : form.ServiceMenu->actions())
        if (action->isVisible())
            service << action->text();
    QCOMPARE(service, (QStringList{"Connection test", "Change Zevozedizoduv mode", "Oscilloscope", "Show ranges list"}));
    QVERIFY(!form.actTraffic->isVisible());
    QVERIFY(!form.VirtualToolsMenu->menuAction()->isVisible());
    // isVisibleTo the toolbar tests the button's own hidden flag, independent of whether the
    // offscreen window is mapped.
    QWidget* toolBar = form.EmulatorBtn->parentWidget();
    QVERIFY(!form.EmulatorBtn->isVisibleTo(toolBar));
    // --emulator brings both back for work without hardware.
    form.ShowEmulatorCommands();
    QVERIFY(form.VirtualToolsMenu->menuAction()->isVisible());
    // Polled with event processing, allowing for a change that takes effect only once queued
    // events have run.
    QTRY_VERIFY(form.EmulatorBtn->isVisibleTo(toolBar));

    QStringList languages;
    for (QAction* action : form.LanguagesMenu->actions())
        if (action->isVisible())
            languages << action->text();
    QCOMPARE(languages, (QStringList{"English", "Українська"}));

    QStringList dropDown;
    for (QAction* action : form.AccessPointMenu->actions())
        if (action->isVisible())
            dropDown << action->text();
    QCOMPARE(dropDown, (QStringList{"Com port", "Udp port"}));
}

void TMainFormTest::connectSwitchesTheCommands()
{
    TFixture f;
    f.form->show();
    TMainForm& form = *f.form;
    // Each ConnectBtnClick toggles: the first opens the in-memory line, the second closes it, and
    // each swaps which of port settings and search are usable.
    form.ConnectBtnClick();
    QVERIFY(form.IsConnected());
    QVERIFY(f.line->IsOpen());
    QVERIFY(form.ConnectBtn->isChecked());
    QVERIFY(form.actBusConnect->isChecked());
    // While connected the port cannot be reconfigured: the access-point button and bus settings
    // are both off.
    QVERIFY(!form.btnAP->isEnabled());
    QVERIFY(!form.actBusSettings->isEnabled());
    QVERIFY(form.actFindDevices->isEnabled());
    QVERIFY(form.FindBtn->isEnabled());
    // With the default access-point id the data module targets its COM access point.
    QCOMPARE(f.dm->CurrentAccessPoint(), static_cast<TAccessPoint*>(&f.dm->ComAccessPoint()));
    // Connected but nothing found yet.
    QVERIFY(!form.actOscilloscope->isEnabled());
    QVERIFY(!form.actStartTestConnection->isEnabled());

    form.ConnectBtnClick();
    QVERIFY(!form.IsConnected());
    QVERIFY(!f.line->IsOpen());
    QVERIFY(!form.ConnectBtn->isChecked());
    QVERIFY(form.btnAP->isEnabled());
    QVERIFY(form.actBusSettings->isEnabled());
    QVERIFY(!form.actFindDevices->isEnabled());

    // A port that does not open leaves everything as it was, with the variant's message.
    f.line->FailOpen = true;
    // The menu action takes the same connect path as the button; exactly one message reports the
    // failure.
    form.actBusConnectExecute();
    QVERIFY(!form.IsConnected());
    QVERIFY(!form.ConnectBtn->isChecked());
    QCOMPARE(f.messages.size(), 1);
}

void TMainFormTest::connectionStateIsShownBeforeAndAfter()
{
    TFixture f;
    f.form->show();
    TMainForm& form = *f.form;
    const TQtConnectionView& view = form.ConnectionView();
    // Before connecting: the port and rate the connection will open, and that it is closed.
    const QString port = QString("COM%1").arg(f.options.AccessPoints()->ComPortAPOptions()->Port() + 1);
    QCOMPARE(view.Panel(1)->text(), port);
    // Only the br prefix of the rate name (for example br9600) is checked, so the test does not
    // depend on the stored rate.
    QVERIFY(view.Panel(3)->text().startsWith("br"));
    QCOMPARE(view.Panel(5)->text(), QString("Disconnected"));

    form.ConnectBtnClick();
    QVERIFY(form.IsConnected());
    QCOMPARE(view.Panel(5)->text(), QString("Connected"));
    // A row is added while connected so its normal foreground colour can be compared with the grey
    // one after disconnecting.
    f.Found(0x01, 0, 1262, 7, 1);
    const QColor normal = form.DeviceList->item(0, 0)->foreground().color();

    // After disconnecting the state says so, and the rows found before are grey, not reachable.
    form.ConnectBtnClick();
    QVERIFY(!form.IsConnected());
    QCOMPARE(view.Panel(5)->text(), QString("Disconnected"));
    QCOMPARE(view.Panel(1)->text(), port);
    QCOMPARE(form.DeviceList->rowCount(), 1);
    // Every cell of the old row, not only the first, is greyed and carries the state as its
    // tooltip.
    for (int column = 0; column < form.DeviceList->columnCount(); ++column) {
        const QTableWidgetItem* item = form.DeviceList->item(0, column);
        QCOMPARE(item->foreground().color(), form.palette().color(QPalette::Disabled, QPalette::Text));
        QCOMPARE(item->toolTip(), QString("Disconnected"));
    }
    // Without this, a palette whose disabled and normal text share a colour would let the grey
    // checks above pass without proving anything.
    QVERIFY(form.palette().color(QPalette::Disabled, QPalette::Text) != normal);
    QVERIFY(!form.actDevSettings->isEnabled());
    // Connecting again empties the list.
    form.ConnectBtnClick();
    QCOMPARE(form.DeviceList->rowCount(), 0);
}

void TMainFormTest::lostPortStateInBothLanguages_data()
{
    // Columns: language id, state in panel 5, detail in panel 6, row tooltip, and the data
    // module's stopped text. The tooltip is the lowered state joined to the detail, e.g. Port lost
    // and COM2: device removed give port lost: COM2: device removed, which the stopped text wraps
    // in parentheses.
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("stopped");
    // The bus names COM2 "\\.\COM2"; the user knows it as COM2.
    QTest::newRow("English") << int(lidEnglish) << "Port lost" << "COM2: device removed"
                             << "port lost: COM2: device removed"
                             << "Stopped: the line is down (port lost: COM2: device removed)";
    QTest::newRow("Ukrainian") << int(lidUkrainian) << "Порт втрачено" << "COM2: пристрій від’єднано"
                               << "порт втрачено: COM2: пристрій від’єднано"
                               << "Зупинено: лінія недоступна (порт втрачено: COM2: пристрій від’єднано)";
}

void TMainFormTest::lostPortStateInBothLanguages()
{
    QFETCH(int, language);
    QFETCH(QString, state);
    QFETCH(QString, where);
    QFETCH(QString, cause);
    QFETCH(QString, stopped);
    // The language id is stored before the form exists, so the first show applies it.
    TFixture f(language);
    f.form->show();
    TMainForm& form = *f.form;
    const TQtConnectionView& view = form.ConnectionView();
    form.ConnectBtnClick();
    QVERIFY(form.IsConnected());
    f.Found(0x01, 0, 1262, 7, 1);
    // The adapter goes while a request waits; the window hears of it once the exchange is over.
    f.line->LoseLine("device removed");
    // Address 1 is set on the current module so ReadInteger has a target; the read must fail
    // because the line is gone, and that failed exchange is what reports the loss.
    f.dm->Module().Address = 1;
    int32_t value = 0;
    QVERIFY(!f.dm->Module().ReadInteger(1, 0, value));
    // The state reaches the window after the exchange ends rather than within the call, so panel 5
    // is polled for up to 2000 ms.
    QTRY_COMPARE_WITH_TIMEOUT(view.Panel(5)->text(), state, 2000);
    QCOMPARE(view.Panel(6)->text(), where);
    QVERIFY(!form.IsConnected());
    // The loss leaves no hold on the line and the port closed, so a later connect starts from
    // scratch.
    QVERIFY(!form.LineHeld());
    QVERIFY(!f.line->IsOpen());
    QCOMPARE(form.DeviceList->item(0, 0)->foreground().color(), form.palette().color(QPalette::Disabled, QPalette::Text));
    QCOMPARE(form.DeviceList->item(0, 0)->toolTip(), cause);
    QCOMPARE(QString::fromStdString(f.dm->LineStoppedText()), stopped);
    // The loss is shown only in panels and row tooltips; no message is raised for it.
    QVERIFY(f.messages.isEmpty());
    // A language switch keeps the state, in the new words.
    form.SetLanguage(language == lidEnglish ? lidUkrainian : lidEnglish);
    QVERIFY(view.Panel(5)->text() != state);
    QVERIFY(!view.Panel(5)->text().isEmpty());
    form.SetLanguage(language);
    QCOMPARE(view.Panel(5)->text(), state);
    // Connecting again (the adapter is back) starts afresh.
    form.ConnectBtnClick();
    QVERIFY(form.IsConnected());
    // A fresh connection clears the detail panel and drops the parenthesised cause from the
    // stopped text.
    QCOMPARE(view.Panel(6)->text(), QString());
    QVERIFY(f.dm->LineStoppedText().find("(") == std::string::npos);
}

void TMainFormTest::qtTextsFollowTheLanguageWhenInstalled()
{
    TFixture f;
    TMainForm& form = *f.form;
    // Whether Qt's Ukrainian catalogue is installed varies by machine, so the expected outcome is
    // computed from whether qtbase_uk.qm exists in Qt's translations folder.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const bool installed = QFileInfo::exists(folder + QStringLiteral("/qtbase_uk.qm"));
    // The wizard's button text is read before any switch, as the untranslated baseline.
    const QString next = QCoreApplication::translate("QWizard", "&Next >");
    form.SetLanguage(lidUkrainian);
    // Qt's catalogue in place: the wizard's buttons are Ukrainian; without it, English and no harm.
    QCOMPARE(form.QtTranslations().Loaded(), installed);
    QCOMPARE(QCoreApplication::translate("QWizard", "&Next >") != next, installed);
    form.SetLanguage(lidEnglish);
    // Going back to English unloads the catalogue, so Qt's own texts return to the baseline.
    QVERIFY(!form.QtTranslations().Loaded());
    QCOMPARE(QCoreApplication::translate("QWizard", "&Next >"), next);
    // The title never carries a second, stale name.
    QCOMPARE(form.windowTitle(), QStringLiteral("Brevis Zevozedizoduv"));
    // applicationDisplayName falls back to applicationName when unset, so equality shows no
    // display name was set.
    QCOMPARE(QApplication::applicationDisplayName(), QApplication::applicationName());
}

void TMainFormTest::convertersOnlyAt1200Baud()
{
    // A fresh fixture per rate keeps connections from carrying over between rates.
    for (const int rateId : {3, 6, 8}) {  // codes 4 (1200), 7 (9600), 9 (19200)
        TFixture f;
        // The rate goes into the options after construction but before connecting, so the
        // connection opens at that rate.
        f.options.AccessPoints()->ComPortAPOptions()->SetRateID(rateId);
        f.form->show();
        f.form->ConnectBtnClick();
        QVERIFY(f.form->IsConnected());
        // Only rate id 3, the 1200 baud code, enables all three converter commands; at 9600 and
        // 19200 all three stay off.
        const bool expected = rateId == 3;
        for (QAction* action : {f.form->actConvCfgDouble, f.form->actRS232LANRS485, f.form->actCfgRepeater})
            QCOMPARE(action->isEnabled(), expected);
    }
}

// ---------------------------------------------------------------- Lite mode and closing

void TMainFormTest::liteModeTogglesTitleAndColour()
{
    TFixture f;
    f.form->show();
    TMainForm& form = *f.form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Brevis Zevozedizoduv"));
    // The default device-list background is white; Lite mode changes it below.
    QCOMPARE(form.DeviceList->palette().color(QPalette::Base), QColor(Qt::white));

    // Declined: nothing changes.
    f.answer = false;
    // Even a declined change asks exactly one question, whose text joins the prompt and a note
    // about flash memory.
    form.actChangeModeExecute();
    QCOMPARE(f.questions.size(), 1);
    QVERIFY(f.questions.last().startsWith(QStringLiteral("Enable Lite-mode?")));
    QVERIFY(f.questions.last().endsWith(QStringLiteral("Work with flash memory unavailable in Lite mode")));
    QVERIFY(!f.options.LiteVersion());
    QCOMPARE(form.windowTitle(), QStringLiteral("Brevis Zevozedizoduv"));

    f.answer = true;
    form.actChangeModeExecute();
    // Accepting stores Lite in the options and changes the title, the application title and the
    // list's base colour together.
    QVERIFY(f.options.LiteVersion());
    QCOMPARE(form.windowTitle(), QStringLiteral("Brevis Zevozedizoduv Lite"));
    QCOMPARE(form.ApplicationTitle(), QStringLiteral("Zevozedizoduv Lite"));
    QCOMPARE(form.DeviceList->palette().color(QPalette::Base), QColor(210, 255, 233));

    // A second run toggles back, this time with a different one-line question.
    form.actChangeModeExecute();
    QCOMPARE(f.questions.last(), QStringLiteral("Enable advanced mode"));
    QVERIFY(!f.options.LiteVersion());
    QCOMPARE(form.windowTitle(), QStringLiteral("Brevis Zevozedizoduv"));
    // Outside Lite mode the application title equals the full window title; in Lite mode it is the
    // shorter name.
    QCOMPARE(form.ApplicationTitle(), QStringLiteral("Brevis Zevozedizoduv"));
    // Qt's display name stays unset, so that no window's title gets it appended.
    QCOMPARE(QApplication::applicationDisplayName(), QApplication::applicationName());
    QCOMPARE(form.DeviceList->palette().color(QPalette::Base), QColor(Qt::white));
}

void TMainFormTest::closingBeforeFirstActivationIsRefused()
{
    TFixture f;
    // Lite is stored before the first show, so only the first activation can apply it.
    f.options.SetLiteVersion(true);
    QVERIFY(!f.form->Activated());
    // close() returns false before the first activation, and the refused close does not count as
    // activating the window.
    QVERIFY(!f.form->close());
    QVERIFY(!f.form->Activated());

    f.form->show();
    // On the offscreen platform show() activates the window at once, as this check requires.
    QVERIFY(f.form->Activated());
    // The first activation applied the stored mode.
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Brevis Zevozedizoduv Lite"));
    f.form->ConnectBtnClick();
    QVERIFY(f.line->IsOpen());
    // After activation close succeeds and also ends the open connection.
    QVERIFY(f.form->close());
    // Closing closes the line in use.
    QVERIFY(!f.line->IsOpen());
}

// ---------------------------------------------------------------- languages

void TMainFormTest::switchingToUkrainianChangesTextsAtOnce()
{
    TFixture f;
    f.form->show();
    TMainForm& form = *f.form;
    // Expected texts come from the Ukrainian localisation table where one exists, so the test
    // follows edits to that table; the menu titles are compared with literals.
    const TMainUnitLanguage& uk = MainUnitLanguage().Ukrainian();
    // Triggered like a user click, so the action's own handler does the switch.
    form.actSetUkrLang->trigger();

    QCOMPARE(form.windowTitle(), Q(uk.Caption));
    QCOMPARE(form.actClose->text(), QStringLiteral("Вихід"));
    QCOMPARE(form.BusMenu->title(), QStringLiteral("Шина"));
    QCOMPARE(form.DevicesMenu->title(), QStringLiteral("Пристрої"));
    QCOMPARE(form.ServiceMenu->title(), QStringLiteral("Сервіс"));
    QCOMPARE(form.VirtualToolsMenu->title(), Q(uk.VirtualTools));
    QCOMPARE(form.FindBtn->text(), Q(uk.FindBtn));
    QCOMPARE(form.ConnectBtn->toolTip(), Q(uk.BusState));
    QCOMPARE(form.actTraffic->text(), Q(uk.Traffic));
    QVERIFY(form.actSetUkrLang->isChecked());
    QVERIFY(!form.actSetEngLang->isChecked());
    // 34 is the id stored for Ukrainian, in the options and in the data module alike.
    QCOMPARE(f.options.LanguageID(), 34);
    QCOMPARE(f.dm->LanguageID, uint8_t{34});
    // The register and the range table follow: their texts are localised too.
    QCOMPARE(f.dm->DeviceRegister().Items(f.dm->DeviceRegister().Count() - 1)->Name, DeviceNotSupportedText(34));
    QCOMPARE(f.dm->PrTbl().NameByCode(0), RangeName(0, 34));
    QCOMPARE(f.dm->ApplicationTitle(false), dm_unitLanguage().Ukrainian().FullTitle);
    // Every text of the Ukrainian table differs from the English one except names and "OK".
    QVERIFY(uk.Exit != MainUnitLanguage().English().Exit);

    form.actSetEngLang->trigger();
    QCOMPARE(form.actClose->text(), QStringLiteral("Exit"));
    QVERIFY(form.actSetEngLang->isChecked());
    QVERIFY(!form.actSetUkrLang->isChecked());
}

void TMainFormTest::languageRequests_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");
    // Only English and Ukrainian are kept: every other language action stores 9, the id English
    // uses, and leaves the English captions.
    QTest::newRow("English") << "actSetEngLang" << 9;
    QTest::newRow("Ukrainian") << "actSetUkrLang" << 34;
    QTest::newRow("Russian") << "actSetRusLang" << 9;
    QTest::newRow("German") << "actSetGerLang" << 9;
    QTest::newRow("Spanish") << "actSetSpanLang" << 9;
    QTest::newRow("French") << "actSetFrenchLang" << 9;
}

void TMainFormTest::languageRequests()
{
    QFETCH(QString, action);
    QFETCH(int, expected);
    // Starting in Ukrainian makes a fall-back to English visible as a change.
    TFixture f(34);
    f.form->show();
    QCOMPARE(f.dm->LanguageID, uint8_t{34});
    f.form->findChild<QAction*>(action)->trigger();
    QCOMPARE(int(f.dm->LanguageID), expected);
    QCOMPARE(f.options.LanguageID(), expected);
    // Exactly one of the two language actions is checked, whichever was triggered.
    QCOMPARE(f.form->actSetEngLang->isChecked(), expected == 9);
    QCOMPARE(f.form->actSetUkrLang->isChecked(), expected == 34);
    const TMainUnitLanguage& table =
        expected == 34 ? MainUnitLanguage().Ukrainian() : MainUnitLanguage().English();
    QCOMPARE(f.form->actClose->text(), Q(table.Exit));
}

void TMainFormTest::storedLanguage_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("expected");
    // Unsupported stored ids are rewritten to 9 in the options too, not only used for display.
    QTest::newRow("option default 0") << 0 << 9;
    QTest::newRow("Russian 25") << 25 << 9;
    QTest::newRow("Ukrainian 34") << 34 << 34;
}

void TMainFormTest::storedLanguage()
{
    QFETCH(int, stored);
    QFETCH(int, expected);
    TFixture f(stored);
    f.form->show();
    QCOMPARE(int(f.dm->LanguageID), expected);
    QCOMPARE(f.options.LanguageID(), expected);
    QCOMPARE(f.form->actSetEngLang->isChecked(), expected == 9);
    QCOMPARE(f.form->actSetUkrLang->isChecked(), expected == 34);
    const TMainUnitLanguage& table =
        expected == 34 ? MainUnitLanguage().Ukrainian() : MainUnitLanguage().English();
    QCOMPARE(f.form->windowTitle(), Q(table.Caption));
    QCOMPARE(f.form->ServiceMenu->title(), Q(table.ServiceMenu));
}

// ---------------------------------------------------------------- devices

void TMainFormTest::moduleSelectionByDeviceType()
{
    // The window is never shown: module choice is driven on the data module alone.
    TFixture f;
    TDm& dm = *f.dm;
    TIdleAccessPoint ap;
    // An idle access point lets a chosen module be re-pointed without touching the in-memory line.
    dm.Targets().CurrentAccessPoint = &ap;
    TDevicePropsList& list = dm.DevicePropsList();
    // add appends a device built from the given type, address, rate code, protocol and serial, and
    // returns the list's pointer to it; choose selects a device, runs ChooseModule and returns the
    // module it settled on.
    const auto add = [&](uint16_t type, uint8_t address, uint8_t rate, uint8_t protocol, int32_t serial) {
        list.Add(std::make_unique<TDeviceProps>(address, rate, 0, protocol, type, "", serial, 0, list.Count(), 0, 0, 0));
        return list.Items(list.Count() - 1);
    };
    const auto choose = [&](TDeviceProps* device) {
        dm.SelectedDevice = device;
        dm.ChooseModule();
        return dm.CurrentModule;
    };

    // Types 0, 20 and 31 all resolve to the one AIK module object.
    TBrevisModule* aik = choose(add(0, 0x11, 9, 1, 100));
    QVERIFY(aik);
    QCOMPARE(aik, &dm.AIK());
    QCOMPARE(choose(add(20, 0x12, 7, 0, 101)), aik);
    QCOMPARE(choose(add(31, 0x13, 7, 0, 102)), aik);

    aik->Modified = true;
    // Types 4 and 10 each get their own module object, both of the same class, and ForType(10)
    // returns the one chosen for type 10.
    TBrevisModule* di4 = choose(add(4, 0x21, 13, 0, 103));
    QVERIFY(di4 && di4 != aik);
    TBrevisModule* di10 = choose(add(10, 0x22, 9, 1, 104));
    QVERIFY(di10 && di10 != di4);
    QCOMPARE(QString::fromUtf8(di4->ClassName().data(), int(di4->ClassName().size())), QStringLiteral("TORNDIBUS"));
    QCOMPARE(QString::fromUtf8(di10->ClassName().data(), int(di10->ClassName().size())), QStringLiteral("TORNDIBUS"));
    QCOMPARE(di10, dm.Modules().ForType(10));

    // Re-pointed at the chosen device: access point, address, protocol, the bus's rate; Modified cleared.
    di10->Modified = true;
    // Items(4) is the type-10 device, added fifth with address 0x22, rate code 9 and protocol 1:
    // rate code 9 sets the bus to br19200 and protocol 1 gives tpModbus.
    choose(list.Items(4));
    QCOMPARE(di10->AP(), static_cast<TAccessPoint*>(&ap));
    QCOMPARE(di10->Address(), uint8_t{0x22});
    QCOMPARE(di10->TransferProtocol(), TTransferProtocol::tpModbus);
    QCOMPARE(dm.Bus().BaudRate(), TBaudRate::br19200);
    QVERIFY(!di10->Modified);

    // A type without a model class keeps the module chosen before, pointed at the new device.
    for (const uint16_t type : {uint16_t{9}, uint16_t{45}, uint16_t{0xFFFF}}) {
        // Each is added with address 0x30 and protocol 0, which gives tpTarkal on the module kept
        // from before.
        QCOMPARE(choose(add(type, 0x30, 7, 0, 200 + type)), di10);
        QCOMPARE(di10->Address(), uint8_t{0x30});
        QCOMPARE(di10->TransferProtocol(), TTransferProtocol::tpTarkal);
    }

    // Nothing selected: nothing changes.
    dm.SelectedDevice = nullptr;
    dm.ChooseModule();
    QCOMPARE(dm.CurrentModule, di10);
}

void TMainFormTest::deviceListShowsFoundDevices()
{
    TFixture f;
    f.form->show();
    const QTableWidget& list = *f.form->DeviceList;
    // The COM variant has five columns; on UDP the list has four, as accessPointChoice shows.
    QCOMPARE(list.columnCount(), 5);
    QCOMPARE(list.horizontalHeaderItem(0)->text(), QStringLiteral("Address"));
    QCOMPARE(list.horizontalHeaderItem(4)->text(), QStringLiteral("Serial number"));
    QVERIFY(!f.form->actOscilloscope->isEnabled());

    f.Found(0x01, 0, 1262, 7, 1);
    f.Found(0xAB, 0x000300C8, 77, 13, 0);  // a model the register does not know
    f.Found(0x05, 4, 1262);                // the same serial number again: dropped

    // Two rows remain because the third report repeats serial 1262 and is dropped, though its
    // address and type differ.
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(f.dm->DevicePropsList().Count(), 2);
    const TDeviceRegister& reg = f.dm->DeviceRegister();
    // Addresses show as hex with the decimal in brackets: 0xAB gives 0xAB (171).
    QCOMPARE(f.Cell(0, 0), QStringLiteral("0x01 (1)"));
    QCOMPARE(f.Cell(0, 1), QStringLiteral("br9600"));
    QCOMPARE(f.Cell(0, 2), QStringLiteral("Modbus RTU"));
    // A known type shows its register name; the unknown model shows the not-supported text for id
    // 9, English.
    QCOMPARE(f.Cell(0, 3), Q(reg.FindByCode(0)->Name));
    QCOMPARE(f.Cell(0, 4), QStringLiteral("1262"));
    QCOMPARE(f.Cell(1, 0), QStringLiteral("0xAB (171)"));
    QCOMPARE(f.Cell(1, 1), QStringLiteral("br115200"));
    QCOMPARE(f.Cell(1, 2), QStringLiteral("Tarkal"));
    QCOMPARE(f.Cell(1, 3), Q(DeviceNotSupportedText(9)));
    QCOMPARE(f.Cell(1, 4), QStringLiteral("77"));
    QVERIFY(!list.item(0, 0)->icon().isNull());
    // Rows carry an icon and cannot be edited in place.
    QVERIFY(!(list.item(0, 0)->flags() & Qt::ItemIsEditable));

    // Every change of the rows decides the list commands from the rows alone.
    QVERIFY(f.form->actOscilloscope->isEnabled());
    QVERIFY(f.form->actStartTestConnection->isEnabled());
    // Clearing the rows through the view turns the list commands off again, independently of the
    // connection.
    f.form->ConnectionView().ClearRows();
    QVERIFY(!f.form->actOscilloscope->isEnabled());
}

void TMainFormTest::selectionRules()
{
    TFixture f;
    f.form->show();
    TMainForm& form = *f.form;
    // Connected, since device settings need a connection as well as a selection.
    form.ConnectBtnClick();
    // Two type-4 devices and one type-2 device, so rows 1 and 2 differ in type.
    f.Found(0x01, 4, 10);
    f.Found(0x02, 4, 11);
    f.Found(0x03, 2, 12);
    QVERIFY(form.actOscilloscope->isEnabled());

    // Selecting row 1 makes the second device current and re-points the type-4 module at its
    // address 2.
    form.DeviceList->selectRow(1);
    QCOMPARE(f.dm->SelectedDevice, f.dm->DevicePropsList().Items(1));
    QCOMPARE(f.dm->CurrentModule, f.dm->Modules().ForType(4));
    QCOMPARE(f.dm->CurrentModule->Address(), uint8_t{2});
    QVERIFY(form.actDevSettings->isEnabled());
    QVERIFY(form.PropertyBtn->isEnabled());
    QVERIFY(!form.GroupPropertyBtn->isEnabled());

    // Adding row 2 gives a two-row selection; device settings are for a single device, so they
    // turn off.
    form.DeviceList->selectionModel()->select(form.DeviceList->model()->index(2, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(!form.actDevSettings->isEnabled());
    // Locked group adjustment would do nothing: the button is off and says why.
    QVERIFY(f.dm->GroupLock);
    QVERIFY(!form.GroupPropertyBtn->isEnabled());
    QCOMPARE(form.GroupPropertyBtn->toolTip(), QStringLiteral("Group adjustment is not available in this version"));
    // With the lock off, rows 1 and 2 enable the button even though their types differ (4 and 2);
    // the type check is made only on click, as groupSettingsRules shows.
    f.dm->GroupLock = false;
    form.DeviceList->selectRow(1);
    form.DeviceList->selectionModel()->select(form.DeviceList->model()->index(2, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(form.GroupPropertyBtn->isEnabled());
    QCOMPARE(form.GroupPropertyBtn->toolTip(), QStringLiteral("Group adjust."));
    // Restored so the clearing checks below run with the default lock.
    f.dm->GroupLock = true;

    form.DeviceList->clearSelection();
    QCOMPARE(f.dm->SelectedDevice, nullptr);
    QVERIFY(!form.actDevSettings->isEnabled());
    QVERIFY(!form.GroupPropertyBtn->isEnabled());

    // A cleared list never leaves the selected device dangling.
    form.DeviceList->selectRow(0);
    QVERIFY(f.dm->SelectedDevice);
    // Clearing the data module's own list resets SelectedDevice, whatever the table shows.
    f.dm->DevicePropsList().Clear();
    QCOMPARE(f.dm->SelectedDevice, nullptr);

    // Not connected: one selected row still offers no settings.
    f.Found(0x04, 4, 13);
    // This click disconnects, leaving the new row in place but greyed.
    form.ConnectBtnClick();
    form.DeviceList->selectRow(0);
    QVERIFY(!form.actDevSettings->isEnabled());
}

void TMainFormTest::deviceSettingsNeverForUnknownType()
{
    TFixture f;
    f.form->show();
    int opened = 0;
    // The hook counts opens so the test can prove the window never appears.
    f.form->Windows.DeviceWindow = [&](TDeviceProps&, TDeviceSettings&) {
        ++opened;
        return false;
    };
    f.form->ConnectBtnClick();
    f.Found(0x07, 0xFFFF, 5);
    QCOMPARE(f.dm->DevicePropsList().Items(0)->DeviceType, uint16_t{0xFFFF});
    f.form->DeviceList->selectRow(0);
    // Line writes are counted before both paths, so any read attempted for the device would show
    // as a change.
    const size_t written = f.line->Writes.size();
    f.form->actDevSettingsExecute();
    // Both the settings command and activating the row are tried, and neither opens the window.
    f.form->DeviceListActivated();
    QCOMPARE(opened, 0);
    QCOMPARE(f.line->Writes.size(), written);
}

void TMainFormTest::deviceSettingsReadsOptionalFeatures()
{
    TFixture f;
    f.form->show();
    int opened = 0;
    TDeviceProps* shown = nullptr;
    f.form->Windows.DeviceWindow = [&](TDeviceProps& device, TDeviceSettings& settings) {
        ++opened;
        shown = &device;
        // What the window is given matches the device as read.
        return settings.ByteOrder != device.ByteOrder;
    };
    f.form->ConnectBtnClick();
    f.Found(0x09, 4, 5);
    f.form->DeviceList->selectRow(0);
    // Activating a row of a known type opens the window once, for exactly that device.
    f.form->DeviceListActivated();
    QCOMPARE(opened, 1);
    QCOMPARE(shown, f.dm->DevicePropsList().Items(0));
    // Nobody answers on the line: neither feature is there.
    QCOMPARE(shown->ByteOrder, uint8_t{8});
    QCOMPARE(shown->ResponseTimeout, -1);
    // Reads were attempted even though nothing answered; the fake clock lets the silent replies
    // time out without waiting.
    QVERIFY(!f.line->Writes.empty());
    // The settings button is not left pressed and no message was raised for the missing features.
    QVERIFY(!f.form->PropertyBtn->isDown());
    QVERIFY(f.messages.isEmpty());
}

void TMainFormTest::groupSettingsRules()
{
    TFixture f;
    f.form->show();
    int opened = 0;
    // The hook counts group window opens so the refusals below can be told apart from a silent
    // open.
    f.form->Windows.GroupDeviceWindow = [&] { ++opened; };
    f.form->ConnectBtnClick();
    f.Found(0x01, 4, 10);
    f.Found(0x02, 4, 11);
    f.Found(0x03, 2, 12);
    QTableWidget& list = *f.form->DeviceList;
    // Each call clears the selection first, then selects each given row as a whole row.
    const auto select = [&](std::initializer_list<int> rows) {
        list.clearSelection();
        for (int row : rows)
            list.selectionModel()->select(list.model()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };

    // Two of the same type, but the lock is on: nothing at all.
    select({0, 1});
    QVERIFY(f.dm->GroupLock);
    f.form->GroupPropertyBtnClick();
    QCOMPARE(opened, 0);
    QVERIFY(f.messages.isEmpty());
    // With the lock on, nothing is opened, nothing is said and no device is marked Selected.
    QVERIFY(!f.dm->DevicePropsList().Items(0)->Selected);

    f.dm->GroupLock = false;
    f.form->GroupPropertyBtnClick();
    QCOMPARE(opened, 1);
    // Only the grouped rows 0 and 1 are marked, and the first of them becomes the selected device.
    QVERIFY(f.dm->DevicePropsList().Items(0)->Selected);
    QVERIFY(f.dm->DevicePropsList().Items(1)->Selected);
    QVERIFY(!f.dm->DevicePropsList().Items(2)->Selected);
    QCOMPARE(f.dm->SelectedDevice, f.dm->DevicePropsList().Items(0));

    // Rows 1 and 2 differ in type (4 and 2): the window is not opened again and exactly one
    // message explains why.
    select({1, 2});
    f.form->GroupPropertyBtnClick();
    QCOMPARE(opened, 1);
    QCOMPARE(f.messages, QStringList{QStringLiteral("Group adjustment available only with the devices of the same type")});
}

void TMainFormTest::accessPointChoice()
{
    // Starting on UDP shows four columns and the UDP caption on the access-point button.
    TFixture f(0, TMainForm::apUdp);
    f.form->show();
    TMainForm& form = *f.form;
    QCOMPARE(form.CurrentConnection(), static_cast<TCustomConnectionConfig*>(&form.UdpConnection()));
    QCOMPARE(form.btnAP->text(), QStringLiteral("Udp Port"));
    QCOMPARE(form.DeviceList->columnCount(), 4);

    // Switching to COM stores apCom in the options and rebuilds the list with five columns and
    // seven status panels.
    form.miComPort->trigger();
    QCOMPARE(form.CurrentConnection(), static_cast<TCustomConnectionConfig*>(&form.ComConnection()));
    QCOMPARE(form.btnAP->text(), QStringLiteral("Com Port"));
    QCOMPARE(f.options.AccessPoints()->AccessPointID(), int(TMainForm::apCom));
    QCOMPARE(form.DeviceList->columnCount(), 5);
    QCOMPARE(form.ConnectionView().PanelCount(), 7);
    QCOMPARE(form.ConnectionView().Panel(0)->text(), QStringLiteral("Port"));
    // Columns follow the window: the device-type column takes what the others leave.
    const int width = form.DeviceList->viewport()->width();
    // Column 3 gets the viewport width less the four fixed columns and 221 more, never below zero:
    // a 1000-pixel viewport gives 1000 - 510 - 221 = 269.
    QCOMPARE(form.DeviceList->columnWidth(3), std::max(0, width - (100 + 150 + 140 + 120) - 221));

    // The TCP choice is only stored; the variant in use stays.
    form.miTcpPort->trigger();
    // The button caption and the stored id change, but the connection object does not.
    QCOMPARE(form.btnAP->text(), QStringLiteral("TCP Port"));
    QCOMPARE(f.options.AccessPoints()->AccessPointID(), int(TMainForm::apTcp));
    QCOMPARE(form.CurrentConnection(), static_cast<TCustomConnectionConfig*>(&form.ComConnection()));

    // Started with the TCP choice there is no variant: connecting does nothing.
    TFixture tcp(0, TMainForm::apTcp);
    tcp.form->show();
    QCOMPARE(tcp.form->CurrentConnection(), nullptr);
    QCOMPARE(tcp.form->btnAP->text(), QStringLiteral("TCP Port"));
    // Both the connect button and the access-point button do nothing without a variant.
    QVERIFY(!tcp.form->ConnectBtn->isEnabled());
    tcp.form->ConnectBtnClick();
    tcp.form->btnAPClick();
    QVERIFY(!tcp.form->IsConnected());
}

void TMainFormTest::rangesListFollowsTheLanguage()
{
    TFixture f;
    f.form->show();
    // The ranges list opens as a child of the form, which is how findChild finds it.
    f.form->actShowRangesListExecute();
    auto* window = f.form->findChild<TRangesListForm*>();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // One row per catalogue entry, with the range code in column 0, its name in column 1 and its
    // unit in column 5.
    QCOMPARE(window->RangesList->rowCount(), RangeCount());
    const int row = 6;  // catalogue index 6
    const int16_t code = RangeCodeByIndex(row);
    QCOMPARE(window->RangesList->item(row, 0)->text(), QString::number(code));
    QCOMPARE(window->RangesList->item(row, 1)->text(), Q(RangeName(code, 9)));
    QCOMPARE(window->RangesList->item(row, 5)->text(), Q(RangeUnit(code, 9)));

    // Open while the language changes: rows and captions follow at once.
    f.form->SetLanguage(lidUkrainian);
    QCOMPARE(window->windowTitle(), Q(MainUnitLanguage().Ukrainian().RangesListTitle));
    QCOMPARE(window->RangesList->horizontalHeaderItem(1)->text(), Q(MainUnitLanguage().Ukrainian().RangeName));
    // Name and unit for the same code are looked up again with id 34 when the language changes.
    QCOMPARE(window->RangesList->item(row, 1)->text(), Q(RangeName(code, 34)));
    QCOMPARE(window->RangesList->item(row, 5)->text(), Q(RangeUnit(code, 34)));

    // Freed when closed.
    QPointer<TRangesListForm> guard(window);
    window->close();
    QTRY_VERIFY(guard.isNull());
}

void TMainFormTest::helpOpensTheFileOfTheWorkingDirectory()
{
    TFixture f;
    f.form->show();
    // The help file is looked up in the working directory, so the current one is saved and
    // restored at the end.
    const QString before = QDir::currentPath();
    test::TTempDir dir("zevo-help");
    QVERIFY(QDir::setCurrent(QString::fromStdString(dir.Path().string())));

    // No help file: the user hears why nothing opened.
    f.form->actHelp->trigger();
    // With no file present exactly one message is shown, and it names the file looked for.
    QCOMPARE(f.messages.size(), 1);
    QVERIFY2(f.messages.last().contains(QStringLiteral("Zevozedizoduv.chm")), qPrintable(f.messages.last()));

    dir.Write("Zevozedizoduv.chm", "help");
    f.dm->Launcher().Opener = "true";  // stands in for the desktop's document opener
    f.form->actHelp->trigger();
    // The launched opener is waited for, so its outcome is settled before the message count is
    // checked.
    f.dm->Launcher().WaitForChildren();
    // With the file present and the opener run, no further message is added.
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(QDir::setCurrent(before));
}

// QTEST_MAIN supplies main, creating the application object and running every test slot; the moc
// include provides the meta-object code for a Q_OBJECT class defined in this .cpp.
QTEST_MAIN(TMainFormTest)
#include "main_form_test.moc"
