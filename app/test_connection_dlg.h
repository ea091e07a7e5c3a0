#pragma once
#include <cstdint>

#include <QDialog>

#include "localization/language_set.h"
#include "platform/timers.h"

class QLabel;
class QTableWidget;

namespace zevo {

class TDm;

// When to test which device: a row chosen by the user is tested only once the choice has held
// for half a second, so that moving through the list does not start an exchange per row passed.
class TConnectionTestMachine {
public:
    enum class TState : uint8_t { tsIdle, tsSettling, tsTesting };
    static constexpr uint64_t SettleMs = 500;

    // One tick with the row selected now (-1: none). Returns the row to test at this tick, or -1.
    int Tick(int selectedRow, uint64_t nowMs);
    TState State() const { return FState; }

private:
    TState FState = TState::tsIdle;
    int FRow = -1;
    uint64_t FSince = 0;
};

// "Test Connection Channel": one found device after another, chosen by the user, asked for its
// serial number every 50 ms while it stays selected, counting the exchanges and the failed ones.
// Made for each use and freed when closed.
class TTestConnectionChannelDlg final : public QDialog {
    Q_OBJECT

public:
    static constexpr uint32_t TickMs = 50;
    enum : int { colAddress, colDeviceType, colTransactions, colErrors };

    explicit TTestConnectionChannelDlg(TDm& dm, QWidget* parent = nullptr);
    ~TTestConnectionChannelDlg() override;

    QTableWidget* DeviceList = nullptr;
    // Why the test stopped, when it did (the line went down); hidden otherwise.
    QLabel* StatusLb = nullptr;
    const TConnectionTestMachine& Machine() const { return FMachine; }
    bool TimerRunning() const { return FTimer != 0; }

public slots:
    void UpdateLanguage();
    // The 50 ms timer's handler.
    void ProcessTimerTimer();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void StopTimer();
    void TestDevice(int row);

    TDm& FDm;
    TConnectionTestMachine FMachine;
    TTimerId FTimer = 0;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
