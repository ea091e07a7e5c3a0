// zevo scan, set-comm, flash and clock end to end: the real binary on virtual lines against
// scripted modules, and against a gateway stand-in on the loopback interface.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/line_responder.h"
#include "tests/support/process.h"
#include "tests/support/scripted_responder.h"
#include "tests/support/udp_gateway.h"

using namespace zevo;
using namespace zevo::test;

namespace {

// Takes the arguments by value and puts the zevo binary in front, so the result is a full argv for
// RunProcess and the caller's vector stays unchanged.
std::vector<std::string> Zevo(std::vector<std::string> args)
{
    args.insert(args.begin(), ZevoBinary());
    return args;
}

// Fills object 0 the way a scan reads a module's identity: property 0 is the model code, 1 the
// serial, 2 the object mask (reported as "0xFF" in JSON) and 3 the settings word. By the layout
// spelled out in the set-comm test below, the settings word holds the address in its low byte, the
// rate code above it, the protocol in the third byte and stop bits and parity in the top byte. For
// example, 0x00010601 is address 1, rate code 6 (9600) and protocol 1 (Modbus RTU).
void Identity(TScriptedModule& m, int32_t model, int32_t serial, uint32_t settings)
{
    m.SetValue(0, 0, model);
    m.SetValue(0, 1, serial);
    m.SetValue(0, 2, 0xFF);
    m.SetValue(0, 3, static_cast<int32_t>(settings));
}

}  // namespace

TEST(CliScan, ListsTheModulesOfALineInAddressOrder)
{
    TModuleBus line(true);
    // Address 3 joins the line before address 1, so the ordered listing comes from the addresses
    // asked, not from the order in which modules were added.
    Identity(line.Add(3, 9600), 2, 77, 0x00010603);
    Identity(line.Add(1, 9600), 1, 1262, 0x00010601);
    // This module is at 19200, so the first scan, which names no --rates, meets only the two
    // modules at 9600 and reports 2 found.
    Identity(line.Add(2, 19200), 1, 1300, 0x20010802);
    TLineResponder responder(line);
    ASSERT_TRUE(responder.Ok()) << responder.LastError();
    const std::vector<std::string> scan{"scan", "--port", responder.PortPath(), "--to", "4", "--timeout", "500",
                                        "--tries", "1"};

    std::vector<std::string> args = scan;
    TProcessResult r = RunProcess(Zevo(args));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out,
              "0x01 (1)  br9600  Modbus RTU  ORN-AIK8-BUS  1262\n"
              "0x03 (3)  br9600  Modbus RTU  ORN-AO-BUS  77\n");
    EXPECT_NE(r.Err.find("0x01 (1)"), std::string::npos) << r.Err;  // progress goes to stderr
    EXPECT_NE(r.Err.find("2 modules found"), std::string::npos) << r.Err;

    // Adding 19200 to the rates brings in address 2. The JSON below decodes its settings word
    // 0x20010802 as protocol 1, stop bits "2" and baud 19200 (rate code 8).
    args.insert(args.end(), {"--rates", "9600,19200", "--json"});
    r = RunProcess(Zevo(args));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const nlohmann::json all = nlohmann::json::parse(r.Out);
    ASSERT_EQ(all.size(), 3u);
    const nlohmann::json& second = all[1];
    EXPECT_EQ(second["address"], 2);
    EXPECT_EQ(second["baud"], 19200);
    EXPECT_EQ(second["protocol"], 1);
    EXPECT_EQ(second["protocol_name"], "Modbus RTU");
    EXPECT_EQ(second["parity"], "none");
    EXPECT_EQ(second["stop_bits"], "2");
    EXPECT_EQ(second["model_code"], 1);
    EXPECT_EQ(second["model"], "ORN-AIK8-BUS");
    EXPECT_EQ(second["serial"], 1300);
    EXPECT_EQ(second["object_mask"], "0xFF");
    // Properties 160 and 101, written below by --byte-order and --timeout-index, were never set on
    // this line, and the scan is expected to report both as 0.
    EXPECT_EQ(second["byte_order"], 0);
    EXPECT_EQ(second["response_timeout"], 0);

    args = scan;
    // This run starts again from the base scan. With --first and the Tarkal protocol, no Modbus
    // module answers, so stdout stays empty and --first never gets to stop early.
    args.insert(args.end(), {"--first", "--protocol", "tarkal"});
    r = RunProcess(Zevo(args));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "") << "the modules speak Modbus RTU only";
    EXPECT_NE(r.Err.find("0 modules found"), std::string::npos) << r.Err;
}

