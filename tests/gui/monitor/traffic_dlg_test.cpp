// The traffic window on the offscreen platform: the package list and its row limit, the decode
// tree and the hex grid, the three clipboard formats, saving and loading recordings, capture
// through an access point, the mode choice, the language switch, and the window's place in the
// application (the main window's F2 window, the connections' capture switch, the emulator's
// protocol).
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/connection_view.h"
#include "app/dm.h"
#include "app/main_form.h"
#include "app/monitor/install_traffic_window.h"
#include "app/monitor/traffic_dlg.h"
#include "app/qt_platform.h"
#include "localization/app_localization.h"
#include "options/admin_options.h"
#include "platform/memory_serial_port.h"
#include "protocol/buffer.h"
#include "protocol/reply_rules.h"
#include "tests/support/loopback_access_point.h"
#include "tests/support/process.h"
#include "tests/support/scripted_module.h"
#include "tests/support/temp_dir.h"

using namespace zevo;
using TBytes = std::vector<uint8_t>;
Q_DECLARE_METATYPE(TBytes)

namespace {


// Modbus RTU: read two registers from 0 at address 1, its reply, and a write of two registers.
const TBytes ModbusRead = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
const TBytes ModbusReply = {0x01, 0x03, 0x04, 0x00, 0x00, 0x04, 0x11, 0x38, 0xFF};
// Tarkal: address 1, read, object 2, property 0x0020, value 0, checksum.
const TBytes TarkalRead = {0x01, 0x00, 0x02, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0xA5, 0x67};

// 2025-03-14 10:15:42 and a little more, as days since 1899-12-30.
constexpr TDateTime Stamp = 45730.0 + (10 * 3600 + 15 * 60 + 42.25) / 86400.0;

void Add(TTrafficDlg& window, const TBytes& bytes, uint8_t direction, TDateTime stamp = Stamp)
{
    window.AddFrame(direction, bytes.data(), static_cast<uint16_t>(bytes.size()), stamp);
}

QString Cell(const TTrafficDlg& window, int row, int column)
{
    return window.PackageList->model()->index(row, column).data().toString();
}

TBytes Bytes(const TContainerItem* item) { return item ? TBytes(item->Data().begin(), item->Data().end()) : TBytes{}; }

// The grid cells selected, as (row, column) pairs in order.
std::vector<std::pair<int, int>> SelectedCells(const TTrafficDlg& window)
{
    std::vector<std::pair<int, int>> cells;
    for (const QModelIndex& index : window.HexGrid->selectionModel()->selectedIndexes())
        cells.emplace_back(index.row(), index.column());
    std::sort(cells.begin(), cells.end());
    return cells;
}

QTreeWidgetItem* Node(const TTrafficDlg& window, const QString& prefix)
{
    for (int i = 0; i < window.StructureTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = window.StructureTree->topLevelItem(i);
        if (node->text(0).startsWith(prefix))
            return node;
    }
    return nullptr;
}

// A window with its messages recorded and its files chosen by the test.
struct TWindow {
    TWindow()
    {
        window.ShowMessage = [this](const QString& text) { messages << text; };
        window.ChooseSaveFile = [this] { return file; };
        window.ChooseLoadFile = [this] { return file; };
        window.ChooseExportFile = [this] { return file; };
    }
    TTrafficDlg window;
    QStringList messages;
    QString file;
};

}  // namespace

class TTrafficDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init() { AppLanguage().SetLanguage(lidEnglish); }
    void cleanup() { AppLanguage().SetLanguage(lidEnglish); }

    void layoutAndStartState();
    void rowsNewestOnTop();
    void theFrameAfterAFullListStartsAFreshList();
    void notesFollowTheModeOfTheirTime();
    void treeNodeSelectsItsCells_data();
    void treeNodeSelectsItsCells();
    void modeChangeReshowsTheSelection();
    void deviceContextFromTheProfiles();
    void clipboardFormats();
    void clipboardWithoutSelection();
    void saveAndLoadBack();
    void loadSkipsOddDataAndReportsBrokenFiles();
    void exportForWireshark();
    void captureThroughAnAccessPoint();
    void languageSwitch();
    void installedInTheApplication();
    void pairsAndTimesInTheList();
    void captureButtonShowsItsState();
    void captureStartsWithTheWindowUnlessTurnedOff();
    void deviceContextOfTheAddressedModel();
    void opensWhollyOnTheScreen();
};

