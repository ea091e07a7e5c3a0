// zevo record and zevo adf end to end: the real binary sampling a virtual ORN-AIK-BUS whose first
// input runs a sine, the data file it leaves (also when stopped with Ctrl+C), and its text export.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "experiments/adf_file.h"
#include "helper/helper.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

// Declared here to be passed to posix_spawn, so the spawned tool gets the test's environment.
extern char** environ;

using namespace zevo;
using namespace zevo::test;

namespace {

// Takes the arguments by value and puts the path of the built binary in front of them.
std::vector<std::string> Zevo(std::vector<std::string> args)
{
    args.insert(args.begin(), ZevoBinary());
    return args;
}

// A separator at the end adds no empty last part, so "a\nb\n" gives {"a", "b"} and an empty text
// gives no parts. The line counts below rely on this.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives no rows when the file cannot be opened, and then leaves *header untouched. Otherwise it
// gathers the rows of every chunk ReadRounds returns until it reports no more.
std::vector<TDataRow> ReadRows(const std::string& path, TAdfHeader* header = nullptr)
{
    TAdfReader reader;
    std::vector<TDataRow> rows, chunk;
    if (reader.Open(path) != TAdfStatus::asOk) return rows;
    if (header) *header = reader.Header();
    while (reader.ReadRounds(chunk)) rows.insert(rows.end(), chunk.begin(), chunk.end());
    return rows;
}

// Each test gets an emulated ORN-AIK-BUS on a virtual line inside its own temporary folder.
class RecordAgainstEmulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Dir.Path().empty());
        Line = (Dir.Path() / "line").string();
        Emulator = std::make_unique<TBackgroundProcess>(Zevo({"emulate", "--virtual", Line, "--protocol", "modbus",
                                                             "--devices", "ORN-AIK-BUS", "--input", "1.1=sine:5:2"}));
        // Waiting for the exact start message guarantees the virtual line exists before any test
        // runs record on it.
        ASSERT_TRUE(Emulator->WaitForLine("emulating on " + Line + " (9600 baud, Modbus RTU): 1 ORN-AIK-BUS"))
            << Emulator->Output();
    }
    std::string File(const char* name) const { return (Dir.Path() / name).string(); }

    // Members are destroyed in reverse order, so the emulator is gone before the folder holding
    // its line is removed.
    TTempDir Dir;
    std::string Line;
    std::unique_ptr<TBackgroundProcess> Emulator;
};

TEST_F(RecordAgainstEmulator, RecordsForTheDurationAndExportsOneLinePerRound)
{
    // The channel spec is ADDRESS.INDEX:NAME, optionally followed by two numbers. Per the test
    // below, "Scaled:2:1" stores 2 × input + 1.
    TProcessResult r = RunProcess(Zevo({"record", "--port", Line, "--channel", "1.0:Sine", "--channel",
                                        "1.1:Scaled:2:1", "--rate", "10", "--duration", "2", "--out",
                                        File("sine.adf")}));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_THAT(r.Err, testing::HasSubstr("recording 2 channels at 10 Hz into " + File("sine.adf")));

    TAdfHeader header;
    const std::vector<TDataRow> rows = ReadRows(File("sine.adf"), &header);
    EXPECT_EQ(header.SamplingRate, 10u);
    EXPECT_THAT(header.Channels, testing::ElementsAre(TAdfChannel{"Sine", 0}, TAdfChannel{"Scaled", 1}));
    // Each round stores one row per channel, so at least 10 rows means at least 5 rounds, and an
    // even count means only whole rounds reached the file.
    ASSERT_GE(rows.size(), 2u * 5);
    ASSERT_EQ(rows.size() % 2, 0u);
    // N rounds hold 2N values with two channels, so the summary reads, for example, "12 rounds (24
    // values) in ".
    const std::string summary = IntToStr(rows.size() / 2) + " rounds (" + IntToStr(rows.size()) + " values) in ";
    EXPECT_THAT(r.Err, testing::HasSubstr(summary));

    r = RunProcess(Zevo({"adf", "export", File("sine.adf"), File("sine.txt")}));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::vector<std::string> lines = Split(ReadText(File("sine.txt")), '\n');
    // The text export has one line per round, not per value.
    ASSERT_EQ(lines.size(), rows.size() / 2);
    std::vector<double> sine;
    for (const std::string& line : lines) {
        const std::vector<std::string> fields = Split(line, '\t');
        // Each line has three tab-separated fields: the time, then one value per channel.
        ASSERT_EQ(fields.size(), 3u) << line;
        // The time is compared only by its width, the 23 characters of a date, a time and
        // milliseconds.
        EXPECT_EQ(fields[0].size(), std::string("yyyy-mm-dd hh:nn:ss.zzz").size()) << line;
        sine.push_back(TextToFloat(fields[1]));
        // The second input is left at 0: what is stored is 2 × 0 + 1.
        EXPECT_EQ(fields[2], "1.0000000") << line;
    }
    // The sine must stay within ±5 and must also move, which shows that a live input was sampled.
    const auto [low, high] = std::minmax_element(sine.begin(), sine.end());
    EXPECT_GE(*low, -5.0);
    EXPECT_LE(*high, 5.0);
    // The input moves: a 2 s sine of amplitude 5, sampled for two seconds.
    EXPECT_GT(*high - *low, 1.0);

    // The export never replaces a file unasked.
    r = RunProcess(Zevo({"adf", "export", File("sine.adf"), File("sine.txt")}));
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_THAT(r.Err, testing::HasSubstr("already exists"));
    r = RunProcess(Zevo({"adf", "export", File("sine.adf"), File("sine.txt"), "--force"}));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;

    // The info output must count as many rounds as the export wrote lines.
    r = RunProcess(Zevo({"adf", "info", File("sine.adf")}));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_THAT(r.Out, testing::HasSubstr("sampling rate: 10 Hz\nchannels: 2\n"));
    EXPECT_THAT(r.Out, testing::HasSubstr("rounds: " + IntToStr(lines.size()) + " ("));
}

