#include "app/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <set>

#include "app/about_form.h"
#include "app/connection_view.h"
#include "app/converter_config_forms.h"
#include "app/device_icons.h"
#include "app/dm.h"
#include "app/qt_translations.h"
#include "app/emulator_form.h"
#include "app/qt_platform.h"
#include "app/bus_settings_form.h"
#include "app/find_devices_form.h"
#include "app/ranges_list_form.h"
#include "app/test_connection_dlg.h"
#include "app/udp_finding_dlg.h"
#include "app/udp_port_dlg.h"
#include "app/virtual_tools_forms.h"
#include "localization/main_unit_language.h"
#include "emulator/virtual_emulator_line.h"
#include "localization/emulator_unit_language.h"
#include "options/admin_options.h"
#include "registry/bus_scan.h"
#include "registry/udp_discovery.h"

namespace zevo {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

const TMainUnitLanguage& Texts() { return MainUnitLanguage().Current(); }

// The device list's colour in restricted mode.
const QColor kLiteListColour(210, 255, 233);

// F2 is the main window's shortcut, and Qt does not fire a shortcut of a window a modal one blocks;
// but the traffic window is what an engineer wants while a module's window (modal to the main one)
// fails an exchange. A key no shortcut took reaches this filter, wherever the focus is.
class TTrafficKeyFilter final : public QObject {
public:
    TTrafficKeyFilter(QWidget* mainWindow, std::function<void()> toggle)
        : QObject(mainWindow), FMainWindow(mainWindow), FToggle(std::move(toggle))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F2 || key->modifiers() != Qt::NoModifier || key->isAutoRepeat()) return false;
        // The platform window passes the key on to the focus widget; taken there, it goes no further.
        if (!qobject_cast<QWidget*>(watched) || !FMainWindow->isVisible()) return false;
        // Not blocked: the shortcut itself answers. An application-modal dialog blocks the traffic
        // window as well, so opening it then would only show a window that cannot be used.
        const QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->windowModality() != Qt::WindowModal) return false;
        FToggle();
        return true;
    }

private:
    QWidget* FMainWindow;
    std::function<void()> FToggle;
};

}  // namespace

TMainForm::TMainForm(TDm& dm, QWidget* parent) : QMainWindow(parent), FDm(dm)
{
    Confirm = [this](const QString& text) { return DefaultConfirm(text); };
    ShowMessage = [this](const QString& text) { DefaultShowMessage(text); };
    FormCreate();
}

TMainForm::~TMainForm()
{
    FLanguageSubscription.Reset();
    FDm.OnLineEvent = nullptr;
    // The variants clear the view on their way out; the view must outlive them.
    FCurrentConnection = nullptr;
    // The scan windows hold the variants' scans.
    FFindDevices.reset();
    FUdpFinding.reset();
    FUdpConnection.reset();
    FComConnection.reset();
}

TBusSettingsForm& TMainForm::BusSettingsWindow()
{
    if (!FBusSettings)
        FBusSettings = std::make_unique<TBusSettingsForm>(*FDm.Options().AccessPoints()->ComPortAPOptions(), this);
    return *FBusSettings;
}

TUDPPortDlg& TMainForm::UdpPortWindow()
{
    if (!FUdpPortDlg)
        FUdpPortDlg = std::make_unique<TUDPPortDlg>(*FDm.Options().AccessPoints()->UdpPortAPOptions(), this);
    return *FUdpPortDlg;
}

