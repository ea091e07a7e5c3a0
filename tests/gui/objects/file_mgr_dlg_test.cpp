// The file manager window against the file-store module: the listing, a file copied out to disk and
// one copied in from disk with the progress shown, and the failures named (a module that stops
// answering, a disk file that cannot be read or written), no partial file left behind.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/dm.h"
#include "app/objects/file_mgr_dlg.h"
#include "app/qt_platform.h"
#include "devices/file_copier.h"
#include "localization/object_windows_language.h"
#include "options/admin_options.h"
#include "registry/device_props.h"
#include "tests/support/file_store_module.h"
#include "tests/support/temp_dir.h"

using namespace zevo;
using zevo::test::TFileStoreAccessPoint;

namespace {

// Each character becomes one byte and no terminating zero is added, so file bodies can be written
// as plain strings and compared byte for byte.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> ReadDisk(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes unchanged. A path that cannot be opened gives an empty vector
    // rather than an error, so a comparison against expected data fails instead of throwing.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A weight controller (ORN-W720-BUS) whose file store is the module fixture; the window on it.
struct TFileFixture {
    // Members are built in declaration order, not in the order of this list, so dm sees options,
    // pump and timers already built, and window sees dm.
    TFileFixture()
        : dm(options, pump, timers), device(3, 7, 0, 0, 21, "ORN-W720-BUS", 12, 0x3FFFFFF, 0, -1, 0, 8), window(dm)
    {
        // The middle value (Info) is the size the listing shows, which is why the tests expect 17,
        // 4 and 0. A test that resizes Data must set Info to match.
        store.Files = {{"CONFIG.TXT", 17, Bytes("zero=0.125\nspan=2")},
                       {"RECIPE.BIN", 4, {0x00, 0xFF, 0x10, 0x80}},
                       {"EMPTY", 0, {}}};
        // The module is owned by dm. Pointing it at the store sends every exchange the window
        // makes there, where it can be counted or dropped through Loss.
        module = dm.Modules().ForType(21);
        module->SetAP(&store);
        module->SetAddress(3);
        module->SetTransferProtocol(TTransferProtocol::tpTarkal);
        // A collector replaces the message box, so a test compares the texts it would show instead
        // of blocking on a dialog.
        window.ShowMessage = [this](const QString& text) { messages << text; };
        // The counter starts at zero so that after a copy, "steps" holds the number of value
        // changes on the bar.
        window.Progress->setProperty("steps", 0);
        // The bar itself is the context object, so the counter is disconnected when the bar is
        // destroyed.
        QObject::connect(window.Progress, &QProgressBar::valueChanged, window.Progress,
                         [this](int) { window.Progress->setProperty("steps", window.Progress->property("steps").toInt() + 1); });
    }
    // This returns false when the file list cannot be read, and the window then stays closed.
    bool Prepare()
    {
        // The file manager is the 18th object of the controller's list.
        return window.Prepare(TChannelWindowContext{dm, device, *module, 17, 16, nullptr});
    }

    // Declared first, so it is destroyed last. Each fixture gets its own directory, which makes
    // the is_empty checks see only that test's files.
    test::TTempDir dir{"zevo-file-manager"};
    TAdminOptions options;
    TQtEventPump pump;
    TQtTimerService timers;
    TDm dm;
    TDeviceProps device;
    TFileStoreAccessPoint store;
    TBrevisModule* module = nullptr;
    TFileMgrDlg window;
    QStringList messages;
};

}  // namespace

class TFileMgrDlgTest : public QObject {
    Q_OBJECT

private slots:
    // This runs before every test function, so message texts are English even after UkrainianTexts
    // switches the language.
    void init() { AppLanguage().SetLanguage(lidEnglish); }
    void ListsTheModulesFiles();
    void CopiesAFileOutToDisk();
    void CopiesAFileInFromDisk();
    void ButtonsAskForTheDiskFile();
    void LostModuleIsNamedAndLeavesNoFile();
    void CancelStopsTheCopy();
    void DiskFailuresAreNamed();
    void UkrainianTexts();
};

