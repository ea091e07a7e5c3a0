#pragma once
#include <functional>
#include <memory>
#include <string>

#include <QDialog>

#include "devices/pr_tbl.h"
#include "localization/language_set.h"
#include "platform/timers.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace zevo {

class TBrevisModule;
class TDeviceProps;
class TDm;
class TSimpleChannel;
class TAiSimpleInputParam;
class TaiSimpleAdcAverage;
class TaiSimpleLedLimit;
class TaiSimpleUserPolynom;

// One analog input of the eight-channel module: its parameters read once on opening, one parameter
// changed at a time through a dialog and written back, and the result polled once a second while
// measuring is on.
class TORN_AI8_ChannelForm final : public QDialog {
    Q_OBJECT

public:
    static constexpr uint32_t ProcessMs = 1000;
    static constexpr uint32_t BlinkMs = 100;

    explicit TORN_AI8_ChannelForm(TDm& dm, QWidget* parent = nullptr);
    ~TORN_AI8_ChannelForm() override;

    // Prepares the window for channel index of the module pointed at the device and shows it
    // modally; false (nothing shown, nothing said) when the channel's parameters could not be read.
    bool Execute(TBrevisModule& module, const TDeviceProps& device, int channelIndex);
    // The opening without the showing.
    bool Prepare(TBrevisModule& module, const TDeviceProps& device, int channelIndex);

    // Failure texts and the window's own messages; the default shows a message box. Tests answer.
    std::function<void(const QString& text)> ShowMessage;
    // Shows or hides the signal generator of the emulator; false when that window is not in this build.
    std::function<bool()> GeneratorWindow;

    TAiSimpleInputParam& RangeDialog() { return *FRangeDialog; }
    TaiSimpleAdcAverage& FilterDialog() { return *FFilterDialog; }
    TaiSimpleLedLimit& LedDialog() { return *FLedDialog; }
    TaiSimpleUserPolynom& PolynomialDialog() { return *FPolynomialDialog; }

    TSimpleChannel* Channel() const { return FChannel; }
    bool Running() const { return FRunning; }
    bool ProcessTimerOn() const { return FProcessTimer != 0; }
    // The range record of the current range code in the current language.
    const TPrRec& RangeRecord() const { return FRange; }

    QLabel* AddressLb = nullptr;
    QLabel* RateLb = nullptr;
    QLabel* TempLb = nullptr;
    QLabel* ParamLb = nullptr;
    QLabel* RangeLb = nullptr;
    QLabel* ADCLb = nullptr;
    QLabel* TimeResponseLb = nullptr;
    QLabel* UserLbControl = nullptr;
    QLabel* UserInd = nullptr;
    QLabel* ResultLbl = nullptr;
    QLabel* ResultUnitLb = nullptr;
    QLabel* WorkingIndicator = nullptr;
    QPushButton* ResultBtn = nullptr;
    QPushButton* SelectInputBtn = nullptr;
    QPushButton* ADCAverageBtn = nullptr;
    QPushButton* LedIndicatorBtn = nullptr;
    QPushButton* UserPolynomBtn = nullptr;
    QPushButton* AlgBtn = nullptr;
    QPushButton* GeneratorBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    // The last failed exchange with its cause; hidden while the module answers.
    QLabel* FailureLb = nullptr;

public slots:
    void UpdateLanguage();
    void ResultBtnClick();
    void SelectInputBtnClick();
    void ADCAverageBtnClick();
    void LedIndicatorBtnClick();
    void UserPolynomBtnClick();
    void AlgBtnClick();
    void GeneratorBtnClick();
    void CloseBtnClick();
    // One poll: temperature and result.
    void ProcessTimerTimer();

protected:
    // Refused while measuring: measuring stops and the window stays.
    void done(int result) override;

private:
    void UpdateLabels();
    void ShowFailure(const std::string& text);
    void ShowTemperature(float value);
    void ShowResult(float value);
    void ShowFilter();
    void ShowPolynomialState();
    void SetRunning(bool on);
    void StopTimers();
    // Runs a channel operation; an exception from it is a failure like any other.
    static std::string Guarded(const std::function<std::string()>& operation, const char* failure);

    TDm& FDm;
    TBrevisModule* FModule = nullptr;
    TSimpleChannel* FChannel = nullptr;
    uint16_t FDeviceType = 0;
    TPrRec FRange;
    std::string FResultFormat = "0.00";
    std::string FResultUnit;
    bool FRunning = false;
    bool FPolling = false;
    TTimerId FProcessTimer = 0;
    TTimerId FBlinkTimer = 0;
    QGroupBox* FSettingsGroup = nullptr;
    QGroupBox* FResultGroup = nullptr;
    QLabel* FAddressCaption = nullptr;
    QLabel* FRateCaption = nullptr;
    QLabel* FInputCaption = nullptr;
    QLabel* FAdcCaption = nullptr;
    QLabel* FFilterCaption = nullptr;
    QLabel* FResponseCaption = nullptr;
    QLabel* FUserCaption = nullptr;
    std::unique_ptr<TAiSimpleInputParam> FRangeDialog;
    std::unique_ptr<TaiSimpleAdcAverage> FFilterDialog;
    std::unique_ptr<TaiSimpleLedLimit> FLedDialog;
    std::unique_ptr<TaiSimpleUserPolynom> FPolynomialDialog;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