void TTrafficDlgTest::layoutAndStartState()
{
    TWindow w;
    TTrafficDlg& window = w.window;
    QCOMPARE(window.windowTitle(), QString("Traffic"));
    QCOMPARE(window.actCapture->text(), QString("Capture"));
    QCOMPARE(window.actSaveTraffic->text(), QString("Save traffic"));
    QCOMPARE(window.actLoadTraffic->text(), QString("Load traffic"));
    QCOMPARE(window.actDeletePackages->text(), QString("Delete packages"));
    QCOMPARE(window.LeftPages->tabText(0), QString("Packages"));
    QCOMPARE(window.RightPages->tabText(0), QString("Structure"));
    QCOMPARE(window.RightPages->tabText(1), QString("Device context"));
    const QStringList columns = {"#", "Time", "Direction", "Bytes", "Reply, ms", "Note"};
    for (int column = 0; column < columns.size(); ++column)
        QCOMPARE(window.PackageList->model()->headerData(column, Qt::Horizontal).toString(), columns[column]);
    // The time column holds the time of day with milliseconds and no date: the note gets the room.
    QCOMPARE(window.PackageList->columnWidth(TTrafficDlg::colTime), 100);
    QVERIFY(window.PackageList->columnWidth(TTrafficDlg::colTime) >
            window.PackageList->fontMetrics().horizontalAdvance(QStringLiteral("23:59:59.999")));
    QCOMPARE(window.PackageList->columnWidth(TTrafficDlg::colNote), 180);
    QCOMPARE(window.PackageList->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(window.ContextList->horizontalHeaderItem(0)->text(), QString("Device"));
    QCOMPARE(window.ContextList->horizontalHeaderItem(1)->text(), QString("Object"));
    QCOMPARE(window.ContextList->horizontalHeaderItem(2)->text(), QString("Action"));
    QCOMPARE(window.ContextList->columnWidth(0), 150);
    QCOMPARE(window.ContextList->columnWidth(1), 200);
    QCOMPARE(window.ContextList->columnWidth(2), 300);
    QCOMPARE(window.HexGrid->rowCount(), 10);
    QCOMPARE(window.HexGrid->columnCount(), 25);
    QCOMPARE(window.actCopyPackages->text(), QString("Copy to clipboard"));
    QCOMPARE(window.actGridCopy->text(), QString("copy To Clipboard"));
    QCOMPARE(window.actCopyDelphiArray->text(), QString("copy as Delphi Array"));
    QCOMPARE(window.actCopyCArray->text(), QString("copy as C Array"));
    QCOMPARE(window.AsModbusBtn->text(), QString("As Modbus"));
    QCOMPARE(window.AsTarkalBtn->text(), QString("As Tarkal"));
    QCOMPARE(window.CountLabel->text(), QString("Count"));
    QCOMPARE(window.CounterLabel->text(), QString("0"));
    QCOMPARE(window.PortLabel->text(), QString("COM1"));
    // Modbus is chosen at start; capture waits for a connection; nothing to save or delete.
    QVERIFY(window.AsModbusBtn->isChecked());
    QVERIFY(!window.actCapture->isEnabled());
    QVERIFY(!window.actSaveTraffic->isEnabled());
    QVERIFY(window.actLoadTraffic->isEnabled());
    QVERIFY(!window.actDeletePackages->isEnabled());
    window.SetMasterPort(4);
    QCOMPARE(window.PortLabel->text(), QString("COM5"));
}

void TTrafficDlgTest::rowsNewestOnTop()
{
    TWindow w;
    TTrafficDlg& window = w.window;
    Add(window, ModbusRead, 0);
    Add(window, ModbusReply, 1);
    window.FlushRows();
    QCOMPARE(window.ListedRows(), 2);
    QCOMPARE(Cell(window, 0, TTrafficDlg::colNumber), QString("1"));
    // The time of day to the millisecond; the whole date-time is the cell's tip.
    QCOMPARE(Cell(window, 0, TTrafficDlg::colTime), QString("10:15:42.250"));
    QCOMPARE(window.PackageList->model()->index(0, TTrafficDlg::colTime).data(Qt::ToolTipRole).toString(),
             QString("2025-03-14 10:15:42"));
    QCOMPARE(Cell(window, 0, TTrafficDlg::colDirection), QString("Incoming"));
    QCOMPARE(Cell(window, 0, TTrafficDlg::colBytes), QString("9"));
    QCOMPARE(Cell(window, 1, TTrafficDlg::colNumber), QString("0"));
    QCOMPARE(Cell(window, 1, TTrafficDlg::colDirection), QString("Outcoming"));
    QCOMPARE(Cell(window, 1, TTrafficDlg::colBytes), QString("8"));
    QCOMPARE(Bytes(window.ItemOfRow(0)), ModbusReply);
    QCOMPARE(Bytes(window.ItemOfRow(1)), ModbusRead);
    QCOMPARE(window.CounterLabel->text(), QString("2"));
    QVERIFY(window.actDeletePackages->isEnabled());

    // A chosen row stays on its frame while newer rows arrive above it.
    window.PackageList->selectRow(1);
    QCOMPARE(Bytes(window.ShownItem()), ModbusRead);
    Add(window, ModbusRead, 0);
    window.FlushRows();
    QCOMPARE(window.PackageList->selectionModel()->selectedRows().front().row(), 2);
    QCOMPARE(window.ShownItem(), window.ItemOfRow(2));

    window.actDeletePackagesExecute();
    QCOMPARE(window.ListedRows(), 0);
    QCOMPARE(window.CounterLabel->text(), QString("0"));
    QCOMPARE(window.StructureTree->topLevelItemCount(), 0);
    QVERIFY(window.ShownItem() == nullptr);
    QVERIFY(!window.actDeletePackages->isEnabled());
}

void TTrafficDlgTest::theFrameAfterAFullListStartsAFreshList()
{
    TWindow w;
    TTrafficDlg& window = w.window;
    for (int i = 0; i < TTrafficMonitor::RowLimit; ++i)
        Add(window, ModbusRead, static_cast<uint8_t>(i % 2));
    window.FlushRows();
    QCOMPARE(window.ListedRows(), 2000);
    QCOMPARE(window.CounterLabel->text(), QString("2000"));
    QCOMPARE(Cell(window, 0, TTrafficDlg::colNumber), QString("1999"));
    window.PackageList->selectRow(5);
    QVERIFY(window.StructureTree->topLevelItemCount() > 0);

    // The list holds 2000 rows; the next frame empties it, the tree, the grid and the container
    // and is listed alone as row 0.
    Add(window, ModbusReply, 1);
    window.FlushRows();
    QCOMPARE(window.ListedRows(), 1);
    QCOMPARE(window.Monitor().Container().Count(), 1);
    QCOMPARE(Cell(window, 0, TTrafficDlg::colNumber), QString("0"));
    QCOMPARE(Bytes(window.ItemOfRow(0)), ModbusReply);
    QCOMPARE(window.CounterLabel->text(), QString("1"));
    QCOMPARE(window.StructureTree->topLevelItemCount(), 0);
    QVERIFY(window.HexGrid->item(0, 0)->text().isEmpty());
    QVERIFY(window.ShownItem() == nullptr);
}

void TTrafficDlgTest::notesFollowTheModeOfTheirTime()
{
    TWindow w;
    TTrafficDlg& window = w.window;
    TBytes twelve = TarkalRead;
    twelve.push_back(0);
    TBytes badSum = TarkalRead;
    badSum[10] ^= 0xFF;
    Add(window, twelve, 0);  // Modbus mode: never a note
    window.SetMode(TTrafficMode::tmTarkal);
    QVERIFY(window.AsTarkalBtn->isChecked());
    Add(window, twelve, 0);
    Add(window, badSum, 1);
    Add(window, TarkalRead, 0);
    window.FlushRows();
    // No corruption note in Modbus mode; the request is followed by another request, so it had no
    // reply. The damaged reply answers the request before it.
    QCOMPARE(Cell(window, 3, TTrafficDlg::colNote), QString("No reply"));
    QCOMPARE(Cell(window, 2, TTrafficDlg::colNote), QString("Package is corrupted"));
    QCOMPARE(Cell(window, 1, TTrafficDlg::colNote), QString("Package is corrupted; Reply to #1"));
    QCOMPARE(Cell(window, 0, TTrafficDlg::colNote), QString());
    // Rows keep the note of their time.
    window.AsModbusBtn->setChecked(true);
    QCOMPARE(Cell(window, 2, TTrafficDlg::colNote), QString("Package is corrupted"));
}

void TTrafficDlgTest::treeNodeSelectsItsCells_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<TBytes>("frame");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QList<int>>("bytes");  // the byte numbers selected

    const int tarkal = 0;
    const int modbus = 1;
    QTest::newRow("tarkal address") << tarkal << TarkalRead << 0 << "Address" << "Address:  [0x01]" << QList<int>{0};
    QTest::newRow("tarkal function") << tarkal << TarkalRead << 0 << "Function" << "Function:[READ - Request]"
                                     << QList<int>{1};
    QTest::newRow("tarkal property") << tarkal << TarkalRead << 0 << "Property" << "Property: [0x0020]"
                                     << QList<int>{3, 4};
    QTest::newRow("tarkal data") << tarkal << TarkalRead << 0 << "Data" << "Data:" << QList<int>{5, 6, 7, 8};
    QTest::newRow("modbus register") << modbus << ModbusRead << 0 << "Initial register"
                                     << "Initial register:  [0x0000]" << QList<int>{2, 3};
    QTest::newRow("modbus count") << modbus << ModbusRead << 0 << "Number of registers"
                                  << "Number of registers:  [2]" << QList<int>{4, 5};
    QTest::newRow("modbus reply data") << modbus << ModbusReply << 1 << "Data" << "Data:" << QList<int>{3, 4, 5, 6};
    QTest::newRow("modbus checksum") << modbus << ModbusRead << 0 << "Check sum" << "Check sum:  [0xC40B]"
                                     << QList<int>{6, 7};
    // A long frame's checksum lies in the grid's second row: the cells of bytes 28 and 29.
    TBytes longFrame(30, 0x11);
    longFrame[1] = 0x03;
    QTest::newRow("long frame checksum") << modbus << longFrame << 1 << "Check sum"
                                         << "Check sum:  [0x1111] - Incorrect" << QList<int>{28, 29};
}

