// The traffic monitor's engine: frames decoded into labelled byte ranges, the device context from
// profiles, the clipboard texts, recording files, the package list's rules and the capture hook.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cctype>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "helper/date_time.h"
#include "protocol/buffer.h"
#include "protocol/reply_rules.h"
#include "registry/device_profiles.h"
#include "registry/package_container.h"
#include "registry/traffic_decoder.h"
#include "registry/traffic_serializer.h"
#include "tests/support/loopback_access_point.h"
#include "transport/access_point.h"
#include "tests/support/temp_dir.h"

using namespace zevo;

namespace {

using TBytes = std::vector<uint8_t>;

// One line per node: two spaces per level, the label, then "@first+count".
std::vector<std::string> Flatten(const std::vector<TTrafficNode>& nodes, int depth = 0)
{
    // Builds the lines depth first: each node's line comes before its children's lines, and each
    // child is indented two spaces deeper. A whole tree can then be compared as one vector of
    // strings, so "Data: @5+4" is directly followed by "  AsHex:     0x00000000 @5+4".
    std::vector<std::string> lines;
    for (const TTrafficNode& node : nodes) {
        lines.push_back(std::string(2 * depth, ' ') + node.Label + " @" + std::to_string(node.First) + "+" +
                        std::to_string(node.Count));
        // Each child's lines are moved in right after the parent's line, so sibling subtrees never
        // interleave.
        for (std::string& child : Flatten(node.Children, depth + 1)) lines.push_back(std::move(child));
    }
    return lines;
}

// One row of the decoding table: a name for the generated test, the mode to decode in, the
// direction byte (0 for the requests and 1 for the replies in this table), the raw frame, the
// expected flattened tree and the expected target.
struct TDecodeCase {
    const char* Name;
    TTrafficMode Mode;
    uint8_t Direction;
    TBytes Frame;
    // Lines in Flatten's format, so the label text and the byte range are checked together.
    std::vector<std::string> Tree;
    // Tarkal rows fill the object and property fields, and Modbus rows fill only the register
    // field. An empty brace is the default target, which unknown formats and register-less replies
    // expect.
    TTrafficTarget Target;
};

using TKind = TTrafficTarget::TKind;
// Short names keep the table rows on fewer lines.
constexpr TTrafficMode kTarkal = TTrafficMode::tmTarkal;
constexpr TTrafficMode kModbus = TTrafficMode::tmModbus;

// CRCs below are the Modbus CRC-16 of the bytes before them, low byte first on the wire.
const std::vector<TDecodeCase> kDecodeCases = {
    {"TarkalReadRequest", kTarkal, 0,
     // address 1, read, object 2, property 0x0020, value 0, CRC
     {0x01, 0x00, 0x02, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0xA5, 0x67},
     {"Address:  [0x01] @0+1", "Function:[READ - Request] @1+1", "Object:   [0x02] @2+1",
      "Property: [0x0020] @3+2", "Data: @5+4", "  AsHex:     0x00000000 @5+4", "  AsInteger: 0 @5+4",
      "  AsFloat:   0.000000 @5+4", "Check sum:  [0xA567] @9+2"},
     {TKind::tkTarkal, 2, 0x20, 0}},
    {"TarkalWriteReply", kTarkal, 1,
     // address 5, write, object 3, property 0x010A, value 12.5f, CRC
     {0x05, 0x01, 0x03, 0x01, 0x0A, 0x41, 0x48, 0x00, 0x00, 0xCA, 0x96},
     {"Address:  [0x05] @0+1", "Function[WRITE - Response] @1+1", "Object:   [0x03] @2+1",
      "Property: [0x010A] @3+2", "Data: @5+4", "  AsHex:     0x41480000 @5+4", "  AsInteger: 1095237632 @5+4",
      "  AsFloat:   12.500000 @5+4", "Check sum:  [0xCA96] @9+2"},
     {TKind::tkTarkal, 3, 0x010A, 0}},
    {"TarkalOtherOperationNegativeValue", kTarkal, 1,
     // operation 7, value 0xC0000000 (-2.0f)
     {0x05, 0x07, 0x03, 0x01, 0x0A, 0xC0, 0x00, 0x00, 0x00, 0xE2, 0x96},
     {"Address:  [0x05] @0+1", "Function: /*Function error*/ @1+1", "Object:   [0x03] @2+1",
      "Property: [0x010A] @3+2", "Data: @5+4", "  AsHex:     0xC0000000 @5+4", "  AsInteger: -1073741824 @5+4",
      "  AsFloat:   -2.000000 @5+4", "Check sum:  [0xE296] @9+2"},
     {TKind::tkTarkal, 3, 0x010A, 0}},
    {"TarkalBadChecksumShowsComputedValue", kTarkal, 0,
     {0x01, 0x00, 0x02, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34},
     {"Address:  [0x01] @0+1", "Function:[READ - Request] @1+1", "Object:   [0x02] @2+1",
      "Property: [0x0020] @3+2", "Data: @5+4", "  AsHex:     0x00000000 @5+4", "  AsInteger: 0 @5+4",
      "  AsFloat:   0.000000 @5+4", "Check sum:  [0x1234] -Incorrect [0xA567] @9+2"},
     {TKind::tkTarkal, 2, 0x20, 0}},
    {"TarkalTwelveBytes", kTarkal, 0,
     {0x01, 0x00, 0x02, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0xA5, 0x67, 0x00},
     {"Unknown format @0+12"},
     {}},
    {"TarkalEmpty", kTarkal, 0, {}, {"Unknown format @0+0"}, {}},
    {"ModbusReadRequest", kModbus, 0,
     // address 0x11, function 3, register 0x0100, 2 registers, CRC
     {0x11, 0x03, 0x01, 0x00, 0x00, 0x02, 0xC7, 0x67},
     {"Address:  [0x11] @0+1", "Function:[READ - Request] @1+1", "Initial register:  [0x0100] @2+2",
      "Number of registers:  [2] @4+2", "Check sum:  [0xC767] @6+2"},
     {TKind::tkModbus, 0, 0, 0x0100}},
    {"ModbusReadReply", kModbus, 1,
     // address 0x11, function 3, 4 bytes, 12.5f, CRC
     {0x11, 0x03, 0x04, 0x41, 0x48, 0x00, 0x00, 0x7F, 0xD8},
     {"Address:  [0x11] @0+1", "Function:[READ - Response] @1+1", "Data: @3+4", "  AsHex:     0x41480000 @3+4",
      "  AsInteger: 1095237632 @3+4", "  AsFloat:   12.500000 @3+4", "Check sum:  [0x7FD8] @7+2"},
     {}},
    {"ModbusWriteRequest", kModbus, 0,
     // address 0x11, function 16, register 0x0100, 2 registers, 4 bytes, 12.5f, CRC
     {0x11, 0x10, 0x01, 0x00, 0x00, 0x02, 0x04, 0x41, 0x48, 0x00, 0x00, 0x3E, 0xD5},
     {"Address:  [0x11] @0+1", "Function:[WRITE - Request] @1+1", "Initial register:  [0x0100] @2+2",
      "Number of registers:  [2] @4+2", "Data: @7+4", "  AsHex:     0x41480000 @7+4",
      "  AsInteger: 1095237632 @7+4", "  AsFloat:   12.500000 @7+4", "Check sum:  [0x3ED5] @11+2"},
     {TKind::tkModbus, 0, 0, 0x0100}},
    {"ModbusWriteReply", kModbus, 1,
     {0x11, 0x10, 0x01, 0x00, 0x00, 0x02, 0x42, 0xA4},
     {"Address:  [0x11] @0+1", "Function:[WRITE - Response] @1+1", "Initial register:  [0x0100] @2+2",
      "Number of registers:  [2] @4+2", "Check sum:  [0x42A4] @6+2"},
     {TKind::tkModbus, 0, 0, 0x0100}},
    {"ModbusNineByteReadRequest", kModbus, 0,
     {0x11, 0x03, 0x01, 0x00, 0x00, 0x02, 0x00, 0x26, 0x92},
     {"Address:  [0x11] @0+1", "Unknown format @1+6", "Check sum:  [0x2692] @7+2"},
     {}},
    {"ModbusEightByteReadReply", kModbus, 1,
     {0x11, 0x03, 0x01, 0x00, 0x00, 0x02, 0xC7, 0x67},
     {"Address:  [0x11] @0+1", "Unknown format @1+5", "Check sum:  [0xC767] @6+2"},
     {}},
    {"ModbusException", kModbus, 1,
     // address 0x11, function 3 | 0x80, exception 2 (illegal data address), CRC
     {0x11, 0x83, 0x02, 0xC1, 0x34},
     {"Address:  [0x11] @0+1", "Function:Function error @1+1", "Check sum:  [0xC134] @3+2"},
     {}},
    {"ModbusUnknownFunction", kModbus, 0,
     // function 5 (write single coil) is not spoken here
     {0x11, 0x05, 0x00, 0xAC, 0xFF, 0x00, 0x4E, 0x8B},
     {"Address:  [0x11] @0+1", "Function:Function error @1+1", "Check sum:  [0x4E8B] @6+2"},
     {}},
    {"ModbusBadChecksum", kModbus, 0,
     {0x11, 0x03, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00},
     {"Address:  [0x11] @0+1", "Function:[READ - Request] @1+1", "Initial register:  [0x0100] @2+2",
      "Number of registers:  [2] @4+2", "Check sum:  [0x0000] - Incorrect @6+2"},
     {TKind::tkModbus, 0, 0, 0x0100}},
    // Shorter than address, function and CRC: nothing to read the fields from.
    {"ModbusTooShort", kModbus, 1, {0x11, 0x83, 0x02}, {"Unknown format @0+3"}, {}},
    {"ModbusEmpty", kModbus, 0, {}, {"Unknown format @0+0"}, {}},
};

// An empty fixture that lets the table run as one parameterized suite.
class TrafficDecode : public ::testing::TestWithParam<TDecodeCase> {};

// Checks each frame four ways: the flattened labels and ranges, the target, that every top-level
// range stays inside the frame, and that a top-level node is expanded exactly when it has
// children.
TEST_P(TrafficDecode, LabelsAndByteRanges)
{
    const TDecodeCase& c = GetParam();
    // No texts are passed, so the default words are used, which are the English labels written in
    // the table.
    const TTrafficDecoding d = DecodeTraffic(c.Frame, c.Direction, c.Mode);
    EXPECT_EQ(Flatten(d.Nodes), c.Tree);
    EXPECT_EQ(d.Target, c.Target);
    for (const TTrafficNode& node : d.Nodes) {
        // For the empty frames the only node is "@0+0", and 0 + 0 <= 0 still holds, so even a
        // zero-length frame passes this bound.
        EXPECT_LE(node.First + node.Count, c.Frame.size()) << node.Label;
        // Only top-level nodes are checked; the Data node is the one with children in these cases,
        // so it must be the expanded one.
        EXPECT_EQ(node.Expanded, !node.Children.empty()) << node.Label;
    }
}

// Each generated test takes its name from the case's Name, so the names in kDecodeCases must stay
// unique and use only letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Frames, TrafficDecode, ::testing::ValuesIn(kDecodeCases),
                         [](const ::testing::TestParamInfo<TDecodeCase>& p) { return std::string(p.param.Name); });

