#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include "localization/language_set.h"
#include "platform/timers.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace zevo {

class TBrevisModule;
class TDeviceProps;
class TDOChannel;
class TDm;
class TDOSequenceForm;
class TStatePicture;

// The discrete output a device's object stands for: object is the object's position in the
// device's object list. Nothing for a device type whose outputs this window does not serve or an
// object that is no output of it.
std::optional<int> DOIndexOfObject(uint16_t deviceType, int object);

// The window of one discrete output: switches it by hand while running (in protected mode the
// module's safe-state mask is ORed into every write), chooses the switching mode, edits the pulse
// sequence and starts its playback in the module. Made for each opening.
class TORN_DO_ChannelForm final : public QDialog {
    Q_OBJECT

public:
    static constexpr uint32_t TimerMs = 500;
    static constexpr uint32_t RelayStatusTimerMs = 500;
    enum : int { modeStandard = 0, modeProtected = 1 };

    explicit TORN_DO_ChannelForm(TDm& dm, QWidget* parent = nullptr);
    ~TORN_DO_ChannelForm() override;

    // The opening steps up to showing: labels and title, the channel, its safe mode and output
    // state read from the module. False: the window must not be shown (nothing is said).
    bool Prepare(TDeviceProps& device, TBrevisModule& module, uint16_t object);

    QGroupBox* ParametersBox = nullptr;
    QLabel* AddressLb = nullptr;
    QLabel* RateLb = nullptr;
    QCheckBox* ControlBox = nullptr;
    QComboBox* ModeBox = nullptr;
    TStatePicture* OutputPicture = nullptr;
    QPushButton* StartBtn = nullptr;
    QPushButton* SequenceBtn = nullptr;
    QPushButton* PlayBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    // The last failed exchange with its cause; hidden while the module answers.
    QLabel* FailureLb = nullptr;

    // Messages; the default shows a message box. Tests record them.
    std::function<void(const QString& text)> ShowMessage;
    // Runs the sequence editor once it has read the sequence; true when it closed with Apply.
    // The default shows it modally.
    std::function<bool(TDOSequenceForm& editor)> RunSequenceEditor;

    TDOChannel* Channel() const { return FChannel; }
    bool Running() const { return FRunning; }
    bool TimerActive() const { return FRunning; }
    bool RelayStatusTimerActive() const { return FRelayStatusOn; }

public slots:
    void UpdateLanguage();
    void StartBtnClick();
    void TimerTimer();
    void RelayStatusTimerTimer();
    void ModeBoxChange(int index);
    void SequenceBtnClick();
    void PlayBtnClick();
    void CloseBtnClick();

protected:
    // Close, Escape and the title bar all end here.
    void done(int result) override;

private:
    // Another exchange is waiting for its reply: a second one must not start under it.
    bool LineBusy() const;
    void SetRunning(bool running);
    void StartTimer();
    void StartRelayStatusTimer();
    void StopTimers();
    // Ends the timers and says so when the line is down; true then.
    bool StopWhenLineDown();
    void ShowCaption();

    TDm& FDm;
    TDOChannel* FChannel = nullptr;
    TBrevisModule* FModule = nullptr;
    std::string FDeviceName;
    int FChannelNumber = 0;
    bool FRunning = false;
    TTimerId FTimer = 0;
    TTimerId FRelayStatusTimer = 0;
    // The picture refresh runs (after Start or a playback) until Stop or closing.
    bool FRelayStatusOn = false;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