TEST(CliScan, BySpeedsFindsALoneModuleAtItsRate)
{
    TModuleBus line(false);
    TScriptedModule& lone = line.Add(0x11, 19200);
    lone.SetAnswerAll(true);
    // 0x00000811 decodes as address 0x11, rate code 8 (19200) and protocol 0 (Tarkal). The speeds
    // scan below has to land on that rate without any address range being given.
    Identity(lone, 4, 4242, 0x00000811);
    TLineResponder responder(line);
    ASSERT_TRUE(responder.Ok());
    const TProcessResult r = RunProcess(Zevo({"scan", "--port", responder.PortPath(), "--method", "speeds",
                                              "--protocol", "tarkal", "--timeout", "500", "--tries", "1"}));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "0x11 (17)  br19200  Tarkal  ORN-DI-BUS  4242\n");
}

TEST(CliScan, RefusalsNameTheirReason)
{
    TModuleBus line(true);
    TLineResponder responder(line);
    ASSERT_TRUE(responder.Ok());
    // Each case adds arguments to a bare scan and names a part of the stderr message it must
    // produce. Each one is a usage error with exit code 2 and nothing on stdout.
    struct Case {
        std::vector<std::string> Args;
        const char* Message;
    };
    // With adlink, the last address may be 0 to 255 rather than 1 to 255, and only the
    // by-addresses method is allowed.
    const Case cases[] = {
        {{"--from", "0"}, "Error selecting address range: --from 0: the first address must be from 1 to 255"},
        {{"--from", "9", "--to", "3"}, "Error selecting address range: --to 3 is below --from 9"},
        {{"--to", "300"}, "Error selecting address range: --to 300: the last address must be from 1 to 255"},
        {{"--protocol", "adlink", "--to", "300"}, "--to 300: the last address must be from 0 to 255"},
        {{"--from", "one"}, "--from 'one' is not a number"},
        {{"--rates", "230400"}, "a scan tries 1200"},
        {{"--protocol", "adlink", "--method", "speeds"}, "by addresses only"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"scan", "--port", responder.PortPath()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TProcessResult r = RunProcess(Zevo(args));
        EXPECT_EQ(r.ExitCode, 2) << c.Message;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        EXPECT_EQ(r.Out, "");
    }
    // No case reached the line: every refusal happens during argument checking, before any request
    // is sent.
    EXPECT_TRUE(line.Requests().empty());

    // A port that cannot be opened also exits 2, as a connection error rather than an empty
    // result.
    const TProcessResult r = RunProcess(Zevo({"scan", "--port", "/nonexistent/tty"}));
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find("COM port connection error"), std::string::npos) << r.Err;
}

TEST(CliScan, ThroughAGatewayInBothReplyWays)
{
    TModuleBus line(true);
    // This module is added without a rate. Its settings word carries stop bits 2 and rate code 6,
    // which the JSON run reports as baud 9600 and stop_bits "2".
    Identity(line.Add(2), 1, 500, 0x20050602);
    TUdpGateway gateway(line);
    ASSERT_TRUE(gateway.Ok());
    // The gateway is started before any zevo run, since RunProcess returns only once the scan has
    // ended.
    gateway.StartThread();
    const std::string target = "127.0.0.1:" + std::to_string(gateway.Port());

    TProcessResult r = RunProcess(
        Zevo({"scan", "--udp", target, "--no-local-port", "--to", "3", "--timeout", "500", "--tries", "1"}));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // Through the gateway, the text row has neither the decimal address nor a rate column, unlike
    // the serial rows above.
    EXPECT_EQ(r.Out, "0x02  Modbus RTU  ORN-AIK8-BUS  500\n");

    // In the second reply way, the gateway sends every reply to one fixed port, and the scan
    // receives them by binding that port through --local-port.
    const uint16_t local = FreeUdpPort();
    gateway.ReplyPort = local;
    r = RunProcess(Zevo({"scan", "--udp", target, "--local-port", std::to_string(local), "--to", "3", "--timeout",
                         "20", "--json"}));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const nlohmann::json all = nlohmann::json::parse(r.Out);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["address"], 2);
    EXPECT_EQ(all[0]["baud"], 9600);
    EXPECT_EQ(all[0]["stop_bits"], "2");
}

