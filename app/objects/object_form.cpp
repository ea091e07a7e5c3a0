#include "app/objects/object_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/busy_cursor.h"
#include "app/dm.h"
#include "app/objects/file_mgr_dlg.h"
#include "devices/ummc_channel.h"
#include "helper/helper.h"
#include "localization/object_windows_language.h"

namespace zevo {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

const TObjectWindowsTexts& Texts() { return ObjectWindowsLanguage().Current(); }

// Colours of the state grid: a closed input or a switched output green, an open one grey, the
// line faults a module reports on its inputs red.
QColor StateColour(int state, bool input)
{
    if (state == 1) return QColor(0, 170, 0);
    if (input && state >= 2) return QColor(220, 0, 0);
    return QColor(200, 200, 200);
}

}  // namespace

TObjectForm::TObjectForm(TDm& dm, QWidget* parent) : QDialog(parent), FDm(dm)
{
    // Modal to the windows it was opened from, not to the application: the traffic window, a
    // top-level of its own, keeps taking input while this one is open.
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("ObjectForm"));
    ShowMessage = [this](const QString& text) { DefaultShowMessage(text); };
    AskValue = [this](int row) { return DefaultAskValue(row); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* header = new QHBoxLayout;
    AddressLb = new QLabel(this);
    AddressLb->setObjectName(QStringLiteral("AddressLb"));
    RateLb = new QLabel(this);
    RateLb->setObjectName(QStringLiteral("RateLb"));
    for (QLabel* label : {AddressLb, RateLb}) {
        label->setFrameShape(QFrame::StyledPanel);
        label->setMargin(3);
        header->addWidget(label);
    }
    header->addStretch(1);
    layout->addLayout(header);

    ParamList = new QTableWidget(this);
    ParamList->setObjectName(QStringLiteral("ParamList"));
    ParamList->setColumnCount(3);
    ParamList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ParamList->setSelectionMode(QAbstractItemView::SingleSelection);
    ParamList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ParamList->verticalHeader()->hide();
    ParamList->horizontalHeader()->setSectionsClickable(false);
    ParamList->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
    ParamList->horizontalHeader()->setSectionResizeMode(colValue, QHeaderView::Interactive);
    ParamList->horizontalHeader()->setSectionResizeMode(colUnit, QHeaderView::Interactive);
    ParamList->horizontalHeader()->setMinimumSectionSize(60);
    ParamList->verticalHeader()->setDefaultSectionSize(ParamList->fontMetrics().height() + 8);
    ParamList->setWordWrap(false);
    connect(ParamList, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { ChangeRow(row); });
    connect(ParamList, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        const bool editable = FEditor && row >= 0 && row < FEditor->Count() && FEditor->Field(row).Editable();
        ChangeBtn->setEnabled(editable && !FRunning);
    });
    layout->addWidget(ParamList, 1);

    StatesLb = new QLabel(this);
    StatesLb->setObjectName(QStringLiteral("StatesLb"));
    StatesLb->hide();
    layout->addWidget(StatesLb);
    StateGrid = new QTableWidget(this);
    StateGrid->setObjectName(QStringLiteral("StateGrid"));
    StateGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StateGrid->setSelectionMode(QAbstractItemView::NoSelection);
    StateGrid->horizontalHeader()->setSectionsClickable(false);
    StateGrid->verticalHeader()->setSectionsClickable(false);
    StateGrid->hide();
    connect(StateGrid, &QTableWidget::cellClicked, this, &TObjectForm::StateGridClicked);
    layout->addWidget(StateGrid);

    FailureLb = new QLabel(this);
    FailureLb->setObjectName(QStringLiteral("FailureLb"));
    FailureLb->setWordWrap(true);
    FailureLb->setStyleSheet(QStringLiteral("color: rgb(190, 0, 0);"));
    FailureLb->hide();
    layout->addWidget(FailureLb);

    auto* buttons = new QHBoxLayout;
    ChangeBtn = new QPushButton(this);
    ChangeBtn->setObjectName(QStringLiteral("ChangeBtn"));
    ChangeBtn->setEnabled(false);
    StartBtn = new QPushButton(this);
    StartBtn->setObjectName(QStringLiteral("StartBtn"));
    CloseBtn = new QPushButton(this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    buttons->addWidget(ChangeBtn);
    buttons->addWidget(StartBtn);
    buttons->addStretch(1);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);
    connect(ChangeBtn, &QPushButton::clicked, this, &TObjectForm::ChangeBtnClick);
    connect(StartBtn, &QPushButton::clicked, this, &TObjectForm::StartBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, [this] {
        if (FRunning)
            StartBtnClick();
        else
            close();
    });

    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
}