TEST_F(RecordAgainstEmulator, CtrlCStopsWithEveryRoundInTheFile)
{
    int err[2];
    // O_CLOEXEC keeps the test's read end out of the child. The dup2 below gives the child a copy
    // of the write end as stderr, and a copy made by dup2 does not carry that flag.
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Stdin comes from /dev/null, so the recorder cannot wait on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> argv = Zevo({"record", "--port", Line, "--channel", "1.0", "--rate", "20", "--out",
                                          File("stopped.adf")});
    std::vector<char*> args;
    // The char pointers point into argv's strings, which stay alive until posix_spawn has copied
    // them.
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so args[0] must be the full path of the binary.
    ASSERT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end, so read returns 0 once the child exits and the reading loop
    // below ends.
    close(err[1]);

    // Interrupted once the first block is on the disk.
    std::string output;
    while (output.find("recorded ") == std::string::npos) {
        pollfd p{err[0], POLLIN, 0};
        // Gives up after 20 s with no output, so a recorder that never reports a block cannot hang
        // the test. The interrupt is sent either way.
        if (poll(&p, 1, 20000) <= 0) break;
        char chunk[512];
        const ssize_t n = read(err[0], chunk, sizeof chunk);
        if (n <= 0) break;
        output.append(chunk, static_cast<size_t>(n));
    }
    // SIGINT is what Ctrl+C sends. The loop after it reads everything the recorder writes while
    // stopping.
    kill(pid, SIGINT);
    for (;;) {
        char chunk[512];
        const ssize_t n = read(err[0], chunk, sizeof chunk);
        if (n <= 0) break;
        output.append(chunk, static_cast<size_t>(n));
    }
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    // An interrupted recording still exits normally with 0.
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;

    // The final line counts what the file holds: the blocks and the rounds after the last one.
    const std::vector<TDataRow> rows = ReadRows(File("stopped.adf"));
    ASSERT_FALSE(rows.empty()) << output;
    // With one channel, rounds and values are the same count, and the summary must be a line of
    // its own, right after a newline.
    EXPECT_THAT(output, testing::HasSubstr("\n" + IntToStr(rows.size()) + " rounds (" + IntToStr(rows.size()) +
                                           " values) in " + File("stopped.adf")));
}

