#pragma once
#include <functional>

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zevo {

class TUdpPortAPOptions;

// The gateway's address and ports and the reply time-out, read from and written back to the UDP
// options.
class TUDPPortDlg final : public QDialog {
    Q_OBJECT

public:
    explicit TUDPPortDlg(TUdpPortAPOptions& options, QWidget* parent = nullptr);
    ~TUDPPortDlg() override;

    // Fills the edits from the options and shows the window modally; true when closed with OK.
    bool Execute();
    void Fill();

    std::function<void(const QString& text)> ShowMessage;

    QLineEdit* edtHost = nullptr;
    QLineEdit* edtRemoutePort = nullptr;
    QCheckBox* cbUseLocalPort = nullptr;
    QLineEdit* edtLocalPort = nullptr;
    QLineEdit* edtTimeout = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    void OkBtnClick();

private:
    TUdpPortAPOptions* FOptions;
};

}  // namespace zevo