// Only the words set in TTrafficTexts change. The fixed prefixes such as "Function:" stay as they
// are, and every field left unset keeps its default word.
TEST(TrafficDecode, WordsComeFromTheTexts)
{
    TTrafficTexts texts;
    texts.Read = "LESEN";
    texts.Request = "Anfrage";
    texts.CheckSum = "Summe";
    texts.Incorrect = "falsch";
    // The same bytes as the ModbusBadChecksum case: the two CRC bytes are zero, so the checksum
    // line has to carry the Incorrect word.
    const TBytes frame{0x11, 0x03, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00};
    const auto lines = Flatten(DecodeTraffic(frame, 0, kModbus, texts).Nodes);
    // lines[1] is the function node, because the address node before it has no children.
    EXPECT_EQ(lines[1], "Function:[LESEN - Anfrage] @1+1");
    // The checksum node is the last top-level node and has no children, so its line is always the
    // last one Flatten returns.
    EXPECT_EQ(lines.back(), "Summe:  [0x0000] - falsch @6+2");
}

// ---- device context ----

class DeviceContextTest : public ::testing::Test {
protected:
    // Rebuilt for each test by SetUp, so the tests never see each other's changes.
    TDeviceList Devices;
    void SetUp() override
    {
        // Two models share object 2 property 0x20; only the second maps registers 0x100..0x101.
        for (const char* model : {"ORN-AI8-Terra", "ORN-AO2-Apex"}) {
            // Add returns a pointer to the new description, which is then filled in place.
            TDeviceDesc* desc = Devices.Add();
            desc->Header.Name = model;
            desc->TarkalMap.Objects.Add({1, "System"})->Properties.Add({"Model", 0});
            // The object name carries the model, so every context row shows which profile produced
            // it.
            desc->TarkalMap.Objects.Add({2, std::string("Channel of ") + model})->Properties.Add({"Range", 0x20});
        }
        // Items(1) is the second model added by the loop, so only that profile gets a Modbus map.
        TAddressSpace* space = Devices.Items(1)->ModbusMap.Spaces.Add("Holding registers");
        // The parameter starts at 0x0100 and has a count of 2, so it covers registers 0x0100 and
        // 0x0101.
        space->Parameters.Add({0x0100, 2, "Channel 1 value"});
    }
};

// A target is matched against every profile in the list, and each profile that holds it gives one
// row of device, object or space name, and property or parameter name, in list order.
TEST_F(DeviceContextTest, RowsPerProfileForTheFrameTarget)
{
    const TBytes tarkal{0x01, 0x00, 0x02, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0xA5, 0x67};
    // The frame is the TarkalReadRequest case, whose target is object 2, property 0x20. Both
    // models define that pair, so there are two rows.
    EXPECT_EQ(DeviceContext(Devices, DecodeTraffic(tarkal, 0, kTarkal).Target),
              (std::vector<TDeviceContextRow>{{"ORN-AI8-Terra", "Channel of ORN-AI8-Terra", "Range"},
                                              {"ORN-AO2-Apex", "Channel of ORN-AO2-Apex", "Range"}}));
    // A register inside the parameter's range, not only its first one.
    const TBytes modbus{0x11, 0x10, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00};
    // Only the second model has a Modbus map, so it gives the only row, named after its space and
    // parameter.
    EXPECT_EQ(DeviceContext(Devices, DecodeTraffic(modbus, 1, kModbus).Target),
              (std::vector<TDeviceContextRow>{{"ORN-AO2-Apex", "Holding registers", "Channel 1 value"}}));
}

