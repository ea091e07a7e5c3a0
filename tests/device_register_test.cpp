#include "registry/base_list.h"
#include "registry/device_props.h"
#include "registry/device_register.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zevo {
namespace {

constexpr TLanguageId kEnglish = 9;
constexpr TLanguageId kUkrainian = 34;

// ---- the register's contents ----

// The models as the product catalogue lists them: objects written as "type ×count" runs, in object
// order. Read by ExpandRuns, so a slip in the implementation's own table shows up here.
struct TModelRow {
    int Code;
    std::string Name;
    int Icon;
    std::string Runs;
    int ObjectCount;
};

const std::vector<TModelRow>& CatalogueRows()
{
    static const std::vector<TModelRow> rows = {
        {20, "ORN-AIK-BUS", 1, "9 ×2, 10 ×2", 4},
        {0, "ORN-AIK-BUS", 1, "9 ×4, 23", 5},
        {1, "ORN-AIK8-BUS", 1, "11 ×8", 8},
        {2, "ORN-AO-BUS", 2, "2 ×4, 21", 5},
        {3, "ORN-AO6-BUS", 2, "3 ×6, 21", 7},
        {4, "ORN-DI-BUS", 3, "4 ×8, 6 ×2, 12", 11},
        {5, "ORN-DO-BUS", 4, "6 ×8, 12, 21", 10},
        {6, "ORN-DIO-BUS", 3, "5 ×8, 6 ×8, 12, 21", 18},
        {7, "ORN-DOS-BUS", 4, "7 ×8, 12, 21, 27", 11},
        {8, "ORN-DOR-BUS", 4, "8 ×4, 12, 21", 6},
        {10, "ORN-DIDC-BUS", 3, "5 ×8, 6 ×2, 12, 27", 12},
        {15, "ORN-A-Peak", 1, "9, 14", 2},
        {17, "ORN-DOS12-BUS", 4, "7 ×12, 12, 21", 14},
        {18, "ORN-DI14-BUS", 3, "5 ×15, 12", 16},
        {19, "ORN-DOF-BUS", 4, "5 ×2, 6 ×4, 15 ×2, 12, 5 ×4, 6 ×2, 21", 16},
        {21, "ORN-W720-BUS", 4, "9 ×2, 6 ×8, 5 ×4, 3 ×2, 12, 16, 9 ×2, 21, 17 ×4, 27", 26},
        {32, "ORN-3D-Peak", 4, "9 ×3, 6 ×3, 12", 7},
        {22, "ORN-TC-BUS", 4, "17 ×13", 13},
        {30, "ORN-TC-BUS", 4, "17 ×12, 24", 13},
        {23, "ORN-RS-BUS", 3, "18 ×12", 12},
        {40, "ORN-RS-Apex", 3, "18 ×4, 27", 5},
        {27, "ORN-FLAME-BUS", 4, "20 ×2, 6 ×4, 3, 12, 19", 9},
        {26, "ORN-FLAME-BUS", 4, "9 ×2, 6 ×4, 3, 12, 19", 9},
        {24, "ORN-AJ-Peak", 1, "9, 3", 2},
        {28, "ORN-2A-Peak", 1, "9, 3 ×2", 3},
        {29, "ORN-2AR-BUS", 1, "9 ×2, 3 ×2", 4},
        {25, "ORN-AIK12-BUS", 1, "9 ×12, 22, 28", 14},
        {31, "ORN-STEP-BUS", 4, "25", 1},
        {33, "ORN-N960-BUS", 4, "9 ×6, 5 ×8, 6 ×12, 12, 21, 27", 29},
        {34, "ORN-AO2-Apex", 2, "3 ×2, 21", 3},
        {35, "ORN-TC-Apex", 4, "17 ×4, 27", 5},
        {36, "ORN-nHub-Apex", 4, "", 0},
        {42, "ORN-AI7-Apex", 1, "9 ×7, 27", 8},
        {37, "ORN-AI4-Apex", 1, "9 ×4, 27", 5},
        {41, "ORN-AI-Apex", 1, "9 ×4", 4},
        {64, "ORN-DIO24-Terra", 3, "5 ×24, 7 ×24, 12, 21, 27", 51},
        {67, "ORN-DIO4-Terra", 3, "5 ×4, 7 ×4, 12, 21, 27", 11},
        {38, "ORN-MIO-Apex", 4, "9, 3, 5 ×2, 6 ×2, 12, 21, 9 ×2, 27", 11},
        {43, "ORN-MIO-Apex", 4, "9, 5, 6, 9, 5, 6, 3, 9, 5, 6, 12, 21, 27", 13},
        {65, "ORN-AI24-Terra", 1, "9 ×24, 23, 27", 26},
        {68, "ORN-AI8-Terra", 1, "9 ×8, 27", 9},
        {72, "ORN-AI-Terra", 1, "9 ×2, 27", 3},
        {39, "ORN-DIO-Apex", 3, "5 ×4, 6 ×4, 12, 21, 27", 11},
        {66, "ORN-AO16-Terra", 2, "3 ×16, 21, 27", 18},
        {69, "ORN-MIO-Terra", 4, "9 ×8, 3 ×6, 21, 5 ×8, 7 ×8, 12, 26, 27", 34},
        {44, "ORN-W721-BUS", 4, "9 ×2, 6 ×8, 5 ×4, 3 ×2, 12, 16, 9 ×2, 21, 17 ×4", 25},
        {255, "Device not supported", 0, "", 0},
    };
    return rows;
}

std::vector<int> ExpandRuns(const std::string& runs)
{
    std::vector<int> types;
    std::size_t pos = 0;
    while (pos < runs.size()) {
        std::size_t end = runs.find(", ", pos);
        if (end == std::string::npos) end = runs.size();
        const std::string run = runs.substr(pos, end - pos);
        const std::size_t times = run.find(" ×");
        const int type = std::stoi(run.substr(0, times));
        const int count = times == std::string::npos ? 1 : std::stoi(run.substr(times + std::string(" ×").size()));
        types.insert(types.end(), static_cast<std::size_t>(count), type);
        pos = end + 2;
    }
    return types;
}

class DeviceRegisterTest : public ::testing::Test {
protected:
    void SetUp() override { FillDeviceRegister(Register, kEnglish); }
    TDeviceRegister Register;
};

TEST_F(DeviceRegisterTest, HoldsTheCatalogueModelsInBuildOrder)
{
    const auto& rows = CatalogueRows();
    ASSERT_EQ(Register.Count(), 47);
    ASSERT_EQ(rows.size(), 47u);
    for (int i = 0; i < Register.Count(); ++i) {
        const TModelRow& row = rows[static_cast<std::size_t>(i)];
        SCOPED_TRACE("record " + std::to_string(i) + " code " + std::to_string(row.Code));
        const TDeviceRegisterRecord* record = Register.Items(i);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->Code, row.Code);
        EXPECT_EQ(record->Name, row.Name);
        EXPECT_EQ(record->ImageIndex, row.Icon);
        const std::vector<int> types = ExpandRuns(row.Runs);
        ASSERT_EQ(static_cast<int>(types.size()), row.ObjectCount) << "catalogue row disagrees with its own count";
        ASSERT_EQ(record->Objects.Count(), row.ObjectCount);
        for (int k = 0; k < row.ObjectCount; ++k)
            EXPECT_EQ(record->Objects.Items(k)->ObjectType, types[static_cast<std::size_t>(k)]) << "object " << k;
        EXPECT_EQ(record->Objects.Items(row.ObjectCount), nullptr);
    }
    EXPECT_EQ(Register.Items(47), nullptr);
    EXPECT_EQ(Register.Items(-1), nullptr);
}

