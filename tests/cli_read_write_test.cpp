// zevo read / zevo write end to end: the real binary on a virtual line against a scripted module,
// and against an independent Modbus RTU peer (Debian's pymodbus).
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <string>
#include <vector>

#include "platform/posix_serial_port.h"
#include "tests/support/line_bridge.h"
#include "tests/support/process.h"
#include "tests/support/scripted_responder.h"

using namespace zevo;
using namespace zevo::test;
using TFault = TScriptedModule::TFault;

namespace {

// Takes the arguments by value and puts the path of the built binary in front, so {"read",
// "--object", "0"} becomes {ZevoBinary(), "read", "--object", "0"} and the caller's vector is left
// as it was.
std::vector<std::string> Zevo(std::vector<std::string> args)
{
    args.insert(args.begin(), ZevoBinary());
    return args;
}

}  // namespace

// The bool parameter picks the protocol: true runs every test over Modbus RTU, false over tarkal,
// and INSTANTIATE_TEST_SUITE_P below runs each test once with each.
class CliOnVirtualLine : public ::testing::TestWithParam<bool> {
protected:
    // Seeded in SetUp and read back by the write tests, so the tests can check what reached the
    // device and not only what the tool printed.
    TScriptedModule Device;
    // Built in SetUp rather than here, because its construction needs the test parameter that says
    // which protocol to answer in.
    std::unique_ptr<TScriptedResponder> Responder;
    bool Modbus() const { return GetParam(); }
    void SetUp() override
    {
        // Object 0 holds 1041 in property 0, 1262 in property 1, and in property 160 the bit
        // pattern of 12.5f stored as an int32, which a --float read must show as 12.5.
        Device.SetValue(0, 0, 1041);
        Device.SetValue(0, 1, 1262);
        Device.SetValue(0, 160, std::bit_cast<int32_t>(12.5f));
        Responder = std::make_unique<TScriptedResponder>(Device, Modbus());
        // A fatal failure in SetUp keeps the test body from running, so no test talks to a
        // responder that failed to open its line.
        ASSERT_TRUE(Responder->Ok()) << Responder->LastError();
    }
    // The first element must be the command word: the common options are put right after it and
    // the test's own options after those, so {"read", "--object", "0"} becomes {"read", "--port",
    // path, "--address", "1", "--protocol", "modbus", "--object", "0"}.
    TProcessResult Run(std::vector<std::string> args)
    {
        std::vector<std::string> full{args.front(), "--port", Responder->PortPath(), "--address", "1",
                                      "--protocol", Modbus() ? "modbus" : "tarkal"};
        full.insert(full.end(), args.begin() + 1, args.end());
        return RunProcess(Zevo(full));
    }
};