TEST_F(DeviceContextTest, NothingForUnknownOrUnaddressedFrames)
{
    // No profile has an object 9, so even a property that exists elsewhere gives no row.
    EXPECT_TRUE(DeviceContext(Devices, {TKind::tkTarkal, 9, 0x20, 0}).empty());
    // 0x0102 is one past the parameter's last register, since 0x0100 + 2 - 1 = 0x0101, so the
    // range check excludes it.
    EXPECT_TRUE(DeviceContext(Devices, {TKind::tkModbus, 0, 0, 0x0102}).empty());
    const TBytes reply{0x11, 0x03, 0x04, 0x41, 0x48, 0x00, 0x00, 0x7F, 0xD8};
    // This is the ModbusReadReply frame, whose target is the default one because the reply names
    // no register, so there is nothing to look up.
    EXPECT_TRUE(DeviceContext(Devices, DecodeTraffic(reply, 1, kModbus).Target).empty());
}

// ---- clipboard ----

TEST(TrafficClipboard, TextsByteForByte)
{
    // PackagesClipboardText writes each byte as two uppercase hex digits followed by a space, and
    // ends each frame with CRLF. An empty list gives an empty string.
    const TBytes first{0x01, 0xAB, 0x0F};
    const TBytes second{0xFF};
    EXPECT_EQ(PackagesClipboardText({first, second}), "01 AB 0F \r\nFF \r\n");
    EXPECT_EQ(PackagesClipboardText({}), "");
    // One tab-indented assignment per byte, indexed from 0, with the byte written with a "$"
    // prefix. Every line ends with CRLF.
    EXPECT_EQ(DelphiArrayText(first), "\tPackage[0] := $01;\r\n\tPackage[1] := $AB;\r\n\tPackage[2] := $0F;\r\n");
    // The C variant puts "c_" before the array name and writes the byte with a "0x" prefix, in the
    // same line layout.
    EXPECT_EQ(CArrayText(second), "\tc_Package[0] := 0xFF;\r\n");
    // The second argument replaces the array name. TrafficPackageWord's argument picks that word,
    // and the arguments 9 and 7 both give "Package".
    EXPECT_EQ(DelphiArrayText(second, TrafficPackageWord(34)), "\tПакет[0] := $FF;\r\n");
    EXPECT_EQ(CArrayText(second, TrafficPackageWord(25)), "\tc_Пакет[0] := 0xFF;\r\n");
    EXPECT_EQ(TrafficPackageWord(9), "Package");
    EXPECT_EQ(TrafficPackageWord(7), "Package");
}

// ---- files ----

const TBytes kRequest{0x01, 0x00, 0x02, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0xA5, 0x67};
const TBytes kReply{0x01, 0x00, 0x02, 0x00, 0x20, 0x00, 0x00, 0x00, 0x07, 0xE4, 0xA5};

// The exact document SaveToText writes: an XML declaration, the master port and the protocol
// number, then one package element per frame in container order.
TEST(TrafficFile, SavedDocument)
{
    TPackageContainer container;
    // The 600 ms part of this stamp is dropped; the file writes whole seconds only.
    container.Add(0, kRequest.data(), static_cast<uint16_t>(kRequest.size()),
                  EncodeDateTime(2025, 3, 14, 10, 15, 42, 600));
    // Only the first 2 bytes of kReply are stored, so the second package's data is "0100". The
    // data element is the stored bytes in hex, not a whole frame.
    container.Add(1, kReply.data(), 2, EncodeDateTime(2025, 3, 14, 10, 15, 43, 0));
    // The port argument 2 is written as is, and the Tarkal mode is written as protocol 0.
    EXPECT_EQ(TTrafficSerializer::SaveToText(container, kTarkal, 2),
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
              "<traffic>\n"
              "  <master_port>2</master_port>\n"
              "  <protocol>0</protocol>\n"
              "  <package>\n"
              "    <time_stamp>2025-03-14 10:15:42</time_stamp>\n"
              "    <port>0</port>\n"
              "    <data>010002002000000000A567</data>\n"
              "  </package>\n"
              "  <package>\n"
              "    <time_stamp>2025-03-14 10:15:43</time_stamp>\n"
              "    <port>1</port>\n"
              "    <data>0100</data>\n"
              "  </package>\n"
              "</traffic>\n");
}

TEST(TrafficFile, SaveAndLoadBack)
{
    test::TTempDir dir;
    // Saving goes to a real file inside a temporary directory.
    const std::string path = (dir.Path() / "traffic.xml").string();
    TTrafficMonitor saved;
    saved.SetMode(kTarkal);
    // The master port is kept as a number: 4 loads back shown as "COM5", one more than the number.
    saved.SetMasterPort(4);
    const TDateTime t0 = EncodeDateTime(2025, 3, 14, 10, 15, 42, 600);
    const TDateTime t1 = EncodeDateTime(2025, 3, 14, 23, 59, 59, 999);
    saved.AddFrame(0, kRequest.data(), static_cast<uint16_t>(kRequest.size()), t0);
    saved.AddFrame(1, kReply.data(), static_cast<uint16_t>(kReply.size()), t1);
    ASSERT_TRUE(saved.Save(path));

    TTrafficMonitor loaded;
    std::vector<TTrafficRow> rows;
    // Load reports each loaded frame through OnRowAdded, so rows ends up with one entry per
    // package, in file order.
    loaded.OnRowAdded = [&](const TTrafficRow& row, TContainerItem*) { rows.push_back(row); };
    std::string why;
    // On failure Load puts its reason in why, and the assertion prints it.
    ASSERT_TRUE(loaded.Load(path, &why)) << why;
    EXPECT_EQ(loaded.Mode(), kTarkal);
    EXPECT_EQ(loaded.PortLabel(), "COM5");
    ASSERT_EQ(loaded.Container().Count(), 2);
    ASSERT_EQ(rows.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const TContainerItem& a = *saved.Container().Items(i);
        const TContainerItem& b = *loaded.Container().Items(i);
        // The loaded frame must hold the same bytes in the same order as the saved one.
        EXPECT_EQ(TBytes(b.Data().begin(), b.Data().end()), TBytes(a.Data().begin(), a.Data().end()));
        EXPECT_EQ(b.Direction(), a.Direction());
        // Kept to the second: never later than the original, less than a second earlier.
        EXPECT_LE(b.TimeStamp(), a.TimeStamp());
        // 1.0 / 86400 is one second in TDateTime's day units. Together with the check above, this
        // bounds the loss to the dropped milliseconds; t1, at 999 ms, is the case closest to a
        // whole second.
        EXPECT_GT(b.TimeStamp(), a.TimeStamp() - 1.0 / 86400);
        // The file keeps whole seconds, so the loaded list shows no fraction of one.
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].Stamp, TrafficTimeText(a.TimeStamp()));
        // substr(11) drops the 11 characters of the "YYYY-MM-DD " prefix and leaves "HH:MM:SS".
        // The list's Time column adds ".000" because the milliseconds were not kept in the file.
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].Time, TrafficTimeText(a.TimeStamp()).substr(11) + ".000");
    }
    // The top row is the newest frame.
    EXPECT_EQ(loaded.ItemOfRow(0), loaded.Container().Items(1));
    // rows is in the order the callback was called, so rows[1] is the second frame, with direction
    // 1. Direction 0 shows as "Outcoming", spelt as the code spells it.
    EXPECT_EQ(rows[1].Direction, "Incoming");
    EXPECT_EQ(rows[0].Direction, "Outcoming");
}

