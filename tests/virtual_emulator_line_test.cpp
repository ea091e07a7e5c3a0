// The pieces behind zevo emulate, in process: the simulated input waves, the seeded line faults
// and the emulator's end of a virtual line (silence framing, its own rate only, the published link).
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "emulator/fault_injector.h"
#include "emulator/input_wave.h"
#include "emulator/request_assembler.h"
#include "emulator/virtual_device_manager.h"
#include "emulator/virtual_emulator_line.h"
#include "platform/event_loop.h"
#include "protocol/buffer.h"
#include "tests/support/emulator_frames.h"
#include "tests/support/raw_line.h"
#include "tests/support/temp_dir.h"

using namespace zevo;
using test::TarkalFrame;

// --- input waves ------------------------------------------------------------------------------

TEST(InputWave, ShapesGiveTheirValuesOverTime)
{
    struct TCase {
        const char* Text;
        double Seconds;
        float Expected;
        TVirtualChannelKind Kind;
    };
    const TCase cases[] = {
        {"const:3.25", 7.0, 3.25f, TVirtualChannelKind::vkAnalogInput},
        {"const:-1e3", 0.0, -1000.0f, TVirtualChannelKind::vkAnalogInput},
        {"sine:5:4", 1.0, 5.0f, TVirtualChannelKind::vkAnalogInput},       // a quarter period: the crest
        {"sine:5:4", 3.0, -5.0f, TVirtualChannelKind::vkAnalogInput},      // three quarters: the trough
        {"sine:2:1:10", 0.0, 10.0f, TVirtualChannelKind::vkAnalogInput},   // the offset at the start
        {"sine:2:1:+10", 0.25, 12.0f, TVirtualChannelKind::vkAnalogInput},
        {"ramp:4:20:2", 0.5, 8.0f, TVirtualChannelKind::vkAnalogInput},    // a quarter of the way
        {"ramp:4:20:2", 2.5, 8.0f, TVirtualChannelKind::vkAnalogInput},    // and again in the next period
        {"ramp:10:0:1", 0.5, 5.0f, TVirtualChannelKind::vkAnalogInput},    // falling
        {"closed", 3.0, TInputWave::ContactClosed, TVirtualChannelKind::vkDiscreteInput},
        {"open", 0.0, TInputWave::ContactOpen, TVirtualChannelKind::vkDiscreteInput},
        {"break", 0.0, TInputWave::ContactBreak, TVirtualChannelKind::vkDiscreteInput},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        std::string error;
        const std::optional<TInputWave> wave = TInputWave::Parse(c.Text, error);
        ASSERT_TRUE(wave) << error;
        EXPECT_NEAR(wave->ValueAt(c.Seconds), c.Expected, 1e-4);
        EXPECT_EQ(wave->ChannelKind(), c.Kind);
    }
}

