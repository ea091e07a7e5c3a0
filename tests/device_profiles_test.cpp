#include "registry/device_profiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zevo {
namespace {

namespace fs = std::filesystem;

// ---- building profiles ----

std::string Tarkal(const std::string& objects)
{
    return "<protocol><name>Tarkal</name><objects>" + objects + "</objects></protocol>";
}

std::string Object(const std::string& id, const std::string& name, const std::string& properties)
{
    return "<object><name>" + name + "</name><id>" + id + "</id><properties>" + properties + "</properties></object>";
}

std::string Property(const std::string& id, const std::string& name, const std::string& functions = "")
{
    return "<property><name>" + name + "</name><id>" + id + "</id><functions>" + functions + "</functions></property>";
}

std::string Modbus(const std::string& spaces)
{
    return "<protocol><name>Modbus</name><spaces>" + spaces + "</spaces></protocol>";
}

std::string Space(const std::string& name, const std::string& parameters)
{
    return "<space><name>" + name + "</name><parameters>" + parameters + "</parameters></space>";
}

std::string Parameter(const std::string& start, const std::string& count, const std::string& name,
                      const std::string& functions = "")
{
    return "<parameter><name>" + name + "</name><start_reg>" + start + "</start_reg><count_reg>" + count +
           "</count_reg><functions>" + functions + "</functions></parameter>";
}

std::string Ids(const std::vector<std::string>& ids)
{
    std::string text;
    for (const std::string& id : ids)
        text += "<id>" + id + "</id>";
    return text;
}

std::string Profile(const std::string& name, const std::string& protocols, const std::string& deviceExtra = "")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profile><device><name>" + name + "</name>" + deviceExtra +
           "</device><protocols>" + protocols + "</protocols></profile>";
}

bool LoadText(TXMLProfileLoader& loader, const std::string& xml)
{
    return loader.LoadFromMemory(xml.data(), xml.size());
}

// ---- a folder of profiles ----

class ProfileFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "zevo_profiles_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Base = pattern;
        Folder = Base / "DB" / "DevicesXMLProfiles";
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Base); }

    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(Folder / name, std::ios::binary) << text;
    }

    fs::path Base;
    fs::path Folder;
};

// ---- fields ----

TEST(ProfileFields, HexadecimalAndDecimalFields)
{
    TXMLProfileLoader loader;
    ASSERT_TRUE(LoadText(loader, Profile("M", Tarkal(Object("12", "Input", Property("1A", "Range", Ids({"10", "ff"})))) +
                                                  Modbus(Space("Holding", Parameter("100", "100", "Block", Ids({"3"})))))));
    ASSERT_EQ(loader.Devices().Count(), 1);
    const TDeviceDesc& desc = *loader.Devices().Items(0);
    const TDeviceObject& object = *desc.TarkalMap.Objects.Items(0);
    EXPECT_EQ(object.ObjectId, 12);  // decimal
    EXPECT_EQ(object.Name, "Input");
    const TTarkalsPropertyItem& property = *object.Properties.Items(0);
    EXPECT_EQ(property.PropertyId, 26);  // hexadecimal
    EXPECT_EQ(property.Name, "Range");
    ASSERT_EQ(property.Functions.Count(), 2);
    EXPECT_EQ(property.Functions.Items(0), 16);
    EXPECT_EQ(property.Functions.Items(1), 255);
    EXPECT_EQ(property.Owner(), &object);
    EXPECT_EQ(object.Owner(), &desc);

    const TAddressSpace& space = *desc.ModbusMap.Spaces.Items(0);
    EXPECT_EQ(space.Name, "Holding");
    const TParameter& parameter = *space.Parameters.Items(0);
    EXPECT_EQ(parameter.StartReg, 256);  // hexadecimal
    EXPECT_EQ(parameter.RegCount, 100);  // decimal
    EXPECT_EQ(parameter.Name, "Block");
    EXPECT_EQ(parameter.Functions.Items(0), 3);
    EXPECT_EQ(parameter.Owner(), &space);
    EXPECT_EQ(space.Owner(), &desc);
}

