/*
 * Implements the traffic window: a list of frames on the left and, on the right, the chosen
 * frame's decoded structure tree, byte grid and device context. The window owns a TTrafficMonitor
 * that keeps and decodes the frames and calls back RowAdded, RowChanged and Cleared. Those
 * callbacks feed TTrafficPackageModel, whose new rows reach the view in batches when FlushRows
 * runs on a single-shot timer. Frames come from one source at a time: capture through the attach
 * dock, or a TLineListening woken by a socket notifier on its descriptor and by a timer for its
 * next deadline. File, message and settings dialogs are reached through function members that the
 * constructor sets to defaults and that can be replaced.
 */
#include "app/monitor/traffic_dlg.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/monitor/listen_line_dlg.h"
#include "app/window_geometry.h"
#include "helper/helper.h"
#include "localization/traffic_unit_language.h"
#include "registry/pcap_export.h"

namespace zevo {

namespace {

// Turns a std::string into a QString, reading it as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Where a tree node keeps the bytes it was read from.
constexpr int FirstRole = Qt::UserRole;
// Node data roles: FirstRole holds the offset of the node's first byte, CountRole its byte count;
// NodeChosen reads both back to mark the grid.
constexpr int CountRole = Qt::UserRole + 1;

// Copies every word the decoder uses out of the language's texts into the TTrafficTexts the
// monitor reads through its pointer.
TTrafficTexts DecoderTexts(const TTrafficUnitTexts& t)
{
    TTrafficTexts texts;
    texts.Read = t.Read;
    texts.Write = t.Write;
    texts.Response = t.Response;
    texts.Request = t.Request;
    texts.Object = t.Object;
    texts.Property = t.Property;
    texts.InitialRegister = t.InitialRegister;
    texts.NumberOfRegisters = t.NumberOfRegisters;
    texts.Data = t.Data;
    texts.CheckSum = t.CheckSum;
    texts.Incorrect = t.Incorrect;
    texts.FunctionError = t.FunctionError;
    texts.UnknownFormat = t.UnknownFormat;
    texts.Incoming = t.Incoming;
    texts.Outcoming = t.Outcoming;
    texts.PackageCorrupted = t.PackageCorrupted;
    texts.StrayReply = t.StrayReply;
    texts.ForeignSender = t.ForeignSender;
    texts.NoPackageSelected = t.NoPackageSelected;
    texts.Package = t.Package;
    texts.ReplyTo = t.ReplyTo;
    texts.Garbage = t.Garbage;
    texts.Broadcast = t.Broadcast;
    const std::pair<TExchangeFailure, const std::string*> failures[] = {
        {TExchangeFailure::efNotSent, &t.NotSent},
        {TExchangeFailure::efNoReply, &t.NoReply},
        {TExchangeFailure::efIncomplete, &t.IncompleteReply},
        {TExchangeFailure::efWrongLength, &t.WrongLength},
        {TExchangeFailure::efBadChecksum, &t.BadChecksum},
        {TExchangeFailure::efStrayReply, &t.StrayReply},
        {TExchangeFailure::efException, &t.Exception},
        {TExchangeFailure::efConnection, &t.ConnectionFailed},
        {TExchangeFailure::efLineLost, &t.LineLost},
    };
    // Each failure text goes into Failures at the index of its enum value.
    for (const auto& [failure, text] : failures) texts.Failures[static_cast<std::size_t>(failure)] = *text;
    return texts;
}

// The capture button's mark: a red dot while recording, a hollow grey ring while not, so that the
// state shows at a glance whatever the style draws for a checked button.
QIcon CaptureIcon()
{
    // One pixmap per state, stored as the icon's Off and On modes; the checkable action shows the
    // one matching its checked state.
    QIcon icon;
    for (const bool on : {false, true}) {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        if (on) {
            painter.setPen(QPen(QColor(0x8B, 0x00, 0x00), 2));
            painter.setBrush(QColor(0xE0, 0x1B, 0x1B));
        } else {
            painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 3));
            painter.setBrush(Qt::NoBrush);
        }
        // A 22-pixel circle inset 5 pixels in a 32-pixel pixmap; the button scales it down to 16.
        painter.drawEllipse(QRectF(5, 5, 22, 22));
        // The painter is ended before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap, QIcon::Normal, on ? QIcon::On : QIcon::Off);
    }
    return icon;
}

}  // namespace