TEST(RecordAgainstASlowLine, WritesEverySecondAtTheRateTheLineGives)
{
    TTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string line = (dir.Path() / "line").string();
    // Every reply held back 100 ms: some four rounds of two channels a second, where 100 were asked.
    TBackgroundProcess emulator(Zevo({"emulate", "--virtual", line, "--protocol", "modbus", "--devices", "ORN-AIK-BUS",
                                      "--delay", "100"}));
    ASSERT_TRUE(emulator.WaitForLine("emulating on " + line + " (9600 baud, Modbus RTU): 1 ORN-AIK-BUS"))
        << emulator.Output();
    const std::string out = (dir.Path() / "slow.adf").string();
    // The 1000 ms timeout exceeds the 100 ms delay, so slow replies are not taken as missing. The
    // 60 s limit is for RunProcess.
    TProcessResult r = RunProcess(Zevo({"record", "--port", line, "--timeout", "1000", "--channel", "1.0", "--channel",
                                        "1.1", "--rate", "100", "--duration", "4", "--out", out}),
                                  60000);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // A block for a second at 100 Hz holds 100 rounds, some 25 s at this pace: the rounds reached the
    // file by time instead, several times before the last ones at the stop.
    size_t written = 0;
    // Each "recorded " line is a block written to the file. Three or more in 4 s means blocks were
    // written on a timer, not only when a block filled.
    for (size_t at = r.Err.find("recorded "); at != std::string::npos; at = r.Err.find("recorded ", at + 1)) ++written;
    EXPECT_GE(written, 3u) << r.Err;

    r = RunProcess(Zevo({"adf", "info", out}));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // The header keeps the rate asked; the rounds' times tell the rate achieved.
    EXPECT_THAT(r.Out, testing::HasSubstr("sampling rate: 100 Hz\n"));
    const size_t at = r.Out.find("achieved rate: ");
    ASSERT_NE(at, std::string::npos) << r.Out;
    // 15 is the length of "achieved rate: ", and the number runs from there to " Hz".
    const double achieved = TextToFloat(r.Out.substr(at + 15, r.Out.find(" Hz", at) - at - 15));
    EXPECT_GT(achieved, 0.0);
    // Under 20 Hz shows the slow line set the pace, while the header still says 100.
    EXPECT_LT(achieved, 20.0);
}

TEST(RecordCommand, RefusesWhatItCannotDo)
{
    TTempDir dir;
    const std::string out = (dir.Path() / "x.adf").string();
    const struct {
        std::vector<std::string> Args;
        const char* Message;
    } cases[] = {
        {{"--protocol", "tarkal", "--channel", "1.0"}, "Modbus RTU only"},
        {{"--channel", "1"}, "the form is ADDRESS.INDEX"},
        {{"--channel", "1.255"}, "channel index must be 0..254"},
        {{"--channel", "1.0:name:2"}, "the form is ADDRESS.INDEX"},
        {{"--channel", "1.0:name:2,5:0"}, "'.' as the decimal point"},
        {{"--channel", "1.0:" + std::string(61, 'n')}, "at most 60 bytes"},
    };
    for (const auto& c : cases) {
        // The port does not exist, so each refusal has to come from checking the arguments. The
        // missing output file shows nothing was created first.
        std::vector<std::string> args{"record", "--port", (dir.Path() / "none").string(), "--out", out};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TProcessResult r = RunProcess(Zevo(args));
        EXPECT_EQ(r.ExitCode, 2) << c.Message;
        EXPECT_THAT(r.Err, testing::HasSubstr(c.Message));
        EXPECT_FALSE(std::filesystem::exists(out)) << c.Message;
    }
    // The output is checked before the line: the port here does not exist either, and is not what is named.
    const std::string folder = (dir.Path() / "no-such-folder").string();
    // The second bad output is an existing folder, not a file.
    for (const std::string& bad : {folder + "/x.adf", dir.Path().string()}) {
        const TProcessResult r = RunProcess(
            Zevo({"record", "--port", (dir.Path() / "none").string(), "--channel", "1.0", "--out", bad}));
        EXPECT_EQ(r.ExitCode, 2) << bad;
        EXPECT_THAT(r.Err, testing::HasSubstr("--out " + bad + ": ")) << r.Err;
        // The error names --out and not the port, since the output is checked first.
        EXPECT_THAT(r.Err, testing::Not(testing::HasSubstr("none"))) << r.Err;
    }
    const TProcessResult r = RunProcess(
        Zevo({"record", "--port", (dir.Path() / "none").string(), "--channel", "1.0", "--out", folder + "/x.adf"}));
    EXPECT_THAT(r.Err, testing::HasSubstr("the folder " + folder + " does not exist"));
}

// A data file of two channels, a header and rows with these date-times (values 0, 1, 2, ...).
std::string AdfBytes(const std::vector<double>& dateTimes)
{
    // The buffer is zeroed before encoding, so header bytes the encoder leaves unset are 0. The
    // number of rows need not fill whole rounds.
    TAdfHeader header;
    header.SamplingRate = 50;
    header.ChannelCount = 2;
    header.Channels = {{"a", 0}, {"b", 1}};
    std::string bytes(AdfHeaderSize, '\0');
    EncodeAdfHeader(header, reinterpret_cast<uint8_t*>(bytes.data()));
    for (size_t i = 0; i < dateTimes.size(); ++i) {
        uint8_t row[AdfRowSize];
        // Row i gets the value i, so a damaged row can be traced by its value.
        EncodeAdfRow({dateTimes[i], static_cast<float>(i)}, row);
        bytes.append(reinterpret_cast<const char*>(row), AdfRowSize);
    }
    return bytes;
}