TEST(ProfileFields, NumbersMayBeSurroundedByBlanks)
{
    TXMLProfileLoader loader;
    ASSERT_TRUE(LoadText(loader, Profile("M", Tarkal("<object><id>\n  7\n</id><properties>" + Property(" 2a ", "p") +
                                                     "</properties></object>"))));
    const TDeviceObject& object = *loader.Devices().Items(0)->TarkalMap.Objects.Items(0);
    EXPECT_EQ(object.ObjectId, 7);
    EXPECT_EQ(object.Properties.Items(0)->PropertyId, 0x2A);
}

TEST(ProfileFields, EmptyOrMalformedNumberFailsTheFileButKeepsWhatWasRead)
{
    struct TCase {
        const char* What;
        std::string Protocols;
    };
    const auto object = [](const std::string& id) { return Tarkal(Object(id, "o", "")); };
    const auto property = [](const std::string& id) { return Tarkal(Object("1", "o", Property(id, "p"))); };
    const auto function = [](const std::string& id) { return Tarkal(Object("1", "o", Property("1", "p", Ids({id})))); };
    const auto start = [](const std::string& reg) { return Modbus(Space("s", Parameter(reg, "1", "p"))); };
    const auto count = [](const std::string& n) { return Modbus(Space("s", Parameter("1", n, "p"))); };
    const TCase cases[] = {
        {"object id not a number", object("x")},
        {"object id empty", object("")},
        {"object id with trailing text", object("12a")},
        {"object id hexadecimal", object("1A")},
        {"object id beyond 32 bits", object("4294967296")},
        {"object id missing", Tarkal("<object><name>o</name></object>")},
        {"property id not hexadecimal", property("G1")},
        {"property id with prefix", property("0x1A")},
        {"property id signed", property("-1")},
        {"property id beyond 16 bits", property("10000")},
        {"function id malformed", function("zz")},
        {"function id beyond 16 bits", function("12345")},
        {"start register beyond 16 bits", start("10000")},
        {"start register empty", start("")},
        {"register count beyond a byte", count("256")},
        {"register count negative", count("-1")},
        {"register count hexadecimal", count("A")},
        {"register count fraction", count("1.5")},
    };
    for (const TCase& c : cases) {
        TXMLProfileLoader loader;
        EXPECT_FALSE(LoadText(loader, Profile("Broken", c.Protocols))) << c.What;
        // The description was appended before the bad number was met and stays, header included.
        ASSERT_EQ(loader.Devices().Count(), 1) << c.What;
        EXPECT_EQ(loader.Devices().Items(0)->Header.Name, "Broken") << c.What;
    }
}

TEST(ProfileFields, NumbersAtTheEdgeOfTheirWidthLoad)
{
    TXMLProfileLoader loader;
    ASSERT_TRUE(LoadText(loader, Profile("M", Tarkal(Object("-2147483648", "o", Property("FFFF", "p", Ids({"FFFF"})))) +
                                                  Modbus(Space("s", Parameter("ffff", "255", "p"))))));
    const TDeviceDesc& desc = *loader.Devices().Items(0);
    EXPECT_EQ(desc.TarkalMap.Objects.Items(0)->ObjectId, -2147483647 - 1);
    EXPECT_EQ(desc.TarkalMap.Objects.Items(0)->Properties.Items(0)->PropertyId, 0xFFFF);
    EXPECT_EQ(desc.ModbusMap.Spaces.Items(0)->Parameters.Items(0)->StartReg, 0xFFFF);
    EXPECT_EQ(desc.ModbusMap.Spaces.Items(0)->Parameters.Items(0)->RegCount, 255);
}

