#include "app/converter_config_forms.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "localization/converter_config_language.h"

namespace zevo {

TConverterConfigDialog::TConverterConfigDialog(TConverterKind kind, TAccessPoint& accessPoint, QWidget* parent)
    : QDialog(parent), FKind(kind), FAccessPoint(&accessPoint)
{
    setObjectName(QStringLiteral("ConvCfgDlg"));
    setWindowTitle(QString::fromUtf8(ConverterCaption(kind)));

    RateLabel = new QLabel(this);
    RateBox = new QComboBox(this);
    RateBox->setObjectName(QStringLiteral("RateBox"));
    for (const TConverterRate& rate : ConverterRates(kind))
        RateBox->addItem(QString::fromUtf8(rate.Name), static_cast<int>(rate.Code));
    RateBox->setCurrentIndex(static_cast<int>(DefaultConverterRateIndex()));
    ApplyBtn = new QPushButton(this);
    ApplyBtn->setObjectName(QStringLiteral("ApplyBtn"));
    // Enter must not send a byte by surprise; only the button does.
    ApplyBtn->setAutoDefault(false);
    connect(ApplyBtn, &QPushButton::clicked, this, &TConverterConfigDialog::ApplyBtnClick);

    auto* row = new QHBoxLayout;
    row->addWidget(RateLabel);
    row->addWidget(RateBox, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(ApplyBtn, 0, Qt::AlignRight);

    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
    // The model name is the whole title: wide enough that the window manager does not cut it.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 140);
}

TConverterConfigDialog::~TConverterConfigDialog() = default;

void TConverterConfigDialog::UpdateLanguage()
{
    // The title is the converter's model name in every language.
    const TConverterConfigLanguage& t = ConverterConfigLanguage().Current();
    RateLabel->setText(QString::fromStdString(t.DeviceBaudRate));
    ApplyBtn->setText(QString::fromStdString(t.Apply));
}

uint8_t TConverterConfigDialog::SelectedCode() const
{
    return static_cast<uint8_t>(RateBox->currentData().toInt());
}

void TConverterConfigDialog::ApplyBtnClick()
{
    // The converter never answers; a write the line refused shows in the traffic monitor only.
    SendConverterCode(*FAccessPoint, SelectedCode());
}

}  // namespace zevo