TEST(InputWave, ShapesFromNumbersMatchTheirTexts)
{
    struct TCase {
        TInputWave Made;
        const char* Text;
    };
    const TCase cases[] = {
        {TInputWave::Constant(-2.5), "const:-2.5"},
        {TInputWave::Sine(5, 4, 1), "sine:5:4:1"},
        {TInputWave::Ramp(4, 20, 2), "ramp:4:20:2"},
        // A period that is not above 0 becomes 1 s rather than a division by zero.
        {TInputWave::Sine(3, 0, 0), "sine:3:1"},
        {TInputWave::Ramp(0, 10, -5), "ramp:0:10:1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        std::string error;
        const std::optional<TInputWave> parsed = TInputWave::Parse(c.Text, error);
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(c.Made.Shape(), parsed->Shape());
        EXPECT_EQ(c.Made.ChannelKind(), TVirtualChannelKind::vkAnalogInput);
        for (double seconds : {0.0, 0.3, 1.7, 5.25})
            EXPECT_FLOAT_EQ(c.Made.ValueAt(seconds), parsed->ValueAt(seconds));
    }
}

TEST(InputWave, MalformedTextsAreRefusedWithAReason)
{
    const char* bad[] = {"",          "square:1:2", "const",      "const:",       "const:1:2",  "const:1,5",
                         "const:abc", "const:nan",  "const:1e39", "sine:5",       "sine:5:0",   "sine:5:-1",
                         "sine:1:2:3:4", "ramp:1:2", "ramp:1:2:0", "ramp:1:2:3:4", "Closed",    "shut"};
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(TInputWave::Parse(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(InputWave, ExtremesStayWithinASingle)
{
    std::string error;
    const auto wave = TInputWave::Parse("sine:3e38:1:3e38", error);
    ASSERT_TRUE(wave) << error;
    EXPECT_TRUE(std::isfinite(wave->ValueAt(0.25)));
}

// --- faults -----------------------------------------------------------------------------------

TEST(FaultInjector, NoneAllAndASeededShare)
{
    TFaultInjector none;
    TFaultInjector all({.DropPercent = 100, .CorruptPercent = 100});
    std::vector<uint8_t> frame = TarkalFrame(1, 0, 0, 0);
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(none.DropRequest());
        EXPECT_FALSE(none.Corrupt(frame.data(), frame.size()));
        EXPECT_TRUE(all.DropRequest());
    }
    EXPECT_TRUE(test::CrcOk(frame));

    // Every spoilt reply differs from the good one in exactly one bit, and so fails its CRC.
    const std::vector<uint8_t> good = frame;
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> spoilt = good;
        ASSERT_TRUE(all.Corrupt(spoilt.data(), spoilt.size()));
        int bits = 0;
        for (size_t k = 0; k < good.size(); ++k) bits += std::popcount(static_cast<unsigned>(good[k] ^ spoilt[k]));
        EXPECT_EQ(bits, 1);
        EXPECT_FALSE(test::CrcOk(spoilt));
    }

    // A share is drawn from the seed: the same seed repeats the same run, another seed does not.
    auto run = [](uint32_t seed) {
        TFaultInjector faults({.DropPercent = 30, .Seed = seed});
        std::vector<bool> drops;
        for (int i = 0; i < 1000; ++i) drops.push_back(faults.DropRequest());
        return drops;
    };
    const std::vector<bool> first = run(7);
    EXPECT_EQ(first, run(7));
    EXPECT_NE(first, run(8));
    const auto dropped = std::count(first.begin(), first.end(), true);
    EXPECT_GT(dropped, 200);
    EXPECT_LT(dropped, 400);
}

// --- the virtual line -------------------------------------------------------------------------

class VirtualEmulatorLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        Path = (Dir.Path() / "lines" / "COM7").string();
        Manager.AddDevices(0, 1);
    }

    // The device manager answers what the line delivers, on the same line.
    void Attach(TVirtualEmulatorLine& line)
    {
        line.OnFrame = [this, &line](const uint8_t* data, size_t length) {
            Frames.emplace_back(data, data + length);
            const auto reply = Manager.HandleFrame(data, length);
            line.Write(reply.data(), reply.size());
        };
    }

    // Lets the loop read, wait out the silence and answer.
    void Serve(uint32_t ms = 100) { Loop.RunFor(ms); }

    test::TTempDir Dir;
    std::string Path;
    TEventLoop Loop;
    TVirtualDeviceManager Manager;
    std::vector<std::vector<uint8_t>> Frames;
};

TEST_F(VirtualEmulatorLine, AnswersAFrameGatheredFromPiecesAtItsOwnRateOnly)
{
    TVirtualEmulatorLine line(Path, Loop);
    Attach(line);
    ASSERT_TRUE(line.Open(0, 19200)) << line.LastError();
    EXPECT_EQ(line.PublishedPath(), Path);
    EXPECT_TRUE(std::filesystem::is_symlink(Path));

    const std::vector<uint8_t> request = TarkalFrame(1, 0, 0, 1);
    {
        test::TRawLine master;
        ASSERT_TRUE(master.Open(Path, 19200)) << master.LastError();
        // Two pieces with less than the silence between them are one frame.
        ASSERT_TRUE(master.Send({request.begin(), request.begin() + 4}));
        Loop.RunFor(5);
        ASSERT_TRUE(master.Send({request.begin() + 4, request.end()}));
        Serve();
        ASSERT_EQ(Frames.size(), 1u);
        EXPECT_EQ(Frames[0], request);
        const std::vector<uint8_t> reply = master.Collect(11, 500);
        ASSERT_EQ(reply.size(), 11u);
        EXPECT_TRUE(test::CrcOk(reply));
        EXPECT_EQ(reply[8], 1246 & 0xFF) << "serial number 1 + 1245";
    }

    // The same request at another rate is noise to the module.
    test::TRawLine slower;
    ASSERT_TRUE(slower.Open(Path, 9600)) << slower.LastError();
    ASSERT_TRUE(slower.Send(request));
    Serve();
    EXPECT_EQ(Frames.size(), 1u);
    EXPECT_EQ(line.BytesAtWrongRate(), request.size());
    EXPECT_TRUE(slower.Listen(50).empty());

    line.Close();
    EXPECT_FALSE(line.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Path))) << "the link goes with the line";
}

