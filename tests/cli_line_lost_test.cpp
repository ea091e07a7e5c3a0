// A line that goes away under a running command, end to end: the real binary against zevo emulate
// processes that are killed the way a pulled USB adapter or a dead gateway ends a line, and an
// emulator's link that outlives it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// zevo emulate with one ORN-AIK-BUS in Modbus RTU on a virtual line published at path.
std::unique_ptr<TBackgroundProcess> StartEmulator(const std::string& path)
{
    auto emulator = std::make_unique<TBackgroundProcess>(
        Zevo({"emulate", "--virtual", path, "--protocol", "modbus", "--devices", "ORN-AIK-BUS"}));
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

}  // namespace