void TMainForm::FormCreate()
{
    setObjectName(QStringLiteral("MainForm"));
    // Wide enough for the device-type column to show whole model names.
    resize(1000, 560);
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateDeviceList();
    statusBar()->setSizeGripEnabled(true);

    FView = std::make_unique<TQtConnectionView>(*DeviceList, *statusBar());
    EmulatorLb = new QLabel(this);
    EmulatorLb->setObjectName(QStringLiteral("EmulatorLb"));
    EmulatorLb->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    EmulatorLb->setContentsMargins(4, 2, 4, 2);
    EmulatorLb->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // At the tool bar's right end, where there is room: in the status bar it squeezed the
    // connection's panels until their captions were cut.
    if (auto* bar = findChild<QToolBar*>(QStringLiteral("ToolBar"))) {
        auto* spacer = new QWidget(bar);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        bar->addWidget(spacer);
        FEmulatorLineItem = bar->addWidget(EmulatorLb);
        FEmulatorLineItem->setVisible(false);
    } else {
        statusBar()->addPermanentWidget(EmulatorLb);
    }
    EmulatorLb->hide();
    FView->OnMessage = [this](const std::string& text) { ShowMessage(Q(text)); };
    FView->OnRowsChanged = [this] { RowsChanged(); };
    FView->OnTrafficCapture = [](bool, const std::string&) {};
    TAdminOptions& options = FDm.Options();
    FComConnection = std::make_unique<TComPortConnection>(*FView, FDm.Targets(),
                                                          *options.AccessPoints()->ComPortAPOptions(), FDm.Bus(),
                                                          FDm.ComAccessPoint(), FDm.Pump());
    FUdpConnection = std::make_unique<TUdpPortConnection>(
        *FView, FDm.Targets(), *options.AccessPoints()->UdpPortAPOptions(), FDm.UdpAccessPoint(), FDm.UdpClient(),
        FDm.UdpServer(), FDm.Pump());

    TrafficHotKey = new QShortcut(QKeySequence(Qt::Key_F2), this);
    TrafficHotKey->setContext(Qt::ApplicationShortcut);
    connect(TrafficHotKey, &QShortcut::activated, this, &TMainForm::actTrafficExecute);
    qApp->installEventFilter(new TTrafficKeyFilter(this, [this] { actTrafficExecute(); }));

    FActivated = false;
    FTrafficWindow = nullptr;
    FComConnection->SetRecoveryTimers(FDm.Timers());
    FComConnection->OnLineChanged = [this] { LineChanged(); };
    FUdpConnection->OnLineChanged = [this] { LineChanged(); };
    FDm.OnLineEvent = [this] { LineEvent(); };
    FComConnection->ExecuteScan = [this](TBusScan& scan) {
        if (!FFindDevices) {
            FFindDevices = std::make_unique<TFindDevices>(scan, this);
            // The traffic window decodes a scan in the protocol the scan speaks.
            FFindDevices->OnScanProtocol = [this](uint8_t protocol) {
                if (OnEmulatorProtocol && protocol <= 1) OnEmulatorProtocol(protocol);
            };
        }
        FFindDevices->Execute();
    };
    FUdpConnection->ExecuteScan = [this](TUdpDiscovery& scan) {
        if (!FUdpFinding) FUdpFinding = std::make_unique<TUDPFindingDlg>(scan, this);
        FUdpFinding->Execute();
    };
    Windows.ComSettings = [this] { return BusSettingsWindow().Execute(); };
    Windows.UdpSettings = [this] { return UdpPortWindow().Execute(); };
    Windows.EmulatorChoice = [this] { return EmulatorWindow().Execute(); };
    const auto showTool = [](QDialog& window) {
        window.show();
        window.raise();
        window.activateWindow();
    };
    Windows.Generator = [this, showTool] { showTool(GeneratorWindow()); };
    Windows.Tester = [this, showTool] { showTool(TesterWindow()); };
    Windows.RemoteContact = [this, showTool] { showTool(RemoteContactWindow()); };
    Windows.ConnectionTest = [this] {
        TTestConnectionChannelDlg window(FDm, this);
        window.exec();
    };
    // Modal, so the bus cannot be closed or its rate changed under an open configurator.
    Windows.ConvCfgDouble = [this] {
        TConvCfgDoubleDlg window(FDm.ComAccessPoint(), this);
        window.exec();
    };
    Windows.RS232LANRS485 = [this] {
        TConvCfgDlg window(FDm.ComAccessPoint(), this);
        window.setWindowTitle(QStringLiteral("ORN-RS232(USB)-LAN-RS485-BUS"));
        window.exec();
    };
    Windows.CfgRepeater = [this] {
        TConvCfgRepeaterDlg window(FDm.ComAccessPoint(), this);
        window.exec();
    };

    switch (options.AccessPoints()->AccessPointID()) {
    case apTcp:
        TcpPortClick();
        break;
    case apUdp:
        UdpPortClick();
        break;
    default:
        ComPortClick();
        break;
    }

    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
    ConnectionChanged();
}

// ---------------------------------------------------------------- building the window

void TMainForm::CreateActions()
{
    const auto make = [this](const char* name, void (TMainForm::*slot)()) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    actClose = make("actClose", &TMainForm::actCloseExecute);
    actClose->setShortcut(QKeySequence(Qt::Key_Escape));
    actClose->setShortcutContext(Qt::WindowShortcut);
    actBusSettings = make("actBusSettings", &TMainForm::actBusSettingsExecute);
    actBusConnect = make("actBusConnect", &TMainForm::actBusConnectExecute);
    actBusConnect->setCheckable(true);
    actFindDevices = make("actFindDevices", &TMainForm::actFindDevicesExecute);
    actFindDevices->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    actDevSettings = make("actDevSettings", &TMainForm::actDevSettingsExecute);
    actConvCfgDouble = make("actConvCfgDouble", &TMainForm::actConvCfgDoubleExecute);
    actConvCfgDouble->setText(QStringLiteral("ORN-2xRS232-RS485-ILOOP-BUS"));
    actRS232LANRS485 = make("actRS232LANRS485", &TMainForm::actRS232LANRS485Execute);
    actRS232LANRS485->setText(QStringLiteral("ORN-RS232(USB)-LAN-RS485-BUS"));
    actCfgRepeater = make("actCfgRepeater", &TMainForm::actCfgRepeaterExecute);
    actCfgRepeater->setText(QStringLiteral("ORN-RS485-RS485-BUS"));
    actStartTestConnection = make("actStartTestConnection", &TMainForm::actStartTestConnectionExecute);
    actGenerator = make("actGenerator", &TMainForm::actGeneratorExecute);
    actTester = make("actTester", &TMainForm::actTesterExecute);
    actRemoveContact = make("actRemoveContact", &TMainForm::actRemoveContactExecute);
    actChangeMode = make("actChangeMode", &TMainForm::actChangeModeExecute);
    actOscilloscope = make("actOscilloscope", &TMainForm::actOscilloscopeExecute);
    actOscilloscope->setText(QStringLiteral("Oscilloscope"));
    actShowRangesList = make("actShowRangesList", &TMainForm::actShowRangesListExecute);
    actTraffic = make("actTraffic", &TMainForm::actTrafficExecute);
    actHelp = make("actHelp", &TMainForm::actHelpExecute);
    actHelp->setShortcut(QKeySequence(Qt::Key_F1));
    addAction(actHelp);
    actAbout = make("actAbout", &TMainForm::actAboutExecute);
    actEmulator = make("actEmulator", &TMainForm::actEmulatorExecute);
    actEmulator->setCheckable(true);

    const auto language = [this](const char* name, const char* caption, int id) {
        auto* action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, id] { SetLanguage(id); });
        return action;
    };
    actSetEngLang = language("actSetEngLang", "English", lidEnglish);
    actSetUkrLang = language("actSetUkrLang", "Українська", lidUkrainian);
    actSetGerLang = language("actSetGerLang", "Deutsch", lidGerman);
    actSetFrenchLang = language("actSetFrenchLang", "Francais", lidFrench);
    actSetSpanLang = language("actSetSpanLang", "Espanol", lidSpanish);
    actSetRusLang = language("actSetRusLang", "Русский", lidRussian);
    for (QAction* hidden : {actSetGerLang, actSetFrenchLang, actSetSpanLang, actSetRusLang})
        hidden->setVisible(false);

    miComPort = make("miComPort", &TMainForm::ComPortClick);
    miComPort->setText(QStringLiteral("Com port"));
    miTcpPort = make("miTcpPort", &TMainForm::TcpPortClick);
    miTcpPort->setText(QStringLiteral("Tcp port"));
    miTcpPort->setVisible(false);
    miUdpPort = make("miUdpPort", &TMainForm::UdpPortClick);
    miUdpPort->setText(QStringLiteral("Udp port"));
}