// The package list over the monitor's rows. The rows are kept in arrival order (the container's
// order); the view shows them newest first. Rows recorded since the last flush are kept but not
// yet announced to the view, so a flush is one insertion of all of them at the top.
class TTrafficPackageModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Reports FShownRows, not the number stored, so rows kept since the last flush stay invisible
    // to the view.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : FShownRows;
    }
    // Six columns, the count SetHeaders also refreshes.
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 6; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        // Maps the view row back to the arrival index; -1 for a row outside the shown range.
        const int arrival = ArrivalOfRow(index.row());
        if (arrival < 0)
            return {};
        const TTrafficRow& row = FRows[static_cast<std::size_t>(arrival)];
        // The time column shows the time of day, and its tooltip the full stamp.
        if (role == Qt::ToolTipRole && index.column() == TTrafficDlg::colTime)
            return Q(row.Stamp);
        if (role == Qt::TextAlignmentRole && index.column() == TTrafficDlg::colReply)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case TTrafficDlg::colNumber: return Q(row.Number);
        case TTrafficDlg::colTime: return Q(row.Time);
        case TTrafficDlg::colDirection: return Q(row.Direction);
        case TTrafficDlg::colBytes: return Q(row.Bytes);
        case TTrafficDlg::colReply: return Q(row.ReplyMs);
        case TTrafficDlg::colNote: return Q(row.Note);
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only horizontal display headers are given; a section with no heading yet gives nothing.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= FHeaders.size())
            return {};
        return FHeaders[section];
    }

    void SetHeaders(const QStringList& headers)
    {
        FHeaders = headers;
        // Tells the view to repaint every column heading.
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }

    // Stored without notifying the view; the row becomes visible at the next Flush.
    void Append(const TTrafficRow& row) { FRows.push_back(row); }

    // A row already kept learnt more; a listed one is redrawn.
    void Update(int arrival, const TTrafficRow& row)
    {
        if (arrival < 0 || arrival >= static_cast<int>(FRows.size()))
            return;
        FRows[static_cast<std::size_t>(arrival)] = row;
        if (arrival < FShownRows) {
            // Newest first: with 5 rows shown, arrival 1 is view row 5 - 1 - 1 = 3. A row not yet
            // shown is only stored and appears with its new contents at the flush.
            const int viewRow = FShownRows - 1 - arrival;
            emit dataChanged(index(viewRow, 0), index(viewRow, columnCount() - 1));
        }
    }
    // True while rows have arrived that the view has not been told of.
    bool Pending() const { return static_cast<int>(FRows.size()) > FShownRows; }

    void Flush()
    {
        // FShownRows never exceeds FRows.size(), so pending is the count of unannounced rows.
        const int pending = static_cast<int>(FRows.size()) - FShownRows;
        if (pending <= 0)
            return;
        // The pending rows are inserted at the top. With 3 rows shown and 5 stored, rows 0 and 1
        // are inserted: arrival 4 becomes row 0, arrival 3 row 1, and the former top row, arrival
        // 2, moves to row 2.
        beginInsertRows(QModelIndex(), 0, pending - 1);
        // The count changes between begin and end, so the view asks rowCount only once the new
        // rows are counted.
        FShownRows = static_cast<int>(FRows.size());
        endInsertRows();
    }

    void Clear()
    {
        // A reset, not a removal: the view drops its selection and current index along with the
        // rows.
        beginResetModel();
        FRows.clear();
        FShownRows = 0;
        endResetModel();
    }

    // The container index a view row shows, or -1.
    int ArrivalOfRow(int row) const { return row >= 0 && row < FShownRows ? FShownRows - 1 - row : -1; }

private:
    // Rows in arrival order, the same order as the monitor's container, so an arrival index is a
    // container index.
    std::vector<TTrafficRow> FRows;
    // How many of FRows, counted from the oldest, the view has been told of.
    int FShownRows = 0;
    QStringList FHeaders;
};

// ---------------------------------------------------------------- data module

TTrafficAttachDockDM::TTrafficAttachDockDM(TTrafficMonitor& monitor, TClock& clock) : FCapture(monitor, clock) {}

TTrafficAttachDockDM::~TTrafficAttachDockDM() = default;

// ---------------------------------------------------------------- window

TTrafficDlg::TTrafficDlg(QWidget* parent)
    : QDialog(parent), FMonitor(std::make_unique<TTrafficMonitor>())
{
    // The object name lets other code find the window.
    setObjectName(QStringLiteral("TrafficDlg"));
    // The pointer stays the same while UpdateLanguage refills FTexts, so the monitor always reads
    // the current words.
    FMonitor->Texts = &FTexts;
    // The callbacks capture this; the destructor clears them so the monitor cannot call back into
    // a window being destroyed.
    FMonitor->OnRowAdded = [this](const TTrafficRow& row, TContainerItem*) { RowAdded(row); };
    FMonitor->OnRowChanged = [this](int index, const TTrafficRow& row) { RowChanged(index, row); };
    FMonitor->OnCleared = [this] { Cleared(); };
    // Words from heard replies come first, then the ModelOfAddress hook; see ModelAt.
    FMonitor->ModelAt = [this](uint8_t address) { return ModelAt(address); };
    ChooseListenSettings = [this](const TListenSettings& last) { return DefaultChooseListenSettings(last); };

    // Default message: an information box titled like the window.
    ShowMessage = [this](const QString& text) {
        QMessageBox::information(this, windowTitle(), text);
    };
    ChooseSaveFile = [this] { return DefaultChooseFile(true); };
    ChooseLoadFile = [this] { return DefaultChooseFile(false); };
    ChooseExportFile = [this] { return DefaultChooseExportFile(); };

    // The widgets must exist before UpdateLanguage and UpdateActions use them below.
    CreateControls();

    FFlushTimer = new QTimer(this);
    // Single-shot: the first RowAdded starts it, and rows arriving before it fires join the same
    // flush.
    FFlushTimer->setSingleShot(true);
    FFlushTimer->setInterval(FlushIntervalMs);
    connect(FFlushTimer, &QTimer::timeout, this, &TTrafficDlg::FlushRows);
    FLineTimer = new QTimer(this);
    // Started by TakeHeard with the time left to the listening's next deadline.
    FLineTimer->setSingleShot(true);
    connect(FLineTimer, &QTimer::timeout, this, &TTrafficDlg::LineIdle);

    // UpdateLanguage runs on every change of the application's language.
    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
    UpdateActions();
}

TTrafficDlg::~TTrafficDlg()
{
    // The notifier goes first, so no LineReadable can arrive once the listening is gone.
    delete FLineNotifier;
    FLineNotifier = nullptr;
    // The listening and the dock, which feed the monitor, are released before its callbacks are
    // cleared. The monitor, a member, is destroyed only after this body.
    FListening.reset();
    FDock.reset();
    FMonitor->OnRowAdded = nullptr;
    FMonitor->OnRowChanged = nullptr;
    FMonitor->OnCleared = nullptr;
    FMonitor->ModelAt = nullptr;
}

