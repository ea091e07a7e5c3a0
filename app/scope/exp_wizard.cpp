#include "app/scope/exp_wizard.h"

#include <algorithm>

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "app/dm.h"
#include "app/scope/channel_selector.h"
#include "helper/number_format.h"
#include "localization/exp_wizard_language.h"

namespace zevo {

namespace {

const TExpWizardTexts& Texts() { return ExpWizardLanguage().Current(); }

QString Q(const std::string& text) { return QString::fromStdString(text); }

QTime TimeOf(const THms& hms) { return QTime(hms.Hours, hms.Minutes, hms.Seconds); }

THms HmsOf(const QTime& time)
{
    THms hms;
    hms.Hours = static_cast<uint8_t>(time.hour());
    hms.Minutes = static_cast<uint8_t>(time.minute());
    hms.Seconds = static_cast<uint8_t>(time.second());
    return hms;
}

QTimeEdit* HmsEdit(QWidget* parent)
{
    auto* edit = new QTimeEdit(parent);
    // Hours, minutes and seconds as digits, not the desktop's time of day with AM/PM.
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return edit;
}

}  // namespace

void CopyExperimentSettings(const TExperimentSettings& from, TExperimentSettings& to)
{
    if (&from == &to) return;
    to.SamplingRate = from.SamplingRate;
    to.Profiles.Clear();
    for (int i = 0; i < from.Profiles.Count(); ++i) to.Profiles.Add(*from.Profiles.Items(i));
    to.AutoStart = from.AutoStart;
    to.AutoStartTime = from.AutoStartTime;
    to.AutoStop = from.AutoStop;
    to.AutoStopDuration = from.AutoStopDuration;
}

TExpWizard::TExpWizard(TDm& dm, QWidget* parent) : QWizard(parent), FDm(dm)
{
    setObjectName(QStringLiteral("ExpWizard"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    setPage(pgSettings, SettingsPage());
    setPage(pgChannels, ChannelsPage());
    setPage(pgSummary, SummaryPage());
    setStartId(pgSettings);
    RunSelector = [](TChannelSelector& selector) { return selector.exec() == QDialog::Accepted; };
    ShowMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    connect(this, &QWizard::currentIdChanged, this, &TExpWizard::PageChange);
    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
    resize(640, 460);
}

TExpWizard::~TExpWizard() = default;

QWizardPage* TExpWizard::SettingsPage()
{
    auto* page = new QWizardPage(this);
    RateLabel = new QLabel(page);
    RateEdit = new QSpinBox(page);
    RateEdit->setObjectName(QStringLiteral("RateEdit"));
    RateEdit->setRange(1, MaxSamplingRate);
    AutoStartCheck = new QCheckBox(page);
    AutoStartCheck->setObjectName(QStringLiteral("AutoStartCheck"));
    AutoStartEdit = HmsEdit(page);
    AutoStartEdit->setObjectName(QStringLiteral("AutoStartEdit"));
    AutoStartHint = new QLabel(page);
    AutoStopCheck = new QCheckBox(page);
    AutoStopCheck->setObjectName(QStringLiteral("AutoStopCheck"));
    AutoStopEdit = HmsEdit(page);
    AutoStopEdit->setObjectName(QStringLiteral("AutoStopEdit"));
    AutoStopHint = new QLabel(page);

    auto* grid = new QGridLayout(page);
    grid->addWidget(RateLabel, 0, 0);
    grid->addWidget(RateEdit, 0, 1);
    grid->addWidget(AutoStartCheck, 1, 0);
    grid->addWidget(AutoStartEdit, 1, 1);
    grid->addWidget(AutoStartHint, 1, 2);
    grid->addWidget(AutoStopCheck, 2, 0);
    grid->addWidget(AutoStopEdit, 2, 1);
    grid->addWidget(AutoStopHint, 2, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);

    connect(RateEdit, &QSpinBox::valueChanged, this, &TExpWizard::SettingsChange);
    connect(AutoStartCheck, &QCheckBox::toggled, this, &TExpWizard::SettingsChange);
    connect(AutoStartEdit, &QTimeEdit::timeChanged, this, &TExpWizard::SettingsChange);
    connect(AutoStopCheck, &QCheckBox::toggled, this, &TExpWizard::SettingsChange);
    connect(AutoStopEdit, &QTimeEdit::timeChanged, this, &TExpWizard::SettingsChange);
    return page;
}

QWizardPage* TExpWizard::ChannelsPage()
{
    auto* page = new QWizardPage(this);
    ChannelTable = new QTableWidget(0, 5, page);
    ChannelTable->setObjectName(QStringLiteral("ChannelTable"));
    ChannelTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ChannelTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ChannelTable->verticalHeader()->setVisible(false);
    ChannelTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ChannelTable->horizontalHeader()->setStretchLastSection(true);
    AddBtn = new QPushButton(page);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    EditBtn = new QPushButton(page);
    EditBtn->setObjectName(QStringLiteral("EditBtn"));
    DeleteBtn = new QPushButton(page);
    DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(AddBtn);
    buttons->addWidget(EditBtn);
    buttons->addWidget(DeleteBtn);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(ChannelTable, 1);
    layout->addLayout(buttons);

    connect(AddBtn, &QPushButton::clicked, this, &TExpWizard::AddBtnClick);
    connect(EditBtn, &QPushButton::clicked, this, &TExpWizard::EditBtnClick);
    connect(DeleteBtn, &QPushButton::clicked, this, &TExpWizard::DeleteBtnClick);
    connect(ChannelTable, &QTableWidget::itemSelectionChanged, this, &TExpWizard::UpdateButtons);
    connect(ChannelTable, &QTableWidget::cellDoubleClicked, this, &TExpWizard::EditBtnClick);
    return page;
}

QWizardPage* TExpWizard::SummaryPage()
{
    auto* page = new QWizardPage(this);
    SummaryMemo = new QPlainTextEdit(page);
    SummaryMemo->setObjectName(QStringLiteral("SummaryMemo"));
    SummaryMemo->setReadOnly(true);
    SummaryMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    SummaryMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The channel lines are "number, two tabs, slope, two tabs, offset" under a header whose columns
    // start 28 characters apart: a tab of 14 characters puts the values under their titles.
    SummaryMemo->setTabStopDistance(QFontMetricsF(SummaryMemo->font()).horizontalAdvance(QLatin1Char(' ')) * 14);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(SummaryMemo);
    return page;
}

void TExpWizard::UpdateLanguage()
{
    const TExpWizardTexts& t = Texts();
    setWindowTitle(Q(t.Caption));
    page(pgSettings)->setTitle(Q(t.SettingsPage));
    page(pgChannels)->setTitle(Q(t.ChannelsPage));
    page(pgSummary)->setTitle(Q(t.SummaryPage));
    RateLabel->setText(Q(t.SamplingRate));
    RateEdit->setSuffix(QStringLiteral(" ") + Q(t.Hz));
    AutoStartCheck->setText(Q(t.Autostart));
    AutoStartHint->setText(Q(t.AutostartHint));
    AutoStopCheck->setText(Q(t.Autostop));
    AutoStopHint->setText(Q(t.AutostopHint));
    AddBtn->setText(Q(t.Add));
    EditBtn->setText(Q(t.Edit));
    DeleteBtn->setText(Q(t.Delete));
    ChannelTable->setHorizontalHeaderLabels({Q(t.Device), Q(t.Channel), Q(t.Name), Q(t.Slope), Q(t.Offset)});
    FillTable();
    SummaryMemo->setPlainText(SummaryText());
}

void TExpWizard::Load(const TExperimentSettings& settings)
{
    CopyExperimentSettings(settings, FWorking);
    ShowSettings();
    restart();
}

void TExpWizard::Store(TExperimentSettings& settings) const { CopyExperimentSettings(FWorking, settings); }

void TExpWizard::ShowSettings()
{
    FShowing = true;
    RateEdit->setValue(static_cast<int>(std::min<uint32_t>(FWorking.SamplingRate, MaxSamplingRate)));
    AutoStartCheck->setChecked(FWorking.AutoStart);
    AutoStartEdit->setTime(TimeOf(FWorking.AutoStartTime));
    AutoStopCheck->setChecked(FWorking.AutoStop);
    AutoStopEdit->setTime(TimeOf(FWorking.AutoStopDuration));
    FShowing = false;
    SettingsChange();
    FillTable();
}

void TExpWizard::SettingsChange()
{
    if (!FShowing) {
        FWorking.SamplingRate = static_cast<uint32_t>(RateEdit->value());
        FWorking.AutoStart = AutoStartCheck->isChecked();
        FWorking.AutoStartTime = HmsOf(AutoStartEdit->time());
        FWorking.AutoStop = AutoStopCheck->isChecked();
        FWorking.AutoStopDuration = HmsOf(AutoStopEdit->time());
    }
    AutoStartEdit->setEnabled(AutoStartCheck->isChecked());
    AutoStopEdit->setEnabled(AutoStopCheck->isChecked());
}

void TExpWizard::FillTable()
{
    const int current = ChannelTable->currentRow();
    ChannelTable->setRowCount(FWorking.Profiles.Count());
    TDevicePropsList& devices = FDm.DevicePropsList();
    for (int row = 0; row < FWorking.Profiles.Count(); ++row) {
        const TChannelProfile& p = *FWorking.Profiles.Items(row);
        QString device = QStringLiteral("%1 %2").arg(Q(Texts().Address)).arg(p.Address);
        for (int i = 0; i < devices.Count(); ++i)
            if (devices.Items(i)->Address == p.Address)
                device = QStringLiteral("%1 (%2)").arg(Q(devices.Items(i)->Name)).arg(p.Address);
        const QString cells[] = {device, QString::number(p.ChannelIndex + 1), Q(p.Name),
                                 Q(FormatFloat("0.000", p.Slope)), Q(FormatFloat("0.000", p.Offset))};
        for (int column = 0; column < 5; ++column) ChannelTable->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    if (current >= 0 && current < ChannelTable->rowCount()) ChannelTable->selectRow(current);
    UpdateButtons();
}

void TExpWizard::UpdateButtons()
{
    const bool one = ChannelTable->currentRow() >= 0 && !ChannelTable->selectedItems().isEmpty();
    AddBtn->setEnabled(FWorking.Profiles.Count() < MaxChannelProfiles);
    EditBtn->setEnabled(one);
    DeleteBtn->setEnabled(one);
}

TChannelSelector& TExpWizard::Selector()
{
    if (!FSelector) FSelector = std::make_unique<TChannelSelector>(FDm, this);
    return *FSelector;
}

void TExpWizard::AddBtnClick()
{
    TChannelSelector& selector = Selector();
    selector.PrepareAdd();
    if (!RunSelector(selector)) return;
    bool refused = false;
    for (TChannelProfile& profile : selector.Chosen())
        if (!FWorking.Profiles.Add(std::move(profile))) refused = true;
    FillTable();
    ChannelTable->selectRow(FWorking.Profiles.Count() - 1);
    if (refused) ShowMessage(Q(Texts().TooManyChannels));
}

void TExpWizard::EditBtnClick()
{
    TChannelProfile* profile = FWorking.Profiles.Items(ChannelTable->currentRow());
    if (!profile) return;
    TChannelSelector& selector = Selector();
    selector.PrepareEdit(*profile);
    if (!RunSelector(selector)) return;
    const std::vector<TChannelProfile> chosen = selector.Chosen();
    if (chosen.empty()) return;
    const float lastValue = profile->LastValue;
    *profile = chosen.front();
    profile->LastValue = lastValue;
    FillTable();
}

void TExpWizard::DeleteBtnClick()
{
    const int row = ChannelTable->currentRow();
    if (!FWorking.Profiles.Items(row)) return;
    // The list hands out no removal; rebuild it without the row.
    TExperimentSettings rest;
    for (int i = 0; i < FWorking.Profiles.Count(); ++i)
        if (i != row) rest.Profiles.Add(*FWorking.Profiles.Items(i));
    FWorking.Profiles.Clear();
    for (int i = 0; i < rest.Profiles.Count(); ++i) FWorking.Profiles.Add(*rest.Profiles.Items(i));
    FillTable();
    if (FWorking.Profiles.Count() > 0) ChannelTable->selectRow(std::min(row, FWorking.Profiles.Count() - 1));
}

QString TExpWizard::SummaryText() const
{
    const TExpWizardTexts& t = Texts();
    TSummaryLabels labels;
    labels.SamplingRate = t.SamplingRate;
    labels.Autostart = t.Autostart;
    labels.Autostop = t.Autostop;
    labels.Disconnected = t.Disconnected;
    labels.SetAtLeastOneChannel = t.SetAtLeastOneChannel;
    labels.ChannelList = t.ChannelList;
    labels.ColumnHeader = t.ColumnHeader;
    QStringList lines;
    for (const std::string& line : SummaryLines(FWorking, labels)) lines << Q(line);
    // The channel rows under the column header: the numbers start where their captions start (two
    // tabs do not reach them), and each row names its channel after its number.
    const int header = static_cast<int>(lines.indexOf(Q(t.ColumnHeader)));
    if (header < 0) return lines.join(QLatin1Char('\n'));
    const QString caption = lines[header];
    std::vector<int> columns;
    for (int i = 0; i < caption.size(); ++i)
        if (!caption[i].isSpace() && (i == 0 || caption[i - 1].isSpace())) columns.push_back(i);
    if (columns.size() < 3) return lines.join(QLatin1Char('\n'));
    for (int row = header + 2, profile = 0; row < lines.size() && profile < FWorking.Profiles.Count(); ++row, ++profile) {
        const QStringList parts = lines[row].split(QStringLiteral("\t\t"));
        if (parts.size() != 3) continue;
        QString text = parts[0] + QLatin1Char(' ');
        const int room = columns[1] - static_cast<int>(text.size()) - 1;
        QString name = Q(FWorking.Profiles.Items(profile)->Name);
        if (name.size() > room) name = name.left(std::max(0, room - 1)) + QChar(0x2026);
        text += name;
        text = text.leftJustified(columns[1], QLatin1Char(' ')) + parts[1];
        text = text.leftJustified(columns[2], QLatin1Char(' ')) + parts[2];
        lines[row] = text;
    }
    return lines.join(QLatin1Char('\n'));
}

void TExpWizard::PageChange(int id)
{
    if (id == pgSummary) SummaryMemo->setPlainText(SummaryText());
}

}  // namespace zevo
