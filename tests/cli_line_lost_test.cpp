// A line that goes away under a running command, end to end: the real binary against zevo emulate
// processes that are killed the way a pulled USB adapter or a dead gateway ends a line, and an
// emulator's link that outlives it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "experiments/adf_file.h"
#include "platform/virtual_line.h"
#include "protocol/buffer.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace zevo;
using namespace zevo::test;

namespace {

std::vector<std::string> Zevo(std::vector<std::string> args)
{
    args.insert(args.begin(), ZevoBinary());
    return args;
}

// zevo emulate with one ORN-AIK-BUS in Modbus RTU on a virtual line published at path; its first
// input runs a sine, so that no two samples in a row are alike.
std::unique_ptr<TBackgroundProcess> StartEmulator(const std::string& path)
{
    auto emulator = std::make_unique<TBackgroundProcess>(Zevo(
        {"emulate", "--virtual", path, "--protocol", "modbus", "--devices", "ORN-AIK-BUS", "--input", "1.1=sine:5:2"}));
    if (!emulator->WaitForLine("emulating on " + path + " (9600 baud, Modbus RTU): 1 ORN-AIK-BUS")) return nullptr;
    return emulator;
}

std::vector<std::string> ReadModel(const std::string& port)
{
    return Zevo({"read", "--port", port, "--protocol", "modbus", "--timeout", "1000", "--address", "1", "--object",
                 "0", "--property", "0"});
}

TEST(StaleEmulatorLink, IsRefusedUntilAnotherEmulatorPublishesThere)
{
    TTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string first = (dir.Path() / "COM7").string();
    const std::string other = (dir.Path() / "COM8").string();

    auto emulator = StartEmulator(first);
    ASSERT_TRUE(emulator);
    ASSERT_EQ(RunProcess(ReadModel(first)).ExitCode, 0);
    emulator->Finish(SIGKILL);
    emulator.reset();
    ASSERT_TRUE(std::filesystem::is_symlink(first)) << "a killed emulator removes nothing";

    // The freed pty number goes to the next line made, here another emulator's: a read through the
    // dead one's link must not reach it.
    auto bystander = StartEmulator(other);
    ASSERT_TRUE(bystander);
    TProcessResult r = RunProcess(ReadModel(first));
    EXPECT_EQ(r.ExitCode, 2) << r.Out;
    EXPECT_EQ(r.Out, "");
    EXPECT_THAT(r.Err, testing::HasSubstr(first + " is a stale link left by an emulator that is no longer running"));

    // An emulator started at the same path replaces the stale link.
    auto successor = StartEmulator(first);
    ASSERT_TRUE(successor);
    r = RunProcess(ReadModel(first));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // The ORN-AIK-BUS's model word.
    EXPECT_FALSE(r.Out.empty());
    EXPECT_EQ(RunProcess(ReadModel(other)).ExitCode, 0);
}

std::vector<TDataRow> ReadRows(const std::string& path)
{
    TAdfReader reader;
    std::vector<TDataRow> rows, chunk;
    if (reader.Open(path) != TAdfStatus::asOk) return rows;
    while (reader.ReadRounds(chunk)) rows.insert(rows.end(), chunk.begin(), chunk.end());
    return rows;
}

class LineLostUnderACommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Dir.Path().empty());
        Line = (Dir.Path() / "line").string();
        Emulator = StartEmulator(Line);
        ASSERT_TRUE(Emulator);
    }
    std::string File(const char* name) const { return (Dir.Path() / name).string(); }
    // The emulator serving the line dies as a pulled adapter or a dead gateway ends a line: at once.
    void KillEmulator()
    {
        Emulator->Finish(SIGKILL);
        Emulator.reset();
    }
    std::vector<std::string> Record(const char* out, bool reconnect, const char* seconds)
    {
        std::vector<std::string> args = Zevo({"record", "--port", Line, "--timeout", "200", "--channel", "1.0",
                                              "--channel", "1.1", "--rate", "10", "--duration", seconds, "--out",
                                              File(out)});
        if (reconnect) args.push_back("--reconnect");
        return args;
    }

    TTempDir Dir;
    std::string Line;
    std::unique_ptr<TBackgroundProcess> Emulator;
};

