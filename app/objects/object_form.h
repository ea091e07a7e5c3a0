#pragma once
#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QString>

#include "app/channel_window.h"
#include "app/objects/object_descriptors.h"
#include "app/objects/object_editor.h"
#include "localization/language_set.h"
#include "platform/timers.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zevo {

class TDm;

// The window of one module object of the kinds without a window of their own: every parameter
// with its value and unit, read when the window opens; a change of one parameter writes that one
// alone and shows the module's refusal, the old value staying on screen; Start polls the live
// values (measured values, states) once a second. For a DIO manager a grid of the input and
// output states sits below the parameters; a click on an output switches it.
class TObjectForm final : public QDialog {
    Q_OBJECT

public:
    static constexpr uint32_t PollMs = 1000;
    enum : int { colName, colValue, colUnit };
    enum : int { rowInputs, rowOutputs };

    explicit TObjectForm(TDm& dm, QWidget* parent = nullptr);
    ~TObjectForm() override;

    // Reads the object the context names for the window class. False when the window is not to
    // be shown: the module has no such object (said in a message). A parameter that could not be
    // read does not keep the window closed: its row says "not read", its failure and the line's
    // cause are in the row's hint and in the status line.
    bool Prepare(const TChannelWindowContext& context, const TObjectWindowClass& window);

    // Message box; tests catch the texts.
    std::function<void(const QString& text)> ShowMessage;
    // Asks for a new value of a parameter row: the text typed, or the chosen value as a number;
    // none when cancelled. The default opens a small dialog; after a refused text it opens again
    // with that text (RetryText), so that it can be corrected.
    std::function<std::optional<QString>(int row)> AskValue;

    TObjectEditor* Editor() const { return FEditor.get(); }
    // The text the value dialog refused last, offered again for correcting; empty otherwise.
    const QString& RetryText() const { return FRetryText; }
    const TDioStates& States() const { return FStates; }
    bool Running() const { return FRunning; }

    QLabel* AddressLb = nullptr;
    QLabel* RateLb = nullptr;
    QTableWidget* ParamList = nullptr;
    QLabel* StatesLb = nullptr;
    // Two rows (inputs, outputs), one column per channel; only for the DIO managers.
    QTableWidget* StateGrid = nullptr;
    QPushButton* ChangeBtn = nullptr;
    QPushButton* StartBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    // The last failure with its cause on the line; hidden while nothing failed.
    QLabel* FailureLb = nullptr;

public slots:
    void UpdateLanguage();
    // Changes the parameter of the current row.
    void ChangeBtnClick();
    void ChangeRow(int row);
    // Writes the parameter of a row from a text; false when the text was refused or the module
    // refused the write (the message says which).
    bool ApplyText(int row, const QString& text);
    void StartBtnClick();
    void ProcessTimerTimer();
    // A click on an output cell switches that output.
    void StateGridClicked(int row, int column);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildStateGrid();
    void FitToContents();
    void ShowValues();
    void ShowStates();
    void StopPolling();
    std::optional<QString> DefaultAskValue(int row);
    void DefaultShowMessage(const QString& text);
    void ShowFailure(const QString& text);

    TDm& FDm;
    const TObjectWindowClass* FWindow = nullptr;
    // The Modbus map constructor has no module object of its own: the window makes one.
    std::unique_ptr<TModuleObject> FOwnObject;
    std::unique_ptr<TObjectEditor> FEditor;
    TDioStates FStates;
    QString FDeviceName;
    int FChannelNumber = 0;
    bool FRunning = false;
    QString FRetryText;
    // The last ApplyText refused the text itself (not a number, out of range), nothing was sent.
    bool FTextRefused = false;
    TTimerId FTimer = 0;
    TLanguageSubscription FLanguageSubscription;
};

// The small value dialog of TObjectForm: a line for numbers, a list for flags and ranges.
class TParameterValueDlg final : public QDialog {
    Q_OBJECT

public:
    TParameterValueDlg(const QString& caption, const QString& hint, const QString& value,
                       const std::vector<TObjectEditor::TChoice>& choices, double current, QWidget* parent = nullptr);

    // The typed text, or the chosen entry's value as a number.
    QString Text() const;

    QLabel* HintLb = nullptr;
    QLineEdit* ValueEdit = nullptr;
    QComboBox* ValueBox = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

// Opens the window of a window class modally (the channel window table's opener).
void OpenObjectWindow(const TChannelWindowContext& context, const TObjectWindowClass& window,
                      const std::function<void(const QString&)>& showMessage);

}  // namespace zevo