// A gateway that cannot be talked to is named and the scan exits 1 at once, in either reply way;
// it never ends as "0 modules found".
TEST(CliScan, UnreachableGatewayIsNamedNotAnEmptyBus)
{
    const uint16_t closed = FreeUdpPort();
    struct TCase {
        std::string Target;
        std::string Message;
    };
    // The refused message is matched without a trailing newline, so stderr may carry more text
    // after it. The unresolved host is matched through its newline.
    const TCase cases[] = {
        {"127.0.0.1:" + std::to_string(closed),
         "error: Error connection: cannot reach 127.0.0.1:" + std::to_string(closed) + ": connection refused"},
        {"no-such-host.invalid:5020", "error: Error connection: cannot resolve host no-such-host.invalid\n"},
    };
    for (const TCase& c : cases) {
        // Each target is tried both with replies to the sender and with a fixed local port, and
        // both must fail the same way.
        for (const bool useLocal : {false, true}) {
            SCOPED_TRACE(c.Target + (useLocal ? " use-local" : " not-local"));
            std::vector<std::string> args{"scan", "--udp", c.Target, "--timeout", "2000"};
            if (useLocal) {
                args.insert(args.end(), {"--local-port", std::to_string(FreeUdpPort())});
            } else {
                args.push_back("--no-local-port");
            }
            const TProcessResult r = RunProcess(Zevo(args));
            EXPECT_EQ(r.ExitCode, 1) << r.Err;
            EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
            // "found" must not appear anywhere in stderr: an unreachable gateway is never
            // summarised as a module count.
            EXPECT_EQ(r.Err.find("found"), std::string::npos) << r.Err;
            EXPECT_EQ(r.Out, "");
        }
    }
}

// A gateway that goes away mid-scan: exit 1 naming it, and the modules met before it went are
// listed in the JSON as the text rows list them.
TEST(CliScan, AGatewayLostMidScanKeepsWhatWasFound)
{
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        TModuleBus line(true);
        Identity(line.Add(1), 1, 500, 0x00000601);
        Identity(line.Add(2), 1, 501, 0x00000602);
        TUdpGateway gateway(line);
        ASSERT_TRUE(gateway.Ok());
        // From address 3 on, the gateway stops serving, after addresses 1 and 2 have replied.
        gateway.GoneFromAddress = 3;
        gateway.StartThread();
        std::vector<std::string> args{"scan", "--udp", "127.0.0.1:" + std::to_string(gateway.Port()),
                                      "--no-local-port", "--to", "9", "--timeout", "500", "--tries", "1"};
        if (json) args.push_back("--json");
        const TProcessResult r = RunProcess(Zevo(args));
        EXPECT_EQ(r.ExitCode, 1) << r.Err;
        EXPECT_NE(r.Err.find("error: Error connection: cannot reach"), std::string::npos) << r.Err;
        // Address 3 met silence as the gateway went; its refusal came at 4.
        EXPECT_NE(r.Err.find("; addresses not asked: 0x04 (4) to 0x09 (9)\n"), std::string::npos) << r.Err;
        if (!json) {
            EXPECT_EQ(r.Out, "0x01  Modbus RTU  ORN-AIK8-BUS  500\n0x02  Modbus RTU  ORN-AIK8-BUS  501\n");
            continue;
        }
        // Empty stdout is parsed as null, so the is_array check fails with the output shown
        // instead of the parse throwing.
        const nlohmann::json all = nlohmann::json::parse(r.Out.empty() ? "null" : r.Out);
        ASSERT_TRUE(all.is_array()) << r.Out;
        ASSERT_EQ(all.size(), 2u) << r.Out;
        EXPECT_EQ(all[0]["serial"], 500);
        EXPECT_EQ(all[1]["serial"], 501);
    }
}

