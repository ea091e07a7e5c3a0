#pragma once
#include <QDialog>

#include "localization/language_set.h"

class QTableWidget;

namespace zevo {

class TPrTbl;

// The measurement ranges the application knows, in the current language. Made for each showing
// and freed when closed.
class TRangesListForm final : public QDialog {
    Q_OBJECT

public:
    explicit TRangesListForm(const TPrTbl& table, QWidget* parent = nullptr);

    QTableWidget* RangesList = nullptr;

public slots:
    void UpdateLanguage();

private:
    void Fill();

    const TPrTbl& FTable;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