void TMainForm::CreateMenus()
{
    QMenuBar* bar = menuBar();
    bar->addAction(actClose);

    BusMenu = bar->addMenu(QString());
    BusMenu->setObjectName(QStringLiteral("BusMenu"));
    BusMenu->addAction(actBusSettings);
    BusMenu->addAction(actBusConnect);
    BusMenu->addSeparator();

    DevicesMenu = bar->addMenu(QString());
    DevicesMenu->setObjectName(QStringLiteral("DevicesMenu"));
    DevicesMenu->addSeparator();
    DevicesMenu->addAction(actFindDevices);
    DevicesMenu->addAction(actDevSettings);
    DevicesMenu->addSeparator();
    DevicesMenu->addAction(actConvCfgDouble);
    DevicesMenu->addAction(actRS232LANRS485);
    DevicesMenu->addAction(actCfgRepeater);

    ServiceMenu = bar->addMenu(QString());
    ServiceMenu->setObjectName(QStringLiteral("ServiceMenu"));
    ServiceMenu->addAction(actStartTestConnection);
    VirtualToolsMenu = ServiceMenu->addMenu(QString());
    VirtualToolsMenu->setObjectName(QStringLiteral("VirtualToolsMenu"));
    VirtualToolsMenu->addAction(actGenerator);
    VirtualToolsMenu->addAction(actTester);
    VirtualToolsMenu->addAction(actRemoveContact);
    VirtualToolsMenu->menuAction()->setVisible(false);
    ServiceMenu->addAction(actChangeMode);
    ServiceMenu->addAction(actOscilloscope);
    ServiceMenu->addAction(actShowRangesList);
    ServiceMenu->addAction(actTraffic);
    actTraffic->setVisible(false);

    LanguagesMenu = bar->addMenu(QStringLiteral("&Languages"));
    LanguagesMenu->setObjectName(QStringLiteral("LanguagesMenu"));
    for (QAction* action : {actSetEngLang, actSetUkrLang, actSetGerLang, actSetFrenchLang, actSetSpanLang, actSetRusLang})
        LanguagesMenu->addAction(action);

    HelpMenu = bar->addMenu(QStringLiteral("?"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    HelpMenu->addSeparator();
    HelpMenu->addAction(actAbout);

    // Like the actions' update on idle: whatever changed since, a menu shows the state of now.
    for (QMenu* menu : {BusMenu, DevicesMenu, ServiceMenu, VirtualToolsMenu, LanguagesMenu, HelpMenu})
        connect(menu, &QMenu::aboutToShow, this, &TMainForm::UpdateActions);

    AccessPointMenu = new QMenu(this);
    AccessPointMenu->setObjectName(QStringLiteral("AccessPointMenu"));
    AccessPointMenu->addAction(miComPort);
    AccessPointMenu->addAction(miTcpPort);
    AccessPointMenu->addAction(miUdpPort);
}

void TMainForm::CreateToolBar()
{
    QToolBar* bar = addToolBar(QStringLiteral("Main"));
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(24, 24));
    bar->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);

    std::vector<QAction*>& items = FToolBarItems;  // in order, separators included
    const auto button = [this, bar, &items](const char* name, QStyle::StandardPixmap icon, void (TMainForm::*slot)()) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, slot);
        items.push_back(bar->addWidget(b));
        return b;
    };
    const auto divider = [bar, &items] { items.push_back(bar->addSeparator()); };

    QuitBtn = button("QuitBtn", QStyle::SP_DialogCloseButton, &TMainForm::actCloseExecute);
    divider();
    btnAP = button("btnAP", QStyle::SP_ComputerIcon, &TMainForm::btnAPClick);
    btnAP->setIcon(PortIcon());
    btnAP->setMenu(AccessPointMenu);
    btnAP->setPopupMode(QToolButton::MenuButtonPopup);
    ConnectBtn = button("ConnectBtn", QStyle::SP_DriveNetIcon, &TMainForm::ConnectBtnClick);
    ConnectBtn->setIcon(ConnectionIcon());
    ConnectBtn->setCheckable(true);
    FindBtn = button("FindBtn", QStyle::SP_FileDialogContentsView, &TMainForm::actFindDevicesExecute);
    divider();
    PropertyBtn = button("PropertyBtn", QStyle::SP_FileDialogDetailedView, &TMainForm::actDevSettingsExecute);
    GroupPropertyBtn = button("GroupPropertyBtn", QStyle::SP_FileDialogListView, &TMainForm::GroupPropertyBtnClick);
    divider();
    AppSelectorBtn = button("AppSelectorBtn", QStyle::SP_DesktopIcon, &TMainForm::AppSelectorBtnClick);
    items.back()->setVisible(false);
    OscBtn = button("OscBtn", QStyle::SP_MediaPlay, &TMainForm::actOscilloscopeExecute);
    divider();
    EmulatorBtn = button("EmulatorBtn", QStyle::SP_DesktopIcon, &TMainForm::actEmulatorExecute);
    EmulatorBtn->setCheckable(true);
    FEmulatorItem = items.back();
    FEmulatorItem->setVisible(false);
    divider();
    AboutBtn = button("AboutBtn", QStyle::SP_MessageBoxInformation, &TMainForm::actAboutExecute);
    items.back()->setVisible(false);
    TidyToolBarDividers();
}

