#pragma once
#include <QDialog>

#include "localization/language_set.h"

class QLabel;
class QPushButton;

namespace zevo {

class TDm;

// The About window: product title, version and what the tool is for. Made once and reused.
class TAboutForm final : public QDialog {
    Q_OBJECT

public:
    explicit TAboutForm(TDm& dm, QWidget* parent = nullptr);

    QLabel* TitleLabel = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* NoteLabel = nullptr;
    QPushButton* CloseBtn = nullptr;

public slots:
    void UpdateLanguage();

private:
    TDm& FDm;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
