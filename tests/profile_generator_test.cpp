#include "registry/profile_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "devices/brevis_module.h"
#include "devices/models.h"
#include "registry/device_profiles.h"
#include "registry/device_register.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace zevo {
namespace {

namespace fs = std::filesystem;

const std::vector<TGeneratedProfile>& Generated()
{
    static const std::vector<TGeneratedProfile> profiles = GenerateProfiles();
    return profiles;
}

// Every generated profile, loaded through the reader the tool uses, in type-code order.
const TXMLProfileLoader& Loaded()
{
    static const std::unique_ptr<TXMLProfileLoader> loader = [] {
        auto l = std::make_unique<TXMLProfileLoader>();
        for (const TGeneratedProfile& profile : Generated())
            EXPECT_TRUE(l->LoadFromMemory(profile.Text.data(), profile.Text.size())) << profile.FileName;
        return l;
    }();
    return *loader;
}

const TDeviceDesc* Desc(const std::string& modelName)
{
    const TDeviceList& devices = Loaded().Devices();
    for (int i = 0; i < devices.Count(); ++i)
        if (devices.Items(i)->Header.Name == modelName) return devices.Items(i);
    return nullptr;
}

const TTarkalsPropertyItem* FindProperty(const std::string& model, uint8_t object, uint16_t property)
{
    std::vector<const TTarkalsPropertyItem*> found;
    Loaded().Devices().FindTarkalProperties(object, property, found);
    for (const TTarkalsPropertyItem* item : found)
        if (item->Owner()->Owner()->Header.Name == model) return item;
    return nullptr;
}

const TParameter* FindRegister(const std::string& model, uint16_t reg)
{
    std::vector<const TParameter*> found;
    Loaded().Devices().FindModbusParameters(reg, found);
    for (const TParameter* parameter : found)
        if (parameter->Owner()->Owner()->Header.Name == model) return parameter;
    return nullptr;
}

std::vector<uint16_t> FunctionsOf(const TFunctionList& list)
{
    std::vector<uint16_t> ids;
    for (int i = 0; i < list.Count(); ++i) ids.push_back(list.Items(i));
    return ids;
}

std::string ShippedFolder()
{
    return ProfileFolder(test::SourceDir());
}

std::string RegenerateHint()
{
    return "the shipped profiles are out of date with the model data: run `" +
           (fs::path(test::ZevoBinary()).parent_path() / "zevo-profiles").string() + " " + ShippedFolder() +
           "` (build target zevo-profiles) and commit DB/DevicesXMLProfiles";
}

// ---- the shipped files ----

TEST(ShippedProfiles, AreExactlyWhatTheGeneratorWritesToday)
{
    std::set<std::string> expected;
    for (const TGeneratedProfile& profile : Generated()) {
        expected.insert(profile.FileName);
        std::ifstream in(fs::path(ShippedFolder()) / profile.FileName, std::ios::binary);
        ASSERT_TRUE(in.good()) << profile.FileName << " is missing; " << RegenerateHint();
        std::ostringstream text;
        text << in.rdbuf();
        // Not EXPECT_EQ on the texts: a whole profile in the failure message hides the hint.
        EXPECT_TRUE(text.str() == profile.Text) << profile.FileName << " differs; " << RegenerateHint();
    }
    TDirFileList files;
    files.List(ShippedFolder(), "*.xml");
    for (const std::string& name : files.Files())
        EXPECT_TRUE(expected.count(name)) << name << " is no generated profile (a model that is gone?); remove it";
}

TEST(ShippedProfiles, AllLoadFromTheFolderTheToolReads)
{
    TXMLProfileLoader loader;
    loader.Folder = ShippedFolder();
    ASSERT_TRUE(loader.LoadAll());
    EXPECT_EQ(loader.Devices().Count(), static_cast<int>(Generated().size()));
    std::vector<const TTarkalsPropertyItem*> found;
    EXPECT_EQ(loader.Devices().FindTarkalProperties(0, 0, found), loader.Devices().Count());
}

// ---- which profiles exist ----

TEST(GeneratedProfiles, OnePerTypeCodeWithAModelClassNamedAfterTheModel)
{
    ASSERT_FALSE(Generated().empty());
    for (const TGeneratedProfile& profile : Generated()) {
        SCOPED_TRACE(profile.FileName);
        EXPECT_FALSE(ModelClassOfType(profile.TypeCode).empty());
        EXPECT_EQ(profile.FileName, ModelName(profile.TypeCode) + ".xml");
        const TDeviceDesc* desc = Desc(ModelName(profile.TypeCode));
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(ProfileTypeCode(*desc), profile.TypeCode);
    }
    // Codes that name a model without a module class (a converter, an unsupported module) get none.
    for (uint16_t code : {13, 70, 71, 128, 133, 9, 0xFFFF}) EXPECT_FALSE(GenerateProfile(code)) << code;
    // The codes that share TORNAIKBUS are sold under three names: three profiles.
    for (const char* name : {"ORN-AIK-BUS", "ORN-HC-BUS", "ORN-SM-BUS", "ORN-DI-BUS", "ORN-DIDC-BUS", "ORN-nHub-Apex"})
        EXPECT_NE(Desc(name), nullptr) << name;
}

// ---- the profile never disagrees with the tool ----

TEST(GeneratedProfiles, EveryRegisterOfEveryModelMapLeadsBackToItsObjectAndProperty)
{
    for (const TGeneratedProfile& profile : Generated()) {
        SCOPED_TRACE(profile.FileName);
        const auto module = CreateModel(ModelClassOfType(profile.TypeCode));
        ASSERT_NE(module, nullptr);
        const std::vector<TRecordPOD>& rows = module->ModbusMap().Rows();
        // This profile alone, so that each look-up has one answer at most.
        TXMLProfileLoader one;
        ASSERT_TRUE(one.LoadFromMemory(profile.Text.data(), profile.Text.size()));
        const TDeviceDesc& desc = *one.Devices().Items(0);
        ASSERT_EQ(desc.ModbusMap.Spaces.Count(), 1);
        EXPECT_EQ(desc.ModbusMap.Spaces.Items(0)->Parameters.Count(), static_cast<int>(rows.size()));
        for (const TRecordPOD& row : rows) {
            for (uint16_t reg : {row.Register, static_cast<uint16_t>(row.Register + 1)}) {
                std::vector<const TParameter*> found;
                ASSERT_EQ(one.Devices().FindModbusParameters(reg, found), 1) << "register " << reg;
                const TParameter* parameter = found[0];
                uint8_t object = 0;
                uint16_t property = 0;
                std::string name;
                ASSERT_TRUE(ParseModbusParameterName(parameter->Name, object, property, name)) << parameter->Name;
                EXPECT_EQ(object, row.ObjectNumber) << "register " << reg;
                EXPECT_EQ(property, row.PropertyNumber) << "register " << reg;
                // The Tarkal side names the same property alike.
                std::vector<const TTarkalsPropertyItem*> items;
                ASSERT_EQ(one.Devices().FindTarkalProperties(object, property, items), 1)
                    << "object " << int{object} << " property " << property;
                EXPECT_EQ(items[0]->Name, name);
            }
        }
    }
}

// ---- chosen answers ----

TEST(GeneratedProfiles, RegisterLookups)
{
    struct TCase {
        const char* Model;
        uint16_t Register;
        uint8_t Object;
        uint16_t Property;
        const char* Name;
    };
    const TCase cases[] = {
        {"ORN-AIK8-BUS", 258, 1, 1, "Current range"},
        {"ORN-AIK8-BUS", 259, 1, 1, "Current range"},  // the second register of the pair
        {"ORN-AIK8-BUS", 0, 0, 0, "Model word"},
        {"ORN-AIK8-BUS", 160, 0, 160, "Byte order"},
        {"ORN-AIK8-BUS", 8 * 256 + 34, 8, 64, "Property 64"},  // mapped, but no table names it
        {"ORN-AO-BUS", 16, 1, 0, "Output value"},             // 32n - 16
        {"ORN-AO-BUS", 144, 5, 0, "Status"},
        {"ORN-3D-Peak", 4368, 7, 0, "Input states"},  // not at 7 * 256 + 16
        {"ORN-DI-BUS", 2 * 256 + 16 + 2 * 9, 2, 9, "Hardware range"},
        {"ORN-FLAME-BUS", 2304 + 2 * 5, 9, 5, "Version index"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Model) + " register " + std::to_string(c.Register));
        const TParameter* parameter = FindRegister(c.Model, c.Register);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->Name, ModbusParameterName(c.Object, c.Property, c.Name));
    }
    // Past the last register of the map, and the unused second half of a window.
    EXPECT_EQ(FindRegister("ORN-AIK8-BUS", 8 * 256 + 38), nullptr);
    EXPECT_EQ(FindRegister("ORN-AIK8-BUS", 300), nullptr);
    EXPECT_EQ(FindRegister("ORN-3D-Peak", 7 * 256 + 16), nullptr);
}

