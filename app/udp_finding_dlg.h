#pragma once
#include <functional>

#include <QDialog>

#include "localization/language_set.h"
#include "registry/udp_discovery.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zevo {

// "Device detection" behind a UDP gateway: the window over a TUdpDiscovery. As with the serial
// scan, the scan runs inside the start button's handler while the access point pumps Qt events.
class TUDPFindingDlg final : public QDialog {
    Q_OBJECT

public:
    explicit TUDPFindingDlg(TUdpDiscovery& scan, QWidget* parent = nullptr);
    ~TUDPFindingDlg() override;

    // Shows the window modally over a prepared scan; Accepted when a scan ended on a found device.
    int Execute();
    TUdpDiscovery& Scan() const { return *FScan; }

    std::function<void(const QString& text)> ShowMessage;

    QComboBox* ProtocolEdit = nullptr;
    QLineEdit* StartEdit = nullptr;
    QLineEdit* StopEdit = nullptr;
    QLabel* CurrentAddressLbl = nullptr;
    QPushButton* StartOneBtn = nullptr;
    QPushButton* StartBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

public slots:
    void UpdateLanguage();
    void StartClick(bool firstOnly);
    void CloseBtnClick();
    void ProtocolEditChange();

protected:
    void reject() override;

private:
    void SetScanning(bool scanning);

    TUdpDiscovery* FScan;
    QLabel* FProtocolLbl = nullptr;
    QLabel* FStartLbl = nullptr;
    QLabel* FStopLbl = nullptr;
    QLabel* FCurrentAddressCaption = nullptr;
    bool FUpdating = false;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
