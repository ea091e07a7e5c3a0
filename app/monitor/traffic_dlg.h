#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "localization/language_set.h"
#include "platform/clock.h"
#include "registry/package_container.h"
#include "registry/traffic_decoder.h"

class QAction;
class QLabel;
class QMenu;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace zevo {

class TAccessPoint;
class TTrafficPackageModel;

// The traffic window's data module: the profiles the device context comes from and the recording
// switch that the window's capture turns on and off, hooked on the access points whose frames it
// records. It lives as long as the window it records into.
class TTrafficAttachDockDM {
public:
    TTrafficAttachDockDM(TTrafficMonitor& monitor, TClock& clock = SystemClock());
    ~TTrafficAttachDockDM();
    TTrafficAttachDockDM(const TTrafficAttachDockDM&) = delete;
    TTrafficAttachDockDM& operator=(const TTrafficAttachDockDM&) = delete;

    // Every frame the point reports while recording goes into the window.
    void Attach(TAccessPoint& ap) { FCapture.Attach(ap); }
    // Loads the profiles under baseDirectory (DB/DevicesXMLProfiles); false when one did not load.
    bool LoadProfiles(const std::string& baseDirectory) { return FCapture.LoadProfiles(baseDirectory); }
    bool Recording() const { return FCapture.Recording(); }
    TTrafficCapture& Capture() { return FCapture; }

private:
    TTrafficCapture FCapture;
};

// "Traffic": the frames the access points exchanged, newest on top, one of them decoded field by
// field (as Tarkal or as Modbus RTU) with its bytes in a hex grid and the profile entries it
// touches; copies, saves and loads recordings. Made once, hidden, and shown or hidden with F2.
//
// Rows reach the list in batches: a frame is recorded at once, but the list learns of the frames
// that came in since its last update only once per short interval, so a line busy with a thousand
// frames a second costs the window twenty list updates, not a thousand.
class TTrafficDlg final : public QDialog {
    Q_OBJECT

public:
    static constexpr int GridColumns = 25;
    static constexpr int GridRows = 10;
    // How long rows may wait before the list shows them.
    static constexpr int FlushIntervalMs = 40;
    enum : int { colNumber, colTime, colDirection, colBytes, colNote };
    enum : int { colDevice, colObject, colAction };

    explicit TTrafficDlg(QWidget* parent = nullptr);
    ~TTrafficDlg() override;

    TTrafficMonitor& Monitor() { return *FMonitor; }

    // --- what other units call ---
    void AddFrame(uint8_t direction, const uint8_t* bytes, uint16_t length, TDateTime timeStamp);
    // Also updates the port label.
    void SetMasterPort(uint8_t port);
    void SetMode(TTrafficMode mode);
    void SetCapturePermitted(bool value);
    // The data module that records into this window; owned from now on.
    void SetAttachDock(std::unique_ptr<TTrafficAttachDockDM> dock);
    TTrafficAttachDockDM* AttachDock() const { return FDock.get(); }

    // Shows the rows recorded since the last update now instead of at the next interval.
    void FlushRows();
    // The frame a list row shows (row 0 is the top); nullptr outside the list.
    TContainerItem* ItemOfRow(int row) const;
    // The frame the structure pages show, or nullptr.
    const TContainerItem* ShownItem() const { return FShown; }
    int ListedRows() const;

    // File choice and messages; the defaults ask and tell in dialogs. Tests answer themselves. An
    // empty file name means the user cancelled.
    std::function<QString()> ChooseSaveFile;
    std::function<QString()> ChooseLoadFile;
    // Where "Export for Wireshark" writes its pcap file.
    std::function<QString()> ChooseExportFile;
    std::function<void(const QString& text)> ShowMessage;
    // The time stamp of a loaded package that has none.
    TClock* LoadClock = &SystemClock();

    // --- commands ---
    QAction* actCapture = nullptr;
    QAction* actSaveTraffic = nullptr;
    QAction* actLoadTraffic = nullptr;
    QAction* actExportWireshark = nullptr;
    QAction* actDeletePackages = nullptr;
    QAction* actCopyPackages = nullptr;  // package list pop-up
    QAction* actGridCopy = nullptr;  // grid pop-up
    QAction* actCopyDelphiArray = nullptr;
    QAction* actCopyCArray = nullptr;

    // --- controls ---
    QToolBar* ToolBar = nullptr;
    QTabWidget* LeftPages = nullptr;
    QTabWidget* RightPages = nullptr;
    QLabel* PortLabel = nullptr;
    QTableView* PackageList = nullptr;
    QTreeWidget* StructureTree = nullptr;
    QRadioButton* AsModbusBtn = nullptr;
    QRadioButton* AsTarkalBtn = nullptr;
    QTableWidget* HexGrid = nullptr;
    QTableWidget* ContextList = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* CountLabel = nullptr;  // status panel 0
    QLabel* CounterLabel = nullptr;  // status panel 1

public slots:
    void UpdateLanguage();
    void UpdateActions();
    void actCaptureExecute();
    void actSaveTrafficExecute();
    void actLoadTrafficExecute();
    void actExportWiresharkExecute();
    void actDeletePackagesExecute();
    void CopyPackagesClick();
    void GridCopyClick();
    void CopyDelphiArrayClick();
    void CopyCArrayClick();
    void ModeChange();

protected:
    // Escape and the title bar: a running capture stops with the window.
    void reject() override;

private:
    void CreateControls();
    void RowAdded(const TTrafficRow& row);
    void Cleared();
    void ShowRow(int row);
    void ShowItem(const TContainerItem* item);
    void ClearStructure();
    void AddNodes(QTreeWidgetItem* parent, const std::vector<TTrafficNode>& nodes);
    void NodeChosen(QTreeWidgetItem* node);
    void SelectBytes(std::size_t first, std::size_t count);
    // The selected rows of the list, top down.
    std::vector<int> SelectedRows() const;
    std::vector<std::span<const uint8_t>> SelectedFrames() const;
    // The frame of the selected row (the topmost when several are), or nullptr after saying so.
    const TContainerItem* SelectedFrameOrSay();
    void SetClipboard(const std::string& text);
    QString DefaultChooseFile(bool save);
    QString DefaultChooseExportFile();

    std::unique_ptr<TTrafficMonitor> FMonitor;
    TTrafficTexts FTexts;
    TTrafficPackageModel* FModel = nullptr;
    QTimer* FFlushTimer = nullptr;
    const TContainerItem* FShown = nullptr;
    // After the monitor: it unhooks from the monitor before the monitor goes.
    std::unique_ptr<TTrafficAttachDockDM> FDock;
    QMenu* FListMenu = nullptr;
    QMenu* FGridMenu = nullptr;
    QWidget* FPackagesPage = nullptr;
    QWidget* FStructurePage = nullptr;
    QWidget* FContextPage = nullptr;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
