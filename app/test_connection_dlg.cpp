#include "app/test_connection_dlg.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/dm.h"
#include "helper/helper.h"
#include "localization/main_unit_language.h"

namespace zevo {

int TConnectionTestMachine::Tick(int selectedRow, uint64_t nowMs)
{
    if (selectedRow < 0) {
        FState = TState::tsIdle;
        FRow = -1;
        return -1;
    }
    if (FState == TState::tsIdle || selectedRow != FRow) {
        FState = TState::tsSettling;
        FRow = selectedRow;
        FSince = nowMs;
        return -1;
    }
    if (FState == TState::tsSettling) {
        if (nowMs - FSince >= SettleMs)
            FState = TState::tsTesting;
        return -1;
    }
    return FRow;
}

TTestConnectionChannelDlg::TTestConnectionChannelDlg(TDm& dm, QWidget* parent) : QDialog(parent), FDm(dm)
{
    setObjectName(QStringLiteral("TestConnectionChannelDlg"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    DeviceList = new QTableWidget(this);
    DeviceList->setObjectName(QStringLiteral("DeviceList"));
    DeviceList->setColumnCount(4);
    DeviceList->setSelectionBehavior(QAbstractItemView::SelectRows);
    DeviceList->setSelectionMode(QAbstractItemView::SingleSelection);
    DeviceList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DeviceList->verticalHeader()->hide();
    DeviceList->horizontalHeader()->setSectionsClickable(false);
    DeviceList->horizontalHeader()->setStretchLastSection(true);
    DeviceList->verticalHeader()->setDefaultSectionSize(DeviceList->fontMetrics().height() + 8);
    DeviceList->setWordWrap(false);
    for (const auto& [column, width] : {std::pair{colAddress, 80}, std::pair{colDeviceType, 210},
                                        std::pair{colTransactions, 170}, std::pair{colErrors, 120}})
        DeviceList->setColumnWidth(column, width);
    layout->addWidget(DeviceList);
    StatusLb = new QLabel(this);
    StatusLb->setObjectName(QStringLiteral("StatusLb"));
    StatusLb->setWordWrap(true);
    StatusLb->setStyleSheet(QStringLiteral("color: rgb(190, 0, 0);"));
    StatusLb->hide();
    layout->addWidget(StatusLb);

    const TDevicePropsList& devices = dm.DevicePropsList();
    DeviceList->setRowCount(devices.Count());
    for (int row = 0; row < devices.Count(); ++row) {
        const TDeviceProps& device = *devices.Items(row);
        const std::string cells[] = {"0x" + IntToHex(device.Address, 2), device.Name, "", ""};
        for (int column = 0; column < 4; ++column) {
            auto* item = new QTableWidgetItem(QString::fromStdString(cells[column]));
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            if (column >= colTransactions)
                item->setTextAlignment(Qt::AlignCenter);
            DeviceList->setItem(row, column, item);
        }
    }
    resize(600, 320);

    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
    FTimer = dm.Timers().AddTimer(TickMs, true, [this] { ProcessTimerTimer(); });
}

TTestConnectionChannelDlg::~TTestConnectionChannelDlg() { StopTimer(); }

void TTestConnectionChannelDlg::UpdateLanguage()
{
    const TMainUnitLanguage& t = MainUnitLanguage().Current();
    setWindowTitle(QString::fromStdString(t.TestConnectionTitle));
    DeviceList->setHorizontalHeaderLabels({QString::fromStdString(t.Address), QString::fromStdString(t.DeviceType),
                                           QString::fromStdString(t.TransactionCount),
                                           QString::fromStdString(t.ErrorCount)});
    for (int column : {colTransactions, colErrors})
        DeviceList->horizontalHeaderItem(column)->setTextAlignment(Qt::AlignCenter);
}

void TTestConnectionChannelDlg::ProcessTimerTimer()
{
    // A tick that comes while the previous test still waits for its reply is skipped, not queued:
    // the line carries one exchange at a time.
    if (FDm.Pump().ExchangeRunning())
        return;
    if (FDm.LineDown()) {
        // Every test would count an error that is the line's, not the module's.
        StopTimer();
        StatusLb->setText(QString::fromStdString(FDm.LineStoppedText()));
        StatusLb->show();
        return;
    }
    const QModelIndexList rows = DeviceList->selectionModel()->selectedRows();
    const int selected = rows.isEmpty() ? -1 : rows.first().row();
    const int row = FMachine.Tick(selected, FDm.Clock().TickMs());
    if (row >= 0)
        TestDevice(row);
}

void TTestConnectionChannelDlg::TestDevice(int row)
{
    TDeviceProps* device = FDm.DevicePropsList().Items(row);
    if (!device)
        return;
    FDm.SelectedDevice = device;
    FDm.ChooseModule();
    bool answered = false;
    if (TBrevisModule* module = FDm.CurrentModule) {
        module->SystemChannel().ConnectionTest();
        answered = module->ExchangeOk;
    }
    const auto bump = [this, row](int column) {
        QTableWidgetItem* item = DeviceList->item(row, column);
        item->setText(QString::number(item->text().toLongLong() + 1));
    };
    bump(colTransactions);
    if (!answered)
        bump(colErrors);
}

void TTestConnectionChannelDlg::StopTimer()
{
    if (FTimer != 0)
        FDm.Timers().RemoveTimer(FTimer);
    FTimer = 0;
}

void TTestConnectionChannelDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        StopTimer();
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TTestConnectionChannelDlg::closeEvent(QCloseEvent* event)
{
    StopTimer();
    QDialog::closeEvent(event);
}

}  // namespace zevo