void TTrafficDlg::CreateControls()
{
    // Wide enough that the list shows a whole pairing note ("Reply to #7; Bad checksum") beside the
    // 25-column byte grid.
    resize(1330, 640);
    // No margins, so the toolbar and status bar reach the window's edges.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    actCapture = new QAction(CaptureIcon(), QString(), this);
    actCapture->setObjectName(QStringLiteral("actCapture"));
    actCapture->setCheckable(true);
    // Triggered, not toggled: the click itself is the user's choice; the check mark follows the state.
    connect(actCapture, &QAction::triggered, this, &TTrafficDlg::actCaptureExecute);
    // The button takes its text, icon, checked and enabled state from actCapture.
    CaptureButton = new QToolButton(ToolBar);
    CaptureButton->setObjectName(QStringLiteral("CaptureButton"));
    CaptureButton->setDefaultAction(actCapture);
    CaptureButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    CaptureButton->setIconSize(QSize(16, 16));
    // A pressed-in look with a tint, so "on" is told from "off" in every style.
    CaptureButton->setStyleSheet(QStringLiteral(
        "QToolButton { padding: 2px 8px; border: 1px solid palette(mid); border-radius: 3px; }"
        "QToolButton:checked { background: #f6d4d4; border: 1px solid #b03030; font-weight: bold; }"));
    ToolBar->addWidget(CaptureButton);
    ToolBar->addSeparator();
    // Checkable so the check shows an active listening; UpdateActions sets the mark, and
    // actListenExecute decides whether to start or stop.
    actListen = ToolBar->addAction(QString(), this, &TTrafficDlg::actListenExecute);
    actListen->setObjectName(QStringLiteral("actListen"));
    actListen->setCheckable(true);
    ToolBar->addSeparator();
    actSaveTraffic = ToolBar->addAction(QString(), this, &TTrafficDlg::actSaveTrafficExecute);
    actSaveTraffic->setObjectName(QStringLiteral("actSaveTraffic"));
    actLoadTraffic = ToolBar->addAction(QString(), this, &TTrafficDlg::actLoadTrafficExecute);
    actLoadTraffic->setObjectName(QStringLiteral("actLoadTraffic"));
    actExportWireshark = ToolBar->addAction(QString(), this, &TTrafficDlg::actExportWiresharkExecute);
    actExportWireshark->setObjectName(QStringLiteral("actExportWireshark"));
    ToolBar->addSeparator();
    actDeletePackages = ToolBar->addAction(QString(), this, &TTrafficDlg::actDeletePackagesExecute);
    actDeletePackages->setObjectName(QStringLiteral("actDeletePackages"));
    layout->addWidget(ToolBar);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);

    // Left: the packages.
    LeftPages = new QTabWidget(splitter);
    FPackagesPage = new QWidget(LeftPages);
    auto* packages = new QVBoxLayout(FPackagesPage);
    packages->setContentsMargins(4, 4, 4, 4);
    PortLabel = new QLabel(FPackagesPage);
    PortLabel->setObjectName(QStringLiteral("PortLabel"));
    packages->addWidget(PortLabel);
    PackageList = new QTableView(FPackagesPage);
    PackageList->setObjectName(QStringLiteral("PackageList"));
    // Parented to the window, which deletes it.
    FModel = new TTrafficPackageModel(this);
    PackageList->setModel(FModel);
    PackageList->setSelectionBehavior(QAbstractItemView::SelectRows);
    PackageList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    PackageList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PackageList->setWordWrap(false);
    PackageList->verticalHeader()->hide();
    // Fixed row heights: a list two thousand rows long is laid out without measuring any row.
    PackageList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One line of text plus 6 pixels of padding.
    PackageList->verticalHeader()->setDefaultSectionSize(PackageList->fontMetrics().height() + 6);
    // Headings cannot be clicked, so the list is never re-sorted and stays newest first.
    PackageList->horizontalHeader()->setSectionsClickable(false);
    PackageList->horizontalHeader()->setStretchLastSection(true);
    PackageList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The time of day with its milliseconds is narrower than a whole date-time was; the room goes
    // to the note, which names a request's reply or its failure.
    for (const auto& [column, width] : {std::pair{colNumber, 50}, std::pair{colTime, 100},
                                        std::pair{colDirection, 85}, std::pair{colBytes, 50},
                                        std::pair{colReply, 80}, std::pair{colNote, 180}})
        PackageList->setColumnWidth(column, width);
    PackageList->setContextMenuPolicy(Qt::CustomContextMenu);
    FListMenu = new QMenu(this);
    actCopyPackages = FListMenu->addAction(QString(), this, &TTrafficDlg::CopyPackagesClick);
    actCopyPackages->setObjectName(QStringLiteral("actCopyPackages"));
    connect(PackageList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FListMenu->popup(PackageList->viewport()->mapToGlobal(at)); });
    // The current row, whether set by keyboard, mouse or selectRow, drives the right pane; an
    // invalid index becomes row -1, which clears it.
    connect(PackageList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { ShowRow(current.isValid() ? current.row() : -1); });
    packages->addWidget(PackageList, 1);
    LeftPages->addTab(FPackagesPage, QString());

    // Right: the chosen frame.
    RightPages = new QTabWidget(splitter);
    FStructurePage = new QWidget(RightPages);
    auto* structure = new QVBoxLayout(FStructurePage);
    structure->setContentsMargins(4, 4, 4, 4);
    StructureTree = new QTreeWidget(FStructurePage);
    StructureTree->setObjectName(QStringLiteral("StructureTree"));
    StructureTree->setHeaderHidden(true);
    StructureTree->setColumnCount(1);
    // The labels line their values up with spaces.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    StructureTree->setFont(fixed);
    // Both signals: clicking the node that is already current marks its bytes again, which
    // currentItemChanged alone would not do.
    connect(StructureTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { NodeChosen(node); });
    connect(StructureTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node) { NodeChosen(node); });
    structure->addWidget(StructureTree, 1);

    auto* modes = new QHBoxLayout;
    AsModbusBtn = new QRadioButton(FStructurePage);
    AsModbusBtn->setObjectName(QStringLiteral("AsModbusBtn"));
    AsTarkalBtn = new QRadioButton(FStructurePage);
    AsTarkalBtn->setObjectName(QStringLiteral("AsTarkalBtn"));
    // The radio buttons start from the monitor's mode.
    AsModbusBtn->setChecked(FMonitor->Mode() == TTrafficMode::tmModbus);
    AsTarkalBtn->setChecked(FMonitor->Mode() == TTrafficMode::tmTarkal);
    // Only the Modbus button is connected: in the exclusive pair both buttons toggle on a switch,
    // so one connection calls ModeChange once per switch.
    connect(AsModbusBtn, &QRadioButton::toggled, this, &TTrafficDlg::ModeChange);
    modes->addWidget(AsModbusBtn);
    modes->addWidget(AsTarkalBtn);
    modes->addStretch(1);
    structure->addLayout(modes);

    // A fixed grid of GridRows by GridColumns cells; bytes beyond it are not shown.
    HexGrid = new QTableWidget(GridRows, GridColumns, FStructurePage);
    HexGrid->setObjectName(QStringLiteral("HexGrid"));
    HexGrid->setFont(fixed);
    HexGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HexGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    HexGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    HexGrid->setWordWrap(false);
    HexGrid->horizontalHeader()->setSectionsClickable(false);
    HexGrid->verticalHeader()->setSectionsClickable(false);
    HexGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    HexGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    const QFontMetrics metrics(fixed);
    // Three wide letters leave room for two hex digits and a margin.
    const int cellWidth = metrics.horizontalAdvance(QStringLiteral("WWW")) + 4;
    const int cellHeight = metrics.height() + 6;
    QStringList columnLabels, rowLabels;
    for (int column = 0; column < GridColumns; ++column) {
        HexGrid->setColumnWidth(column, cellWidth);
        columnLabels << QString::number(column);
    }
    for (int row = 0; row < GridRows; ++row) {
        HexGrid->setRowHeight(row, cellHeight);
        // The number of the row's first byte.
        rowLabels << QString::number(row * GridColumns);
    }
    HexGrid->setHorizontalHeaderLabels(columnLabels);
    HexGrid->setVerticalHeaderLabels(rowLabels);
    for (int row = 0; row < GridRows; ++row)
        for (int column = 0; column < GridColumns; ++column) {
            // Every cell is created once here; later code only changes texts, so item() always
            // finds a cell.
            auto* cell = new QTableWidgetItem;
            cell->setTextAlignment(Qt::AlignCenter);
            cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            HexGrid->setItem(row, column, cell);
        }
    // The size fits the headers, cells and frame exactly, so the grid never needs to scroll and
    // its scroll bars stay off.
    const int gridWidth = HexGrid->verticalHeader()->sizeHint().width() + GridColumns * cellWidth +
                          2 * HexGrid->frameWidth() + 2;
    const int gridHeight = HexGrid->horizontalHeader()->sizeHint().height() + GridRows * cellHeight +
                           2 * HexGrid->frameWidth() + 2;
    HexGrid->setFixedSize(gridWidth, gridHeight);
    HexGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HexGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HexGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    FGridMenu = new QMenu(this);
    actGridCopy = FGridMenu->addAction(QString(), this, &TTrafficDlg::GridCopyClick);
    actGridCopy->setObjectName(QStringLiteral("actGridCopy"));
    actCopyDelphiArray = FGridMenu->addAction(QString(), this, &TTrafficDlg::CopyDelphiArrayClick);
    actCopyDelphiArray->setObjectName(QStringLiteral("actCopyDelphiArray"));
    actCopyCArray = FGridMenu->addAction(QString(), this, &TTrafficDlg::CopyCArrayClick);
    actCopyCArray->setObjectName(QStringLiteral("actCopyCArray"));
    connect(HexGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FGridMenu->popup(HexGrid->viewport()->mapToGlobal(at)); });
    structure->addWidget(HexGrid, 0, Qt::AlignLeft);
    RightPages->addTab(FStructurePage, QString());

    FContextPage = new QWidget(RightPages);
    auto* context = new QVBoxLayout(FContextPage);
    context->setContentsMargins(4, 4, 4, 4);
    // Three columns: device, object and action.
    ContextList = new QTableWidget(0, 3, FContextPage);
    ContextList->setObjectName(QStringLiteral("ContextList"));
    ContextList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ContextList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ContextList->verticalHeader()->hide();
    ContextList->horizontalHeader()->setSectionsClickable(false);
    ContextList->horizontalHeader()->setStretchLastSection(true);
    ContextList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ContextList->setWordWrap(false);
    for (const auto& [column, width] :
         {std::pair{colDevice, 150}, std::pair{colObject, 200}, std::pair{colAction, 300}})
        ContextList->setColumnWidth(column, width);
    context->addWidget(ContextList, 1);
    RightPages->addTab(FContextPage, QString());

    splitter->addWidget(LeftPages);
    splitter->addWidget(RightPages);
    // Extra width goes to the package list; the right pane keeps the width of its grid.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);

    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    // CountLabel holds the caption, CounterLabel the number that FlushRows and Cleared update.
    CountLabel = new QLabel(StatusBar);
    CountLabel->setMinimumWidth(60);
    CounterLabel = new QLabel(QStringLiteral("0"), StatusBar);
    CounterLabel->setObjectName(QStringLiteral("CounterLabel"));
    CounterLabel->setMinimumWidth(60);
    StatusBar->addWidget(CountLabel);
    StatusBar->addWidget(CounterLabel);
    ListenStatus = new QLabel(StatusBar);
    ListenStatus->setObjectName(QStringLiteral("ListenStatus"));
    // Selectable, so an error detail can be copied.
    ListenStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StatusBar->addWidget(ListenStatus, 1);
    layout->addWidget(StatusBar);

    // Shows the monitor's port before any capture starts.
    PortLabel->setText(Q(FMonitor->PortLabel()));
}