void TTrafficDlgTest::treeNodeSelectsItsCells()
{
    QFETCH(int, mode);
    QFETCH(TBytes, frame);
    QFETCH(int, direction);
    QFETCH(QString, node);
    QFETCH(QString, label);
    QFETCH(QList<int>, bytes);

    TWindow w;
    TTrafficDlg& window = w.window;
    window.SetMode(static_cast<TTrafficMode>(mode));
    Add(window, frame, static_cast<uint8_t>(direction));
    window.FlushRows();
    window.PackageList->selectRow(0);
    // The grid shows the frame's bytes, two hex digits each, row by row; cells past it are empty.
    for (std::size_t i = 0; i < frame.size(); ++i)
        QCOMPARE(window.HexGrid->item(static_cast<int>(i / 25), static_cast<int>(i % 25))->text(),
                 QString::asprintf("%02X", frame[i]));
    QVERIFY(window.HexGrid->item(static_cast<int>(frame.size() / 25), static_cast<int>(frame.size() % 25))
                ->text()
                .isEmpty());

    QTreeWidgetItem* item = Node(window, node);
    QVERIFY(item != nullptr);
    QCOMPARE(item->text(0), label);
    window.StructureTree->setCurrentItem(item);
    std::vector<std::pair<int, int>> expected;
    for (int byte : bytes)
        expected.emplace_back(byte / 25, byte % 25);
    QCOMPARE(SelectedCells(window), expected);
}

void TTrafficDlgTest::modeChangeReshowsTheSelection()
{
    TWindow w;
    TTrafficDlg& window = w.window;
    Add(window, ModbusRead, 0);
    window.FlushRows();
    window.PackageList->selectRow(0);
    QCOMPARE(window.StructureTree->topLevelItem(1)->text(0), QString("Function:[READ - Request]"));
    window.AsTarkalBtn->setChecked(true);
    QCOMPARE(window.Monitor().Mode(), TTrafficMode::tmTarkal);
    QCOMPARE(window.StructureTree->topLevelItemCount(), 1);
    QCOMPARE(window.StructureTree->topLevelItem(0)->text(0), QString("Unknown format"));
    // The value lines of a data field are shown opened.
    window.SetMode(TTrafficMode::tmModbus);
    window.PackageList->clearSelection();
    Add(window, ModbusReply, 1);
    window.FlushRows();
    window.PackageList->selectRow(0);
    QTreeWidgetItem* data = Node(window, "Data");
    QVERIFY(data != nullptr);
    QVERIFY(data->isExpanded());
    QCOMPARE(data->childCount(), 3);
    QCOMPARE(data->child(0)->text(0), QString("AsHex:     0x00000411"));
    QCOMPARE(data->child(1)->text(0), QString("AsInteger: 1041"));
}

void TTrafficDlgTest::deviceContextFromTheProfiles()
{
    test::TTempDir dir("zevo-traffic-profiles");
    dir.Write("DB/DevicesXMLProfiles/a.xml",
              "<profile><device><name>ORN-TEST</name></device><protocols><protocol><name>Tarkal</name>"
              "<objects><object><name>System</name><id>2</id><properties><property><name>Range</name>"
              "<id>20</id></property></properties></object></objects></protocol></protocols></profile>");
    TWindow w;
    TTrafficDlg& window = w.window;
    auto dock = std::make_unique<TTrafficAttachDockDM>(window.Monitor());
    QVERIFY(dock->LoadProfiles(dir.Path().string()));
    window.SetAttachDock(std::move(dock));
    window.SetMode(TTrafficMode::tmTarkal);
    Add(window, TarkalRead, 0);
    Add(window, ModbusRead, 0);
    window.FlushRows();
    window.PackageList->selectRow(1);
    QCOMPARE(window.ContextList->rowCount(), 1);
    QCOMPARE(window.ContextList->item(0, 0)->text(), QString("ORN-TEST"));
    QCOMPARE(window.ContextList->item(0, 1)->text(), QString("System"));
    QCOMPARE(window.ContextList->item(0, 2)->text(), QString("Range"));
    // A frame no profile knows leaves the list empty.
    window.PackageList->selectRow(0);
    QCOMPARE(window.ContextList->rowCount(), 0);
}