// Ctrl+C during a scan: it ends as the Stop button ends it, with what it found printed.
TEST(CliScan, InterruptStopsTheScanCleanly)
{
    TModuleBus line(true);
    Identity(line.Add(1), 1, 1262, 0x00010601);
    TLineResponder responder(line);
    ASSERT_TRUE(responder.Ok());

    // The scan is spawned by hand rather than through RunProcess, because the test needs its pid
    // to send SIGINT while the scan runs. Its stdout and stderr each go to their own pipe.
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const std::vector<std::string> args = Zevo({"scan", "--port", responder.PortPath(), "--json"});
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes both write ends so that the reads below see end of file once the child
    // exits.
    close(out[1]);
    close(err[1]);

    // Once the scan is past the module at address 1 (the second progress line is a second later).
    std::string progress;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Progress is read from stderr until the line for address 1 shows up, bounded by 15 seconds.
    // The 100 ms poll keeps the deadline checked while nothing arrives, and a failed or empty read
    // ends the wait.
    while (progress.find("0x01 (1)") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{err[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char chunk[256];
        const ssize_t n = read(err[0], chunk, sizeof chunk);
        if (n <= 0) break;
        progress.append(chunk, static_cast<size_t>(n));
    }
    // The pause lets the scan move past address 1 before the signal, while it is still well short
    // of the next progress line.
    usleep(300 * 1000);
    kill(pid, SIGINT);
    int status = 0;
    std::string output;
    char chunk[4096];
    // Stdout is drained to end of file first, then the rest of stderr, and only then is the child
    // reaped.
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) output.append(chunk, static_cast<size_t>(n));
    for (ssize_t n; (n = read(err[0], chunk, sizeof chunk)) > 0;) progress.append(chunk, static_cast<size_t>(n));
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(out[0]);
    close(err[0]);

    // WIFEXITED holds only if zevo caught the signal and exited by itself; a process killed by
    // SIGINT fails here. The expected 130 is 128 plus SIGINT's number, 2.
    ASSERT_TRUE(WIFEXITED(status)) << progress;
    // What it found is printed, and the exit code says the scan did not reach its end.
    EXPECT_EQ(WEXITSTATUS(status), 130) << progress;
    EXPECT_NE(progress.find("scan stopped; 1 module found"), std::string::npos) << progress;
    const nlohmann::json all = nlohmann::json::parse(output);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["serial"], 1262);
}

// The fixture is one scripted module at address 1 with settings 0x00000601 (Tarkal, rate code 6),
// property 160 set to 2 and property 101 set to 5. A command that keeps these settings must
// therefore write those values back.
class CliDevice : public ::testing::Test {
protected:
    TScriptedModule Device;
    std::unique_ptr<TScriptedResponder> Responder;
    void SetUp() override
    {
        Identity(Device, 1, 1262, 0x00000601);
        Device.SetValue(0, 160, 2);
        Device.SetValue(0, 101, 5);
        Responder = std::make_unique<TScriptedResponder>(Device, false);
        ASSERT_TRUE(Responder->Ok()) << Responder->LastError();
    }
    TProcessResult Run(std::vector<std::string> args)
    {
        // The line, address and timeout options go right after the first word. For "flash save",
        // they land between "flash" and "save".
        args.insert(args.begin() + 1, {"--port", Responder->PortPath(), "--address", "1", "--timeout", "1000"});
        return RunProcess(Zevo(args));
    }
    // (property, value) of every write the module received, in order.
    std::vector<std::pair<int, uint32_t>> Writes() const
    {
        std::vector<std::pair<int, uint32_t>> writes;
        // A request whose byte 1 is 1 is a write. Bytes 3 and 4 carry the property big-endian, and
        // bytes 5 to 8 carry the value big-endian, so 00 03 20 00 08 05 there gives (3,
        // 0x20000805). Byte 5 is widened to uint32_t before the 24-bit shift, so a top bit of 1 is
        // not shifted into an int's sign.
        for (const auto& f : Device.Requests())
            if (f[1] == 1)
                writes.emplace_back(f[3] << 8 | f[4], static_cast<uint32_t>(f[5]) << 24 | f[6] << 16 | f[7] << 8 | f[8]);
        return writes;
    }
};

