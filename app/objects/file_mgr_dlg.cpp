#include "app/objects/file_mgr_dlg.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QSaveFile>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/busy_cursor.h"
#include "app/dm.h"
#include "app/objects/object_descriptors.h"
#include "app/window_geometry.h"
#include "devices/file_objects.h"
#include "helper/helper.h"
#include "localization/object_windows_language.h"

namespace zevo {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

const TObjectWindowsTexts& Texts() { return ObjectWindowsLanguage().Current(); }

}  // namespace

TFileMgrDlg::TFileMgrDlg(TDm& dm, QWidget* parent) : QDialog(parent), FDm(dm)
{
    // Modal to the windows it was opened from, not to the application: the traffic window, a
    // top-level of its own, keeps taking input while this one is open.
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("FileMgrDlg"));
    ShowMessage = [this](const QString& text) { QMessageBox::information(MessageOwner(*this), windowTitle(), text); };
    AskSavePath = [this](const QString& suggested) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(this, Q(Texts().CopyOut), suggested);
        if (path.isEmpty()) return std::nullopt;
        return path;
    };
    AskOpenPath = [this]() -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(this, Q(Texts().CopyIn));
        if (path.isEmpty()) return std::nullopt;
        return path;
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    AddressLb = new QLabel(this);
    AddressLb->setObjectName(QStringLiteral("AddressLb"));
    layout->addWidget(AddressLb);

    FileList = new QTableWidget(this);
    FileList->setObjectName(QStringLiteral("FileList"));
    FileList->setColumnCount(4);
    FileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FileList->setSelectionMode(QAbstractItemView::SingleSelection);
    FileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FileList->verticalHeader()->hide();
    FileList->horizontalHeader()->setSectionsClickable(false);
    FileList->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
    FileList->verticalHeader()->setDefaultSectionSize(FileList->fontMetrics().height() + 8);
    FileList->setColumnWidth(colIndex, 40);
    FileList->setColumnWidth(colSize, 90);
    FileList->setColumnWidth(colInfo, 100);
    layout->addWidget(FileList, 1);

    auto* progress = new QHBoxLayout;
    ProgressLb = new QLabel(this);
    ProgressLb->setObjectName(QStringLiteral("ProgressLb"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->setValue(0);
    progress->addWidget(Progress, 1);
    progress->addWidget(ProgressLb);
    layout->addLayout(progress);

    auto* buttons = new QHBoxLayout;
    RefreshBtn = new QPushButton(this);
    CopyOutBtn = new QPushButton(this);
    CopyInBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    CloseBtn = new QPushButton(this);
    RefreshBtn->setObjectName(QStringLiteral("RefreshBtn"));
    CopyOutBtn->setObjectName(QStringLiteral("CopyOutBtn"));
    CopyInBtn->setObjectName(QStringLiteral("CopyInBtn"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    for (QPushButton* button : {RefreshBtn, CopyOutBtn, CopyInBtn}) buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);
    CancelBtn->setEnabled(false);
    connect(RefreshBtn, &QPushButton::clicked, this, [this] { RefreshList(); });
    connect(CopyOutBtn, &QPushButton::clicked, this, &TFileMgrDlg::CopyOutBtnClick);
    connect(CopyInBtn, &QPushButton::clicked, this, &TFileMgrDlg::CopyInBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TFileMgrDlg::CancelBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);

    resize(560, 360);
    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
}

TFileMgrDlg::~TFileMgrDlg()
{
    if (FCopier) FCopier->Cancel();
}

bool TFileMgrDlg::Prepare(const TChannelWindowContext& context)
{
    FDeviceName = Q(context.Device.Name);
    FAddress = context.Device.Address;
    const TObjectWindowClass* window = FindObjectWindowClass("TFileMgrDlg");
    TModuleObject* object =
        window ? FindWindowObject(context.Module, *window, static_cast<uint8_t>(context.Object + 1), context.ObjectType)
               : nullptr;
    // The weight controllers keep their file store on object 18 whatever the list says.
    if (!object) object = context.Module.FileManager();
    auto* files = dynamic_cast<TFileMgrObject*>(object);
    if (!files) {
        ShowMessage(Q(Texts().NoObject));
        return false;
    }
    FCopier = std::make_unique<TModuleFileCopier>(*files);
    FCopier->OnProgress = [this](size_t done, size_t total) { OnProgress(done, total); };
    UpdateLanguage();
    return RefreshList();
}

bool TFileMgrDlg::RefreshList()
{
    if (!FCopier || FCopying || FDm.Pump().ExchangeRunning()) return false;
    std::vector<TModuleFileEntry> files;
    bool ok = false;
    {
        TBusyCursor busy;
        ok = FCopier->ListFiles(files);
    }
    FFiles = std::move(files);
    FillList();
    if (!ok) ShowMessage(Q(Texts().FileListError));
    return ok;
}

void TFileMgrDlg::FillList()
{
    FileList->setRowCount(static_cast<int>(FFiles.size()));
    for (int row = 0; row < static_cast<int>(FFiles.size()); ++row) {
        const TModuleFileEntry& file = FFiles[static_cast<size_t>(row)];
        const QString cells[] = {QString::number(file.Index), Q(file.Name), QString::number(file.InfoValue),
                                 QString::number(file.InfoByte1) + QStringLiteral(".") + QString::number(file.InfoByte2)};
        for (int column = colIndex; column <= colInfo; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            if (column != colName) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            FileList->setItem(row, column, item);
        }
    }
    if (!FFiles.empty() && FileList->currentRow() < 0) FileList->setCurrentCell(0, colName);
}

void TFileMgrDlg::UpdateLanguage()
{
    const TObjectWindowsTexts& t = Texts();
    setWindowTitle(Q(t.FileManager) + (FDeviceName.isEmpty() ? QString() : QStringLiteral(": ") + FDeviceName));
    AddressLb->setText(Q(t.DeviceAddress) + QStringLiteral(": 0x") + Q(IntToHex(FAddress, 2)));
    FileList->setHorizontalHeaderLabels({QStringLiteral("#"), Q(t.FileName), Q(t.FileSize) + QStringLiteral(", ") + Q(t.Bytes),
                                         Q(t.FileInfo)});
    RefreshBtn->setText(Q(t.Refresh));
    CopyOutBtn->setText(Q(t.CopyOut));
    CopyInBtn->setText(Q(t.CopyIn));
    CancelBtn->setText(Q(t.Cancel));
    CloseBtn->setText(Q(t.Close));
}

void TFileMgrDlg::CopyOutBtnClick()
{
    const int row = FileList->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= FFiles.size() || FCopying) return;
    const std::optional<QString> path = AskSavePath(Q(FFiles[static_cast<size_t>(row)].Name));
    if (path) CopyOut(row, *path);
}

void TFileMgrDlg::CopyInBtnClick()
{
    const int row = FileList->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= FFiles.size() || FCopying) return;
    const std::optional<QString> path = AskOpenPath();
    if (path) CopyIn(row, *path);
}