TEST_F(VirtualEmulatorLine, WithoutAPathItIsPublishedAsComNInTheWorkingDirectory)
{
    TVirtualEmulatorLine line("", Loop);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(Dir.Path());
    const bool opened = line.Open(12, 9600);
    const bool published = std::filesystem::is_symlink("ports/COM12");
    line.Close();
    const bool removed = !std::filesystem::exists(std::filesystem::symlink_status("ports/COM12"));
    std::filesystem::current_path(previous);
    ASSERT_TRUE(opened) << line.LastError();
    EXPECT_TRUE(published);
    EXPECT_TRUE(removed);
}

TEST_F(VirtualEmulatorLine, ALinkThatIsNotALinkIsLeftAloneAndTheOpenFails)
{
    Dir.Write("lines/COM7", "somebody's file");
    TVirtualEmulatorLine line(Path, Loop);
    EXPECT_FALSE(line.Open(0, 9600));
    EXPECT_FALSE(line.LastError().empty());
    EXPECT_FALSE(line.IsOpen());
    EXPECT_TRUE(std::filesystem::is_regular_file(Path));
}

// The application's emulator and the CLI's share this line: neither may take a name from an
// emulator that still answers on it, nor replace a link somebody made by hand (and then remove it
// when it ends). A link left by an emulator that is gone is taken over.
TEST_F(VirtualEmulatorLine, ANameInUseOrALinkMadeByHandIsRefusedAndKept)
{
    TVirtualEmulatorLine first(Path, Loop);
    ASSERT_TRUE(first.Open(0, 9600)) << first.LastError();
    const std::string firstSlave = std::filesystem::read_symlink(Path).string();
    {
        TVirtualEmulatorLine second(Path, Loop);
        EXPECT_FALSE(second.Open(0, 9600));
        EXPECT_EQ(second.LastError(), Path + " is in use by a running emulator (pid " + std::to_string(::getpid()) +
                                          "); end it first or choose another name");
        EXPECT_FALSE(second.IsOpen());
    }
    EXPECT_EQ(std::filesystem::read_symlink(Path).string(), firstSlave) << "the first emulator keeps its name";
    first.Close();

    std::filesystem::create_symlink("/dev/ttyUSB9", Path);
    {
        TVirtualEmulatorLine line(Path, Loop);
        EXPECT_FALSE(line.Open(0, 9600));
        EXPECT_EQ(line.LastError(), Path + " is a link to /dev/ttyUSB9 that no emulator made; not replacing it "
                                           "(remove it, or choose another name)");
    }
    EXPECT_EQ(std::filesystem::read_symlink(Path), "/dev/ttyUSB9");

    // Left behind by a line that is gone: the lock file is there and nobody holds it.
    std::filesystem::remove(Path);
    std::filesystem::create_symlink("/dev/pts/999", Path);
    Dir.Write("lines/COM7.lock", "pid 1\nline /dev/pts/999\n");
    TVirtualEmulatorLine successor(Path, Loop);
    ASSERT_TRUE(successor.Open(0, 9600)) << successor.LastError();
    EXPECT_NE(std::filesystem::read_symlink(Path), "/dev/pts/999");
}

// --- requests known by their length -------------------------------------------------------------

