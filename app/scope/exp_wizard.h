#pragma once
#include <functional>
#include <memory>

#include <QWizard>

#include "experiments/experiment_settings.h"
#include "localization/language_set.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimeEdit;

namespace zevo {

class TDm;
class TChannelSelector;

// Copies what the wizard edits from one experiment to another (the profile list item by item).
void CopyExperimentSettings(const TExperimentSettings& from, TExperimentSettings& to);

// The experiment wizard: the settings page (sampling rate, automatic start and stop), the channel
// page (channels chosen through the channel-selection dialog) and the summary. It works on its own
// copy; the oscilloscope takes the copy back when the wizard closes with Finish.
class TExpWizard final : public QWizard {
    Q_OBJECT

public:
    enum : int { pgSettings = 0, pgChannels = 1, pgSummary = 2 };
    // Sampling faster than the measurer's shortest interval (10 ms) gains nothing.
    static constexpr int MaxSamplingRate = 100;

    explicit TExpWizard(TDm& dm, QWidget* parent = nullptr);
    ~TExpWizard() override;

    // Starts editing a copy of settings (first page).
    void Load(const TExperimentSettings& settings);
    // The edited copy into settings (the result file name stays as it was there).
    void Store(TExperimentSettings& settings) const;
    const TExperimentSettings& Working() const { return FWorking; }
    // The summary page's text, one line per summary line.
    QString SummaryText() const;

    TChannelSelector& Selector();
    // Runs the channel-selection dialog; true when it closed with OK. Tests answer themselves.
    std::function<bool(TChannelSelector& selector)> RunSelector;
    std::function<void(const QString& text)> ShowMessage;

    // settings page
    QLabel* RateLabel = nullptr;
    QSpinBox* RateEdit = nullptr;
    QCheckBox* AutoStartCheck = nullptr;
    QTimeEdit* AutoStartEdit = nullptr;
    QLabel* AutoStartHint = nullptr;
    QCheckBox* AutoStopCheck = nullptr;
    QTimeEdit* AutoStopEdit = nullptr;
    QLabel* AutoStopHint = nullptr;
    // channel page
    QTableWidget* ChannelTable = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* EditBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    // summary page
    QPlainTextEdit* SummaryMemo = nullptr;

public slots:
    void UpdateLanguage();
    void AddBtnClick();
    void EditBtnClick();
    void DeleteBtnClick();
    void SettingsChange();
    void UpdateButtons();

private:
    QWizardPage* SettingsPage();
    QWizardPage* ChannelsPage();
    QWizardPage* SummaryPage();
    void ShowSettings();
    void FillTable();
    void PageChange(int id);

    TDm& FDm;
    TExperimentSettings FWorking;
    std::unique_ptr<TChannelSelector> FSelector;
    bool FShowing = false;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