TEST_F(LineLostUnderACommand, RecordStopsNamingTheLossWithEveryRoundMeasuredAndNoneMadeUp)
{
    TBackgroundProcess record(Record("lost.adf", false, "60"), true);
    ASSERT_TRUE(record.WaitForErrLine("recorded ", 20000));
    KillEmulator();
    const TProcessResult r = record.Finish(0, 20000);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_THAT(r.Err, testing::ContainsRegex("error: line lost at [0-9:]+: port lost: " + Line +
                                              ": hung up \\(the other end closed the line\\)"));
    EXPECT_THAT(r.Err, testing::HasSubstr("line lost 1 time"));

    // Every block up to the loss is in the file, and nothing after it: no value stands in for the
    // reads the dead line could not answer.
    const std::vector<TDataRow> rows = ReadRows(File("lost.adf"));
    ASSERT_GE(rows.size(), 2u * 10);
    ASSERT_EQ(rows.size() % 2, 0u);
    size_t notMeasured = 0;
    for (const TDataRow& row : rows) notMeasured += std::isnan(row.Value) ? 1 : 0;
    // A loss found inside a round leaves the rest of that round marked, never filled in.
    EXPECT_LE(notMeasured, 1u);
    // A stand-in value would sit still round after round. The fed sine moves every 50 ms, so two
    // rounds squeezed into one step by a busy machine may read alike, but not three.
    for (size_t i = 4; i + 1 < rows.size(); i += 2)
        EXPECT_FALSE(rows[i].Value == rows[i - 2].Value && rows[i].Value == rows[i - 4].Value)
            << "round " << i / 2 + 1 << " repeats the two before";

    const TProcessResult info = RunProcess(Zevo({"adf", "info", File("lost.adf")}));
    ASSERT_EQ(info.ExitCode, 0) << info.Err;
    EXPECT_THAT(info.Out, testing::ContainsRegex("after round [0-9]+: line lost at .*: port lost: " + Line));
}

TEST_F(LineLostUnderACommand, RecordWithReconnectGoesOnOnceAnotherEmulatorPublishesTheLine)
{
    TBackgroundProcess record(Record("back.adf", true, "6"), true);
    ASSERT_TRUE(record.WaitForErrLine("recorded ", 20000));
    KillEmulator();
    ASSERT_TRUE(record.WaitForErrLine("line lost at ", 10000));
    // Left dead for a while: the recording waits (the dead emulator's link is refused as stale), it
    // does not end.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    Emulator = StartEmulator(Line);
    ASSERT_TRUE(Emulator);
    ASSERT_TRUE(record.WaitForErrLine("line back at ", 10000));
    const TProcessResult r = record.Finish(0, 30000);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_THAT(r.Err, testing::HasSubstr("waiting for " + Line + " to come back"));
    EXPECT_THAT(r.Err, testing::HasSubstr("line lost 1 time"));

    const TProcessResult info = RunProcess(Zevo({"adf", "info", File("back.adf")}));
    ASSERT_EQ(info.ExitCode, 0) << info.Err;
    EXPECT_THAT(info.Out, testing::ContainsRegex("after round [0-9]+: line lost at "));
    EXPECT_THAT(info.Out, testing::ContainsRegex("after round [0-9]+: line back at "));
    // Rounds were taken after the line came back.
    const std::vector<TDataRow> rows = ReadRows(File("back.adf"));
    std::ifstream gaps(AdfGapsPath(File("back.adf")));
    std::string lost;
    std::getline(gaps, lost);
    const size_t at = lost.find("\"after_round\":");
    ASSERT_NE(at, std::string::npos) << lost;
    const size_t roundsBefore = std::stoul(lost.substr(at + 14));
    EXPECT_GT(rows.size() / 2, roundsBefore + 5) << info.Out;
}