TEST_F(DeviceRegisterTest, RebuildingReplacesInsteadOfAppending)
{
    FillDeviceRegister(Register, kUkrainian);
    FillDeviceRegister(Register, kEnglish);
    EXPECT_EQ(Register.Count(), 47);
}

// English type names and fixed notes by object type; numbered objects may carry a number suffix.
struct TVocabulary {
    std::set<std::string> Names;
    std::set<std::string> Notes;
};

const std::map<int, TVocabulary>& Vocabulary()
{
    const std::string iso = "Per channel isolation";
    const std::string group = "Group isolation";
    static const std::map<int, TVocabulary> vocabulary = {
        {2, {{"Analog output channel"}, {iso}}},
        {3, {{"Analog output channel"}, {iso}}},
        {4, {{"Discrete input channel"}, {group}}},
        {5, {{"Discrete input channel"}, {group}}},
        {6, {{"Discrete output channel"}, {"Load current 100mA"}}},
        {7, {{"Discrete output channel"}, {"Relay, normally off, current 5A"}}},
        {8, {{"Discrete output channel"}, {"Relay, switching, current 5A"}}},
        {9, {{"Analog input channel"}, {iso, group}}},
        {10, {{"Analog input channel"}, {iso, group}}},
        {11, {{"Analog input channel"}, {iso, group}}},
        {12, {{"Manager of discrete input/output"}, {""}}},
        {14, {{"GMax protection unit"}, {""}}},
        {15, {{"Impulse generator channel"}, {""}}},
        {16, {{"File manager"}, {""}}},
        {17, {{"Temperature channel"}, {"", "Controller's temperature"}}},
        {18, {{"Flowmeter's channel"}, {""}}},
        {19, {{"Flame regulator", "Flame controller channel"}, {""}}},
        {20, {{"Photosensor's channel"}, {iso}}},
        {21, {{"System health controller"}, {""}}},
        {22, {{"The system of signalling"}, {""}}},
        {23, {{"Stream input controller"}, {""}}},
        {24, {{"The system of signalling"}, {""}}},
        {25, {{"SM Controller Modbus Map"}, {group}}},
        {26, {{"System health controller"}, {"Discrete output channel"}}},
        {27, {{"UMMC"}, {"Universal Modbus Map Constructor"}}},
        {28, {{"Analog Input system"}, {""}}},
    };
    return vocabulary;
}

