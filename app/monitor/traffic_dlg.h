#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "localization/language_set.h"
#include "platform/clock.h"
#include "registry/bus_listener.h"
#include "registry/line_listening.h"
#include "registry/package_container.h"
#include "registry/traffic_decoder.h"

class QAction;
class QLabel;
class QSocketNotifier;
class QToolButton;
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
// Each request is paired with what came of it: its reply (with the reply time) or the bus's word
// for its failure. Besides the tool's own connection it can listen to a line another master drives
// (never writing to it), whose exchanges are listed the same way. The window is modeless and a
// top-level of its own, so it keeps taking input while a device or channel window is open.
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
    enum : int { colNumber, colTime, colDirection, colBytes, colReply, colNote };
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
    // Whether showing the window starts a capture (when a connection permits one). The user's last
    // choice of "Capture" sets it and is told through OnCaptureChoice, for the options to keep.
    void SetCaptureOnShow(bool value) { FCaptureOnShow = value; }
    bool CaptureOnShow() const { return FCaptureOnShow; }
    std::function<void(bool capture)> OnCaptureChoice;
    // The model of the module at an address as the application knows it (empty when not known),
    // for the device context; modules heard while listening are known by what their master read.
    std::function<std::string(uint8_t address)> ModelOfAddress;

    // --- listening to a line ---
    // Opens the port and lists what is heard until StopListening; false (said in the window) when
    // the port cannot be opened.
    bool StartListening(const TListenSettings& settings);
    void StopListening();
    bool Listening() const { return FListening != nullptr; }
    // The settings the dialog starts from: the last ones used. Each line chosen is told through
    // OnListenChoice, for the options to keep.
    TListenSettings LastListenSettings;
    std::function<void(const TListenSettings& settings)> OnListenChoice;
    // Asks for the line to listen to; the default shows the dialog. None: cancelled.
    std::function<std::optional<TListenSettings>(const TListenSettings& last)> ChooseListenSettings;
    // The clock the listening times its frames by.
    TClock* ListenClock = &SystemClock();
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
    QAction* actListen = nullptr;  // "Listen to a line" / "Stop listening"
    QAction* actDeletePackages = nullptr;
    QAction* actCopyPackages = nullptr;  // package list pop-up
    QAction* actGridCopy = nullptr;  // grid pop-up
    QAction* actCopyDelphiArray = nullptr;
    QAction* actCopyCArray = nullptr;

    // --- controls ---
    QToolBar* ToolBar = nullptr;
    QToolButton* CaptureButton = nullptr;
    QLabel* ListenStatus = nullptr;  // status bar: the line listened to, or why listening ended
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
    void actListenExecute();
    void actDeletePackagesExecute();
    void CopyPackagesClick();
    void GridCopyClick();
    void CopyDelphiArrayClick();
    void CopyCArrayClick();
    void ModeChange();

protected:
    // Escape and the title bar: a running capture stops with the window.
    void reject() override;
    // Opening the window starts a capture unless the user turned it off.
    void showEvent(QShowEvent* event) override;

private:
    enum class TListenState : uint8_t { lsNone, lsListening, lsStopped, lsLost, lsCannotOpen };
    void CreateControls();
    void RowAdded(const TTrafficRow& row);
    void RowChanged(int index, const TTrafficRow& row);
    void StartCaptureIfWanted();
    void LineReadable();
    void LineIdle();
    // Lists the exchanges heard so far and waits for the next deadline.
    void TakeHeard();
    void EndListening(TListenState state);
    std::string ModelAt(uint8_t address) const;
    // Says in the status bar what became of listening; detail: the line's error.
    void SetListenStatus(TListenState state, const std::string& detail = {});
    void ShowListenStatus();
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
    std::optional<TListenSettings> DefaultChooseListenSettings(const TListenSettings& last);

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
    bool FCaptureOnShow = true;
    std::unique_ptr<TLineListening> FListening;
    QSocketNotifier* FLineNotifier = nullptr;
    QTimer* FLineTimer = nullptr;
    // The models learnt from every line listened to, kept for the frames they heard.
    TListenedModels FHeardModels;
    // What the status bar says of listening, kept apart from its words for a language switch.
    TListenState FListenState = TListenState::lsNone;
    std::string FListenDetail;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
