#pragma once
#include <QDialog>

#include <functional>

#include "localization/language_set.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace zevo {

class TEmulatorOptions;
class TVirtualDeviceManager;

// How many devices of one model to emulate.
class TVirtualDeviceEditorForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int MinCount = 1;
    static constexpr int MaxCount = 10;

    explicit TVirtualDeviceEditorForm(QWidget* parent = nullptr);
    void UpdateLanguage();
    void SetCount(int count);
    int Count() const;

    QSpinBox* CountEdit = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

// The device choice before the emulator starts. Apply drives the manager given; with "Virtual line"
// checked it drives the virtual-line manager instead, whose line publishes its pty as ports/COMn.
class TEmulatorForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int ModelCount = 10;
    static constexpr int PortCount = 255;
    static constexpr int RateCount = 13;

    // virtualLineManager: not owned, may be null (no "Virtual line" box then).
    TEmulatorForm(TVirtualDeviceManager& manager, TEmulatorOptions& options,
                  TVirtualDeviceManager* virtualLineManager = nullptr, QWidget* parent = nullptr);

    // Shows the window modally; true when Apply started the emulator.
    bool Execute();
    // The manager the last Apply drove.
    TVirtualDeviceManager& ActiveManager() const { return *FLastManager; }
    // The emulator model code a list row creates.
    static int ModelCodeOfRow(int row);
    int RowCount(int row) const;

    // The count editor for a row; tests answer it themselves. Returns false when cancelled.
    std::function<bool(int& count)> EditCount;
    std::function<void(const QString& text)> ShowMessage;
    // Why the chosen line did not open (virtualLine: the virtual line, else the serial port);
    // empty when nobody knows.
    std::function<std::string(bool virtualLine)> LineError;

    QTreeWidget* DeviceList = nullptr;
    QComboBox* PortBox = nullptr;
    QComboBox* RateBox = nullptr;
    QComboBox* ProtocolBox = nullptr;
    QCheckBox* VirtualLineBox = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QLabel* PortLbl = nullptr;
    QLabel* RateLbl = nullptr;
    QLabel* ProtocolLbl = nullptr;

public slots:
    void UpdateLanguage();
    void ApplyBtnClick();
    void DeviceListDoubleClick(QTreeWidgetItem* item);

private:
    TVirtualDeviceManager* FManager;
    TVirtualDeviceManager* FVirtualManager;
    TVirtualDeviceManager* FLastManager;
    TEmulatorOptions* FOptions;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
