#include "app/emulator_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string>

#include "emulator/virtual_device_manager.h"
#include "localization/emulator_unit_language.h"
#include "options/admin_options.h"

namespace zevo {

namespace {

const char* const ModelNames[TEmulatorForm::ModelCount] = {
    "ORN-AIK-BUS", "ORN-AIK8-BUS", "ORN-AO-BUS",  "ORN-AO6-BUS", "ORN-DI-BUS",
    "ORN-DO-BUS",  "ORN-DIO-BUS",  "ORN-DOS-BUS", "ORN-DOR-BUS", "ORN-DOS12-BUS"};
// The emulator knows the DI module by the code of its DC variant, and DOS12 by its own code.
const int ModelCodes[TEmulatorForm::ModelCount] = {0, 1, 2, 3, 10, 5, 6, 7, 8, 17};
const char* const RateNames[TEmulatorForm::RateCount] = {
    "br110",   "br300",   "br600",   "br1200",  "br2400",  "br4800",  "br9600",
    "br14400", "br19200", "br38400", "br56000", "br57600", "br115200"};

QString Q(const std::string& text) { return QString::fromStdString(text); }

const TEmulatorUnitLanguage& Texts() { return EmulatorUnitLanguage().Current(); }

// A stored choice outside a list falls back to its first entry rather than leaving nothing chosen.
int ClampIndex(int index, int count) { return index >= 0 && index < count ? index : 0; }

}  // namespace

TVirtualDeviceEditorForm::TVirtualDeviceEditorForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("VirtualDeviceEditorForm");
    CountEdit = new QSpinBox(this);
    CountEdit->setObjectName("CountEdit");
    CountEdit->setRange(MinCount, MaxCount);
    OkBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CountEdit);
    layout->addLayout(buttons);
    // Made per use, so it takes the language of the moment.
    UpdateLanguage();
}

void TVirtualDeviceEditorForm::UpdateLanguage()
{
    const TEmulatorUnitLanguage& t = Texts();
    setWindowTitle(Q(t.CountTitle));
    OkBtn->setText(Q(t.Ok));
    CancelBtn->setText(Q(t.Cancel));
}

void TVirtualDeviceEditorForm::SetCount(int count) { CountEdit->setValue(count); }

int TVirtualDeviceEditorForm::Count() const { return CountEdit->value(); }

TEmulatorForm::TEmulatorForm(TVirtualDeviceManager& manager, TEmulatorOptions& options,
                             TVirtualDeviceManager* virtualLineManager, QWidget* parent)
    : QDialog(parent), FManager(&manager), FVirtualManager(virtualLineManager), FLastManager(&manager),
      FOptions(&options)
{
    setObjectName("EmulatorForm");

    DeviceList = new QTreeWidget(this);
    DeviceList->setObjectName("DeviceList");
    DeviceList->setRootIsDecorated(false);
    DeviceList->setColumnCount(2);
    for (const char* name : ModelNames) {
        auto* item = new QTreeWidgetItem(DeviceList, QStringList{name, "1"});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    DeviceList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // All ten models in sight, with the header, without a scroll bar.
    DeviceList->setMinimumHeight((DeviceList->fontMetrics().height() + 3) * (ModelCount + 2));
    connect(DeviceList, &QTreeWidget::itemDoubleClicked, this, &TEmulatorForm::DeviceListDoubleClick);

    PortBox = new QComboBox(this);
    PortBox->setObjectName("PortBox");
    for (int port = 1; port <= PortCount; ++port)
        PortBox->addItem("COM" + QString::number(port));
    PortBox->setCurrentIndex(ClampIndex(options.Port(), PortCount));

    RateBox = new QComboBox(this);
    RateBox->setObjectName("RateBox");
    for (const char* rate : RateNames) RateBox->addItem(rate);
    RateBox->setCurrentIndex(ClampIndex(options.RateID(), RateCount));

    ProtocolBox = new QComboBox(this);
    ProtocolBox->setObjectName("ProtocolBox");
    ProtocolBox->addItems({"Tarkal", "Modbus RTU"});
    ProtocolBox->setCurrentIndex(ClampIndex(options.Protocol(), 2));

    PortLbl = new QLabel(this);
    RateLbl = new QLabel(this);
    ProtocolLbl = new QLabel(this);
    auto* fields = new QFormLayout;
    fields->addRow(PortLbl, PortBox);
    fields->addRow(RateLbl, RateBox);
    fields->addRow(ProtocolLbl, ProtocolBox);
    if (FVirtualManager) {
        VirtualLineBox = new QCheckBox(this);
        VirtualLineBox->setObjectName("VirtualLineBox");
        fields->addRow(VirtualLineBox);
    }

    ApplyBtn = new QPushButton(this);
    ApplyBtn->setObjectName("ApplyBtn");
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName("CancelBtn");
    connect(ApplyBtn, &QPushButton::clicked, this, &TEmulatorForm::ApplyBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ApplyBtn);
    buttons->addWidget(CancelBtn);

    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DeviceList);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    EditCount = [this](int& count) {
        TVirtualDeviceEditorForm editor(this);
        editor.SetCount(count);
        if (editor.exec() != QDialog::Accepted) return false;
        count = editor.Count();
        return true;
    };
    ShowMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
}