void TTrafficDlgTest::clipboardFormats()
{
    TWindow w;
    TTrafficDlg& window = w.window;
    Add(window, ModbusRead, 0);
    Add(window, TarkalRead, 0);
    Add(window, ModbusReply, 1);
    window.FlushRows();
    // Rows 0 and 2 chosen, bottom one first: the copy still goes top down.
    window.PackageList->selectRow(2);
    window.PackageList->selectionModel()->select(window.PackageList->model()->index(0, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QClipboard* clipboard = QApplication::clipboard();
    const QString packages = "01 03 04 00 00 04 11 38 FF \r\n01 03 00 00 00 02 C4 0B \r\n";
    window.CopyPackagesClick();
    QCOMPARE(clipboard->text(), packages);
    clipboard->clear();
    window.GridCopyClick();
    QCOMPARE(clipboard->text(), packages);

    // The array copies take the topmost selected frame.
    window.PackageList->selectRow(2);
    window.CopyDelphiArrayClick();
    QCOMPARE(clipboard->text(), QString("\tPackage[0] := $01;\r\n\tPackage[1] := $03;\r\n\tPackage[2] := $00;\r\n"
                                        "\tPackage[3] := $00;\r\n\tPackage[4] := $00;\r\n\tPackage[5] := $02;\r\n"
                                        "\tPackage[6] := $C4;\r\n\tPackage[7] := $0B;\r\n"));
    window.CopyCArrayClick();
    QCOMPARE(clipboard->text(),
             QString("\tc_Package[0] := 0x01;\r\n\tc_Package[1] := 0x03;\r\n\tc_Package[2] := 0x00;\r\n"
                     "\tc_Package[3] := 0x00;\r\n\tc_Package[4] := 0x00;\r\n\tc_Package[5] := 0x02;\r\n"
                     "\tc_Package[6] := 0xC4;\r\n\tc_Package[7] := 0x0B;\r\n"));
    // The word is the language's: Ukrainian has its own.
    AppLanguage().SetLanguage(lidUkrainian);
    window.CopyDelphiArrayClick();
    QVERIFY(clipboard->text().startsWith(QString::fromUtf8("\tПакет[0] := $01;\r\n\tПакет[1] := $03;\r\n")));
    QVERIFY(w.messages.isEmpty());
}

void TTrafficDlgTest::clipboardWithoutSelection()
{
    TWindow w;
    TTrafficDlg& window = w.window;
    Add(window, ModbusRead, 0);
    window.FlushRows();
    QApplication::clipboard()->setText("kept");
    window.GridCopyClick();
    window.CopyDelphiArrayClick();
    window.CopyCArrayClick();
    QCOMPARE(w.messages, QStringList({"No package selected", "No package selected", "No package selected"}));
    QCOMPARE(QApplication::clipboard()->text(), QString("kept"));
}

void TTrafficDlgTest::saveAndLoadBack()
{
    test::TTempDir dir("zevo-traffic-file");
    const QString path = QString::fromStdString((dir.Path() / "session.xml").string());
    {
        TWindow w;
        w.window.SetMode(TTrafficMode::tmTarkal);
        w.window.SetMasterPort(4);
        Add(w.window, TarkalRead, 0, Stamp);
        Add(w.window, ModbusReply, 1, Stamp + 61.0 / 86400.0);
        w.window.FlushRows();
        QVERIFY(w.window.actSaveTraffic->isEnabled());
        w.file = path;
        w.window.actSaveTrafficExecute();
        QVERIFY(w.messages.isEmpty());
    }
    TWindow w;
    TTrafficDlg& window = w.window;
    Add(window, ModbusRead, 0);  // emptied by the load
    w.file = path;
    window.actLoadTrafficExecute();
    QVERIFY(w.messages.isEmpty());
    QCOMPARE(window.ListedRows(), 2);
    QCOMPARE(Bytes(window.ItemOfRow(1)), TarkalRead);
    QCOMPARE(Bytes(window.ItemOfRow(0)), ModbusReply);
    QCOMPARE(int(window.ItemOfRow(1)->Direction()), 0);
    QCOMPARE(int(window.ItemOfRow(0)->Direction()), 1);
    // A file keeps whole seconds.
    QCOMPARE(Cell(window, 1, TTrafficDlg::colTime), QString("10:15:42.000"));
    QCOMPARE(Cell(window, 0, TTrafficDlg::colTime), QString("10:16:43.000"));
    QVERIFY(std::abs(window.ItemOfRow(1)->TimeStamp() - Stamp) < 1.0 / 86400.0);
    QVERIFY(window.AsTarkalBtn->isChecked());
    QCOMPARE(window.Monitor().Mode(), TTrafficMode::tmTarkal);
    QCOMPARE(window.PortLabel->text(), QString("COM5"));
    QCOMPARE(window.CounterLabel->text(), QString("2"));

    // A file that cannot be written says so.
    w.file = QString::fromStdString((dir.Path() / "missing" / "x.xml").string());
    window.actSaveTrafficExecute();
    QCOMPARE(w.messages, QStringList{"Error saving traffic"});
    // Cancelling the file choice does nothing.
    w.messages.clear();
    w.file.clear();
    window.actLoadTrafficExecute();
    QCOMPARE(window.ListedRows(), 2);
    QVERIFY(w.messages.isEmpty());
}

void TTrafficDlgTest::loadSkipsOddDataAndReportsBrokenFiles()
{
    test::TTempDir dir("zevo-traffic-load");
    const std::string head = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<traffic>\n"
                             "  <master_port>2</master_port>\n  <protocol>1</protocol>\n";
    const std::string good = "  <package><time_stamp>2025-03-14 10:15:42</time_stamp><port>0</port>"
                             "<data>010300000002C40B</data></package>\n";
    dir.Write("odd.xml", head + good +
                             "  <package><time_stamp>2025-03-14 10:15:43</time_stamp><port>1</port>"
                             "<data>0103040</data></package>\n" +
                             good + "</traffic>\n");
    dir.Write("broken.xml", head + good + "  <package><time_stamp>yesterday</time_stamp><port>1</port>"
                                          "<data>0103</data></package>\n</traffic>\n");
    TWindow w;
    TTrafficDlg& window = w.window;
    w.file = QString::fromStdString((dir.Path() / "odd.xml").string());
    window.actLoadTrafficExecute();
    QVERIFY(w.messages.isEmpty());
    QCOMPARE(window.ListedRows(), 2);
    QCOMPARE(Bytes(window.ItemOfRow(0)), ModbusRead);
    QCOMPARE(Bytes(window.ItemOfRow(1)), ModbusRead);
    QCOMPARE(window.PortLabel->text(), QString("COM3"));

    // What was read before the failure stays listed.
    w.file = QString::fromStdString((dir.Path() / "broken.xml").string());
    window.actLoadTrafficExecute();
    QCOMPARE(w.messages, QStringList{"Error reading traffic"});
    QCOMPARE(window.ListedRows(), 1);
    QCOMPARE(Bytes(window.ItemOfRow(0)), ModbusRead);
}

namespace {

uint32_t Le32(const std::string& s, std::size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// The records of a pcap file: the dissector each names and the frame behind its tags.
struct TPcapRecord {
    std::string Dissector;
    TBytes Frame;
};

std::vector<TPcapRecord> PcapRecords(const std::string& file)
{
    std::vector<TPcapRecord> records;
    std::size_t at = 24;
    while (at + 16 <= file.size()) {
        const std::size_t length = Le32(file, at + 8);
        std::size_t p = at + 16;
        const std::size_t end = p + length;
        TPcapRecord record;
        for (;;) {
            const int tag = static_cast<uint8_t>(file[p]) << 8 | static_cast<uint8_t>(file[p + 1]);
            const std::size_t size = static_cast<uint8_t>(file[p + 2]) << 8 | static_cast<uint8_t>(file[p + 3]);
            p += 4;
            if (tag == 0)
                break;
            if (tag == 12)
                record.Dissector = file.substr(p, file.find('\0', p) - p);
            p += size;
        }
        record.Frame.assign(file.begin() + static_cast<std::ptrdiff_t>(p), file.begin() + static_cast<std::ptrdiff_t>(end));
        records.push_back(record);
        at = end;
    }
    return records;
}

}  // namespace

void TTrafficDlgTest::exportForWireshark()
{
    test::TTempDir dir("zevo-traffic-pcap");
    const QString path = QString::fromStdString((dir.Path() / "bus.pcap").string());
    TWindow w;
    TTrafficDlg& window = w.window;
    QCOMPARE(window.actExportWireshark->text(), QString("Export for Wireshark"));
    QVERIFY(window.ToolBar->actions().contains(window.actExportWireshark));
    QVERIFY(!window.actExportWireshark->isEnabled());

    // The window's frames, in the order they came, each to the dissector of its protocol.
    Add(window, ModbusRead, 0, Stamp);
    Add(window, ModbusReply, 1, Stamp + 1.0 / 86400.0);
    Add(window, TarkalRead, 0, Stamp + 2.0 / 86400.0);
    window.FlushRows();
    QVERIFY(window.actExportWireshark->isEnabled());
    w.file = path;
    window.actExportWiresharkExecute();
    QVERIFY(w.messages.isEmpty());
    std::ifstream in(path.toStdString(), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QVERIFY(file.size() > 24);
    QCOMPARE(Le32(file, 0), 0xA1B2C3D4u);
    QCOMPARE(Le32(file, 20), 252u);
    const std::vector<TPcapRecord> records = PcapRecords(file);
    QCOMPARE(records.size(), std::size_t{3});
    QCOMPARE(records[0].Dissector, std::string("mbrtu"));
    QCOMPARE(records[0].Frame, ModbusRead);
    QCOMPARE(records[1].Dissector, std::string("mbrtu"));
    QCOMPARE(records[1].Frame, ModbusReply);
    QCOMPARE(records[2].Dissector, std::string("data"));
    QCOMPARE(records[2].Frame, TarkalRead);
    // The frames' own times, a second apart.
    QCOMPARE(Le32(file, 24 + 16 + 16 + ModbusRead.size()) - Le32(file, 24), 1u);

    // Cancelled: nothing written, nothing said. Unwritable: said.
    std::filesystem::remove(path.toStdString());
    w.file.clear();
    window.actExportWiresharkExecute();
    QVERIFY(!std::filesystem::exists(path.toStdString()));
    QVERIFY(w.messages.isEmpty());
    w.file = QString::fromStdString((dir.Path() / "missing" / "bus.pcap").string());
    window.actExportWiresharkExecute();
    QCOMPARE(w.messages, QStringList{"Error exporting traffic"});

    // An emptied window has nothing to export.
    window.actDeletePackagesExecute();
    QVERIFY(!window.actExportWireshark->isEnabled());
}

void TTrafficDlgTest::captureThroughAnAccessPoint()
{
    test::TScriptedModule module;
    module.SetValue(0, 0, 1041);
    test::TLoopbackAccessPoint ap(module, false);
    TFakeClock clock(0, Stamp);
    TWindow w;
    TTrafficDlg& window = w.window;
    auto dock = std::make_unique<TTrafficAttachDockDM>(window.Monitor(), clock);
    dock->Attach(ap);
    window.SetAttachDock(std::move(dock));
    const auto exchange = [&ap] {
        TBuffer request;
        request.SetAddress(1);
        PutCrc16(request.Frame, 9);
        uint8_t reply[TBuffer::FrameSize] = {};
        return ap.SendReceive(request.Frame, TBuffer::FrameSize, TBuffer::FrameSize, reply);
    };

    window.actCapture->trigger();  // not permitted yet
    QVERIFY(!window.actCapture->isChecked());
    window.SetCapturePermitted(true);
    QVERIFY(window.actCapture->isEnabled());
    window.actCapture->trigger();
    QVERIFY(window.actCapture->isChecked());
    QVERIFY(window.AttachDock()->Recording());
    QVERIFY(!window.actLoadTraffic->isEnabled());
    QVERIFY(exchange());
    window.FlushRows();
    QCOMPARE(window.ListedRows(), 2);
    QCOMPARE(Cell(window, 1, TTrafficDlg::colDirection), QString("Outcoming"));
    QCOMPARE(Cell(window, 0, TTrafficDlg::colDirection), QString("Incoming"));
    QCOMPARE(window.ItemOfRow(0)->TimeStamp(), Stamp);
    QVERIFY(!window.actSaveTraffic->isEnabled());

    // Escape closes the window and stops the capture with it.
    window.show();
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    QVERIFY(!window.actCapture->isChecked());
    QVERIFY(!window.AttachDock()->Recording());
    QVERIFY(exchange());
    window.FlushRows();
    QCOMPARE(window.ListedRows(), 2);
    QVERIFY(window.actSaveTraffic->isEnabled());

    // A connection that closes stops a running capture and disables it.
    window.actCapture->trigger();
    QVERIFY(window.actCapture->isChecked());
    window.SetCapturePermitted(false);
    QVERIFY(!window.actCapture->isChecked());
    QVERIFY(!window.actCapture->isEnabled());
    QVERIFY(!window.AttachDock()->Recording());
}

void TTrafficDlgTest::languageSwitch()
{
    TWindow w;
    TTrafficDlg& window = w.window;
    Add(window, ModbusRead, 0);
    window.FlushRows();
    window.PackageList->selectRow(0);
    AppLanguage().SetLanguage(lidUkrainian);
    QCOMPARE(window.windowTitle(), QString::fromUtf8("Трафік"));
    QCOMPARE(window.actCapture->text(), QString::fromUtf8("Захоплення"));
    QCOMPARE(window.RightPages->tabText(1), QString::fromUtf8("Контекст пристрою"));
    QCOMPARE(window.PackageList->model()->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("Час"));
    // The tree is rebuilt in the new words; the listed row keeps the words of its time.
    QCOMPARE(window.StructureTree->topLevelItem(1)->text(0), QString::fromUtf8("Function:[ЧИТАННЯ - Запит]"));
    QCOMPARE(Cell(window, 0, TTrafficDlg::colDirection), QString("Outcoming"));
    Add(window, ModbusReply, 1);
    window.FlushRows();
    QCOMPARE(Cell(window, 0, TTrafficDlg::colDirection), QString::fromUtf8("Вхідний"));
    AppLanguage().SetLanguage(lidEnglish);
    QCOMPARE(window.actCapture->text(), QString("Capture"));
}

void TTrafficDlgTest::installedInTheApplication()
{
    test::TTempDir dir("zevo-traffic-app");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    {
        TAdminOptions options;
        options.AccessPoints()->SetAccessPointID(TMainForm::apCom);
        // The line listened to before the restart, as the options file kept it.
        options.TrafficListen()->SetPort("/dev/ttyUSB3");
        options.TrafficListen()->SetBaud(19200);
        options.TrafficListen()->SetParityID(2);
        options.TrafficListen()->SetProtocol(1);
        options.TrafficListen()->SetTimeout(250);
        TFakeClock clock;
        TQtEventPump pump;
        TQtTimerService timers;
        auto dm = std::make_unique<TDm>(options, pump, timers, clock, std::make_unique<TMemorySerialPort>(&clock));
        auto form = std::make_unique<TMainForm>(*dm);
        InstallTrafficWindow(*form, *dm);
        auto* window = qobject_cast<TTrafficDlg*>(form->TrafficWindow());
        QVERIFY(window != nullptr);
        {
            const TListenSettings& offered = window->LastListenSettings;
            QCOMPARE(offered.Port, std::string("/dev/ttyUSB3"));
            QCOMPARE(offered.Baud, 19200u);
            QVERIFY(offered.Parity == TSerialParity::Even);
            QVERIFY(offered.Protocol == TListenProtocol::lpModbus);
            QCOMPARE(offered.TimeoutMs, 250u);
            // A line chosen is kept, also one that does not open: the next try starts from it.
            QStringList messages;
            window->ShowMessage = [&messages](const QString& text) { messages << text; };
            TListenSettings chosen;
            chosen.Port = "/nonexistent/ttyZZ9";
            chosen.Baud = 38400;
            chosen.Protocol = TListenProtocol::lpTarkal;
            QVERIFY(!window->StartListening(chosen));
            QCOMPARE(messages.size(), 1);
            QCOMPARE(options.TrafficListen()->Port(), std::string("/nonexistent/ttyZZ9"));
            QCOMPARE(options.TrafficListen()->Baud(), 38400);
            QCOMPARE(options.TrafficListen()->ParityID(), 0);
            QCOMPARE(options.TrafficListen()->Protocol(), 0);
            QCOMPARE(options.TrafficListen()->Timeout(), 1000);
        }
        // A top-level of its own (a window modal to the main form does not hold it), which neither
        // keeps the application open nor outlives the form.
        QCOMPARE(window->parentWidget(), nullptr);
        QVERIFY(!window->testAttribute(Qt::WA_QuitOnClose));
        const QPointer<TTrafficDlg> guard(window);
        QVERIFY(window->isWindow());
        QVERIFY(!window->isVisible());
        QVERIFY(form->actTraffic->isVisible());
        QVERIFY(window->AttachDock() != nullptr);
        // F2 shows the window and hides it again while the application is active.
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_F2);
        QVERIFY(window->isVisible());
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_F2);
        QVERIFY(!window->isVisible());
        // A module's window is modal to the main form, which blocks the form's shortcut: F2 in it
        // reaches the traffic window all the same. An application-modal dialog blocks the traffic
        // window too, and there F2 leaves it alone.
        for (const Qt::WindowModality modality : {Qt::WindowModal, Qt::ApplicationModal}) {
            QDialog modal(form.get());
            modal.setWindowModality(modality);
            auto* edit = new QLineEdit(&modal);
            modal.show();
            modal.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&modal));
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_F2);
            QCOMPARE(window->isVisible(), modality == Qt::WindowModal);
            modal.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&modal));
            QTest::keyClick(&modal, Qt::Key_F2);
            QVERIFY(!window->isVisible());
        }

        // The serial connection names its port; capture is permitted while it is open.
        form->ConnectionView().SetTrafficCapture(true, "COM3");
        QCOMPARE(window->PortLabel->text(), QString("COM3"));
        QVERIFY(window->actCapture->isEnabled());
        window->actCaptureExecute();
        QVERIFY(window->AttachDock()->Recording());
        // Frames of the serial access point reach the window.
        const uint8_t frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
        dm->ComAccessPoint().NotifyTraffic(frame, sizeof frame, 0);
        dm->UdpAccessPoint().NotifyTraffic(frame, sizeof frame, 1);
        window->FlushRows();
        QCOMPARE(window->ListedRows(), 2);
        form->ConnectionView().SetTrafficCapture(false, "COM3");
        QVERIFY(!window->actCapture->isEnabled());
        QVERIFY(!window->AttachDock()->Recording());
        // A port named by its device path keeps the options' port.
        options.AccessPoints()->ComPortAPOptions()->SetPort(6);
        form->ConnectionView().SetTrafficCapture(true, "/dev/pts/7");
        QCOMPARE(window->PortLabel->text(), QString("COM7"));

        // The emulator's protocol becomes the decoding mode.
        QVERIFY(form->OnEmulatorProtocol);
        form->OnEmulatorProtocol(0);
        QVERIFY(window->AsTarkalBtn->isChecked());
        form->OnEmulatorProtocol(1);
        QVERIFY(window->AsModbusBtn->isChecked());

        form.reset();
        QVERIFY(guard.isNull());
        // The window went with the form and gave the access points their handlers back: the data
        // module's exchange watch, which still hears a request (and nothing reaches the window).
        for (TAccessPoint* ap : {static_cast<TAccessPoint*>(&dm->ComAccessPoint()),
                                 static_cast<TAccessPoint*>(&dm->UdpAccessPoint())}) {
            QVERIFY(ap->OnTraffic);
            dm->ExchangeWatch().Reply();
            const uint8_t request[11] = {5, 0, 1, 0, 9};
            ap->NotifyTraffic(request, sizeof request, tdRequest);
            QVERIFY(!dm->ExchangeWatch().Cause().empty());
        }
    }
    std::filesystem::current_path(previous);
    QCOMPARE(MasterPortOfName("COM1"), std::optional<uint8_t>(0));
    QCOMPARE(MasterPortOfName("COM256"), std::optional<uint8_t>(255));
    for (const char* name : {"COM0", "COM257", "COM", "COM1x", "/dev/ttyS0", "8080"})
        QCOMPARE(MasterPortOfName(name), std::optional<uint8_t>());
}