// Strips a number suffix (" №3", "#3", "№3") and returns it; 0 when there is none.
int SplitNumber(std::string& name)
{
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    if (digits == name.size()) return 0;
    const int number = std::stoi(name.substr(digits));
    for (const std::string marker : {" №", "№", "#"}) {
        if (digits >= marker.size() && name.compare(digits - marker.size(), marker.size(), marker) == 0) {
            name.erase(digits - marker.size());
            return number;
        }
    }
    return 0;
}

TEST_F(DeviceRegisterTest, ObjectNamesAndNotesFollowTheVocabulary)
{
    for (int i = 0; i < Register.Count(); ++i) {
        const TDeviceRegisterRecord& record = *Register.Items(i);
        for (int k = 0; k < record.Objects.Count(); ++k) {
            const TChannelRecord& object = *record.Objects.Items(k);
            SCOPED_TRACE(record.Name + " object " + std::to_string(k + 1));
            const auto entry = Vocabulary().find(object.ObjectType);
            ASSERT_NE(entry, Vocabulary().end());
            std::string name = object.TypeName;
            SplitNumber(name);
            EXPECT_TRUE(entry->second.Names.count(name)) << object.TypeName;
            EXPECT_TRUE(entry->second.Notes.count(object.Note)) << object.Note;
        }
    }
}

std::vector<std::string> NamesOfType(const TDeviceRegisterRecord& record, std::set<int> types)
{
    std::vector<std::string> names;
    for (int k = 0; k < record.Objects.Count(); ++k)
        if (types.count(record.Objects.Items(k)->ObjectType)) names.push_back(record.Objects.Items(k)->TypeName);
    return names;
}

std::vector<std::string> Numbered(const std::string& base, const std::string& marker, int count)
{
    std::vector<std::string> names;
    for (int n = 1; n <= count; ++n)
        names.push_back(base + marker + std::to_string(n));
    return names;
}

TEST_F(DeviceRegisterTest, NumbersInputsAndOutputsOfTheMixedModules)
{
    const TDeviceRegisterRecord& dio = *Register.FindByCode(6);
    EXPECT_EQ(NamesOfType(dio, {5}), Numbered("Discrete input channel", " №", 8));
    EXPECT_EQ(NamesOfType(dio, {6}), Numbered("Discrete output channel", " №", 8));

    // The DOF module's inputs and outputs come in two groups each; numbering runs on across them.
    const TDeviceRegisterRecord& dof = *Register.FindByCode(19);
    EXPECT_EQ(NamesOfType(dof, {5}), Numbered("Discrete input channel", "#", 6));
    EXPECT_EQ(NamesOfType(dof, {6}), Numbered("Discrete output channel", "#", 6));
    EXPECT_EQ(NamesOfType(dof, {15}), Numbered("Impulse generator channel", "№", 2));

    // Only the thermocouple module's first channel measures the controller itself.
    const TDeviceRegisterRecord& tc = *Register.FindByCode(22);
    EXPECT_EQ(tc.Objects.Items(0)->Note, "Controller's temperature");
    for (int k = 1; k < tc.Objects.Count(); ++k)
        EXPECT_EQ(tc.Objects.Items(k)->Note, "");
}