void TFileMgrDlgTest::ListsTheModulesFiles()
{
    TFileFixture f;
    QVERIFY(f.Prepare());
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(f.window.windowTitle(), QString("File manager: ORN-W720-BUS"));
    QCOMPARE(f.window.AddressLb->text(), QString("Device address: 0x03"));
    QCOMPARE(f.window.FileList->rowCount(), 3);
    QStringList names, sizes;
    for (int row = 0; row < 3; ++row) {
        names << f.window.FileList->item(row, TFileMgrDlg::colName)->text();
        sizes << f.window.FileList->item(row, TFileMgrDlg::colSize)->text();
    }
    QCOMPARE(names, QStringList({"CONFIG.TXT", "RECIPE.BIN", "EMPTY"}));
    QCOMPARE(sizes, QStringList({"17", "4", "0"}));

    // A store that does not answer keeps the window closed and says why.
    TFileFixture g;
    // Every exchange on property 0 loses its reply. The listing needs that property, so Prepare
    // fails with the list error.
    g.store.Loss = [](uint8_t, uint16_t property, int) {
        return property == 0 ? TFileStoreAccessPoint::TLoss::Reply : TFileStoreAccessPoint::TLoss::None;
    };
    QVERIFY(!g.Prepare());
    QCOMPARE(g.messages, QStringList({"File list reading error!"}));
}

void TFileMgrDlgTest::CopiesAFileOutToDisk()
{
    TFileFixture f;
    QVERIFY(f.Prepare());
    const std::filesystem::path path = f.dir.Path() / "config copy.txt";
    // The first argument is the row in the listing, here CONFIG.TXT.
    QVERIFY(f.window.CopyOut(0, QString::fromStdString(path.string())));
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(ReadDisk(path), f.store.Files[0].Data);
    QCOMPARE(f.window.Progress->value(), 100);
    // More than one step shows that progress was reported while the copy ran, not only set to 100
    // at the end.
    QVERIFY(f.window.Progress->property("steps").toInt() > 1);
    QCOMPARE(f.window.ProgressLb->text(), QString("File copied: 17 bytes"));
    // The module's file must be closed again after a successful copy too.
    QVERIFY(!f.store.FileOpen());
    QVERIFY(!f.window.Copying());
    QVERIFY(f.window.CopyOutBtn->isEnabled());
}

void TFileMgrDlgTest::CopiesAFileInFromDisk()
{
    TFileFixture f;
    QVERIFY(f.Prepare());
    // This text is longer than the 4 bytes it replaces, so the copy must also grow the module's
    // file.
    const std::vector<uint8_t> contents = Bytes("new recipe: 12 steps, 3 bytes per data word -> 16 words");
    const std::filesystem::path path = f.dir.Path() / "recipe.bin";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(contents.data()),
                                                static_cast<std::streamsize>(contents.size()));
    QVERIFY(f.window.CopyIn(1, QString::fromStdString(path.string())));
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(f.store.Files[1].Data, contents);
    // An unchanged row 0 shows that the copy wrote only to the row it was given.
    QCOMPARE(f.store.Files[0].Data, Bytes("zero=0.125\nspan=2"));
    QCOMPARE(f.window.ProgressLb->text(), QString("File copied: %1 bytes").arg(contents.size()));
    QVERIFY(!f.store.FileOpen());
    // The listing was read again after the copy.
    QCOMPARE(f.window.FileList->rowCount(), 3);
}

void TFileMgrDlgTest::ButtonsAskForTheDiskFile()
{
    TFileFixture f;
    QVERIFY(f.Prepare());
    const std::filesystem::path out = f.dir.Path() / "out.bin";
    QString suggested;
    // The dialog receives the selected file's name as its suggestion and returns a path, or
    // nullopt when cancelled.
    f.window.AskSavePath = [&](const QString& name) -> std::optional<QString> {
        suggested = name;
        return QString::fromStdString(out.string());
    };
    f.window.FileList->setCurrentCell(1, TFileMgrDlg::colName);
    f.window.CopyOutBtn->click();
    QCOMPARE(suggested, QString("RECIPE.BIN"));
    QCOMPARE(ReadDisk(out), f.store.Files[1].Data);

    // Cancelled choices copy nothing.
    const int exchanges = static_cast<int>(f.store.Seen.size());
    f.window.AskOpenPath = []() -> std::optional<QString> { return std::nullopt; };
    f.window.CopyInBtn->click();
    QCOMPARE(static_cast<int>(f.store.Seen.size()), exchanges);
    f.window.AskOpenPath = [&]() -> std::optional<QString> { return QString::fromStdString(out.string()); };
    // out.bin holds RECIPE.BIN's bytes, so copying it into EMPTY must make row 2 equal row 1.
    f.window.FileList->setCurrentCell(2, TFileMgrDlg::colName);
    f.window.CopyInBtn->click();
    QCOMPARE(f.store.Files[2].Data, f.store.Files[1].Data);
    QVERIFY(f.messages.isEmpty());
}