void TTrafficDlg::UpdateLanguage()
{
    const TTrafficUnitLanguage& t = TrafficUnitLanguage().Current();
    // The monitor reads the words through its pointer to FTexts.
    FTexts = DecoderTexts(t);
    setWindowTitle(Q(t.Title));
    actCapture->setText(Q(t.Capture));
    actSaveTraffic->setText(Q(t.SaveTraffic));
    actLoadTraffic->setText(Q(t.LoadTraffic));
    actExportWireshark->setText(Q(t.ExportForWireshark));
    // The listen action's text follows the state, so StartListening and EndListening call
    // UpdateLanguage again.
    actListen->setText(Q(Listening() ? t.StopListening : t.ListenToLine + "..."));
    actDeletePackages->setText(Q(t.DeletePackages));
    actCopyPackages->setText(Q(t.CopyToClipboard));
    actGridCopy->setText(Q(t.GridCopyToClipboard));
    actCopyDelphiArray->setText(Q(t.CopyAsDelphiArray));
    actCopyCArray->setText(Q(t.CopyAsCArray));
    LeftPages->setTabText(0, Q(t.Packages));
    RightPages->setTabText(0, Q(t.Structure));
    RightPages->setTabText(1, Q(t.DeviceContext));
    // The model announces the new headings to the view.
    FModel->SetHeaders(
        {Q(t.ColNumber), Q(t.ColTime), Q(t.ColDirection), Q(t.ColBytes), Q(t.ColReply), Q(t.ColNote)});
    // The reply column is as wide as its heading in the language shown ("Відповідь, мс" is longer).
    const int replyHeading = PackageList->horizontalHeader()->fontMetrics().horizontalAdvance(Q(t.ColReply)) + 16;
    // At least 80 pixels: a heading 90 pixels wide gives 106.
    PackageList->setColumnWidth(colReply, std::max(80, replyHeading));
    ContextList->setHorizontalHeaderLabels({Q(t.ColDevice), Q(t.ColObject), Q(t.ColAction)});
    AsModbusBtn->setText(Q(t.AsModbus));
    AsTarkalBtn->setText(Q(t.AsTarkal));
    CountLabel->setText(Q(t.Count));
    // Rebuilds the status line in the new language.
    ShowListenStatus();
    // The tree's words are the language's; rows already listed keep theirs.
    ShowItem(FShown);
}

