// zevo params end to end: the real binary on a virtual line against a module that walks its range
// list by cursor, showing one object's parameters and the module's own, as text and as JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <bit>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devices/range_catalogue.h"
#include "tests/support/cursor_responder.h"
#include "tests/support/process.h"
#include "tests/support/scripted_responder.h"

using namespace zevo;
using namespace zevo::test;

namespace {

int32_t Bits(float value) { return std::bit_cast<int32_t>(value); }

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Characters, not bytes: range names and units may carry UTF-8.
size_t Width(const std::string& text)
{
    size_t n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

struct TColumns {
    std::string Value;
    std::string Unit;
    size_t ValueColumn = 0;  // in characters
};

// "name  value  unit": columns are separated by runs of two or more spaces.
std::map<std::string, TColumns> ObjectTable(const std::string& out)
{
    std::map<std::string, TColumns> table;
    for (const std::string& line : Lines(out)) {
        std::vector<std::pair<std::string, size_t>> cells;
        size_t i = 0;
        while (i < line.size()) {
            size_t end = line.find("  ", i);
            if (end == std::string::npos) end = line.size();
            cells.emplace_back(line.substr(i, end - i), Width(line.substr(0, i)));
            i = line.find_first_not_of(' ', end);
            if (i == std::string::npos) break;
        }
        if (cells.empty()) continue;
        TColumns columns;
        if (cells.size() > 1) columns = {cells[1].first, cells.size() > 2 ? cells[2].first : "", cells[1].second};
        table[cells[0].first] = columns;
    }
    return table;
}

// "name: value unit" with the values lined up.
std::map<std::string, TColumns> SystemTable(const std::string& out)
{
    std::map<std::string, TColumns> table;
    for (const std::string& line : Lines(out)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const size_t value = line.find_first_not_of(' ', colon + 1);
        if (value == std::string::npos) continue;
        table[line.substr(0, colon)] = {line.substr(value), "", Width(line.substr(0, value))};
    }
    return table;
}

constexpr uint8_t kInput = 3;
// Address 7, rate field 12 (115200 bit/s), Modbus RTU, even parity, two stop bits.
constexpr uint32_t kComm = 7u | 12u << 8 | 1u << 16 | 2u << 24 | 2u << 28;
// 2023.04.15, revisions 1 and 2.
constexpr uint32_t kFirmware = 23u | 4u << 8 | (15u | 2u << 5) << 16 | 1u << 24;

void SeedSystem(const std::function<void(uint16_t, int32_t)>& set)
{
    set(0, 1);  // ORN-AIK8-BUS: analog inputs on objects 1-8
    set(1, 1262);
    set(2, 0xFF);
    set(3, static_cast<int32_t>(kComm));
    set(100, static_cast<int32_t>(kFirmware));
    set(102, 2 * 86400 + 3 * 3600 + 4 * 60 + 5);
}

}  // namespace

class CliParams : public ::testing::Test {
protected:
    const int16_t Range = RangeCodeByIndex(3);
    const int16_t OtherRange = RangeCodeByIndex(5);
    TCursorModule Device;
    std::unique_ptr<TCursorResponder> Responder;

    void SetUp() override
    {
        SeedSystem([this](uint16_t p, int32_t v) { Device.SetValue(0, p, v); });
        Device.SetValue(kInput, 16, 3);
        Device.SetValue(kInput, 1, Range);
        Device.AddCursorList(kInput, 48, 49);
        Device.SetValue(kInput, 14, 2);
        const std::pair<int16_t, std::pair<float, float>> ranges[] = {{Range, {4, 20}}, {OtherRange, {-10, 10.5f}}};
        for (int r = 0; r < 2; ++r) {
            Device.SetElement(kInput, 49, 256 * r, ranges[r].first);
            Device.SetElement(kInput, 49, 256 * r + 2, Bits(ranges[r].second.first));
            Device.SetElement(kInput, 49, 256 * r + 3, Bits(ranges[r].second.second));
        }
        Device.SetFloat(kInput, 3, 12.5f);
        Device.SetValue(kInput, 5, 40);
        Device.SetFloat(kInput, 40, -0.25f);
        Responder = std::make_unique<TCursorResponder>(Device);
        ASSERT_TRUE(Responder->Ok()) << Responder->LastError();
    }

