#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QWidget>

#include "localization/language_set.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTableWidget;

namespace zevo {

class TDOChannel;

// A period's duration as the editor shows it: "hh:mm:ss", ", " and the milliseconds part.
std::string PeriodDurationText(uint64_t milliseconds);
// The duration in the module's 100 ms units, rounded; nothing when it does not fit 16 bits.
std::optional<uint16_t> PeriodUnits(uint64_t milliseconds);
// The longest period a module can hold: 65535 units of 100 ms.
inline constexpr uint64_t MaxPeriodMs = 65535ull * 100;

// The timing diagram of a pulse sequence: the output starts at the entry level and steps to the
// other level at the end of every period.
class TTimingDiagram final : public QWidget {
    Q_OBJECT

public:
    explicit TTimingDiagram(QWidget* parent = nullptr);

    // Periods in 100 ms units.
    void SetSequence(bool startLevel, std::vector<uint16_t> periods);
    bool StartLevel() const { return FStartLevel; }
    const std::vector<uint16_t>& Periods() const { return FPeriods; }
    QSize sizeHint() const override { return {520, 170}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool FStartLevel = false;
    std::vector<uint16_t> FPeriods;
};

// The duration of one period, set with four sliders: hours, minutes, seconds and tenths of a
// second (shown as milliseconds).
class TDurationPeriodForm final : public QDialog {
    Q_OBJECT

public:
    explicit TDurationPeriodForm(QWidget* parent = nullptr);
    ~TDurationPeriodForm() override;

    // The period number as listed (from 0) and its duration; sliders are set from it.
    void SetPeriod(int number, uint64_t milliseconds);
    uint64_t DurationMs() const;

    QLabel* PeriodLb = nullptr;
    QLabel* DurationLb = nullptr;
    QSlider* HoursBar = nullptr;
    QSlider* MinutesBar = nullptr;
    QSlider* SecondsBar = nullptr;
    // Position x 100 ms.
    QSlider* MillisecondsBar = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

public slots:
    void UpdateLanguage();
    // Every slider's change handler.
    void BarChange();

private:
    QLabel* FPeriodCaption = nullptr;
    QLabel* FDurationCaption = nullptr;
    QLabel* FHoursCaption = nullptr;
    QLabel* FMinutesCaption = nullptr;
    QLabel* FSecondsCaption = nullptr;
    QLabel* FMillisecondsCaption = nullptr;
    std::vector<QLabel*> FValueLabels;
    TLanguageSubscription FLanguageSubscription;
};

// The sequence editor of one discrete output: entry level, up to 15 periods and the timing
// diagram. It edits the channel's own start level and periods list; the caller writes them to the
// module when the editor closes with Apply.
class TDOSequenceForm final : public QDialog {
    Q_OBJECT

public:
    // The module takes 16 entries, the editor lists at most 15.
    static constexpr int MaxListedPeriods = 15;
    enum : int { colNumber, colDuration };

    explicit TDOSequenceForm(TDOChannel& channel, QWidget* parent = nullptr);
    // Puts the line's cause beside a channel's failure text; without it the text stands alone.
    std::function<std::string(const std::string&)> Explain;
    ~TDOSequenceForm() override;

    // Reads the periods list, then the entry level; a failure is said and the editor must not open.
    bool Prepare();

    QComboBox* StartLevelBox = nullptr;
    QTableWidget* PeriodList = nullptr;
    QPushButton* NewBtn = nullptr;
    QPushButton* EditBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QPushButton* DeleteAllBtn = nullptr;
    QGroupBox* DiagramBox = nullptr;
    TTimingDiagram* Diagram = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

    // Messages; the default shows a message box. Tests record them.
    std::function<void(const QString& text)> ShowMessage;
    // Runs the period dialog; true when it closed with Apply. The default shows it modally.
    std::function<bool(TDurationPeriodForm& dialog)> RunPeriodDialog;

    TDOChannel& Channel() const { return FChannel; }

public slots:
    void UpdateLanguage();
    void StartLevelBoxChange(int index);
    void NewBtnClick();
    void EditBtnClick();
    void DeleteBtnClick();
    void DeleteAllBtnClick();

private:
    // The list and the diagram from the channel.
    void FillList();
    int SelectedRow() const;
    void EditPeriod(int row);
    // Stores a duration from the dialog, unless it exceeds what the module can hold.
    void StoreDuration(int row, uint64_t milliseconds);

    TDOChannel& FChannel;
    QLabel* FEntryLevelCaption = nullptr;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
