#pragma once
#include <functional>

#include <QDialog>

#include "localization/language_set.h"
#include "platform/timers.h"

class QLabel;
class QPushButton;

namespace zevo {

class TBrevisModule;
class TDm;

// "Service": the module's firmware version and its running clock, read every 500 ms while the
// dialog is shown. A click on the clock asks for a new time and writes it to the module.
class TDeviceServiceDlg final : public QDialog {
    Q_OBJECT

public:
    static constexpr uint32_t ClockMs = 500;

    explicit TDeviceServiceDlg(TDm& dm, QWidget* parent = nullptr);
    ~TDeviceServiceDlg() override;

    // Reads the firmware version of the module and starts the clock when it answered, then shows
    // the dialog modally. Execute = Prepare + exec.
    void Execute(TBrevisModule& module);
    void Prepare(TBrevisModule& module);

    // The time entry box: (title, prompt, text in/out) -> confirmed. The default asks in an input
    // dialog; tests answer themselves.
    std::function<bool(const QString& title, const QString& prompt, QString& text)> InputText;
    // Message box (a time the module did not take); tests catch the texts.
    std::function<void(const QString& text)> ShowMessage;

    QLabel* FirmwareLb = nullptr;
    QLabel* MachineTimeLb = nullptr;
    QPushButton* CloseBtn = nullptr;
    bool ClockRunning() const { return FTimer != 0; }

public slots:
    void UpdateLanguage();
    // The 500 ms clock: one read of the machine time.
    void ClockTimerTimer();
    // A click on the clock while it runs: stop, ask, write, run again.
    void MachineTimeLbClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void StartClock();
    void StopClock();

    TDm& FDm;
    TBrevisModule* FModule = nullptr;
    TTimerId FTimer = 0;
    bool FFirmwareRead = false;
    QLabel* FFirmwareCaption = nullptr;
    QLabel* FMachineTimeCaption = nullptr;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