TEST(AdfCommand, DamagedFilesAreNamedNeverAborted)
{
    TTempDir dir;
    const std::string adf = (dir.Path() / "damaged.adf").string();
    const std::string text = (dir.Path() / "out.txt").string();
    // Rounds a quarter of a second apart, from 2023-03-15 00:00.
    std::vector<double> good;
    // 45000.0 is the day of 2023-03-15, and time goes in fractions of a day: i/2 gives two rows
    // per round, and 0.25 / 86400 is a quarter second.
    for (int i = 0; i < 8; ++i) good.push_back(45000.0 + (i / 2) * 0.25 / 86400.0);
    const std::string goodBytes = AdfBytes(good);
    const struct {
        const char* What;
        std::string Bytes;
        int Exit;
        std::string Err;  // part of stderr
    } cases[] = {
        {"NaN", AdfBytes({45000.0, 45000.0, 45000.0, std::numeric_limits<double>::quiet_NaN()}), 1,
         "row 4 (round 2, channel 2): the date-time nan is not a date"},
        {"huge", AdfBytes({1e300, 45000.0}), 1, "row 1 (round 1, channel 1): the date-time 1e+300 is not a date"},
        {"negative", AdfBytes({45000.0, 45000.0, -1e7, 45000.0}), 1,
         "row 3 (round 2, channel 1): the date-time -1e+07 is not a date"},
        {"cut inside the header", goodBytes.substr(0, 3000), 2, "the file ends inside its header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Both files are rewritten for each case, so every case starts from the same earlier
        // export.
        std::ofstream(adf, std::ios::binary | std::ios::trunc) << c.Bytes;
        std::ofstream(text, std::ios::trunc) << "an earlier export\n";
        TProcessResult r = RunProcess(Zevo({"adf", "info", adf}));
        EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
        EXPECT_THAT(r.Err, testing::HasSubstr(adf + ": " + c.Err));
        r = RunProcess(Zevo({"adf", "export", adf, text, "--force"}));
        EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
        EXPECT_THAT(r.Err, testing::HasSubstr(adf + ": " + c.Err));
        // What was there before stays, and nothing is left beside it.
        EXPECT_EQ(ReadText(text), "an earlier export\n");
        // Two entries, the data file and the earlier export, mean no temporary file was left
        // beside them.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
    }

    // A block cut short by a crash: its whole rounds count, the rest is said to be left out.
    std::ofstream(adf, std::ios::binary | std::ios::trunc) << goodBytes + std::string(17, '\x55');
    TProcessResult r = RunProcess(Zevo({"adf", "info", adf}));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_THAT(r.Out, testing::HasSubstr("sampling rate: 50 Hz\n"));
    // Four rounds span 0.75 s, three intervals, so the achieved rate is 3 / 0.75 = 4.00 Hz.
    EXPECT_THAT(r.Out, testing::HasSubstr("rounds: 4 (8 values)\nfirst round: 2023-03-15 00:00:00.000\n"
                                          "last round: 2023-03-15 00:00:00.750\nachieved rate: 4.00 Hz\n"
                                          "incomplete last round: 17 bytes left out\n"));
    // The export leaves those rows out too, and says how many, in the words of info.
    const struct {
        size_t Bytes;
        const char* Note;
    } torn[] = {
        {0, nullptr},
        {17, "note: incomplete last round: 17 bytes left out (1 of its 2 rows and 5 bytes of the next)\n"},
        {12, "note: incomplete last round: 12 bytes left out (1 of its 2 rows)\n"},
        {5, "note: incomplete last round: 5 bytes left out (0 of its 2 rows and 5 bytes of the next)\n"},
    };
    for (const auto& c : torn) {
        SCOPED_TRACE(c.Bytes);
        std::ofstream(adf, std::ios::binary | std::ios::trunc) << goodBytes + std::string(c.Bytes, '\x55');
        for (const char* format : {"text", "csv"}) {
            std::vector<std::string> args{"adf", "export", adf, text, "--force"};
            if (std::string(format) == "csv") args = {"adf", "export", adf, "--csv", text, "--force"};
            r = RunProcess(Zevo(args));
            ASSERT_EQ(r.ExitCode, 0) << r.Err;
            // The text export has one line per round, so 4 lines. The CSV adds a line of names and
            // a line of units, so 6.
            EXPECT_EQ(Split(ReadText(text), '\n').size(), std::string(format) == "csv" ? 6u : 4u);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
            if (c.Note)
                EXPECT_THAT(r.Err, testing::EndsWith(c.Note));
            else
                EXPECT_THAT(r.Err, testing::Not(testing::HasSubstr("left out")));
        }
    }
    // Puts the torn file back, so the check below can compare it byte for byte.
    std::ofstream(adf, std::ios::binary | std::ios::trunc) << goodBytes + std::string(17, '\x55');

    // The text never takes the data file's place.
    r = RunProcess(Zevo({"adf", "export", adf, adf, "--force"}));
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_THAT(r.Err, testing::HasSubstr("is the data file itself"));
    std::ifstream in(adf, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), goodBytes + std::string(17, '\x55'));
}