TObjectForm::~TObjectForm() { StopPolling(); }

bool TObjectForm::Prepare(const TChannelWindowContext& context, const TObjectWindowClass& window)
{
    StopPolling();
    FEditor.reset();
    FOwnObject.reset();
    FWindow = &window;
    FDeviceName = Q(context.Device.Name);
    FChannelNumber = context.Object + 1;
    AddressLb->setProperty("address", context.Device.Address);

    // The device window numbers the objects from 0; the protocol numbers them from 1.
    const auto objectNumber = static_cast<uint8_t>(context.Object + 1);
    TModuleObject* object = nullptr;
    if (window.Lookup == TObjectLookup::olUMMC) {
        FOwnObject = std::make_unique<TUMMCChannel>(context.Module, objectNumber);
        object = FOwnObject.get();
    } else {
        std::vector<uint8_t> types;
        if (const TDeviceRegisterRecord* record = FDm.DeviceRegister().FindByCode(context.Device.DeviceType))
            for (int i = 0; i < record->Objects.Count(); ++i) types.push_back(record->Objects.Items(i)->ObjectType);
        object = FindWindowObject(context.Module, window, objectNumber, context.ObjectType, types);
    }
    if (!object) {
        ShowMessage(Q(Texts().NoObject));
        return false;
    }
    const std::optional<TObjectKind> kind = KindOfModuleObject(*object);
    if (!kind && window.Variant == TObjectVariant::ovByKind) {
        ShowMessage(Q(Texts().NoObject));
        return false;
    }
    const TObjectDescriptor& descriptor =
        DescriptorOfVariant(window.Variant, kind.value_or(TObjectKind::Simple));
    FEditor = std::make_unique<TObjectEditor>(*object, descriptor);
    FEditor->Explain = [this](const std::string& failure) { return FDm.Explain(failure); };

    std::string failure;
    {
        TBusyCursor busy;
        FEditor->Open(FDm.Pump(), failure);
        FStates = {};
        if (window.Use == TObjectWindowUse::owDioGrid) {
            if (!ReadDioStates(*object, FStates)) {
                const std::string statesFailure = FDm.Explain(ReadingError(Texts().States));
                if (failure.empty()) failure = statesFailure;
                // The grid still shows the channels, without states.
                const auto counts = DioChannelCounts(context.Module, kind.value_or(TObjectKind::DIOManager));
                FStates.Inputs.assign(static_cast<size_t>(std::max(0, counts.first)), 0);
                FStates.Outputs.assign(static_cast<size_t>(std::max(0, counts.second)), 0);
            }
        }
    }
    ShowFailure(Q(failure));

    ParamList->setRowCount(FEditor->Count());
    for (int row = 0; row < FEditor->Count(); ++row)
        for (int column = colName; column <= colUnit; ++column) {
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            ParamList->setItem(row, column, item);
        }
    StartBtn->setVisible(FEditor->HasLive() || window.Use == TObjectWindowUse::owDioGrid);
    BuildStateGrid();
    UpdateLanguage();
    ParamList->setCurrentCell(0, colName);
    FitToContents();
    return true;
}