// A save that cannot finish (here the disk "fills": the process may write no more than a few bytes
// to a file) must leave the recording already at that name whole, name the cause and leave no
// scratch file behind; and a save that can finish replaces it.
TEST(TrafficFile, AFailedSaveKeepsTheOldRecording)
{
    test::TTempDir dir;
    // The same name is used for the first save, the failed save and the final save, so each save
    // meets an existing file.
    const std::string path = (dir.Path() / "traffic.xml").string();
    TTrafficMonitor old;
    old.SetMode(kModbus);
    old.AddFrame(0, kRequest.data(), static_cast<uint16_t>(kRequest.size()), EncodeDateTime(2025, 3, 14, 10, 0, 0, 0));
    ASSERT_TRUE(old.Save(path));
    // The expected content of the file that must survive. The port 0 here must match old's master
    // port, which old never sets, or the comparison cannot hold.
    const std::string before = TTrafficSerializer::SaveToText(old.Container(), kModbus, 0);

    TTrafficMonitor bigger;
    bigger.SetMode(kModbus);
    // Fifty frames make the document far larger than the 64-byte limit set below. The direction
    // alternates, and each frame is stamped one second later than the one before.
    for (int i = 0; i < 50; ++i)
        bigger.AddFrame(i % 2, kRequest.data(), static_cast<uint16_t>(kRequest.size()),
                        EncodeDateTime(2025, 3, 14, 11, 0, i, 0));

    std::string why;
    bool saved = true;
    {
        // The current file-size limits are read first, so that they can be restored.
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit kept = limit;
        // Only the soft limit is lowered; the hard limit stays as it was, which is what lets
        // setrlimit restore the old value later.
        limit.rlim_cur = 64;
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. When the
        // signal is ignored, the write instead fails with EFBIG and Save sees the error.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        saved = bigger.Save(path, &why);
        ::setrlimit(RLIMIT_FSIZE, &kept);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_FALSE(saved);
    // The reason must name the file being written and the phrase "too large", which is what the
    // EFBIG error text contains.
    EXPECT_NE(why.find(path), std::string::npos) << why;
    EXPECT_NE(why.find("too large"), std::string::npos) << why;

    // Reads the whole file as raw bytes, so the comparison is exact.
    const auto content = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(content(), before);
    // Lists the names in the directory. Only "traffic.xml" means no scratch file was left beside
    // it.
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
        return names;
    };
    EXPECT_EQ(entries(), std::vector<std::string>{"traffic.xml"});

    // With the limit restored, the same save succeeds and the file now holds the larger recording.
    ASSERT_TRUE(bigger.Save(path, &why)) << why;
    EXPECT_EQ(content(), TTrafficSerializer::SaveToText(bigger.Container(), kModbus, 0));
    EXPECT_EQ(entries(), std::vector<std::string>{"traffic.xml"});
}

// Each bad package is placed between a good package and one whose port is "yes". Loading still
// succeeds: the bad package is dropped and the other two are kept, in order.
TEST(TrafficFile, PackagesWithoutProperDataAreSkipped)
{
    struct Case {
        const char* Name;
        const char* Package;
    };
    const Case cases[] = {
        {"odd length", "<package><time_stamp>2025-01-02 03:04:05</time_stamp><port>1</port><data>ABC</data></package>"},
        {"empty data", "<package><port>1</port><data></data></package>"},
        {"no data", "<package><port>1</port></package>"},
        {"not hex", "<package><port>1</port><data>0G</data></package>"},
    };
    for (const Case& c : cases) {
        // The first package's data is "0a0B", mixed case, and it must load as 0x0A 0x0B, so hex
        // digits are read in either case.
        const std::string text = std::string("<traffic><master_port>0</master_port><protocol>1</protocol>") +
                                  "<package><time_stamp>2025-01-02 03:04:05</time_stamp><port>1</port><data>0a0B</data></package>" +
                                  c.Package +
                                  "<package><time_stamp>2025-01-02 03:04:06</time_stamp><port>yes</port><data>FF</data></package>"
                                  "</traffic>";
        TPackageContainer container;
        // Mode and port start at values other than the document's, so the checks below show that
        // LoadFromText overwrites them: protocol 1 gives Modbus, and master_port 0 gives 0.
        TTrafficMode mode = kTarkal;
        uint8_t port = 9;
        // true even though a package was skipped: a bad package costs only itself.
        ASSERT_TRUE(TTrafficSerializer::LoadFromText(text, container, mode, port)) << c.Name;
        EXPECT_EQ(mode, kModbus);
        EXPECT_EQ(port, 0);
        ASSERT_EQ(container.Count(), 2) << c.Name;
        EXPECT_EQ(TBytes(container.Items(0)->Data().begin(), container.Items(0)->Data().end()), (TBytes{0x0A, 0x0B}));
        EXPECT_EQ(container.Items(0)->Direction(), 1);
        // Anything but "1" is a request.
        EXPECT_EQ(container.Items(1)->Direction(), 0);
    }
}

TEST(TrafficFile, MissingTimeStampTakesTheClock)
{
    test::TTempDir dir;
    const std::string text = "<traffic><master_port>0</master_port><protocol>0</protocol>"
                             "<package><port>0</port><data>01</data></package></traffic>";
    // The fake clock's Now is the stamp expected for a package that has no time_stamp.
    TFakeClock clock(0, 45000.25);
    TPackageContainer container;
    TTrafficMode mode = kModbus;
    uint8_t port = 0;
    ASSERT_TRUE(TTrafficSerializer::LoadFromText(text, container, mode, port, clock));
    ASSERT_EQ(container.Count(), 1);
    // The missing stamp is taken from the clock passed in, not from the system clock.
    EXPECT_EQ(container.Items(0)->TimeStamp(), clock.Now());
}

// Each text must fail with a reason. Kept is the number of packages already stored when reading
// stopped; nothing is removed on failure.
TEST(TrafficFile, FailuresKeepWhatWasRead)
{
    struct Case {
        const char* Name;
        const char* Text;
        int Kept;
    };
    // Protocol 2 fails while 0 and 1 load elsewhere, and master_port 256 fails because it does not
    // fit in a byte.
    const Case cases[] = {
        {"not XML", "<traffic>", 0},
        {"other document", "<profile><protocol>0</protocol></profile>", 0},
        {"no protocol", "<traffic><master_port>0</master_port></traffic>", 0},
        {"unknown protocol", "<traffic><master_port>0</master_port><protocol>2</protocol></traffic>", 0},
        {"port beyond a byte", "<traffic><master_port>256</master_port><protocol>0</protocol></traffic>", 0},
        {"bad time stamp",
         "<traffic><master_port>0</master_port><protocol>0</protocol>"
         "<package><time_stamp>2025-01-02 03:04:05</time_stamp><data>01</data></package>"
         "<package><time_stamp>2025-02-30 03:04:05</time_stamp><data>02</data></package>"
         "<package><time_stamp>2025-01-02 03:04:07</time_stamp><data>03</data></package></traffic>",
         1},
    };
    for (const Case& c : cases) {
        TPackageContainer container;
        TTrafficMode mode = kModbus;
        uint8_t port = 0;
        std::string why;
        // SystemClock() is passed only to reach the parameter that takes why.
        EXPECT_FALSE(TTrafficSerializer::LoadFromText(c.Text, container, mode, port, SystemClock(), &why)) << c.Name;
        EXPECT_FALSE(why.empty()) << c.Name;
        EXPECT_EQ(container.Count(), c.Kept) << c.Name;
    }
    TTrafficMonitor monitor;
    // A path that cannot be opened makes Load return false.
    EXPECT_FALSE(monitor.Load("/nonexistent/traffic.xml"));
}

