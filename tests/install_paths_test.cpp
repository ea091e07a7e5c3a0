// Where an installed program looks for its profiles and settings, and that the options module creates
// the user's configuration folder on its first save.
#include <gtest/gtest.h>

#include <filesystem>

#include "options/options_dm.h"
#include "platform/install_paths.h"
#include "support/temp_dir.h"

namespace zevo {
namespace {

namespace fs = std::filesystem;
using test::TTempDir;

TEST(InstallPaths, OptionsFolder)
{
    TTempDir dir;
    const fs::path withFile = dir.Path() / "with";
    const fs::path without = dir.Path() / "without";
    dir.Write("with/Options.xml", "<config/>");
    fs::create_directories(without);

    struct TCase {
        fs::path Cwd;
        std::string Xdg, Home;
        fs::path Expected;
    } cases[] = {
        // A working folder that holds Options.xml wins over everything (scripts and tests rely on it).
        {withFile, "/xdg", "/home/u", withFile},
        {without, "/xdg", "/home/u", "/xdg/zevozedizoduv"},
        {without, "", "/home/u", "/home/u/.config/zevozedizoduv"},
        // A relative XDG_CONFIG_HOME is invalid by the XDG rules and ignored.
        {without, "relative/cfg", "/home/u", "/home/u/.config/zevozedizoduv"},
        {without, "", "", without},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ChooseOptionsDirectory(c.Cwd, c.Xdg, c.Home), c.Expected) << c.Cwd << " xdg=" << c.Xdg;
}

TEST(InstallPaths, ProfileBase)
{
    TTempDir dir;
    const fs::path cwd = dir.Path() / "cwd";
    const fs::path data = dir.Path() / "share";
    fs::create_directories(cwd);
    dir.Write("share/DB/DevicesXMLProfiles/a.xml", "");
    EXPECT_EQ(ChooseProfileBase(cwd, data), data);
    EXPECT_EQ(ChooseProfileBase(cwd, ""), cwd);
    dir.Write("cwd/DB/DevicesXMLProfiles/b.xml", "");
    EXPECT_EQ(ChooseProfileBase(cwd, data), cwd);
}

TEST(InstallPaths, FirstSaveCreatesTheConfigurationFolder)
{
    TTempDir dir;
    const fs::path folder = dir.Path() / "config" / "zevozedizoduv";
    {
        TOptionsDm options(folder);
        EXPECT_FALSE(fs::exists(folder)) << "reading must not create the folder";
        ASSERT_TRUE(options.Save()) << options.Serializer().LastError();
    }
    EXPECT_TRUE(fs::is_regular_file(folder / "Options.xml"));
}

}  // namespace
}  // namespace zevo