void TObjectForm::FitToContents()
{
    // As tall as the parameters need, up to a screenful; longer lists scroll.
    constexpr int MaxVisibleRows = 16;
    const int rows = std::min(ParamList->rowCount(), MaxVisibleRows);
    const int tableHeight = ParamList->horizontalHeader()->sizeHint().height() +
                            rows * ParamList->verticalHeader()->defaultSectionSize() + 2 * ParamList->frameWidth() + 2;
    ParamList->setMinimumHeight(tableHeight);
    ParamList->setMaximumHeight(ParamList->rowCount() > MaxVisibleRows ? QWIDGETSIZE_MAX : tableHeight);
    // Room for live values longer than the first ones.
    ParamList->resizeColumnToContents(colValue);
    ParamList->setColumnWidth(colValue, std::max(110, ParamList->columnWidth(colValue) + 24));
    ParamList->resizeColumnToContents(colUnit);
    ParamList->setColumnWidth(colUnit, ParamList->columnWidth(colUnit) + 12);
    int width = 0;
    if (StateGrid->isVisibleTo(this))
        width = StateGrid->verticalHeader()->sizeHint().width() + StateGrid->columnCount() * StateGrid->columnWidth(0) +
                2 * StateGrid->frameWidth() + 4;
    layout()->activate();
    resize(std::max({460, width + 16, sizeHint().width()}), sizeHint().height());
}

void TObjectForm::BuildStateGrid()
{
    const bool grid = FWindow && FWindow->Use == TObjectWindowUse::owDioGrid;
    StateGrid->setVisible(grid);
    StatesLb->setVisible(grid);
    if (!grid) {
        StateGrid->setRowCount(0);
        StateGrid->setColumnCount(0);
        return;
    }
    const int columns = static_cast<int>(std::max(FStates.Inputs.size(), FStates.Outputs.size()));
    StateGrid->setRowCount(2);
    StateGrid->setColumnCount(columns);
    const int cell = StateGrid->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 6;
    for (int column = 0; column < columns; ++column) {
        StateGrid->setColumnWidth(column, cell);
        StateGrid->setHorizontalHeaderItem(column, new QTableWidgetItem(QString::number(column + 1)));
        for (int row : {rowInputs, rowOutputs}) {
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled);
            item->setTextAlignment(Qt::AlignCenter);
            StateGrid->setItem(row, column, item);
        }
    }
    StateGrid->verticalHeader()->setDefaultSectionSize(StateGrid->fontMetrics().height() + 10);
    StateGrid->setFixedHeight(StateGrid->horizontalHeader()->sizeHint().height() + 2 * (StateGrid->fontMetrics().height() + 10) +
                              2 * StateGrid->frameWidth() + 2);
}

void TObjectForm::UpdateLanguage()
{
    const TObjectWindowsTexts& t = Texts();
    setWindowTitle(Q(t.Module) + QStringLiteral(": ") + FDeviceName + QStringLiteral(". ") + Q(t.Channel) +
                   QStringLiteral(" №") + QString::number(FChannelNumber));
    AddressLb->setText(Q(t.DeviceAddress) + QStringLiteral(": 0x") +
                       Q(IntToHex(AddressLb->property("address").toUInt() & 0xFFu, 2)));
    RateLb->setText(Q(t.BaudRate) + QStringLiteral(": br") + Q(TPowerRsBus::BaudRateText(FDm.Bus().BaudRate())));
    ParamList->setHorizontalHeaderLabels({Q(t.Parameter), Q(t.Value), Q(t.Unit)});
    ChangeBtn->setText(Q(t.Change));
    StartBtn->setText(Q(FRunning ? t.Stop : t.Start));
    CloseBtn->setText(Q(t.Close));
    StatesLb->setText(Q(t.States));
    StateGrid->setVerticalHeaderLabels({Q(t.Inputs), Q(t.Outputs)});
    ShowValues();
    ShowStates();
}

