#include "app/find_devices_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "devices/comm_settings.h"
#include "localization/find_unit_language.h"

namespace zevo {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

const Tfind_unitTexts& Texts() { return find_unitLanguage().Current(); }

const char* const ProtocolNames[] = {"Tarkal", "Modbus RTU", "AdLink without CheckSum", "AdLink with CheckSum"};
const char* const ParityNames[] = {"ptNone", "ptOdd", "ptEven", "ptMark", "ptSpace"};
// Box caption of a tag: the rate of code tag + 4, also for the codes the rate set has no name for.
QString RateBoxName(int tag) { return QStringLiteral("br%1").arg(RateOfCode(static_cast<uint8_t>(tag + 4))); }

}  // namespace

TFindDevices::TFindDevices(TBusScan& scan, QWidget* parent) : QDialog(parent), FScan(&scan)
{
    setObjectName(QStringLiteral("FindDevices"));
    setModal(true);

    ProtocolEdit = new QComboBox(this);
    for (int code = 0; code < 4; ++code) ProtocolEdit->addItem(QString::fromUtf8(ProtocolNames[code]), code);
    ScanMethodEdit = new QComboBox(this);
    ParityBox = new QComboBox(this);
    for (const char* name : ParityNames) ParityBox->addItem(QString::fromUtf8(name));
    StartEdit = new QLineEdit(this);
    StopEdit = new QLineEdit(this);
    for (QLineEdit* edit : {StartEdit, StopEdit}) {
        edit->setAlignment(Qt::AlignRight);
        edit->setMaxLength(4);
    }
    CurrentAddressLbl = new QLabel(this);
    CurrentAddressLbl->setObjectName(QStringLiteral("CurrentAddressLbl"));
    RateLbl = new QLabel(this);
    RateLbl->setObjectName(QStringLiteral("RateLbl"));
    // The labels change on every attempt; a fixed width keeps the window from jumping.
    for (QLabel* label : {CurrentAddressLbl, RateLbl}) {
        label->setMinimumWidth(90);
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
    }

    FProtocolLbl = new QLabel(this);
    FMethodLbl = new QLabel(this);
    FParityLbl = new QLabel(this);
    FStartLbl = new QLabel(this);
    FStopLbl = new QLabel(this);
    FCurrentAddressCaption = new QLabel(this);
    FRateCaption = new QLabel(this);

    auto* settings = new QGridLayout;
    int row = 0;
    auto addRow = [&](QLabel* label, QWidget* field) {
        settings->addWidget(label, row, 0);
        settings->addWidget(field, row, 1);
        ++row;
    };
    addRow(FProtocolLbl, ProtocolEdit);
    addRow(FMethodLbl, ScanMethodEdit);
    addRow(FParityLbl, ParityBox);
    addRow(FStartLbl, StartEdit);
    addRow(FStopLbl, StopEdit);
    addRow(FCurrentAddressCaption, CurrentAddressLbl);
    addRow(FRateCaption, RateLbl);
    settings->setColumnStretch(1, 1);
    // The speed group beside it is taller; the fields stay together at the top.
    settings->setRowStretch(row, 1);

    RateFieldEdit = new QGroupBox(this);
    auto* rates = new QGridLayout(RateFieldEdit);
    for (int tag = 0; tag < TBusScan::RateBoxCount; ++tag) {
        auto* box = new QCheckBox(RateBoxName(tag), RateFieldEdit);
        box->setProperty("tag", tag);
        box->setEnabled(TBusScan::RateBoxEnabled(tag));
        RateBoxes[static_cast<size_t>(tag)] = box;
        rates->addWidget(box, tag % 9, tag / 9);
    }

    StartOneBtn = new QPushButton(this);
    StartOneBtn->setProperty("tag", 0);
    StartBtn = new QPushButton(this);
    StartBtn->setProperty("tag", 1);
    StartBtn->setDefault(true);
    CloseBtn = new QPushButton(this);
    for (QPushButton* button : {StartOneBtn, StartBtn, CloseBtn}) button->setAutoDefault(false);
    StartBtn->setAutoDefault(true);

    auto* top = new QHBoxLayout;
    top->addLayout(settings, 1);
    top->addWidget(RateFieldEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(StartOneBtn);
    buttons->addWidget(StartBtn);
    buttons->addWidget(CloseBtn);
    SummaryLb = new QLabel(this);
    SummaryLb->setObjectName(QStringLiteral("SummaryLb"));
    SummaryLb->setWordWrap(true);
    SummaryLb->setFrameStyle(QFrame::StyledPanel);
    SummaryLb->setMargin(4);
    SummaryLb->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(SummaryLb);
    layout->addLayout(buttons);

    connect(StartOneBtn, &QPushButton::clicked, this, [this] { StartClick(true); });
    connect(StartBtn, &QPushButton::clicked, this, [this] { StartClick(false); });
    connect(CloseBtn, &QPushButton::clicked, this, &TFindDevices::CloseBtnClick);
    connect(ProtocolEdit, &QComboBox::currentIndexChanged, this, &TFindDevices::ProtocolEditChange);
    connect(ScanMethodEdit, &QComboBox::activated, this, &TFindDevices::ScanMethodEditChange);
    connect(ParityBox, &QComboBox::activated, this, &TFindDevices::ParityBoxChange);

    FScan->OnAddressText = [this](const std::string& text) { CurrentAddressLbl->setText(Q(text)); };
    FScan->OnRateText = [this](const std::string& text) { RateLbl->setText(Q(text)); };
    FScan->OnMessage = [this](const std::string& text) { ShowMessage(Q(text)); };
    FScan->OnStateChange = [this](bool scanning) { SetScanning(scanning); };
    ShowMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
    ControlsFromScan();
    SetScanning(false);
}

TFindDevices::~TFindDevices()
{
    FScan->Stop();
    FScan->OnAddressText = nullptr;
    FScan->OnRateText = nullptr;
    FScan->OnMessage = nullptr;
    FScan->OnStateChange = nullptr;
}

int TFindDevices::Execute()
{
    CurrentAddressLbl->setText(QStringLiteral("0x00 (0)"));
    RateLbl->clear();
    ControlsFromScan();
    SetScanning(false);
    return exec();
}

void TFindDevices::ControlsFromScan()
{
    FUpdating = true;
    ProtocolEdit->setCurrentIndex(FScan->Protocol());
    ScanMethodEdit->setCurrentIndex(FScan->Method() == TScanMethod::smByAddresses ? 0 : 1);
    ParityBox->setCurrentIndex(FScan->Parity() < ParityBox->count() ? FScan->Parity() : 0);
    StartEdit->setText(Q(FScan->StartText));
    StopEdit->setText(Q(FScan->StopText));
    for (int tag = 0; tag < TBusScan::RateBoxCount; ++tag)
        RateBoxes[static_cast<size_t>(tag)]->setChecked(FScan->RateChecked(tag));
    FUpdating = false;
}

void TFindDevices::UpdateLanguage()
{
    const Tfind_unitTexts& t = Texts();
    setWindowTitle(Q(t.DeviceDetection));
    FProtocolLbl->setText(Q(t.CommunicationProtocol));
    FMethodLbl->setText(Q(t.ScanMethod));
    FStartLbl->setText(Q(t.InitialAddress));
    FStopLbl->setText(Q(t.LastAddress));
    FCurrentAddressCaption->setText(Q(t.CurrentAddress));
    FRateCaption->setText(Q(t.CurrentSpeed));
    FParityLbl->setText(Q(t.Parity));
    RateFieldEdit->setTitle(Q(t.Speeds));
    StartOneBtn->setText(Q(t.SearchFirstDevice));
    StartBtn->setText(Q(t.SearchAllDevices));
    CloseBtn->setText(Q(FScan->ScanActive() ? t.Stop : t.Close));
    FUpdating = true;
    ScanMethodEdit->clear();
    ScanMethodEdit->addItem(Q(t.ByAddresses));
    ScanMethodEdit->addItem(Q(t.BySpeeds));
    ScanMethodEdit->setCurrentIndex(0);
    FUpdating = false;
    // The list starts over at "By addresses"; the scan must agree with what it shows.
    if (!FScan->ScanActive()) ScanMethodEditChange();
    // Longer texts of another language must not be cut off in a window that is already open.
    if (layout()) layout()->activate();
    resize(size().expandedTo(sizeHint()));
}

void TFindDevices::StartClick(bool firstOnly)
{
    if (FScan->ScanActive()) return;
    FScan->StartText = StartEdit->text().trimmed().toStdString();
    FScan->StopText = StopEdit->text().trimmed().toStdString();
    for (int tag = 0; tag < TBusScan::RateBoxCount; ++tag)
        FScan->CheckRate(tag, TBusScan::RateBoxEnabled(tag) && RateBoxes[static_cast<size_t>(tag)]->isChecked());
    SummaryLb->hide();
    if (OnScanProtocol) OnScanProtocol(FScan->Protocol());
    FScan->Start(firstOnly);
    if (FScan->Report().Ran) {
        SummaryLb->setText(Q(ScanSummaryLine(FScan->Report())) + QStringLiteral("\n") + Q(ScanHint(FScan->Report())));
        SummaryLb->show();
    }
    // With no box checked the scan checks the bus's own rate; the boxes show it.
    FUpdating = true;
    for (int tag = 0; tag < TBusScan::RateBoxCount; ++tag)
        RateBoxes[static_cast<size_t>(tag)]->setChecked(FScan->RateChecked(tag));
    FUpdating = false;
    if (FScan->FoundAny()) accept();
}

void TFindDevices::SetScanning(bool scanning)
{
    const Tfind_unitTexts& t = Texts();
    CloseBtn->setText(Q(scanning ? t.Stop : t.Close));
    ProtocolEdit->setEnabled(!scanning);
    ScanMethodEdit->setEnabled(!scanning && FScan->MethodEnabled());
    RateFieldEdit->setEnabled(!scanning && FScan->StartAllEnabled());
    StartOneBtn->setEnabled(!scanning);
    StartBtn->setEnabled(!scanning && FScan->StartAllEnabled());
    StartEdit->setEnabled(!scanning);
    StopEdit->setEnabled(!scanning);
    ParityBox->setEnabled(!scanning);
}

void TFindDevices::CloseBtnClick()
{
    if (FScan->ScanActive())
        FScan->Stop();
    else
        done(QDialog::Rejected);
}

void TFindDevices::reject()
{
    if (FScan->ScanActive())
        FScan->Stop();
    else
        QDialog::reject();
}

void TFindDevices::ProtocolEditChange()
{
    if (FUpdating) return;
    FScan->SetProtocol(static_cast<uint8_t>(ProtocolEdit->currentData().toInt()));
    FUpdating = true;
    ScanMethodEdit->setCurrentIndex(FScan->Method() == TScanMethod::smByAddresses ? 0 : 1);
    FUpdating = false;
    ScanMethodEdit->setEnabled(FScan->MethodEnabled());
    ScanMethodEditChange();
}

void TFindDevices::ScanMethodEditChange()
{
    if (FUpdating) return;
    const bool byAddresses = ScanMethodEdit->currentIndex() != 1;
    if (!FScan->SetMethod(byAddresses ? TScanMethod::smByAddresses : TScanMethod::smBySpeeds)) {
        FUpdating = true;
        ScanMethodEdit->setCurrentIndex(0);
        FUpdating = false;
    }
    StartBtn->setEnabled(FScan->StartAllEnabled());
    RateFieldEdit->setEnabled(FScan->StartAllEnabled());
}

void TFindDevices::ParityBoxChange()
{
    if (FUpdating) return;
    FScan->SetParity(static_cast<uint8_t>(ParityBox->currentIndex()));
}

}  // namespace zevo
