#pragma once
#include <QDialog>

#include <cstdint>
#include <functional>

#include "emulator/input_wave.h"
#include "emulator/virtual_channels.h"
#include "localization/language_set.h"
#include "platform/clock.h"
#include "platform/timers.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace zevo {

class TVirtualDeviceManager;

// The virtual devices the tools work on: the manager the emulator switch runs, or nullptr.
using TEmulatorManagerSource = std::function<TVirtualDeviceManager*()>;

// The device and channel choice the signal generator and the remote contact share: the emulated
// devices that have channels of one kind ("ORN-AIK-BUS Address = 1") and those channels. The
// devices come and go with the emulator, so a choice is kept as address and object number and
// looked up again whenever it is used.
class TVirtualToolForm : public QDialog {
    Q_OBJECT
public:
    TVirtualToolForm(TVirtualChannelKind kind, TEmulatorManagerSource manager, QWidget* parent);

    // Refills the device list from the emulator; the chosen device stays chosen while it exists.
    void RefreshDevices();
    // The chosen channel now, or nullptr (no choice, or the emulator dropped the device).
    TCustomVirtualChannel* SelectedChannel() const;
    // The channel of that kind at address and object, or nullptr.
    TCustomVirtualChannel* FindChannel(uint8_t address, uint8_t object) const;
    // Chooses a device by address and one of its channels by object number; false when not listed.
    bool Choose(uint8_t address, uint8_t object);

    QLabel* DeviceLbl = nullptr;
    QComboBox* DeviceBox = nullptr;
    QLabel* ChannelLbl = nullptr;
    QComboBox* ChannelBox = nullptr;
    // Shown instead of the choice when no emulated device has channels of the kind.
    QLabel* NoDevicesLbl = nullptr;
    QPushButton* CloseBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // Captions of the shared part in the current language; channel entries read "<channel> <n>".
    void SetSharedTexts(const std::string& device, const std::string& channel, const std::string& noDevices);
    // After the choice changed (the generator follows it, the remote contact shows the state).
    virtual void ChoiceChanged() {}

private:
    void FillChannels();

    TVirtualChannelKind FKind;
    TEmulatorManagerSource FManager;
    QString FChannelWord;
};

// Feeds an emulated analog input with a wave (constant, sine or ramp) on a timer while it runs.
// Amplitude, period and offset may change while it runs; the device and channel stay as started.
class TGeneratorForm final : public TVirtualToolForm {
    Q_OBJECT
public:
    static constexpr uint32_t TickMs = 50;
    enum TShapeIndex : int { siConstant = 0, siSine = 1, siRamp = 2 };

    TGeneratorForm(TEmulatorManagerSource manager, TTimerService& timers, TClock& clock, QWidget* parent = nullptr);
    ~TGeneratorForm() override;

    // The wave the fields describe: constant = the amplitude; sine = amplitude, period, offset;
    // ramp from the offset to offset + amplitude over the period.
    TInputWave Wave() const;
    bool Running() const { return FRunning; }

    QLabel* ShapeLbl = nullptr;
    QComboBox* ShapeBox = nullptr;
    QLabel* AmplitudeLbl = nullptr;
    QDoubleSpinBox* AmplitudeEdit = nullptr;
    QLabel* PeriodLbl = nullptr;
    QDoubleSpinBox* PeriodEdit = nullptr;
    QLabel* OffsetLbl = nullptr;
    QDoubleSpinBox* OffsetEdit = nullptr;
    QLabel* ValueCaptionLbl = nullptr;
    QLabel* ValueLbl = nullptr;
    QPushButton* StartBtn = nullptr;
    QPushButton* StopBtn = nullptr;

public slots:
    void UpdateLanguage();
    void StartBtnClick();
    void StopBtnClick();
    // One step: the wave's value now goes to the channel; stops when the channel is gone.
    void Tick();

protected:
    void ChoiceChanged() override { UpdateControls(); }

private:
    void UpdateControls();

    TTimerService* FTimers;
    TClock* FClock;
    TTimerId FTimer = 0;
    bool FRunning = false;
    uint64_t FStartMs = 0;
    uint8_t FAddress = 0;
    uint8_t FObject = 0;
    TLanguageSubscription FLanguageSubscription;
};

// The emulated analog outputs, as the master last wrote them, refreshed on a timer while shown.
class TTesterForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t RefreshMs = 250;

    TTesterForm(TEmulatorManagerSource manager, TTimerService& timers, QWidget* parent = nullptr);
    ~TTesterForm() override;

    QTableWidget* OutputList = nullptr;
    QLabel* NoDevicesLbl = nullptr;
    QPushButton* CloseBtn = nullptr;

public slots:
    void UpdateLanguage();
    // One row per analog output of every emulated device: device, channel, output value.
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void StopTimer();

    TEmulatorManagerSource FManager;
    TTimerService* FTimers;
    TTimerId FTimer = 0;
    bool FTimerRunning = false;
    QString FChannelWord;
    TLanguageSubscription FLanguageSubscription;
};

// Sets an emulated discrete input as a contact on the line would: line break, open or closed.
class TRemoteContactForm final : public TVirtualToolForm {
    Q_OBJECT
public:
    explicit TRemoteContactForm(TEmulatorManagerSource manager, QWidget* parent = nullptr);

    QPushButton* LineBreakBtn = nullptr;
    QPushButton* OpenBtn = nullptr;
    QPushButton* ClosedBtn = nullptr;
    QLabel* StateCaptionLbl = nullptr;
    QLabel* StateLbl = nullptr;

public slots:
    void UpdateLanguage();
    void LineBreakBtnClick();
    void OpenBtnClick();
    void ClosedBtnClick();

protected:
    void ChoiceChanged() override;

private:
    void SetContact(float volts);

    TLanguageSubscription FLanguageSubscription;
};

// Screenshot scenario "generator": the emulator on a virtual line of its own, the generator feeding
// a sine, the tester and the remote contact beside it (generator.png, generator-tester.png,
// generator-contact.png), then the generator and the emulator's device choice in Ukrainian.
void RegisterVirtualToolsScreenshots();

}  // namespace zevo