void TEmulatorForm::UpdateLanguage()
{
    const TEmulatorUnitLanguage& t = Texts();
    setWindowTitle(Q(t.Title));
    DeviceList->setHeaderLabels({Q(t.DeviceColumn), Q(t.CountColumn)});
    PortLbl->setText(Q(t.Port));
    RateLbl->setText(Q(t.BaudRate));
    ProtocolLbl->setText(Q(t.Protocol));
    if (VirtualLineBox)
        VirtualLineBox->setText(Q(t.VirtualLine));
    ApplyBtn->setText(Q(t.Apply));
    CancelBtn->setText(Q(t.Cancel));
}

bool TEmulatorForm::Execute() { return exec() == QDialog::Accepted; }

int TEmulatorForm::ModelCodeOfRow(int row) { return ModelCodes[row]; }

int TEmulatorForm::RowCount(int row) const { return DeviceList->topLevelItem(row)->text(1).toInt(); }

void TEmulatorForm::DeviceListDoubleClick(QTreeWidgetItem* item)
{
    if (!item || !EditCount) return;
    int count = item->text(1).toInt();
    if (!EditCount(count)) return;
    // The editor's range is the contract; a hook answering outside it must not reach the manager.
    if (count < TVirtualDeviceEditorForm::MinCount || count > TVirtualDeviceEditorForm::MaxCount) return;
    item->setText(1, QString::number(count));
}

void TEmulatorForm::ApplyBtnClick()
{
    TVirtualDeviceManager& manager =
        VirtualLineBox && VirtualLineBox->isChecked() ? *FVirtualManager : *FManager;
    // Only one manager may hold devices: the one not chosen gives its line and devices up.
    TVirtualDeviceManager* other = &manager == FManager ? FVirtualManager : FManager;
    if (other && other != &manager) {
        other->SetActive(false);
        other->ClearDevices();
    }
    FLastManager = &manager;

    // A running emulator keeps its line open at the old port and rate; it restarts on the new ones.
    manager.SetActive(false);
    manager.ClearDevices();
    for (int row = 0; row < ModelCount; ++row) {
        const QTreeWidgetItem* item = DeviceList->topLevelItem(row);
        if (item->checkState(0) != Qt::Checked) continue;
        manager.Protocol = static_cast<uint8_t>(ProtocolBox->currentIndex());
        manager.SetPortAndRate(static_cast<uint16_t>(PortBox->currentIndex() + 1),
                               static_cast<uint8_t>(RateBox->currentIndex() + 1));
        manager.AddDevices(ModelCodes[row], item->text(1).toInt());
    }
    manager.SetActive(true);
    if (!manager.Active()) {
        // Which port, why, and the way round a missing port.
        const bool virtualLine = VirtualLineBox && VirtualLineBox->isChecked();
        QString message = Q(Texts().ConnectionError) + QStringLiteral(": COM") + QString::number(PortBox->currentIndex() + 1);
        const std::string reason = LineError ? LineError(virtualLine) : std::string();
        if (!reason.empty()) message += QStringLiteral("\n") + Q(reason);
        if (!virtualLine && VirtualLineBox) message += QStringLiteral("\n\n") + Q(Texts().VirtualLineHint);
        if (ShowMessage) ShowMessage(message);
        manager.ClearDevices();
        return;
    }
    FOptions->SetPort(PortBox->currentIndex());
    FOptions->SetRateID(RateBox->currentIndex());
    FOptions->SetProtocol(ProtocolBox->currentIndex());
    accept();
}

}  // namespace zevo