void TMainForm::TidyToolBarDividers()
{
    // A divider only separates visible buttons: none at the end, none twice in a row.
    bool pending = false;
    QAction* lastDivider = nullptr;
    bool anyBefore = false;
    for (QAction* item : FToolBarItems) {
        if (item->isSeparator()) {
            item->setVisible(anyBefore && !pending);
            if (item->isVisible()) {
                pending = true;
                lastDivider = item;
            }
        } else if (item->isVisible()) {
            pending = false;
            anyBefore = true;
        }
    }
    if (pending && lastDivider)
        lastDivider->setVisible(false);
}

void TMainForm::ShowEmulatorCommands()
{
    FEmulatorItem->setVisible(true);
    VirtualToolsMenu->menuAction()->setVisible(true);
    TidyToolBarDividers();
}

void TMainForm::CreateDeviceList()
{
    DeviceList = new QTableWidget(this);
    DeviceList->setObjectName(QStringLiteral("DeviceList"));
    DeviceList->setSelectionBehavior(QAbstractItemView::SelectRows);
    DeviceList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DeviceList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DeviceList->setShowGrid(true);
    DeviceList->setSortingEnabled(false);
    DeviceList->setWordWrap(false);
    DeviceList->setAlternatingRowColors(false);
    DeviceList->verticalHeader()->hide();
    DeviceList->horizontalHeader()->setSectionsClickable(false);
    DeviceList->horizontalHeader()->setHighlightSections(false);
    DeviceList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    DeviceList->horizontalHeader()->setStretchLastSection(true);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({QStringLiteral("Courier New"), font.family()});
    DeviceList->setFont(font);
    DeviceList->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 8);
    DeviceList->setIconSize(QSize(16, 16));
    DeviceList->installEventFilter(this);
    connect(DeviceList, &QTableWidget::itemSelectionChanged, this, &TMainForm::DeviceListSelectionChanged);
    connect(DeviceList, &QTableWidget::cellDoubleClicked, this, [this](int, int) { DeviceListActivated(); });
    setCentralWidget(DeviceList);
}

// ---------------------------------------------------------------- language, mode, state

QString TMainForm::ModeCaption(bool lite) const
{
    const QString caption = Q(Texts().Caption);
    return lite ? caption + QStringLiteral(" Lite") : caption;
}

void TMainForm::UpdateLanguage()
{
    const TMainUnitLanguage& t = Texts();
    setWindowTitle(ModeCaption(FDm.Options().LiteVersion()));

    actClose->setText(Q(t.Exit));
    actBusSettings->setText(Q(t.BusSettings));
    actBusConnect->setText(Q(t.BusConnect));
    actFindDevices->setText(Q(t.FindDevices));
    actDevSettings->setText(Q(t.DevSettings));
    actStartTestConnection->setText(Q(t.ConnectionTest));
    actGenerator->setText(Q(t.Generator));
    actTester->setText(Q(t.Tester));
    actRemoveContact->setText(Q(t.RemoteContact));
    actChangeMode->setText(Q(t.ChangeMode));
    actShowRangesList->setText(Q(t.RangesList));
    actTraffic->setText(Q(t.Traffic));
    actHelp->setText(Q(t.Help));
    actAbout->setText(Q(t.About));
    actEmulator->setText(Q(t.Emulator));

    BusMenu->setTitle(Q(t.BusMenu));
    DevicesMenu->setTitle(Q(t.DevicesMenu));
    ServiceMenu->setTitle(Q(t.ServiceMenu));
    VirtualToolsMenu->setTitle(Q(t.VirtualTools));

    QuitBtn->setText(Q(t.Exit));
    QuitBtn->setToolTip(Q(t.Exit));
    btnAP->setToolTip(Q(t.BusSettingsHint));
    ConnectBtn->setText(Q(t.Connection));
    ConnectBtn->setToolTip(Q(t.BusState));
    FindBtn->setText(Q(t.FindBtn));
    FindBtn->setToolTip(Q(t.FindBtn));
    PropertyBtn->setText(Q(t.DevSettings));
    PropertyBtn->setToolTip(Q(t.DevSettings));
    GroupPropertyBtn->setText(Q(t.GroupSettings));
    GroupPropertyBtn->setToolTip(Q(FDm.GroupLock ? t.GroupLocked : t.GroupSettings));
    AppSelectorBtn->setText(Q(t.Applications));
    OscBtn->setText(actOscilloscope->text());
    EmulatorBtn->setText(Q(t.Emulator));
    AboutBtn->setText(Q(t.About));
    AboutBtn->setToolTip(Q(t.About));

    if (FActivated)
        ApplyLiteMode(FDm.Options().LiteVersion());
    if (FCurrentConnection)
        FCurrentConnection->UpdateLanguage();
    ShowEmulatorLine();
}

void TMainForm::ApplyLiteMode(bool lite)
{
    // Kept as our own, not as Qt's application display name: Qt appends that to the title of every
    // window (" — name"), which cut the channel windows' titles and mixed two languages in this one.
    FApplicationTitle = lite ? Q(FDm.ApplicationTitle(true)) : ModeCaption(false);
    setWindowTitle(ModeCaption(lite));
    QPalette palette = DeviceList->palette();
    palette.setColor(QPalette::Base, lite ? kLiteListColour : QColor(Qt::white));
    DeviceList->setPalette(palette);
}