void TTrafficDlgTest::pairsAndTimesInTheList()
{
    // Through a real access point in both protocols: a request answered (its reply time on its row,
    // the reply naming it), then one never answered, tried twice.
    for (const bool modbus : {false, true}) {
        test::TScriptedModule module;
        module.SetValue(0, 0, 1041);
        module.MapRegister(0, 0, 0);
        test::TLoopbackAccessPoint ap(module, modbus);
        TFakeClock clock(0, Stamp);
        TWindow w;
        TTrafficDlg& window = w.window;
        window.SetMode(modbus ? TTrafficMode::tmModbus : TTrafficMode::tmTarkal);
        auto dock = std::make_unique<TTrafficAttachDockDM>(window.Monitor(), clock);
        dock->Attach(ap);
        window.SetAttachDock(std::move(dock));
        window.SetCapturePermitted(true);
        window.actCapture->trigger();
        const auto exchange = [&ap, modbus]() {
            if (modbus) {
                uint8_t request[8] = {1, 0x03, 0x00, 0x00, 0x00, 0x02};
                PutCrc16(request, 6);
                uint8_t reply[9] = {};
                const TModbusReplyRule rule(request, sizeof request, sizeof reply);
                return ap.SendReceive(request, sizeof request, sizeof reply, reply, rule);
            }
            TBuffer request;
            request.SetAddress(1);
            PutCrc16(request.Frame, 9);
            uint8_t reply[TBuffer::FrameSize] = {};
            const TTarkalReplyRule rule(request.Frame);
            return ap.SendReceive(request.Frame, TBuffer::FrameSize, TBuffer::FrameSize, reply, rule);
        };
        QVERIFY(exchange());
        // The rows are listed before the silent exchange ends: its rows change once listed.
        window.FlushRows();
        module.SetFault(test::TScriptedModule::TFault::Silent);
        QVERIFY(!exchange());
        window.FlushRows();
        QCOMPARE(window.ListedRows(), 4);
        // The loopback takes no time on the fake clock.
        QCOMPARE(Cell(window, 3, TTrafficDlg::colReply), QString("0.0"));
        QCOMPARE(Cell(window, 3, TTrafficDlg::colNote), QString());
        QCOMPARE(Cell(window, 2, TTrafficDlg::colNote), QString("Reply to #0"));
        QCOMPARE(Cell(window, 1, TTrafficDlg::colNote), QString("No reply"));
        QCOMPARE(Cell(window, 0, TTrafficDlg::colNote), QString("No reply"));
        QCOMPARE(Cell(window, 0, TTrafficDlg::colReply), QString());
        // The time of day with its milliseconds.
        QCOMPARE(Cell(window, 0, TTrafficDlg::colTime), QString("10:15:42.250"));
        // In Ukrainian, rows listed afterwards say it in Ukrainian.
        AppLanguage().SetLanguage(lidUkrainian);
        QVERIFY(!exchange());
        window.FlushRows();
        QCOMPARE(Cell(window, 0, TTrafficDlg::colNote), QString::fromUtf8("Немає відповіді"));
        QCOMPARE(window.PackageList->model()->headerData(TTrafficDlg::colReply, Qt::Horizontal).toString(),
                 QString::fromUtf8("Відповідь, мс"));
        module.SetFault(test::TScriptedModule::TFault::None);
        QVERIFY(exchange());
        window.FlushRows();
        QCOMPARE(Cell(window, 0, TTrafficDlg::colNote), QString::fromUtf8("Відповідь на #6"));
        AppLanguage().SetLanguage(lidEnglish);
    }
}