TEST(DeviceRegisterLanguage, UkrainianRegisterHasTheSameShapeWithUkrainianTexts)
{
    TDeviceRegister english;
    TDeviceRegister ukrainian;
    FillDeviceRegister(english, kEnglish);
    FillDeviceRegister(ukrainian, kUkrainian);
    ASSERT_EQ(ukrainian.Count(), english.Count());
    for (int i = 0; i < english.Count(); ++i) {
        const TDeviceRegisterRecord& en = *english.Items(i);
        const TDeviceRegisterRecord& uk = *ukrainian.Items(i);
        EXPECT_EQ(uk.Code, en.Code);
        EXPECT_EQ(uk.ImageIndex, en.ImageIndex);
        ASSERT_EQ(uk.Objects.Count(), en.Objects.Count());
        for (int k = 0; k < en.Objects.Count(); ++k) {
            const TChannelRecord& enObject = *en.Objects.Items(k);
            const TChannelRecord& ukObject = *uk.Objects.Items(k);
            EXPECT_EQ(ukObject.ObjectType, enObject.ObjectType);
            EXPECT_FALSE(ukObject.TypeName.empty());
            EXPECT_EQ(ukObject.Note.empty(), enObject.Note.empty());
            // Object names stay in English only where they are an abbreviation.
            if (enObject.ObjectType != 27) {
                EXPECT_NE(ukObject.TypeName, enObject.TypeName) << enObject.TypeName;
            }
            if (!enObject.Note.empty()) {
                EXPECT_NE(ukObject.Note, enObject.Note) << enObject.Note;
            }
        }
    }
    // Model names are product names and are not translated; the fallback is a sentence and is.
    EXPECT_EQ(ukrainian.Items(0)->Name, "ORN-AIK-BUS");
    EXPECT_EQ(ukrainian.Items(46)->Name, DeviceNotSupportedText(kUkrainian));
    EXPECT_NE(DeviceNotSupportedText(kUkrainian), DeviceNotSupportedText(kEnglish));
}

TEST(DeviceRegisterLanguage, EveryOtherLanguageGetsEnglish)
{
    TDeviceRegister english;
    FillDeviceRegister(english, kEnglish);
    for (TLanguageId language : {0, 7, 10, 12, 25, 35}) {
        TDeviceRegister other;
        FillDeviceRegister(other, language);
        EXPECT_EQ(other.Items(46)->Name, "Device not supported") << language;
        EXPECT_EQ(other.Items(21)->Objects.Items(0)->TypeName, english.Items(21)->Objects.Items(0)->TypeName);
    }
}

// ---- look-ups ----

TEST_F(DeviceRegisterTest, FindByCodeMatchesTheLowByteAndFallsBack)
{
    struct TCase {
        uint16_t Code;
        std::string Name;
        int Objects;
        int Icon;
    };
    const TCase cases[] = {
        {20, "ORN-AIK-BUS", 4, 1},            // the register, not the model table, names code 20
        {0, "ORN-AIK-BUS", 5, 1},
        {0x0114, "ORN-AIK-BUS", 4, 1},        // only the low byte counts
        {43, "ORN-MIO-Apex", 13, 4},
        {44, "ORN-W721-BUS", 25, 4},
        {70, "Device not supported", 0, 0},   // named model, no record
        {13, "Device not supported", 0, 0},
        {133, "Device not supported", 0, 0},
        {12, "Device not supported", 0, 0},   // no model at all
        {0xFFFF, "Device not supported", 0, 0},
        {0x00FF, "Device not supported", 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Code);
        const TDeviceRegisterRecord* record = Register.FindByCode(c.Code);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->Name, c.Name);
        EXPECT_EQ(record->Objects.Count(), c.Objects);
        EXPECT_EQ(record->ImageIndex, c.Icon);
    }
}

TEST_F(DeviceRegisterTest, IndexOfCodeScansEveryRecord)
{
    EXPECT_EQ(Register.IndexOfCode(20), 0);
    EXPECT_EQ(Register.IndexOfCode(0), 1);
    EXPECT_EQ(Register.IndexOfCode(44), 45);
    EXPECT_EQ(Register.IndexOfCode(0x012C), Register.IndexOfCode(44));
    EXPECT_EQ(Register.IndexOfCode(0xFFFF), 46);  // finds the fallback by its stored 255
    EXPECT_EQ(Register.IndexOfCode(70), 46);      // no match: Count - 1
}

TEST_F(DeviceRegisterTest, ObjectTypeOfFollowsFindByCode)
{
    EXPECT_EQ(Register.ObjectTypeOf(69, 32), 26);
    EXPECT_EQ(Register.ObjectTypeOf(69, 33), 27);
    EXPECT_EQ(Register.ObjectTypeOf(69, 34), 0);
    EXPECT_EQ(Register.ObjectTypeOf(0x0115, 0), 9);  // low byte 21: W720
    EXPECT_EQ(Register.ObjectTypeOf(70, 0), 0);
}

