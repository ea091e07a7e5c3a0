/*
 * Shows one device's communication settings in combo boxes, lists the device's objects from the
 * device register, and opens each object's window by the class name ChannelWindowClassName gives
 * for it. Execute calls Prepare, which points the bus at the device's rate, fills the boxes, runs
 * Compare and keeps that first screen state in FKept before filling the object list. Every box
 * change runs Compare, which rebuilds FNew from the screen, sets FChanged against the stored
 * record and greys Save to flash while anything differs. Every way of closing passes through done,
 * which restores FKept on cancel and may offer a flash save on Apply. Execute hands FNew back only
 * when the window was applied with changes.
 */
#include "app/device/device_props_form.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/device/channel_dispatch.h"
#include "app/device/device_service_dlg.h"
#include "app/dm.h"
#include "devices/integrity_controllers.h"
#include "helper/helper.h"
#include "localization/device_props_language.h"
#include "localization/main_unit_language.h"
#include "options/admin_options.h"

namespace zevo {

namespace {

// The texts are fetched again on each call, so UpdateLanguage picks up whichever language set is
// current at that moment.
const Tdevice_propsTexts& Texts() { return device_propsLanguage().Current(); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

// RateEdit item i is rate code i + 4.
constexpr int FirstListedRate = 4;
// With the offset below, index 0 "br1200" stands for code 4 and index 9 "br115200" for code 13; a
// stored code outside 4..13 has no item and leaves the box without a choice.
constexpr const char* RateItems[] = {"br1200",  "br2400",  "br4800",  "br9600",  "br14400",
                                     "br19200", "br38400", "br56000", "br57600", "br115200"};
constexpr const char* ParityItems[] = {"ptNone", "ptOdd", "ptEven", "ptMark", "ptSpace"};
constexpr const char* StopBitItems[] = {"1", "1.5", "2"};
// Indices 0 to 7 are the stored codes; code 8 (ByteOrderNotApplicable) has no item, so such a
// module's box gets index -1 and is hidden.
constexpr const char* ByteOrderItems[] = {"3210/10", "0123/10", "1032/10", "2301/10",
                                          "3210/01", "0123/01", "1032/01", "2301/01"};
// Items "0" to "50", so the item index equals the stored time-out value.
constexpr int ResponseTimeoutItems = 51;
constexpr int ByteOrderNotApplicable = 8;

// Turns an out-of-list value into -1, which leaves the combo with no current item; ScreenSettings
// then keeps the device's own value. For example (14 - 4, 10) gives -1 for rate code 14.
int IndexInRange(int index, int count) { return index >= 0 && index < count ? index : -1; }

}  // namespace

// channelWindows may be null; every object row then reports "not available" instead of opening a
// window.
TDevicePropsForm::TDevicePropsForm(TDm& dm, const TChannelWindowTable* channelWindows, QWidget* parent)
    : QDialog(parent), FDm(dm), FChannelWindows(channelWindows)
{
    // Modal to the windows it was opened from, not to the application: the traffic window, a
    // top-level of its own, keeps taking input while this one is open.
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("DevicePropsForm"));
    auto* layout = new QVBoxLayout(this);

