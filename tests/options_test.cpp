#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "options/admin_options.h"
#include "options/options_dm.h"
#include "options/xml_options_serializer.h"
#include "helper/helper.h"
#include "tests/support/sample_xml_classes.h"

namespace zevo {
namespace {

namespace fs = std::filesystem;
using testing::TSampleItem;
using testing::TSampleMixedList;
using testing::TSampleOtherItem;
using testing::TSampleRoot;

// ---------------------------------------------------------------- fixtures

class TTempDir {
public:
    TTempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "zevo-options-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        if (!made)
            throw std::runtime_error("mkdtemp failed");
        FPath = made;
    }
    ~TTempDir()
    {
        std::error_code ec;
        fs::remove_all(FPath, ec);
    }
    const fs::path& Path() const { return FPath; }
    fs::path File(const char* name) const { return FPath / name; }

private:
    fs::path FPath;
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The serializer as the options data module sets it up, over a tree of its own.
struct TOptionsFile {
    TAdminOptions Options;
    TXMLOptionsSerializer Serializer;

    explicit TOptionsFile(const fs::path& file = {})
    {
        Serializer.ApplicationName = "Zevozedizoduv";
        Serializer.XMLFilePath = file;
        Serializer.Root = &Options;
    }
    std::string Document() { return Serializer.SaveToString(); }
};

std::string DefaultDocument()
{
    TOptionsFile defaults;
    return defaults.Document();
}

// The default document with the first "<name>old</name>" replaced.
std::string DefaultWith(const std::string& name, const std::string& oldValue, const std::string& newValue)
{
    std::string text = DefaultDocument();
    const std::string from = "<" + name + ">" + oldValue + "</" + name + ">";
    const size_t at = text.find(from);
    if (at == std::string::npos)
        throw std::logic_error("no " + from + " in the default document");
    return text.replace(at, from.size(), "<" + name + ">" + newValue + "</" + name + ">");
}

// Every value away from its default, so that a load that took nothing is seen.
void FillNonDefault(TAdminOptions& o, int variant)
{
    o.SetLanguageID(34 + variant);
    o.SetLiteVersion(true);
    o.EmulatorPoints()->SetPort(4 + variant);
    o.EmulatorPoints()->SetRateID(12);
    o.EmulatorPoints()->SetProtocol(1);
    TComPortAPOptions& com = *o.AccessPoints()->ComPortAPOptions();
    com.SetPort(7 + variant);
    com.SetRateID(9);
    com.SetParityID(2);
    com.SetRTSMode(variant % 2);
    com.SetTimeout(250 + variant);
    com.SetStopBitsID(2);
    com.SetReconnect(true);
    TUdpPortAPOptions& udp = *o.AccessPoints()->UdpPortAPOptions();
    udp.SetHost("10.1.2." + std::to_string(3 + variant));
    udp.SetRemoutePort(static_cast<uint16_t>(9000 + variant));
    udp.SetUseLocalPort(false);
    udp.SetLocalPort(9100);
    udp.SetTimeout(777);
    TTcpPortAPOptions& tcp = *o.AccessPoints()->TcpPortAPOptions();
    tcp.SetHost("шлюз <&> \"цех\" 2");
    tcp.SetRemoutePort(502);
    o.AccessPoints()->SetAccessPointID(2);
    o.SetTrafficCapture(false);
    TTrafficListenOptions& listen = *o.TrafficListen();
    listen.SetPort("/dev/serial/by-id/usb-FTDI_tap-if00-port0");
    listen.SetBaud(19200 + variant);
    listen.SetParityID(2);
    listen.SetStopBitsID(2);
    listen.SetProtocol(1);
    listen.SetTimeout(300 + variant);
}

// ---------------------------------------------------------------- the file as written

// Builds an indented document line by line: two spaces per level, as the file is written.
class TExpected {
public:
    void Line(int depth, const std::string& text) { FText += std::string(2 * static_cast<size_t>(depth), ' ') + text + "\n"; }
    void Leaf(int depth, const std::string& name, const std::string& value)
    {
        Line(depth, "<" + name + ">" + value + "</" + name + ">");
    }
    const std::string& Text() const { return FText; }

private:
    std::string FText;
};

TEST(OptionsFile, DefaultsAreWrittenInTheDocumentedShape)
{
    TTempDir dir;
    {
        TOptionsDm dm(dir.Path());
        EXPECT_EQ(dm.LoadOutcome(), TLoadOutcome::loNoFile);
    }  // the data module writes the file when it goes

    TExpected e;
    e.Line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    e.Line(0, "<config Application=\"Zevozedizoduv\" Version=\"1\">");
    e.Leaf(1, "LanguageID", "0");
    e.Leaf(1, "LiteVersion", "False");
    e.Line(1, "<EmulatorPoints>");
    e.Leaf(2, "Port", "1");
    e.Leaf(2, "RateID", "6");
    e.Leaf(2, "Protocol", "0");
    e.Line(1, "</EmulatorPoints>");
    e.Line(1, "<AccessPoints>");
    e.Line(2, "<ComPortAPOptions>");
    e.Leaf(3, "Port", "1");
    e.Leaf(3, "RateID", "6");
    e.Leaf(3, "ParityID", "0");
    e.Leaf(3, "RTSMode", "2");
    e.Leaf(3, "Timeout", "50");
    e.Leaf(3, "StopBitsID", "0");
    e.Leaf(3, "Reconnect", "False");
    e.Line(2, "</ComPortAPOptions>");
    e.Line(2, "<UdpPortAPOptions>");
    e.Leaf(3, "Host", kDefaultGatewayHost);
    e.Leaf(3, "RemoutePort", "8080");
    e.Leaf(3, "UseLocalPort", "True");
    e.Leaf(3, "LocalPort", "8080");
    e.Leaf(3, "Timeout", "100");
    e.Line(2, "</UdpPortAPOptions>");
    e.Line(2, "<TcpPortAPOptions>");
    e.Leaf(3, "Host", kDefaultGatewayHost);
    e.Leaf(3, "RemoutePort", "8081");
    e.Line(2, "</TcpPortAPOptions>");
    e.Leaf(2, "AccessPointID", "0");
    e.Line(1, "</AccessPoints>");
    e.Leaf(1, "TrafficCapture", "True");
    e.Line(1, "<TrafficListen>");
    e.Leaf(2, "Port", "");
    e.Leaf(2, "Baud", "9600");
    e.Leaf(2, "ParityID", "0");
    e.Leaf(2, "StopBitsID", "0");
    e.Leaf(2, "Protocol", "2");
    e.Leaf(2, "Timeout", "1000");
    e.Line(1, "</TrafficListen>");
    e.Line(0, "</config>");

    EXPECT_EQ(ReadFile(dir.File("Options.xml")), e.Text());
    // Neither the scratch file nor the backup outlives the save.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(OptionsFile, RoundTripKeepsEveryValue)
{
    TTempDir dir;
    std::string written;
    {
        TOptionsDm dm(dir.Path());
        FillNonDefault(dm.Options(), 1);
        written = dm.Serializer().SaveToString();
    }
    TOptionsDm dm(dir.Path());
    ASSERT_EQ(dm.LoadOutcome(), TLoadOutcome::loLoaded) << dm.Serializer().LastError();
    EXPECT_EQ(dm.Serializer().SaveToString(), written);
    EXPECT_EQ(dm.Options().AccessPoints()->TcpPortAPOptions()->Host(), "шлюз <&> \"цех\" 2");
    EXPECT_EQ(dm.Options().AccessPoints()->ComPortAPOptions()->Timeout(), 251);
    EXPECT_TRUE(dm.Options().LiteVersion());
    EXPECT_FALSE(dm.Options().TrafficCapture());
    EXPECT_EQ(dm.Options().TrafficListen()->Port(), "/dev/serial/by-id/usb-FTDI_tap-if00-port0");
    EXPECT_EQ(dm.Options().TrafficListen()->Timeout(), 301);
}

// ---------------------------------------------------------------- loading

TEST(OptionsLoad, SetterRulesApply)
{
    struct TCase {
        const char* what;
        std::string document;
        std::function<int(const TAdminOptions&)> value;
        int expected;
    };
    auto com = [](const TAdminOptions& o) { return o.AccessPoints()->ComPortAPOptions(); };
    auto udp = [](const TAdminOptions& o) { return o.AccessPoints()->UdpPortAPOptions(); };
    const std::vector<TCase> cases = {
        {"time-out 5 is ignored", DefaultWith("Timeout", "50", "5"), [&](auto& o) { return com(o)->Timeout(); }, 50},
        {"time-out 19 is ignored", DefaultWith("Timeout", "50", "19"), [&](auto& o) { return com(o)->Timeout(); }, 50},
        {"time-out 20 is taken", DefaultWith("Timeout", "50", "20"), [&](auto& o) { return com(o)->Timeout(); }, 20},
        {"time-out 10000 is taken", DefaultWith("Timeout", "50", "10000"), [&](auto& o) { return com(o)->Timeout(); },
         10000},
        {"time-out 10001 is ignored", DefaultWith("Timeout", "50", "10001"),
         [&](auto& o) { return com(o)->Timeout(); }, 50},
        {"UDP time-out 5 is ignored", DefaultWith("Timeout", "100", "5"), [&](auto& o) { return udp(o)->Timeout(); },
         100},
        {"UDP time-out 3000 is taken", DefaultWith("Timeout", "100", "3000"),
         [&](auto& o) { return udp(o)->Timeout(); }, 3000},
        {"RTS mode 7 is ignored", DefaultWith("RTSMode", "2", "7"), [&](auto& o) { return com(o)->RTSMode(); }, 2},
        {"RTS mode -1 is ignored", DefaultWith("RTSMode", "2", "-1"), [&](auto& o) { return com(o)->RTSMode(); }, 2},
        {"RTS mode 0 is taken", DefaultWith("RTSMode", "2", "0"), [&](auto& o) { return com(o)->RTSMode(); }, 0},
        {"plain stores take anything", DefaultWith("ParityID", "0", "-9"),
         [&](auto& o) { return com(o)->ParityID(); }, -9},
        {"blanks around a number", DefaultWith("LanguageID", "0", " 34\n"),
         [](auto& o) { return o.LanguageID(); }, 34},
        {"a plus sign", DefaultWith("LanguageID", "0", "+9"), [](auto& o) { return o.LanguageID(); }, 9},
        {"boolean in another case", DefaultWith("LiteVersion", "False", "tRUE"),
         [](auto& o) { return int(o.LiteVersion()); }, 1},
        {"boolean as a number", DefaultWith("UseLocalPort", "True", "0"),
         [&](auto& o) { return int(udp(o)->UseLocalPort()); }, 0},
        {"boolean as another number", DefaultWith("LiteVersion", "False", "-2"),
         [](auto& o) { return int(o.LiteVersion()); }, 1},
        {"16-bit port at its top", DefaultWith("RemoutePort", "8080", "65535"),
         [&](auto& o) { return int(udp(o)->RemoutePort()); }, 65535},
        {"listening at 10 bit/s is ignored", DefaultWith("Baud", "9600", "10"),
         [](auto& o) { return o.TrafficListen()->Baud(); }, 9600},
        {"listening at 115200 bit/s is taken", DefaultWith("Baud", "9600", "115200"),
         [](auto& o) { return o.TrafficListen()->Baud(); }, 115200},
        {"listening protocol 3 is ignored", DefaultWith("Protocol", "2", "3"),
         [](auto& o) { return o.TrafficListen()->Protocol(); }, 2},
        {"listening time-out 0 is ignored", DefaultWith("Timeout", "1000", "0"),
         [](auto& o) { return o.TrafficListen()->Timeout(); }, 1000},
    };
    for (const TCase& c : cases) {
        TOptionsFile f;
        EXPECT_EQ(f.Serializer.LoadFromString(c.document), TLoadOutcome::loLoaded) << c.what;
        EXPECT_EQ(c.value(f.Options), c.expected) << c.what;
    }
}

TEST(OptionsLoad, MissingElementsKeepTheirDefaults)
{
    TOptionsFile f;
    FillNonDefault(f.Options, 0);  // the load must reset what it does not read
    const std::string document = "<?xml version=\"1.0\"?><config Application=\"Zevozedizoduv\" Version=\"1\">"
                                 "<LanguageID>34</LanguageID><LiteVersion>True</LiteVersion></config>";
    ASSERT_EQ(f.Serializer.LoadFromString(document), TLoadOutcome::loLoaded);
    EXPECT_EQ(f.Options.LanguageID(), 34);
    EXPECT_TRUE(f.Options.LiteVersion());
    f.Options.SetLanguageID(0);
    f.Options.SetLiteVersion(false);
    EXPECT_EQ(f.Document(), DefaultDocument());
}

TEST(OptionsLoad, VersionAttributeGatesNothing)
{
    const std::string body = "<LanguageID>34</LanguageID></config>";
    const std::vector<std::pair<std::string, int>> cases = {
        {"<config Application=\"Zevozedizoduv\" Version=\"3\">", 3},
        {"<config Application=\"Zevozedizoduv\">", 1},
        {"<config Application=\"Zevozedizoduv\" Version=\"x\">", 1},
        {"<config Application=\"Zevozedizoduv\" Version=\"300\">", 1},
    };
    for (const auto& [root, version] : cases) {
        TOptionsFile f;
        EXPECT_EQ(f.Serializer.LoadFromString(root + body), TLoadOutcome::loLoaded) << root;
        EXPECT_EQ(f.Options.LanguageID(), 34) << root;
        EXPECT_EQ(f.Serializer.Version, version) << root;
    }
}

TEST(OptionsLoad, ForeignOrBrokenDocumentsLeaveEveryDefault)
{
    const std::string good = DefaultWith("LanguageID", "0", "34");  // a partial load would show 34
    auto with = [&](const std::string& from, const std::string& to) { return ReplaceAll(good, from, to); };
    struct TCase {
        const char* what;
        std::string document;
        TLoadOutcome outcome;
    };
    const std::vector<TCase> cases = {
        {"another application", with("Application=\"Zevozedizoduv\"", "Application=\"Other\""),
         TLoadOutcome::loForeign},
        {"no application", with("Application=\"Zevozedizoduv\"", ""), TLoadOutcome::loForeign},
        {"another root element", with("config", "settings"), TLoadOutcome::loForeign},
        {"LiteVersion \"yes\"", with("<LiteVersion>False<", "<LiteVersion>yes<"), TLoadOutcome::loMalformed},
        {"empty boolean", with("<LiteVersion>False</LiteVersion>", "<LiteVersion/>"), TLoadOutcome::loMalformed},
        {"a word for an integer", with("<Timeout>50</Timeout>", "<Timeout>fifty</Timeout>"),
         TLoadOutcome::loMalformed},
        {"hex for an integer", with("<Timeout>50</Timeout>", "<Timeout>0x40</Timeout>"),
         TLoadOutcome::loMalformed},
        {"a fraction for an integer", with("<Timeout>50</Timeout>", "<Timeout>50.5</Timeout>"),
         TLoadOutcome::loMalformed},
        {"beyond 32 bits", with("<Timeout>50</Timeout>", "<Timeout>4294967346</Timeout>"),
         TLoadOutcome::loMalformed},
        {"beyond a 16-bit port", with("<RemoutePort>8081</RemoutePort>", "<RemoutePort>73617</RemoutePort>"),
         TLoadOutcome::loMalformed},
        {"negative 16-bit port", with("<RemoutePort>8081</RemoutePort>", "<RemoutePort>-1</RemoutePort>"),
         TLoadOutcome::loMalformed},
        {"cut short", good.substr(0, good.size() / 2), TLoadOutcome::loMalformed},
        {"two roots", good + "<config Application=\"Zevozedizoduv\"/>", TLoadOutcome::loMalformed},
        {"not XML", "LanguageID=34", TLoadOutcome::loMalformed},
        {"empty", "", TLoadOutcome::loMalformed},
    };
    const std::string defaults = DefaultDocument();
    for (const TCase& c : cases) {
        TOptionsFile f;
        bool afterLoad = false;
        f.Serializer.OnAfterLoad = [&] { afterLoad = true; };
        EXPECT_EQ(f.Serializer.LoadFromString(c.document), c.outcome) << c.what;
        EXPECT_FALSE(f.Serializer.LastError().empty()) << c.what;
        EXPECT_EQ(f.Document(), defaults) << c.what;
        EXPECT_FALSE(afterLoad) << c.what;
    }
}

TEST(OptionsLoad, FileCasesThroughTheDataModule)
{
    TTempDir dir;
    // A foreign file loads nothing and is replaced by the current tree at the next save.
    WriteFile(dir.File("Options.xml"), "<config Application=\"Other\" Version=\"1\"><LanguageID>34</LanguageID></config>");
    {
        TOptionsDm dm(dir.Path());
        EXPECT_EQ(dm.LoadOutcome(), TLoadOutcome::loForeign);
        EXPECT_EQ(dm.Options().LanguageID(), 0);
        dm.Options().SetLanguageID(9);
    }
    {
        TOptionsDm dm(dir.Path());
        EXPECT_EQ(dm.LoadOutcome(), TLoadOutcome::loLoaded);
        EXPECT_EQ(dm.Options().LanguageID(), 9);
    }
    // A directory where the file should be: defaults, and the saves say why they cannot write.
    TTempDir other;
    fs::create_directory(other.File("Options.xml"));
    std::string reported;
    {
        TOptionsDm dm(other.Path());
        EXPECT_EQ(dm.LoadOutcome(), TLoadOutcome::loMalformed);
        EXPECT_FALSE(dm.Save());
        EXPECT_NE(dm.Serializer().LastError().find("Options.xml"), std::string::npos) << dm.Serializer().LastError();
        dm.OnSaveError = [&](const std::string& reason) { reported = reason; };
    }
    EXPECT_NE(reported.find("Options.xml"), std::string::npos) << reported;
}

TEST(OptionsLoad, OnAfterLoadRunsOnceAfterTheValuesAreIn)
{
    TOptionsFile f;
    int languageSeen = -1;
    int calls = 0;
    f.Serializer.OnAfterLoad = [&] {
        ++calls;
        languageSeen = f.Options.LanguageID();
    };
    ASSERT_EQ(f.Serializer.LoadFromString(DefaultWith("LanguageID", "0", "34")), TLoadOutcome::loLoaded);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(languageSeen, 34);
}

// ---------------------------------------------------------------- saving

TEST(OptionsSave, FailedSaveLeavesTheOldFileWholeAndSaysWhy)
{
    TTempDir dir;
    const fs::path file = dir.File("Options.xml");
    {
        TOptionsFile f(file);
        FillNonDefault(f.Options, 0);
        ASSERT_TRUE(f.Serializer.Save()) << f.Serializer.LastError();
    }
    const std::string before = ReadFile(file);

    // The scratch name is taken by a directory: the new document cannot be written.
    fs::create_directory(dir.File("Options.xml.tmp"));
    {
        TOptionsFile f(file);
        EXPECT_FALSE(f.Serializer.Save());
        EXPECT_NE(f.Serializer.LastError().find("Options.xml.tmp"), std::string::npos) << f.Serializer.LastError();
    }
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_FALSE(fs::exists(dir.File("Options.bak")));
    fs::remove(dir.File("Options.xml.tmp"));

    // The disk fills up in the middle of the new document (a file-size limit stands in for a full
    // disk; it is set in a child so that this process keeps writing freely).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 200;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TOptionsFile f(file);
        const bool saved = f.Serializer.Save();
        const bool said = f.Serializer.LastError().find("Options.xml.tmp") != std::string::npos;
        ::_exit(!saved && said ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not report the short write";
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_FALSE(fs::exists(dir.File("Options.xml.tmp")));
    EXPECT_FALSE(fs::exists(dir.File("Options.bak")));
}

TEST(OptionsSave, LeftoversOfAnInterruptedSaveAreReplaced)
{
    TTempDir dir;
    const fs::path file = dir.File("Options.xml");
    WriteFile(file, DefaultDocument());
    ::chmod(file.c_str(), 0640);
    WriteFile(dir.File("Options.bak"), "stale backup");
    WriteFile(dir.File("Options.xml.tmp"), "<half a docu");
    TOptionsFile f(file);
    FillNonDefault(f.Options, 0);
    ASSERT_TRUE(f.Serializer.Save()) << f.Serializer.LastError();
    EXPECT_EQ(ReadFile(file), f.Document());
    EXPECT_FALSE(fs::exists(dir.File("Options.bak")));
    EXPECT_FALSE(fs::exists(dir.File("Options.xml.tmp")));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(OptionsSave, ALinkedFileIsReplacedBehindTheLink)
{
    TTempDir dir;
    fs::create_directory(dir.File("real"));
    const fs::path real = dir.File("real") / "Options.xml";
    WriteFile(real, DefaultDocument());
    fs::create_symlink(real, dir.File("Options.xml"));
    TOptionsFile f(dir.File("Options.xml"));
    FillNonDefault(f.Options, 0);
    ASSERT_TRUE(f.Serializer.Save()) << f.Serializer.LastError();
    EXPECT_TRUE(fs::is_symlink(dir.File("Options.xml")));
    EXPECT_EQ(ReadFile(real), f.Document());
}

// A child saves two alternating settings sets over and over; the parent kills it at random
// moments. Whatever moment the kill hits, the file must load whole as one of the two sets.
TEST(OptionsSave, KilledSavesNeverLeaveABrokenFile)
{
    TTempDir dir;
    const fs::path file = dir.File("Options.xml");
    std::string sets[2];
    for (int variant = 0; variant < 2; ++variant) {
        TOptionsFile f(file);
        FillNonDefault(f.Options, variant);
        sets[variant] = f.Document();
    }
    {
        TOptionsFile f(file);
        FillNonDefault(f.Options, 0);
        ASSERT_TRUE(f.Serializer.Save()) << f.Serializer.LastError();
    }

    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> pause(0, 4000);  // microseconds
    int interrupted = 0;
    for (int kill = 0; kill < 200; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TOptionsFile f(file);
            for (int i = 0;; ++i) {
                FillNonDefault(f.Options, i % 2);
                if (!f.Serializer.Save())
                    ::_exit(2);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself (a save failed)";
        if (fs::exists(dir.File("Options.xml.tmp")) || fs::exists(dir.File("Options.bak")))
            ++interrupted;

        TOptionsFile loaded(file);
        ASSERT_EQ(loaded.Serializer.Load(), TLoadOutcome::loLoaded)
            << "after kill " << kill << ": " << loaded.Serializer.LastError();
        const std::string document = loaded.Document();
        ASSERT_TRUE(document == sets[0] || document == sets[1]) << "after kill " << kill << ":\n" << document;
    }
    ::testing::Test::RecordProperty("KillsInsideASave", interrupted);
}

// ---------------------------------------------------------------- the generic serializer

struct TSampleFile {
    TSampleRoot Root;
    TXMLOptionsSerializer Serializer;
    TSampleFile()
    {
        Serializer.UseVersionControl = false;
        Serializer.NodeAutoIndent = false;
        Serializer.RootNodeName = "sample";
        Serializer.Root = &Root;
    }
};

TEST(XMLSerializer, ListsAndMixedListsGoByTheirItems)
{
    TSampleFile f;
    auto* first = static_cast<TSampleItem*>(f.Root.Items()->Add());
    first->SetName("a<b");
    first->SetWeight(-0.125);
    first->SetCode(255);
    f.Root.Items()->Add();
    f.Root.Mixed()->AddByName("TSampleOtherItem");
    auto* inner = static_cast<TSampleMixedList*>(f.Root.Mixed()->AddByName("TSampleMixedList"));
    inner->AddByName("TSampleItem");
    EXPECT_EQ(f.Root.Mixed()->AddByName("TUnknown"), nullptr);

    const std::string document = f.Serializer.SaveToString();
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sample><Title>sample</Title><Ratio>0.25</Ratio>"
        "<Items><Item><Name>a&lt;b</Name><Weight>-0.125</Weight><Enabled>False</Enabled><Code>255</Code></Item>"
        "<Item><Name>item</Name><Weight>1.5</Weight><Enabled>False</Enabled><Code>7</Code></Item></Items>"
        "<Mixed><TSampleOtherItem><Count>-3</Count></TSampleOtherItem><TSampleMixedList><TSampleItem>"
        "<Name>item</Name><Weight>1.5</Weight><Enabled>False</Enabled><Code>7</Code></TSampleItem>"
        "</TSampleMixedList></Mixed></sample>";
    EXPECT_EQ(document, expected);  // the absent object writes nothing

    TSampleFile back;
    ASSERT_EQ(back.Serializer.LoadFromString(document), TLoadOutcome::loLoaded) << back.Serializer.LastError();
    EXPECT_EQ(back.Serializer.SaveToString(), document);
}

TEST(XMLSerializer, ListLoadingRules)
{
    TSampleFile f;
    const std::string document =
        "<sample><Ratio>1,5</Ratio>"
        // Items start at the first "Item"; every element after it is an item whatever its name.
        "<Items><Skipped/><Item><Name>x</Name></Item><Other><Code>3</Code></Other></Items>"
        // Unknown classes are passed over.
        "<Mixed><TUnknown/><TSampleOtherItem><Count>12</Count></TSampleOtherItem></Mixed></sample>";
    ASSERT_EQ(f.Serializer.LoadFromString(document), TLoadOutcome::loLoaded) << f.Serializer.LastError();
    EXPECT_EQ(f.Root.Ratio(), 0.0);  // a float text that does not convert gives 0
    ASSERT_EQ(f.Root.Items()->Count(), 2);
    EXPECT_EQ(static_cast<TSampleItem*>(f.Root.Items()->Items(0))->Name(), "x");
    EXPECT_EQ(static_cast<TSampleItem*>(f.Root.Items()->Items(1))->Code(), 3);
    ASSERT_EQ(f.Root.Mixed()->Count(), 1);
    EXPECT_EQ(static_cast<TSampleOtherItem*>(f.Root.Mixed()->Items(0))->Count(), 12);

    // A value out of an item's range fails the whole load, lists included.
    EXPECT_EQ(f.Serializer.LoadFromString("<sample><Items><Item><Code>256</Code></Item></Items></sample>"),
              TLoadOutcome::loMalformed);
    EXPECT_EQ(f.Root.Items()->Count(), 0);
}

TEST(XMLSerializer, DeepNestingIsRefusedNotFollowed)
{
    std::string document = "<sample><Mixed>";
    for (int i = 0; i < 100000; ++i)
        document += "<TSampleMixedList>";
    for (int i = 0; i < 100000; ++i)
        document += "</TSampleMixedList>";
    document += "</Mixed><Title>deep</Title></sample>";
    TSampleFile f;
    EXPECT_EQ(f.Serializer.LoadFromString(document), TLoadOutcome::loMalformed);
    EXPECT_EQ(f.Root.Title(), "sample");
    EXPECT_EQ(f.Root.Mixed()->Count(), 0);
}

TEST(XMLSerializer, AssignCopiesWholeTrees)
{
    TAdminOptions source;
    FillNonDefault(source, 1);
    TOptionsFile copy;
    copy.Options.Assign(source);
    TOptionsFile original;
    FillNonDefault(original.Options, 1);
    EXPECT_EQ(copy.Document(), original.Document());

    TSampleRoot mixedSource;
    mixedSource.Mixed()->AddByName("TSampleOtherItem");
    static_cast<TSampleMixedList*>(mixedSource.Mixed()->AddByName("TSampleMixedList"))->AddByName("TSampleItem");
    mixedSource.Items()->Add();
    TSampleRoot mixedTarget;
    mixedTarget.Assign(mixedSource);
    ASSERT_EQ(mixedTarget.Mixed()->Count(), 2);
    EXPECT_EQ(mixedTarget.Mixed()->Items(1)->ClassName(), "TSampleMixedList");
    EXPECT_EQ(static_cast<TSampleMixedList*>(mixedTarget.Mixed()->Items(1))->Count(), 1);
    EXPECT_EQ(mixedTarget.Items()->Count(), 1);
    mixedTarget.Assign(mixedTarget);  // onto itself: nothing is lost
    EXPECT_EQ(mixedTarget.Mixed()->Count(), 2);
}

TEST(XMLSerializer, ListOperationsIgnoreIndexesOutside)
{
    testing::TSampleList list;
    TXMLClass* a = list.Add();
    TXMLClass* b = list.Add();
    list.Exchange(0, 1);
    EXPECT_EQ(list.Items(0), b);
    list.Exchange(0, 5);
    list.Delete(-1);
    list.Delete(2);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(2), nullptr);
    TSampleItem foreign;
    list.Remove(&foreign);
    EXPECT_EQ(list.Count(), 2);
    list.Remove(a);
    EXPECT_EQ(list.Count(), 1);
    list.Reset();
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace zevo