TEST(DeviceRegisterEdges, EmptyAndSingleRecordRegisters)
{
    TDeviceRegister reg;
    EXPECT_EQ(reg.FindByCode(0), nullptr);
    EXPECT_EQ(reg.IndexOfCode(0), -1);
    EXPECT_EQ(reg.ObjectTypeOf(0, 0), 0);
    reg.Add(nullptr);
    EXPECT_EQ(reg.Count(), 0);

    // With one record there is nothing to scan: it is the fallback for every code, its own included.
    reg.Add(std::make_unique<TDeviceRegisterRecord>(5, "only", 4));
    EXPECT_EQ(reg.FindByCode(5)->Name, "only");
    EXPECT_EQ(reg.FindByCode(9)->Name, "only");
    EXPECT_EQ(reg.IndexOfCode(5), 0);
}

TEST(ChannelList, CountsAndIgnoresNull)
{
    TChannel channel;
    channel.Add(std::make_unique<TChannelRecord>(9, "a", ""));
    channel.Add(nullptr);
    channel.Add(std::make_unique<TChannelRecord>(27, "b", ""));
    channel.Add(std::make_unique<TChannelRecord>(9, "c", ""));
    EXPECT_EQ(channel.Count(), 3);
    EXPECT_EQ(channel.CountOfType(9), 2);
    EXPECT_EQ(channel.CountOfType(3), 0);
    EXPECT_EQ(channel.Items(3), nullptr);

    // The count is a byte; a 256th object would make the list look empty, so it is not taken.
    TChannel full;
    for (int i = 0; i < 300; ++i)
        full.Add(std::make_unique<TChannelRecord>(9, "", ""));
    EXPECT_EQ(full.Count(), 255);
    EXPECT_NE(full.Items(254), nullptr);
}

// ---- model names ----

TEST(ModelNameTable, NamesExactlyTheModelCodes)
{
    const std::map<int, std::string> expected = {
        {0, "ORN-AIK-BUS"},      {1, "ORN-AIK8-BUS"},     {2, "ORN-AO-BUS"},       {3, "ORN-AO6-BUS"},
        {4, "ORN-DI-BUS"},       {5, "ORN-DO-BUS"},       {6, "ORN-DIO-BUS"},      {7, "ORN-DOS-BUS"},
        {8, "ORN-DOR-BUS"},      {10, "ORN-DIDC-BUS"},    {13, "ORN-EM-BUS"},      {15, "ORN-A-Peak"},
        {17, "ORN-DOS12-BUS"},   {18, "ORN-DI14-BUS"},    {19, "ORN-DOF-BUS"},     {20, "ORN-HC-BUS"},
        {21, "ORN-W720-BUS"},    {22, "ORN-TC-BUS"},      {23, "ORN-RS-BUS"},      {24, "ORN-AJ-Peak"},
        {25, "ORN-AIK12-BUS"},   {26, "ORN-FLAME-BUS"},   {27, "ORN-FD-BUS"},      {28, "ORN-2A-Peak"},
        {29, "ORN-2AR-BUS"},     {30, "ORN-TCMS-BUS"},    {31, "ORN-SM-BUS"},      {32, "ORN-3D-Peak"},
        {33, "ORN-N960-BUS"},    {34, "ORN-AO2-Apex"},    {35, "ORN-TC-Apex"},     {36, "ORN-nHub-Apex"},
        {37, "ORN-AI4-Apex"},    {38, "ORN-MIO-Apex"},    {39, "ORN-DIO-Apex"},    {40, "ORN-RS-Apex"},
        {41, "ORN-AI-Apex"},     {42, "ORN-AI7-Apex"},    {43, "ORN-MIOEx-Apex"},  {44, "ORN-W721-BUS"},
        {64, "ORN-DIO24-Terra"}, {65, "ORN-AI24-Terra"},  {66, "ORN-AO16-Terra"},  {67, "ORN-DIO4-Terra"},
        {68, "ORN-AI8-Terra"},   {69, "ORN-MIO-Terra"},   {70, "ORN-RS24-Terra"},  {71, "ORN-TC24-Terra"},
        {72, "ORN-AI-Terra"},    {128, "ORN-CONV-BUS"},   {129, "ORN-CONV-Terra"}, {130, "ORN-CONV-Peak"},
        {131, "ORN-CONV-Apex"},  {132, "ORN-CONV-PRO"},   {133, "ORN-CONV-UNI"},
    };
    ASSERT_EQ(expected.size(), 55u);
    for (int code = 0; code <= 0xFFFF; ++code) {
        const auto it = expected.find(code);
        const std::string name = ModelName(static_cast<uint16_t>(code));
        if (it == expected.end())
            ASSERT_EQ(name, "") << code;  // e.g. 0x0114 is not 20: the whole 16 bits count
        else
            EXPECT_EQ(name, it->second) << code;
    }
}

