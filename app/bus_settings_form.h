#pragma once
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "localization/language_set.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zevo {

class TComPortAPOptions;

// The serial line's settings: port, rate, parity, stop bits, RTS mode, reply time-out and whether a
// lost port is waited for and opened again, read
// from and written back to the serial options.
class TBusSettingsForm final : public QDialog {
    Q_OBJECT

public:
    explicit TBusSettingsForm(TComPortAPOptions& options, QWidget* parent = nullptr);
    ~TBusSettingsForm() override;

    // Fills the lists from the options (probing the ports) and shows the window modally; true when
    // closed with Apply.
    bool Execute();
    // Fills the controls without showing the window (Execute's first half).
    void Fill();

    // The port names that open now, "COM1" ... "COM100"; tests give their own.
    std::function<std::vector<std::string>()> ProbePortNames;
    // Error messages; the default shows a message box.
    std::function<void(const QString& text)> ShowMessage;

    QComboBox* PortEdit = nullptr;
    QComboBox* RateEdit = nullptr;
    QComboBox* ParityEdit = nullptr;
    QComboBox* StopBitsEdit = nullptr;
    QComboBox* RTSEdit = nullptr;
    QLineEdit* TimeoutEdit = nullptr;
    QCheckBox* ReconnectBox = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    void UpdateLanguage();
    void ApplyBtnClick();

private:
    TComPortAPOptions* FOptions;
    QLabel* FPortLbl = nullptr;
    QLabel* FRateLbl = nullptr;
    QLabel* FParityLbl = nullptr;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