void TObjectForm::ShowValues()
{
    if (!FEditor) return;
    const TObjectWindowsTexts& t = Texts();
    for (int row = 0; row < FEditor->Count() && row < ParamList->rowCount(); ++row) {
        ParamList->item(row, colName)->setText(Q(ObjectParameterName(FEditor->Field(row).Name, FDm.LanguageID)));
        // A setting the window cannot change is grey; a live value is not a setting and stays black.
        const TObjectField& field = FEditor->Field(row);
        const QVariant tone = field.Editable() || field.Live
                                  ? QVariant()
                                  : QVariant(palette().color(QPalette::Disabled, QPalette::Text));
        for (int column = colName; column <= colUnit; ++column) ParamList->item(row, column)->setData(Qt::ForegroundRole, tone);
        QTableWidgetItem* value = ParamList->item(row, colValue);
        const std::string& failure = FEditor->Failure(row);
        if (failure.empty() || FEditor->Value(row)) {
            value->setText(Q(FEditor->ValueText(row, FDm.PrTbl(), t.On, t.Off)));
            value->setToolTip(QString());
        } else {
            // Not a value: the reason is one hover away, and the status line says it too.
            value->setText(Q(t.NotRead));
            value->setToolTip(Q(failure));
            value->setForeground(QColor(190, 0, 0));
        }
        ParamList->item(row, colUnit)->setText(Q(ObjectParameterName(FEditor->UnitText(row, FDm.PrTbl()), FDm.LanguageID)));
    }
}

void TObjectForm::ShowStates()
{
    if (!StateGrid->isVisibleTo(this) || StateGrid->rowCount() < 2) return;
    const TObjectWindowsTexts& t = Texts();
    for (int column = 0; column < StateGrid->columnCount(); ++column) {
        const auto c = static_cast<size_t>(column);
        if (QTableWidgetItem* item = StateGrid->item(rowInputs, column)) {
            const bool present = c < FStates.Inputs.size();
            const int state = present ? FStates.Inputs[c] : 0;
            item->setText(present ? QString::number(state) : QString());
            item->setBackground(present ? StateColour(state, true) : palette().color(QPalette::Window));
        }
        if (QTableWidgetItem* item = StateGrid->item(rowOutputs, column)) {
            const bool present = c < FStates.Outputs.size();
            const int state = present ? FStates.Outputs[c] : 0;
            item->setText(present ? Q(state != 0 ? t.On : t.Off) : QString());
            item->setBackground(present ? StateColour(state, false) : palette().color(QPalette::Window));
        }
    }
}

void TObjectForm::ChangeBtnClick() { ChangeRow(ParamList->currentRow()); }

void TObjectForm::ChangeRow(int row)
{
    if (!FEditor || row < 0 || row >= FEditor->Count() || !FEditor->Field(row).Editable()) return;
    // No setting changes while the window polls: one exchange at a time, and the values shown
    // must be the ones the change started from.
    if (FRunning) {
        ShowMessage(Q(Texts().StopToChange));
        return;
    }
    FRetryText.clear();
    std::optional<QString> text = AskValue(row);
    // A refused text opens the dialog again with it, until it is accepted, cancelled, or the same
    // text comes back unchanged.
    while (text && !ApplyText(row, *text) && FTextRefused && *text != FRetryText) {
        FRetryText = *text;
        text = AskValue(row);
    }
    FRetryText.clear();
}

