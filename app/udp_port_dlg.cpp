#include "app/udp_port_dlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>
#include <optional>
#include <string>

#include "options/admin_options.h"

namespace zevo {

namespace {

std::optional<int> IntegerOf(const QString& text)
{
    const std::string s = text.trimmed().toStdString();
    int value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

}  // namespace

TUDPPortDlg::TUDPPortDlg(TUdpPortAPOptions& options, QWidget* parent) : QDialog(parent), FOptions(&options)
{
    setObjectName(QStringLiteral("UDPPortDlg"));
    setModal(true);
    setWindowTitle(QString::fromUtf8("Параметры UDP-соединения"));
    edtHost = new QLineEdit(this);
    edtHost->setMinimumWidth(200);
    edtRemoutePort = new QLineEdit(this);
    cbUseLocalPort = new QCheckBox(QStringLiteral("Use local port"), this);
    edtLocalPort = new QLineEdit(this);
    edtTimeout = new QLineEdit(this);
    for (QLineEdit* edit : {edtRemoutePort, edtLocalPort, edtTimeout}) edit->setAlignment(Qt::AlignRight);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Host"), edtHost);
    form->addRow(QStringLiteral("Remoute port"), edtRemoutePort);
    form->addRow(QString(), cbUseLocalPort);
    form->addRow(QStringLiteral("Local port"), edtLocalPort);
    form->addRow(QStringLiteral("Timeout, ms"), edtTimeout);
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // The local port means something only while it is used.
    connect(cbUseLocalPort, &QCheckBox::toggled, edtLocalPort, &QWidget::setEnabled);
    connect(OkBtn, &QPushButton::clicked, this, &TUDPPortDlg::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    ShowMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
}

TUDPPortDlg::~TUDPPortDlg() = default;

void TUDPPortDlg::Fill()
{
    edtHost->setText(QString::fromStdString(FOptions->Host()));
    edtRemoutePort->setText(QString::number(FOptions->RemoutePort()));
    cbUseLocalPort->setChecked(FOptions->UseLocalPort());
    edtLocalPort->setText(QString::number(FOptions->LocalPort()));
    edtLocalPort->setEnabled(cbUseLocalPort->isChecked());
    edtTimeout->setText(QString::number(FOptions->Timeout()));
}

bool TUDPPortDlg::Execute()
{
    Fill();
    return exec() == QDialog::Accepted;
}

void TUDPPortDlg::OkBtnClick()
{
    // A port is 0..65535; a larger number would be stored cut to 16 bits and name another port.
    const std::optional<int> remote = IntegerOf(edtRemoutePort->text());
    const bool useLocal = cbUseLocalPort->isChecked();
    const std::optional<int> local = IntegerOf(edtLocalPort->text());
    const std::optional<int> timeout = IntegerOf(edtTimeout->text());
    for (const auto& [value, edit] : {std::pair{remote, edtRemoutePort}, std::pair{local, edtLocalPort}}) {
        // A local port that is not used is not checked, nor stored: the field is off.
        if (edit == edtLocalPort && !useLocal) continue;
        if (!value || *value < 0 || *value > 65535) {
            ShowMessage(QStringLiteral("'%1' is not a valid port number").arg(edit->text()));
            edit->setFocus();
            return;
        }
    }
    if (!timeout) {
        ShowMessage(QStringLiteral("'%1' is not a valid integer value").arg(edtTimeout->text()));
        edtTimeout->setFocus();
        return;
    }
    FOptions->SetHost(edtHost->text().trimmed().toStdString());
    FOptions->SetRemoutePort(static_cast<uint16_t>(*remote));
    FOptions->SetUseLocalPort(useLocal);
    if (useLocal) FOptions->SetLocalPort(static_cast<uint16_t>(*local));
    FOptions->SetTimeout(*timeout);
    accept();
}

}  // namespace zevo
