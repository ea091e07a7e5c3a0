#include "app/bus_settings_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>

#include "devices/comm_settings.h"
#include "localization/device_props_language.h"
#include "localization/find_unit_language.h"
#include "localization/main_unit_language.h"
#include "options/admin_options.h"
#include "platform/port_names.h"

namespace zevo {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Rate codes 1..13 (110 ... 115200 bit/s) are what a stored RateID may name.
constexpr int RateCodeCount = 13;
// Where a RateID beyond the list lands.
constexpr int OutOfListRateIndex = 7;

const char* const ParityNames[] = {"ptNone", "ptOdd", "ptEven", "ptMark", "ptSpace"};

// "COM7" -> 7; 0 for another name.
int PortNumber(const std::string& name)
{
    if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return 0;
    int number = 0;
    const auto [end, error] = std::from_chars(name.data() + 3, name.data() + name.size(), number);
    return error == std::errc() && end == name.data() + name.size() ? number : 0;
}

}  // namespace

TBusSettingsForm::TBusSettingsForm(TComPortAPOptions& options, QWidget* parent)
    : QDialog(parent), FOptions(&options)
{
    setObjectName(QStringLiteral("BusSettingsForm"));
    setModal(true);
    PortEdit = new QComboBox(this);
    // Names with their device paths ("COM3  /dev/ttyUSB0") need the room.
    PortEdit->setMinimumWidth(260);
    RateEdit = new QComboBox(this);
    for (int code = 1; code <= RateCodeCount; ++code)
        RateEdit->addItem(QStringLiteral("br%1").arg(RateOfCode(static_cast<uint8_t>(code))));
    ParityEdit = new QComboBox(this);
    for (const char* name : ParityNames) ParityEdit->addItem(QString::fromUtf8(name));
    StopBitsEdit = new QComboBox(this);
    StopBitsEdit->addItems({QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});
    RTSEdit = new QComboBox(this);
    RTSEdit->addItems({QStringLiteral("Low level"), QStringLiteral("High level"), QStringLiteral("Toggle")});
    TimeoutEdit = new QLineEdit(this);
    TimeoutEdit->setAlignment(Qt::AlignRight);
    ReconnectBox = new QCheckBox(this);
    ReconnectBox->setObjectName(QStringLiteral("ReconnectBox"));

    FPortLbl = new QLabel(this);
    FRateLbl = new QLabel(this);
    FParityLbl = new QLabel(this);
    auto* form = new QFormLayout;
    form->addRow(FPortLbl, PortEdit);
    form->addRow(FRateLbl, RateEdit);
    form->addRow(FParityLbl, ParityEdit);
    form->addRow(new QLabel(QString::fromUtf8("Стоп биты:"), this), StopBitsEdit);
    form->addRow(new QLabel(QStringLiteral("RTS:"), this), RTSEdit);
    form->addRow(new QLabel(QStringLiteral("Timeout, ms"), this), TimeoutEdit);
    form->addRow(ReconnectBox);

    ApplyBtn = new QPushButton(this);
    ApplyBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ApplyBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(ApplyBtn, &QPushButton::clicked, this, &TBusSettingsForm::ApplyBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    ProbePortNames = [] { return ProbePorts(1, 100); };
    ShowMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
}

TBusSettingsForm::~TBusSettingsForm() = default;

void TBusSettingsForm::UpdateLanguage()
{
    const TMainUnitLanguage& t = MainUnitLanguage().Current();
    // The title is the Bus menu's "Settings" that opens the window; Apply and Cancel are the device
    // window's words, so that every dialog says them alike.
    setWindowTitle(Q(t.BusSettings));
    FPortLbl->setText(Q(t.Port));
    FRateLbl->setText(Q(t.BaudRate));
    FParityLbl->setText(Q(find_unitLanguage().Current().Parity));
    ReconnectBox->setText(Q(t.ReconnectWhenBack));
    ApplyBtn->setText(Q(device_propsLanguage().Current().Apply));
    CancelBtn->setText(Q(device_propsLanguage().Current().Cancel));
}

void TBusSettingsForm::Fill()
{
    PortEdit->clear();
    for (const std::string& name : ProbePortNames()) {
        const int number = PortNumber(name);
        if (number <= 0) continue;
        const std::string path = PortDevicePath(name);
        PortEdit->addItem(path.empty() || path == name ? Q(name) : Q(name + "  " + path), number);
    }
    const int stored = PortEdit->findData(FOptions->Port() + 1);
    if (stored >= 0) {
        PortEdit->setCurrentIndex(stored);
    } else if (PortEdit->count() > 0) {
        PortEdit->setCurrentIndex(0);
        FOptions->SetPort(PortEdit->itemData(0).toInt() - 1);
    }
    const int rate = FOptions->RateID();
    RateEdit->setCurrentIndex(rate >= 0 && rate < RateCodeCount ? rate : OutOfListRateIndex);
    const int parity = FOptions->ParityID();
    ParityEdit->setCurrentIndex(parity >= 0 && parity < ParityEdit->count() ? parity : 0);
    const int stopBits = FOptions->StopBitsID();
    StopBitsEdit->setCurrentIndex(stopBits >= 0 && stopBits < StopBitsEdit->count() ? stopBits : 0);
    const int rts = FOptions->RTSMode();
    RTSEdit->setCurrentIndex(rts >= 0 && rts < RTSEdit->count() ? rts : 0);
    TimeoutEdit->setText(QString::number(FOptions->Timeout()));
    ReconnectBox->setChecked(FOptions->Reconnect());
}

bool TBusSettingsForm::Execute()
{
    Fill();
    return exec() == QDialog::Accepted;
}

void TBusSettingsForm::ApplyBtnClick()
{
    const std::string timeoutText = TimeoutEdit->text().trimmed().toStdString();
    int timeout = 0;
    const auto [end, error] = std::from_chars(timeoutText.data(), timeoutText.data() + timeoutText.size(), timeout);
    if (timeoutText.empty() || error != std::errc() || end != timeoutText.data() + timeoutText.size()) {
        // Nothing is written from a window that holds a value the options cannot take.
        ShowMessage(QStringLiteral("'%1' is not a valid integer value").arg(TimeoutEdit->text()));
        TimeoutEdit->setFocus();
        return;
    }
    // Without any port that opens, the stored one stays.
    if (PortEdit->currentIndex() >= 0) FOptions->SetPort(PortEdit->currentData().toInt() - 1);
    FOptions->SetRateID(RateEdit->currentIndex());
    FOptions->SetParityID(ParityEdit->currentIndex());
    FOptions->SetStopBitsID(StopBitsEdit->currentIndex());
    FOptions->SetRTSMode(RTSEdit->currentIndex());
    FOptions->SetTimeout(timeout);
    FOptions->SetReconnect(ReconnectBox->isChecked());
    accept();
}

}  // namespace zevo