TEST(GeneratedProfiles, PropertyLookups)
{
    struct TCase {
        const char* Model;
        uint8_t Object;
        uint16_t Property;
        const char* Name;  // nullptr: the profile has no such property
    };
    const TCase cases[] = {
        {"ORN-AIK8-BUS", 1, 1, "Current range"},
        {"ORN-AIK8-BUS", 1, 16, "Accuracy"},
        {"ORN-AIK8-BUS", 1, 3, "Filter frequency"},
        {"ORN-AIK8-BUS", 1, 50, "Measured value"},
        {"ORN-AIK8-BUS", 1, 0, "Result value"},
        {"ORN-AIK8-BUS", 0, 102, "Machine time"},
        {"ORN-AIK8-BUS", 9, 0, nullptr},  // no object 9
        {"ORN-AIK8-BUS", 1, 7, nullptr},  // neither named nor mapped
        // The output stage shares object 2 with the second analog input; each answers its own.
        {"ORN-A-Peak", 2, 1, "Current range"},
        {"ORN-A-Peak", 2, 6, "Transformation ranges list index"},
        {"ORN-DOF-BUS", 16, 5, "Slot 3"},
        {"ORN-MIO-Terra", 32, 9, "Safe mode"},
        // Objects that no table names still list what their registers carry.
        {"ORN-AIK-BUS", 5, 6, "Property 6"},
        {"ORN-nHub-Apex", 0, 1, "Serial number"},
        {"ORN-nHub-Apex", 1, 0, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Model) + " object " + std::to_string(c.Object) + " property " +
                     std::to_string(c.Property));
        const TTarkalsPropertyItem* item = FindProperty(c.Model, c.Object, c.Property);
        if (!c.Name) {
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Name, c.Name);
    }
}

