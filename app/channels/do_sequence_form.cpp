#include "app/channels/do_sequence_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/channels/channel_parameters.h"
#include "devices/discrete_channels.h"
#include "localization/do_sequence_language.h"

namespace zevo {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string TwoDigits(uint64_t value)
{
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

constexpr uint64_t MsPerHour = 3600000;
constexpr uint64_t MsPerMinute = 60000;
constexpr uint64_t MsPerSecond = 1000;
constexpr uint64_t MsPerUnit = 100;

}  // namespace

std::string PeriodDurationText(uint64_t milliseconds)
{
    const uint64_t hours = milliseconds / MsPerHour;
    const uint64_t minutes = milliseconds % MsPerHour / MsPerMinute;
    const uint64_t seconds = milliseconds % MsPerMinute / MsPerSecond;
    return TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds) + ", " +
           std::to_string(milliseconds % MsPerSecond);
}

std::optional<uint16_t> PeriodUnits(uint64_t milliseconds)
{
    // Rounded to the nearest unit: 50 ms and more count as a whole 100 ms.
    const uint64_t units = (milliseconds + MsPerUnit / 2) / MsPerUnit;
    if (units > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(units);
}

// --- TTimingDiagram ---

TTimingDiagram::TTimingDiagram(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(360, 140);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TTimingDiagram::SetSequence(bool startLevel, std::vector<uint16_t> periods)
{
    FStartLevel = startLevel;
    FPeriods = std::move(periods);
    update();
}

void TTimingDiagram::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const QFontMetrics metrics = painter.fontMetrics();
    const int left = metrics.horizontalAdvance(QStringLiteral("0")) + 14;
    const int right = width() - 10;
    const int top = 12;
    const int bottom = height() - metrics.height() - 10;
    if (right <= left || bottom <= top)
        return;
    const double high = top + 4;
    const double low = bottom - 4;

    uint64_t total = 0;
    for (uint16_t units : FPeriods) total += units;

    // Axes: the time axis along the bottom, the two levels marked on the left.
    painter.setPen(QColor(90, 90, 90));
    painter.drawLine(left, bottom, right, bottom);
    painter.drawLine(left, top, left, bottom);
    painter.drawText(QRect(0, static_cast<int>(high) - metrics.height() / 2, left - 4, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("1"));
    painter.drawText(QRect(0, static_cast<int>(low) - metrics.height() / 2, left - 4, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));
    const int textTop = bottom + 4;
    painter.drawText(QRect(left - 20, textTop, 40, metrics.height()), Qt::AlignHCenter, QStringLiteral("0"));

    // The signal: each period holds its level up to its end (cumulative time), then steps. A
    // short stretch after the last step shows the level the output keeps.
    const double span = static_cast<double>(right - left) * (FPeriods.empty() ? 1.0 : 0.95);
    const auto xOf = [&](uint64_t units) {
        return total == 0 ? left + span : left + span * static_cast<double>(units) / static_cast<double>(total);
    };
    bool level = FStartLevel;
    QPainterPath path(QPointF(left, level ? high : low));
    uint64_t elapsed = 0;
    QPen boundary(QColor(200, 200, 200), 1, Qt::DashLine);
    for (uint16_t units : FPeriods) {
        elapsed += units;
        const double x = xOf(elapsed);
        path.lineTo(x, level ? high : low);
        level = !level;
        path.lineTo(x, level ? high : low);
        painter.setPen(boundary);
        painter.drawLine(QPointF(x, top), QPointF(x, bottom));
    }
    path.lineTo(right, level ? high : low);
    if (total > 0) {
        // The total time under the last step.
        const QString end = QString::fromStdString(PeriodDurationText(total * MsPerUnit));
        const int endWidth = metrics.horizontalAdvance(end);
        const int endX = std::min(static_cast<int>(xOf(total)) - endWidth / 2, right - endWidth);
        painter.setPen(QColor(90, 90, 90));
        painter.drawText(QRect(endX, textTop, endWidth, metrics.height()), Qt::AlignHCenter, end);
    }
    painter.setPen(QPen(QColor(0, 0, 200), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

// --- TDurationPeriodForm ---

TDurationPeriodForm::TDurationPeriodForm(QWidget* parent) : QDialog(parent)
{
    // Modal to its own window only (the traffic window stays usable).
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("DurationPeriodForm"));
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    FPeriodCaption = new QLabel(this);
    PeriodLb = new QLabel(this);
    PeriodLb->setObjectName(QStringLiteral("PeriodLb"));
    fields->addRow(FPeriodCaption, PeriodLb);
    FDurationCaption = new QLabel(this);
    DurationLb = new QLabel(this);
    DurationLb->setObjectName(QStringLiteral("DurationLb"));
    DurationLb->setFrameShape(QFrame::StyledPanel);
    DurationLb->setMinimumWidth(120);
    fields->addRow(FDurationCaption, DurationLb);

    const auto addBar = [&](QLabel*& caption, QSlider*& bar, int maximum, const char* name) {
        caption = new QLabel(this);
        bar = new QSlider(Qt::Horizontal, this);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setRange(0, maximum);
        bar->setMinimumWidth(220);
        auto* value = new QLabel(this);
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        FValueLabels.push_back(value);
        auto* row = new QHBoxLayout;
        row->addWidget(bar, 1);
        row->addWidget(value);
        fields->addRow(caption, row);
        connect(bar, &QSlider::valueChanged, this, &TDurationPeriodForm::BarChange);
    };
    addBar(FHoursCaption, HoursBar, 23, "HoursBar");
    addBar(FMinutesCaption, MinutesBar, 59, "MinutesBar");
    addBar(FSecondsCaption, SecondsBar, 59, "SecondsBar");
    addBar(FMillisecondsCaption, MillisecondsBar, 9, "MillisecondsBar");
    layout->addLayout(fields);

    AddApplyCloseRow(*this, *layout, ApplyBtn, CloseBtn);

    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
    BarChange();
}

TDurationPeriodForm::~TDurationPeriodForm() = default;

void TDurationPeriodForm::UpdateLanguage()
{
    const TDOSequenceLanguage& t = DOSequenceLanguage().Current();
    setWindowTitle(Q(t.PeriodDuration));
    FPeriodCaption->setText(Q(t.Period));
    FDurationCaption->setText(Q(t.Duration));
    FHoursCaption->setText(Q(t.Hours));
    FMinutesCaption->setText(Q(t.Minutes));
    FSecondsCaption->setText(Q(t.Seconds));
    FMillisecondsCaption->setText(Q(t.Milliseconds));
    ApplyBtn->setText(Q(t.Apply));
    CloseBtn->setText(Q(t.Close));
}

void TDurationPeriodForm::SetPeriod(int number, uint64_t milliseconds)
{
    PeriodLb->setText(QString::number(number));
    // Longer than the sliders reach (a day): they stop at their ends.
    const uint64_t hours = std::min<uint64_t>(milliseconds / MsPerHour, 23);
    HoursBar->setValue(static_cast<int>(hours));
    MinutesBar->setValue(static_cast<int>(milliseconds % MsPerHour / MsPerMinute));
    SecondsBar->setValue(static_cast<int>(milliseconds % MsPerMinute / MsPerSecond));
    MillisecondsBar->setValue(static_cast<int>(milliseconds % MsPerSecond / MsPerUnit));
    BarChange();
}

uint64_t TDurationPeriodForm::DurationMs() const
{
    return static_cast<uint64_t>(HoursBar->value()) * MsPerHour +
           static_cast<uint64_t>(MinutesBar->value()) * MsPerMinute +
           static_cast<uint64_t>(SecondsBar->value()) * MsPerSecond +
           static_cast<uint64_t>(MillisecondsBar->value()) * MsPerUnit;
}

void TDurationPeriodForm::BarChange()
{
    DurationLb->setText(Q(PeriodDurationText(DurationMs())));
    const QSlider* bars[] = {HoursBar, MinutesBar, SecondsBar, MillisecondsBar};
    for (size_t i = 0; i < FValueLabels.size(); ++i)
        FValueLabels[i]->setText(QString::number(bars[i] == MillisecondsBar ? bars[i]->value() * 100 : bars[i]->value()));
}

// --- TDOSequenceForm ---

TDOSequenceForm::TDOSequenceForm(TDOChannel& channel, QWidget* parent) : QDialog(parent), FChannel(channel)
{
    // Modal to its own window only (the traffic window stays usable).
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("DOSequenceForm"));
    auto* layout = new QVBoxLayout(this);

    auto* levelRow = new QHBoxLayout;
    FEntryLevelCaption = new QLabel(this);
    StartLevelBox = new QComboBox(this);
    StartLevelBox->setObjectName(QStringLiteral("StartLevelBox"));
    StartLevelBox->addItems({QString(), QString()});
    StartLevelBox->setMinimumWidth(140);
    levelRow->addWidget(FEntryLevelCaption);
    levelRow->addWidget(StartLevelBox);
    levelRow->addStretch(1);
    layout->addLayout(levelRow);

    auto* listRow = new QHBoxLayout;
    PeriodList = new QTableWidget(this);
    PeriodList->setObjectName(QStringLiteral("PeriodList"));
    PeriodList->setColumnCount(2);
    PeriodList->setSelectionBehavior(QAbstractItemView::SelectRows);
    PeriodList->setSelectionMode(QAbstractItemView::SingleSelection);
    PeriodList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PeriodList->verticalHeader()->hide();
    PeriodList->verticalHeader()->setDefaultSectionSize(PeriodList->fontMetrics().height() + 6);
    PeriodList->horizontalHeader()->setStretchLastSection(true);
    PeriodList->horizontalHeader()->setSectionsClickable(false);
    PeriodList->setColumnWidth(colNumber, 50);
    PeriodList->setMinimumSize(260, 150);
    listRow->addWidget(PeriodList, 1);
    auto* listButtons = new QVBoxLayout;
    const auto button = [&](QPushButton*& target, const char* name) {
        target = new QPushButton(this);
        target->setObjectName(QString::fromLatin1(name));
        listButtons->addWidget(target);
    };
    button(NewBtn, "NewBtn");
    button(EditBtn, "EditBtn");
    button(DeleteBtn, "DeleteBtn");
    button(DeleteAllBtn, "DeleteAllBtn");
    listButtons->addStretch(1);
    listRow->addLayout(listButtons);
    layout->addLayout(listRow);

    DiagramBox = new QGroupBox(this);
    auto* diagramLayout = new QVBoxLayout(DiagramBox);
    Diagram = new TTimingDiagram(DiagramBox);
    Diagram->setObjectName(QStringLiteral("Diagram"));
    diagramLayout->addWidget(Diagram);
    layout->addWidget(DiagramBox, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ApplyBtn = new QPushButton(this);
    ApplyBtn->setObjectName(QStringLiteral("ApplyBtn"));
    CloseBtn = new QPushButton(this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    buttons->addWidget(ApplyBtn);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);

    connect(StartLevelBox, &QComboBox::currentIndexChanged, this, &TDOSequenceForm::StartLevelBoxChange);
    connect(NewBtn, &QPushButton::clicked, this, &TDOSequenceForm::NewBtnClick);
    connect(EditBtn, &QPushButton::clicked, this, &TDOSequenceForm::EditBtnClick);
    connect(PeriodList, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { EditPeriod(row); });
    connect(DeleteBtn, &QPushButton::clicked, this, &TDOSequenceForm::DeleteBtnClick);
    connect(DeleteAllBtn, &QPushButton::clicked, this, &TDOSequenceForm::DeleteAllBtnClick);
    connect(ApplyBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);

    ShowMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    RunPeriodDialog = [](TDurationPeriodForm& dialog) { return dialog.exec() == QDialog::Accepted; };

    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
    FillList();
    resize(600, 520);
}

TDOSequenceForm::~TDOSequenceForm() = default;

void TDOSequenceForm::UpdateLanguage()
{
    const TDOSequenceLanguage& t = DOSequenceLanguage().Current();
    setWindowTitle(Q(t.SequencesGenerator));
    FEntryLevelCaption->setText(Q(t.EntryLevel));
    StartLevelBox->setItemText(0, Q(t.Inactive));
    StartLevelBox->setItemText(1, Q(t.Active));
    PeriodList->setHorizontalHeaderLabels({Q(t.Period), Q(t.Duration)});
    NewBtn->setText(Q(t.NewPeriod));
    EditBtn->setText(Q(t.EditPeriod));
    DeleteBtn->setText(Q(t.DeletePeriod));
    DeleteAllBtn->setText(Q(t.DeleteAll));
    DiagramBox->setTitle(Q(t.TimingSequenceDiagram));
    ApplyBtn->setText(Q(t.Apply));
    CloseBtn->setText(Q(t.Close));
}

bool TDOSequenceForm::Prepare()
{
    const TDOSequenceLanguage& t = DOSequenceLanguage().Current();
    std::string message;
    // The window's own words first, then what the channel and the line say.
    const auto detail = [&] { return QStringLiteral("\n") + Q(Explain ? Explain(message) : message); };
    if (!FChannel.ReadParameters(2, message)) {
        ShowMessage(Q(t.ErrorReadingSequence) + detail());
        return false;
    }
    if (!FChannel.ReadParameters(1, message)) {
        ShowMessage(Q(t.ErrorReadingEntryLevel) + detail());
        return false;
    }
    FillList();
    return true;
}

void TDOSequenceForm::FillList()
{
    {
        const QSignalBlocker blocker(StartLevelBox);
        StartLevelBox->setCurrentIndex(FChannel.StartLevel() ? 1 : 0);
    }
    const int selected = SelectedRow();
    const int count = FChannel.PeriodsCount();
    PeriodList->setRowCount(count);
    std::vector<uint16_t> periods;
    for (int row = 0; row < count; ++row) {
        const uint16_t units = FChannel.Period(static_cast<size_t>(row));
        periods.push_back(units);
        const QString cells[] = {QString::number(row), Q(PeriodDurationText(uint64_t{units} * MsPerUnit))};
        for (int column : {colNumber, colDuration}) {
            QTableWidgetItem* item = PeriodList->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
                PeriodList->setItem(row, column, item);
            }
            item->setText(cells[column]);
        }
    }
    if (selected >= 0 && count > 0)
        PeriodList->selectRow(std::min(selected, count - 1));
    Diagram->SetSequence(FChannel.StartLevel(), std::move(periods));
}

int TDOSequenceForm::SelectedRow() const
{
    const QModelIndexList rows = PeriodList->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TDOSequenceForm::StartLevelBoxChange(int index)
{
    FChannel.SetStartLevel(index == 1);
    FillList();
}

void TDOSequenceForm::NewBtnClick()
{
    if (FChannel.PeriodsCount() >= MaxListedPeriods) {
        ShowMessage(Q(DOSequenceLanguage().Current().LimitReached));
        return;
    }
    if (!FChannel.AddPeriod(0))
        return;
    const int row = FChannel.PeriodsCount() - 1;
    FillList();
    PeriodList->selectRow(row);
    EditPeriod(row);
}

void TDOSequenceForm::EditBtnClick()
{
    const int row = SelectedRow();
    if (row >= 0)
        EditPeriod(row);
}

void TDOSequenceForm::EditPeriod(int row)
{
    if (row < 0 || row >= FChannel.PeriodsCount())
        return;
    TDurationPeriodForm dialog(this);
    dialog.SetPeriod(row, uint64_t{FChannel.Period(static_cast<size_t>(row))} * MsPerUnit);
    if (RunPeriodDialog(dialog))
        StoreDuration(row, dialog.DurationMs());
}

void TDOSequenceForm::StoreDuration(int row, uint64_t milliseconds)
{
    const std::optional<uint16_t> units = PeriodUnits(milliseconds);
    if (!units) {
        ShowMessage(Q(DOSequenceLanguage().Current().MaximumPeriodDuration + ": " + PeriodDurationText(MaxPeriodMs)));
        return;
    }
    FChannel.SetPeriod(static_cast<size_t>(row), *units);
    FillList();
}

void TDOSequenceForm::DeleteBtnClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    FChannel.DeletePeriod(static_cast<size_t>(row));
    FillList();
}

void TDOSequenceForm::DeleteAllBtnClick()
{
    FChannel.ClearPeriods();
    FillList();
}

}  // namespace zevo