void TTrafficDlg::UpdateActions()
{
    // The list takes one source at a time: the connection's frames or a line listened to.
    actCapture->setEnabled(FMonitor->CaptureEnabled() && !Listening());
    // The check mark follows the monitor's state, not the click.
    actCapture->setChecked(FMonitor->Capturing());
    actListen->setChecked(Listening());
    // Listening cannot start while capture runs.
    actListen->setEnabled(!FMonitor->Capturing());
    actSaveTraffic->setEnabled(FMonitor->SaveEnabled() && !Listening());
    actLoadTraffic->setEnabled(FMonitor->LoadEnabled() && !Listening());
    // The frames listed so far, also while capturing goes on.
    actExportWireshark->setEnabled(FMonitor->Container().Count() > 0);
    actDeletePackages->setEnabled(FMonitor->DeleteEnabled());
}

// ---------------------------------------------------------------- operations of other units

void TTrafficDlg::AddFrame(uint8_t direction, const uint8_t* bytes, uint16_t length, TDateTime timeStamp)
{
    // The row comes back through OnRowAdded when the monitor accepts the frame.
    FMonitor->AddFrame(direction, bytes, length, timeStamp);
}

void TTrafficDlg::SetMasterPort(uint8_t port)
{
    FMonitor->SetMasterPort(port);
    // The label shows the new port at once.
    PortLabel->setText(Q(FMonitor->PortLabel()));
}

void TTrafficDlg::SetMode(TTrafficMode mode)
{
    {
        // The blockers keep toggled from calling ModeChange while the buttons switch; the scope
        // ends before the single ModeChange below.
        const QSignalBlocker modbus(AsModbusBtn);
        const QSignalBlocker tarkal(AsTarkalBtn);
        (mode == TTrafficMode::tmModbus ? AsModbusBtn : AsTarkalBtn)->setChecked(true);
    }
    ModeChange();
}

void TTrafficDlg::SetCapturePermitted(bool value)
{
    // The actions are updated before any capture starts, so they show the permission even when no
    // capture follows.
    FMonitor->SetCapturePermitted(value);
    UpdateActions();
    // A connection opened while the window is up starts the capture it would have started.
    if (value && isVisible())
        StartCaptureIfWanted();
}

void TTrafficDlg::StartCaptureIfWanted()
{
    // Starts only when the user's last choice was to capture, nothing runs yet, the connection
    // permits it and no line is being listened to.
    if (!FCaptureOnShow || FMonitor->Capturing() || !FMonitor->CapturePermitted() || Listening())
        return;
    FMonitor->ExecuteCapture();
    PortLabel->setText(Q(FMonitor->PortLabel()));
    UpdateActions();
}

void TTrafficDlg::showEvent(QShowEvent* event)
{
    // The base class shows the window first.
    QDialog::showEvent(event);
    // Its width suits a wide screen; on a laptop's 1280 or 1366 pixels the right pane, the byte
    // grid and the window's edge would open beyond the screen.
    FitOnScreen(*this);
    // Every showing of the window may start capture, not only the first.
    StartCaptureIfWanted();
}

// The window owns the dock from here on; the destructor releases it.
void TTrafficDlg::SetAttachDock(std::unique_ptr<TTrafficAttachDockDM> dock) { FDock = std::move(dock); }

// ---------------------------------------------------------------- the list

void TTrafficDlg::RowChanged(int index, const TTrafficRow& row)
{
    FModel->Update(index, row);
}

void TTrafficDlg::RowAdded(const TTrafficRow& row)
{
    // The timer is started only when idle, so a steady stream of rows is still flushed
    // FlushIntervalMs after the first of a batch instead of being postponed forever.
    FModel->Append(row);
    if (!FFlushTimer->isActive())
        FFlushTimer->start();
}

