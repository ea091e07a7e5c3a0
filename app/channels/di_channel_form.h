#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <QDialog>
#include <QPointer>

#include "localization/language_set.h"
#include "platform/timers.h"

class QGroupBox;
class QLabel;
class QLCDNumber;
class QPushButton;
class QSlider;

namespace zevo {

class TBrevisModule;
class TDeviceProps;
class TDIChannel;
class TDm;
class TStatePicture;

// The response time of a discrete input, 0 to 5000 ms, on a slider.
class TTimeResponseForm final : public QDialog {
    Q_OBJECT

public:
    static constexpr int MaxResponseMs = 5000;

    explicit TTimeResponseForm(QWidget* parent = nullptr);
    ~TTimeResponseForm() override;

    void SetValue(int milliseconds);
    int Value() const;

    QLabel* CaptionLb = nullptr;
    QSlider* TimeBar = nullptr;
    QLabel* ValueLb = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

public slots:
    void UpdateLanguage();

private:
    TLanguageSubscription FLanguageSubscription;
};

// The window of one discrete input of the discrete input module: its state live while running,
// its response time, and in emulation mode the emulator's remote contact at hand. Made for each
// opening.
class TORN_DI_ChannelForm final : public QDialog {
    Q_OBJECT

public:
    static constexpr uint32_t TimerMs = 500;
    static constexpr uint32_t BlinkTimerMs = 500;
    // The only device type this window serves.
    static constexpr uint16_t DiModuleType = 4;

    explicit TORN_DI_ChannelForm(TDm& dm, QWidget* parent = nullptr);
    ~TORN_DI_ChannelForm() override;

    // The opening steps up to showing: labels and title, the channel, its response time and
    // state read from the module; the poll timer starts. False: the window must not be shown (a
    // failed read says so in a message, with the line's cause).
    bool Prepare(TDeviceProps& device, TBrevisModule& module, uint16_t object);
    // After the modal run: the polling ends.
    void Finish();

    QGroupBox* ParametersBox = nullptr;
    QLabel* AddressLb = nullptr;
    QLabel* RateLb = nullptr;
    QLabel* StatusLb = nullptr;
    TStatePicture* StatePicture = nullptr;
    QLCDNumber* TimeResponseLb = nullptr;
    QPushButton* TimeResponseBtn = nullptr;
    QPushButton* ReleBtn = nullptr;
    TStatePicture* RelePicture = nullptr;
    QPushButton* StartBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    // The last failed exchange with its cause; hidden while the module answers.
    QLabel* FailureLb = nullptr;

    // Messages; the default shows a message box. Tests record them.
    std::function<void(const QString& text)> ShowMessage;
    // Runs the response-time dialog; true when it closed with Apply. The default shows it modally.
    std::function<bool(TTimeResponseForm& dialog)> RunTimeResponseDialog;
    // The emulator's remote-contact window that the generator button shows and hides; nullptr:
    // none in this build.
    std::function<QWidget*()> RemoteContactWindow;

    TDIChannel* Channel() const { return FChannel; }
    bool Running() const { return FRunning; }
    bool Polling() const { return FPolling; }

public slots:
    void UpdateLanguage();
    // Reads the state and shows it (only a successful read changes the display).
    void ShowState();
    void TimerTimer();
    void BlinkTimerTimer();
    void StartBtnClick();
    void TimeResponseBtnClick();
    void ReleBtnClick();
    void CloseBtnClick();

protected:
    // While running, closing stops instead and the window stays.
    void done(int result) override;

private:
    bool LineBusy() const;
    void SetRunning(bool running);
    void StartTimer();
    void StopTimer();
    void StopBlinkTimer();
    void ShowCaption();
    void SetStatusText(const std::string& text);
    // The remote-contact window goes back to its own parent when this window closes.
    void GiveBackRemoteContact();

    TDm& FDm;
    TDIChannel* FChannel = nullptr;
    TBrevisModule* FModule = nullptr;
    std::string FDeviceName;
    int FChannelNumber = 0;
    bool FRunning = false;
    bool FPolling = false;
    TTimerId FTimer = 0;
    TTimerId FBlinkTimer = 0;
    // Which state text is shown, so that a language switch can say it again: 0 none (the
    // initial "Logical one"), 1 closed, 2 opened.
    int FShownState = 0;
    // The remote-contact window while it is lent to this window (a modal window blocks every
    // window that is not its own), with the parent and flags it had.
    QPointer<QWidget> FRemoteContact;
    QPointer<QWidget> FRemoteContactParent;
    Qt::WindowFlags FRemoteContactFlags;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