    TProcessResult Params(std::vector<std::string> extra)
    {
        std::vector<std::string> args{ZevoBinary(), "params", "--port", Responder->PortPath(), "--address", "1"};
        // The responder runs beside a loaded test run: give it time to answer.
        if (std::find(extra.begin(), extra.end(), "--timeout") == extra.end()) extra.insert(extra.end(), {"--timeout", "1000"});
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProcess(args);
    }

    // What the input shows, by row name: value and unit.
    std::map<std::string, std::pair<std::string, std::string>> ExpectedInputRows() const
    {
        return {
            {"Accuracy", {"3", ""}},
            {"Current range", {RangeName(Range, 9), RangeUnit(Range, 9)}},
            {"Range count", {"2", ""}},
            {"Range #0", {RangeName(Range, 9) + " [4 .. 20]", RangeUnit(Range, 9)}},
            {"Range #1", {RangeName(OtherRange, 9) + " [-10 .. 10.5]", RangeUnit(OtherRange, 9)}},
            {"Filter frequency", {"12.5", "Hz"}},
            {"Time response", {"40", "ms"}},
            {"LED lower level", {"-0.25", ""}},
        };
    }
};

TEST_F(CliParams, ShowsAnAnalogInputAsAlignedText)
{
    const TProcessResult r = Params({"--object", "3"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const auto table = ObjectTable(r.Out);
    for (const auto& [name, expected] : ExpectedInputRows()) {
        ASSERT_TRUE(table.count(name)) << name << "\n" << r.Out;
        EXPECT_EQ(table.at(name).Value, expected.first) << name;
        EXPECT_EQ(table.at(name).Unit, expected.second) << name;
    }
    // Every value starts in the same column.
    for (const auto& [name, columns] : table) EXPECT_EQ(columns.ValueColumn, table.begin()->second.ValueColumn) << name;
    // The model word first, then only the input's own object.
    const auto requests = Responder->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].Object, 0);
    EXPECT_EQ(requests[0].Property, 0);
    for (size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].Object, kInput);
}

TEST_F(CliParams, ShowsAnAnalogInputAsJson)
{
    const TProcessResult r = Params({"--object", "3", "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const nlohmann::json rows = nlohmann::json::parse(r.Out);
    ASSERT_TRUE(rows.is_array());
    std::map<std::string, std::pair<std::string, std::string>> shown;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u) << row.dump();
        shown[row.at("name").get<std::string>()] = {row.at("value").get<std::string>(), row.at("unit").get<std::string>()};
    }
    for (const auto& [name, expected] : ExpectedInputRows()) {
        ASSERT_TRUE(shown.count(name)) << name;
        EXPECT_EQ(shown.at(name), expected) << name;
    }
    // The text form shows the same rows.
    EXPECT_EQ(ObjectTable(Params({"--object", "3"}).Out).size(), rows.size());
}

TEST_F(CliParams, AFailedReadPrintsTheChannelsOwnText)
{
    Responder->With([](TCursorModule& m) {
        m.FailWhen([](const TPropertyRequest& q) { return q.Object == kInput && !q.Write && q.Property == 5; });
    });
    const TProcessResult r = Params({"--object", "3", "--timeout", "1000"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, "");
    // The channel's own text says which read failed, the line why.
    EXPECT_EQ(r.Err, "Time response reading error! (no reply from address 0x01 after 2 tries)\n");
}

TEST_F(CliParams, AnObjectTheModelLacksIsRefusedAfterTheIdentification)
{
    const TProcessResult r = Params({"--object", "9"});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find("ORN-AIK8-BUS (TORNAI8BUS) has no object 9; its objects are 1-8"), std::string::npos) << r.Err;
    EXPECT_EQ(Responder->Requests().size(), 1u);
}