void TTrafficDlg::FlushRows()
{
    // Stopped because FlushRows is also called directly, after loading, clearing or ending a
    // listening.
    FFlushTimer->stop();
    if (FModel->Pending())
        FModel->Flush();
    // Refreshes the counter and the actions even when no row was pending.
    CounterLabel->setText(QString::number(FMonitor->RowCounter()));
    UpdateActions();
}

void TTrafficDlg::Cleared()
{
    // The frames the structure pages show may be gone already.
    FShown = nullptr;
    // The model is reset before the structure is cleared, while FShown is already null.
    FModel->Clear();
    ClearStructure();
    CounterLabel->setText(QStringLiteral("0"));
    UpdateActions();
}

// Counts only flushed rows, the ones the view lists.
int TTrafficDlg::ListedRows() const { return FModel->rowCount(); }

TContainerItem* TTrafficDlg::ItemOfRow(int row) const
{
    return FMonitor->Container().Items(FModel->ArrivalOfRow(row));
}

void TTrafficDlg::ShowRow(int row) { ShowItem(ItemOfRow(row)); }

void TTrafficDlg::ClearStructure()
{
    // Empties the tree, the context rows and the grid's selection and texts; the grid's cells
    // stay.
    StructureTree->clear();
    ContextList->setRowCount(0);
    HexGrid->clearSelection();
    for (int row = 0; row < GridRows; ++row)
        for (int column = 0; column < GridColumns; ++column)
            HexGrid->item(row, column)->setText(QString());
}

void TTrafficDlg::ShowItem(const TContainerItem* item)
{
    // Kept so that a change of language or mode redraws the same frame. A null item leaves the
    // pane empty.
    FShown = item;
    ClearStructure();
    if (!item)
        return;
    // Decoded in the monitor's current mode.
    const TTrafficView view = FMonitor->Decode(*item);
    {
        // The blocker keeps currentItemChanged from marking bytes while nodes are added.
        const QSignalBlocker blocker(StructureTree);
        AddNodes(nullptr, view.Nodes);
    }
    ContextList->setRowCount(static_cast<int>(view.Context.size()));
    for (int row = 0; row < static_cast<int>(view.Context.size()); ++row) {
        const TDeviceContextRow& context = view.Context[static_cast<std::size_t>(row)];
        // The table takes ownership of each new item.
        ContextList->setItem(row, colDevice, new QTableWidgetItem(Q(context.Device)));
        ContextList->setItem(row, colObject, new QTableWidgetItem(Q(context.Object)));
        ContextList->setItem(row, colAction, new QTableWidgetItem(Q(context.Action)));
    }
    const std::span<const uint8_t> bytes = item->Data();
    // A frame longer than the grid shows only its first GridRows times GridColumns bytes.
    const std::size_t shown = std::min<std::size_t>(bytes.size(), GridRows * GridColumns);
    for (std::size_t i = 0; i < shown; ++i)
        HexGrid->item(static_cast<int>(i / GridColumns), static_cast<int>(i % GridColumns))
            ->setText(Q(IntToHex(bytes[i], 2)));
}

void TTrafficDlg::AddNodes(QTreeWidgetItem* parent, const std::vector<TTrafficNode>& nodes)
{
    for (const TTrafficNode& node : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(StructureTree);
        item->setText(0, Q(node.Label));
        // The offsets are stored as qulonglong and read back with toULongLong.
        item->setData(0, FirstRole, static_cast<qulonglong>(node.First));
        item->setData(0, CountRole, static_cast<qulonglong>(node.Count));
        // Children are added before setExpanded, since a node without children cannot be shown
        // expanded.
        AddNodes(item, node.Children);
        item->setExpanded(node.Expanded);
    }
}

void TTrafficDlg::NodeChosen(QTreeWidgetItem* node)
{
    if (!node)
        return;
    // Marks the node's bytes in the grid.
    SelectBytes(node->data(0, FirstRole).toULongLong(), node->data(0, CountRole).toULongLong());
}