TEST(TrafficFile, TimeText)
{
    TDateTime value = 0;
    // Only the form "YYYY-MM-DD HH:MM:SS" parses, and TrafficTimeText writes the same form back.
    ASSERT_TRUE(ParseTrafficTime("1999-12-31 23:59:58", value));
    EXPECT_EQ(value, EncodeDateTime(1999, 12, 31, 23, 59, 58, 0));
    EXPECT_EQ(TrafficTimeText(value), "1999-12-31 23:59:58");
    // Rejected: empty text, a date alone, hour 24, month 13, a 'T' separator, a non-digit and a
    // leading space.
    for (const char* bad : {"", "1999-12-31", "1999-12-31 24:00:00", "1999-13-01 00:00:00", "1999-12-31T23:59:58",
                            "1999-12-31 23:59:5x", " 1999-12-31 23:59:58"})
        EXPECT_FALSE(ParseTrafficTime(bad, value)) << bad;
}

// ---- the package list ----

TEST(TrafficList, RowsNumberedNewestOnTopWithNotesOfTheirMode)
{
    TTrafficMonitor monitor;
    std::vector<TTrafficRow> rows;
    monitor.OnRowAdded = [&](const TTrafficRow& row, TContainerItem*) { rows.push_back(row); };
    // A 12-byte frame, one byte longer than a Tarkal frame.
    TBytes twelve = kRequest;
    twelve.push_back(0);
    TBytes badCrc = kRequest;
    // Flips the lowest bit of the last CRC byte, so the stored checksum no longer matches the
    // bytes before it.
    badCrc[10] ^= 1;
    monitor.SetMode(kTarkal);
    for (const TBytes* frame : std::vector<const TBytes*>{&kRequest, &twelve, &badCrc})
        monitor.AddFrame(1, frame->data(), static_cast<uint16_t>(frame->size()), 46000.5);
    monitor.SetMode(kModbus);
    // The same 12-byte frame in Modbus mode gets no note (rows[3]): each row's note follows the
    // mode in force when the frame was added.
    monitor.AddFrame(0, twelve.data(), static_cast<uint16_t>(twelve.size()), 46000.5);

    ASSERT_EQ(rows.size(), 4u);
    // Number is the zero-based row count as text, and Bytes is the frame length as text.
    EXPECT_EQ(rows[0].Number, "0");
    EXPECT_EQ(rows[3].Number, "3");
    EXPECT_EQ(rows[1].Bytes, "12");
    EXPECT_EQ(rows[0].Note, "");
    // In Tarkal mode both a wrong length and a wrong checksum give "Package is corrupted".
    EXPECT_EQ(rows[1].Note, "Package is corrupted");
    EXPECT_EQ(rows[2].Note, "Package is corrupted");
    EXPECT_EQ(rows[3].Note, "");
    EXPECT_EQ(monitor.RowCounter(), 4);
    // Rows count from the newest item: with 4 items, row r is item 3 - r. Row 4 is past the end
    // and gives nullptr, and RowOfItem(1) is 4 - 1 - 1 = 2.
    EXPECT_EQ(monitor.ItemOfRow(0), monitor.Container().Items(3));
    EXPECT_EQ(monitor.ItemOfRow(3), monitor.Container().Items(0));
    EXPECT_EQ(monitor.ItemOfRow(4), nullptr);
    EXPECT_EQ(monitor.RowOfItem(1), 2);
}

// A stray reply (a frame that answered another request, dropped by the master) and a foreign
// datagram (from another sender than the gateway, never read) are listed as incoming with their
// own notes in either mode, decode as replies, and keep their marks through a file whose port
// field still says "reply" to readers that know no more.
TEST(TrafficList, StrayReplyIsNotedAndKeptThroughAFile)
{
    struct TCase {
        uint8_t Direction;
        const char* Note;
        const char* Mark;
    };
    // The cases cover the two incoming kinds that are not plain replies, each with the note its
    // rows should get and the element its package should get in a file.
    for (const TCase& c : {TCase{tdStrayReply, "Stray reply", "<stray>1</stray>"},
                           TCase{tdForeign, "Foreign sender", "<foreign>1</foreign>"}}) {
        SCOPED_TRACE(c.Note);
        test::TTempDir dir;
        const std::string path = (dir.Path() / "stray.xml").string();
        TTrafficMonitor monitor;
        std::vector<TTrafficRow> rows;
        monitor.OnRowAdded = [&](const TTrafficRow& row, TContainerItem*) { rows.push_back(row); };
        for (TTrafficMode mode : {kTarkal, kModbus}) {
            monitor.SetMode(mode);
            // In each mode the special frame comes first and a plain reply second, so rows 0 and 2
            // are special and rows 1 and 3 are plain.
            monitor.AddFrame(c.Direction, kReply.data(), static_cast<uint16_t>(kReply.size()), 46000.5);
            monitor.AddFrame(tdReply, kReply.data(), static_cast<uint16_t>(kReply.size()), 46000.5);
        }
        ASSERT_EQ(rows.size(), 4u);
        for (size_t i : {0u, 2u}) {
            EXPECT_EQ(rows[i].Note, c.Note);
            EXPECT_EQ(rows[i].Direction, "Incoming");
            EXPECT_EQ(rows[i + 1].Note, "");
        }
        // The direction changes the note only: both decodings must produce the same labels.
        const TTrafficDecoding stray = DecodeTraffic(kReply, c.Direction, kTarkal);
        const TTrafficDecoding reply = DecodeTraffic(kReply, tdReply, kTarkal);
        ASSERT_EQ(stray.Nodes.size(), reply.Nodes.size());
        for (size_t i = 0; i < stray.Nodes.size(); ++i) EXPECT_EQ(stray.Nodes[i].Label, reply.Nodes[i].Label);

        ASSERT_TRUE(monitor.Save(path));
        // The text written for the same container, used to look at its fields directly.
        const std::string text = TTrafficSerializer::SaveToText(monitor.Container(), kModbus, 0);
        // Neither 2 nor 3 appears as a port value, and the mark element carries the kind instead.
        EXPECT_EQ(text.find("<port>2</port>"), std::string::npos) << text;
        EXPECT_EQ(text.find("<port>3</port>"), std::string::npos) << text;
        EXPECT_NE(text.find(c.Mark), std::string::npos) << text;
        TTrafficMonitor loaded;
        ASSERT_TRUE(loaded.Load(path));
        ASSERT_EQ(loaded.Container().Count(), 4);
        // Load reads the mark back into the direction, so the first item returns as the special
        // kind and the second as a plain reply.
        EXPECT_EQ(loaded.Container().Items(0)->Direction(), c.Direction);
        EXPECT_EQ(loaded.Container().Items(1)->Direction(), tdReply);
    }
}

