// `zevo profile` end to end: the binary against the shipped profiles and against small folders of
// hand-written ones.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace zevo {
namespace {

test::TProcessResult Profile(std::vector<std::string> args, const std::string& base)
{
    std::vector<std::string> argv = {test::ZevoBinary(), "profile"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--dir");
    argv.push_back(base);
    return test::RunProcess(argv);
}

TEST(CliProfile, LooksUpTheShippedProfiles)
{
    struct TCase {
        std::vector<std::string> Args;
        int Exit;
        std::string Out;  // the whole of stdout
    };
    const TCase cases[] = {
        {{"--object", "1", "--property", "1", "--model", "1"}, 0, "ORN-AIK8-BUS  object 1 property 1  Current range\n"},
        {{"--register", "258", "--model", "1"}, 0, "ORN-AIK8-BUS  register 258  object 1 property 1  Current range\n"},
        {{"--register", "0", "--model", "36"}, 0, "ORN-nHub-Apex  register 0  object 0 property 0  Model word\n"},
        // Object 2 of the A-Peak holds the second analog input and the output stage.
        {{"--object", "2", "--property", "6", "--model", "15"}, 0,
         "ORN-A-Peak  object 2 property 6  Transformation ranges list index\n"},
        // Types 0, 20 and 31 share a model class but not a name.
        {{"--register", "1280", "--model", "20"}, 0, "ORN-HC-BUS  register 1280  object 5 property 0  Property 0\n"},
        {{"--register", "65000"}, 1, ""},
        {{"--object", "1", "--property", "7", "--model", "1"}, 1, ""},
        {{"--register", "258", "--model", "13"}, 1, ""},  // a type without a profile
    };
    for (const TCase& c : cases) {
        std::string what;
        for (const std::string& a : c.Args) what += a + " ";
        SCOPED_TRACE(what);
        const test::TProcessResult r = Profile(c.Args, test::SourceDir());
        EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
        EXPECT_EQ(r.Out, c.Out);
        if (c.Exit != 0) {
            EXPECT_NE(r.Err, "");
        }
    }
}

TEST(CliProfile, WithoutAModelEveryProfileAnswers)
{
    const test::TProcessResult r = Profile({"--register", "0"}, test::SourceDir());
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("ORN-AIK-BUS  register 0  object 0 property 0  Model word\n"), std::string::npos);
    EXPECT_NE(r.Out.find("ORN-W721-BUS  register 0  object 0 property 0  Model word\n"), std::string::npos);
}

TEST(CliProfile, HandWrittenFoldersAndTheirFaults)
{
    const std::string good =
        "<p><device><name>Custom</name><vendor><item><tag>Type code</tag><value>200</value></item></vendor></device>"
        "<protocols><protocol><name>Modbus</name><spaces><space><name>H</name><parameters>"
        "<parameter><start_reg>10</start_reg><count_reg>4</count_reg><name>Free\x1b[2Jname</name></parameter>"
        "</parameters></space></spaces></protocol></protocols></p>";
    const std::string bad = "<p><protocols><protocol><name>Tarkal</name><objects><object><id>x</id></object>"
                            "</objects></protocol></protocols></p>";

    test::TTempDir dir("zevo-cliprof");
    ASSERT_FALSE(dir.Path().empty());
    const std::string base = dir.Path().string();

    // A register not named after a Tarkal address is shown by its name; no escape reaches the terminal.
    dir.Write("DB/DevicesXMLProfiles/a.xml", good);
    test::TProcessResult r = Profile({"--register", "19", "--model", "200"}, base);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "Custom  register 19  Free?[2Jname\n");

    // A profile that does not load is named, whatever the question; the profiles before it answer.
    dir.Write("DB/DevicesXMLProfiles/b.xml", bad);
    r = Profile({"--register", "16"}, base);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "Custom  register 16  Free?[2Jname\n");
    EXPECT_EQ(r.Err, "warning: profile " + base +
                         "/DB/DevicesXMLProfiles/b.xml does not load (not XML, or a malformed number); answering "
                         "from the 1 loaded before it\n");
    r = Profile({"--register", "16", "--model", "201"}, base);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("b.xml does not load"), std::string::npos) << r.Err;

    // No folder at all, and a folder without profiles.
    r = Profile({"--register", "16"}, base + "/missing");
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find("missing/DB/DevicesXMLProfiles"), std::string::npos) << r.Err;
    test::TTempDir empty("zevo-cliprof");
    empty.Write("DB/DevicesXMLProfiles/readme.txt", "not a profile");
    r = Profile({"--register", "16"}, empty.Path().string());
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err, "");
}

TEST(CliProfile, ABrokenProfileStopsTheLoadingButNotTheAnswer)
{
    auto modbus = [](const std::string& name, const std::string& parameters) {
        return "<p><device><name>" + name + "</name></device><protocols><protocol><name>Modbus</name><spaces><space>"
               "<name>H</name><parameters>" + parameters + "</parameters></space></spaces></protocol></protocols></p>";
    };
    auto parameter = [](const std::string& start, const std::string& name) {
        return "<parameter><start_reg>" + start + "</start_reg><count_reg>2</count_reg><name>" + name +
               "</name></parameter>";
    };
    test::TTempDir dir("zevo-cliprof");
    ASSERT_FALSE(dir.Path().empty());
    const std::string base = dir.Path().string();
    const std::string folder = base + "/DB/DevicesXMLProfiles/";
    dir.Write("DB/DevicesXMLProfiles/a.xml", modbus("First", parameter("20", "Early")));
    // Read as far as its second parameter: the first one is in the list, but its file did not load.
    dir.Write("DB/DevicesXMLProfiles/b.xml", modbus("Broken", parameter("20", "Half") + parameter("zz", "Bad")));
    dir.Write("DB/DevicesXMLProfiles/c.xml", modbus("Last", parameter("20", "Late")));
    dir.Write("DB/DevicesXMLProfiles/d.xml", modbus("Later", parameter("20", "Latest")));

    test::TProcessResult r = Profile({"--register", "32"}, base);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "First  register 32  Early\n");
    EXPECT_EQ(r.Err, "warning: profile " + folder +
                         "b.xml does not load (not XML, or a malformed number); the 2 profiles after it were not "
                         "read; answering from the 1 loaded before it\n");

    // Nothing loaded before the broken file: there is nothing to answer from.
    dir.Write("DB/DevicesXMLProfiles/0.xml", "not xml");
    r = Profile({"--register", "32"}, base);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "error: profile " + folder +
                         "0.xml does not load (not XML, or a malformed number); the 4 profiles after it were not read\n");
}

TEST(CliProfile, AskingForBothOrNeitherIsAUsageError)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--object", "1"},
        {"--register", "1", "--object", "1", "--property", "1"},
        {"--object", "256", "--property", "1"},
    };
    for (const std::vector<std::string>& args : cases) {
        const test::TProcessResult r = Profile(args, test::SourceDir());
        EXPECT_EQ(r.ExitCode, 2) << r.Err;
        EXPECT_EQ(r.Out, "");
    }
}

}  // namespace
}  // namespace zevo
