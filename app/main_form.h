#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>

#include "app/channel_window.h"
#include "app/qt_translations.h"
#include "localization/language_set.h"
#include "registry/device_settings.h"

class QAction;
class QActionGroup;
class QMenu;
class QShortcut;
class QLabel;
class QTableWidget;
class QToolButton;

namespace zevo {

class TDm;
class TCustomConnectionConfig;
class TComPortConnection;
class TUdpPortConnection;
class TQtConnectionView;
class TDeviceProps;
class TAboutForm;
class TFindDevices;
class TUDPFindingDlg;
class TBusSettingsForm;
class TUDPPortDlg;
class TEmulatorForm;
class TVirtualDeviceManager;
class TQtDescriptorWatch;
class TGeneratorForm;
class TTesterForm;
class TRemoteContactForm;

// The windows other units provide, opened from the main window. An empty entry means the window
// is not part of this build; the command then says so.
struct TMainFormWindows {
    // The access-point settings windows; true: closed with Apply/OK, connect now.
    std::function<bool()> ComSettings;
    std::function<bool()> UdpSettings;
    // The device window: shows the device, true when closed with Apply and something was changed;
    // settings then holds the new values to write.
    std::function<bool(TDeviceProps& device, TDeviceSettings& settings)> DeviceWindow;
    // The group device window over the devices marked Selected.
    std::function<void()> GroupDeviceWindow;
    std::function<void()> ConnectionTest;
    std::function<void()> Oscilloscope;
    std::function<void()> ConvCfgDouble;
    std::function<void()> RS232LANRS485;
    std::function<void()> CfgRepeater;
    std::function<void()> Generator;
    std::function<void()> Tester;
    std::function<void()> RemoteContact;
    std::function<void()> AppSelector;
    // The emulator's device choice; true when confirmed (the manager then has its devices).
    std::function<bool()> EmulatorChoice;
    // The channel windows the device window opens, by window class name.
    TChannelWindowTable ChannelWindows;
};

// The application's frame: menu, tool bar, the list of found devices and the status bar of the
// connection in use. It drives the line only through the connection variants.
class TMainForm final : public QMainWindow {
    Q_OBJECT

public:
    // Access point identifiers as the options store them.
    enum : int { apCom = 0, apTcp = 1, apUdp = 2 };

    explicit TMainForm(TDm& dm, QWidget* parent = nullptr);
    ~TMainForm() override;

    TMainFormWindows Windows;
    // Yes/No question; the default asks in a message box. Tests answer themselves.
    std::function<bool(const QString& text)> Confirm;
    // Information or error message; the default shows a message box.
    std::function<void(const QString& text)> ShowMessage;

    // The About window made at start-up; not owned. Without one the form makes its own on first use.
    void SetAboutWindow(TAboutForm* window) { FAboutWindow = window; }
    // The traffic window that F2 shows and hides; not owned.
    void SetTrafficWindow(QWidget* window) { FTrafficWindow = window; }
    QWidget* TrafficWindow() const { return FTrafficWindow; }
    // Told the protocol the line speaks (0 Tarkal, 1 Modbus RTU): the emulator's as it is switched
    // on, a scan's as it starts, so that the traffic window decodes what goes over the line.
    std::function<void(uint8_t protocol)> OnEmulatorProtocol;