TEST(TrafficList, TheFrameAfterAFullListStartsAFreshOne)
{
    TTrafficMonitor monitor;
    int cleared = 0;
    TTrafficRow last;
    TContainerItem* lastItem = nullptr;
    monitor.OnCleared = [&] { ++cleared; };
    monitor.OnRowAdded = [&](const TTrafficRow& row, TContainerItem* item) {
        last = row;
        lastItem = item;
    };
    // Exactly RowLimit frames fit with no clearing; the checks below show that the limit is 2000.
    for (int i = 0; i < TTrafficMonitor::RowLimit; ++i) {
        // The byte value wraps past 255, but only the count matters here.
        const uint8_t byte = static_cast<uint8_t>(i);
        monitor.AddFrame(0, &byte, 1, 46000.5);
    }
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(monitor.Container().Count(), 2000);
    EXPECT_EQ(monitor.RowCounter(), 2000);
    EXPECT_EQ(last.Number, "1999");

    const uint8_t newest = 0xEE;
    // The frame after a full list fires OnCleared once, and then it alone is listed as row "0" of
    // a fresh list.
    monitor.AddFrame(1, &newest, 1, 46000.75);
    EXPECT_EQ(cleared, 1);
    ASSERT_EQ(monitor.Container().Count(), 1);
    // The item passed to OnRowAdded is the item stored in the container, not a copy.
    EXPECT_EQ(monitor.Container().Items(0), lastItem);
    EXPECT_EQ(lastItem->Data()[0], 0xEE);
    EXPECT_EQ(lastItem->TimeStamp(), 46000.75);
    EXPECT_EQ(last.Number, "0");
    EXPECT_EQ(monitor.RowCounter(), 1);
}

TEST(TrafficList, DeleteAndActionStates)
{
    TTrafficMonitor monitor;
    // With an empty list, saving and deleting are disabled and loading is enabled.
    EXPECT_FALSE(monitor.SaveEnabled());
    EXPECT_FALSE(monitor.DeleteEnabled());
    EXPECT_TRUE(monitor.LoadEnabled());
    monitor.AddFrame(0, kRequest.data(), 11, 46000.5);
    EXPECT_TRUE(monitor.SaveEnabled());
    EXPECT_TRUE(monitor.DeleteEnabled());
    int cleared = 0;
    monitor.OnCleared = [&] { ++cleared; };
    // Clear fires OnCleared, empties the container and resets the row counter to 0.
    monitor.Clear();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(monitor.Container().Count(), 0);
    EXPECT_EQ(monitor.RowCounter(), 0);
    EXPECT_FALSE(monitor.DeleteEnabled());
    // A monitor whose master port was never set shows "COM1".
    EXPECT_EQ(monitor.PortLabel(), "COM1");
}

// ---- capture ----

class TrafficCaptureTest : public ::testing::Test {
protected:
    test::TScriptedModule Module;
    // The bool is the one TTimedLoopback passes on as modbus, so false gives Tarkal framing here.
    test::TLoopbackAccessPoint AP{Module, false};
    TFakeClock Clock{0, 46000.5};
    TTrafficMonitor Monitor;

    void SetUp() override { Module.SetValue(0, 0, 1041); }
    // Sends one Tarkal request to address 1 for object 0, property 0 and returns whether a reply
    // came. PutCrc16 puts the CRC of the first 9 bytes after them, filling the 11-byte frame.
    bool Exchange()
    {
        TBuffer request;
        request.SetAddress(1);
        request.SetObjectNumber(0);
        request.SetPropertyNumber(0);
        PutCrc16(request.Frame, 9);
        uint8_t reply[TBuffer::FrameSize] = {};
        // The reply length asked for is a whole frame, which is why the recorded reply is 11 bytes
        // long.
        return AP.SendReceive(request.Frame, TBuffer::FrameSize, TBuffer::FrameSize, reply);
    }
};

TEST_F(TrafficCaptureTest, RecordsBothDirectionsOnlyWhileCapturing)
{
    int earlier = 0;
    // The handler set before Attach counts every frame, to show that the capture keeps it working.
    AP.OnTraffic = [&](const uint8_t*, uint16_t, uint8_t) { ++earlier; };
    TTrafficCapture capture(Monitor, Clock);
    // Attach is called after OnTraffic is set, so the capture hooks in with the earlier handler
    // already on the access point.
    capture.Attach(AP);

    // Attached but not capturing: the exchange happens, and nothing is recorded.
    ASSERT_TRUE(Exchange());
    EXPECT_EQ(Monitor.Container().Count(), 0);
    // Not permitted before a connection opens its access point.
    Monitor.ExecuteCapture();
    EXPECT_FALSE(Monitor.Capturing());
    EXPECT_FALSE(Monitor.CaptureEnabled());

    Monitor.SetCapturePermitted(true);
    // Once capture is permitted, ExecuteCapture turns it on, and each later call flips it.
    Monitor.ExecuteCapture();
    EXPECT_TRUE(capture.Recording());
    // Loading is locked while a capture is running.
    EXPECT_FALSE(Monitor.LoadEnabled());
    Clock.Advance(1000);
    ASSERT_TRUE(Exchange());
    ASSERT_EQ(Monitor.Container().Count(), 2);
    EXPECT_EQ(Monitor.Container().Items(0)->Direction(), 0);
    EXPECT_EQ(Monitor.Container().Items(1)->Direction(), 1);
    EXPECT_EQ(Monitor.Container().Items(1)->Length(), 11);
    // The request is stamped with the clock's Now at the time of the exchange, here 1000 after the
    // start.
    EXPECT_EQ(Monitor.Container().Items(0)->TimeStamp(), Clock.Now());
    // Saving is also locked until the capture stops.
    EXPECT_FALSE(Monitor.SaveEnabled());
    // The handler the access point had goes on working.
    EXPECT_EQ(earlier, 4);

    // The second call turns the capture off and unlocks saving.
    Monitor.ExecuteCapture();
    EXPECT_FALSE(capture.Recording());
    EXPECT_TRUE(Monitor.SaveEnabled());
    ASSERT_TRUE(Exchange());
    // An exchange after stopping adds nothing; the count stays at the two frames recorded earlier.
    EXPECT_EQ(Monitor.Container().Count(), 2);

    capture.Detach(AP);
    ASSERT_TRUE(Exchange());
    // Detach leaves the earlier handler in place: four exchanges in all, with two frames each,
    // make 8.
    EXPECT_EQ(earlier, 8);
}

TEST_F(TrafficCaptureTest, ClosingOrDisconnectingStopsTheCapture)
{
    TTrafficCapture capture(Monitor, Clock);
    capture.Attach(AP);
    Monitor.SetCapturePermitted(true);
    Monitor.ExecuteCapture();
    // Close stops a running capture.
    Monitor.Close();
    EXPECT_FALSE(Monitor.Capturing());
    EXPECT_FALSE(capture.Recording());

    // After Close this call may turn the capture on again, so withdrawing the permission must turn
    // it off.
    Monitor.ExecuteCapture();
    // Without this the capture would stay checked behind a disabled action, and saving and loading
    // would stay locked.
    Monitor.SetCapturePermitted(false);
    EXPECT_FALSE(Monitor.Capturing());
    EXPECT_FALSE(capture.Recording());
    EXPECT_TRUE(Monitor.LoadEnabled());
    // Neither capture state records anything, so the container stays empty.
    ASSERT_TRUE(Exchange());
    EXPECT_EQ(Monitor.Container().Count(), 0);
}