TEST_F(LineLostUnderACommand, ScanSaysTheLineWasLostAndWhichAddressesItCouldNotAsk)
{
    TBackgroundProcess scan(Zevo({"scan", "--port", Line, "--protocol", "modbus", "--timeout", "100"}), true);
    ASSERT_TRUE(scan.WaitForLine("0x01 (1)  br9600  Modbus RTU  ORN-AIK-BUS  1246", 20000)) << scan.Output();
    KillEmulator();
    const TProcessResult r = scan.Finish(0, 30000);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_THAT(r.Err, testing::ContainsRegex("error: line lost: port lost: " + Line +
                                              ": hung up \\(the other end closed the line\\); addresses not "
                                              "asked: 0x[0-9A-F]{2} \\([0-9]+\\) to 0xFF \\(255\\)"));
    EXPECT_THAT(r.Err, testing::Not(testing::HasSubstr("scanning 0xFF")));
}

// zevo emulate answering on a serial port: the test holds the line's other end, as a master would.
class EmulateOnAPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Dir.Path().empty());
        Path = (Dir.Path() / "COM5").string();
        Master = std::make_unique<TVirtualLine>();
        ASSERT_TRUE(Master->Ok() && Master->Publish(Path)) << Master->LastError();
    }
    std::unique_ptr<TBackgroundProcess> Start(bool reconnect)
    {
        std::vector<std::string> args =
            Zevo({"emulate", "--port", Path, "--protocol", "modbus", "--devices", "ORN-AIK-BUS"});
        if (reconnect) args.push_back("--reconnect");
        auto emulator = std::make_unique<TBackgroundProcess>(args, true);
        if (!emulator->WaitForLine("emulating on " + Path + " (9600 baud, Modbus RTU): 1 ORN-AIK-BUS")) return nullptr;
        return emulator;
    }
    // The model word of the module at address 1, as the emulator answers it (empty: no answer).
    std::vector<uint8_t> AskModel()
    {
        uint8_t request[8] = {1, 3, 0, 0, 0, 2, 0, 0};
        PutCrc16(request, 6);
        if (Master->Write(request, sizeof request) != static_cast<long>(sizeof request)) return {};
        std::vector<uint8_t> reply;
        uint8_t buffer[16];
        while (reply.size() < 9 && Master->WaitReadable(3000)) {
            const long n = Master->Read(buffer, sizeof buffer);
            if (n <= 0) break;
            reply.insert(reply.end(), buffer, buffer + n);
        }
        return reply;
    }

    TTempDir Dir;
    std::string Path;
    std::unique_ptr<TVirtualLine> Master;
};

TEST_F(EmulateOnAPort, LostPortEndsItWithTheCause)
{
    auto emulator = Start(false);
    ASSERT_TRUE(emulator);
    ASSERT_EQ(AskModel().size(), 9u);
    Master.reset();
    const TProcessResult r = emulator->Finish(0, 10000);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_THAT(r.Err, testing::ContainsRegex("error: line lost at [0-9:]+: port lost: " + Path + ": "));
}

TEST_F(EmulateOnAPort, WithReconnectItAnswersAgainOnceThePortIsBack)
{
    auto emulator = Start(true);
    ASSERT_TRUE(emulator);
    ASSERT_EQ(AskModel().size(), 9u);
    Master.reset();
    ASSERT_TRUE(emulator->WaitForErrLine("line lost at ", 10000));
    Master = std::make_unique<TVirtualLine>();
    ASSERT_TRUE(Master->Ok() && Master->Publish(Path)) << Master->LastError();
    ASSERT_TRUE(emulator->WaitForErrLine("line back at ", 10000));
    const std::vector<uint8_t> reply = AskModel();
    ASSERT_EQ(reply.size(), 9u);
    EXPECT_EQ(Crc16(reply.data(), reply.size()), 0);
    const TProcessResult r = emulator->Finish(SIGTERM, 10000);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
}

}  // namespace