TEST_F(CliDevice, SetCommWritesTimeoutByteOrderAndTheSettingsWordInThisOrder)
{
    // --timeout-index 9 becomes 9 in property 101, and --byte-order 0123/10 becomes 1 in property
    // 160. The settings word is written last, because once the module takes it, it may listen at
    // address 5 and 19200 instead of where the earlier writes found it.
    const TProcessResult r = Run({"set-comm", "--new-address", "5", "--new-baud", "19200", "--new-stop", "2",
                                  "--timeout-index", "9", "--byte-order", "0123/10"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // 0x20 stop bits 2 | 0x00 parity none | 0x00 Tarkal | 0x08 rate code 9 - 1 | 0x05 address
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, uint32_t>>{{101, 9}, {160, 1}, {3, 0x20000805}}));
    EXPECT_NE(r.Out.find("Rescan the bus"), std::string::npos) << r.Out;
    // The suggested save command already uses the new address, protocol and rate, where the module
    // is after the move.
    EXPECT_NE(r.Out.find("zevo flash save --port " + Responder->PortPath() + " --address 5 --protocol tarkal --baud 19200"),
              std::string::npos)
        << r.Out;
}

// A settings write that came back damaged reached the module: it may already listen at its new
// address. Saying "not written" would leave the engineer looking for it where it no longer is.
TEST_F(CliDevice, ASettingsWriteAnsweredDamagedMayHaveBeenTaken)
{
    using TFault = TScriptedModule::TFault;
    const struct {
        TFault Fault;
        std::vector<std::string> Tries;
        const char* Said;
    } cases[] = {
        {TFault::BadCrc, {"--tries", "1"}, "error: property 3 may have been written: reply failed its checksum"},
        {TFault::ShortReply, {"--tries", "1"}, "error: property 3 may have been written: incomplete reply"},
        // Every try answered, every answer damaged.
        {TFault::BadCrc, {"--tries", "2"}, "error: property 3 may have been written: "},
        {TFault::Silent, {"--tries", "2"}, "error: property 3 not written: no reply from address 0x01 after 2 tries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Fault) << " " << c.Tries[1]);
        // Each case restores the original settings word before putting its fault on property 3.
        Device.SetValue(0, 3, 0x00000601);
        Device.SetFaultOn(0, 3, c.Fault, true);
        std::vector<std::string> args{"set-comm", "--new-address", "7"};
        args.insert(args.end(), c.Tries.begin(), c.Tries.end());
        const TProcessResult r = Run(args);
        EXPECT_EQ(r.ExitCode, 1);
        // rfind from position 0 can only match at the start, so stderr must begin with the
        // expected words.
        EXPECT_EQ(r.Err.rfind(c.Said, 0), 0u) << r.Err;
        // A damaged reply means the write was heard, so only then does the message send the
        // engineer to rescan the bus.
        EXPECT_EQ(r.Err.find("rescan the bus") != std::string::npos, c.Fault != TFault::Silent) << r.Err;
        EXPECT_EQ(r.Out, "");
    }
}

TEST_F(CliDevice, SetCommKeepsWhatIsNotChangedAndWritesNothingWithoutAChange)
{
    TProcessResult r = Run({"set-comm", "--new-protocol", "modbus"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // Only the protocol changes here. Properties 101 and 160 are written back with their read
    // values, 5 and 2, and 0x00000601 gains protocol 1 in its third byte, becoming 0x00010601.
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, uint32_t>>{{101, 5}, {160, 2}, {3, 0x00010601}}));

    const size_t before = Writes().size();
    // A new address equal to the current one is no change, so no write is added and the command
    // still exits 0.
    r = Run({"set-comm", "--new-address", "1"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(Writes().size(), before);
    EXPECT_NE(r.Out.find("nothing was written"), std::string::npos);

    Device.SetFault(TScriptedModule::TFault::Silent);
    r = Run({"set-comm", "--new-address", "7"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("no reply from address 0x01"), std::string::npos) << r.Err;
}

TEST_F(CliDevice, FlashSaveAndRestore)
{
    TProcessResult r = Run({"flash", "save"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "Parameters saved\n");
    r = Run({"flash", "restore"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // Writes sees every write this fixture's module received, so the save shows as property 5 with
    // 0 and the restore as property 6 with 0, and nothing else.
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, uint32_t>>{{5, 0}, {6, 0}}));

}

// A save whose reply came back damaged was heard, so the module may have saved; only silence (or a
// refusal) says it did not.
TEST_F(CliDevice, AFlashSaveAnsweredDamagedMayHaveBeenSaved)
{
    using TFault = TScriptedModule::TFault;
    const struct {
        TFault Fault;
        const char* Tries;
        const char* Said;
    } cases[] = {
        {TFault::BadCrc, "1", "error: parameters may have been saved: reply failed its checksum"},
        {TFault::ShortReply, "1", "error: parameters may have been saved: incomplete reply"},
        {TFault::BadCrc, "2", "error: parameters may have been saved: "},
        {TFault::Silent, "2", "Error saving parameters: no reply from address 0x01 after 2 tries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Fault) << " " << c.Tries);
        // The fault sits on property 5, which the save writes, and is cleared at the end of each
        // case so the next case starts from a healthy module.
        Device.SetFaultOn(0, 5, c.Fault, true);
        const TProcessResult r = Run({"flash", "save", "--tries", c.Tries});
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Err.rfind(c.Said, 0), 0u) << r.Err;
        // Only a save that was heard asks for the save to be run again; silence is reported as a
        // plain failure.
        EXPECT_EQ(r.Err.find("zevo flash save` again") != std::string::npos, c.Fault != TFault::Silent) << r.Err;
        EXPECT_EQ(r.Out, "");
        Device.SetFaultOn(0, 5, TFault::None);
    }
}

TEST_F(CliDevice, ClockReadsAndSetsTheMachineTime)
{
    // Property 102 holds the clock in seconds: 86400 + 7200 + 180 + 4 = 93784 is shown as
    // days:hh:mm:ss, that is 1:02:03:04.
    Device.SetValue(0, 102, 1 * 86400 + 2 * 3600 + 3 * 60 + 4);
    TProcessResult r = Run({"clock"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "1:02:03:04\n");

    struct Case {
        const char* Entry;
        int32_t Written;
    };
    // Out-of-range fields are clamped, not refused: hours to 23, minutes to 59, seconds above 59
    // to 0 and negative days to 0. Fewer than four fields fill from the right, so "12:30" means 12
    // minutes 30 seconds, which is 750. Spaces around the fields are accepted.
    const Case cases[] = {
        {"1:25:70:99", 1 * 86400 + 23 * 3600 + 59 * 60 + 0},
        {"12:30", 12 * 60 + 30},
        {"-3:4:5:6", 4 * 3600 + 5 * 60 + 6},
        {" 2 : 03 : 04 : 05 ", 2 * 86400 + 3 * 3600 + 4 * 60 + 5},
        {"999:99:99:99", 999 * 86400 + 23 * 3600 + 59 * 60},
        {"0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Entry);
        r = Run({"clock", "--set", c.Entry});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(Device.Value(0, 102), c.Written);
    }
}

// The clock counts every day: a module's own display keeps the days modulo 256, which would show a
// clock of 300 days as 44 and one set to 49709 days as 45.
TEST_F(CliDevice, ClockShowsEveryDay)
{
    const struct {
        uint32_t Seconds;
        const char* Shown;
    } cases[] = {
        {300u * 86400 + 1 * 3600 + 2 * 60 + 3, "300:01:02:03\n"},
        {256u * 86400, "256:00:00:00\n"},
        {0xFFFFFFFFu, "49710:06:28:15\n"},
    };
    for (const auto& c : cases) {
        // The value is stored as int32_t bit for bit, and the display reads it as unsigned. For
        // example, 0xFFFFFFFF is 4294967295 seconds, which makes 49710 days and 23295 seconds,
        // shown as 06:28:15.
        Device.SetValue(0, 102, static_cast<int32_t>(c.Seconds));
        const TProcessResult r = Run({"clock"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(r.Out, c.Shown);
    }
    // Setting the clock prints the written time back with the full day count.
    const TProcessResult r = Run({"clock", "--set", "300:0:0:0"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "300:00:00:00\n");
    EXPECT_EQ(Device.Value(0, 102), 300 * 86400);
}

TEST_F(CliDevice, ClockSaysWhatItClampsAndRefusesWhatIsNoTime)
{
    // Cases with exit 0 compare the whole of stderr, so a clamp must warn with the value written
    // and an exact entry must print nothing. 49709 is the largest day count that still fits a full
    // day below 2^32 seconds: 49709 × 86400 + 86399 = 4294943999.
    const struct {
        const char* Entry;
        int Exit;
        std::string Err;  // the whole of stderr
    } cases[] = {
        {"1:25:70:99", 0, "warning: --set '1:25:70:99': hours 25 taken as 23, minutes 70 taken as 59, seconds 99 "
                          "taken as 0; writing 1:23:59:00\n"},
        {"-3:4:5:6", 0, "warning: --set '-3:4:5:6': days -3 taken as 0; writing 0:04:05:06\n"},
        {"99999:0:0:0", 0, "warning: --set '99999:0:0:0': days 99999 taken as 49709; writing 49709:00:00:00\n"},
        {"3:04:05:06", 0, ""},
        {"abc", 2, ""},
        {"", 2, ""},
        {"2:x:5:7", 2, ""},
        {"1::2", 2, ""},
        {"1:2:3:4:5", 2, ""},
        {"12:30s", 2, ""},
        {"1.5", 2, ""},
        {"99999999999999999999", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry);
        // Each case resets the clock to 12345 and notes the request count, so a refusal can be
        // checked to have sent nothing and changed nothing.
        Device.SetValue(0, 102, 12345);
        const size_t before = Device.Requests().size();
        const TProcessResult r = Run({"clock", "--set", c.Entry});
        EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
        if (c.Exit == 0) {
            EXPECT_EQ(r.Err, c.Err);
            // An accepted entry must overwrite the marker value.
            EXPECT_NE(Device.Value(0, 102), 12345);
        } else {
            // Refused before the line is opened: nothing reaches the module.
            EXPECT_EQ(r.Err.rfind(std::string("error: --set '") + c.Entry + "' is not a machine time", 0), 0u) << r.Err;
            EXPECT_EQ(Device.Requests().size(), before);
            EXPECT_EQ(Device.Value(0, 102), 12345);
        }
    }
}

TEST_F(CliDevice, Address255IsRefusedByEveryCommandThatAddressesAModule)
{
    // Each command is given --address 255. The options are inserted here rather than through Run,
    // which always passes address 1, and the 30 ms timeout is short because no request is
    // expected.
    const std::vector<std::vector<std::string>> commands = {
        {"clock"},
        {"clock", "--set", "1:00:00:00"},
        {"flash", "save"},
        {"flash", "restore"},
        {"set-comm", "--new-baud", "19200"},
        {"read", "--object", "0", "--property", "1"},
        {"write", "--object", "0", "--property", "102", "--value", "1"},
        {"params"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> args = command;
        args.insert(args.begin() + 1, {"--port", Responder->PortPath(), "--address", "255", "--timeout", "30"});
        const TProcessResult r = RunProcess(Zevo(args));
        EXPECT_EQ(r.ExitCode, 2) << r.Err;
        EXPECT_NE(r.Err.find("--address: 255 is never a module's address; a module has 0..254"), std::string::npos)
            << r.Err;
    }
    // --new-address allows 1..254, while --address also allows 0.
    const TProcessResult r = Run({"set-comm", "--new-address", "255"});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find("--new-address: 255 is never a module's address; a module has 1..254"), std::string::npos)
        << r.Err;
    // None of the nine refusals sent anything to the module.
    EXPECT_TRUE(Device.Requests().empty());
    const TProcessResult help = RunProcess(Zevo({"set-comm", "--help"}));
    // The help text states the range 0..254 and never mentions 255.
    EXPECT_EQ(help.Out.find("255"), std::string::npos) << help.Out;
    EXPECT_NE(help.Out.find("Bus address of the module (0..254)"), std::string::npos) << help.Out;
}