void TTrafficDlgTest::captureButtonShowsItsState()
{
    TWindow w;
    TTrafficDlg& window = w.window;
    QVERIFY(window.CaptureButton != nullptr);
    QCOMPARE(window.CaptureButton->defaultAction(), window.actCapture);
    QVERIFY(window.actCapture->isCheckable());
    // A mark beside the word, not the word alone, and a different mark for each state.
    QCOMPARE(window.CaptureButton->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    const QIcon icon = window.actCapture->icon();
    const QImage off = icon.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off).toImage();
    const QImage on = icon.pixmap(QSize(16, 16), QIcon::Normal, QIcon::On).toImage();
    QVERIFY(!off.isNull() && !on.isNull());
    QVERIFY(off != on);
    window.SetCapturePermitted(true);
    QTest::mouseClick(window.CaptureButton, Qt::LeftButton);
    QVERIFY(window.CaptureButton->isChecked());
    QVERIFY(window.Monitor().Capturing());
    QTest::mouseClick(window.CaptureButton, Qt::LeftButton);
    QVERIFY(!window.CaptureButton->isChecked());
    QVERIFY(!window.Monitor().Capturing());
}

void TTrafficDlgTest::captureStartsWithTheWindowUnlessTurnedOff()
{
    test::TTempDir dir("zevo-traffic-capture");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    {
        TAdminOptions options;
        options.AccessPoints()->SetAccessPointID(TMainForm::apCom);
        QVERIFY(options.TrafficCapture());
        TFakeClock clock;
        TQtEventPump pump;
        TQtTimerService timers;
        auto dm = std::make_unique<TDm>(options, pump, timers, clock, std::make_unique<TMemorySerialPort>(&clock));
        auto form = std::make_unique<TMainForm>(*dm);
        InstallTrafficWindow(*form, *dm);
        auto* window = qobject_cast<TTrafficDlg*>(form->TrafficWindow());
        QVERIFY(window != nullptr);
        form->show();
        const auto pressF2 = [&form] {
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
            QTest::keyClick(form.get(), Qt::Key_F2);
        };

        // No connection: nothing to capture, the window opens all the same.
        pressF2();
        QVERIFY(window->isVisible());
        QVERIFY(!window->Monitor().Capturing());
        // A connection opened while it is up starts the capture.
        form->ConnectionView().SetTrafficCapture(true, "COM3");
        QVERIFY(window->Monitor().Capturing());
        QVERIFY(window->actCapture->isChecked());
        // Closing stops it; opening again (F2 or the menu) starts it again.
        window->close();
        QVERIFY(!window->Monitor().Capturing());
        pressF2();
        QVERIFY(window->isVisible());
        QVERIFY(window->Monitor().Capturing());
        window->close();
        form->actTraffic->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(window->Monitor().Capturing());

        // The user turns it off: remembered in the options, and the next opening leaves it off.
        window->actCapture->trigger();
        QVERIFY(!window->Monitor().Capturing());
        QVERIFY(!options.TrafficCapture());
        window->close();
        pressF2();
        QVERIFY(window->isVisible());
        QVERIFY(!window->Monitor().Capturing());
        // Nor does a connection opened meanwhile start it.
        form->ConnectionView().SetTrafficCapture(false, "COM3");
        form->ConnectionView().SetTrafficCapture(true, "COM3");
        QVERIFY(!window->Monitor().Capturing());
        // Turned on again, it is on at the next opening.
        window->actCapture->trigger();
        QVERIFY(options.TrafficCapture());
        window->close();
        QVERIFY(!window->Monitor().Capturing());
        pressF2();
        QVERIFY(window->Monitor().Capturing());
        window->close();
        form.reset();
    }
    {
        // A window made with the choice off in the options starts with it off.
        TAdminOptions options;
        options.SetTrafficCapture(false);
        TFakeClock clock;
        TQtEventPump pump;
        TQtTimerService timers;
        auto dm = std::make_unique<TDm>(options, pump, timers, clock, std::make_unique<TMemorySerialPort>(&clock));
        auto form = std::make_unique<TMainForm>(*dm);
        InstallTrafficWindow(*form, *dm);
        auto* window = qobject_cast<TTrafficDlg*>(form->TrafficWindow());
        form->ConnectionView().SetTrafficCapture(true, "COM3");
        window->show();
        QVERIFY(!window->Monitor().Capturing());
        window->close();
    }
    std::filesystem::current_path(previous);
}