TEST_P(CliOnVirtualLine, ReadsIntegersAndFloats)
{
    // Property 1 is read as an integer and property 160 as a float, from the values seeded in
    // SetUp.
    TProcessResult r = Run({"read", "--object", "0", "--property", "1"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "1262\n");
    r = Run({"read", "--object", "0", "--property", "160", "--float"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "12.5\n");
}

TEST_P(CliOnVirtualLine, WritesIntegersAndFloats)
{
    // A successful write prints nothing on stdout, and the value is checked on the device itself.
    TProcessResult r = Run({"write", "--object", "0", "--property", "101", "--value", "3"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(Device.Value(0, 101), 3);
    r = Run({"write", "--object", "0", "--property", "160", "--value", "-0.25", "--float"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(Device.Value(0, 160), std::bit_cast<int32_t>(-0.25f));
    // A hexadecimal value that fills all 32 bits is accepted as an integer and stored as the
    // signed pattern with every bit set, which reads back as -1.
    r = Run({"write", "--object", "0", "--property", "102", "--value", "0xFFFFFFFF"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(Device.Value(0, 102), -1);
}

// A single goes on and off the line bit for bit: a NaN is not shown as 0, a small value keeps all
// its digits, and a value no single can hold is refused rather than written as something else.
TEST_P(CliOnVirtualLine, FloatsTravelBitForBit)
{
    // Each raw pattern is put into property 160 and the tool's text for it is compared exactly,
    // newline included.
    const struct {
        uint32_t Bits;
        const char* Shown;
    } reads[] = {
        {0x7FC00000u, "NAN\n"},
        {0xFF800000u, "-INF\n"},
        {0x30000000u, "0.0000000004656613\n"},      // 2^-31
        {0x00000001u, "0.000000000000000000000000000000000000000000001\n"},  // the smallest single
        {0x4CBEBC20u, "100000000\n"},
        {0x3DCCCCCDu, "0.1\n"},
    };
    for (const auto& c : reads) {
        Device.SetValue(0, 160, std::bit_cast<int32_t>(c.Bits));
        const TProcessResult r = Run({"read", "--object", "0", "--property", "160", "--float"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(r.Out, c.Shown) << std::hex << c.Bits;
    }

    // The expected stored value is the float that C++ itself parses from the same text. 1e-40 lies
    // below the smallest normal single and 3.4028235e38 at the top of the range, so both ends are
    // covered.
    const struct {
        const char* Value;
        float Written;
    } writes[] = {
        {"1e-40", 1e-40f}, {"1.2345678e-9", 1.2345678e-9f}, {"-7.5e-20", -7.5e-20f}, {"3.4028235e38", 3.4028235e38f},
    };
    for (const auto& c : writes) {
        // Property 160 is reset before each write, so a write that never reaches the device cannot
        // match a value left by the previous case.
        Device.SetValue(0, 160, 0x5555);
        const TProcessResult r = Run({"write", "--object", "0", "--property", "160", "--value", c.Value, "--float"});
        EXPECT_EQ(r.ExitCode, 0) << c.Value << r.Err;
        EXPECT_EQ(Device.Value(0, 160), std::bit_cast<int32_t>(c.Written)) << c.Value;
    }

    // The requests are counted before the refused writes, so the check after the loop shows that
    // none of them put a frame on the line.
    const size_t before = Device.RequestCount();
    // 1e40 and -3.5e38 lie beyond the single range, and 1e-50 lies below its smallest subnormal;
    // each must exit with 2.
    for (const char* value : {"1e40", "-3.5e38", "1e-50"}) {
        const TProcessResult r = Run({"write", "--object", "0", "--property", "160", "--value", value, "--float"});
        EXPECT_EQ(r.ExitCode, 2) << value;
        EXPECT_NE(r.Err.find("32-bit float"), std::string::npos) << r.Err;
    }
    EXPECT_EQ(Device.RequestCount(), before);
}

TEST_P(CliOnVirtualLine, FailedExchangesNameWhatHappened)
{
    struct Case {
        TFault Fault;
        const char* Message;
    };
    std::vector<Case> cases = {
        {TFault::Silent, "no reply from address 0x01 after 2 tries"},
        {TFault::BadCrc, "reply failed its checksum"},
        {TFault::ShortReply, "incomplete reply from address 0x01"},
        // Nothing of a frame whose checksum fails can be trusted, its function code included.
        {TFault::Garbage, "reply failed its checksum"},
    };
    // A sound frame of another function answers some other request.
    if (Modbus()) cases.push_back({TFault::WrongFunction, "stray reply to the request to address 0x01: it has the unexpected function code 0x04"});
    for (const Case& c : cases) {
        Device.SetFault(c.Fault);
        // The 1000 ms timeout leaves a faulty but answering module time to reply, so each case
        // fails on its own fault and not on a timeout.
        const TProcessResult r = Run({"read", "--object", "0", "--property", "1", "--timeout", "1000"});
        EXPECT_EQ(r.ExitCode, 1) << int(c.Fault) << r.Err;
        EXPECT_EQ(r.Out, "");
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        // Exactly one newline: the failure is told in a single line of stderr.
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    }
}

TEST_P(CliOnVirtualLine, TraceShowsEveryFrame)
{
    // The module is silent, so every frame the tool sends is a try that goes unanswered.
    Device.SetFault(TFault::Silent);
    const TProcessResult r = Run({"read", "--object", "0", "--property", "1", "--timeout", "20", "--trace"});
    EXPECT_EQ(r.ExitCode, 1);
    // The Modbus frame is a read of holding registers (function 03) for two registers starting at
    // register 2, which is where property 1 lies.
    const std::string tx = Modbus() ? " TX 01 03 00 02 00 02 65 CB" : " TX 01 00 00 00 01 00 00 00 00 3A A0";
    size_t count = 0;
    // Each search starts one character past the last match, so every occurrence is counted. Two
    // matches agree with the "after 2 tries" message.
    for (size_t pos = r.Err.find(tx); pos != std::string::npos; pos = r.Err.find(tx, pos + 1)) ++count;
    EXPECT_EQ(count, 2u) << r.Err;
}

// The lambda names each instantiation Modbus or Tarkal, so the test names in a report show which
// protocol failed.
INSTANTIATE_TEST_SUITE_P(Protocols, CliOnVirtualLine, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Modbus" : "Tarkal"; });

TEST(CliModbus, UnmappedPropertyIsRefusedWithoutTouchingTheLine)
{
    TScriptedModule device;
    TScriptedResponder responder(device, true);
    ASSERT_TRUE(responder.Ok());
    // Type 36 has only its system object.
    const TProcessResult r = RunProcess(Zevo({"read", "--port", responder.PortPath(), "--address", "1", "--object",
                                              "3", "--property", "0", "--protocol", "modbus", "--model", "36"}));
    // Exit 2 marks an argument the tool refuses before any exchange, as opposed to 1 for a failed
    // exchange.
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find("has no Modbus register on TORNnHubApex"), std::string::npos) << r.Err;
    // The 50 ms pause gives the responder time to take any frame that was sent before the count is
    // checked.
    usleep(50000);
    EXPECT_EQ(device.RequestCount(), 0u);
}

// The registers of a channel depend on the model: the tool reads the model word first, unless told.
TEST(CliModbus, LearnsTheModelBeforeUsingItsRegisterMap)
{
    TScriptedModule device;
    // A model word of 1 at object 0 property 0 makes the tool use the register map in which
    // channel n starts at n*256.
    device.SetValue(0, 0, 1);          // ORN-AIK8-BUS: channel n at n*256
    // Register 770 is 3*256 + 2, mapped to object 3 property 1.
    device.MapRegister(768 + 2, 3, 1);  // object 3, property 1 (current range)
    device.SetValue(3, 1, 55);
    TScriptedResponder responder(device, true);
    ASSERT_TRUE(responder.Ok());
    std::vector<std::string> args{"read", "--port", responder.PortPath(), "--address", "1", "--object", "3",
                                  "--property", "1", "--protocol", "modbus"};
    TProcessResult r = RunProcess(Zevo(args));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "55\n");
    ASSERT_EQ(device.RequestCount(), 2u);
    // Byte 3 of a Modbus request is the low byte of the start register: the first request reads
    // the model word at register 0, and the second starts at 0x0302 = 770.
    EXPECT_EQ(device.Requests()[0][3], 0);     // the model word, register 0
    EXPECT_EQ(device.Requests()[1][2], 0x03);  // register 770
    EXPECT_EQ(device.Requests()[1][3], 0x02);
    // Once the model is given, the tool skips the model read, so one more run adds one request and
    // the count reaches 3 rather than 4.
    args.insert(args.end(), {"--model", "1"});
    r = RunProcess(Zevo(args));
    EXPECT_EQ(r.Out, "55\n") << r.Err;
    EXPECT_EQ(device.RequestCount(), 3u);
}

TEST(CliModbus, ExceptionReplyIsNamed)
{
    TScriptedModule device;
    device.SetFault(TFault::ModbusException);
    TScriptedResponder responder(device, true);
    ASSERT_TRUE(responder.Ok());
    const TProcessResult r = RunProcess(Zevo({"read", "--port", responder.PortPath(), "--address", "1", "--object",
                                              "0", "--property", "0", "--protocol", "modbus", "--timeout", "1000"}));
    EXPECT_EQ(r.ExitCode, 1);
    // The exception code the module sends is named in the error, and the exit is 1, as for any
    // failed exchange.
    EXPECT_NE(r.Err.find("answered with Modbus exception 4"), std::string::npos) << r.Err;
}

TEST(CliPorts, UnusablePortsAndBadArgumentsExitWithTwo)
{
    TScriptedModule device;
    TScriptedResponder responder(device, false);
    ASSERT_TRUE(responder.Ok());
    // Holding the responder's port open here makes the second case find it busy.
    TPosixSerialPort holder;
    ASSERT_TRUE(holder.Open(responder.PortPath())) << holder.LastError();

    struct Case {
        std::vector<std::string> Args;
        const char* Message;
    };
    // The argument errors use /dev/null as the port, so the refusal has to come from checking the
    // arguments, not from a port that cannot be opened.
    const Case cases[] = {
        {{"read", "--port", "/dev/ttyNOSUCH9", "--address", "1", "--object", "0", "--property", "1"}, "no such port"},
        {{"read", "--port", responder.PortPath(), "--address", "1", "--object", "0", "--property", "1"}, "busy"},
        {{"read", "--port", "/dev/null", "--address", "1", "--object", "0", "--property", "1"}, "not a serial port"},
        {{"read", "--port", "/dev/null", "--address", "300", "--object", "0", "--property", "1"}, "--address"},
        {{"read", "--port", "/dev/null", "--address", "1", "--object", "0"}, "--property"},
        {{"write", "--port", "/dev/null", "--address", "1", "--object", "0", "--property", "1", "--value", "1,5",
          "--float"},
         "not a number"},
        {{"write", "--port", "/dev/null", "--address", "1", "--object", "0", "--property", "1", "--value", "5000000000"},
         "not a 32-bit integer"},
        {{"read", "--port", "/dev/null", "--address", "1", "--object", "0", "--property", "1", "--parity", "sometimes"},
         "--parity"},
    };
    for (const Case& c : cases) {
        const TProcessResult r = RunProcess(Zevo(c.Args));
        // Args[2] is the port in every case, which tells which case failed.
        EXPECT_EQ(r.ExitCode, 2) << c.Args[2] << ": " << r.Err;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        EXPECT_EQ(r.Out, "");
    }
    // None of the cases may reach the module, not even the one whose port is busy.
    EXPECT_EQ(device.RequestCount(), 0u);
}

TEST(CliCommands, AnUnknownCommandIsNamedWithTheCommandsThereAre)
{
    const struct {
        std::vector<std::string> Args;
        std::string Err;  // the start of stderr
    } cases[] = {
        {{"nosuchcmd"}, "error: zevo has no command 'nosuchcmd'; its commands are read, write, params, "},
        {{"nosuchcmd", "--port", "x"}, "error: zevo has no command 'nosuchcmd'; its commands are read, "},
        {{"adf", "nosuch", "file.adf"}, "error: zevo adf has no command 'nosuch'; its commands are info, export\n"},
        // No word at all is still a missing command.
        {{}, "A subcommand is required"},
        {{"adf"}, "A subcommand is required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.empty() ? "(none)" : c.Args[0]);
        const TProcessResult r = RunProcess(Zevo(c.Args));
        EXPECT_EQ(r.ExitCode, 2);
        // rfind with position 0 matches only at the start, so this checks that stderr begins with
        // the expected text.
        EXPECT_EQ(r.Err.rfind(c.Err, 0), 0u) << r.Err;
        EXPECT_EQ(r.Out, "");
    }
}

// An independent implementation of Modbus RTU on the other end of the line.
TEST(CliInterop, ReadsRegistersFromPymodbus)
{
    // Skipped when the interpreter is absent, rather than reported as a failure.
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 missing";
    // The bridge joins two line paths: the Python server listens on PathA and the tool talks on
    // PathB.
    TLineBridge bridge;
    ASSERT_TRUE(bridge.Ok());
    // Object 0 property 0 lives in registers 0-1, property 160 in 160-161, high word first.
    TBackgroundProcess server({"/usr/bin/python3", SourceDir() + "/tests/tools/pymodbus_rtu_server.py",
                               bridge.PathA(), "1", "0=0", "1=1041", "160=0x4148", "161=0x0000", "34=0",
                               "35=3"});
    ASSERT_TRUE(server.WaitForLine("ready")) << server.Output();
    auto read = [&](const char* property, bool asFloat) {
        std::vector<std::string> args{"read",       "--port",   bridge.PathB(), "--address", "1",
                                      "--object",   "0",        "--property",   property,    "--protocol",
                                      "modbus",     "--timeout", "500"};
        if (asFloat) args.push_back("--float");
        return RunProcess(Zevo(args));
    };
    TProcessResult r = read("0", false);
    // The server needs a moment after "ready" before its serial loop runs.
    for (int i = 0; i < 20 && r.ExitCode != 0; ++i) {
        usleep(100000);
        r = read("0", false);
    }
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "1041\n");
    r = read("160", true);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "12.5\n");
    r = read("101", false);
    EXPECT_EQ(r.Out, "3\n") << r.Err;
    // And a write the peer stores.
    r = RunProcess(Zevo({"write", "--port", bridge.PathB(), "--address", "1", "--object", "0", "--property", "101",
                         "--value", "7", "--protocol", "modbus", "--timeout", "500"}));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    r = read("101", false);
    EXPECT_EQ(r.Out, "7\n") << r.Err;
}
