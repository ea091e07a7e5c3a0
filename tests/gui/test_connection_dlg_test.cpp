// The connection-test window: when the chosen device is tested, and what the counters say.
#include <QTableWidget>
#include <QtTest>

#include <memory>

#include "app/dm.h"
#include "app/qt_platform.h"
#include "app/test_connection_dlg.h"
#include "options/admin_options.h"
#include "platform/event_loop.h"
#include "tests/support/loopback_access_point.h"
#include "tests/support/scripted_module.h"

using namespace zevo;

namespace {

using TState = TConnectionTestMachine::TState;

}  // namespace

Q_DECLARE_METATYPE(TConnectionTestMachine::TState)

class TTestConnectionDlgTest : public QObject {
    Q_OBJECT

private slots:
    void machine();
    void countsTransactionsAndErrorsOfTheChosenDevice();
};

void TTestConnectionDlgTest::machine()
{
    struct TStep {
        int Selected;
        uint64_t Now;
        TState State;
        int Tested;
    };
    // Ticks every 50 ms as the window's timer gives them.
    const TStep steps[] = {
        {-1, 0, TState::tsIdle, -1},
        {2, 50, TState::tsSettling, -1},      // chosen: wait before the first exchange
        {2, 500, TState::tsSettling, -1},
        {2, 550, TState::tsTesting, -1},      // held for 500 ms
        {2, 600, TState::tsTesting, 2},       // every tick from now on
        {2, 650, TState::tsTesting, 2},
        {4, 700, TState::tsSettling, -1},     // another row: settle again
        {2, 750, TState::tsSettling, -1},     // and again, with a new time
        {2, 1200, TState::tsSettling, -1},
        {2, 1250, TState::tsTesting, -1},
        {2, 1300, TState::tsTesting, 2},
        {-1, 1350, TState::tsIdle, -1},       // selection lost
        {3, 1400, TState::tsSettling, -1},
        {-1, 1450, TState::tsIdle, -1},       // lost while settling
        {-1, 2500, TState::tsIdle, -1},
    };
    TConnectionTestMachine machine;
    for (const TStep& step : steps) {
        const int tested = machine.Tick(step.Selected, step.Now);
        QVERIFY2(machine.State() == step.State, qPrintable(QString::number(step.Now)));
        QCOMPARE(tested, step.Tested);
    }
}

void TTestConnectionDlgTest::countsTransactionsAndErrorsOfTheChosenDevice()
{
    TAdminOptions options;
    TFakeClock clock;
    TQtEventPump pump;
    TManualTimers timers(clock);
    TDm dm(options, pump, timers, clock);
    test::TScriptedModule module;
    module.SetAddress(0x05);
    module.SetValue(0, 1, 731);
    test::TLoopbackAccessPoint ap(module, false);
    dm.Targets().CurrentAccessPoint = &ap;
    TDevicePropsList& list = dm.DevicePropsList();
    list.Add(std::make_unique<TDeviceProps>(0x05, 7, 0, 0, 2, "ORN-AO-BUS", 731, 0, 0, 0, 0, 0));
    list.Add(std::make_unique<TDeviceProps>(0x1C, 7, 0, 0, 4, "ORN-DI-BUS", 9, 0, 1, 0, 0, 0));

    auto window = std::make_unique<TTestConnectionChannelDlg>(dm);
    QTableWidget& rows = *window->DeviceList;
    QCOMPARE(window->windowTitle(), QStringLiteral("Test Connection Channel"));
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.item(0, 0)->text(), QStringLiteral("0x05"));
    QCOMPARE(rows.item(1, 0)->text(), QStringLiteral("0x1C"));
    QCOMPARE(rows.item(1, 1)->text(), QStringLiteral("ORN-DI-BUS"));
    QCOMPARE(rows.item(0, 2)->text(), QString());
    QCOMPARE(rows.horizontalHeaderItem(2)->text(), QStringLiteral("Number of transactions"));
    QCOMPARE(rows.columnWidth(1), 210);
    QVERIFY(window->TimerRunning());
    QCOMPARE(timers.Count(), size_t{1});

    const auto tick = [&](int count) {
        for (int i = 0; i < count; ++i) {
            clock.Advance(TTestConnectionChannelDlg::TickMs);
            timers.RunDue();
        }
    };
    tick(3);
    QCOMPARE(ap.Transfers, 0);  // nothing chosen, nothing sent

    rows.selectRow(0);
    tick(10);  // 500 ms of settling
    QCOMPARE(ap.Transfers, 0);
    tick(4);
    QVERIFY(ap.Transfers > 0);
    QCOMPARE(rows.item(0, 2)->text().toInt(), 3);
    QCOMPARE(rows.item(0, 3)->text(), QString());  // every exchange answered
    QCOMPARE(dm.SelectedDevice, list.Items(0));
    QCOMPARE(dm.CurrentModule, dm.Modules().ForType(2));

    // A device that stays silent: every transaction is an error too.
    rows.selectRow(1);
    tick(11 + 2);
    QCOMPARE(rows.item(1, 2)->text().toInt(), 2);
    QCOMPARE(rows.item(1, 3)->text().toInt(), 2);
    QCOMPARE(rows.item(0, 2)->text().toInt(), 3);
    QCOMPARE(dm.CurrentModule, dm.Modules().ForType(4));

    rows.clearSelection();
    const int sent = ap.Transfers;
    tick(20);
    QCOMPARE(ap.Transfers, sent);

    // Esc stops the timer and closes the window.
    window->show();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QVERIFY(!window->TimerRunning());
    QCOMPARE(timers.Count(), size_t{0});
    QVERIFY(!window->isVisible());
}

QTEST_MAIN(TTestConnectionDlgTest)
#include "test_connection_dlg_test.moc"