bool TObjectForm::ApplyText(int row, const QString& text)
{
    if (!FEditor || row < 0 || row >= FEditor->Count()) return false;
    FTextRefused = false;
    if (FDm.Pump().ExchangeRunning()) return false;
    const TObjectWindowsTexts& t = Texts();
    double value = 0;
    const TObjectEditor::TParse parse = FEditor->Parse(row, text.toStdString(), value);
    FTextRefused = parse != TObjectEditor::TParse::Ok;
    switch (parse) {
        case TObjectEditor::TParse::Ok: break;
        case TObjectEditor::TParse::NotANumber: ShowMessage(Q(t.NotANumber) + QStringLiteral(": ") + text); return false;
        case TObjectEditor::TParse::OutOfRange: {
            QString message = Q(t.NotANumber) + QStringLiteral(": ") + text;
            if (const auto limits = FEditor->Limits(row))
                message = Q(t.OutOfRange) + QStringLiteral(" ") + QString::number(limits->first, 'g', 9) +
                          QStringLiteral(" ") + Q(t.And) + QStringLiteral(" ") + QString::number(limits->second, 'g', 9);
            ShowMessage(message);
            return false;
        }
    }
    std::string failure;
    {
        TBusyCursor busy;
        failure = FEditor->Change(row, value);
        if (!failure.empty()) failure = FDm.Explain(failure);
    }
    ShowValues();
    if (!failure.empty()) {
        ShowFailure(Q(failure));
        ShowMessage(Q(failure));
        return false;
    }
    ShowFailure(QString());
    return true;
}

void TObjectForm::StartBtnClick()
{
    if (FRunning) {
        StopPolling();
    } else {
        FRunning = true;
        FTimer = FDm.Timers().AddTimer(PollMs, false, [this] { ProcessTimerTimer(); });
    }
    StartBtn->setText(Q(FRunning ? Texts().Stop : Texts().Start));
    StartBtn->setStyleSheet(FRunning ? QStringLiteral("color: rgb(255, 0, 0);") : QStringLiteral("color: rgb(0, 128, 0);"));
    const int row = ParamList->currentRow();
    ChangeBtn->setEnabled(!FRunning && FEditor && row >= 0 && row < FEditor->Count() && FEditor->Field(row).Editable());
}

void TObjectForm::ProcessTimerTimer()
{
    // One-shot: the next poll is armed after this one, so two never overlap.
    FTimer = 0;
    if (!FRunning || !FEditor) return;
    if (FDm.LineDown()) {
        // Nothing reaches the module until the line is back: polling ends, and says why.
        StartBtnClick();
        ShowFailure(Q(FDm.LineStoppedText()));
        return;
    }
    if (!FDm.Pump().ExchangeRunning()) {
        // A failed poll leaves the previous values on screen and says why; polling goes on.
        bool ok = FEditor->Poll();
        std::string failure;
        if (!ok)
            for (int i = 0; i < FEditor->Count() && failure.empty(); ++i)
                if (FEditor->Field(i).Live) failure = FEditor->Failure(i);
        if (FWindow && FWindow->Use == TObjectWindowUse::owDioGrid && !ReadDioStates(FEditor->Object(), FStates)) {
            ok = false;
            if (failure.empty()) failure = FDm.Explain(ReadingError(Texts().States));
        }
        ShowValues();
        ShowStates();
        ShowFailure(ok ? QString() : Q(failure));
    }
    if (FRunning) FTimer = FDm.Timers().AddTimer(PollMs, false, [this] { ProcessTimerTimer(); });
}

void TObjectForm::StateGridClicked(int row, int column)
{
    if (!FEditor || row != rowOutputs || column < 0 || static_cast<size_t>(column) >= FStates.Outputs.size()) return;
    if (FDm.Pump().ExchangeRunning()) return;
    const bool on = FStates.Outputs[static_cast<size_t>(column)] == 0;
    const std::string failure = WriteDioOutput(FEditor->Object(), FStates, column, on);
    if (!failure.empty()) {
        ShowFailure(Q(FDm.Explain(failure)));
        ShowMessage(Q(FDm.Explain(failure)));
        return;
    }
    // Show what the module now holds, not what was asked for.
    if (!ReadDioStates(FEditor->Object(), FStates)) FStates.Outputs[static_cast<size_t>(column)] = on ? 1 : 0;
    ShowStates();
}

void TObjectForm::StopPolling()
{
    if (FTimer != 0) FDm.Timers().RemoveTimer(FTimer);
    FTimer = 0;
    FRunning = false;
}

