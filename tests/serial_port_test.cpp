// The Linux serial port, the port names and the virtual line, run against real pseudo-terminals.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/port_names.h"
#include "platform/posix_serial_port.h"
#include "platform/virtual_line.h"

namespace zevo {
namespace {

namespace fs = std::filesystem;
using TSteady = std::chrono::steady_clock;
using TBytes = std::vector<uint8_t>;

constexpr uid_t kNobody = 65534;

// Reads until count bytes came or the end stayed silent for a second.
template <class TEnd>
TBytes ReadBytes(TEnd& end, size_t count)
{
    TBytes got;
    uint8_t buffer[512];
    while (got.size() < count && end.WaitReadable(1000)) {
        const long done = end.Read(buffer, std::min(sizeof buffer, count - got.size()));
        if (done < 0) break;
        got.insert(got.end(), buffer, buffer + done);
    }
    return got;
}

template <class TEnd>
void WriteBytes(TEnd& end, const TBytes& data)
{
    ASSERT_EQ(end.Write(data.data(), data.size()), static_cast<long>(data.size()));
}

TBytes EveryByteValue()
{
    TBytes all(256);
    std::iota(all.begin(), all.end(), uint8_t{0});
    return all;
}

long ElapsedMs(TSteady::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(TSteady::now() - since).count());
}

// Opens the port in a child process running as user "nobody" and returns the error text, or "opened".
std::string OpenAsNobody(const std::string& name)
{
    int channel[2];
    if (pipe(channel) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string result = "cannot become nobody";
        if (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0) {
            TPosixSerialPort port;
            result = port.Open(name) ? "opened" : port.LastError();
        }
        [[maybe_unused]] const auto written = write(channel[1], result.data(), result.size());
        _exit(0);
    }
    close(channel[1]);
    std::string result;
    char buffer[256];
    for (ssize_t done; (done = read(channel[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<size_t>(done));
    }
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return result;
}

// Every case runs in a fresh working directory of its own (so that "ports/COMn" links stay private)
// with a new virtual line.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOldDir = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "zevo-serial-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
        fs::current_path(FDir);
        Line = std::make_unique<TVirtualLine>();
        ASSERT_TRUE(Line->Ok()) << Line->LastError();
    }

    void TearDown() override
    {
        Port.Close();
        Line.reset();
        fs::current_path(FOldDir);
        std::error_code ignored;
        fs::remove_all(FDir, ignored);
    }

    void OpenAndConfigure(const TSerialLineSettings& settings = {})
    {
        ASSERT_TRUE(Port.Open(Line->SlavePath())) << Port.LastError();
        ASSERT_TRUE(Port.Configure(settings)) << Port.LastError();
    }

    std::unique_ptr<TVirtualLine> Line;
    TPosixSerialPort Port;

private:
    fs::path FOldDir;
    fs::path FDir;
};

TEST_F(SerialPortTest, CarriesEveryByteValueUnchangedBothWays)
{
    // Raw both ways: no echo, no CR/LF mapping, no 0x03 interrupt, no XON/XOFF swallowed, no eighth bit
    // stripped.
    const TBytes all = EveryByteValue();
    const auto expectTransparent = [&] {
        WriteBytes(*Line, all);
        EXPECT_EQ(ReadBytes(Port, all.size()), all);
        WriteBytes(Port, all);
        EXPECT_EQ(ReadBytes(*Line, all.size()), all);
        EXPECT_FALSE(Line->WaitReadable(20)) << "the line echoed";
    };
    {
        SCOPED_TRACE("a new line, opened and not configured");
        ASSERT_TRUE(Port.Open(Line->SlavePath())) << Port.LastError();
        expectTransparent();
    }
    {
        SCOPED_TRACE("configured after another program left the line cooked");
        // The slave is exclusively ours now; termios calls on the master reach the same block.
        termios cooked{};
        ASSERT_EQ(tcgetattr(Line->MasterFd(), &cooked), 0);
        cooked.c_iflag |= ICRNL | IXON | ISTRIP;
        cooked.c_oflag |= OPOST | ONLCR;
        cooked.c_lflag |= ECHO | ICANON | ISIG;
        ASSERT_EQ(tcsetattr(Line->MasterFd(), TCSANOW, &cooked), 0);
        ASSERT_TRUE(Port.Configure({})) << Port.LastError();
        expectTransparent();
    }
}

TEST_F(SerialPortTest, EveryRateReachesTheOtherSide)
{
    OpenAndConfigure();
    for (const uint32_t rate : {110u, 14400u, 56000u, 128000u, 153600u, 345600u, 921600u, 9600u}) {
        SCOPED_TRACE(rate);
        TSerialLineSettings settings;
        settings.BaudRate = rate;
        EXPECT_TRUE(Port.Configure(settings)) << Port.LastError();
        EXPECT_EQ(Line->MasterSideBaud(), rate);
    }
}

TEST_F(SerialPortTest, FramingAPtyCannotHaveIsAcceptedAndBytesStayWhole)
{
    struct TCase {
        uint8_t DataBits;
        TSerialParity Parity;
        TSerialStopBits StopBits;
    };
    const TCase cases[] = {
        {7, TSerialParity::Even, TSerialStopBits::One},   {8, TSerialParity::Odd, TSerialStopBits::Two},
        {8, TSerialParity::Mark, TSerialStopBits::One},   {8, TSerialParity::Space, TSerialStopBits::One},
        {5, TSerialParity::None, TSerialStopBits::OneHalf},
    };
    OpenAndConfigure();
    for (const TCase& framing : cases) {
        SCOPED_TRACE(testing::Message() << int{framing.DataBits} << " bits, parity " << int(framing.Parity));
        TSerialLineSettings settings;
        settings.DataBits = framing.DataBits;
        settings.Parity = framing.Parity;
        settings.StopBits = framing.StopBits;
        ASSERT_TRUE(Port.Configure(settings)) << Port.LastError();
        // Nothing strips the eighth bit on a line without a character size.
        WriteBytes(*Line, {0xFF, 0x80});
        EXPECT_EQ(ReadBytes(Port, 2), (TBytes{0xFF, 0x80}));
    }
}

TEST_F(SerialPortTest, ImpossibleSettingsAreRefusedByName)
{
    OpenAndConfigure();
    TSerialLineSettings noRate;
    noRate.BaudRate = 0;
    EXPECT_FALSE(Port.Configure(noRate));
    EXPECT_EQ(Port.LastError(), "port " + Line->SlavePath() + " does not support 0 baud");

    TSerialLineSettings nineBits;
    nineBits.DataBits = 9;
    EXPECT_FALSE(Port.Configure(nineBits));
    EXPECT_EQ(Port.LastError(), "port " + Line->SlavePath() + " does not support 9 data bits");
}

TEST_F(SerialPortTest, EveryFlowModeWorksOnALineWithoutModemLines)
{
    OpenAndConfigure();
    const TSerialFlow flows[] = {TSerialFlow::None, TSerialFlow::RtsOn, TSerialFlow::RtsCts, TSerialFlow::RtsToggle};
    for (const TSerialFlow flow : flows) {
        SCOPED_TRACE(int(flow));
        TSerialLineSettings settings;
        settings.Flow = flow;
        settings.DtrOnOpen = flow != TSerialFlow::None;
        ASSERT_TRUE(Port.Configure(settings)) << Port.LastError();
        Port.BeginTransmit();
        WriteBytes(Port, {0x01, 0x03});
        Port.EndTransmit();
        EXPECT_EQ(ReadBytes(*Line, 2), (TBytes{0x01, 0x03}));
    }
    // A pty has no modem lines and no wire time.
    EXPECT_EQ(Port.ModemStatus(), 0);
    EXPECT_EQ(Port.OutQueueCount(), 0u);
    EXPECT_FALSE(Port.SetRts(true));
    EXPECT_EQ(Port.LastError(), "port " + Line->SlavePath() + " has no modem lines");
}

TEST_F(SerialPortTest, CountsAndPurgesWaitingInput)
{
    OpenAndConfigure();
    WriteBytes(*Line, TBytes(10, 0x55));
    ASSERT_TRUE(Port.WaitReadable(1000));
    EXPECT_EQ(Port.InQueueCount(), 10u);

    EXPECT_TRUE(Port.Purge(true, true));
    EXPECT_EQ(Port.InQueueCount(), 0u);
    uint8_t byte;
    EXPECT_EQ(Port.Read(&byte, 1), 0);
    EXPECT_FALSE(Port.HungUp()) << "an empty line was taken for a hung-up one";
}

TEST_F(SerialPortTest, WaitReadableWaitsOutItsTimeoutOnASilentLine)
{
    OpenAndConfigure();
    const auto start = TSteady::now();
    EXPECT_FALSE(Port.WaitReadable(30));
    EXPECT_GE(ElapsedMs(start), 30);

    WriteBytes(*Line, {0x42});
    EXPECT_TRUE(Port.WaitReadable(1000));
}

TEST_F(SerialPortTest, HangUpIsReportedWithoutSpinning)
{
    OpenAndConfigure();
    Line.reset();

    uint8_t byte;
    EXPECT_EQ(Port.Read(&byte, 1), 0);
    EXPECT_TRUE(Port.HungUp());
    // poll() reports a dead line at once and forever; the wait must still take its time.
    const auto start = TSteady::now();
    EXPECT_FALSE(Port.WaitReadable(50));
    EXPECT_GE(ElapsedMs(start), 50);
}

// Whatever call first meets a pty whose master has closed, the port says it is lost, names the line,
// and every transfer after that fails with the same text instead of looking like a silent module.
TEST_F(SerialPortTest, ClosedMasterMakesThePortLostWhicheverCallMeetsIt)
{
    const struct {
        const char* Call;
        std::function<void(TPosixSerialPort&)> Meet;
    } cases[] = {
        {"Read", [](TPosixSerialPort& p) { uint8_t b; EXPECT_LE(p.Read(&b, 1), 0); }},
        {"Write", [](TPosixSerialPort& p) { const uint8_t b = 1; EXPECT_EQ(p.Write(&b, 1), -1); }},
        {"InQueueCount", [](TPosixSerialPort& p) { EXPECT_EQ(p.InQueueCount(), 0u); }},
        {"WaitReadable(0)", [](TPosixSerialPort& p) { EXPECT_FALSE(p.WaitReadable(0)); }},
        {"WaitReadable", [](TPosixSerialPort& p) { EXPECT_FALSE(p.WaitReadable(20)); }},
        {"Purge", [](TPosixSerialPort& p) { EXPECT_FALSE(p.Purge(true, true)); }},
        {"Configure", [](TPosixSerialPort& p) { EXPECT_FALSE(p.Configure({})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Call);
        Line = std::make_unique<TVirtualLine>();
        ASSERT_TRUE(Line->Ok()) << Line->LastError();
        const std::string slave = Line->SlavePath();
        OpenAndConfigure();
        EXPECT_FALSE(Port.Lost());
        Line.reset();
        c.Meet(Port);
        EXPECT_TRUE(Port.Lost());
        const std::string lost = "port lost: " + slave + ": hung up (the other end closed the line)";
        EXPECT_EQ(Port.LastError(), lost);

        uint8_t byte = 0;
        EXPECT_EQ(Port.Read(&byte, 1), -1);
        EXPECT_EQ(Port.Write(&byte, 1), -1);
        EXPECT_FALSE(Port.Purge(true, true));
        EXPECT_EQ(Port.LastError(), lost) << "the loss stays the error";
        Port.Close();
        EXPECT_FALSE(Port.Lost());
    }
}

TEST_F(SerialPortTest, SilentLineIsNeverLost)
{
    OpenAndConfigure();
    uint8_t byte;
    EXPECT_EQ(Port.Read(&byte, 1), 0);
    EXPECT_FALSE(Port.WaitReadable(0));
    EXPECT_FALSE(Port.WaitReadable(20));
    EXPECT_EQ(Port.InQueueCount(), 0u);
    EXPECT_TRUE(Port.Purge(true, true));
    EXPECT_FALSE(Port.Lost());
    WriteBytes(Port, {0x01});
    EXPECT_EQ(ReadBytes(*Line, 1), TBytes{0x01});
}

TEST_F(SerialPortTest, LineOutlivesTheToolClosingAndReopeningIt)
{
    OpenAndConfigure();
    Port.Close();
    // With no tool on the line, the master still writes: nothing hung up.
    WriteBytes(*Line, {0x10, 0x20});
    OpenAndConfigure();
    EXPECT_EQ(ReadBytes(Port, 2), (TBytes{0x10, 0x20}));
}

TEST_F(SerialPortTest, SecondOpenOfAnOpenPortIsBusy)
{
    OpenAndConfigure();
    TPosixSerialPort second;
    EXPECT_FALSE(second.Open(Line->SlavePath()));
    EXPECT_EQ(second.LastError(), "port " + Line->SlavePath() + " is busy (in use by another program)");

    Port.Close();
    EXPECT_TRUE(second.Open(Line->SlavePath())) << second.LastError();
}

TEST_F(SerialPortTest, OtherUsersAreKeptOutWhileOpenAndLetInAfterwards)
{
    if (geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
    ASSERT_EQ(chmod(Line->SlavePath().c_str(), 0666), 0);
    OpenAndConfigure();
    EXPECT_EQ(OpenAsNobody(Line->SlavePath()), "port " + Line->SlavePath() + " is busy (in use by another program)");
    // The line keeps its own slave descriptor, so the exclusive flag would outlive our close.
    Port.Close();
    EXPECT_EQ(OpenAsNobody(Line->SlavePath()), "opened");
}

TEST_F(SerialPortTest, PermissionDeniedNamesTheDialoutGroup)
{
    if (geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
    ASSERT_EQ(chmod(Line->SlavePath().c_str(), 0600), 0);
    EXPECT_EQ(OpenAsNobody(Line->SlavePath()),
              "permission denied on " + Line->SlavePath() + ": add the user to the 'dialout' group");
}

TEST_F(SerialPortTest, OpenFailuresNameTheCause)
{
    const struct {
        const char* Name;
        const char* Error;
    } cases[] = {
        {"/dev/null", "/dev/null is not a serial port"},
        {"/dev/ttyNoSuchPort", "no such port: /dev/ttyNoSuchPort"},
        {"COM250", "no such port: COM250 (/dev/ttyS249)"},
    };
    for (const auto& failure : cases) {
        TPosixSerialPort port;
        EXPECT_FALSE(port.Open(failure.Name));
        EXPECT_EQ(port.LastError(), failure.Error);
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST_F(SerialPortTest, ComNamesResolveToPublishedLinksOrHardwarePorts)
{
    fs::create_directory("ports");
    fs::create_symlink("/dev/null", "ports/COM3");
    fs::create_symlink("/no/such/device", "ports/COM8");  // a line that has gone still owns its name
    const struct {
        const char* Name;
        const char* Path;
    } cases[] = {
        {"COM3", "ports/COM3"},         {"com3", "ports/COM3"},          {R"(\\.\COM3)", "ports/COM3"},
        {"COM8", "ports/COM8"},         {"COM4", "/dev/ttyS3"},          {"com5", "/dev/ttyS4"},
        {R"(\\.\COM12)", "/dev/ttyS11"}, {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"COM0", "COM0"},
        {"COM", "COM"},                 {"COM3x", "COM3x"},
    };
    for (const auto& name : cases) EXPECT_EQ(ResolvePortName(name.Name), name.Path) << name.Name;
    EXPECT_EQ(PortDevicePath("COM3"), "/dev/null");
}

TEST_F(SerialPortTest, PublishedLineOpensAsComPortAndIsProbed)
{
    ASSERT_TRUE(Line->Publish("ports/COM7")) << Line->LastError();
    // Neighbours that would otherwise fall through to real hardware ports.
    fs::create_symlink("/no/such/device", "ports/COM6");
    fs::create_symlink("/no/such/device", "ports/COM8");
    EXPECT_EQ(PortDevicePath("COM7"), Line->SlavePath());
    EXPECT_THAT(ProbePorts(6, 8), testing::ElementsAre("COM7"));

    ASSERT_TRUE(Port.Open("COM7")) << Port.LastError();
    ASSERT_TRUE(Port.Configure({})) << Port.LastError();
    WriteBytes(*Line, {0x7E});
    EXPECT_EQ(ReadBytes(Port, 1), TBytes{0x7E});

    Line.reset();
    EXPECT_FALSE(fs::is_symlink("ports/COM7"));
}

TEST_F(SerialPortTest, PublishReplacesOnlyLinksAndRemovesOnlyItsOwn)
{
    fs::create_directory("ports");
    std::ofstream("ports/COM9") << "not a link";
    EXPECT_FALSE(Line->Publish("ports/COM9"));
    EXPECT_TRUE(fs::is_regular_file("ports/COM9"));

    fs::create_symlink("/no/such/device", "ports/COM10");
    ASSERT_TRUE(Line->Publish("ports/COM10")) << Line->LastError();
    EXPECT_EQ(fs::read_symlink("ports/COM10"), Line->SlavePath());

    // A second line takes the name over; the first one going away must not remove the new link.
    TVirtualLine successor;
    ASSERT_TRUE(successor.Publish("ports/COM10")) << successor.LastError();
    Line.reset();
    EXPECT_EQ(fs::read_symlink("ports/COM10"), successor.SlavePath());
}

// A line published by a process that then dies without a word (SIGKILL, a crash) leaves its link
// behind, and the pty number it names is soon another program's: the link must be known as stale.
TEST_F(SerialPortTest, LinkOfALineWhoseProcessDiedIsStaleAndAnotherLineReplacesIt)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        TVirtualLine line;
        const char verdict = line.Ok() && line.Publish("ports/COM4") ? 'y' : 'n';
        [[maybe_unused]] const auto written = write(ready[1], &verdict, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char verdict = 0;
    ASSERT_EQ(read(ready[0], &verdict, 1), 1);
    close(ready[0]);
    ASSERT_EQ(verdict, 'y');

    long pid = 0;
    EXPECT_EQ(PublishedLinkState("ports/COM4", &pid), TLinkState::lsLive);
    EXPECT_EQ(pid, child);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    ASSERT_TRUE(fs::is_symlink("ports/COM4")) << "a killed process removes nothing";
    EXPECT_EQ(PublishedLinkState("ports/COM4", &pid), TLinkState::lsStale);
    // Whatever the dead line's pty has become, it is not opened through the link.
    EXPECT_FALSE(Port.Open("COM4"));
    EXPECT_EQ(Port.LastError(), "no such port: COM4 (ports/COM4) is a stale link left by an emulator that is no "
                                "longer running (pid " + std::to_string(child) + ")");

    // A line of ours, alive in this very process, is live; one published in its place takes over.
    ASSERT_TRUE(Line->Publish("ports/COM4")) << Line->LastError();
    EXPECT_EQ(PublishedLinkState("ports/COM4", &pid), TLinkState::lsLive);
    EXPECT_EQ(pid, getpid());
    ASSERT_TRUE(Port.Open("COM4")) << Port.LastError();
    ASSERT_TRUE(Port.Configure({})) << Port.LastError();
    WriteBytes(*Line, {0x5A});
    EXPECT_EQ(ReadBytes(Port, 1), TBytes{0x5A});
    Port.Close();

    // A line that ends in order takes its link and its lock file with it.
    Line.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status("ports/COM4")));
    EXPECT_FALSE(fs::exists("ports/COM4.lock"));
}

TEST_F(SerialPortTest, LinksMadeByHandAreOpenedAsBefore)
{
    // No lock file: somebody's own link to an adapter, opened whatever it names.
    fs::create_directory("ports");
    fs::create_symlink(Line->SlavePath(), "ports/COM5");
    EXPECT_EQ(PublishedLinkState("ports/COM5"), TLinkState::lsPlain);
    EXPECT_EQ(PublishedLinkState(Line->SlavePath()), TLinkState::lsPlain);
    EXPECT_TRUE(Port.Open("COM5")) << Port.LastError();
}

TEST_F(SerialPortTest, ALineTakingANameOverLeavesTheEarlierLinesLockAlone)
{
    ASSERT_TRUE(Line->Publish("ports/COM6")) << Line->LastError();
    auto successor = std::make_unique<TVirtualLine>();
    ASSERT_TRUE(successor->Publish("ports/COM6")) << successor->LastError();
    // The first line going away removes neither the successor's link nor its lock.
    Line.reset();
    EXPECT_EQ(PublishedLinkState("ports/COM6"), TLinkState::lsLive);
    EXPECT_TRUE(Port.Open("COM6")) << Port.LastError();
    Port.Close();
    successor.reset();
    EXPECT_FALSE(fs::exists("ports/COM6.lock"));
}

}  // namespace
}  // namespace zevo
