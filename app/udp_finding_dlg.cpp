#include "app/udp_finding_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "localization/find_unit_language.h"

namespace zevo {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

const Tfind_unitTexts& Texts() { return find_unitLanguage().Current(); }

}  // namespace

TUDPFindingDlg::TUDPFindingDlg(TUdpDiscovery& scan, QWidget* parent) : QDialog(parent), FScan(&scan)
{
    setObjectName(QStringLiteral("UDPFindingDlg"));
    setModal(true);
    ProtocolEdit = new QComboBox(this);
    ProtocolEdit->addItem(QStringLiteral("Tarkal"), 0);
    ProtocolEdit->addItem(QStringLiteral("Modbus RTU"), 1);
    StartEdit = new QLineEdit(this);
    StopEdit = new QLineEdit(this);
    for (QLineEdit* edit : {StartEdit, StopEdit}) {
        edit->setAlignment(Qt::AlignRight);
        edit->setMaxLength(4);
    }
    CurrentAddressLbl = new QLabel(this);
    CurrentAddressLbl->setMinimumWidth(60);
    FProtocolLbl = new QLabel(this);
    FStartLbl = new QLabel(this);
    FStopLbl = new QLabel(this);
    FCurrentAddressCaption = new QLabel(this);

    auto* grid = new QGridLayout;
    grid->addWidget(FProtocolLbl, 0, 0);
    grid->addWidget(ProtocolEdit, 0, 1);
    grid->addWidget(FStartLbl, 1, 0);
    grid->addWidget(StartEdit, 1, 1);
    grid->addWidget(FStopLbl, 2, 0);
    grid->addWidget(StopEdit, 2, 1);
    grid->addWidget(FCurrentAddressCaption, 3, 0);
    grid->addWidget(CurrentAddressLbl, 3, 1);
    grid->setColumnStretch(1, 1);

    StartOneBtn = new QPushButton(this);
    StartOneBtn->setProperty("tag", 0);
    StartBtn = new QPushButton(this);
    StartBtn->setProperty("tag", 1);
    CloseBtn = new QPushButton(this);
    for (QPushButton* button : {StartOneBtn, StartBtn, CloseBtn}) button->setAutoDefault(false);
    StartBtn->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(StartOneBtn);
    buttons->addWidget(StartBtn);
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(StartOneBtn, &QPushButton::clicked, this, [this] { StartClick(true); });
    connect(StartBtn, &QPushButton::clicked, this, [this] { StartClick(false); });
    connect(CloseBtn, &QPushButton::clicked, this, &TUDPFindingDlg::CloseBtnClick);
    connect(ProtocolEdit, &QComboBox::currentIndexChanged, this, &TUDPFindingDlg::ProtocolEditChange);

    FScan->OnAddressText = [this](const std::string& text) { CurrentAddressLbl->setText(Q(text)); };
    FScan->OnMessage = [this](const std::string& text) { ShowMessage(Q(text)); };
    FScan->OnStateChange = [this](bool scanning) { SetScanning(scanning); };
    ShowMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
    SetScanning(false);
}

TUDPFindingDlg::~TUDPFindingDlg()
{
    FScan->Stop();
    FScan->OnAddressText = nullptr;
    FScan->OnMessage = nullptr;
    FScan->OnStateChange = nullptr;
}

int TUDPFindingDlg::Execute()
{
    FUpdating = true;
    ProtocolEdit->setCurrentIndex(FScan->Protocol() == 0 ? 0 : 1);
    FUpdating = false;
    StartEdit->setText(Q(FScan->StartText));
    StopEdit->setText(Q(FScan->StopText));
    CurrentAddressLbl->setText(QStringLiteral("0x00"));
    SetScanning(false);
    return exec();
}

void TUDPFindingDlg::UpdateLanguage()
{
    const Tfind_unitTexts& t = Texts();
    setWindowTitle(Q(t.DeviceDetection));
    FProtocolLbl->setText(Q(t.CommunicationProtocol));
    FStartLbl->setText(Q(t.InitialAddress));
    FStopLbl->setText(Q(t.LastAddress));
    FCurrentAddressCaption->setText(Q(t.CurrentAddress));
    StartOneBtn->setText(Q(t.SearchFirstDevice));
    StartBtn->setText(Q(t.SearchAllDevices));
    CloseBtn->setText(Q(FScan->ScanActive() ? t.Stop : t.Close));
    // Longer texts of another language must not be cut off in a window that is already open.
    if (layout()) layout()->activate();
    resize(size().expandedTo(sizeHint()));
}

void TUDPFindingDlg::StartClick(bool firstOnly)
{
    if (FScan->ScanActive()) return;
    FScan->StartText = StartEdit->text().trimmed().toStdString();
    FScan->StopText = StopEdit->text().trimmed().toStdString();
    FScan->Start(firstOnly);
    if (FScan->FoundAny()) accept();
}

void TUDPFindingDlg::SetScanning(bool scanning)
{
    const Tfind_unitTexts& t = Texts();
    CloseBtn->setText(Q(scanning ? t.Stop : t.Close));
    ProtocolEdit->setEnabled(!scanning);
    StartOneBtn->setEnabled(!scanning);
    StartBtn->setEnabled(!scanning);
    StartEdit->setEnabled(!scanning);
    StopEdit->setEnabled(!scanning);
}

void TUDPFindingDlg::CloseBtnClick()
{
    if (FScan->ScanActive())
        FScan->Stop();
    else
        done(QDialog::Rejected);
}

void TUDPFindingDlg::reject()
{
    if (FScan->ScanActive())
        FScan->Stop();
    else
        QDialog::reject();
}

void TUDPFindingDlg::ProtocolEditChange()
{
    if (FUpdating) return;
    FScan->SetProtocol(static_cast<uint8_t>(ProtocolEdit->currentData().toInt()));
}

}  // namespace zevo