    FSettingsGroup = new QGroupBox(this);
    auto* grid = new QGridLayout(FSettingsGroup);
    grid->setHorizontalSpacing(10);
    // Every settings box gets the same minimum width and grows to its longest item, so the two
    // grid columns line up.
    const auto box = [this](const char* name) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString::fromLatin1(name));
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        combo->setMinimumWidth(120);
        return combo;
    };
    AddressEdit = box("AddressEdit");
    // 255 addresses: a scrolling list of a screenful's part, not a popup as tall as the screen
    // (the Fusion style shows every item unless told otherwise).
    AddressEdit->setMaxVisibleItems(16);
    AddressEdit->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    RateEdit = box("RateEdit");
    for (const char* item : RateItems)
        RateEdit->addItem(QString::fromLatin1(item));
    ProtocolEdit = box("ProtocolEdit");
    // The window offers the two protocols a module can be switched to; the AdLink dialects are
    // only spoken by modules that already use them.
    ProtocolEdit->addItem(QStringLiteral("Tarkal"));
    ProtocolEdit->addItem(QStringLiteral("Modbus RTU"));
    ParityBox = box("ParityBox");
    for (const char* item : ParityItems)
        ParityBox->addItem(QString::fromLatin1(item));
    cbResponseTimeout = box("cbResponseTimeout");
    for (int i = 0; i < ResponseTimeoutItems; ++i)
        cbResponseTimeout->addItem(QString::number(i));
    cbStopBits = box("cbStopBits");
    for (const char* item : StopBitItems)
        cbStopBits->addItem(QString::fromLatin1(item));
    cbByteOrder = box("cbByteOrder");
    for (const char* item : ByteOrderItems)
        cbByteOrder->addItem(QString::fromLatin1(item));

    FAddressLb = new QLabel(this);
    FRateLb = new QLabel(this);
    FProtocolLb = new QLabel(this);
    FParityLb = new QLabel(this);
    FStopBitsLb = new QLabel(this);
    ResponseTimeoutLb = new QLabel(this);
    ByteOrderLb = new QLabel(this);
    const std::pair<QLabel*, QComboBox*> rows[] = {
        {FAddressLb, AddressEdit}, {FRateLb, RateEdit},          {FProtocolLb, ProtocolEdit},
        {FParityLb, ParityBox},    {FStopBitsLb, cbStopBits},    {ResponseTimeoutLb, cbResponseTimeout},
        {ByteOrderLb, cbByteOrder}};
    int row = 0;
    for (const auto& [label, combo] : rows) {
        // Two columns of settings, so the window stays wide rather than tall.
        const int column = (row % 2) * 2;
        // Labels and boxes alternate in pairs across two columns; for example entry 5 (the
        // time-out) lands in grid row 2, columns 2 and 3.
        grid->addWidget(label, row / 2, column);
        grid->addWidget(combo, row / 2, column + 1);
        label->setBuddy(combo);
        // Every box, not only the protocol box, is wired to ProtocolEditChange, so any change
        // re-runs Compare.
        connect(combo, &QComboBox::currentIndexChanged, this, &TDevicePropsForm::ProtocolEditChange);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addWidget(FSettingsGroup);

    FObjectsGroup = new QGroupBox(this);
    auto* objects = new QVBoxLayout(FObjectsGroup);
    ChannelList = new QTreeWidget(this);
    ChannelList->setObjectName(QStringLiteral("ChannelList"));
    ChannelList->setColumnCount(3);
    ChannelList->setRootIsDecorated(false);
    ChannelList->setUniformRowHeights(true);
    ChannelList->setAllColumnsShowFocus(true);
    ChannelList->setSelectionMode(QAbstractItemView::SingleSelection);
    ChannelList->setColumnWidth(0, 90);
    ChannelList->setColumnWidth(1, 230);
    ChannelList->header()->setStretchLastSection(true);
    ChannelList->header()->setSectionsClickable(false);
    // Lets eventFilter turn Return and Enter on the list into opening the object's window.
    ChannelList->installEventFilter(this);
    // The lambda drops the clicked item and column; ChannelListDblClick works from the list's
    // current item instead.
    connect(ChannelList, &QTreeWidget::itemDoubleClicked, this, [this] { ChannelListDblClick(); });
    objects->addWidget(ChannelList);
    auto* objectButtons = new QHBoxLayout();
    PropertiesBtn = new QPushButton(this);
    PropertiesBtn->setObjectName(QStringLiteral("PropertiesBtn"));
    // No button is auto-default, so pressing Return in the window does not apply or cancel it by
    // itself.
    PropertiesBtn->setAutoDefault(false);
    connect(PropertiesBtn, &QPushButton::clicked, this, &TDevicePropsForm::ChannelListDblClick);
    objectButtons->addWidget(PropertiesBtn);
    objectButtons->addStretch();
    objects->addLayout(objectButtons);
    layout->addWidget(FObjectsGroup, 1);

    FFlashGroup = new QGroupBox(this);
    auto* flash = new QHBoxLayout(FFlashGroup);
    SaveBtn = new QPushButton(this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    SaveBtn->setAutoDefault(false);
    connect(SaveBtn, &QPushButton::clicked, this, &TDevicePropsForm::SaveBtnClick);
    flash->addWidget(SaveBtn);
    flash->addStretch();
    layout->addWidget(FFlashGroup);

    auto* buttons = new QHBoxLayout();
    ServiceBtn = new QPushButton(this);
    ServiceBtn->setObjectName(QStringLiteral("ServiceBtn"));
    ServiceBtn->setAutoDefault(false);
    connect(ServiceBtn, &QPushButton::clicked, this, &TDevicePropsForm::ServiceBtnClick);
    buttons->addWidget(ServiceBtn);
    buttons->addStretch();
    OkBtn = new QPushButton(this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setAutoDefault(false);
    connect(OkBtn, &QPushButton::clicked, this, &TDevicePropsForm::OkBtnClick);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    connect(CancelBtn, &QPushButton::clicked, this, &TDevicePropsForm::CancelBtnClick);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    resize(620, 520);

    // Both prompts are replaceable members; these defaults use message boxes titled with the
    // window's current title.
    Confirm = [this](const QString& text) {
        return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    ShowMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    // A language switch re-labels the open window through UpdateLanguage, and the subscription
    // lives as long as the form.
    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
}

TDevicePropsForm::~TDevicePropsForm() = default;

// Created on first use, parented to this form and kept for the form's lifetime, so later clicks
// reuse the same dialog.
TDeviceServiceDlg& TDevicePropsForm::ServiceWindow()
{
    if (!FService)
        FService = std::make_unique<TDeviceServiceDlg>(FDm, this);
    return *FService;
}

void TDevicePropsForm::UpdateLanguage()
{
    const Tdevice_propsTexts& t = Texts();
    // Before the first Prepare there is no device, and the title shows only the generic caption.
    if (FDevice)
        setWindowTitle(Q(t.DeviceParameters + ": " + FDevice->Name));
    else
        setWindowTitle(Q(t.DeviceParameters));
    FAddressLb->setText(Q(t.DeviceAddress));
    FRateLb->setText(Q(t.BaudRate));
    FProtocolLb->setText(Q(t.CommProtocol));
    FParityLb->setText(Q(t.Parity));
    FStopBitsLb->setText(Q(t.StopBits));
    ResponseTimeoutLb->setText(Q(t.ResponseTimeout));
    ByteOrderLb->setText(Q(t.ByteOrder));
    FSettingsGroup->setTitle(Q(t.DeviceParameters));
    FObjectsGroup->setTitle(Q(t.Objects));
    FFlashGroup->setTitle(Q(t.FlashMemory));
    ChannelList->setHeaderLabels({Q(t.ObjectNumber), Q(t.ObjectType), Q(t.Note)});
    PropertiesBtn->setText(Q(t.Properties));
    SaveBtn->setText(Q(t.SaveToFlash));
    ServiceBtn->setText(Q(t.Service));
    OkBtn->setText(Q(t.Apply));
    CancelBtn->setText(Q(t.Cancel));
}

// settings is written only when the window was closed with Apply and the screen differs from the
// record; in every other case the caller's value is left untouched and the result is false.
bool TDevicePropsForm::Execute(TDeviceProps& device, TDeviceSettings& settings)
{
    Prepare(device);
    exec();
    if (!FConfirmed || !FChanged)
        return false;
    settings = FNew;
    return true;
}

void TDevicePropsForm::Prepare(TDeviceProps& device)
{
    FDevice = &device;
    FConfirmed = false;
    FChanged = false;
    setWindowTitle(Q(Texts().DeviceParameters + ": " + device.Name));
    // The bus talks to this device at its own rate (codes outside the bus's table leave it alone).
    if (device.BaudRate >= 1 && device.BaudRate < BaudRateCount &&
        FDm.Bus().BaudRate() != static_cast<TBaudRate>(device.BaudRate))
        FDm.Bus().SetBaudRate(static_cast<TBaudRate>(device.BaudRate));
    // FillControls must come before Compare so that FNew is read from filled boxes; during the
    // fill FFilling keeps the boxes' change signals from running Compare early.
    FillControls();
    Compare();
    // The first screen state, which done puts back into FNew when the window is cancelled.
    FKept = FNew;
    // Filled last, because its integrity marks read FDevice and the current module.
    FillChannelList();
}

// The device's stored values: the baseline Compare measures against, and the fallback
// ScreenSettings uses for boxes without a choice.
TDeviceSettings TDevicePropsForm::RecordSettings() const
{
    TDeviceSettings s;
    s.Comm.Address = FDevice->Address;
    s.Comm.RateCode = FDevice->BaudRate;
    s.Comm.Protocol = FDevice->Protocol;
    s.Comm.Parity = FDevice->Parity;
    s.Comm.StopBits = FDevice->StopBits;
    s.ResponseTimeout = FDevice->ResponseTimeout;
    s.ByteOrder = FDevice->ByteOrder;
    return s;
}

// clear and addItem fire currentIndexChanged; FFilling makes ProtocolEditChange ignore those
// signals until every box holds the device's values.
void TDevicePropsForm::FillControls()
{
    FFilling = true;
    const TDeviceProps& device = *FDevice;
    AddressEdit->clear();
    // Address 0 is the broadcast of the Tarkal and Modbus modules; only the AdLink dialects use it.
    const int first = device.Protocol <= 1 ? 1 : 0;
    // An address the last scan never asked is not known to be free: it is offered, but grey and
    // with the reason, so that a module the scan did not reach is not given a twin.
    const auto scanned = FDm.ScannedAddresses;
    const QColor unsure = palette().color(QPalette::Disabled, QPalette::Text);
    // For example, with protocol 0 or 1 the list starts at 1, and with protocol 2 or above it
    // starts at 0.
    for (int address = first; address <= 255; ++address) {
        const auto a = static_cast<uint8_t>(address);
        // Addresses held by other devices in the list are skipped; the device's own address is
        // always kept so that findData below can select it.
        if (a != device.Address && FDm.DevicePropsList().ContainsAddress(a))
            continue;
        // The text shows hex then decimal, for example "0x10 (16)", and the item data holds the
        // plain int that ScreenSettings reads back.
        AddressEdit->addItem(Q("0x" + IntToHex(static_cast<uint64_t>(address), 2) + " (" + std::to_string(address) +
                               ")"),
                             address);
        // For example, after a scan of addresses 1 to 32, address 40 is shown grey with the
        // tooltip; when no scan is recorded, nothing is greyed.
        if (scanned && a != device.Address && (a < scanned->first || a > scanned->second)) {
            const int index = AddressEdit->count() - 1;
            AddressEdit->setItemData(index, unsure, Qt::ForegroundRole);
            AddressEdit->setItemData(index, Q(Texts().NotScanned), Qt::ToolTipRole);
        }
    }
    // An address missing from the list makes findData return -1, which leaves the box without a
    // choice.
    AddressEdit->setCurrentIndex(AddressEdit->findData(int(device.Address)));
    // For example rate code 7 selects index 3 "br9600"; rate code 2 gives -2, which becomes -1,
    // and the box shows no choice.
    RateEdit->setCurrentIndex(IndexInRange(device.BaudRate - FirstListedRate, RateEdit->count()));
    // Only two protocols are listed, so a device on protocol 2 or above shows no choice.
    ProtocolEdit->setCurrentIndex(IndexInRange(device.Protocol, ProtocolEdit->count()));
    ParityBox->setCurrentIndex(IndexInRange(device.Parity, ParityBox->count()));
    cbResponseTimeout->setCurrentIndex(IndexInRange(device.ResponseTimeout, cbResponseTimeout->count()));
    // A module without a time-out setting (the read failed) has nothing to choose there.
    const bool hasTimeout = device.ResponseTimeout >= 0;
    cbResponseTimeout->setVisible(hasTimeout);
    ResponseTimeoutLb->setVisible(hasTimeout);
    cbStopBits->setCurrentIndex(IndexInRange(device.StopBits, cbStopBits->count()));
    cbByteOrder->setCurrentIndex(IndexInRange(device.ByteOrder, cbByteOrder->count()));
    // Code 8 marks a module without a byte-order setting, so its box and label are hidden.
    const bool hasOrder = device.ByteOrder != ByteOrderNotApplicable;
    cbByteOrder->setVisible(hasOrder);
    ByteOrderLb->setVisible(hasOrder);
    FFilling = false;
}

TDeviceSettings TDevicePropsForm::ScreenSettings() const
{
    // A box without a choice (a value the list does not offer, such as a rate above 115200 or an
    // AdLink protocol) keeps the device's value: writing an index of "nothing" would move the
    // module to a setting nobody chose.
    TDeviceSettings s = RecordSettings();
    // The address comes from the item data, not the index, because skipped addresses make index
    // and address differ.
    if (AddressEdit->currentIndex() >= 0)
        s.Comm.Address = static_cast<uint8_t>(AddressEdit->currentData().toInt());
    // For example index 3 is stored as rate code 7.
    if (RateEdit->currentIndex() >= 0)
        s.Comm.RateCode = static_cast<uint8_t>(RateEdit->currentIndex() + FirstListedRate);
    if (ProtocolEdit->currentIndex() >= 0)
        s.Comm.Protocol = static_cast<uint8_t>(ProtocolEdit->currentIndex());
    if (ParityBox->currentIndex() >= 0)
        s.Comm.Parity = static_cast<uint8_t>(ParityBox->currentIndex());
    // A module without a time-out keeps the record's negative value, and its hidden box is not
    // read.
    if (FDevice->ResponseTimeout >= 0)
        s.ResponseTimeout = cbResponseTimeout->currentIndex();
    if (cbStopBits->currentIndex() >= 0)
        s.Comm.StopBits = static_cast<uint8_t>(cbStopBits->currentIndex());
    // Unlike the other boxes, no choice gives code 8 rather than the record's value; for a hidden
    // box the record also holds 8, so Compare sees no change there.
    s.ByteOrder = cbByteOrder->currentIndex() >= 0 ? static_cast<uint8_t>(cbByteOrder->currentIndex())
                                                   : static_cast<uint8_t>(ByteOrderNotApplicable);
    return s;
}

// FNew always mirrors the screen. Save to flash stays enabled only while the screen equals the
// record and the options are not the lite version, so any edit greys it until the boxes are set
// back.
void TDevicePropsForm::Compare()
{
    FNew = ScreenSettings();
    const TDeviceSettings record = RecordSettings();
    const bool same = FNew.Comm.Address == record.Comm.Address && FNew.Comm.RateCode == record.Comm.RateCode &&
                      FNew.Comm.Protocol == record.Comm.Protocol && FNew.Comm.Parity == record.Comm.Parity &&
                      FNew.Comm.StopBits == record.Comm.StopBits &&
                      FNew.ResponseTimeout == record.ResponseTimeout && FNew.ByteOrder == record.ByteOrder;
    FChanged = !same;
    SaveBtn->setEnabled(same && !FDm.Options().LiteVersion());
}

void TDevicePropsForm::ProtocolEditChange()
{
    // Signals raised during FillControls, or before any Prepare, are ignored.
    if (FFilling || !FDevice)
        return;
    Compare();
}

// Returns the n-th object of the current module that is a TIntachnessCtrlChannel, counted in
// object order, so n = 1 gives the second such object. It returns null for negative n, for no
// module, or when there are fewer controllers than n + 1.
TIntachnessCtrlChannel* TDevicePropsForm::IntegrityChannel(int n) const
{
    TBrevisModule* module = FDm.CurrentModule;
    if (!module || n < 0)
        return nullptr;
    // Counts only controllers; other objects in between do not advance seen.
    int seen = 0;
    for (const auto& object : module->Objects())
        if (auto* channel = dynamic_cast<TIntachnessCtrlChannel*>(object.get())) {
            if (seen == n)
                return channel;
            ++seen;
        }
    return nullptr;
}

// Follows the row's register index to its object type, then to its controller index, then to the
// module's controller object; any missing step leaves the icon as it was.
void TDevicePropsForm::RefreshIntegrityMark(QTreeWidgetItem* item)
{
    const TDeviceRegisterRecord* record = FDm.DeviceRegister().FindByCode(FDevice->DeviceType);
    // The zero-based register index stored by FillChannelList.
    const int index = item->data(0, Qt::UserRole).toInt();
    const TChannelRecord* object = record ? record->Objects.Items(index) : nullptr;
    if (!object)
        return;
    const int which = IntegrityChannelIndex(object->ObjectType, FDevice->DeviceType);
    TIntachnessCtrlChannel* channel = IntegrityChannel(which);
    if (!channel)
        return;
    // A controller reports a fault on its lines as a nonzero status word.
    const int32_t status = channel->ReadStatus();
    // The mark shows only when the read's exchange succeeded and the status is nonzero; otherwise
    // any earlier icon is cleared.
    const bool warning = FDm.CurrentModule->ExchangeOk && status != 0;
    item->setIcon(0, warning ? style()->standardIcon(QStyle::SP_MessageBoxWarning) : QIcon());
}

// Lists at most the register's first 64 objects, and only those the device reports having, so row
// numbers can skip; for example objects 0 and 2 show as "#1" and "#3".
void TDevicePropsForm::FillChannelList()
{
    ChannelList->clear();
    const TDeviceRegisterRecord* record = FDm.DeviceRegister().FindByCode(FDevice->DeviceType);
    if (!record)
        return;
    for (int i = 0; i < record->Objects.Count() && i < 64; ++i) {
        if (!FDevice->HasObject(i))
            continue;
        const TChannelRecord* object = record->Objects.Items(i);
        auto* item = new QTreeWidgetItem(ChannelList, {QStringLiteral("#%1").arg(i + 1), Q(object->TypeName),
                                                       Q(object->Note)});
        // The row number shown is one-based, while the stored index stays zero-based for the
        // register lookups.
        item->setData(0, Qt::UserRole, i);
        if (IsIntegrityObject(object->ObjectType, FDevice->DeviceType))
            RefreshIntegrityMark(item);
    }
    // Selecting the first row lets Properties and Return act at once, without a click.
    if (ChannelList->topLevelItemCount() > 0)
        ChannelList->setCurrentItem(ChannelList->topLevelItem(0));
}

// Records the chosen object in SelectedChannel, looks up the window's class name, and calls the
// opener registered under that name with a context of the data module, device, module, object
// index and type, and this form as parent.
void TDevicePropsForm::ChannelListDblClick()
{
    QTreeWidgetItem* item = ChannelList->currentItem();
    if (!item || !FDevice)
        return;
    const int index = item->data(0, Qt::UserRole).toInt();
    const TDeviceRegisterRecord* record = FDm.DeviceRegister().FindByCode(FDevice->DeviceType);
    const TChannelRecord* object = record ? record->Objects.Items(index) : nullptr;
    if (!object)
        return;
    // Set before the window lookup, so it changes even when the object then turns out to have no
    // window.
    FDm.SelectedChannel = static_cast<uint16_t>(index);
    const std::string name = ChannelWindowClassName(object->ObjectType, FDevice->DeviceType);
    if (name.empty())
        return;
    TChannelWindowOpener opener;
    // Without a table or a registered opener, the object falls through to the "not available"
    // message below.
    if (FChannelWindows) {
        const auto found = FChannelWindows->find(name);
        if (found != FChannelWindows->end())
            opener = found->second;
    }
    // An opener exists but there is no current module to give it, so the user gets the same
    // message.
    if (!opener || !FDm.CurrentModule) {
        ShowMessage(Q(MainUnitLanguage().Current().NotAvailable));
        return;
    }
    const TChannelWindowContext context{FDm,   *FDevice, *FDm.CurrentModule, static_cast<uint16_t>(index),
                                        object->ObjectType, this};
    // The context holds references to FDm, the device and the module, so these must stay alive
    // while the opener runs.
    opener(context);
    unsetCursor();
    // The controller's status is read again once the opener returns, so the mark follows whatever
    // the window changed.
    if (IsIntegrityObject(object->ObjectType, FDevice->DeviceType))
        RefreshIntegrityMark(item);
}

// Success is judged by the module's ExchangeOk after the save; Modified is cleared only on
// success, so done no longer warns that the settings are unsaved.
void TDevicePropsForm::SaveBtnClick()
{
    TBrevisModule* module = FDm.CurrentModule;
    if (!module)
        return;
    module->SystemChannel().SaveToFlash();
    // On failure Modified stays set, so a later close still reports unsaved changes.
    if (!module->ExchangeOk) {
        // With the line's cause, as every other failed exchange says it: a silent module and a
        // lost port want different remedies.
        ShowMessage(Q(FDm.Explain(Texts().SaveError)));
        return;
    }
    ShowMessage(Q(Texts().ParametersSaved));
    module->Modified = false;
}

// Without a current module the button does nothing.
void TDevicePropsForm::ServiceBtnClick()
{
    if (FDm.CurrentModule)
        ServiceWindow().Execute(*FDm.CurrentModule);
}

void TDevicePropsForm::OkBtnClick() { done(QDialog::Accepted); }

void TDevicePropsForm::CancelBtnClick() { done(QDialog::Rejected); }

// Focus goes to the object list so that arrows and Return act on rows straight away.
void TDevicePropsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ChannelList->setFocus();
}

// Apply, Cancel, Escape and the title bar all close the window through here; FConfirmed, FChanged
// and FNew are settled before the base class closes it.
void TDevicePropsForm::done(int result)
{
    // Before any Prepare there is no device state to settle.
    if (!FDevice) {
        QDialog::done(result);
        return;
    }
    TBrevisModule* module = FDm.CurrentModule;
    const bool modified = module && module->Modified;
    // Restoring FKept also resets FChanged, so Execute returns false whatever the boxes show.
    if (result != QDialog::Accepted) {
        // Cancel, Escape and the title bar leave the device as it was.
        FNew = FKept;
        FChanged = false;
        FConfirmed = false;
        if (modified)
            ShowMessage(Q(Texts().ParametersNotSaved));
        QDialog::done(result);
        return;
    }
    // Set before the save attempt; a failed save clears it again and keeps the window open.
    FConfirmed = true;
    // An enabled Save means nothing on the screen changed, so the only thing left to offer is
    // saving the module's pending modifications to flash.
    if (SaveBtn->isEnabled()) {
        // Declining the question closes the window and still counts as applied.
        if (modified && Confirm(Q(Texts().SaveToFlashQuestion))) {
            SaveBtnClick();
            // modified is only true when there is a module, so module is not null here.
            if (!module->ExchangeOk) {
                // The save failed: the window stays, and closing asks again.
                FConfirmed = false;
                return;
            }
        }
        QDialog::done(result);
        return;
    }
    // Closed with Apply and changed settings: the new settings are written next, and the message
    // after the writes tells to save them into flash. Saying "not saved" now would come before
    // anything was written.
    QDialog::done(result);
}

// Return and Enter on the object list open the selected object's window and are consumed; every
// other key and widget passes on to QDialog.
bool TDevicePropsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ChannelList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ChannelListDblClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace zevo
