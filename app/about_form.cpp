#include "app/about_form.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dm.h"
#include "localization/main_unit_language.h"

#ifndef ZEVO_VERSION
#define ZEVO_VERSION "0.0.0"
#endif

namespace zevo {

TAboutForm::TAboutForm(TDm& dm, QWidget* parent) : QDialog(parent), FDm(dm)
{
    setObjectName(QStringLiteral("AboutForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    TitleLabel = new QLabel(this);
    QFont titleFont = TitleLabel->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    TitleLabel->setFont(titleFont);
    VersionLabel = new QLabel(this);
    NoteLabel = new QLabel(this);
    NoteLabel->setWordWrap(true);
    CloseBtn = new QPushButton(this);
    CloseBtn->setDefault(true);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(TitleLabel);
    layout->addWidget(VersionLabel);
    layout->addWidget(NoteLabel);
    layout->addSpacing(8);
    layout->addWidget(CloseBtn, 0, Qt::AlignRight);
    setMinimumWidth(380);

    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
}

void TAboutForm::UpdateLanguage()
{
    const TMainUnitLanguage& t = MainUnitLanguage().Current();
    setWindowTitle(QString::fromStdString(t.AboutTitle));
    TitleLabel->setText(QString::fromStdString(FDm.ApplicationTitle(false)));
    VersionLabel->setText(QString::fromStdString(t.Version) + QStringLiteral(" ") + QStringLiteral(ZEVO_VERSION));
    NoteLabel->setText(QString::fromStdString(t.AboutNote));
    CloseBtn->setText(QString::fromStdString(t.Close));
}

}  // namespace zevo
