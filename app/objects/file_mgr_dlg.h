#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDialog>
#include <QString>

#include "app/channel_window.h"
#include "devices/file_copier.h"
#include "localization/language_set.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace zevo {

class TDm;

// The file manager of the weight controllers: the files the module stores, one of them copied out
// to a file on disk or filled from one, three bytes per exchange with a progress bar and a Cancel
// button while it runs; every failure named.
class TFileMgrDlg final : public QDialog {
    Q_OBJECT

public:
    enum : int { colIndex, colName, colSize, colInfo };

    explicit TFileMgrDlg(TDm& dm, QWidget* parent = nullptr);
    ~TFileMgrDlg() override;

    // Finds the module's file manager object and lists the files; false (the window is not to be
    // shown) when the module has none or the listing failed.
    bool Prepare(const TChannelWindowContext& context);
    // Lists the files again; false (and said) when the listing failed.
    bool RefreshList();

    // Message box; tests catch the texts.
    std::function<void(const QString& text)> ShowMessage;
    // The disk file to copy into (save) or from (open); none when cancelled. Defaults: file dialogs.
    std::function<std::optional<QString>(const QString& suggestedName)> AskSavePath;
    std::function<std::optional<QString>()> AskOpenPath;

    // Copies the file of a list row out of the module into a disk file; true on success.
    bool CopyOut(int row, const QString& path);
    // Fills the file of a list row from a disk file; true on success.
    bool CopyIn(int row, const QString& path);
    bool Copying() const { return FCopying; }
    const std::vector<TModuleFileEntry>& Files() const { return FFiles; }

    QLabel* AddressLb = nullptr;
    QTableWidget* FileList = nullptr;
    QProgressBar* Progress = nullptr;
    QLabel* ProgressLb = nullptr;
    QPushButton* RefreshBtn = nullptr;
    QPushButton* CopyOutBtn = nullptr;
    QPushButton* CopyInBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

public slots:
    void UpdateLanguage();
    void CopyOutBtnClick();
    void CopyInBtnClick();
    void CancelBtnClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void FillList();
    void SetCopying(bool on);
    void OnProgress(size_t done, size_t total);
    // The result as the user reads it; empty for success.
    QString ResultText(TFileCopyResult result) const;

    TDm& FDm;
    std::unique_ptr<TModuleFileCopier> FCopier;
    std::vector<TModuleFileEntry> FFiles;
    QString FDeviceName;
    uint8_t FAddress = 0;
    bool FCopying = false;
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