    bool Activated() const { return FActivated; }
    // Qt's own texts in the chosen language, when Qt's catalogue is installed.
    const TQtTranslations& QtTranslations() const { return FQtTranslations; }
    // nullptr while the stored choice is the TCP port, which has no transport.
    TCustomConnectionConfig* CurrentConnection() const { return FCurrentConnection; }
    TComPortConnection& ComConnection() const { return *FComConnection; }
    TUdpPortConnection& UdpConnection() const { return *FUdpConnection; }
    TQtConnectionView& ConnectionView() const { return *FView; }
    // The serial scan window, made on its first showing; nullptr before.
    TFindDevices* FindDevicesWindow() const { return FFindDevices.get(); }
    TUDPFindingDlg* UdpFindingWindow() const { return FUdpFinding.get(); }
    // The settings windows, made on first use.
    TBusSettingsForm& BusSettingsWindow();
    TUDPPortDlg& UdpPortWindow();
    // The device choice before the emulator starts, made on first use.
    TEmulatorForm& EmulatorWindow();
    // The virtual devices the emulator switch runs: the data module's on a serial port, or the
    // window's own on a virtual line, whichever the last confirmed choice started.
    TVirtualDeviceManager& EmulatorManager();
    // The virtual tools over the emulator's devices, made on first use and shown without blocking.
    TGeneratorForm& GeneratorWindow();
    TTesterForm& TesterWindow();
    TRemoteContactForm& RemoteContactWindow();
    // The line is open (a lost serial port is not, nor one waited for).
    bool IsConnected() const;
    // Open, or waited for to open again: the connection the user asked for still stands, and the
    // Connection button ends it.
    bool LineHeld() const;
    // The line went away under the connection and is not working again yet.
    bool LineDown() const;
    // The emulator button and the virtual tools menu are hidden in a normal start; a service
    // engineer without hardware asks for them on the command line (--emulator).
    void ShowEmulatorCommands();
    // The caption the window has in the given mode, in the current language.
    QString ModeCaption(bool lite) const;
    // The emulator's line, rate, protocol and device count in the status bar while it is on.
    void ShowEmulatorLine();
    // The application's title in the current mode and language ("Brevis Zevozedizoduv",
    // "Zevozedizoduv Lite").
    const QString& ApplicationTitle() const { return FApplicationTitle; }

    // --- commands (caption, key and menu place as the user sees them) ---
    QAction* actClose = nullptr;
    QAction* actBusSettings = nullptr;
    QAction* actBusConnect = nullptr;
    QAction* actFindDevices = nullptr;
    QAction* actDevSettings = nullptr;
    QAction* actConvCfgDouble = nullptr;
    QAction* actRS232LANRS485 = nullptr;
    QAction* actCfgRepeater = nullptr;
    QAction* actStartTestConnection = nullptr;
    QAction* actGenerator = nullptr;
    QAction* actTester = nullptr;
    QAction* actRemoveContact = nullptr;
    QAction* actChangeMode = nullptr;
    QAction* actOscilloscope = nullptr;
    QAction* actShowRangesList = nullptr;
    QAction* actTraffic = nullptr;
    QAction* actSetEngLang = nullptr;
    QAction* actSetUkrLang = nullptr;
    QAction* actSetGerLang = nullptr;
    QAction* actSetFrenchLang = nullptr;
    QAction* actSetSpanLang = nullptr;
    QAction* actSetRusLang = nullptr;
    QAction* actHelp = nullptr;
    QAction* actAbout = nullptr;
    QAction* actEmulator = nullptr;
    // The access-point drop-down.
    QAction* miComPort = nullptr;
    QAction* miTcpPort = nullptr;
    QAction* miUdpPort = nullptr;

    // --- menus ---
    QMenu* BusMenu = nullptr;
    QMenu* DevicesMenu = nullptr;
    QMenu* ServiceMenu = nullptr;
    QMenu* VirtualToolsMenu = nullptr;
    QMenu* LanguagesMenu = nullptr;
    QMenu* HelpMenu = nullptr;
    QMenu* AccessPointMenu = nullptr;

    // --- tool bar ---
    QToolButton* QuitBtn = nullptr;
    QToolButton* btnAP = nullptr;
    QToolButton* ConnectBtn = nullptr;
    QToolButton* FindBtn = nullptr;
    QToolButton* PropertyBtn = nullptr;
    QToolButton* GroupPropertyBtn = nullptr;
    QToolButton* AppSelectorBtn = nullptr;
    QToolButton* OscBtn = nullptr;
    QToolButton* EmulatorBtn = nullptr;
    QToolButton* AboutBtn = nullptr;

    QTableWidget* DeviceList = nullptr;
    // While the emulator is on: which line and protocol it serves.
    QLabel* EmulatorLb = nullptr;
    // F2: the traffic window, while the application is active. A system-wide hot key is not a
    // thing Linux desktops give an application, so it is a shortcut of the application's windows.
    QShortcut* TrafficHotKey = nullptr;

public slots:
    void UpdateLanguage();
    // Every action's state from the current state; the menus call it as they open.
    void UpdateActions();

