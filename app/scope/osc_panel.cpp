/*
 * Builds the oscilloscope's recording panel and keeps it in step with a TSerializerPanel engine
 * and a TExperimentSettings record, both held by reference. Button slots ask the user through the
 * replaceable dialog functions, pass the answer to the engine, and then call UpdateControls.
 * UpdateControls reads every enabled, checked and visible state back from the engine instead of
 * keeping its own. The automatic start and stop controls write straight into the settings through
 * AutoChange, while ShowSettings copies the settings into them. A language subscription keeps the
 * texts current, and a timer drives the blinking REC mark.
 */
#include "app/scope/osc_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "experiments/adf_file.h"
#include "experiments/serializer_panel.h"
#include "localization/main_unit_language.h"
#include "localization/osc_panel_unit_language.h"

namespace zevo {

namespace {

// The texts of the currently selected language, looked up on each call, so a language switch shows
// at the next use.
const TOscPanelUnitTexts& Texts() { return OscPanelUnitLanguage().Current(); }

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A box whose item i reads as i with two digits (7 shows as 07), from 0 to last, so its current
// index is the number itself and needs no parsing.
QComboBox* NumberBox(QWidget* parent, int last, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (int i = 0; i <= last; ++i) box->addItem(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
    return box;
}

}  // namespace

TOscPanel::TOscPanel(TSerializerPanel& panel, TExperimentSettings& settings, QWidget* parent)
    : QWidget(parent), FPanel(panel), FSettings(settings)
{
    // Object names let other code find these widgets with findChild.
    setObjectName(QStringLiteral("OscPanel"));
    SelectFileBtn = new QPushButton(this);
    SelectFileBtn->setObjectName(QStringLiteral("SelectFileBtn"));
    SaveDataBtn = new QPushButton(this);
    SaveDataBtn->setObjectName(QStringLiteral("SaveDataBtn"));
    // Checkable so the button can show the recording state; UpdateControls sets the check from the
    // engine after every click, and LoadBtn below shows playback the same way.
    SaveDataBtn->setCheckable(true);
    LoadBtn = new QPushButton(this);
    LoadBtn->setObjectName(QStringLiteral("LoadBtn"));
    LoadBtn->setCheckable(true);
    ExportBtn = new QPushButton(this);
    ExportBtn->setObjectName(QStringLiteral("ExportBtn"));
    ExportCsvBtn = new QPushButton(this);
    ExportCsvBtn->setObjectName(QStringLiteral("ExportCsvBtn"));
    CancelExportBtn = new QPushButton(this);
    CancelExportBtn->setObjectName(QStringLiteral("CancelExportBtn"));
    // Hidden until UpdateControls sees an export running.
    CancelExportBtn->hide();
    RecLabel = new QLabel(this);
    RecLabel->setObjectName(QStringLiteral("RecLabel"));
    RecLabel->setStyleSheet(QStringLiteral("QLabel { color: white; background: #c62828; font-weight: bold; "
                                           "padding: 1px 6px; border-radius: 3px; }"));
    // The mark keeps its place while it blinks, so the row does not jump.
    QSizePolicy keep = RecLabel->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    RecLabel->setSizePolicy(keep);
    // Hidden until recording starts; UpdateControls and the blink timer then show it.
    RecLabel->hide();
    FileLabel = new QLabel(this);
    FileLabel->setObjectName(QStringLiteral("FileLabel"));
    FileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FileLabel->setMinimumWidth(120);

    AutoPanel = new QWidget(this);
    AutoPanel->setObjectName(QStringLiteral("AutoPanel"));
    AutoWriteCheck = new QCheckBox(AutoPanel);
    AutoWriteCheck->setObjectName(QStringLiteral("AutoWriteCheck"));
    StartHoursBox = NumberBox(AutoPanel, 23, "StartHoursBox");
    StartMinutesBox = NumberBox(AutoPanel, 59, "StartMinutesBox");
    StartSecondsBox = NumberBox(AutoPanel, 59, "StartSecondsBox");
    DurationCheck = new QCheckBox(AutoPanel);
    DurationCheck->setObjectName(QStringLiteral("DurationCheck"));
    StopHoursBox = NumberBox(AutoPanel, 23, "StopHoursBox");
    StopMinutesBox = NumberBox(AutoPanel, 59, "StopMinutesBox");
    StopSecondsBox = NumberBox(AutoPanel, 59, "StopSecondsBox");
    // Row 0 holds the start time and row 1 the duration: the checkbox in column 0, then box and
    // unit label pairs in columns 1 to 6, and column 7 takes the spare width so the pairs stay
    // packed on the left.
    auto* grid = new QGridLayout(AutoPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(AutoWriteCheck, 0, 0);
    grid->addWidget(DurationCheck, 1, 0);
    QComboBox* start[] = {StartHoursBox, StartMinutesBox, StartSecondsBox};
    QComboBox* stop[] = {StopHoursBox, StopMinutesBox, StopSecondsBox};
    for (int i = 0; i < 3; ++i) {
        FStartUnits[i] = new QLabel(AutoPanel);
        FStopUnits[i] = new QLabel(AutoPanel);
        grid->addWidget(start[i], 0, 1 + 2 * i);
        grid->addWidget(FStartUnits[i], 0, 2 + 2 * i);
        grid->addWidget(stop[i], 1, 1 + 2 * i);
        grid->addWidget(FStopUnits[i], 1, 2 + 2 * i);
        // Any change to a box or a check writes the whole automatic start and stop state back
        // through AutoChange.
        connect(start[i], &QComboBox::currentIndexChanged, this, &TOscPanel::AutoChange);
        connect(stop[i], &QComboBox::currentIndexChanged, this, &TOscPanel::AutoChange);
    }
    grid->setColumnStretch(7, 1);
    connect(AutoWriteCheck, &QCheckBox::toggled, this, &TOscPanel::AutoChange);
    connect(DurationCheck, &QCheckBox::toggled, this, &TOscPanel::AutoChange);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SelectFileBtn);
    buttons->addWidget(SaveDataBtn);
    buttons->addWidget(RecLabel);
    buttons->addSpacing(12);
    buttons->addWidget(LoadBtn);
    buttons->addWidget(ExportBtn);
    buttons->addWidget(ExportCsvBtn);
    buttons->addWidget(CancelExportBtn);
    buttons->addSpacing(12);
    buttons->addWidget(FileLabel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addLayout(buttons);
    layout->addWidget(AutoPanel);

    // Started and stopped only from UpdateControls, following the engine's recording state.
    BlinkTimer = new QTimer(this);
    BlinkTimer->setInterval(BlinkIntervalMs);
    connect(BlinkTimer, &QTimer::timeout, this, &TOscPanel::BlinkTimerTimer);
    connect(SelectFileBtn, &QPushButton::clicked, this, &TOscPanel::SelectFileBtnClick);
    connect(SaveDataBtn, &QPushButton::clicked, this, &TOscPanel::SaveDataBtnClick);
    connect(LoadBtn, &QPushButton::clicked, this, &TOscPanel::LoadBtnClick);
    connect(ExportBtn, &QPushButton::clicked, this, &TOscPanel::ExportBtnClick);
    connect(ExportCsvBtn, &QPushButton::clicked, this, &TOscPanel::ExportCsvBtnClick);
    connect(CancelExportBtn, &QPushButton::clicked, this, &TOscPanel::CancelExportBtnClick);

    // Default dialogs, replaceable through these members; the click handlers ask the replace
    // question through Confirm themselves, so the save dialog is told not to ask.
    SelectFileName = [this](const QString& filter) {
        return QFileDialog::getSaveFileName(this, SelectFileBtn->text(), QString(), filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    OpenFileName = [this](const QString& filter) {
        return QFileDialog::getOpenFileName(this, LoadBtn->text(), QString(), filter);
    };
    // The engine asks before it replaces a file; the dialog must not ask first.
    ExportFileName = [this](const QString& filter) {
        // The title follows the filter: the CSV filter gets the CSV button's caption, and any
        // other filter gets the text export's caption.
        const QString title = filter == Q(Texts().CsvFilter) ? ExportCsvBtn->text() : ExportBtn->text();
        return QFileDialog::getSaveFileName(this, title, QString(), filter, nullptr, QFileDialog::DontConfirmOverwrite);
    };
    Confirm = [this](const QString& text) {
        return QMessageBox::question(this, window()->windowTitle(), text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    ShowMessage = [this](const QString& text) { QMessageBox::warning(this, window()->windowTitle(), text); };

    // Kept in a member for the panel's lifetime; each language change reruns UpdateLanguage, which
    // also refreshes the file line through UpdateControls.
    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    // Texts first, then the settings; ShowSettings ends with UpdateControls, so the panel opens in
    // the engine's state.
    UpdateLanguage();
    ShowSettings();
}

QString TOscPanel::AdfFilter() const { return Q(Texts().AdfFilter); }

void TOscPanel::UpdateLanguage()
{
    const TOscPanelUnitTexts& t = Texts();
    SelectFileBtn->setText(Q(t.SelectFile));
    SaveDataBtn->setText(Q(t.SaveData));
    LoadBtn->setText(Q(t.Load));
    ExportBtn->setText(Q(t.Export));
    ExportCsvBtn->setText(Q(t.ExportCsv));
    CancelExportBtn->setText(Q(t.CancelExport));
    RecLabel->setText(Q(t.Rec));
    AutoWriteCheck->setText(Q(t.AutoWrite));
    DurationCheck->setText(Q(t.RecordingDuration));
    const std::string* units[] = {&t.Hours, &t.Minutes, &t.Seconds};
    for (int i = 0; i < 3; ++i) {
        FStartUnits[i]->setText(Q(*units[i]));
        FStopUnits[i]->setText(Q(*units[i]));
    }
    UpdateControls();
}

QString TOscPanel::Localized(const std::string& text) const
{
    // Three cases: the engine's invalid channel count message becomes two translated lines, a
    // message that starts with the export failure line keeps the engine's cause under a translated
    // heading, and anything else goes to LossText.
    if (text == InvalidChannelCountMessage())
        return Q(Texts().InvalidFile) + QLatin1Char('\n') + Q(Texts().ChannelCountRange);
    // The cause after the first line is the engine's own words (a file name, a row number).
    const std::string failed = std::string(TSerializerPanel::ExportFailedLine) + '\n';
    // The prefix is cut off together with its newline, so only the cause after it follows the
    // translated heading.
    if (text.starts_with(failed)) return Q(Texts().ExportFailed) + QLatin1Char('\n') + Q(text.substr(failed.size()));
    // A line lost while sampling: the port as the user knows it ("COM2", not the bus's "\\.\COM2"),
    // in the window's language.
    return Q(LossText(text));
}

void TOscPanel::ShowError(const std::string& text) { ShowMessage(Localized(text)); }

void TOscPanel::UpdateControls()
{
    // The panel remembers none of these states; each is read from the engine, so this must run
    // after any command that may change them.
    const bool recording = FPanel.Recording();
    SelectFileBtn->setEnabled(FPanel.SelectFileEnabled());
    SaveDataBtn->setEnabled(FPanel.SaveDataEnabled());
    // Sets the check a click has just toggled back to what the engine reports, so the button shows
    // a run only when the engine has one.
    SaveDataBtn->setChecked(recording);
    LoadBtn->setEnabled(FPanel.LoadEnabled());
    LoadBtn->setChecked(FPanel.PlayingBack());
    ExportBtn->setEnabled(FPanel.ExportEnabled());
    ExportCsvBtn->setEnabled(FPanel.ExportEnabled());
    CancelExportBtn->setVisible(FPanel.Exporting());
    AutoPanel->setEnabled(FPanel.AutoPanelEnabled());
    AutoPanel->setVisible(FPanel.AutoPanelVisible());
    const QString name = Q(FSettings.ResultFileName);
    // Only the file name is shown (C:/runs/a.adf shows as a.adf), with the full path in the
    // tooltip.
    FileLabel->setText(Q(Texts().FileLine) + QFileInfo(name).fileName());
    FileLabel->setToolTip(name);
    // The timer is started only when it is not already running, so repeated updates while
    // recording do not restart the blink phase.
    if (recording && !BlinkTimer->isActive()) {
        RecLabel->show();
        BlinkTimer->start();
    } else if (!recording) {
        BlinkTimer->stop();
        RecLabel->hide();
    }
}

void TOscPanel::ShowSettings()
{
    // Setting the widgets fires AutoChange through their signals. FShowing makes AutoChange return
    // at once; otherwise the first box set would write the other boxes' old values into the
    // settings before they were shown.
    FShowing = true;
    AutoWriteCheck->setChecked(FSettings.AutoStart);
    StartHoursBox->setCurrentIndex(FSettings.AutoStartTime.Hours);
    StartMinutesBox->setCurrentIndex(FSettings.AutoStartTime.Minutes);
    StartSecondsBox->setCurrentIndex(FSettings.AutoStartTime.Seconds);
    DurationCheck->setChecked(FSettings.AutoStop);
    StopHoursBox->setCurrentIndex(FSettings.AutoStopDuration.Hours);
    StopMinutesBox->setCurrentIndex(FSettings.AutoStopDuration.Minutes);
    StopSecondsBox->setCurrentIndex(FSettings.AutoStopDuration.Seconds);
    FShowing = false;
    UpdateControls();
}

void TOscPanel::AutoChange()
{
    if (FShowing) return;
    FSettings.AutoStart = AutoWriteCheck->isChecked();
    // Each index is the number its box shows (hours 0 to 23, minutes and seconds 0 to 59), so it
    // fits in uint8_t.
    FSettings.AutoStartTime = {static_cast<uint8_t>(StartHoursBox->currentIndex()),
                               static_cast<uint8_t>(StartMinutesBox->currentIndex()),
                               static_cast<uint8_t>(StartSecondsBox->currentIndex())};
    FSettings.AutoStop = DurationCheck->isChecked();
    FSettings.AutoStopDuration = {static_cast<uint8_t>(StopHoursBox->currentIndex()),
                                  static_cast<uint8_t>(StopMinutesBox->currentIndex()),
                                  static_cast<uint8_t>(StopSecondsBox->currentIndex())};
}

void TOscPanel::SelectFileBtnClick()
{
    // Checked again here because the slot is public and may be called while the engine allows no
    // new file.
    if (!FPanel.SelectFileEnabled()) return;
    QString path = SelectFileName(AdfFilter());
    if (path.isEmpty()) return;
    // A name typed without an extension gets the data file's one.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".adf");
    // Recording creates the file anew: an earlier recording under that name would be lost unasked.
    if (QFileInfo::exists(path) && !Confirm(Q(Texts().ReplaceQuestion))) return;
    // Only a name that passed the replace question reaches the engine; a cancelled dialog or a no
    // leaves the chosen file unchanged.
    FPanel.SelectFile(path.toStdString());
    UpdateControls();
}

void TOscPanel::SaveDataBtnClick()
{
    if (FPanel.LastRunSavable()) {
        // After Stop: the run just measured goes to a file the user names now.
        QString path = SelectFileName(AdfFilter());
        if (!path.isEmpty()) {
            // The same rules as for a chosen file: a bare name gets .adf, and an existing file is
            // replaced only after a yes.
            if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".adf");
            if (!QFileInfo::exists(path) || Confirm(Q(Texts().ReplaceQuestion))) {
                FPanel.SelectFile(path.toStdString());
                FPanel.SaveLastRun(path.toStdString());
            }
        }
    } else {
        // Without a savable run, the press goes to the engine's SaveData with no dialog.
        FPanel.SaveData();
    }
    // Runs on every path, including a cancelled dialog, so the check the click toggled is set back
    // from the engine.
    UpdateControls();
}

void TOscPanel::LoadBtnClick()
{
    // The button toggles: during playback, a press passes an empty name instead of asking for a
    // file.
    if (FPanel.PlayingBack()) {
        FPanel.Load(std::string());
    } else if (FPanel.LoadEnabled()) {
        const QString path = OpenFileName(AdfFilter());
        FPanel.Load(path.toStdString());
    }
    UpdateControls();
}

void TOscPanel::ExportBtnClick()
{
    if (!FPanel.ExportEnabled()) return;
    QString path = ExportFileName(Q(Texts().TextFilter));
    if (path.isEmpty()) return;
    // A bare name gets .txt, while a name such as report.csv keeps its own suffix.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".txt");
    // The engine receives the replace question as a callback; the callback ignores its path
    // argument and asks the same question for any file.
    FPanel.Export(path.toStdString(), [this](const std::string&) { return Confirm(Q(Texts().ReplaceQuestion)); });
}

void TOscPanel::ExportCsvBtnClick()
{
    if (!FPanel.ExportEnabled()) return;
    QString path = ExportFileName(Q(Texts().CsvFilter));
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");
    FPanel.ExportCsv(path.toStdString(), [this](const std::string&) { return Confirm(Q(Texts().ReplaceQuestion)); });
}

void TOscPanel::CancelExportBtnClick()
{
    FPanel.CancelExport();
    // The button hides again once the engine no longer reports an export.
    UpdateControls();
}

void TOscPanel::BlinkTimerTimer()
{
    // While the engine wants the mark shown, each tick flips it, so at 500 ms it is lit for half a
    // second and dark for half a second; otherwise it stays hidden.
    if (FPanel.RecMarkVisible())
        RecLabel->setVisible(!RecLabel->isVisible());
    else
        RecLabel->hide();
}

}  // namespace zevo