TEST(ModelNameTable, AgreesWithTheRegisterExceptWhereTheRegisterRenames)
{
    TDeviceRegister reg;
    FillDeviceRegister(reg, kEnglish);
    std::set<int> renamed;
    std::set<int> registered;
    for (int i = 0; i + 1 < reg.Count(); ++i) {
        const TDeviceRegisterRecord& record = *reg.Items(i);
        registered.insert(record.Code);
        if (record.Name != ModelName(record.Code)) renamed.insert(record.Code);
    }
    EXPECT_EQ(renamed, (std::set<int>{20, 27, 30, 31, 43}));
    std::set<int> namedOnly;
    for (int code = 0; code < 256; ++code)
        if (!ModelName(static_cast<uint16_t>(code)).empty() && !registered.count(code)) namedOnly.insert(code);
    EXPECT_EQ(namedOnly, (std::set<int>{13, 70, 71, 128, 129, 130, 131, 132, 133}));
}

// ---- object masks ----

uint64_t Bits(std::initializer_list<int> bits)
{
    uint64_t mask = 0;
    for (int bit : bits)
        mask |= uint64_t{1} << bit;
    return mask;
}

uint64_t Span(int first, int last)
{
    uint64_t mask = 0;
    for (int bit = first; bit <= last; ++bit)
        mask |= uint64_t{1} << bit;
    return mask;
}

TEST(ObjectMask, ConfigurableTerminalModels)
{
    struct TCase {
        const char* What;
        uint16_t Type;
        uint32_t Word;
        uint64_t Expected;
    };
    const TCase cases[] = {
        {"DIO4 2 in, 1 out, both flags", 67, 0x0C22, Bits({0, 1, 6, 8, 9, 10})},
        {"DIO-Apex 3 in, 3 out cut to 1", 39, 0x0063, Bits({0, 1, 2, 7, 10})},
        {"DIO4 31 inputs cut to 4", 67, 0x001F, Bits({0, 1, 2, 3, 10})},
        {"DIO4 outputs only", 67, 4 << 5, Span(4, 7) | Bits({10})},
        {"DIO4 ignores bits above the flags", 67, 0xFFFFF000, Bits({10})},
        {"DIO24 2 in, 3 out, both flags", 64, 0x0C62, Bits({0, 1, 26, 27, 28, 48, 49, 50})},
        {"DIO24 24 in leaves no outputs", 64, 24 | 31 << 5, Span(0, 23) | Bits({50})},
        {"DIO24 20 in, 10 out cut to 4", 64, 20 | 10 << 5, Span(0, 19) | Span(44, 47) | Bits({50})},
        {"MIO-Terra everything", 69, 0xC088BFFF, Span(0, 33)},
        {"MIO-Terra 3 in, 7 out cut to 5", 69, 3 << 16 | 7 << 20, Bits({15, 16, 17}) | Span(26, 30) | Bits({33})},
        {"MIO-Terra 12 in cut to 8, outputs from 23", 69, 12 << 16 | 2 << 20, Span(15, 22) | Bits({23, 24, 33})},
        {"MIO-Terra 8 in, 15 out cut to 8", 69, 8 << 16 | 15 << 20, Span(15, 30) | Bits({33})},
        {"MIO-Terra bit 14 of the word means nothing", 69, 0x4000, Bits({33})},
        {"AIK takes the word as is", 0, 0xFFFFFFFF, Span(0, 31)},
        {"AIK12 alarm system always", 25, 0, Bits({13})},
        {"AI-Terra", 72, 1, Bits({0, 2})},
        {"W721 has no always-present object", 44, 5, Bits({0, 2})},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ComputeObjectMask(c.Type, c.Word), c.Expected) << c.What;
        const TDeviceProps props(1, 7, 0, 0, c.Type, "x", 100, c.Word, 0, 0, 0, 0);
        EXPECT_EQ(props.ObjectMask, c.Expected) << c.What;
    }
}

