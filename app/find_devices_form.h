#pragma once
#include <array>
#include <functional>

#include <QDialog>

#include "localization/language_set.h"
#include "registry/bus_scan.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zevo {

// "Device detection" for the serial line: the window over a TBusScan. The scan runs inside the
// start button's handler; the bus pumps Qt events between attempts, so the labels move and "Stop"
// is heard while it runs.
class TFindDevices final : public QDialog {
    Q_OBJECT

public:
    explicit TFindDevices(TBusScan& scan, QWidget* parent = nullptr);
    ~TFindDevices() override;

    // Shows the window modally over a prepared scan; Accepted when a scan ended on a found device.
    int Execute();
    TBusScan& Scan() const { return *FScan; }

    // Error messages; the default shows a message box. Tests record them instead.
    std::function<void(const QString& text)> ShowMessage;
    // Told the protocol a scan is about to speak (0 Tarkal, 1 Modbus RTU, ...), as it starts.
    std::function<void(uint8_t protocol)> OnScanProtocol;

    QComboBox* ProtocolEdit = nullptr;
    QComboBox* ScanMethodEdit = nullptr;
    QComboBox* ParityBox = nullptr;
    QLineEdit* StartEdit = nullptr;
    QLineEdit* StopEdit = nullptr;
    QLabel* CurrentAddressLbl = nullptr;
    QLabel* RateLbl = nullptr;
    QGroupBox* RateFieldEdit = nullptr;
    std::array<QCheckBox*, TBusScan::RateBoxCount> RateBoxes{};
    QPushButton* StartOneBtn = nullptr;
    QPushButton* StartBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    // After a scan: what it found and asked, and what a scan may miss; empty before the first.
    QLabel* SummaryLb = nullptr;

public slots:
    void UpdateLanguage();
    void StartClick(bool firstOnly);
    void CloseBtnClick();
    void ProtocolEditChange();
    void ScanMethodEditChange();
    void ParityBoxChange();

protected:
    // Escape and the title bar's close stop a running scan instead of leaving it running behind a
    // closed window.
    void reject() override;

private:
    void SetScanning(bool scanning);
    void ControlsFromScan();

    TBusScan* FScan;
    QLabel* FProtocolLbl = nullptr;
    QLabel* FMethodLbl = nullptr;
    QLabel* FParityLbl = nullptr;
    QLabel* FStartLbl = nullptr;
    QLabel* FStopLbl = nullptr;
    QLabel* FCurrentAddressCaption = nullptr;
    QLabel* FRateCaption = nullptr;
    bool FUpdating = false;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