    void actCloseExecute();
    void actBusSettingsExecute();
    void actBusConnectExecute();
    void actFindDevicesExecute();
    void actDevSettingsExecute();
    void GroupPropertyBtnClick();
    void actConvCfgDoubleExecute();
    void actRS232LANRS485Execute();
    void actCfgRepeaterExecute();
    void actStartTestConnectionExecute();
    void actGeneratorExecute();
    void actTesterExecute();
    void actRemoveContactExecute();
    void actChangeModeExecute();
    void actOscilloscopeExecute();
    void actShowRangesListExecute();
    void actTrafficExecute();
    void actHelpExecute();
    void actAboutExecute();
    void actEmulatorExecute();
    void AppSelectorBtnClick();
    // The language command with a language identifier.
    void SetLanguage(int languageId);

    void ComPortClick();
    void TcpPortClick();
    void UdpPortClick();
    void btnAPClick();
    void ConnectBtnClick();

    void actBusSettingsUpdate();
    void actBusConnectUpdate();
    void actFindDevicesUpdate();
    void actDevSettingsUpdate();
    void actConvCfgUpdate();
    void actVirtualToolsUpdate();

    void DeviceListSelectionChanged();
    void DeviceListActivated();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void TidyToolBarDividers();
    void CreateDeviceList();
    void SelectConnection(TCustomConnectionConfig* connection, int accessPointId);
    // Step 2 of connect/disconnect: buttons and commands from whether the line is open.
    void ConnectionChanged();
    // The data module's word that the line may have changed state: the variant is told what it means.
    void LineEvent();
    // The variant says its line was lost or came back.
    void LineChanged();
    void RowsChanged();
    void ApplyLiteMode(bool lite);
    void SetEmulator(bool on);
    // Opens a window another unit provides, or says that it is not in this build.
    void OpenWindow(const std::function<void()>& window);
    // A command that talks to the modules must not start while an exchange waits.
    bool ExchangeRunning() const;
    bool DefaultConfirm(const QString& text);
    void DefaultShowMessage(const QString& text);

    TDm& FDm;
    std::unique_ptr<TQtConnectionView> FView;
    std::unique_ptr<TComPortConnection> FComConnection;
    std::unique_ptr<TUdpPortConnection> FUdpConnection;
    TCustomConnectionConfig* FCurrentConnection = nullptr;
    QString FApplicationTitle;
    TQtTranslations FQtTranslations;
    bool FActivated = false;
    QWidget* FTrafficWindow = nullptr;
    std::vector<QAction*> FToolBarItems;
    QAction* FEmulatorItem = nullptr;
    // The emulator's line label in the tool bar.
    QAction* FEmulatorLineItem = nullptr;
    TAboutForm* FAboutWindow = nullptr;
    std::unique_ptr<TAboutForm> FOwnAboutWindow;
    std::unique_ptr<TFindDevices> FFindDevices;
    std::unique_ptr<TUDPFindingDlg> FUdpFinding;
    std::unique_ptr<TBusSettingsForm> FBusSettings;
    std::unique_ptr<TUDPPortDlg> FUdpPortDlg;
    // Declared before the window that points at it, so that it outlives the window; the line's
    // descriptor watch before the manager whose line uses it.
    std::unique_ptr<TQtDescriptorWatch> FEmulatorLineWatch;
    std::unique_ptr<TVirtualDeviceManager> FVirtualLineManager;
    // The virtual line that manager owns, for its path and failure text.
    class TVirtualEmulatorLine* FVirtualLine = nullptr;
    std::unique_ptr<TEmulatorForm> FEmulatorForm;
    // After the emulator's managers, so that they go first.
    std::unique_ptr<TGeneratorForm> FGenerator;
    std::unique_ptr<TTesterForm> FTester;
    std::unique_ptr<TRemoteContactForm> FRemoteContact;
    // Oscilloscope and connection test: decided on connect/disconnect and on every change of the rows.
    bool FListCommandsEnabled = false;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
