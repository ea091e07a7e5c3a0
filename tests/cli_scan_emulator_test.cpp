// Finding modules against our own emulator: zevo scan and zevo set-comm as separate processes
// talking to zevo emulate on a virtual line and through its UDP gateway face.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_gateway.h"

using namespace zevo;
using namespace zevo::test;

namespace {

constexpr const char* Devices = "ORN-AIK8-BUS,ORN-AO-BUS,ORN-DI-BUS";
constexpr int SerialBase = 1245;  // the emulator numbers its modules address + 1245

std::vector<std::string> Zevo(std::vector<std::string> args)
{
    args.insert(args.begin(), ZevoBinary());
    return args;
}

// zevo emulate beside the test; ready once its line "emulating on ..." is out.
class TEmulator {
public:
    explicit TEmulator(std::vector<std::string> args)
    {
        args.insert(args.begin(), {ZevoBinary(), "emulate"});
        FProcess = std::make_unique<TBackgroundProcess>(args);
        // The ready line carries a chosen port or path, so wait for its start, not the whole of it.
        for (int i = 0; i < 100 && FReady.empty(); ++i) {
            if (FProcess->WaitForLine("\x01", 100)) break;
            const std::string& out = FProcess->Output();
            const size_t start = out.find("emulating on ");
            const size_t end = start == std::string::npos ? start : out.find('\n', start);
            if (end != std::string::npos) FReady = out.substr(start, end - start);
        }
    }

    bool Ready() const { return !FReady.empty(); }
    const std::string& ReadyLine() const { return FReady; }

    // The port after "udp 127.0.0.1:", 0 when the line has none.
    uint16_t UdpPort() const
    {
        const std::string key = "udp 127.0.0.1:";
        const size_t at = FReady.find(key);
        uint16_t port = 0;
        if (at != std::string::npos) {
            const char* first = FReady.data() + at + key.size();
            std::from_chars(first, FReady.data() + FReady.size(), port);
        }
        return port;
    }

    // The model names by address as the emulator announced them ("1 ORN-AIK8-BUS, 2 ...").
    std::vector<std::string> Models() const
    {
        std::vector<std::string> names;
        size_t at = FReady.find(": ");
        if (at == std::string::npos) return names;
        std::string_view rest = std::string_view(FReady).substr(at + 2);
        while (!rest.empty()) {
            const size_t comma = rest.find(", ");
            const std::string_view item = rest.substr(0, comma);
            const size_t space = item.find(' ');
            names.emplace_back(item.substr(space == std::string_view::npos ? 0 : space + 1));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
        }
        return names;
    }

private:
    std::unique_ptr<TBackgroundProcess> FProcess;
    std::string FReady;
};

// The three modules, each once, in address order, as the emulator announced them.
void ExpectTheThreeModules(const TProcessResult& r, const TEmulator& emulator, int baud, int protocol)
{
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const nlohmann::json all = nlohmann::json::parse(r.Out);
    const std::vector<std::string> models = emulator.Models();
    ASSERT_EQ(models.size(), 3u) << emulator.ReadyLine();
    ASSERT_EQ(all.size(), models.size()) << r.Out;
    for (size_t i = 0; i < all.size(); ++i) {
        const int address = static_cast<int>(i) + 1;
        SCOPED_TRACE(address);
        EXPECT_EQ(all[i]["address"], address);
        EXPECT_EQ(all[i]["model"], models[i]);
        EXPECT_EQ(all[i]["serial"], address + SerialBase);
        EXPECT_EQ(all[i]["baud"], baud);
        EXPECT_EQ(all[i]["protocol"], protocol);
    }
}

class CliScanEmulator : public ::testing::TestWithParam<const char*> {};

}  // namespace

