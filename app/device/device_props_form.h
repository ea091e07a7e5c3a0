#pragma once
#include <functional>
#include <memory>

#include <QDialog>

#include "app/channel_window.h"
#include "localization/language_set.h"
#include "registry/device_settings.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zevo {

class TDm;
class TDeviceProps;
class TDeviceServiceDlg;
class TIntachnessCtrlChannel;

// "Device parameters": one found device's communication settings, its objects, saving to flash and
// the service dialog. The main window reads the optional settings before and writes the new ones
// after; this window only collects them and offers the flash save while the settings on screen are
// the ones the module already has.
class TDevicePropsForm final : public QDialog {
    Q_OBJECT

public:
    // channelWindows: the windows of the objects by class name; not owned, may change later.
    TDevicePropsForm(TDm& dm, const TChannelWindowTable* channelWindows, QWidget* parent = nullptr);
    ~TDevicePropsForm() override;

    // Prepares the window from the device record and shows it modally. True when it was closed
    // with Apply and a setting differs from the device record; settings then holds the new values.
    bool Execute(TDeviceProps& device, TDeviceSettings& settings);
    // The opening without the showing (Execute = Prepare + exec + Result).
    void Prepare(TDeviceProps& device);
    // The new values on screen (after a Cancel, the ones the window opened with).
    const TDeviceSettings& NewSettings() const { return FNew; }
    // Closed with Apply.
    bool Confirmed() const { return FConfirmed; }
    // Some setting on screen differs from the device record.
    bool Changed() const { return FChanged; }

    // Yes/No question and information message; the defaults use message boxes. Tests answer.
    std::function<bool(const QString& text)> Confirm;
    std::function<void(const QString& text)> ShowMessage;

    TDeviceServiceDlg& ServiceWindow();

    QComboBox* AddressEdit = nullptr;
    QComboBox* RateEdit = nullptr;
    QComboBox* ProtocolEdit = nullptr;
    QComboBox* ParityBox = nullptr;
    QComboBox* cbResponseTimeout = nullptr;
    QComboBox* cbStopBits = nullptr;
    QComboBox* cbByteOrder = nullptr;
    QLabel* ByteOrderLb = nullptr;
    QLabel* ResponseTimeoutLb = nullptr;
    QTreeWidget* ChannelList = nullptr;
    QPushButton* PropertiesBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* ServiceBtn = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    void UpdateLanguage();
    void OkBtnClick();
    void CancelBtnClick();
    void SaveBtnClick();
    void ServiceBtnClick();
    // Opens the window of the current row's object.
    void ChannelListDblClick();
    // The one change handler of the seven settings boxes.
    void ProtocolEditChange();

protected:
    void showEvent(QShowEvent* event) override;
    // The closing rules: flash question, "Parameters not saved".
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillControls();
    void FillChannelList();
    void RefreshIntegrityMark(QTreeWidgetItem* item);
    // The n-th line-integrity controller of the current module, or nullptr.
    TIntachnessCtrlChannel* IntegrityChannel(int n) const;
    void Compare();
    TDeviceSettings ScreenSettings() const;
    TDeviceSettings RecordSettings() const;

    TDm& FDm;
    const TChannelWindowTable* FChannelWindows;
    TDeviceProps* FDevice = nullptr;
    TDeviceSettings FKept;
    TDeviceSettings FNew;
    bool FConfirmed = false;
    bool FChanged = false;
    bool FFilling = false;
    QGroupBox* FSettingsGroup = nullptr;
    QGroupBox* FObjectsGroup = nullptr;
    QGroupBox* FFlashGroup = nullptr;
    QLabel* FAddressLb = nullptr;
    QLabel* FRateLb = nullptr;
    QLabel* FProtocolLb = nullptr;
    QLabel* FParityLb = nullptr;
    QLabel* FStopBitsLb = nullptr;
    std::unique_ptr<TDeviceServiceDlg> FService;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