TEST(ProfileFields, FunctionListKeepsElevenDistinctNumbers)
{
    TFunctionList list;
    for (uint16_t n : {1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 11, 12, 13})
        list.Add(n);
    ASSERT_EQ(list.Count(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(list.Items(i), i + 1);
    EXPECT_FALSE(list.Contains(12));
    EXPECT_EQ(list.Items(11), 0);

    // The same through a file: twelve distinct ids, the first one repeated in between.
    TXMLProfileLoader loader;
    ASSERT_TRUE(LoadText(loader, Profile("M", Tarkal(Object("1", "o", Property("1", "p", Ids({"1", "2", "3", "1", "4", "5", "6", "7", "8", "9", "A", "B", "C"})))))));
    const TFunctionList& functions = loader.Devices().Items(0)->TarkalMap.Objects.Items(0)->Properties.Items(0)->Functions;
    ASSERT_EQ(functions.Count(), 11);
    EXPECT_EQ(functions.Items(10), 0xB);
    EXPECT_FALSE(functions.Contains(0xC));
}

// ---- structure ----

TEST(ProfileStructure, HeaderVendorsAndNodes)
{
    TXMLProfileLoader loader;
    const std::string device =
        "<descriptor><desc>Line one</desc><desc>Line two</desc></descriptor>"
        "<vendor><item><tag>Maker</tag><value>Brevis</value></item><item><tag>Year</tag></item></vendor>"
        "<struct><items><item><name>Inputs</name></item><item><name>Outputs</name></item></items></struct>";
    ASSERT_TRUE(LoadText(loader, Profile("ORN-AIK-BUS", "", device)));
    const TDeviceDesc& desc = *loader.Devices().Items(0);
    EXPECT_EQ(desc.Header.Name, "ORN-AIK-BUS");
    EXPECT_EQ(desc.Header.Lines, (std::vector<std::string>{"Line one", "Line two"}));
    ASSERT_EQ(desc.Vendors.Count(), 2);
    EXPECT_EQ(desc.Vendors.Items(0)->Tag, "Maker");
    EXPECT_EQ(desc.Vendors.Items(0)->Value, "Brevis");
    EXPECT_EQ(desc.Vendors.Items(1)->Value, "");  // a missing child reads as empty text
    EXPECT_EQ(desc.Vendors.Items(1)->Owner(), &desc.Vendors);
    ASSERT_EQ(desc.Nodes.Count(), 2);
    EXPECT_EQ(desc.Nodes.Items(1)->Name, "Outputs");
    EXPECT_EQ(desc.Nodes.Items(2), nullptr);
}

TEST(ProfileStructure, MissingOrEmptyParts)
{
    struct TCase {
        const char* What;
        std::string Xml;
        std::string Name;
        std::size_t Lines;
    };
    const TCase cases[] = {
        {"descriptor missing", Profile("A", ""), "A", 0},
        {"descriptor empty", Profile("A", "", "<descriptor/>"), "A", 0},
        {"device without children", "<p><device/></p>", "", 0},
        {"no device at all", "<p><protocols/></p>", "", 0},
        {"name missing", "<p><device><descriptor><desc>x</desc></descriptor></device></p>", "", 1},
    };
    for (const TCase& c : cases) {
        TXMLProfileLoader loader;
        ASSERT_TRUE(LoadText(loader, c.Xml)) << c.What;
        ASSERT_EQ(loader.Devices().Count(), 1) << c.What;
        EXPECT_EQ(loader.Devices().Items(0)->Header.Name, c.Name) << c.What;
        EXPECT_EQ(loader.Devices().Items(0)->Header.Lines.size(), c.Lines) << c.What;
    }
}

TEST(ProfileStructure, RepeatedElementsRunFromTheFirstOccurrenceThroughItsSiblings)
{
    // Whatever precedes the first <desc> is skipped; every element after it is a line, whatever its
    // name; comments are not elements.
    TXMLProfileLoader loader;
    ASSERT_TRUE(LoadText(loader, Profile("A", "", "<descriptor><title>skipped</title><desc>one</desc><!-- c -->"
                                                  "<note>two</note><desc>three</desc></descriptor>")));
    EXPECT_EQ(loader.Devices().Items(0)->Header.Lines, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(ProfileStructure, OtherProtocolsContributeNothing)
{
    TXMLProfileLoader loader;
    ASSERT_TRUE(LoadText(loader, Profile("A", "<protocol><name>Other</name><objects>" + Object("bad", "o", "") +
                                                  "</objects></protocol><protocol><name>tarkal</name></protocol>")));
    const TDeviceDesc& desc = *loader.Devices().Items(0);
    EXPECT_EQ(desc.Header.Name, "A");
    EXPECT_EQ(desc.TarkalMap.Objects.Count(), 0);
    EXPECT_EQ(desc.ModbusMap.Spaces.Count(), 0);
}

TEST(ProfileStructure, UnparsableDocumentsAppendNothing)
{
    for (const std::string xml : {"", "<profile><device>", "not xml", "<a></b>", "<?xml version=\"1.0\"?>"}) {
        TXMLProfileLoader loader;
        EXPECT_FALSE(LoadText(loader, xml)) << xml;
        EXPECT_EQ(loader.Devices().Count(), 0) << xml;
    }
    TXMLProfileLoader loader;
    EXPECT_FALSE(loader.Load("/nonexistent/zevo/profile.xml"));
    EXPECT_EQ(loader.Devices().Count(), 0);
}

// ---- look-ups ----

TEST(ProfileLookup, TarkalPropertiesOnePerDescriptionInLoadOrder)
{
    TXMLProfileLoader loader;
    ASSERT_TRUE(LoadText(loader, Profile("First", Tarkal(Object("1", "In", Property("20", "Value")) +
                                                         Object("1", "Again", Property("20", "Shadowed"))))));
    ASSERT_TRUE(LoadText(loader, Profile("Second", Tarkal(Object("1", "Other", Property("21", "Not this")) +
                                                          Object("257", "Wide", Property("20", "Low byte"))))));
    ASSERT_TRUE(LoadText(loader, Profile("Third", Tarkal(Object("2", "Elsewhere", Property("20", "Nope"))))));

    std::vector<const TTarkalsPropertyItem*> result{nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(loader.Devices().FindTarkalProperties(1, 0x20, result), 2);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0]->Name, "Value");
    EXPECT_EQ(result[0]->Owner()->Owner()->Header.Name, "First");
    // Object 257 shares its low byte with 1; the first object 1 lacks the property and is passed over.
    EXPECT_EQ(result[1]->Name, "Low byte");
    EXPECT_EQ(result[1]->Owner()->Name, "Wide");

    EXPECT_EQ(loader.Devices().FindTarkalProperties(3, 0x20, result), 0);
    EXPECT_TRUE(result.empty());
}

TEST(ProfileLookup, ModbusParametersCoverTheirRegisters)
{
    TXMLProfileLoader loader;
    ASSERT_TRUE(LoadText(loader, Profile("A", Modbus(Space("Input", Parameter("8", "1", "Status")) +
                                                     Space("Holding", Parameter("10", "2", "Value") +
                                                                          Parameter("11", "4", "Overlap")) +
                                                     Space("Top", Parameter("FFFF", "2", "Last"))))));
    ASSERT_TRUE(LoadText(loader, Profile("B", Modbus(Space("Holding", Parameter("11", "1", "B value"))))));

    struct TCase {
        uint16_t Reg;
        std::vector<std::string> Names;
    };
    const TCase cases[] = {
        {0x0F, {}},
        {0x10, {"Value"}},
        {0x11, {"Value", "B value"}},  // the first covering parameter per description
        {0x12, {"Overlap"}},
        {0x14, {"Overlap"}},
        {0x15, {}},
        {0x08, {"Status"}},
        {0xFFFF, {"Last"}},
        {0x0000, {}},  // 0xFFFF + 2 does not wrap around to register 0
    };
    std::vector<const TParameter*> result;
    for (const TCase& c : cases) {
        loader.Devices().FindModbusParameters(c.Reg, result);
        std::vector<std::string> names;
        for (const TParameter* parameter : result)
            names.push_back(parameter->Name);
        EXPECT_EQ(names, c.Names) << "register " << c.Reg;
    }
    loader.Devices().FindModbusParameters(0x11, result);
    EXPECT_EQ(result[1]->Owner()->Owner()->Header.Name, "B");
}

// ---- folders ----

std::vector<std::string> HeaderNames(const TDeviceList& devices)
{
    std::vector<std::string> names;
    for (int i = 0; i < devices.Count(); ++i)
        names.push_back(devices.Items(i)->Header.Name);
    return names;
}

TEST_F(ProfileFolderTest, LoadsEveryProfileOfTheFolder)
{
    Write("aik.xml", Profile("AIK", Tarkal(Object("1", "In", Property("20", "Value")))));
    Write("dio.XML", Profile("DIO", ""));
    Write("notes.txt", "not a profile");
    fs::create_directory(Folder / "old.xml");

    TXMLProfileLoader loader;
    loader.Folder = ProfileFolder(Base.string());
    ASSERT_TRUE(loader.LoadAll());
    std::vector<std::string> names = HeaderNames(loader.Devices());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"AIK", "DIO"}));
    ASSERT_TRUE(loader.LoadAll());  // starts afresh
    EXPECT_EQ(loader.Devices().Count(), 2);
}