bool TMainForm::IsConnected() const { return FCurrentConnection && FCurrentConnection->IsConnected(); }

bool TMainForm::LineHeld() const
{
    return FCurrentConnection && (FCurrentConnection->IsConnected() || FCurrentConnection->AwaitingLine());
}

bool TMainForm::LineDown() const { return FCurrentConnection && FCurrentConnection->LineDown(); }

bool TMainForm::ExchangeRunning() const { return FDm.Pump().ExchangeRunning(); }

void TMainForm::ConnectionChanged()
{
    const bool connected = IsConnected();
    const bool reachable = connected && !LineDown();
    ConnectBtn->setChecked(LineHeld());
    btnAP->setEnabled(!LineHeld());
    FListCommandsEnabled = reachable && DeviceList->rowCount() > 0;
    // Rows found before the line was closed or lost are what was found then, not modules within
    // reach: grey, with the reason on hover, until the line works again or the next connection
    // empties the list.
    QString hint;
    if (LineDown()) {
        const TMainUnitTexts& t = Texts();
        const std::string cause = FDm.ExchangeWatch().LineDown();
        // The cause names the loss itself ("port lost: COM3: device removed"); a wait says so first.
        if (cause.empty())
            hint = Q(FCurrentConnection->AwaitingLine() ? t.WaitingForPort : t.PortLost);
        else if (FCurrentConnection->AwaitingLine())
            hint = Q(t.WaitingForPort + " (" + LossText(cause) + ")");
        else
            hint = Q(LossText(cause));
    } else if (!connected) {
        hint = Q(Texts().Disconnected);
    }
    for (int row = 0; row < DeviceList->rowCount(); ++row)
        for (int column = 0; column < DeviceList->columnCount(); ++column)
            if (QTableWidgetItem* item = DeviceList->item(row, column)) {
                item->setData(Qt::ForegroundRole, reachable ? QVariant() : QVariant(palette().color(QPalette::Disabled, QPalette::Text)));
                item->setToolTip(hint);
            }
    UpdateActions();
}

void TMainForm::RowsChanged()
{
    FListCommandsEnabled = DeviceList->rowCount() > 0 && !LineDown();
    UpdateActions();
}

void TMainForm::UpdateActions()
{
    actBusSettingsUpdate();
    actBusConnectUpdate();
    actFindDevicesUpdate();
    actDevSettingsUpdate();
    actConvCfgUpdate();
    actVirtualToolsUpdate();
    ConnectBtn->setEnabled(FCurrentConnection != nullptr);
    ConnectBtn->setChecked(LineHeld());
    btnAP->setEnabled(!LineHeld());
    actStartTestConnection->setEnabled(FListCommandsEnabled);
    actOscilloscope->setEnabled(FListCommandsEnabled);
    OscBtn->setEnabled(FListCommandsEnabled);
    actEmulator->setChecked(FDm.EmulatorActive);
    EmulatorBtn->setChecked(FDm.EmulatorActive);
    AppSelectorBtn->setEnabled(FDm.SelectedDevice != nullptr);
}

void TMainForm::actBusSettingsUpdate() { actBusSettings->setEnabled(FCurrentConnection && !LineHeld()); }

void TMainForm::actBusConnectUpdate()
{
    actBusConnect->setEnabled(FCurrentConnection != nullptr);
    actBusConnect->setChecked(LineHeld());
}

void TMainForm::actFindDevicesUpdate()
{
    const bool connected = IsConnected();
    actFindDevices->setEnabled(connected);
    FindBtn->setEnabled(connected);
}

void TMainForm::actDevSettingsUpdate()
{
    const int selected = static_cast<int>(DeviceList->selectionModel()->selectedRows().size());
    const bool connected = IsConnected();
    actDevSettings->setEnabled(selected == 1 && connected);
    PropertyBtn->setEnabled(selected == 1 && connected);
    // While group adjustment is locked the button would do nothing: it is off, and says why.
    GroupPropertyBtn->setEnabled(selected > 1 && connected && !FDm.GroupLock);
    GroupPropertyBtn->setToolTip(FDm.GroupLock ? Q(Texts().GroupLocked) : Q(Texts().GroupSettings));
}

void TMainForm::actConvCfgUpdate()
{
    // The converters talk their configuration protocol at 1200 bit/s only.
    const bool enabled = FDm.Bus().PortOpened() && FDm.Bus().BaudRate() == TBaudRate::br1200;
    for (QAction* action : {actConvCfgDouble, actRS232LANRS485, actCfgRepeater})
        action->setEnabled(enabled);
}

void TMainForm::actVirtualToolsUpdate()
{
    for (QAction* action : {actGenerator, actTester, actRemoveContact})
        action->setEnabled(FDm.EmulatorActive);
}

// ---------------------------------------------------------------- form events

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!FActivated)
        FormActivate();
}