TEST(ObjectMask, AlwaysPresentObjectIsTheModelsMapConstructorOrAlarmSystem)
{
    // With an empty object word, what is left is the object every module of the model has: the
    // Modbus map constructor (27) where the model has one, the analog input system (28) on the AIK12.
    TDeviceRegister reg;
    FillDeviceRegister(reg, kEnglish);
    for (int i = 0; i < reg.Count(); ++i) {
        const TDeviceRegisterRecord& record = *reg.Items(i);
        uint64_t expected = 0;
        for (int k = 0; k < record.Objects.Count(); ++k) {
            const uint8_t type = record.Objects.Items(k)->ObjectType;
            if (type == 27 || type == 28) expected |= uint64_t{1} << k;
        }
        EXPECT_EQ(ComputeObjectMask(record.Code, 0), expected) << record.Name << " code " << int{record.Code};
    }
}

TEST(DeviceProps, SplitsIdentificationAndKeepsTheRest)
{
    const TDeviceProps props(17, 13, 2, 1, 0x00120043, "ORN-DIO4-Terra", 4711, 0x0C22, 3, 5, 1, 8);
    EXPECT_EQ(props.Address, 17);
    EXPECT_EQ(props.BaudRate, 13);
    EXPECT_EQ(props.Parity, 2);
    EXPECT_EQ(props.Protocol, 1);
    EXPECT_EQ(props.DeviceType, 67);
    EXPECT_EQ(props.TypeExtension, 0x12);
    EXPECT_EQ(props.Name, "ORN-DIO4-Terra");
    EXPECT_EQ(props.SerialNumber, 4711);
    EXPECT_EQ(props.ObjectMask, Bits({0, 1, 6, 8, 9, 10}));  // the DIO4 rule, not the raw word
    EXPECT_EQ(props.ListIndex, 3);
    EXPECT_EQ(props.ResponseTimeout, 5);
    EXPECT_EQ(props.StopBits, 1);
    EXPECT_EQ(props.ByteOrder, 8);
    EXPECT_FALSE(props.Selected);

    const TDeviceProps unknown(1, 7, 0, 0, 0xFFFFFFFF, "", 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(unknown.DeviceType, 0xFFFF);
    EXPECT_EQ(unknown.TypeExtension, 0xFFFF);  // kept as the 16 bits reported, not sign-extended
}

TEST(DeviceProps, HasObjectOnlyBelowBit64)
{
    const TDeviceProps all(1, 7, 0, 0, 64, "", 2, 0xFFFFFFFF, 0, 0, 0, 0);
    EXPECT_TRUE(all.HasObject(0));
    EXPECT_TRUE(all.HasObject(50));
    EXPECT_FALSE(all.HasObject(51));
    EXPECT_FALSE(all.HasObject(64));
    EXPECT_FALSE(all.HasObject(-1));
}

// ---- found-device list ----

std::unique_ptr<TDeviceProps> Found(uint8_t address, int32_t serial, uint16_t type = 0, uint32_t objects = 0xF)
{
    return std::make_unique<TDeviceProps>(address, 7, 0, 0, type, ModelName(type), serial, objects, 0, 0, 0, 0);
}

class FoundDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        List.OnAdd = [this](TDevicePropsList&, TDeviceProps& record) { Added.push_back(record.Address); };
        List.OnClear = [this](TDevicePropsList& list) { CountAtClear.push_back(list.Count()); };
    }
    TDevicePropsList List;
    std::vector<int> Added;
    std::vector<int> CountAtClear;
};

TEST_F(FoundDevicesTest, EmptyListAnswersWithoutRecords)
{
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(List.SelectedCount(), 0);
    EXPECT_EQ(List.Items(0), nullptr);
    EXPECT_FALSE(List.HasObject(0, 0));
    EXPECT_FALSE(List.ContainsAddress(1));
}

TEST_F(FoundDevicesTest, RefusesDuplicateSerialNumbersExceptOne)
{
    EXPECT_TRUE(List.Add(Found(1, 5000)));
    EXPECT_FALSE(List.Add(Found(2, 5000)));  // same module seen again at another address or rate
    EXPECT_TRUE(List.Add(Found(3, 1)));
    EXPECT_TRUE(List.Add(Found(4, 1)));      // unprogrammed modules all say 1
    EXPECT_TRUE(List.Add(Found(5, 5001)));
    EXPECT_FALSE(List.Add(nullptr));
    EXPECT_EQ(List.Count(), 4);
    EXPECT_EQ(Added, (std::vector<int>{1, 3, 4, 5}));
    EXPECT_TRUE(List.ContainsAddress(3));
    EXPECT_FALSE(List.ContainsAddress(2));
    EXPECT_EQ(List.Items(1)->Address, 3);
}

