// `zevo decode`, `zevo traffic` and `--record` end to end: the real binary, hand-written profiles
// and recordings, and a scripted module on a virtual line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/scripted_responder.h"
#include "tests/support/temp_dir.h"

namespace zevo {
namespace {

using test::TProcessResult;

TProcessResult Zevo(std::vector<std::string> args)
{
    args.insert(args.begin(), test::ZevoBinary());
    return test::RunProcess(args);
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One profile naming object 2 property 0x20 and registers 0x100..0x101.
const char* const kProfile =
    "<profile><device><name>ORN-TEST</name></device><protocols>"
    "<protocol><name>Tarkal</name><objects><object><name>Channel 1</name><id>2</id><properties>"
    "<property><name>Range</name><id>20</id></property></properties></object></objects></protocol>"
    "<protocol><name>Modbus</name><spaces><space><name>Holding registers</name><parameters>"
    "<parameter><name>Channel 1 value</name><start_reg>100</start_reg><count_reg>2</count_reg></parameter>"
    "</parameters></space></spaces></protocol></protocols></profile>";

class CliDecode : public ::testing::Test {
protected:
    test::TTempDir Base;
    void SetUp() override { Base.Write("DB/DevicesXMLProfiles/test.xml", kProfile); }
    TProcessResult Decode(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"decode", "--dir", Base.Path().string()});
        return Zevo(args);
    }
};

TEST_F(CliDecode, PrintsTheTreeWithByteRangesAndContext)
{
    struct TCase {
        std::vector<std::string> Args;
        std::string Out;
    };
    const TCase cases[] = {
        {{"01 00 02 00 20 00 00 00 00 A5 67"},
         "Address:  [0x01]  (byte 0)\n"
         "Function:[READ - Request]  (byte 1)\n"
         "Object:   [0x02]  (byte 2)\n"
         "Property: [0x0020]  (bytes 3..4)\n"
         "Data:  (bytes 5..8)\n"
         "  AsHex:     0x00000000  (bytes 5..8)\n"
         "  AsInteger: 0  (bytes 5..8)\n"
         "  AsFloat:   0.000000  (bytes 5..8)\n"
         "Check sum:  [0xA567]  (bytes 9..10)\n"
         "Device context:\n"
         "  ORN-TEST  Channel 1  Range\n"},
        // Separate words and ':' separators are one frame too.
        {{"--as", "modbus", "--reply", "11:03:04", "41", "48", "00", "00", "7F", "D8"},
         "Address:  [0x11]  (byte 0)\n"
         "Function:[READ - Response]  (byte 1)\n"
         "Data:  (bytes 3..6)\n"
         "  AsHex:     0x41480000  (bytes 3..6)\n"
         "  AsInteger: 1095237632  (bytes 3..6)\n"
         "  AsFloat:   12.500000  (bytes 3..6)\n"
         "Check sum:  [0x7FD8]  (bytes 7..8)\n"},
        {{"--as", "modbus", "1103010100010000"},
         "Address:  [0x11]  (byte 0)\n"
         "Function:[READ - Request]  (byte 1)\n"
         "Initial register:  [0x0101]  (bytes 2..3)\n"
         "Number of registers:  [1]  (bytes 4..5)\n"
         "Check sum:  [0x0000] - Incorrect  (bytes 6..7)\n"
         "Device context:\n"
         "  ORN-TEST  Holding registers  Channel 1 value\n"},
        {{"--as", "modbus", "11 03 01 00 00 02 00 26 92"},
         "Address:  [0x11]  (byte 0)\n"
         "Unknown format  (bytes 1..6)\n"
         "Check sum:  [0x2692]  (bytes 7..8)\n"},
        {{"01 00"}, "Unknown format  (bytes 0..1)\n"},
    };
    for (const TCase& c : cases) {
        const TProcessResult r = Decode(c.Args);
        EXPECT_EQ(r.ExitCode, 0) << c.Args.back() << r.Err;
        EXPECT_EQ(r.Out, c.Out) << c.Args.back();
    }
}

TEST_F(CliDecode, RefusesWhatIsNotHex)
{
    for (const char* bad : {"0", "0G", "01 0", " "}) {
        const TProcessResult r = Decode({bad});
        EXPECT_EQ(r.ExitCode, 2) << bad;
        EXPECT_EQ(r.Out, "") << bad;
        EXPECT_NE(r.Err.find("hex digit pairs"), std::string::npos) << bad;
    }
    EXPECT_EQ(Decode({"--as", "ascii", "01"}).ExitCode, 2);
}

// ---- recordings ----

TEST(CliTraffic, PrintsARecordingFrameByFrame)
{
    test::TTempDir dir;
    dir.Write("t.xml",
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?><traffic><master_port>2</master_port>"
              "<protocol>0</protocol>"
              "<package><time_stamp>2025-03-14 10:15:42</time_stamp><port>0</port>"
              "<data>010002002000000000A567</data></package>"
              "<package><time_stamp>2025-03-14 10:15:42</time_stamp><port>1</port><data>ABC</data></package>"
              "<package><time_stamp>2025-03-14 10:15:43</time_stamp><port>1</port><data>0100</data></package>"
              "</traffic>");
    const std::string file = (dir.Path() / "t.xml").string();
    const TProcessResult r = Zevo({"traffic", file, "--dir", dir.Path().string()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, file + ": COM3, Tarkal, 2 packages\n"
                            "\n#0  2025-03-14 10:15:42  Outcoming  11 bytes\n"
                            "01 00 02 00 20 00 00 00 00 A5 67\n"
                            "Address:  [0x01]  (byte 0)\n"
                            "Function:[READ - Request]  (byte 1)\n"
                            "Object:   [0x02]  (byte 2)\n"
                            "Property: [0x0020]  (bytes 3..4)\n"
                            "Data:  (bytes 5..8)\n"
                            "  AsHex:     0x00000000  (bytes 5..8)\n"
                            "  AsInteger: 0  (bytes 5..8)\n"
                            "  AsFloat:   0.000000  (bytes 5..8)\n"
                            "Check sum:  [0xA567]  (bytes 9..10)\n"
                            "\n#1  2025-03-14 10:15:43  Incoming  2 bytes  Package is corrupted\n"
                            "01 00\n"
                            "Unknown format  (bytes 0..1)\n");
}

TEST(CliTraffic, UnreadableRecordings)
{
    test::TTempDir dir;
    dir.Write("bad.xml", "<traffic><master_port>0</master_port></traffic>");
    std::filesystem::create_directory(dir.Path() / "folder.xml");
    // Each named by what is wrong with it: a folder is not "not XML".
    const std::pair<std::string, std::string> cases[] = {
        {(dir.Path() / "missing.xml").string(), "No such file or directory"},
        {(dir.Path() / "bad.xml").string(), ""},
        {(dir.Path() / "folder.xml").string(), "a folder, not a recording"},
    };
    for (const auto& [file, cause] : cases) {
        const TProcessResult r = Zevo({"traffic", file, "--dir", dir.Path().string()});
        EXPECT_EQ(r.ExitCode, 2) << file;
        EXPECT_EQ(r.Out, "") << file;
        EXPECT_NE(r.Err.find("Error reading traffic"), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find(cause), std::string::npos) << r.Err;
    }

}

class CliRecord : public ::testing::TestWithParam<bool> {
protected:
    test::TScriptedModule Device;
    std::unique_ptr<test::TScriptedResponder> Responder;
    test::TTempDir Dir;
    std::string File;
    bool Modbus() const { return GetParam(); }
    void SetUp() override
    {
        Device.SetValue(0, 1, 1262);
        Responder = std::make_unique<test::TScriptedResponder>(Device, Modbus());
        ASSERT_TRUE(Responder->Ok()) << Responder->LastError();
        File = (Dir.Path() / "session.xml").string();
    }
    TProcessResult Read(const std::string& record)
    {
        return Zevo({"read", "--port", Responder->PortPath(), "--address", "1", "--protocol",
                     Modbus() ? "modbus" : "tarkal", "--object", "0", "--property", "1", "--record", record});
    }
    TProcessResult Show() { return Zevo({"traffic", File, "--dir", Dir.Path().string()}); }
};

TEST_P(CliRecord, ReadRecordsItsFramesForTrafficToShow)
{
    const TProcessResult read = Read(File);
    ASSERT_EQ(read.ExitCode, 0) << read.Err;
    EXPECT_EQ(read.Out, "1262\n");
    EXPECT_NE(ReadFile(File).find("encoding=\"windows-1251\""), std::string::npos);

    const TProcessResult shown = Show();
    ASSERT_EQ(shown.ExitCode, 0) << shown.Err;
    const std::vector<std::string> lines = Lines(shown.Out);
    ASSERT_GE(lines.size(), 8u) << shown.Out;
    EXPECT_EQ(lines[0], File + (Modbus() ? ": COM1, Modbus RTU, 2 packages" : ": COM1, Tarkal, 2 packages"));
    const std::regex request(R"(#0  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Outcoming  )" +
                             std::string(Modbus() ? "8" : "11") + " bytes");
    EXPECT_TRUE(std::regex_match(lines[2], request)) << lines[2];
    // The bytes that reached the module, as sent.
    const auto requests = Device.Requests();
    ASSERT_FALSE(requests.empty());
    std::string sent;
    for (const uint8_t byte : requests.front()) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X ", byte);
        sent += pair;
    }
    sent.pop_back();
    EXPECT_EQ(lines[3], sent);
    EXPECT_EQ(lines[5], "Function:[READ - Request]  (byte 1)");
    const std::regex reply(R"(#1  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Incoming  )" +
                           std::string(Modbus() ? "9" : "11") + " bytes");
    bool replyListed = false;
    for (const std::string& line : lines) replyListed = replyListed || std::regex_match(line, reply);
    EXPECT_TRUE(replyListed) << shown.Out;
    EXPECT_NE(shown.Out.find("Function:[READ - Response]  (byte 1)"), std::string::npos);
    EXPECT_EQ(shown.Out.find("Package is corrupted"), std::string::npos);
}

// The recording is never overwritten by its own export, under its name or through a link.
TEST_P(CliRecord, APcapExportOverTheRecordingItselfIsRefused)
{
    ASSERT_EQ(Read(File).ExitCode, 0);
    const std::string before = ReadFile(File);
    const std::filesystem::path link = Dir.Path() / "link.pcap";
    std::filesystem::create_symlink(File, link);
    for (const std::string& out : {File, link.string()}) {
        const TProcessResult r = Zevo({"traffic", File, "--pcap", out});
        EXPECT_EQ(r.ExitCode, 2) << out;
        EXPECT_NE(r.Err.find("is the recording itself"), std::string::npos) << r.Err;
        EXPECT_EQ(ReadFile(File), before);
    }
    EXPECT_EQ(Show().ExitCode, 0);
}

TEST_P(CliRecord, AFailedCommandStillLeavesItsRecording)
{
    Device.SetFault(test::TScriptedModule::TFault::Silent);
    EXPECT_EQ(Read(File).ExitCode, 1);
    const TProcessResult shown = Show();
    ASSERT_EQ(shown.ExitCode, 0) << shown.Err;
    // Two tries, nothing back.
    EXPECT_NE(shown.Out.find(", 2 packages\n"), std::string::npos) << shown.Out;
    EXPECT_EQ(shown.Out.find("Incoming"), std::string::npos);
}

TEST_P(CliRecord, AnUnwritableRecordingStopsBeforeAnythingIsSent)
{
    const TProcessResult read = Read((Dir.Path() / "no" / "such" / "folder.xml").string());
    EXPECT_EQ(read.ExitCode, 2);
    EXPECT_NE(read.Err.find("Error saving traffic"), std::string::npos) << read.Err;
    EXPECT_NE(read.Err.find("No such file or directory"), std::string::npos) << read.Err;
    // A folder where the file should go is named as the cause.
    std::filesystem::create_directory(Dir.Path() / "folder.xml");
    const TProcessResult folder = Read((Dir.Path() / "folder.xml").string());
    EXPECT_EQ(folder.ExitCode, 2);
    EXPECT_NE(folder.Err.find("Is a directory"), std::string::npos) << folder.Err;
    EXPECT_EQ(Device.RequestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Protocols, CliRecord, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Modbus" : "Tarkal"; });

}  // namespace
}  // namespace zevo