void TTrafficDlg::SelectBytes(std::size_t first, std::size_t count)
{
    // Byte n sits in row n / 25, column n % 25: a field past the first row (the checksum of a
    // long Modbus frame) is marked where its bytes are shown.
    QItemSelection selection;
    // Bytes past the grid are not marked, and a count of 0 marks nothing.
    const std::size_t end = std::min<std::size_t>(first + count, GridRows * GridColumns);
    for (std::size_t i = first; i < end; ++i) {
        const QModelIndex index = HexGrid->model()->index(static_cast<int>(i / GridColumns),
                                                          static_cast<int>(i % GridColumns));
        selection.select(index, index);
    }
    // ClearAndSelect replaces whatever was marked before.
    HexGrid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TTrafficDlg::ModeChange()
{
    // Redraws the shown frame in the new mode.
    FMonitor->SetMode(AsModbusBtn->isChecked() ? TTrafficMode::tmModbus : TTrafficMode::tmTarkal);
    ShowItem(FShown);
}

// ---------------------------------------------------------------- commands

void TTrafficDlg::actCaptureExecute()
{
    // While listening, the click only sets the check mark back.
    if (Listening()) {
        UpdateActions();
        return;
    }
    // Compared after ExecuteCapture: a click that changes nothing is not recorded as a choice.
    const bool was = FMonitor->Capturing();
    FMonitor->ExecuteCapture();
    UpdateActions();
    if (FMonitor->Capturing())
        PortLabel->setText(Q(FMonitor->PortLabel()));
    if (FMonitor->Capturing() == was)
        return;
    // What the user chose is what the next opening of the window does.
    FCaptureOnShow = FMonitor->Capturing();
    if (OnCaptureChoice)
        OnCaptureChoice(FCaptureOnShow);
}

void TTrafficDlg::reject()
{
    // Closing or Escape closes the monitor and stops any listening before the window hides.
    FMonitor->Close();
    if (Listening())
        EndListening(TListenState::lsStopped);
    UpdateActions();
    QDialog::reject();
}

// ---------------------------------------------------------------- listening to a line

void TTrafficDlg::actListenExecute()
{
    if (Listening()) {
        StopListening();
        return;
    }
    // The click has already flipped the check mark; UpdateActions sets it back before the modal
    // dialog, and StartListening checks it again once the port opens.
    UpdateActions();
    const std::optional<TListenSettings> settings =
        ChooseListenSettings ? ChooseListenSettings(LastListenSettings) : std::nullopt;
    if (settings)
        StartListening(*settings);
}

bool TTrafficDlg::StartListening(const TListenSettings& settings)
{
    // One source at a time: refused while listening or capturing.
    if (Listening() || FMonitor->Capturing()) {
        UpdateActions();
        return false;
    }
    LastListenSettings = settings;
    // Kept also when the port does not open: the next try starts from what was typed.
    if (OnListenChoice) OnListenChoice(settings);
    // ListenClock must be set before listening starts; it is dereferenced here.
    auto listening = std::make_unique<TLineListening>(*ListenClock);
    if (!listening->Open(settings)) {
        // The error goes to the status line, and the message box repeats that line's text.
        SetListenStatus(TListenState::lsCannotOpen, listening->Error());
        UpdateActions();
        ShowMessage(ListenStatus->text());
        return false;
    }
    FListening = std::move(listening);
    // The frames now come from this port, which need not be a COMn.
    PortLabel->setText(Q(settings.Port));
    // A fixed protocol sets the mode at once; the automatic choice waits for the first frame
    // heard, in TakeHeard.
    if (settings.Protocol != TListenProtocol::lpAuto)
        SetMode(settings.Protocol == TListenProtocol::lpTarkal ? TTrafficMode::tmTarkal : TTrafficMode::tmModbus);
    // Fires whenever the line's descriptor has bytes to read.
    FLineNotifier = new QSocketNotifier(FListening->Fd(), QSocketNotifier::Read, this);
    connect(FLineNotifier, &QSocketNotifier::activated, this, &TTrafficDlg::LineReadable);
    SetListenStatus(TListenState::lsListening);
    // Gives the listen action its stop text.
    UpdateLanguage();
    UpdateActions();
    return true;
}

void TTrafficDlg::StopListening()
{
    if (Listening())
        EndListening(TListenState::lsStopped);
}

void TTrafficDlg::LineReadable()
{
    if (!FListening)
        return;
    // The result is kept until TakeHeard has run, so frames read before a loss are still listed.
    const bool ok = FListening->Readable();
    TakeHeard();
    if (!ok)
        EndListening(TListenState::lsLost);
}

void TTrafficDlg::LineIdle()
{
    if (!FListening)
        return;
    // A deadline has passed; Idle lets the listening end what waited on it.
    FListening->Idle();
    TakeHeard();
}

void TTrafficDlg::TakeHeard()
{
    if (!FListening)
        return;
    for (const TSniffExchange& exchange : FListening->Take()) {
        // With either protocol on the line, frames are read in the protocol of the first one heard.
        if (FListening->Settings().Protocol == TListenProtocol::lpAuto && FMonitor->Container().Count() == 0) {
            const TSniffedFrame& first = exchange.Single();
            // Garbage does not choose the protocol; the next exchange may.
            if (!exchange.IsGarbage)
                SetMode(first.Protocol);
        }
        // Learns models from the exchange for ModelAt.
        FHeardModels.Learn(exchange);
        AddListenedExchange(*FMonitor, exchange, *FListening);
    }
    // The timer is re-armed after every take, and stays stopped when no deadline is due.
    FLineTimer->stop();
    if (const std::optional<uint64_t> deadline = FListening->NextDeadlineUs()) {
        const uint64_t now = ListenClock->TickUs();
        // Rounded up: waking before the deadline would only find nothing to end and wait again.
        FLineTimer->start(*deadline > now ? static_cast<int>((*deadline - now + 999) / 1000) : 0);
    }
}

void TTrafficDlg::EndListening(TListenState state)
{
    // The notifier goes first, so nothing more is read from the line.
    delete FLineNotifier;
    FLineNotifier = nullptr;
    FLineTimer->stop();
    // The error is copied before the listening is released.
    const std::string error = FListening ? FListening->Error() : std::string();
    if (FListening) {
        // What was held becomes frames; a request still waiting had no reply.
        FListening->Close();
        for (const TSniffExchange& exchange : FListening->Take()) {
            FHeardModels.Learn(exchange);
            AddListenedExchange(*FMonitor, exchange, *FListening);
        }
    }
    FListening.reset();
    // Flushed at once, so the last exchanges show without waiting for the timer.
    FlushRows();
    SetListenStatus(state, error);
    UpdateLanguage();
    UpdateActions();
}

std::string TTrafficDlg::ModelAt(uint8_t address) const
{
    // Models learnt from the line take precedence over the modules found through the connection.
    std::string model = FHeardModels.ModelAt(address);
    if (model.empty() && ModelOfAddress)
        model = ModelOfAddress(address);
    return model;
}

void TTrafficDlg::SetListenStatus(TListenState state, const std::string& detail)
{
    FListenState = state;
    FListenDetail = detail;
    ShowListenStatus();
}

void TTrafficDlg::ShowListenStatus()
{
    const TTrafficUnitLanguage& t = TrafficUnitLanguage().Current();
    std::string text;
    bool problem = false;
    switch (FListenState) {
    case TListenState::lsNone: break;
    case TListenState::lsListening: {
        const TListenSettings& s = LastListenSettings;
        // For example "Listening COM2, 9600, Modbus RTU", with the language's first word.
        text = t.Listening + " " + s.Port + ", " + IntToStr(static_cast<int64_t>(s.Baud)) + ", " +
               (s.Protocol == TListenProtocol::lpTarkal   ? std::string("Tarkal")
                : s.Protocol == TListenProtocol::lpModbus ? std::string("Modbus RTU")
                                                          : t.ProtocolAuto);
        break;
    }
    case TListenState::lsStopped: text = t.ListeningStopped + ": " + LastListenSettings.Port; break;
    case TListenState::lsLost:
        text = t.LineLost + ": " + FListenDetail;
        problem = true;
        break;
    case TListenState::lsCannotOpen:
        text = t.CannotListen + ": " + FListenDetail;
        problem = true;
        break;
    }
    ListenStatus->setText(Q(text));
    // Problems are shown in bold red; other states lose the style.
    ListenStatus->setStyleSheet(problem ? QStringLiteral("color: #b00000; font-weight: bold;") : QString());
}

std::optional<TListenSettings> TTrafficDlg::DefaultChooseListenSettings(const TListenSettings& last)
{
    TListenLineDlg dialog(this);
    dialog.SetSettings(last);
    // Settings the dialog refuses reopen it with what was typed; only a cancel gives none.
    while (dialog.exec() == QDialog::Accepted) {
        if (std::optional<TListenSettings> settings = dialog.Settings())
            return settings;
    }
    return std::nullopt;
}

void TTrafficDlg::actSaveTrafficExecute()
{
    // The action may be disabled while its shortcut still reaches this slot.
    if (!FMonitor->SaveEnabled())
        return;
    const QString path = ChooseSaveFile ? ChooseSaveFile() : QString();
    if (path.isEmpty())
        return;
    if (!FMonitor->Save(path.toStdString()))
        ShowMessage(Q(TrafficUnitLanguage().Current().ErrorSavingTraffic));
}

void TTrafficDlg::actLoadTrafficExecute()
{
    if (!FMonitor->LoadEnabled())
        return;
    const QString path = ChooseLoadFile ? ChooseLoadFile() : QString();
    if (path.isEmpty())
        return;
    // LoadClock must be set; it is dereferenced here.
    const bool ok = FMonitor->Load(path.toStdString(), nullptr, *LoadClock);
    // Whatever was read before a failure stays listed, in the mode and port read before it.
    FlushRows();
    {
        const QSignalBlocker modbus(AsModbusBtn);
        const QSignalBlocker tarkal(AsTarkalBtn);
        (FMonitor->Mode() == TTrafficMode::tmModbus ? AsModbusBtn : AsTarkalBtn)->setChecked(true);
    }
    PortLabel->setText(Q(FMonitor->PortLabel()));
    if (!ok)
        ShowMessage(Q(TrafficUnitLanguage().Current().ErrorReadingTraffic));
}

void TTrafficDlg::actExportWiresharkExecute()
{
    if (FMonitor->Container().Count() == 0)
        return;
    const QString path = ChooseExportFile ? ChooseExportFile() : QString();
    if (path.isEmpty())
        return;
    // Writes the container's frames as pcap, framed by the current mode.
    if (!WritePcap(path.toStdString(), PcapFramesOf(FMonitor->Container(), FMonitor->Mode())))
        ShowMessage(Q(TrafficUnitLanguage().Current().ErrorExportingTraffic));
}

void TTrafficDlg::actDeletePackagesExecute()
{
    // The monitor calls back Cleared; FlushRows then refreshes the counter and the actions.
    FMonitor->Clear();
    FlushRows();
}

std::vector<int> TTrafficDlg::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : PackageList->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Ascending view rows, so newest first.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::span<const uint8_t>> TTrafficDlg::SelectedFrames() const
{
    std::vector<std::span<const uint8_t>> frames;
    for (int row : SelectedRows())
        if (const TContainerItem* item = ItemOfRow(row))
            frames.push_back(item->Data());
    return frames;
}

const TContainerItem* TTrafficDlg::SelectedFrameOrSay()
{
    const std::vector<int> rows = SelectedRows();
    // The top-most selected row, the newest of the selection.
    const TContainerItem* item = rows.empty() ? nullptr : ItemOfRow(rows.front());
    if (!item)
        ShowMessage(Q(FTexts.NoPackageSelected));
    return item;
}

void TTrafficDlg::SetClipboard(const std::string& text) { QApplication::clipboard()->setText(Q(text)); }

void TTrafficDlg::CopyPackagesClick()
{
    // Nothing selected: the clipboard keeps what the user had there.
    const auto frames = SelectedFrames();
    // Copies every selected frame, newest first.
    if (!frames.empty())
        SetClipboard(PackagesClipboardText(frames));
}

void TTrafficDlg::GridCopyClick()
{
    // Copies the selected packages from the list, not the grid's marked cells.
    if (SelectedRows().empty()) {
        ShowMessage(Q(FTexts.NoPackageSelected));
        return;
    }
    CopyPackagesClick();
}

void TTrafficDlg::CopyDelphiArrayClick()
{
    if (const TContainerItem* item = SelectedFrameOrSay())
        SetClipboard(DelphiArrayText(item->Data(), FTexts.Package));
}

void TTrafficDlg::CopyCArrayClick()
{
    if (const TContainerItem* item = SelectedFrameOrSay())
        SetClipboard(CArrayText(item->Data(), FTexts.Package));
}

QString TTrafficDlg::DefaultChooseFile(bool save)
{
    const TTrafficUnitLanguage& t = TrafficUnitLanguage().Current();
    QFileDialog dialog(this, Q(save ? t.SaveTraffic : t.LoadTraffic));
    // Traffic files first, then any file; the default suffix is added when the name has none.
    dialog.setNameFilters({Q(t.TrafficFiles) + QStringLiteral(" (*.xml)"), QStringLiteral("* (*)")});
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A cancelled dialog gives an empty path, which the callers treat as no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

QString TTrafficDlg::DefaultChooseExportFile()
{
    const TTrafficUnitLanguage& t = TrafficUnitLanguage().Current();
    QFileDialog dialog(this, Q(t.ExportForWireshark));
    dialog.setNameFilters({Q(t.WiresharkFiles) + QStringLiteral(" (*.pcap)"), QStringLiteral("* (*)")});
    dialog.setDefaultSuffix(QStringLiteral("pcap"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

}  // namespace zevo