void TTrafficDlgTest::deviceContextOfTheAddressedModel()
{
    TWindow w;
    TTrafficDlg& window = w.window;
    TFakeClock clock;
    auto dock = std::make_unique<TTrafficAttachDockDM>(window.Monitor(), clock);
    dock->LoadProfiles(test::SourceDir());
    window.SetAttachDock(std::move(dock));
    // A read of the serial number (registers 2-3) of module 1.
    TBytes read = {0x01, 0x03, 0x00, 0x02, 0x00, 0x02, 0, 0};
    PutCrc16(read.data(), 6);
    Add(window, read, 0);
    window.FlushRows();
    window.PackageList->selectRow(0);
    const int all = window.ContextList->rowCount();
    // Every shipped profile may have a register 2: many rows while the module is not known.
    QVERIFY2(all > 3, qPrintable(QString::number(all)));
    window.ModelOfAddress = [](uint8_t address) { return address == 1 ? std::string("ORN-AIK-BUS") : std::string(); };
    window.PackageList->selectRow(0);
    window.ModeChange();
    QCOMPARE(window.ContextList->rowCount(), 1);
    QCOMPARE(window.ContextList->item(0, TTrafficDlg::colDevice)->text(), QString("ORN-AIK-BUS"));
    QVERIFY(window.ContextList->item(0, TTrafficDlg::colAction)->text().contains("Serial", Qt::CaseInsensitive));
}

void TTrafficDlgTest::opensWhollyOnTheScreen()
{
    TWindow w;
    TTrafficDlg& window = w.window;
    const QRect free = window.screen()->availableGeometry();
    // Its own width is wider than the test screen (800 pixels); moved half off it besides.
    QVERIFY(window.width() > free.width());
    window.move(free.right() - 200, free.bottom() - 100);
    window.show();
    const QString where =
        QStringLiteral("%1,%2 %3x%4").arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height());
    // It starts on the screen, and is no wider than the screen, or than its panes need where the
    // screen is narrower still (as this one is: a real screen has room for them).
    QVERIFY2(free.contains(window.geometry().topLeft()), qPrintable(where));
    QVERIFY2(window.width() <= std::max(free.width(), window.minimumSizeHint().width()), qPrintable(where));
    QVERIFY2(window.height() <= std::max(free.height(), window.minimumSizeHint().height()), qPrintable(where));
    QVERIFY(window.HexGrid->isVisible());
    window.hide();
}

QTEST_MAIN(TTrafficDlgTest)
#include "traffic_dlg_test.moc"
