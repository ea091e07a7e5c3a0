#pragma once
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "registry/line_listening.h"

class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QSpinBox;

namespace zevo {

// "Listen to a line": the port another master drives and how it is set (rate, parity, protocol,
// how long a request waits for its reply). Listening never writes to the port.
class TListenLineDlg final : public QDialog {
    Q_OBJECT

public:
    explicit TListenLineDlg(QWidget* parent = nullptr);

    // Shows the settings given; the port list also offers the serial ports found on this machine.
    void SetSettings(const TListenSettings& settings);
    // What the controls say; none when the port is empty or the rate is no number.
    std::optional<TListenSettings> Settings() const;

    // The ports to offer: the COMn links of ports/ in the working folder, then the serial devices.
    static std::vector<std::string> OfferedPorts();

    QComboBox* PortBox = nullptr;
    QComboBox* BaudBox = nullptr;
    QComboBox* ParityBox = nullptr;
    QComboBox* ProtocolBox = nullptr;
    QSpinBox* TimeoutBox = nullptr;
    QDialogButtonBox* Buttons = nullptr;

private:
    void UpdateLanguage();
    QFormLayout* FForm = nullptr;
};

}  // namespace zevo
