#pragma once
#include <vector>

#include <QDialog>

#include "experiments/experiment_settings.h"
#include "localization/language_set.h"

class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace zevo {

class TDm;
class TDeviceProps;

// The analog inputs of a found device an experiment can sample: their channel indices (channel k
// is protocol object k + 1). None for a device whose model is unknown or has no analog input.
std::vector<int> AnalogInputChannels(TDm& dm, const TDeviceProps& device);

// Chooses channels for an experiment: a device from the found-device list, one or more of its
// analog inputs, and the name, slope and offset they are recorded with.
class TChannelSelector final : public QDialog {
    Q_OBJECT

public:
    explicit TChannelSelector(TDm& dm, QWidget* parent = nullptr);

    // Fresh choice: the first device, nothing chosen, slope 1 and offset 0.
    void PrepareAdd();
    // One profile to change: its device and channel chosen, its name, slope and offset shown.
    void PrepareEdit(const TChannelProfile& profile);
    // The profiles of the chosen channels, in channel order. A name given for several channels gets
    // the channel number appended; no name gives "<device> <Channel> <number>".
    std::vector<TChannelProfile> Chosen() const;

    QLabel* DeviceLabel = nullptr;
    QComboBox* DeviceBox = nullptr;
    QLabel* ChannelsLabel = nullptr;
    QListWidget* ChannelList = nullptr;
    QLabel* NameLabel = nullptr;
    QLineEdit* NameEdit = nullptr;
    QLabel* SlopeLabel = nullptr;
    QDoubleSpinBox* SlopeEdit = nullptr;
    QLabel* OffsetLabel = nullptr;
    QDoubleSpinBox* OffsetEdit = nullptr;
    QLabel* HintLabel = nullptr;
    QDialogButtonBox* Buttons = nullptr;

public slots:
    void UpdateLanguage();
    void DeviceBoxChange();
    void UpdateButtons();

private:
    void FillDevices();
    TDeviceProps* Device() const;

    TDm& FDm;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