// One emulator at 9600: a scan over two rates meets each module at 9600 only, never again at 19200;
// a scan at 19200 alone hears nothing, as a real module at another rate stays silent.
TEST_P(CliScanEmulator, FindsEachModuleOnceAtItsOwnRate)
{
    const std::string protocol = GetParam();
    TTempDir dir;
    const std::string path = (dir.Path() / "COM5").string();
    TEmulator emulator({"--virtual", path, "--baud", "9600", "--protocol", protocol, "--devices", Devices});
    ASSERT_TRUE(emulator.Ready());
    const std::vector<std::string> scan{"scan", "--port", path, "--protocol", protocol, "--from", "1", "--to", "5",
                                        "--timeout", "500", "--tries", "1", "--json"};

    std::vector<std::string> args = scan;
    args.insert(args.end(), {"--rates", "9600,19200"});
    ExpectTheThreeModules(RunProcess(Zevo(args)), emulator, 9600, protocol == "modbus" ? 1 : 0);

    args = scan;
    args.insert(args.end(), {"--rates", "19200"});
    TProcessResult r = RunProcess(Zevo(args));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(nlohmann::json::parse(r.Out).size(), 0u) << r.Out;

    args = scan;
    args.insert(args.end(), {"--rates", "9600,19200", "--first"});
    r = RunProcess(Zevo(args));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const nlohmann::json first = nlohmann::json::parse(r.Out);
    ASSERT_EQ(first.size(), 1u) << r.Out;
    EXPECT_EQ(first[0]["address"], 1);
    EXPECT_NE(r.Err.find("1 module found"), std::string::npos) << r.Err;
    // Stopped there: the scan never reached the second rate.
    EXPECT_EQ(r.Err.find("br19200"), std::string::npos) << r.Err;
}

INSTANTIATE_TEST_SUITE_P(Protocols, CliScanEmulator, ::testing::Values("modbus", "tarkal"));

// Through the gateway face, replies to the sender and replies to a fixed port in two datagrams.
// The emulator reports byte order 0 (most significant byte first), as it sends its values.
TEST(CliScanEmulatorUdp, FindsTheModulesInBothReplyWays)
{
    {
        TEmulator emulator({"--udp", "0", "--devices", Devices});
        ASSERT_TRUE(emulator.Ready());
        ASSERT_NE(emulator.UdpPort(), 0) << emulator.ReadyLine();
        const std::string target = "127.0.0.1:" + std::to_string(emulator.UdpPort());
        const TProcessResult r = RunProcess(Zevo({"scan", "--udp", target, "--no-local-port", "--protocol", "tarkal",
                                                  "--from", "1", "--to", "5", "--tries", "1", "--json"}));
        ExpectTheThreeModules(r, emulator, 9600, 0);
        const nlohmann::json all = nlohmann::json::parse(r.Out.empty() ? "[]" : r.Out);
        for (const nlohmann::json& found : all) EXPECT_EQ(found["byte_order"], 0);
    }

    const std::string local = std::to_string(FreeUdpPort());
    TEmulator emulator({"--udp", "0", "--reply-to", "127.0.0.1:" + local, "--split", "--devices", Devices});
    ASSERT_TRUE(emulator.Ready());
    ASSERT_NE(emulator.UdpPort(), 0) << emulator.ReadyLine();
    const std::string target = "127.0.0.1:" + std::to_string(emulator.UdpPort());
    const TProcessResult r = RunProcess(Zevo({"scan", "--udp", target, "--local-port", local, "--protocol", "tarkal",
                                              "--from", "1", "--to", "5", "--tries", "1", "--json"}));
    ExpectTheThreeModules(r, emulator, 9600, 0);
    const nlohmann::json all = nlohmann::json::parse(r.Out.empty() ? "[]" : r.Out);
    for (const nlohmann::json& found : all) EXPECT_EQ(found["byte_order"], 0);
}

// A settings word the module refuses (one and a half stop bits with 8-bit characters): set-comm
// says which write was refused in one line and fails, instead of reporting settings the module never took.
TEST(CliScanEmulatorSetComm, ARefusedSettingsWriteIsReportedAndFails)
{
    TTempDir dir;
    const std::string path = (dir.Path() / "COM6").string();
    TEmulator emulator({"--virtual", path, "--devices", Devices});
    ASSERT_TRUE(emulator.Ready());
    const TProcessResult r = RunProcess(Zevo({"set-comm", "--port", path, "--protocol", "tarkal", "--timeout", "500",
                                              "--address", "1", "--new-baud", "19200", "--new-stop", "1.5"}));
    EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
    EXPECT_NE(r.Err.find("property 3 not written"), std::string::npos) << r.Err;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_EQ(r.Out.find("Rescan the bus"), std::string::npos) << r.Out;
}

