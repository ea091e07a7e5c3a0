#include "app/connection_view.h"

#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableWidget>

#include "app/device_icons.h"

namespace zevo {

TQtConnectionView::TQtConnectionView(QTableWidget& list, QStatusBar& statusBar)
    : FList(&list), FStatusBar(&statusBar)
{
}

void TQtConnectionView::SetColumns(const std::vector<TListColumn>& columns)
{
    FList->setColumnCount(static_cast<int>(columns.size()));
    QStringList captions;
    for (const TListColumn& column : columns)
        captions << QString::fromStdString(column.Caption);
    FList->setHorizontalHeaderLabels(captions);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        FList->setColumnWidth(i, columns[static_cast<size_t>(i)].Width);
}

void TQtConnectionView::SetColumnWidth(int index, int width)
{
    if (index >= 0 && index < FList->columnCount())
        FList->setColumnWidth(index, width);
}

int TQtConnectionView::ListClientWidth() const { return FList->viewport()->width(); }

void TQtConnectionView::ClearRows()
{
    FList->clearSelection();
    FList->setRowCount(0);
    if (OnRowsChanged)
        OnRowsChanged();
}

void TQtConnectionView::AddRow(int icon, const std::vector<std::string>& cells)
{
    const int row = FList->rowCount();
    FList->insertRow(row);
    for (int column = 0; column < static_cast<int>(cells.size()) && column < FList->columnCount(); ++column) {
        auto* item = new QTableWidgetItem(QString::fromStdString(cells[static_cast<size_t>(column)]));
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        if (column == 0)
            item->setIcon(DeviceIcon(icon));
        FList->setItem(row, column, item);
    }
    if (OnRowsChanged)
        OnRowsChanged();
}

void TQtConnectionView::SetStatusPanels(const std::vector<TStatusPanel>& panels)
{
    for (QLabel* panel : FPanels) {
        FStatusBar->removeWidget(panel);
        delete panel;
    }
    FPanels.clear();
    for (const TStatusPanel& item : panels) {
        auto* panel = new QLabel(QString::fromStdString(item.Text));
        panel->setMinimumWidth(item.Width);
        panel->setAlignment((item.Alignment == TPanelAlignment::paCenter ? Qt::AlignHCenter : Qt::AlignLeft) |
                            Qt::AlignVCenter);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setContentsMargins(4, 0, 4, 0);
        FPanels.push_back(panel);
        // The last panel takes the rest of the bar: it carries the longest texts (a scan's summary).
        FStatusBar->addWidget(panel, FPanels.size() == panels.size() ? 1 : 0);
    }
}

void TQtConnectionView::SetStatusText(int panel, const std::string& text)
{
    if (QLabel* label = Panel(panel)) {
        label->setText(QString::fromStdString(text));
        // A text wider than its panel is still there to read in full.
        label->setToolTip(label->text());
    }
}

void TQtConnectionView::ShowMessage(const std::string& text)
{
    if (OnMessage)
        OnMessage(text);
}

void TQtConnectionView::SetTrafficCapture(bool on, const std::string& port)
{
    if (OnTrafficCapture)
        OnTrafficCapture(on, port);
}

QLabel* TQtConnectionView::Panel(int index) const
{
    return index >= 0 && index < PanelCount() ? FPanels[static_cast<size_t>(index)] : nullptr;
}

}  // namespace zevo