void TObjectForm::closeEvent(QCloseEvent* event)
{
    // Closing while polling stops the polling and keeps the window, as the channel windows do.
    if (FRunning) {
        StartBtnClick();
        event->ignore();
        return;
    }
    StopPolling();
    QDialog::closeEvent(event);
}

std::optional<QString> TObjectForm::DefaultAskValue(int row)
{
    const TObjectWindowsTexts& t = Texts();
    const std::vector<TObjectEditor::TChoice> choices = FEditor->Choices(row, FDm.PrTbl(), t.On, t.Off);
    QString hint = ParamList->item(row, colName)->text();
    const QString unit = ParamList->item(row, colUnit)->text();
    if (!unit.isEmpty()) hint += QStringLiteral(", ") + unit;
    if (const auto limits = FEditor->Limits(row))
        hint += QStringLiteral(" (") + QString::number(limits->first, 'g', 9) + QStringLiteral(" .. ") +
                QString::number(limits->second, 'g', 9) + QStringLiteral(")");
    QString shown = FRetryText;
    if (shown.isEmpty() && FEditor->Value(row)) shown = ParamList->item(row, colValue)->text();
    TParameterValueDlg dialog(ParamList->item(row, colName)->text(), hint, shown,
                              choices, FEditor->Value(row).value_or(0), this);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Text();
}

void TObjectForm::DefaultShowMessage(const QString& text) { QMessageBox::information(this, windowTitle(), text); }

void TObjectForm::ShowFailure(const QString& text)
{
    FailureLb->setText(text);
    FailureLb->setVisible(!text.isEmpty());
}

// ---- TParameterValueDlg ----

TParameterValueDlg::TParameterValueDlg(const QString& caption, const QString& hint, const QString& value,
                                       const std::vector<TObjectEditor::TChoice>& choices, double current,
                                       QWidget* parent)
    : QDialog(parent)
{
    // Modal to its own window only (the traffic window stays usable).
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("ParameterValueDlg"));
    const TObjectWindowsTexts& t = Texts();
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    HintLb = new QLabel(hint, this);
    layout->addWidget(HintLb);
    if (choices.empty()) {
        ValueEdit = new QLineEdit(value, this);
        ValueEdit->selectAll();
        layout->addWidget(ValueEdit);
    } else {
        ValueBox = new QComboBox(this);
        for (const TObjectEditor::TChoice& choice : choices) {
            ValueBox->addItem(Q(choice.Text), choice.Value);
            if (choice.Value == current) ValueBox->setCurrentIndex(ValueBox->count() - 1);
        }
        layout->addWidget(ValueBox);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ApplyBtn = new QPushButton(Q(t.Apply), this);
    ApplyBtn->setDefault(true);
    CancelBtn = new QPushButton(Q(t.Cancel), this);
    buttons->addWidget(ApplyBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(ApplyBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(320);
}

QString TParameterValueDlg::Text() const
{
    if (ValueEdit) return ValueEdit->text();
    return QString::number(ValueBox->currentData().toDouble(), 'f', 0);
}

// ---- opening ----

void OpenObjectWindow(const TChannelWindowContext& context, const TObjectWindowClass& window,
                      const std::function<void(const QString&)>& showMessage)
{
    if (window.Use == TObjectWindowUse::owNoEngine) {
        showMessage(Q(Texts().NoEngine));
        return;
    }
    if (window.Use == TObjectWindowUse::owFileManager) {
        TFileMgrDlg dialog(context.Dm, context.Parent);
        if (showMessage) dialog.ShowMessage = showMessage;
        if (dialog.Prepare(context)) dialog.exec();
        return;
    }
    TObjectForm form(context.Dm, context.Parent);
    if (showMessage) form.ShowMessage = showMessage;
    if (form.Prepare(context, window)) form.exec();
}

}  // namespace zevo
