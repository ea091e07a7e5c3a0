#pragma once
#include <functional>
#include <string>

#include <QWidget>

#include "experiments/experiment_settings.h"
#include "localization/language_set.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace zevo {

class TSerializerPanel;

// The recording panel of the oscilloscope: the result file, recording on and off with the
// blinking REC mark, playback of a data file, its text and CSV exports, and the automatic start and
// stop.
// The engine decides; this only shows its state and passes the user's commands on.
class TOscPanel final : public QWidget {
    Q_OBJECT

public:
    // How fast the REC mark blinks.
    static constexpr int BlinkIntervalMs = 500;

    TOscPanel(TSerializerPanel& panel, TExperimentSettings& settings, QWidget* parent = nullptr);

    // File dialogs, given the filter; an empty name is a cancel. Tests answer themselves.
    std::function<QString(const QString& filter)> SelectFileName;
    std::function<QString(const QString& filter)> OpenFileName;
    // The text and the CSV export both ask here; the filter tells which.
    std::function<QString(const QString& filter)> ExportFileName;
    std::function<bool(const QString& text)> Confirm;
    std::function<void(const QString& text)> ShowMessage;

    // An engine message in the current language (the invalid-file message has its own texts).
    QString Localized(const std::string& text) const;
    // The engine's error: shown as a message.
    void ShowError(const std::string& text);

    QPushButton* SelectFileBtn = nullptr;
    QPushButton* SaveDataBtn = nullptr;
    QPushButton* LoadBtn = nullptr;
    QPushButton* ExportBtn = nullptr;
    QPushButton* ExportCsvBtn = nullptr;
    // Shown while an export runs.
    QPushButton* CancelExportBtn = nullptr;
    QLabel* RecLabel = nullptr;
    QLabel* FileLabel = nullptr;
    QWidget* AutoPanel = nullptr;
    QCheckBox* AutoWriteCheck = nullptr;
    QComboBox* StartHoursBox = nullptr;
    QComboBox* StartMinutesBox = nullptr;
    QComboBox* StartSecondsBox = nullptr;
    QCheckBox* DurationCheck = nullptr;
    QComboBox* StopHoursBox = nullptr;
    QComboBox* StopMinutesBox = nullptr;
    QComboBox* StopSecondsBox = nullptr;
    QTimer* BlinkTimer = nullptr;

public slots:
    void UpdateLanguage();
    // Every control's state from the engine's.
    void UpdateControls();
    // The automatic start and stop as the settings hold them (after the wizard).
    void ShowSettings();
    void SelectFileBtnClick();
    void SaveDataBtnClick();
    void LoadBtnClick();
    void ExportBtnClick();
    void ExportCsvBtnClick();
    void CancelExportBtnClick();
    void AutoChange();
    void BlinkTimerTimer();

private:
    QString AdfFilter() const;

    TSerializerPanel& FPanel;
    TExperimentSettings& FSettings;
    QLabel* FStartUnits[3] = {};
    QLabel* FStopUnits[3] = {};
    bool FShowing = false;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