TEST(GeneratedProfiles, FunctionsFollowWhatTheToolDoesWithAProperty)
{
    struct TCase {
        uint8_t Object;
        uint16_t Property;
        uint16_t Register;
        std::vector<uint16_t> Tarkal;  // 0 read, 1 write
        std::vector<uint16_t> Modbus;  // 3 read, 16 write
    };
    const TCase cases[] = {
        {0, 0, 0, {0}, {3}},           // model word: read only
        {0, 5, 8, {1}, {16}},          // save to flash: write only
        {1, 1, 258, {0, 1}, {3, 16}},  // current range
        {1, 48, 256 + 28, {1}, {16}},  // a list cursor is only written
        {1, 64, 256 + 34, {0, 1}, {3, 16}},  // unnamed: the map allows both
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("object " + std::to_string(c.Object) + " property " + std::to_string(c.Property));
        const TTarkalsPropertyItem* item = FindProperty("ORN-AIK8-BUS", c.Object, c.Property);
        const TParameter* parameter = FindRegister("ORN-AIK8-BUS", c.Register);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(FunctionsOf(item->Functions), c.Tarkal);
        EXPECT_EQ(FunctionsOf(parameter->Functions), c.Modbus);
    }
}

// ---- parameter names ----

TEST(ModbusParameterNames, CarryTheTarkalAddress)
{
    uint8_t object = 0;
    uint16_t property = 0;
    std::string name;
    ASSERT_TRUE(ParseModbusParameterName(ModbusParameterName(255, 65535, "Byte order: high"), object, property, name));
    EXPECT_EQ(object, 255);
    EXPECT_EQ(property, 65535);
    EXPECT_EQ(name, "Byte order: high");

    for (const char* text : {"Current range", "Object 256, property 1: x", "Object 1, property 65536: x",
                             "Object 1, property 1 x", "Object -1, property 1: x", "Object 1,property 1: x",
                             "Object , property 1: x", ""}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseModbusParameterName(text, object, property, name));
    }
}

// ---- writing ----

TEST(WriteProfiles, WritesEveryProfileIntoAFolderItCreates)
{
    test::TTempDir dir("zevo-profgen");
    ASSERT_FALSE(dir.Path().empty());
    const std::string folder = ProfileFolder(dir.Path().string());
    std::string error;
    ASSERT_TRUE(WriteProfiles(folder, error)) << error;
    TXMLProfileLoader loader;
    loader.Folder = folder;
    ASSERT_TRUE(loader.LoadAll());
    EXPECT_EQ(loader.Devices().Count(), static_cast<int>(Generated().size()));
    // Nothing but the profiles is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(Generated().size()));
}

TEST(WriteProfiles, AFolderThatCannotBeMadeIsReportedByName)
{
    test::TTempDir dir("zevo-profgen");
    dir.Write("DB", "a file where the folder should be");
    const std::string folder = ProfileFolder(dir.Path().string());
    std::string error;
    EXPECT_FALSE(WriteProfiles(folder, error));
    EXPECT_NE(error.find(folder), std::string::npos) << error;
}

}  // namespace
}  // namespace zevo