TEST_F(CliParams, ShowsTheModuleItselfAsText)
{
    const TProcessResult r = Params({});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto table = SystemTable(r.Out);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Model code", "1"},         {"Model", "ORN-AIK8-BUS"},
        {"Serial number", "1262"},   {"Object word", "0x000000FF"},
        {"Address", "7"},            {"Baud rate", "115200 bit/s"},
        {"Protocol", "Modbus RTU"},  {"Parity", "even"},
        {"Stop bits", "2"},          {"Firmware version", "2023.04.15::i1.2"},
        {"Machine time", "2:03:04:05"},
    };
    ASSERT_EQ(table.size(), expected.size()) << r.Out;
    for (const auto& [name, value] : expected) {
        ASSERT_TRUE(table.count(name)) << name << "\n" << r.Out;
        EXPECT_EQ(table.at(name).Value, value) << name;
        EXPECT_EQ(table.at(name).ValueColumn, table.at("Firmware version").ValueColumn) << name;
    }
}

TEST_F(CliParams, AFailedItemOfTheModuleIsNamedAndTheRestShown)
{
    Responder->With([](TCursorModule& m) {
        m.FailWhen([](const TPropertyRequest& q) { return q.Object == 0 && q.Property == 2; });
    });
    const TProcessResult r = Params({"--json", "--timeout", "1000", "--tries", "1"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "reading the object word (object 0, property 2) failed: no reply from address 0x01 after 1 try\n");
    const nlohmann::json json = nlohmann::json::parse(r.Out);
    EXPECT_TRUE(json.at("object_word").is_null());
    EXPECT_EQ(json.at("serial"), 1262);
    EXPECT_EQ(json.at("firmware"), "2023.04.15::i1.2");
    EXPECT_EQ(json.at("machine_time"), "2:03:04:05");
}

// Not every firmware has a version word or a clock: the module reads as 0 there, which is no failure.
TEST_F(CliParams, AnUnansweredFirmwareVersionOrMachineTimeIsShownAsSuch)
{
    const struct {
        std::set<uint16_t> Silent;
        const char* Firmware;
        const char* MachineTime;
    } cases[] = {
        {{100}, "not answered", "2:03:04:05"},
        {{102}, "2023.04.15::i1.2", "not answered"},
        {{100, 102}, "not answered", "not answered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.Silent.begin());
        Responder->With([&](TCursorModule& m) {
            m.FailWhen([silent = c.Silent](const TPropertyRequest& q) { return q.Object == 0 && silent.count(q.Property) > 0; });
        });
        TProcessResult r = Params({"--json", "--timeout", "1000", "--tries", "1"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        const nlohmann::json json = nlohmann::json::parse(r.Out);
        EXPECT_EQ(json.at("firmware"), c.Firmware);
        EXPECT_EQ(json.at("machine_time"), c.MachineTime);
        EXPECT_EQ(json.at("serial"), 1262);
        for (uint16_t property : c.Silent)
            EXPECT_NE(r.Err.find("(object 0, property " + std::to_string(property) + ") failed; shown as \"not answered\""),
                      std::string::npos)
                << r.Err;

        r = Params({"--timeout", "500", "--tries", "1"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        const auto table = SystemTable(r.Out);
        ASSERT_TRUE(table.count("Firmware version")) << r.Out;
        ASSERT_TRUE(table.count("Machine time")) << r.Out;
        EXPECT_EQ(table.at("Firmware version").Value, c.Firmware);
        EXPECT_EQ(table.at("Machine time").Value, c.MachineTime);
        EXPECT_EQ(table.at("Model").Value, "ORN-AIK8-BUS");
    }
}

// The module's own parameters sit on the same registers on every model, so Modbus RTU shows them too.
class CliParamsSystem : public ::testing::TestWithParam<bool> {};

TEST_P(CliParamsSystem, ShowsTheModuleItselfAsJson)
{
    TScriptedModule device;
    SeedSystem([&](uint16_t p, int32_t v) { device.SetValue(0, p, v); });
    TScriptedResponder responder(device, GetParam());
    ASSERT_TRUE(responder.Ok()) << responder.LastError();
    const TProcessResult r =
        RunProcess({ZevoBinary(), "params", "--port", responder.PortPath(), "--address", "1", "--protocol",
                    GetParam() ? "modbus" : "tarkal", "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const nlohmann::json expected = {
        {"model_code", 1},     {"model", "ORN-AIK8-BUS"},         {"serial", 1262},
        {"object_word", "0x000000FF"}, {"address", 7},            {"baud", 115200},
        {"protocol", 1},       {"protocol_name", "Modbus RTU"},   {"parity", "even"},
        {"stop_bits", "2"},    {"firmware", "2023.04.15::i1.2"},  {"machine_time", "2:03:04:05"},
    };
    EXPECT_EQ(nlohmann::json::parse(r.Out), expected) << r.Out;
}

// Only the module's silence (or refusal) means it has no firmware version or clock. A reply that fails
// its checksum or answers another request came from the line, and says nothing of the kind: the read
// failed, with its cause, and the value is not shown at all.
TEST_P(CliParamsSystem, AFirmwareVersionOrMachineTimeSpoiltOnTheLineIsAFailure)
{
    using TFault = TScriptedModule::TFault;
    struct Case {
        TFault Fault;
        const char* Cause;
    };
    std::vector<Case> cases = {{TFault::BadCrc, "reply failed its checksum"},
                               {TFault::ShortReply, "incomplete reply from address 0x01"}};
    if (GetParam()) cases.push_back({TFault::WrongFunction, "stray reply to the request to address 0x01"});
    for (const Case& c : cases) {
        for (const uint16_t property : {uint16_t{100}, uint16_t{102}}) {
            SCOPED_TRACE(testing::Message() << int(c.Fault) << " on " << property);
            TScriptedModule device;
            SeedSystem([&](uint16_t p, int32_t v) { device.SetValue(0, p, v); });
            device.SetFaultOn(0, property, c.Fault);
            TScriptedResponder responder(device, GetParam());
            ASSERT_TRUE(responder.Ok()) << responder.LastError();
            const std::vector<std::string> args{ZevoBinary(), "params", "--port", responder.PortPath(),
                                                "--address", "1", "--protocol", GetParam() ? "modbus" : "tarkal",
                                                "--timeout", "500", "--tries", "1"};
            TProcessResult r = RunProcess(args);
            EXPECT_EQ(r.ExitCode, 1) << r.Err;
            const std::string what = property == 100 ? "the firmware version" : "the machine time";
            EXPECT_NE(r.Err.find("reading " + what + " (object 0, property " + std::to_string(property) + ") failed: " +
                                 c.Cause),
                      std::string::npos)
                << r.Err;
            EXPECT_EQ(r.Err.find("not answered"), std::string::npos) << r.Err;
            const auto table = SystemTable(r.Out);
            EXPECT_EQ(table.count(property == 100 ? "Firmware version" : "Machine time"), 0u) << r.Out;
            EXPECT_EQ(table.at("Serial number").Value, "1262") << r.Out;

            std::vector<std::string> json = args;
            json.push_back("--json");
            r = RunProcess(json);
            EXPECT_EQ(r.ExitCode, 1) << r.Err;
            const nlohmann::json out = nlohmann::json::parse(r.Out);
            EXPECT_TRUE(out.at(property == 100 ? "firmware" : "machine_time").is_null()) << r.Out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Protocols, CliParamsSystem, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Modbus" : "Tarkal"; });