// set-comm moves the second module to address 17 at 19200 bit/s (and, in the second run, to the
// other protocol); a scan over both rates then finds it there and the others where they were.
TEST_P(CliScanEmulator, SetCommMovesAModuleAndTheScanFindsItThere)
{
    const std::string protocol = GetParam();
    const std::string other = protocol == "modbus" ? "tarkal" : "modbus";
    for (const bool changeProtocol : {false, true}) {
        SCOPED_TRACE(changeProtocol ? "and the protocol" : "address and rate");
        TTempDir dir;
        const std::string path = (dir.Path() / "COM4").string();
        TEmulator emulator({"--virtual", path, "--protocol", protocol, "--devices", Devices});
        ASSERT_TRUE(emulator.Ready());
        std::vector<std::string> setComm{"set-comm",  "--port",    path,  "--protocol",   protocol, "--timeout",
                                         "200",       "--address", "2",   "--new-address", "17",    "--new-baud",
                                         "19200"};
        if (changeProtocol) setComm.insert(setComm.end(), {"--new-protocol", other});
        const TProcessResult moved = RunProcess(Zevo(setComm));
        ASSERT_EQ(moved.ExitCode, 0) << moved.Out << moved.Err;
        EXPECT_NE(moved.Out.find("Rescan the bus"), std::string::npos) << moved.Out;

        const std::string movedProtocol = changeProtocol ? other : protocol;
        const TProcessResult r = RunProcess(Zevo({"scan", "--port", path, "--protocol", movedProtocol, "--from", "1",
                                                  "--to", "20", "--rates", "9600,19200", "--timeout", "200",
                                                  "--tries", "1", "--json"}));
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        const nlohmann::json all = nlohmann::json::parse(r.Out);
        std::vector<std::string> found;
        for (const nlohmann::json& d : all)
            found.push_back(std::to_string(d["address"].get<int>()) + "@" + std::to_string(d["baud"].get<int>()) +
                            " " + d["model"].get<std::string>() + " " + std::to_string(d["serial"].get<int>()));
        const std::vector<std::string> expected =
            changeProtocol ? std::vector<std::string>{"17@19200 ORN-AO-BUS 1247"}
                           : std::vector<std::string>{"1@9600 ORN-AIK8-BUS 1246", "3@9600 ORN-DIDC-BUS 1248",
                                                      "17@19200 ORN-AO-BUS 1247"};
        EXPECT_EQ(found, expected) << r.Out;
    }
}

// A new address some module already answers on is refused before anything is written: the two
// would share it from then on. --force writes it all the same. (A free address is the move above.)
TEST_P(CliScanEmulator, SetCommRefusesAnAddressAnotherModuleAnswersOn)
{
    const std::string protocol = GetParam();
    TTempDir dir;
    const std::string path = (dir.Path() / "COM4").string();
    TEmulator emulator({"--virtual", path, "--protocol", protocol, "--devices", Devices});
    ASSERT_TRUE(emulator.Ready());
    const std::vector<std::string> models = emulator.Models();
    ASSERT_EQ(models.size(), 3u) << emulator.ReadyLine();
    const std::vector<std::string> setComm{"set-comm", "--port", path, "--protocol", protocol, "--timeout", "500",
                                           "--address", "2", "--new-address", "3"};

    TProcessResult r = RunProcess(Zevo(setComm));
    EXPECT_EQ(r.ExitCode, 2) << r.Out << r.Err;
    EXPECT_EQ(r.Err, "error: address 3 is already used by " + models[2] +
                         "; nothing was written (--force writes anyway)\n");
    EXPECT_EQ(r.Out, "");
    // Nothing moved.
    ExpectTheThreeModules(RunProcess(Zevo({"scan", "--port", path, "--protocol", protocol, "--from", "1", "--to", "5",
                                           "--timeout", "500", "--tries", "1", "--json"})),
                          emulator, 9600, protocol == "modbus" ? 1 : 0);

    std::vector<std::string> forced = setComm;
    forced.push_back("--force");
    r = RunProcess(Zevo(forced));
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("Rescan the bus"), std::string::npos) << r.Out;
}
