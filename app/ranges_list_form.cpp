#include "app/ranges_list_form.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "devices/pr_tbl.h"
#include "helper/helper.h"
#include "localization/main_unit_language.h"

namespace zevo {

namespace {

QTableWidgetItem* Cell(const std::string& text, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

}  // namespace

TRangesListForm::TRangesListForm(const TPrTbl& table, QWidget* parent) : QDialog(parent), FTable(table)
{
    setObjectName(QStringLiteral("RangesListForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    RangesList = new QTableWidget(this);
    RangesList->setObjectName(QStringLiteral("RangesList"));
    RangesList->setColumnCount(6);
    RangesList->setSelectionBehavior(QAbstractItemView::SelectRows);
    RangesList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RangesList->verticalHeader()->hide();
    RangesList->horizontalHeader()->setStretchLastSection(true);
    RangesList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    RangesList->setWordWrap(false);
    RangesList->verticalHeader()->setDefaultSectionSize(RangesList->fontMetrics().height() + 6);
    layout->addWidget(RangesList);
    resize(760, 520);

    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
}

void TRangesListForm::UpdateLanguage()
{
    const TMainUnitLanguage& t = MainUnitLanguage().Current();
    setWindowTitle(QString::fromStdString(t.RangesListTitle));
    RangesList->setHorizontalHeaderLabels({QString::fromStdString(t.RangeCode), QString::fromStdString(t.RangeName),
                                           QString::fromStdString(t.RangeKind), QString::fromStdString(t.LowerLimit),
                                           QString::fromStdString(t.UpperLimit), QString::fromStdString(t.RangeUnit)});
    // The table is rebuilt in the new language before the windows are told.
    Fill();
}

void TRangesListForm::Fill()
{
    const TPrStore& store = FTable.First();
    RangesList->setRowCount(store.Count());
    for (int i = 0; i < store.Count(); ++i) {
        const TPrRec& rec = *store.Items(i);
        RangesList->setItem(i, 0, Cell(IntToStr(rec.Code), Qt::AlignRight));
        RangesList->setItem(i, 1, Cell(rec.Name));
        RangesList->setItem(i, 2, Cell(rec.LongName));
        RangesList->setItem(i, 3, Cell(FloatToShortText("0.000", rec.LowerLimit), Qt::AlignRight));
        RangesList->setItem(i, 4, Cell(FloatToShortText("0.000", rec.UpperLimit), Qt::AlignRight));
        RangesList->setItem(i, 5, Cell(rec.Unit));
    }
    RangesList->resizeColumnsToContents();
    // Contents alone leave the texts touching the grid.
    for (int column = 0; column + 1 < RangesList->columnCount(); ++column)
        RangesList->setColumnWidth(column, RangesList->columnWidth(column) + 16);
}

}  // namespace zevo