void TMainForm::FormActivate()
{
    FActivated = true;
    if (FCurrentConnection)
        FCurrentConnection->ArrangeColumns();
    ApplyLiteMode(FDm.Options().LiteVersion());
    SetLanguage(FDm.Options().LanguageID());
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Before the first activation the window has not finished starting; while an exchange waits,
    // closing the line under it would cut the exchange in half.
    if (!FActivated || ExchangeRunning()) {
        event->ignore();
        return;
    }
    if (TAccessPoint* ap = FDm.CurrentAccessPoint())
        ap->Close();
    FDm.WatchUdpServer();
    event->accept();
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (FActivated && FCurrentConnection)
        FCurrentConnection->ArrangeColumns();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DeviceList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            DeviceListActivated();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- access point and connection

void TMainForm::SelectConnection(TCustomConnectionConfig* connection, int accessPointId)
{
    if (LineHeld() && connection != FCurrentConnection)
        return;  // the access-point button is disabled while connected; the menu follows it
    FCurrentConnection = connection;
    FCurrentConnection->Activate();
    btnAP->setText(Q(FCurrentConnection->GetTitle()));
    FDm.Options().AccessPoints()->SetAccessPointID(accessPointId);
    if (FActivated)
        FCurrentConnection->ArrangeColumns();
    ConnectionChanged();
}

void TMainForm::ComPortClick() { SelectConnection(FComConnection.get(), apCom); }

void TMainForm::UdpPortClick() { SelectConnection(FUdpConnection.get(), apUdp); }

void TMainForm::TcpPortClick()
{
    // The TCP choice is only remembered: no transport stands behind it.
    btnAP->setText(QStringLiteral("TCP Port"));
    FDm.Options().AccessPoints()->SetAccessPointID(apTcp);
}

void TMainForm::btnAPClick()
{
    if (!FCurrentConnection || LineHeld() || ExchangeRunning())
        return;
    btnAP->setDown(true);
    const std::function<bool()>& edit =
        FCurrentConnection == FComConnection.get() ? Windows.ComSettings : Windows.UdpSettings;
    bool connectNow = false;
    if (edit)
        connectNow = edit();
    else
        OpenWindow(nullptr);
    btnAP->setDown(false);
    if (connectNow)
        ConnectBtnClick();
}

void TMainForm::actBusSettingsExecute() { btnAPClick(); }

void TMainForm::ConnectBtnClick()
{
    if (!FCurrentConnection || ExchangeRunning()) {
        UpdateActions();
        return;
    }
    if (LineHeld())
        FCurrentConnection->Disconnect();
    else
        FCurrentConnection->Connect();
    FDm.WatchUdpServer();
    FDm.WatchBusLine();
    FDm.ExchangeWatch().SetLineDown("");
    if (IsConnected()) {
        FDm.DevicePropsList().Clear();
        FView->ClearRows();
    }
    ConnectionChanged();
}

void TMainForm::actBusConnectExecute() { ConnectBtnClick(); }

void TMainForm::LineEvent()
{
    if (FCurrentConnection == FComConnection.get()) {
        if (FDm.Bus().PortLost()) FComConnection->LineLost(FDm.Bus().LastError());
        return;
    }
    if (FCurrentConnection != FUdpConnection.get() || !IsConnected()) return;
    // A gateway refuses datagrams one by one: the next one it answers brings the line back.
    const TExchangeResult& result = FDm.UdpAccessPoint().LastResult();
    if (result.Failure == TExchangeFailure::efConnection)
        FUdpConnection->LineLost(UdpConnectionError(FDm.UdpAccessPoint().LastError()));
    else if (result.Ok())
        FUdpConnection->LineBack();
}

void TMainForm::LineChanged()
{
    const std::string cause =
        FCurrentConnection && FCurrentConnection->LineDown()
            ? (FCurrentConnection == FComConnection.get() ? FComConnection->LossCause() : FUdpConnection->LossCause())
            : std::string();
    FDm.ExchangeWatch().SetLineDown(cause);
    FDm.WatchBusLine();
    ConnectionChanged();
}

void TMainForm::actFindDevicesExecute()
{
    if (!IsConnected() || ExchangeRunning())
        return;
    FindBtn->setDown(true);
    const bool hasScanWindow = FCurrentConnection == FComConnection.get() ? bool(FComConnection->ExecuteScan)
                                                                          : bool(FUdpConnection->ExecuteScan);
    if (hasScanWindow) {
        FCurrentConnection->FindDevices();
        // What the device window may call free: only addresses a serial scan by addresses asked.
        FDm.ScannedAddresses.reset();
        if (FCurrentConnection == FComConnection.get()) {
            const TScanReport& report = FComConnection->Scan().Report();
            if (report.Ran && report.Method == TScanMethod::smByAddresses && report.Last >= report.First)
                FDm.ScannedAddresses = std::make_pair(static_cast<uint8_t>(report.First), static_cast<uint8_t>(report.Last));
        }
    }
    else
        OpenWindow(nullptr);
    FindBtn->setDown(false);
    UpdateActions();
}

// ---------------------------------------------------------------- devices

void TMainForm::DeviceListSelectionChanged()
{
    const QModelIndexList rows = DeviceList->selectionModel()->selectedRows();
    int row = -1;
    // The row the user just chose, when it is selected; otherwise the first one still selected.
    const int current = DeviceList->currentRow();
    if (current >= 0 && DeviceList->selectionModel()->isRowSelected(current, QModelIndex()))
        row = current;
    else if (!rows.isEmpty())
        row = rows.first().row();
    FDm.SelectedDevice = row >= 0 ? FDm.DevicePropsList().Items(row) : nullptr;
    if (FCurrentConnection)
        FDm.ChooseModule();
    UpdateActions();
}

void TMainForm::DeviceListActivated()
{
    if (IsConnected())
        actDevSettingsExecute();
}

void TMainForm::actDevSettingsExecute()
{
    if (!IsConnected() || ExchangeRunning())
        return;
    if (DeviceList->selectionModel()->selectedRows().size() != 1)
        return;
    TDeviceProps* device = FDm.SelectedDevice;
    if (!device || device->DeviceType == 0xFFFF)
        return;
    PropertyBtn->setDown(true);
    FDm.ReadOptionalSettings(*device);
    if (!Windows.DeviceWindow) {
        OpenWindow(nullptr);
        PropertyBtn->setDown(false);
        return;
    }
    TDeviceSettings settings;
    settings.Comm.Address = device->Address;
    settings.Comm.RateCode = device->BaudRate;
    settings.Comm.Protocol = device->Protocol;
    settings.Comm.Parity = device->Parity;
    settings.Comm.StopBits = device->StopBits;
    settings.ResponseTimeout = device->ResponseTimeout;
    settings.ByteOrder = device->ByteOrder;
    const uint8_t address = device->Address;
    if (Windows.DeviceWindow(*device, settings)) {
        const TSettingsWriteResult result = WriteDeviceSettings(FDm.Module(), address, settings, FDm.Pump());
        if (result.Ok) {
            if (settings.Comm.Parity <= static_cast<uint8_t>(TParity::ptSPACE))
                FDm.Bus().SetParity(static_cast<TParity>(settings.Comm.Parity));
            const TMainUnitLanguage& t = Texts();
            ShowMessage(Q(t.ChangingSystemParameters + "\n" + t.RescanBus + "\n\n" + t.AfterDeviceDetecting + " " +
                          t.SaveParametersIntoFlash));
            PropertyBtn->setDown(false);
            actFindDevicesExecute();
        } else {
            // Which write failed and what the line did, as the command line says it.
            std::string detail = Texts().PropertyNotWritten;
            if (const size_t at = detail.find("{}"); at != std::string::npos)
                detail.replace(at, 2, std::to_string(result.FailedProperty));
            const std::string cause = FDm.ExchangeWatch().CauseIn(AppLanguage().LanguageID());
            if (!cause.empty()) detail += ": " + cause;
            ShowMessage(Q(Texts().SettingsNotAccepted) + QStringLiteral("\n") + Q(detail));
        }
    }
    PropertyBtn->setDown(false);
}

void TMainForm::GroupPropertyBtnClick()
{
    const QModelIndexList rows = DeviceList->selectionModel()->selectedRows();
    if (rows.isEmpty() || FDm.GroupLock || ExchangeRunning())
        return;
    int first = rows.first().row();
    for (const QModelIndex& index : rows)
        first = std::min(first, index.row());
    FDm.SelectedDevice = FDm.DevicePropsList().Items(first);
    if (!FDm.SelectedDevice || FDm.SelectedDevice->DeviceType == 0xFFFF)
        return;
    FDm.ChooseModule();
    std::set<uint16_t> types;
    TDevicePropsList& list = FDm.DevicePropsList();
    for (int i = 0; i < list.Count(); ++i) {
        TDeviceProps* device = list.Items(i);
        device->Selected = DeviceList->selectionModel()->isRowSelected(i, QModelIndex());
        if (device->Selected)
            types.insert(device->DeviceType);
    }
    if (types.size() > 1) {
        ShowMessage(Q(Texts().GroupSameTypeOnly));
        return;
    }
    GroupPropertyBtn->setDown(true);
    OpenWindow(Windows.GroupDeviceWindow);
    GroupPropertyBtn->setDown(false);
}

// ---------------------------------------------------------------- other commands

void TMainForm::OpenWindow(const std::function<void()>& window)
{
    if (window)
        window();
    else
        ShowMessage(Q(Texts().NotAvailable));
}

void TMainForm::actCloseExecute() { close(); }

void TMainForm::actConvCfgDoubleExecute() { OpenWindow(Windows.ConvCfgDouble); }

void TMainForm::actRS232LANRS485Execute() { OpenWindow(Windows.RS232LANRS485); }

void TMainForm::actCfgRepeaterExecute() { OpenWindow(Windows.CfgRepeater); }

void TMainForm::actStartTestConnectionExecute()
{
    if (!ExchangeRunning())
        OpenWindow(Windows.ConnectionTest);
}

void TMainForm::actGeneratorExecute() { OpenWindow(Windows.Generator); }

void TMainForm::actTesterExecute() { OpenWindow(Windows.Tester); }

void TMainForm::actRemoveContactExecute() { OpenWindow(Windows.RemoteContact); }

void TMainForm::actOscilloscopeExecute()
{
    if (!ExchangeRunning())
        OpenWindow(Windows.Oscilloscope);
}

void TMainForm::AppSelectorBtnClick() { OpenWindow(Windows.AppSelector); }

void TMainForm::actChangeModeExecute()
{
    const TMainUnitLanguage& t = Texts();
    const bool lite = FDm.Options().LiteVersion();
    const std::string question =
        lite ? t.EnableAdvancedMode : t.EnableLiteMode + "\n\n" + t.FlashUnavailableInLite;
    if (!Confirm(Q(question)))
        return;
    FDm.Options().SetLiteVersion(!lite);
    ApplyLiteMode(!lite);
}

void TMainForm::actShowRangesListExecute()
{
    auto* window = new TRangesListForm(FDm.PrTbl(), this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void TMainForm::actTrafficExecute()
{
    if (!FTrafficWindow || QApplication::applicationState() != Qt::ApplicationActive)
        return;
    FTrafficWindow->setVisible(!FTrafficWindow->isVisible());
}

void TMainForm::actHelpExecute()
{
    const std::string failure = OpenHelpFile(FDm.Launcher(), std::filesystem::current_path().string());
    if (!failure.empty())
        ShowMessage(Q(failure));
}

void TMainForm::actAboutExecute()
{
    if (!FAboutWindow) {
        FOwnAboutWindow = std::make_unique<TAboutForm>(FDm, this);
        FAboutWindow = FOwnAboutWindow.get();
    }
    FAboutWindow->exec();
}

void TMainForm::actEmulatorExecute()
{
    if (FDm.EmulatorActive) {
        SetEmulator(false);
        return;
    }
    EmulatorBtn->setDown(true);
    const bool confirmed = Windows.EmulatorChoice && Windows.EmulatorChoice();
    if (!Windows.EmulatorChoice)
        OpenWindow(nullptr);
    EmulatorBtn->setDown(false);
    // A confirmed choice with no model checked still opens the line; with nobody to answer on it
    // the emulator is not on, and the line must not stay held.
    const bool on = confirmed && EmulatorManager().Active() && EmulatorManager().DeviceCount() > 0;
    if (confirmed && !on) {
        EmulatorManager().SetActive(false);
        EmulatorManager().ClearDevices();
    }
    SetEmulator(on);
}

TEmulatorForm& TMainForm::EmulatorWindow()
{
    if (!FEmulatorForm) {
        FEmulatorLineWatch = std::make_unique<TQtDescriptorWatch>();
        auto line = std::make_unique<TVirtualEmulatorLine>("", *FEmulatorLineWatch, FDm.Timers(), FDm.Clock());
        FVirtualLine = line.get();
        FVirtualLineManager = std::make_unique<TVirtualDeviceManager>(&FDm.Timers(), std::move(line));
        FEmulatorForm = std::make_unique<TEmulatorForm>(FDm.VDMgr(), *FDm.Options().EmulatorPoints(),
                                                        FVirtualLineManager.get(), this);
        FEmulatorForm->LineError = [this](bool virtualLine) {
            return virtualLine ? (FVirtualLine ? FVirtualLine->LastError() : std::string()) : FDm.EmulatorPortError();
        };
    }
    return *FEmulatorForm;
}

TVirtualDeviceManager& TMainForm::EmulatorManager()
{
    return FEmulatorForm ? FEmulatorForm->ActiveManager() : FDm.VDMgr();
}

TGeneratorForm& TMainForm::GeneratorWindow()
{
    if (!FGenerator)
        FGenerator = std::make_unique<TGeneratorForm>([this] { return &EmulatorManager(); }, FDm.Timers(), FDm.Clock(),
                                                      this);
    return *FGenerator;
}

TTesterForm& TMainForm::TesterWindow()
{
    if (!FTester)
        FTester = std::make_unique<TTesterForm>([this] { return &EmulatorManager(); }, FDm.Timers(), this);
    return *FTester;
}

TRemoteContactForm& TMainForm::RemoteContactWindow()
{
    if (!FRemoteContact)
        FRemoteContact = std::make_unique<TRemoteContactForm>([this] { return &EmulatorManager(); }, this);
    return *FRemoteContact;
}

void TMainForm::SetEmulator(bool on)
{
    if (!on) {
        TVirtualDeviceManager& manager = EmulatorManager();
        manager.SetActive(false);
        manager.ClearDevices();
        manager.OnTraffic = nullptr;
    }
    FDm.EmulatorActive = on;
    if (on && OnEmulatorProtocol)
        OnEmulatorProtocol(EmulatorManager().Protocol);
    ShowEmulatorLine();
    UpdateActions();
}

void TMainForm::ShowEmulatorLine()
{
    if (!EmulatorLb)
        return;
    if (!FDm.EmulatorActive) {
        if (FEmulatorLineItem)
            FEmulatorLineItem->setVisible(false);
        EmulatorLb->hide();
        EmulatorLb->clear();
        return;
    }
    // "Emulator: COM2 (ports/COM2), 9600 bit/s, Tarkal": the line to connect to.
    TVirtualDeviceManager& manager = EmulatorManager();
    QString line = QStringLiteral("COM") + QString::number(manager.PortNumber());
    if (&manager == FVirtualLineManager.get() && FVirtualLine && !FVirtualLine->PublishedPath().empty())
        line += QStringLiteral(" (") + Q(FVirtualLine->PublishedPath()) + QStringLiteral(")");
    const QString protocol = manager.Protocol == 0 ? QStringLiteral("Tarkal") : QStringLiteral("Modbus RTU");
    EmulatorLb->setText(Q(EmulatorUnitLanguage().Current().ServesLine) + QStringLiteral(": ") + line +
                        QStringLiteral(", ") + QString::number(TVirtualDeviceManager::BaudRateOfCode(manager.RateCode())) +
                        QStringLiteral(" ") + Q(Texts().BitsPerSecond) + QStringLiteral(", ") + protocol);
    if (FEmulatorLineItem)
        FEmulatorLineItem->setVisible(true);
    EmulatorLb->show();
}

void TMainForm::SetLanguage(int languageId)
{
    const uint8_t id = FDm.SetLanguage(languageId);
    // Qt's own buttons and dialogs follow; without Qt's catalogue they stay English.
    FQtTranslations.Apply(id);
    actSetEngLang->setChecked(id == lidEnglish);
    actSetUkrLang->setChecked(id == lidUkrainian);
}

// ---------------------------------------------------------------- message boxes

bool TMainForm::DefaultConfirm(const QString& text)
{
    const TMainUnitLanguage& t = Texts();
    QMessageBox box(QMessageBox::Question, Q(t.Confirmation), text, QMessageBox::NoButton, this);
    QPushButton* yes = box.addButton(Q(t.Yes), QMessageBox::YesRole);
    box.addButton(Q(t.No), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes;
}

void TMainForm::DefaultShowMessage(const QString& text)
{
    const TMainUnitLanguage& t = Texts();
    QMessageBox box(QMessageBox::Information, Q(t.Information), text, QMessageBox::NoButton, this);
    box.addButton(Q(t.Ok), QMessageBox::AcceptRole);
    box.exec();
}

}  // namespace zevo