TEST_F(TrafficCaptureTest, ShownFrameDecodedWithProfileContext)
{
    test::TTempDir dir;
    // The profile is written under "DB/DevicesXMLProfiles" inside the directory, and LoadProfiles
    // is given the directory's root.
    dir.Write("DB/DevicesXMLProfiles/a.xml",
              "<profile><device><name>ORN-TEST</name></device><protocols><protocol><name>Tarkal</name>"
              "<objects><object><name>System</name><id>0</id><properties><property><name>Model word</name>"
              "<id>0</id></property></properties></object></objects></protocol></protocols></profile>");
    TTrafficCapture capture(Monitor, Clock);
    ASSERT_TRUE(capture.LoadProfiles(dir.Path().string()));
    capture.Attach(AP);
    Monitor.SetMode(kTarkal);
    Monitor.SetCapturePermitted(true);
    Monitor.ExecuteCapture();
    ASSERT_TRUE(Exchange());
    // Row 0 is the newest frame, the reply. Decode gives its nodes and the context from the loaded
    // profiles.
    const TTrafficView view = Monitor.Decode(*Monitor.ItemOfRow(0));
    EXPECT_EQ(view.Nodes[1].Label, "Function:[READ - Response]");
    // The reply's object 0, property 0 match the profile's only object and property.
    EXPECT_EQ(view.Context, (std::vector<TDeviceContextRow>{{"ORN-TEST", "System", "Model word"}}));
}

}  // namespace

// ---- exchanges: each request paired with its reply or named failure ----

namespace {

// A loopback access point whose every attempt takes its time on the fake clock, so that reply
// times are known.
class TTimedLoopback final : public TAccessPoint {
public:
    // Wraps a loopback access point and passes it the module and the framing flag unchanged.
    TTimedLoopback(test::TScriptedModule& module, bool modbus, TFakeClock& clock)
        : FInner(module, modbus), FClock(clock)
    {
    }
    // Each attempt first advances the clock by AttemptMs and then delegates, so a reply's time
    // equals AttemptMs; that is where "12.0" in the table comes from.
    bool Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply) override
    {
        FClock.Advance(AttemptMs);
        return FInner.Transfer(request, requestLength, replyLength, reply);
    }
    // Fixed stubs: the timeout is ignored, a constant 50 is reported and the link is always open.
    void SetTimeout(int) override {}
    int GetTimeout() override { return 50; }
    bool IsOpen() override { return true; }

    // Milliseconds added to the fake clock per attempt.
    uint64_t AttemptMs = 12;

private:
    test::TLoopbackAccessPoint FInner;
    TFakeClock& FClock;
};

// One scripted exchange: the framing, the fault the module injects, and the note and reply-time
// text expected for each recorded row.
struct TPairingCase {
    const char* Name;
    bool Modbus;
    test::TScriptedModule::TFault Fault;
    // Notes, oldest row first, and the reply-time column of each row.
    std::vector<std::string> Notes;
    // Reply time, as text, for each row. It is empty for replies and for requests that got no
    // reply.
    std::vector<std::string> ReplyMs;
};

using TFault = test::TScriptedModule::TFault;

// Answered exchanges record one request and one reply. A bad checksum records two attempts, and
// each attempt's request and reply name each other by row number.
const std::vector<TPairingCase> kPairingCases = {
    {"TarkalAnswered", false, TFault::None, {"", "Reply to #0"}, {"12.0", ""}},
    {"ModbusAnswered", true, TFault::None, {"", "Reply to #0"}, {"12.0", ""}},
    // Two tries, neither answered: each request names its own failure.
    {"TarkalSilent", false, TFault::Silent, {"No reply", "No reply"}, {"", ""}},
    {"ModbusSilent", true, TFault::Silent, {"No reply", "No reply"}, {"", ""}},
    // A damaged reply is paired with its request and both say what was wrong; in Tarkal mode the
    // reply is already called corrupted.
    {"TarkalBadChecksum", false, TFault::BadCrc,
     {"Bad checksum", "Package is corrupted; Reply to #0", "Bad checksum", "Package is corrupted; Reply to #2"},
     {"12.0", "", "12.0", ""}},
    {"ModbusBadChecksum", true, TFault::BadCrc,
     {"Bad checksum", "Reply to #0; Bad checksum", "Bad checksum", "Reply to #2; Bad checksum"},
     {"12.0", "", "12.0", ""}},
};

class TrafficPairing : public ::testing::TestWithParam<TPairingCase> {};

}  // namespace