// Ctrl+C in the middle of an export: the command says so and exits 130, the file it would have
// replaced stays as it was and nothing is left beside it.
TEST(AdfCommand, CtrlCStopsAnExportAndLeavesNoTrace)
{
    TTempDir dir;
    const std::string adf = (dir.Path() / "large.adf").string();
    const std::string text = (dir.Path() / "out.txt").string();
    {
        // 16 MiB: seconds of work for the export, against a signal sent as soon as it has begun.
        TAdfHeader header;
        // Eight channels of rows 0.1 s apart fill 16 MiB, so the export is still running when the
        // signal comes.
        header.SamplingRate = 10;
        header.ChannelCount = 8;
        for (int c = 0; c < 8; ++c) header.Channels.push_back({"c" + std::to_string(c), c});
        TAdfWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Create(adf, header, error)) << error;
        std::vector<TDataRow> rows;
        for (size_t r = 0; r < 16u * 1024 * 1024 / (8 * AdfRowSize); ++r) {
            for (int c = 0; c < 8; ++c) rows.push_back({45000.0 + static_cast<double>(r) * 0.1 / 86400.0, static_cast<float>(c)});
            // Rows are appended in batches of 65536, which keeps memory bounded, and the last
            // partial batch is appended after the loop.
            if (rows.size() >= 65536) {
                ASSERT_TRUE(writer.Append(rows, error)) << error;
                rows.clear();
            }
        }
        ASSERT_TRUE(writer.Append(rows, error)) << error;
    }
    // The writer is destroyed at the end of the block above, before the export reads the file.
    std::ofstream(text) << "an earlier export\n";
    TBackgroundProcess zevo(Zevo({"adf", "export", adf, text, "--force"}), true);
    // The signal is sent only after the export says it has started, so it stops the export itself
    // and not its start.
    ASSERT_TRUE(zevo.WaitForErrLine("exporting " + adf + " to " + text + "; Ctrl+C stops"));
    const TProcessResult r = zevo.Finish(SIGINT, 60000);
    // 130 is 128 plus the number of SIGINT, the usual status for a command stopped by Ctrl+C.
    EXPECT_EQ(r.ExitCode, 130) << r.Err;
    EXPECT_THAT(r.Err, testing::HasSubstr("export stopped: nothing written, " + text + " left as it was"));
    EXPECT_EQ(ReadText(text), "an earlier export\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

TEST(AdfCommand, RefusesFilesThatFailTheChecks)
{
    TTempDir dir;
    const std::string path = (dir.Path() / "bad.adf").string();
    std::string bytes(AdfHeaderSize, '\0');
    // With a zeroed header, 101 at byte 8 draws the channel-count error, one above the allowed 1
    // to 100.
    bytes[8] = 101;
    std::ofstream(path, std::ios::binary) << bytes;
    for (const char* command : {"info", "export"}) {
        std::vector<std::string> args{"adf", command, path};
        if (std::string(command) == "export") args.push_back((dir.Path() / "bad.txt").string());
        const TProcessResult r = RunProcess(Zevo(args));
        EXPECT_EQ(r.ExitCode, 2) << command;
        // The whole of stderr is compared, for info and export alike, and the export must not
        // create its output.
        EXPECT_EQ(r.Err, "Invalid file\nNumber of channels must be from 1 to 100\n") << command;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "bad.txt"));
    // A changed first byte makes the file not recognized as a data file at all.
    bytes[0] = 7;
    std::ofstream(path, std::ios::binary) << bytes;
    const TProcessResult r = RunProcess(Zevo({"adf", "info", path}));
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_THAT(r.Err, testing::HasSubstr("is not an ADC data file"));
}