TEST_F(ProfileFolderTest, FolderMayBeWrittenWithBackslashes)
{
    Write("aik.xml", Profile("AIK", ""));
    TXMLProfileLoader loader;
    std::string folder = Base.string() + "\\DB\\DevicesXMLProfiles";
    loader.Folder = folder;
    ASSERT_TRUE(loader.LoadAll());
    EXPECT_EQ(HeaderNames(loader.Devices()), (std::vector<std::string>{"AIK"}));
    std::replace(folder.begin(), folder.end(), '/', '\\');
    EXPECT_TRUE(loader.Load(folder + "\\aik.xml"));
}

TEST_F(ProfileFolderTest, StopsAtTheFirstFailingFileKeepingThoseBefore)
{
    Write("a.xml", Profile("A", ""));
    Write("b.xml", Profile("B", Tarkal(Object("one", "o", ""))));
    Write("c.xml", Profile("C", ""));
    Write("d.xml", Profile("D", ""));

    TXMLProfileLoader loader;
    loader.Folder = Folder.string();
    EXPECT_FALSE(loader.LoadAll());
    // The order is the file system's; expect every profile listed before the bad one, then the bad
    // one's partly read description, and nothing after it.
    std::vector<std::string> expected;
    for (const std::string& file : loader.Files().Files()) {
        expected.push_back(std::string(1, static_cast<char>(std::toupper(file[0]))));
        if (file == "b.xml") break;
    }
    EXPECT_EQ(HeaderNames(loader.Devices()), expected);
}