TEST_P(TrafficPairing, EachRequestGetsItsReplyOrItsFailure)
{
    const TPairingCase& c = GetParam();
    test::TScriptedModule module;
    module.SetValue(0, 0, 1041);
    // The module is set up for both framings, so the same cases can run in Tarkal and in Modbus.
    module.MapRegister(0, 0, 0);
    module.SetFault(c.Fault);
    TFakeClock clock(0, 46000.5);
    TTimedLoopback ap(module, c.Modbus, clock);
    TTrafficMonitor monitor;
    monitor.SetMode(c.Modbus ? kModbus : kTarkal);
    TTrafficCapture capture(monitor, clock);
    capture.Attach(ap);
    monitor.SetCapturePermitted(true);
    monitor.ExecuteCapture();
    std::vector<int> changed;
    // Set after capture starts, so only changes made during the exchange are recorded.
    monitor.OnRowChanged = [&](int index, const TTrafficRow&) { changed.push_back(index); };

    bool ok = false;
    if (c.Modbus) {
        // An 8-byte request whose CRC covers the first 6 bytes and fills bytes 6 and 7. The reply
        // buffer is 9 bytes.
        uint8_t request[8] = {1, 0x03, 0x00, 0x00, 0x00, 0x02};
        PutCrc16(request, 6);
        uint8_t reply[9] = {};
        const TModbusReplyRule rule(request, sizeof request, sizeof reply);
        ok = ap.SendReceive(request, sizeof request, sizeof reply, reply, rule);
    } else {
        TBuffer request;
        request.SetAddress(1);
        // PutCrc16 writes the CRC of the first 9 bytes into the last two, as in the capture
        // fixture.
        PutCrc16(request.Frame, 9);
        uint8_t reply[TBuffer::FrameSize] = {};
        const TTarkalReplyRule rule(request.Frame);
        ok = ap.SendReceive(request.Frame, TBuffer::FrameSize, TBuffer::FrameSize, reply, rule);
    }
    // SendReceive succeeds only when the module injects no fault.
    EXPECT_EQ(ok, c.Fault == TFault::None);
    ASSERT_EQ(monitor.Container().Count(), static_cast<int>(c.Notes.size()));
    for (int i = 0; i < monitor.Container().Count(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(monitor.RowOf(i), nullptr);
        // RowOf takes a container index, oldest first, unlike ItemOfRow, which counts from the
        // newest.
        EXPECT_EQ(monitor.RowOf(i)->Note, c.Notes[static_cast<std::size_t>(i)]);
        EXPECT_EQ(monitor.RowOf(i)->ReplyMs, c.ReplyMs[static_cast<std::size_t>(i)]);
    }
    // Pairs point at each other; a request without a reply points nowhere.
    for (int i = 0; i < monitor.Container().Count(); ++i) {
        // PartnerOf gives -1 for no partner. A partner must point back, so pairs are symmetric.
        const int partner = monitor.PartnerOf(i);
        if (partner >= 0) {
            EXPECT_EQ(monitor.PartnerOf(partner), i);
        }
        // A row has a partner exactly when it is a reply or a request with a reply time. Silent
        // requests have neither.
        EXPECT_EQ(partner >= 0, !c.ReplyMs[static_cast<std::size_t>(i)].empty() ||
                                    monitor.Container().Items(i)->Direction() == tdReply);
    }
    // Every request row learnt its outcome after it was listed.
    EXPECT_FALSE(changed.empty());
}

INSTANTIATE_TEST_SUITE_P(Exchanges, TrafficPairing, ::testing::ValuesIn(kPairingCases),
                         [](const ::testing::TestParamInfo<TPairingCase>& param) { return std::string(param.param.Name); });

TEST(TrafficPairingRules, ARecordingIsPairedByOrderAndABroadcastWaitsForNothing)
{
    // A file knows no attempts: a request followed by another request had no reply.
    const TBytes read1 = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
    const TBytes reply1 = {0x01, 0x03, 0x04, 0x00, 0x00, 0x04, 0x11, 0x38, 0xFF};
    // The last two bytes are left zero, and PutCrc16 then fills them with the CRC of the first 9.
    TBytes broadcast = {0x00, 0x10, 0x00, 0x10, 0x00, 0x01, 0x02, 0x00, 0x07, 0, 0};
    PutCrc16(broadcast.data(), 9);
    TTrafficMonitor monitor;
    auto add = [&](const TBytes& frame, uint8_t direction) {
        monitor.AddFrame(direction, frame.data(), static_cast<uint16_t>(frame.size()), 46000.5);
    };
    // Frames are added directly, not captured, so pairing goes by order alone: #0 is followed by
    // another request and so gets "No reply", and #1 pairs with the reply #2.
    add(read1, tdRequest);
    add(read1, tdRequest);
    add(reply1, tdReply);
    // Address 0 is the Modbus broadcast address. Such a request expects no answer, so #4 is still
    // the request that the later reply pairs with.
    add(broadcast, tdRequest);
    add(read1, tdRequest);
    // The stray reply is not paired with anything, so #4 still waits and pairs with #6.
    add(reply1, tdStrayReply);
    add(reply1, tdReply);
    const std::vector<std::string> notes = {"No reply", "", "Reply to #1", "Broadcast", "", "Stray reply",
                                            "Reply to #4"};
    for (int i = 0; i < monitor.Container().Count(); ++i) EXPECT_EQ(monitor.RowOf(i)->Note, notes[i]) << i;
    // Without times there is no reply time.
    EXPECT_EQ(monitor.RowOf(1)->ReplyMs, "");
    EXPECT_EQ(monitor.PartnerOf(1), 2);
    EXPECT_EQ(monitor.PartnerOf(5), -1);
    EXPECT_EQ(monitor.PartnerOf(4), 6);
    // The list's time carries the milliseconds, the whole date-time stays with the row.
    const TDateTime stamp = 45730.0 + (10 * 3600 + 15 * 60 + 42.25) / 86400.0;
    monitor.AddFrame(tdRequest, read1.data(), 8, stamp);
    EXPECT_EQ(monitor.RowOf(7)->Time, "10:15:42.250");
    EXPECT_EQ(monitor.RowOf(7)->Stamp, "2025-03-14 10:15:42");

    // A fresh list forgets the request waiting at its start.
    monitor.Clear();
    add(reply1, tdReply);
    // The reply at the start of a fresh list has no request before it, so it gets neither a note
    // nor a partner.
    EXPECT_EQ(monitor.RowOf(0)->Note, "");
    EXPECT_EQ(monitor.PartnerOf(0), -1);
}

TEST(TrafficPairingRules, FailureWordsAreTheBussOwn)
{
    const TTrafficTexts& english = EnglishTrafficTexts();
    // Every failure's default text is its FailureName with the first letter made uppercase. The
    // loop relies on each name being non-empty.
    for (std::size_t i = 0; i < ExchangeFailureCount; ++i) {
        const auto failure = static_cast<TExchangeFailure>(i);
        std::string name = FailureName(failure);
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        EXPECT_EQ(english.FailureText(failure), name);
    }
    TTrafficTexts other;
    // Failures is indexed by the failure's numeric value.
    other.Failures[static_cast<std::size_t>(TExchangeFailure::efNoReply)] = "Немає відповіді";
    EXPECT_EQ(other.FailureText(TExchangeFailure::efNoReply), "Немає відповіді");
    // A failure left unset falls back to the default English text.
    EXPECT_EQ(other.FailureText(TExchangeFailure::efLineLost), "Line lost");
}

TEST(TrafficDeviceContext, NarrowedToTheModelOfTheAddressedModule)
{
    test::TTempDir dir;
    // Each profile maps registers 0 and 1 in a space named "Holding", so both profiles match any
    // of those registers.
    auto profile = [](const char* model, const char* property) {
        return std::string("<profile><device><name>") + model +
               "</name></device><protocols><protocol><name>Modbus</name><spaces><space><name>Holding</name>"
               "<parameters><parameter><name>" + property +
               "</name><start_reg>0</start_reg><count_reg>2</count_reg><functions></functions></parameter>"
               "</parameters></space></spaces></protocol></protocols></profile>";
    };
    dir.Write("DB/DevicesXMLProfiles/a.xml", profile("ORN-A", "Model word"));
    dir.Write("DB/DevicesXMLProfiles/b.xml", profile("ORN-B", "Property 51"));
    TTrafficMonitor monitor;
    TFakeClock clock;
    TTrafficCapture capture(monitor, clock);
    ASSERT_TRUE(capture.LoadProfiles(dir.Path().string()));
    const TBytes read1 = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
    const TBytes reply1 = {0x01, 0x03, 0x04, 0x00, 0x00, 0x04, 0x11, 0x38, 0xFF};
    // Frames are added directly, without capture, as a read request followed by its reply.
    monitor.AddFrame(tdRequest, read1.data(), 8, 46000.5);
    monitor.AddFrame(tdReply, reply1.data(), 9, 46000.5);
    // The profiles in name order: the folder's order is the file system's.
    auto context = [&](int index) {
        std::vector<TDeviceContextRow> rows = monitor.Decode(*monitor.Container().Items(index)).Context;
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.Device < b.Device; });
        return rows;
    };
    const std::vector<TDeviceContextRow> both = {{"ORN-A", "Holding", "Model word"},
                                                 {"ORN-B", "Holding", "Property 51"}};
    // With no ModelAt set, every matching profile is shown.
    ASSERT_EQ(context(0), both);

    std::string known;
    // ModelAt tells the model at each bus address: address 1 gives whatever known holds, and any
    // other address gives an empty text.
    monitor.ModelAt = [&known](uint8_t address) { return address == 1 ? known : std::string(); };
    struct TCase {
        const char* Model;
        std::vector<TDeviceContextRow> Rows;
    };
    // An empty model shows both profiles, and a model with a profile keeps only its own row.
    for (const TCase& c : {TCase{"", both}, TCase{"ORN-B", {both[1]}}, TCase{"ORN-A", {both[0]}},
                           // A model without a loaded profile narrows nothing.
                           TCase{"ORN-UNPROFILED", both}}) {
        SCOPED_TRACE(c.Model);
        known = c.Model;
        EXPECT_EQ(context(0), c.Rows);
        // A read's reply names no register: it shows what its request touched.
        EXPECT_EQ(context(1), c.Rows);
    }
}