// A data file with these channels and rows, as a recording would leave it.
void WriteAdfFile(const std::string& path, const std::vector<TAdfChannel>& channels, const std::vector<TDataRow>& rows,
                  uint32_t rate = 4)
{
    // Encodes the whole file in memory and writes it in one go, so a file from an earlier case is
    // fully replaced.
    TAdfHeader header;
    header.SamplingRate = rate;
    header.ChannelCount = static_cast<uint32_t>(channels.size());
    header.Channels = channels;
    std::string bytes(AdfHeaderSize, '\0');
    EncodeAdfHeader(header, reinterpret_cast<uint8_t*>(bytes.data()));
    for (const TDataRow& row : rows) {
        uint8_t encoded[AdfRowSize];
        EncodeAdfRow(row, encoded);
        bytes.append(reinterpret_cast<const char*>(encoded), AdfRowSize);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Reads a CSV export the way a script would, with Python's csv module (and pandas where it is
// installed), and prints what it understood as JSON: the header, the units, per record the time as
// Python's datetime takes it and each value as the bits of the 32-bit float it reads back as.
constexpr const char* PythonCsvReader = R"(
import csv, datetime, json, struct, sys
def bits(text):
    return struct.pack('<f', float(text)).hex()
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    records = list(csv.reader(f, strict=True))
out = {'names': records[0], 'units': records[1], 'rows': []}
for record in records[2:]:
    when = datetime.datetime.fromisoformat(record[0])
    out['rows'].append([when.strftime('%Y-%m-%d %H:%M:%S.') + '%03d' % (when.microsecond // 1000)] + [bits(v) for v in record[1:]])
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    out['dict_keys'] = list(next(csv.DictReader(f)).keys())
try:
    import pandas
except ImportError:
    out['pandas'] = None
else:
    frame = pandas.read_csv(sys.argv[1], skiprows=[1], parse_dates=['time'])
    out['pandas'] = {'names': list(frame.columns), 'rows': len(frame),
                     'first': [bits(v) for v in frame.iloc[0, 1:]],
                     'time': str(frame['time'].iloc[-1])}
print(json.dumps(out))
)";

// Writes the bytes lowest first, two hex digits each, as Python's struct.pack('<f').hex() does.
// 1.0f is 0x3F800000, which gives "0000803f".
std::string FloatBits(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    std::string hex;
    for (int i = 0; i < 4; ++i) {
        const unsigned byte = bits >> (8 * i) & 0xFF;
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 15];
    }
    return hex;
}

TEST(AdfCsvExport, ScriptsReadTheNamesTimesAndEveryValueBitForBit)
{
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 missing";
    TTempDir dir;
    const std::string adf = (dir.Path() / "mixed.adf").string();
    const std::string csv = (dir.Path() / "mixed.csv").string();
    // Names a spreadsheet must take whole: a comma, quotes, a line break, Cyrillic, leading space.
    const std::vector<TAdfChannel> channels{
        {"Temperature", 0}, {"Flow, l/min", 1}, {"He said \"hi\"", 2}, {"two\r\nlines", 3}, {"Давление", 4}, {" pad ", 5}};
    // Twelve values make two rounds of six channels. They include a subnormal edge, the largest
    // single and a negative zero, so a value that is not carried exactly shows up.
    const std::vector<float> values{0.1f, -2.5e-7f, 1e30f, 3.4028235e38f, -0.0f, 1.0f, 123456.789f,
                                    1.17549435e-38f, 7.0f, -1.5f, 0.3333333f, 42.0f};
    // Two rounds: 2023-03-15 00:00:00.250 and 12:34:56.789.
    const double first = 45000.0 + 0.25 / 86400.0;
    // 12:34:56.789 as a fraction of the day, added to the date's day number.
    const double second = 45000.0 + (12 * 3600 + 34 * 60 + 56.789) / 86400.0;
    std::vector<TDataRow> rows;
    // The first six rows make the first round and the other six the second.
    for (size_t i = 0; i < values.size(); ++i) rows.push_back({i < 6 ? first : second, values[i]});
    WriteAdfFile(adf, channels, rows);

    TProcessResult r = RunProcess(Zevo({"adf", "export", adf, "--csv", csv}));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_THAT(r.Err, testing::HasSubstr("2 rounds written to " + csv));

    // The script gets the CSV path as sys.argv[1] and prints one JSON object on stdout.
    r = RunProcess({"/usr/bin/python3", "-c", PythonCsvReader, csv});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const nlohmann::json read = nlohmann::json::parse(r.Out);
    const std::vector<std::string> names{"time",  "Temperature", "Flow, l/min", "He said \"hi\"", "two\r\nlines",
                                         "Давление", " pad "};
    EXPECT_EQ(read["names"].get<std::vector<std::string>>(), names);
    // csv.DictReader must see the same names, so each name is one whole field even with commas,
    // quotes and line breaks.
    EXPECT_EQ(read["dict_keys"].get<std::vector<std::string>>(), names);
    EXPECT_EQ(read["units"].get<std::vector<std::string>>(),
              (std::vector<std::string>{"local time", "index 0 (scaled)", "index 1 (scaled)", "index 2 (scaled)",
                                        "index 3 (scaled)", "index 4 (scaled)", "index 5 (scaled)"}));
    ASSERT_EQ(read["rows"].size(), 2u);
    for (size_t round = 0; round < 2; ++round) {
        std::vector<std::string> expected{round == 0 ? "2023-03-15 00:00:00.250" : "2023-03-15 12:34:56.789"};
        for (size_t k = 0; k < 6; ++k) expected.push_back(FloatBits(values[round * 6 + k]));
        EXPECT_EQ(read["rows"][round].get<std::vector<std::string>>(), expected) << "round " << round + 1;
    }
    // Without pandas, the test still passes on the csv module's reading alone and says so on
    // stderr.
    if (read["pandas"].is_null()) {
        std::fprintf(stderr, "pandas is not installed: read by the csv module only\n");
    } else {
        EXPECT_EQ(read["pandas"]["names"].get<std::vector<std::string>>(), names);
        EXPECT_EQ(read["pandas"]["rows"], 2);
        std::vector<std::string> firstBits;
        for (size_t k = 0; k < 6; ++k) firstBits.push_back(FloatBits(values[k]));
        EXPECT_EQ(read["pandas"]["first"].get<std::vector<std::string>>(), firstBits);
        EXPECT_EQ(read["pandas"]["time"], "2023-03-15 12:34:56.789000");
    }
}

TEST(AdfCsvExport, NeverReplacesAFileUnaskedNorLeavesOneHalfWritten)
{
    TTempDir dir;
    const std::string adf = (dir.Path() / "a.adf").string();
    const std::string csv = (dir.Path() / "a.csv").string();
    WriteAdfFile(adf, {{"a", 0}, {"b", 1}}, {{45000.0, 1.5f}, {45000.0, 2.5f}});
    std::ofstream(csv) << "an earlier export\n";

    TProcessResult r = RunProcess(Zevo({"adf", "export", adf, "--csv", csv}));
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_THAT(r.Err, testing::HasSubstr(csv + " already exists; add --force to replace it"));
    EXPECT_EQ(ReadText(csv), "an earlier export\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);

    r = RunProcess(Zevo({"adf", "export", adf, "--csv", csv, "--force"}));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // Two channels of one date-time make one round. The CSV uses CRLF line ends, a T in the time
    // and a line of units after the names.
    EXPECT_EQ(ReadText(csv), "time,a,b\r\nlocal time,index 0 (scaled),index 1 (scaled)\r\n"
                             "2023-03-15T00:00:00.000,1.5,2.5\r\n");

    // A damaged row: named, exit 1, the earlier export kept and nothing left beside it.
    std::ofstream(csv, std::ios::trunc) << "an earlier export\n";
    // The NaN date-time is row 2, which with one channel is round 2.
    WriteAdfFile(adf, {{"a", 0}}, {{45000.0, 1}, {std::nan(""), 2}});
    r = RunProcess(Zevo({"adf", "export", adf, "--csv", csv, "--force"}));
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_THAT(r.Err, testing::HasSubstr(adf + ": row 2 (round 2, channel 1): the date-time nan is not a date"));
    EXPECT_EQ(ReadText(csv), "an earlier export\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);

    // Each refused export exits with 2 and writes nothing, so the folder still holds only the data
    // file and the CSV.
    const struct {
        std::vector<std::string> Args;
        const char* Err;
    } refused[] = {
        {{"adf", "export", adf}, "give the text file to write (OUT) or --csv OUT.csv"},
        {{"adf", "export", adf, (dir.Path() / "b.txt").string(), "--csv", (dir.Path() / "b.csv").string()},
         "give the text file to write (OUT) or --csv OUT.csv"},
        {{"adf", "export", adf, "--csv", adf, "--force"}, "is the data file itself"},
        {{"adf", "export", adf, "--csv", (dir.Path() / "none" / "b.csv").string()}, "none/b.csv"},
    };
    for (const auto& c : refused) {
        r = RunProcess(Zevo(c.Args));
        EXPECT_EQ(r.ExitCode, 2) << c.Err;
        EXPECT_THAT(r.Err, testing::HasSubstr(c.Err));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

TEST(AdfCommand, InfoAsJsonTellsWhatTheTextTells)
{
    TTempDir dir;
    const std::string adf = (dir.Path() / "info.adf").string();
    // Three channels, 5 rounds a quarter of a second apart, and a torn last block of 20 bytes.
    std::vector<TDataRow> rows;
    // i / 3 gives three rows per round, so 15 rows make 5 rounds a quarter second apart, from
    // 00:00:00.000 to 00:00:01.000: 4 intervals in 1 s is 4.0 Hz.
    for (int i = 0; i < 15; ++i) rows.push_back({45000.0 + (i / 3) * 0.25 / 86400.0, static_cast<float>(i)});
    WriteAdfFile(adf, {{"Temperature", 0}, {"Flow, l/min", 3}, {"Давление", 7}}, rows, 10);
    // 20 bytes appended to the file leave a torn last block.
    std::ofstream(adf, std::ios::binary | std::ios::app) << std::string(20, '\x11');

    const TProcessResult text = RunProcess(Zevo({"adf", "info", adf}));
    ASSERT_EQ(text.ExitCode, 0) << text.Err;
    const TProcessResult r = RunProcess(Zevo({"adf", "info", adf, "--json"}));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const nlohmann::json info = nlohmann::json::parse(r.Out);

    // Each fact of the JSON, put as the text puts it, is a line of the text.
    std::vector<std::string> lines{
        "sampling rate: " + info["sampling_rate_hz"].dump() + " Hz",
        "channels: " + info["channel_count"].dump(),
        "rounds: " + info["rounds"].dump() + " (" + info["values"].dump() + " values)",
        "first round: " + info["first_round"].get<std::string>(),
        "last round: " + info["last_round"].get<std::string>(),
        "achieved rate: " + fmt::format("{:.2f}", info["achieved_rate_hz"].get<double>()) + " Hz",
        "incomplete last round: " + info["incomplete_bytes"].dump() + " bytes left out",
    };
    for (const auto& channel : info["channels"])
        lines.push_back(fmt::format("  {:>3}  index {:<3}  {}", channel["number"].get<int>(), channel["index"].get<int>(),
                                    channel["name"].get<std::string>()));
    // ISO 8601 in the JSON, a space in the text.
    for (const size_t i : {3, 4}) lines[i][lines[i].find('T')] = ' ';
    EXPECT_THAT(Split(text.Out, '\n'), testing::UnorderedElementsAreArray(lines));
    EXPECT_EQ(info["file"], adf);
    EXPECT_EQ(info["rounds"], 5);
    EXPECT_EQ(info["first_round"], "2023-03-15T00:00:00.000");
    EXPECT_EQ(info["last_round"], "2023-03-15T00:00:01.000");
    EXPECT_NEAR(info["achieved_rate_hz"].get<double>(), 4.0, 1e-6);
    EXPECT_EQ(info["channels"][2]["name"], "Давление");

    // No rows: no times and no rate, as the text shows none.
    WriteAdfFile(adf, {{"a", 0}}, {});
    // An empty file must still give valid JSON, with 0 rounds and null for the times and the rate.
    nlohmann::json empty = nlohmann::json::parse(RunProcess(Zevo({"adf", "info", adf, "--json"})).Out);
    EXPECT_EQ(empty["rounds"], 0);
    EXPECT_TRUE(empty["first_round"].is_null());
    EXPECT_TRUE(empty["achieved_rate_hz"].is_null());

    // A damaged row fails as the text does, with nothing on stdout to mistake for the answer.
    WriteAdfFile(adf, {{"a", 0}}, {{45000.0, 1}, {1e300, 2}});
    const TProcessResult damaged = RunProcess(Zevo({"adf", "info", adf, "--json"}));
    EXPECT_EQ(damaged.ExitCode, 1);
    // The damaged row exits with 1 and leaves stdout empty, so a script never parses a half
    // answer.
    EXPECT_EQ(damaged.Out, "");
    EXPECT_THAT(damaged.Err, testing::HasSubstr("row 2 (round 2, channel 1)"));
}

}  // namespace