TEST_F(ProfileFolderTest, EmptyOrMissingFolderLoadsNothingAndSucceeds)
{
    TXMLProfileLoader loader;
    loader.Folder = Folder.string();
    EXPECT_TRUE(loader.LoadAll());
    EXPECT_EQ(loader.Devices().Count(), 0);
    loader.Folder = (Base / "absent").string();
    EXPECT_TRUE(loader.LoadAll());
    EXPECT_EQ(loader.Devices().Count(), 0);
}

TEST_F(ProfileFolderTest, DirFileListFollowsActive)
{
    Write("a.xml", "");
    TDirFileList list;
    EXPECT_TRUE(list.Active());
    EXPECT_EQ(list.Folder, "c:");
    EXPECT_EQ(list.Mask, "*.*");
    EXPECT_TRUE(list.List(Folder.string(), "*.xml"));
    EXPECT_EQ(list.Files(), (std::vector<std::string>{"a.xml"}));
    list.SetActive(false);
    EXPECT_TRUE(list.Files().empty());
    list.SetActive(true);
    EXPECT_EQ(list.Files(), (std::vector<std::string>{"a.xml"}));
    EXPECT_FALSE(list.List(Folder.string(), "*.txt"));
    EXPECT_FALSE(list.List((Base / "absent").string(), "*.*"));
}

TEST(Wildcard, StarQuestionMarkAndCase)
{
    struct TCase {
        const char* Mask;
        const char* Name;
        bool Match;
    };
    const TCase cases[] = {
        {"*.xml", "a.xml", true},      {"*.xml", "A.XML", true},    {"*.xml", ".xml", true},
        {"*.xml", "a.xml.bak", false}, {"*.xml", "axml", false},    {"*.*", "noext", true},
        {"*.*", "a.b", true},          {"?.xml", "ab.xml", false},  {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},    {"*", "", true},             {"", "", true},
        {"", "a", false},              {"**x", "abx", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(WildcardMatch(c.Mask, c.Name), c.Match) << c.Mask << " vs " << c.Name;
}

}  // namespace
}  // namespace zevo