TEST_F(FoundDevicesTest, SelectionObjectsAndClear)
{
    List.Add(Found(1, 10, 67, 0x0C22));
    List.Add(Found(2, 11, 0, 0x3));
    List.Items(1)->Selected = true;
    EXPECT_EQ(List.SelectedCount(), 1);
    EXPECT_TRUE(List.HasObject(0, 6));
    EXPECT_FALSE(List.HasObject(0, 2));
    EXPECT_TRUE(List.HasObject(1, 1));
    EXPECT_FALSE(List.HasObject(2, 0));

    List.Clear();
    EXPECT_EQ(CountAtClear, (std::vector<int>{2}));  // told while the records are still there
    EXPECT_EQ(List.Count(), 0);
    EXPECT_TRUE(List.Add(Found(1, 10)));  // a new scan may find the same module again
}

TEST_F(FoundDevicesTest, UnknownAndRenamedModelsTakeTheirRegisterRecord)
{
    // How a scan fills a record: the name comes from the register, not from the model table.
    TDeviceRegister reg;
    FillDeviceRegister(reg, kEnglish);
    for (const uint16_t type : {uint16_t{20}, uint16_t{70}, uint16_t{0x0C}}) {
        const TDeviceRegisterRecord* record = reg.FindByCode(type);
        List.Add(std::make_unique<TDeviceProps>(1, 7, 0, 0, type, record->Name, 100 + type, 0xF, List.Count(), 0, 0, 0));
    }
    ASSERT_EQ(List.Count(), 3);
    EXPECT_EQ(ModelName(20), "ORN-HC-BUS");
    EXPECT_EQ(List.Items(0)->Name, "ORN-AIK-BUS");
    EXPECT_EQ(reg.FindByCode(List.Items(0)->DeviceType)->Objects.Count(), 4);
    EXPECT_FALSE(ModelName(70).empty());  // a scan accepts it ...
    EXPECT_EQ(List.Items(1)->Name, "Device not supported");  // ... and lists it unsupported
    EXPECT_EQ(reg.FindByCode(70)->ImageIndex, 0);
    EXPECT_EQ(List.Items(2)->Name, "Device not supported");
    EXPECT_EQ(List.Items(2)->ListIndex, 2);
}

// ---- channel mask ----

TEST(ChannelMask, IgnoresChannelsOutsideTheWord)
{
    TChannelMask mask;
    mask.Include(0);
    mask.Include(31);
    mask.Include(31);
    const uint32_t before = mask.Mask();
    mask.Include(32);
    mask.Include(-1);
    EXPECT_EQ(mask.Mask(), before);
    EXPECT_EQ(mask.Count(), 2);
    EXPECT_TRUE(mask.Contains(31));
    EXPECT_FALSE(mask.Contains(30));
    EXPECT_FALSE(mask.Contains(40));
    EXPECT_FALSE(mask.Contains(-1));
    mask.Clear();
    EXPECT_EQ(mask.Count(), 0);
}

// ---- owning base list ----

struct TItem {
    int Value;
};

class TRecordingList : public TBaseList<TItem> {
public:
    explicit TRecordingList(bool removes) : FRemoves(removes) {}
    ~TRecordingList() override { TRecordingList::Clear(); }
    void Delete(int index) override
    {
        if (const TItem* item = Items(index)) Deleted.push_back(item->Value);
        if (FRemoves) TBaseList::Delete(index);
    }
    std::vector<int> Deleted;

private:
    bool FRemoves;
};

TEST(BaseList, ClearDeletesFromTheFront)
{
    TRecordingList list(true);
    EXPECT_EQ(list.Add(std::make_unique<TItem>(TItem{1})), 0);
    EXPECT_EQ(list.Add(std::make_unique<TItem>(TItem{2})), 1);
    EXPECT_EQ(list.Add(nullptr), -1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(1)->Value, 2);
    EXPECT_EQ(list.Items(2), nullptr);
    list.Delete(5);
    list.Clear();
    EXPECT_EQ(list.Deleted, (std::vector<int>{1, 2}));
    EXPECT_EQ(list.Count(), 0);
}

TEST(BaseList, ClearEndsEvenWhenDeleteKeepsTheItem)
{
    TRecordingList list(false);
    list.Add(std::make_unique<TItem>(TItem{7}));
    list.Clear();  // would spin for ever if Clear trusted Delete blindly
    EXPECT_EQ(list.Deleted, (std::vector<int>{7}));
    EXPECT_EQ(list.Count(), 1);
}

}  // namespace
}  // namespace zevo
