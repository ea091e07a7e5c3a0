#include "registry/launcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zevo {
namespace {

namespace fs = std::filesystem;

// A stand-in for the desktop opener: writes its working directory and arguments, one per line.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "zevo_launcher_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Dir = pattern;
        Opener = Dir / "fake-open";
        WriteScript(Opener);
        Launcher.Opener = Opener.string();
    }
    void TearDown() override
    {
        Launcher.WaitForChildren();
        fs::remove_all(Dir);
    }

    void WriteScript(const fs::path& path) const
    {
        std::ofstream(path) << "#!/bin/sh\n{ pwd; for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done; } > \""
                            << (Dir / "seen.txt").string() << "\"\n";
        fs::permissions(path, fs::perms::owner_all);
    }

    std::vector<std::string> Seen()
    {
        Launcher.WaitForChildren();
        std::ifstream in(Dir / "seen.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    fs::path Dir;
    fs::path Opener;
    TLauncher Launcher;
};

TEST_F(LauncherTest, HelpFileGoesToTheOpenerInItsDirectory)
{
    std::ofstream(Dir / kHelpFileName) << "help";
    EXPECT_EQ(OpenHelpFile(Launcher, Dir.string()), "");
    const std::vector<std::string> seen = Seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(fs::canonical(seen[0]), fs::canonical(Dir));
    EXPECT_EQ(seen[1], Opener.string());
    EXPECT_EQ(seen[2], "Zevozedizoduv.chm");
}

TEST_F(LauncherTest, NamesAreNeverShellWords)
{
    const std::string name = "a b; touch pwned $(id).txt";
    std::ofstream(Dir / name) << "x";
    EXPECT_EQ(Launcher.Launch(nullptr, name, TShowCommand::scNormal, Dir.string(), "ignored"), "");
    const std::vector<std::string> seen = Seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2], name);
    EXPECT_FALSE(fs::exists(Dir / "pwned"));
}

TEST_F(LauncherTest, ProgramsGetTheirParameters)
{
    const fs::path tool = Dir / "tool";
    WriteScript(tool);
    EXPECT_EQ(Launcher.Launch(nullptr, "tool", TShowCommand::scNormal, Dir.string(), "-x  \"two words\" \"\" end"), "");
    const std::vector<std::string> seen = Seen();
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()),
              (std::vector<std::string>{"./tool", "-x", "two words", "", "end"}));
}

TEST_F(LauncherTest, FailuresNameTheirCause)
{
    std::ofstream(Dir / kHelpFileName) << "help";
    struct TCase {
        const char* What;
        std::string OpenerPath;
        std::string File;
        std::string Directory;
        std::string Expected;
    };
    const TCase cases[] = {
        {"opener missing", (Dir / "no-such-opener").string(), kHelpFileName, Dir.string(), "install the xdg-utils"},
        {"file missing", Opener.string(), "absent.chm", Dir.string(), "the file does not exist"},
        {"folder missing", Opener.string(), kHelpFileName, (Dir / "gone").string(), "does not exist"},
        {"no name", Opener.string(), "", Dir.string(), "empty"},
    };
    for (const TCase& c : cases) {
        Launcher.Opener = c.OpenerPath;
        const std::string error = Launcher.Launch(nullptr, c.File, TShowCommand::scMaximized, c.Directory, "");
        EXPECT_NE(error.find(c.Expected), std::string::npos) << c.What << ": " << error;
    }
    EXPECT_FALSE(fs::exists(Dir / "seen.txt"));
}

TEST(LauncherParameters, SplitsAtBlanksOutsideQuotes)
{
    EXPECT_EQ(SplitParameters(""), std::vector<std::string>{});
    EXPECT_EQ(SplitParameters("  a\tb  "), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitParameters("\"a b\"c d"), (std::vector<std::string>{"a bc", "d"}));
    EXPECT_EQ(SplitParameters("\"\""), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace zevo