void TFileMgrDlg::CancelBtnClick()
{
    if (FCopier && FCopying) FCopier->Cancel();
}

bool TFileMgrDlg::CopyOut(int row, const QString& path)
{
    if (!FCopier || FCopying || row < 0 || static_cast<size_t>(row) >= FFiles.size() || FDm.Pump().ExchangeRunning())
        return false;
    const TModuleFileEntry file = FFiles[static_cast<size_t>(row)];
    // The disk file is opened before the line is used, so that a folder that cannot take it costs
    // no copy; the file on disk is replaced only by a complete copy, all at once.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        ShowMessage(Q(Texts().FileWriteError) + QStringLiteral(": ") + path);
        return false;
    }
    std::vector<uint8_t> contents;
    SetCopying(true);
    const TFileCopyResult result = FCopier->CopyOut(file.Index, contents);
    SetCopying(false);
    if (result != TFileCopyResult::fcrOk) {
        out.cancelWriting();
        ShowMessage(ResultText(result));
        return false;
    }
    const bool written = out.write(reinterpret_cast<const char*>(contents.data()), static_cast<qint64>(contents.size())) ==
                         static_cast<qint64>(contents.size());
    if (!written || !out.commit()) {
        ShowMessage(Q(Texts().FileWriteError) + QStringLiteral(": ") + path);
        return false;
    }
    ProgressLb->setText(Q(Texts().FileCopied) + QStringLiteral(": ") + QString::number(contents.size()) +
                        QStringLiteral(" ") + Q(Texts().Bytes));
    return true;
}

bool TFileMgrDlg::CopyIn(int row, const QString& path)
{
    if (!FCopier || FCopying || row < 0 || static_cast<size_t>(row) >= FFiles.size() || FDm.Pump().ExchangeRunning())
        return false;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly) || in.size() > static_cast<qint64>(FCopier->MaxFileSize)) {
        ShowMessage(Q(in.isOpen() ? Texts().FileTooLong : Texts().FileReadError) + QStringLiteral(": ") + path);
        return false;
    }
    const QByteArray bytes = in.readAll();
    in.close();
    const std::vector<uint8_t> contents(bytes.begin(), bytes.end());
    const TModuleFileEntry file = FFiles[static_cast<size_t>(row)];
    SetCopying(true);
    const TFileCopyResult result = FCopier->CopyIn(file.Index, contents);
    SetCopying(false);
    if (result != TFileCopyResult::fcrOk) {
        ShowMessage(ResultText(result));
        return false;
    }
    ProgressLb->setText(Q(Texts().FileCopied) + QStringLiteral(": ") + QString::number(contents.size()) +
                        QStringLiteral(" ") + Q(Texts().Bytes));
    // The module's information about the file changed with its contents.
    RefreshList();
    return true;
}

void TFileMgrDlg::SetCopying(bool on)
{
    FCopying = on;
    for (QPushButton* button : {RefreshBtn, CopyOutBtn, CopyInBtn, CloseBtn}) button->setEnabled(!on);
    FileList->setEnabled(!on);
    CancelBtn->setEnabled(on);
    if (on) {
        Progress->setRange(0, 100);
        Progress->setValue(0);
        ProgressLb->clear();
    }
}

void TFileMgrDlg::OnProgress(size_t done, size_t total)
{
    if (total > 0) {
        Progress->setRange(0, 100);
        Progress->setValue(static_cast<int>(std::min<size_t>(100, done * 100 / total)));
    } else {
        // Size not known: a busy bar.
        Progress->setRange(0, 0);
    }
    ProgressLb->setText(QString::number(done) + QStringLiteral(" ") + Q(Texts().Bytes));
}

QString TFileMgrDlg::ResultText(TFileCopyResult result) const
{
    const TObjectWindowsTexts& t = Texts();
    switch (result) {
        case TFileCopyResult::fcrOk: return {};
        case TFileCopyResult::fcrCancelled: return Q(t.CopyCancelled);
        case TFileCopyResult::fcrTooLong: return Q(t.FileTooLong);
        default: break;
    }
    // The engine's own words say what went wrong on the line.
    return Q(TModuleFileCopier::ResultText(result));
}

void TFileMgrDlg::closeEvent(QCloseEvent* event)
{
    // A copy in progress is cancelled first; the window closes once it has stopped.
    if (FCopying) {
        CancelBtnClick();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFileMgrDlg::reject()
{
    if (FCopying) {
        CancelBtnClick();
        return;
    }
    QDialog::reject();
}

}  // namespace zevo