TEST(RequestFraming, AWholeRequestIsKnownByItsLengthAndChecksum)
{
    using test::ModbusRead;
    using test::ModbusWrite;
    const std::vector<uint8_t> tarkal = TarkalFrame(1, 0, 0, 1);
    const std::vector<uint8_t> read = ModbusRead(1, 256, 2);
    const std::vector<uint8_t> write = ModbusWrite(1, 256, {0x4120, 0});
    std::vector<uint8_t> badCrc = read;
    badCrc.back() ^= 0x01;
    std::vector<uint8_t> longer = tarkal;
    longer.push_back(0);
    std::vector<uint8_t> otherFunction = test::WithCrc({1, 4, 0, 0, 0, 2});  // read input registers
    std::vector<uint8_t> twoFrames = read;
    twoFrames.insert(twoFrames.end(), read.begin(), read.end());
    struct TCase {
        const char* What;
        std::vector<uint8_t> Bytes;
        bool Whole;
    };
    const TCase cases[] = {
        {"Tarkal frame", tarkal, true},
        {"Modbus read (8 bytes)", read, true},
        {"Modbus write of two registers (13 bytes)", write, true},
        {"Modbus write of one register (11 bytes)", ModbusWrite(1, 4, {7}), true},
        {"Tarkal frame less its last byte", {tarkal.begin(), tarkal.end() - 1}, false},
        {"Modbus read with a broken CRC", badCrc, false},
        {"a whole frame and one byte more", longer, false},
        {"a function the emulator does not answer", otherFunction, false},
        {"two requests back to back", twoFrames, false},
        {"nothing", {}, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsCompleteRequest(c.Bytes.data(), c.Bytes.size()), c.Whole) << c.What;
}

TEST(RequestFraming, WholeRequestsGoOnAtOnceEverythingElseAfterTheSilence)
{
    TFakeClock clock;
    TRequestAssembler assembler(clock);
    std::vector<std::vector<uint8_t>> frames;
    assembler.OnFrame = [&](const uint8_t* data, size_t length) { frames.emplace_back(data, data + length); };
    const std::vector<uint8_t> request = TarkalFrame(1, 0, 0, 1);

    // In two pieces: the first is not whole and waits, the second completes it.
    assembler.Append(request.data(), 4);
    EXPECT_FALSE(assembler.TakeComplete());
    assembler.Append(request.data() + 4, request.size() - 4);
    EXPECT_TRUE(assembler.TakeComplete());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], request);
    EXPECT_EQ(assembler.Length(), 0u);

    // A whole frame with a byte after it is one run of 12 bytes, ended by the silence only.
    std::vector<uint8_t> longer = request;
    longer.push_back(0x55);
    assembler.Append(longer.data(), longer.size());
    EXPECT_FALSE(assembler.TakeComplete());
    clock.Advance(TRequestAssembler::SilenceLimitMs);
    assembler.CheckSilence();
    EXPECT_EQ(frames.size(), 1u) << "not more than the limit yet";
    clock.Advance(1);
    assembler.CheckSilence();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], longer);

    // With silence framing only, even a whole request waits for the quiet.
    assembler.SilenceFramingOnly = true;
    assembler.Append(request.data(), request.size());
    EXPECT_FALSE(assembler.TakeComplete());
    EXPECT_EQ(frames.size(), 2u);
    clock.Advance(TRequestAssembler::SilenceLimitMs + 1);
    assembler.CheckSilence();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2], request);

    // Runs longer than the buffer go on in pieces of its size and never overflow it.
    assembler.SilenceFramingOnly = false;
    const std::vector<uint8_t> flood(TRequestAssembler::Capacity + 100, 0x55);
    assembler.Append(flood.data(), flood.size());
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[3].size(), TRequestAssembler::Capacity);
    EXPECT_EQ(assembler.Length(), 100u);
}

// The line's clock stands still here: only the request's length can end a frame, never silence.
TEST_F(VirtualEmulatorLine, AWholeRequestIsAnsweredWithoutWaitingForSilence)
{
    TFakeClock stopped;
    for (const bool silenceOnly : {false, true}) {
        SCOPED_TRACE(silenceOnly ? "silence framing" : "length framing");
        Frames.clear();
        TVirtualEmulatorLine line(Path, Loop, Loop, stopped);
        line.SetSilenceFramingOnly(silenceOnly);
        Attach(line);
        ASSERT_TRUE(line.Open(0, 9600)) << line.LastError();
        test::TRawLine master;
        ASSERT_TRUE(master.Open(Path, 9600)) << master.LastError();

        const std::vector<uint8_t> request = TarkalFrame(1, 0, 0, 1);
        ASSERT_TRUE(master.Send({request.begin(), request.begin() + 6}));
        Serve(60);
        EXPECT_TRUE(Frames.empty()) << "half a request is not a frame";
        ASSERT_TRUE(master.Send({request.begin() + 6, request.end()}));
        // Generous: a loaded machine may take its time to run the loop; the clock stands still anyway.
        Serve(500);
        const std::vector<uint8_t> reply = master.Collect(11, 500);
        if (silenceOnly) {
            EXPECT_TRUE(reply.empty());
            EXPECT_TRUE(Frames.empty());
        } else {
            ASSERT_EQ(reply.size(), 11u);
            EXPECT_TRUE(test::CrcOk(reply));
            ASSERT_EQ(Frames.size(), 1u);
            EXPECT_EQ(Frames[0], request);
        }
        line.Close();
    }
}