void TFileMgrDlgTest::LostModuleIsNamedAndLeavesNoFile()
{
    TFileFixture f;
    QVERIFY(f.Prepare());
    // From the third data word on, neither the word nor its repeat comes back.
    f.store.Loss = [](uint8_t operation, uint16_t property, int previous) {
        if (operation == 0 && property == 7 && previous >= 2) return TFileStoreAccessPoint::TLoss::Reply;
        if (operation == 0 && property == 8) return TFileStoreAccessPoint::TLoss::Reply;
        return TFileStoreAccessPoint::TLoss::None;
    };
    const std::filesystem::path path = f.dir.Path() / "lost.txt";
    // The expected text comes from the copier itself, so the window must pass on the copier's
    // result text rather than its own wording.
    QVERIFY(!f.window.CopyOut(0, QString::fromStdString(path.string())));
    QCOMPARE(f.messages, QStringList({QString::fromStdString(
                             TModuleFileCopier::ResultText(TFileCopyResult::fcrExchangeFailed))}));
    // Nothing on disk: neither the file nor a partial one.
    QVERIFY(std::filesystem::is_empty(f.dir.Path()));
    // After the failure the window is idle again and can be closed.
    QVERIFY(!f.window.Copying());
    QVERIFY(f.window.CloseBtn->isEnabled());
}

void TFileMgrDlgTest::CancelStopsTheCopy()
{
    TFileFixture f;
    // 3000 bytes makes the copy long enough to be cancelled partway through.
    f.store.Files[0].Data.assign(3000, 0x5A);
    // Info is kept equal to the data length so that the listing agrees with the file.
    f.store.Files[0].Info = 3000;
    QVERIFY(f.Prepare());
    // The user presses Cancel while the copy runs (the bus lets the window's events through
    // between two exchanges; here the progress display is where they arrive).
    QObject::connect(f.window.Progress, &QProgressBar::valueChanged, &f.window, [&f](int value) {
        // Clicking disables Cancel, so the later value changes on the bar never click it a second
        // time.
        if (value >= 10 && f.window.CancelBtn->isEnabled()) f.window.CancelBtn->click();
    });
    const std::filesystem::path path = f.dir.Path() / "cancelled.bin";
    QVERIFY(!f.window.CopyOut(0, QString::fromStdString(path.string())));
    QCOMPARE(f.messages, QStringList({"Copying cancelled"}));
    QVERIFY(std::filesystem::is_empty(f.dir.Path()));
    // The module's file was closed, and well short of its end.
    QVERIFY(!f.store.FileOpen());
    // This counts the data-word exchanges the store saw. Under 1000 shows the copy stopped well
    // before the end of the 3000 bytes.
    QVERIFY(f.store.Count(0, 7) < 1000);
    QVERIFY(!f.window.CancelBtn->isEnabled());
    // Copy Out is enabled again, so a cancelled copy leaves the window ready for another one.
    QVERIFY(f.window.CopyOutBtn->isEnabled());
}

void TFileMgrDlgTest::DiskFailuresAreNamed()
{
    TFileFixture f;
    QVERIFY(f.Prepare());
    const QString missing = QString::fromStdString((f.dir.Path() / "no such file").string());
    // The missing disk file is found before any exchange with the module.
    QVERIFY(!f.window.CopyIn(0, missing));
    const QString unwritable = QString::fromStdString((f.dir.Path() / "no such folder" / "x.txt").string());
    // A write into a folder that does not exist must fail before the module's file is opened.
    QVERIFY(!f.window.CopyOut(0, unwritable));
    QCOMPARE(f.messages, QStringList({"Cannot read the file: " + missing, "Cannot write the file: " + unwritable}));
    // Neither copy touched the module: no file was opened there.
    QCOMPARE(f.store.Count(1, 4), 0);
    QCOMPARE(f.store.Files[0].Data, Bytes("zero=0.125\nspan=2"));
}

void TFileMgrDlgTest::UkrainianTexts()
{
    TFileFixture f;
    QVERIFY(f.Prepare());
    // The language is switched through dm while the window is already open, so its texts must
    // follow without the window being opened again.
    f.dm.SetLanguage(lidUkrainian);
    const TObjectWindowsTexts& uk = ObjectWindowsLanguage().Ukrainian();
    QCOMPARE(f.window.CopyOutBtn->text(), QString::fromStdString(uk.CopyOut));
    QCOMPARE(f.window.FileList->horizontalHeaderItem(TFileMgrDlg::colName)->text(), QString::fromStdString(uk.FileName));
    QVERIFY(f.window.windowTitle().startsWith(QString::fromStdString(uk.FileManager)));
    // English is restored here as well as by init, so the shared language object is left as the
    // other tests expect.
    f.dm.SetLanguage(lidEnglish);
}

// QTEST_MAIN creates the application object that the widgets need. The .moc include is required
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TFileMgrDlgTest)
#include "file_mgr_dlg_test.moc"
