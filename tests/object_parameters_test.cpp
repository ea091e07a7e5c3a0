// Reading every parameter of one module object: the read each kind uses, the rows it shows, and
// the failure text when one exchange goes unanswered. Also object 0, item by item.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/analog_channels.h"
#include "devices/models.h"
#include "devices/object_parameters.h"
#include "registry/device_register.h"
#include "tests/support/cursor_module.h"
#include "tests/support/property_device.h"

using namespace zevo;
using test::TCursorModule;
using test::TPropertyRequest;

namespace {

int32_t Bits(float value) { return std::bit_cast<int32_t>(value); }

const TParameterView* FindRow(const std::vector<TParameterView>& rows, const std::string& name)
{
    for (const TParameterView& row : rows)
        if (row.Name == name) return &row;
    return nullptr;
}

std::function<bool(const TPropertyRequest&)> Unanswered(bool write, uint16_t property)
{
    return [=](const TPropertyRequest& r) { return r.Write == write && r.Property == property; };
}

constexpr bool R = false;
constexpr bool W = true;

// A range code the catalogue names, and how its range-list row reads.
int16_t NamedRange() { return RangeCodeByIndex(3); }

void SeedRangeList(TCursorModule& device, uint8_t object, int16_t code, float lower, float upper)
{
    device.AddCursorList(object, 48, 49);
    device.SetValue(object, 14, 1);
    device.SetElement(object, 49, 0, code);
    device.SetElement(object, 49, 2, Bits(lower));
    device.SetElement(object, 49, 3, Bits(upper));
}

}  // namespace

class ObjectParameters : public ::testing::Test {
protected:
    TFakeClock Clock;
    TCursorModule Device{&Clock};
    test::TCursorAccessPoint AP{Device};
    std::unique_ptr<TBrevisModule> Module;

    void Use(const char* className)
    {
        Module = CreateModel(className, Clock);
        ASSERT_NE(Module, nullptr) << className;
        Module->SetAP(&AP);
        AP.SetTryCount(1);
    }
};

struct TKindCase {
    const char* Model;
    uint8_t Object;
    TObjectKind Kind;
    std::function<void(TCursorModule&, uint8_t)> Seed;
    // Rows that must be among the result, name, value and unit.
    std::vector<TParameterView> Expected;
    std::function<bool(const TPropertyRequest&)> Fault;
    std::string Failure;
};

std::vector<TKindCase> KindCases()
{
    const int16_t code = NamedRange();
    const std::string rangeName = RangeName(code, 9);
    const std::string rangeUnit = RangeUnit(code, 9);
    return {
        {"TORNAI8BUS", 3, TObjectKind::Simple,
         [=](TCursorModule& d, uint8_t o) {
             d.SetValue(o, 16, 3);
             d.SetValue(o, 1, code);
             SeedRangeList(d, o, code, 4.0f, 20.0f);
             d.SetFloat(o, 3, 12.5f);
             d.SetValue(o, 5, 40);
             d.SetValue(o, 2, 1);
             d.SetValue(o, 4, 0x0C);
         },
         {{"Accuracy", "3", ""},
          {"Current range", rangeName, rangeUnit},
          {"Range #0", rangeName + " [4 .. 20]", rangeUnit},
          {"Filter frequency", "12.5", "Hz"},
          {"Time response", "40", "ms"},
          {"Normalizing status", "on", ""},
          {"Channel flags", "0x0000000C", ""}},
         Unanswered(R, 5), "Time response reading error!"},
        {"TORNAOBUS", 2, TObjectKind::AO,
         [=](TCursorModule& d, uint8_t o) {
             d.SetValue(o, 16, 2);
             d.SetValue(o, 1, code);
             SeedRangeList(d, o, code, 0.0f, 10.0f);
         },
         {{"Accuracy", "2", ""}, {"Current range", rangeName, rangeUnit}, {"Range count", "1", ""}},
         Unanswered(R, 1), "Current range reading error!"},
        {"TORNFLAMEBUS", 9, TObjectKind::Flame,
         [](TCursorModule& d, uint8_t o) {
             d.AddRewindList(o, 14, 15);
             d.AddRewindList(o, 12, 13);
             d.AddRewindList(o, 20, 21);
             d.SetFloat(o, 2, 1.5f);
             d.SetValue(o, 4, 5);
             d.SetElement(o, 15, 2, 300);
             d.SetFloatElement(o, 13, 5, 2.25f);
             d.SetValue(o, 19, 4);
             d.SetFloatElement(o, 21, 3, 0.5f);
         },
         {{"AC level", "1.5", ""},
          {"DO mask", "0x00000005", ""},
          {"Relay lag #2", "300", ""},
          {"Level #5", "2.25", ""},
          {"AO source ID", "4", ""},
          {"AO level #3", "0.5", ""}},
         Unanswered(R, 7), "Status reading error!"},
        {"TORNFLAMEDETECTORBUS", 2, TObjectKind::FotoSensor,
         [](TCursorModule& d, uint8_t o) {
             d.AddRewindList(o, 10, 11);
             d.SetFloat(o, 2, 50.0f);
             d.SetValue(o, 20, 6);
             d.SetFloatElement(o, 11, 0, 6.5f);  // coefficient 5 travels first
         },
         {{"Filter frequency", "50", "Hz"}, {"Recovery cycles", "6", ""}, {"Polynomial coefficient #5", "6.5", ""}},
         Unanswered(R, 20), "Recovery cycles count reading error!"},
        {"TORNTCBUS", 4, TObjectKind::Termo,
         [](TCursorModule& d, uint8_t o) {
             d.SetValue(o, 1, 1);
             d.SetFloat(o, 4, -5.5f);
             d.SetFloat(o, 10, 7.25f);
         },
         {{"Connected", "yes", ""}, {"Alarm minimum", "-5.5", ""}, {"Property 10", "7.25", ""}},
         Unanswered(R, 8), "reading the settings of object 4 (TTermoChannel) failed"},
        {"TORNRSBUS", 2, TObjectKind::Flow,
         [](TCursorModule& d, uint8_t o) {
             d.AddRewindList(o, 13, 14);
             d.SetValue(o, 9, 1);
             d.SetFloat(o, 12, 0.01f);
             d.SetFloatElement(o, 14, 1, 3.5f);
         },
         {{"Counting edge", "front", ""}, {"Impulse weight", "0.01", ""}, {"Polynomial coefficient #1", "3.5", ""}},
         Unanswered(W, 13), "reading the polynomial of object 2 (TFlowChannel) failed"},
        {"TORNTCMSBUS", 1, TObjectKind::TermoMultiSensor,
         [=](TCursorModule& d, uint8_t o) {
             d.SetValue(o, 16, 1);
             SeedRangeList(d, o, code, -50.0f, 150.0f);
             d.SetValue(o, 3, TTermoMultiSensorChannel::kKindWithExtra);
             d.SetValue(o, 15, 9);
             d.SetValue(o, 20, 77);
         },
         {{"Range #0", rangeName + " [-50 .. 150]", rangeUnit},
          {"Kind", "34", ""},
          {"Kind extra", "9", ""},
          {"Property 20", "77", ""}},
         Unanswered(R, 12), "reading the settings of object 1 (TTermoMultiSensorChannel) failed"},
        {"TORNTCMSBUS", 13, TObjectKind::TermoMultiSensorAlarm,
         [](TCursorModule& d, uint8_t o) {
             d.SetValue(o, 0, 2);
             d.SetValue(o, 5, 11);
         },
         {{"Property 0", "2", ""}, {"Property 5", "11", ""}},
         Unanswered(R, 7), "reading the settings of object 13 (TTermoMultiSensorAlarmChannel) failed"},
        {"TORNAIK12BUS", 13, TObjectKind::AlarmSystem,
         [](TCursorModule& d, uint8_t o) {
             for (uint16_t p = 3; p <= 8; ++p) d.AddCursorList(o, 2, p);  // property 2 selects the entry
             d.SetValue(o, 0, 1);
             d.SetElement(o, 3, 12, 1);
             d.SetFloatElement(o, 4, 12, 2.5f);
             d.SetFloatElement(o, 5, 12, 7.5f);
         },
         {{"Global enable", "on", ""}, {"Table 1 entry #12", "on [2.5 .. 7.5]", ""}, {"Table 2 entry #0", "off [0 .. 0]", ""}},
         Unanswered(R, 7), "reading the signalling configuration of object 13 (TAlarmSystemChannel) failed"},
        {"TORNDIBUS", 1, TObjectKind::DI,
         [](TCursorModule& d, uint8_t o) {
             d.SetValue(o, 9, 3);
             d.SetValue(o, 10, 20);
         },
         {{"hardware range", "3", ""}, {"time response", "20", "ms"}},
         Unanswered(R, 3), "Truelevel value reading error!"},
        {"TORNDIBUS", 9, TObjectKind::DO,
         [](TCursorModule& d, uint8_t o) {
             d.AddCursorList(o, 7, 8);
             d.SetValue(o, 3, 1);
             d.SetValue(o, 6, 2);
             d.SetElement(o, 8, 1, 10);
         },
         {{"safe mode", "yes", ""}, {"periods count", "2", ""}, {"period 1", "10", "x100 ms"}},
         Unanswered(R, 8), "Periods list item #0 reading error!"},
        {"TORNDIBUS", 11, TObjectKind::DIOManager,
         [](TCursorModule& d, uint8_t o) { d.SetValue(o, 0, 0x12345678); },
         {{"input states", "0x12345678", ""}},
         Unanswered(R, 4), "reading the settings of object 11 (TDIOManager) failed"},
        {"TORNDI14BUS", 16, TObjectKind::DIOManagerExt,
         [](TCursorModule& d, uint8_t o) {
             d.SetValue(o, 9, 1);
             d.SetValue(o, 5, 0xABCD);
         },
         {{"safe mode", "yes", ""}, {"output word 1", "0x0000ABCD", ""}},
         Unanswered(R, 6), "reading the settings of object 16 (TDIOManagerExt) failed"},
        {"TORNDOBUS", 10, TObjectKind::DOS12Integrity,
         [](TCursorModule& d, uint8_t o) {
             d.SetValue(o, 0, 0x81);
             d.SetValue(o, 2, 4000);
         },
         {{"status", "0x00000081", ""}, {"slot 0", "4000", ""}},
         Unanswered(R, 1), "reading the settings of object 10 (TDOS12IntachnessCtrlChannel) failed"},
        {"TW720BUS", 18, TObjectKind::FileManager,
         [](TCursorModule& d, uint8_t o) {
             d.SetValue(o, 0, 3);
             d.SetValue(o, 6, 0x02010005);
         },
         {{"File count", "3", ""}, {"File information", "5", ""}},
         Unanswered(R, 6), "reading the file information of object 18 (TFileMgrObject) failed"},
        {"TORNAIKBUS", 5, TObjectKind::DataStream,
         [](TCursorModule& d, uint8_t o) {
             d.SetFloat(o, 0, 250.5f);
             d.SetValue(o, 1, 0x5);
             d.SetValue(o, 2, 2);
         },
         {{"Sampling rate", "250.5", "Hz"}, {"Polled channels", "0, 2", ""}, {"Mode", "master", ""}},
         Unanswered(R, 1), "reading the polled channels of object 5 (TAIKDataStreamController) failed"},
    };
}

TEST_F(ObjectParameters, EachKindReadsItsParametersAndNamesTheFailure)
{
    for (const TKindCase& c : KindCases()) {
        SCOPED_TRACE(std::string(c.Model) + " object " + std::to_string(c.Object));
        Device = TCursorModule(&Clock);
        c.Seed(Device, c.Object);
        Use(c.Model);

        TObjectReading reading = ReadObjectParameters(*Module, c.Object);
        EXPECT_TRUE(reading.Ok) << reading.Message;
        EXPECT_EQ(reading.Message, "");
        EXPECT_EQ(reading.Kind, c.Kind);
        EXPECT_TRUE(Module->ExchangeOk);
        for (const TParameterView& expected : c.Expected) {
            const TParameterView* row = FindRow(reading.Rows, expected.Name);
            ASSERT_NE(row, nullptr) << expected.Name;
            EXPECT_EQ(row->Value, expected.Value) << expected.Name;
            EXPECT_EQ(row->Unit, expected.Unit) << expected.Name;
        }
        // Every request went to the object itself.
        for (const TPropertyRequest& r : Device.Requests()) EXPECT_EQ(r.Object, c.Object) << r.Property;

        Device.FailWhen(c.Fault);
        reading = ReadObjectParameters(*Module, c.Object);
        EXPECT_FALSE(reading.Ok);
        EXPECT_EQ(reading.Message, c.Failure);
        EXPECT_TRUE(reading.Rows.empty());
        EXPECT_FALSE(Module->ExchangeOk);
    }
}

TEST_F(ObjectParameters, AnObjectTheModelLacksSendsNothing)
{
    Use("TORNAIKBUS");
    const TObjectReading reading = ReadObjectParameters(*Module, 9);
    EXPECT_FALSE(reading.Ok);
    EXPECT_EQ(reading.Message, "object 9 is not an object of TORNAIKBUS");
    // Object 0 is the system object, not one of the model's objects.
    EXPECT_FALSE(ReadObjectParameters(*Module, 0).Ok);
    // A kind that is not the object's own is refused rather than misread.
    EXPECT_FALSE(ReadObjectParameters(*Module->AIChannel(0), TObjectKind::DI).Ok);
    EXPECT_TRUE(Device.Requests().empty());
}

// The A-Peak output stage shares object 2 with the second analog input: the number reaches the
// input, the kind reaches the output stage.
TEST_F(ObjectParameters, TheOutputStageIsReachedByItsKind)
{
    const int16_t code = NamedRange();
    Device.AddCursorList(2, 6, 7);
    Device.SetValue(2, 4, 1);
    Device.SetValue(2, 5, code);
    Device.SetFloatElement(2, 7, 3, 0.75f);
    Use("TORNAPeak");
    EXPECT_EQ(ReadObjectParameters(*Module, 2).Kind, TObjectKind::Simple);

    TModuleObject* stage = Module->ObjectOfKind(TObjectKind::GMax, 0);
    ASSERT_NE(stage, nullptr);
    TObjectReading reading = ReadObjectParameters(*stage, TObjectKind::GMax);
    ASSERT_TRUE(reading.Ok) << reading.Message;
    ASSERT_NE(FindRow(reading.Rows, "Output range"), nullptr);
    EXPECT_EQ(FindRow(reading.Rows, "Output range")->Value, RangeName(code, 9));
    EXPECT_EQ(FindRow(reading.Rows, "Normalizing status")->Value, "on");
    EXPECT_EQ(FindRow(reading.Rows, "Transformation list #3")->Value, "0.75");

    Device.FailWhen(Unanswered(W, 6));
    reading = ReadObjectParameters(*stage, TObjectKind::GMax);
    EXPECT_EQ(reading.Message, "Transformation ranges list index setting error!");
}

// The analog input lets exceptions out of its read; the reading turns them into the family's text.
TEST(ObjectParametersThrowing, AnExceptionEndsTheReadAsAFailure)
{
    TFakeClock clock;
    test::TPropertyDevice device;
    device.ThrowOn(test::TPropertyDevice::TOp::Read, 1, 16);
    auto module = CreateModel("TORNAI8BUS", clock);
    module->SetAP(&device);
    const TObjectReading reading = ReadObjectParameters(*module, 1);
    EXPECT_FALSE(reading.Ok);
    EXPECT_EQ(reading.Message, "Channel data reading error!");
    EXPECT_FALSE(module->ExchangeOk);
}

// ---- object 0 -------------------------------------------------------------------------------------

class SystemParameters : public ObjectParameters {
protected:
    // 2023.04.15, revisions 1 and 2: bytes 0 and 1, bits 16-20 the day, 21-23 and 24-31 the revisions.
    static constexpr uint32_t kFirmware = 23u | 4u << 8 | (15u | 2u << 5) << 16 | 1u << 24;
    // Address 7, rate field 12 (code 13, 115200 bit/s), Modbus RTU, even parity, two stop bits.
    static constexpr uint32_t kComm = 7u | 12u << 8 | 1u << 16 | 2u << 24 | 2u << 28;

    void SetUp() override
    {
        Device.SetValue(0, 0, 0x00030000 | 25);
        Device.SetValue(0, 1, 1262);
        Device.SetValue(0, 2, 0x3FFF);
        Device.SetValue(0, 3, static_cast<int32_t>(kComm));
        Device.SetValue(0, 100, static_cast<int32_t>(kFirmware));
        Device.SetValue(0, 102, 86400 + 3600 + 60 + 1);
        Use("TORNAIK12BUS");
    }
};

TEST_F(SystemParameters, ReadsAndDecodesEveryItem)
{
    const TSystemReading reading = ReadSystemParameters(*Module, ModelName);
    EXPECT_TRUE(reading.Ok());
    EXPECT_EQ(reading.ModelCode(), 25);
    EXPECT_EQ(reading.ModelName, "ORN-AIK12-BUS");
    EXPECT_EQ(reading.SerialNumber, 1262);
    ASSERT_TRUE(reading.Comm());
    EXPECT_EQ(reading.Comm()->RateCode, 13);

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Model code", "25"},         {"Model", "ORN-AIK12-BUS"},
        {"Serial number", "1262"},    {"Object word", "0x00003FFF"},
        {"Address", "7"},             {"Baud rate", "115200"},
        {"Protocol", "Modbus RTU"},   {"Parity", "even"},
        {"Stop bits", "2"},           {"Firmware version", "2023.04.15::i1.2"},
        {"Machine time", "1:01:01:01"},
    };
    const std::vector<TParameterView> rows = reading.Rows();
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Name, expected[i].first);
        EXPECT_EQ(rows[i].Value, expected[i].second) << rows[i].Name;
    }
    EXPECT_EQ(FindRow(rows, "Baud rate")->Unit, "bit/s");
    // Only object 0 was asked, once per item.
    ASSERT_EQ(Device.Requests().size(), 6u);
    for (const TPropertyRequest& r : Device.Requests()) EXPECT_EQ(r.Object, 0);
}

TEST_F(SystemParameters, AFailedItemIsReportedAndTheOthersStillRead)
{
    Device.FailWhen([](const TPropertyRequest& r) { return r.Property == 1 || r.Property == 100; });
    const TSystemReading reading = ReadSystemParameters(*Module, ModelName);
    EXPECT_FALSE(reading.Ok());
    // The firmware version may be missing from a module; the serial number may not.
    EXPECT_EQ(reading.Failures, std::vector<std::string>{"reading the serial number (object 0, property 1) failed"});
    EXPECT_EQ(reading.NotAnswered,
              std::vector<std::string>{"reading the firmware version (object 0, property 100) failed"});
    EXPECT_FALSE(reading.SerialNumber);
    EXPECT_FALSE(reading.FirmwareWord);
    EXPECT_TRUE(reading.MachineTime);
    const std::vector<TParameterView> rows = reading.Rows();
    EXPECT_EQ(FindRow(rows, "Serial number"), nullptr);
    ASSERT_NE(FindRow(rows, "Firmware version"), nullptr);
    EXPECT_EQ(FindRow(rows, "Firmware version")->Value, "not answered");
    ASSERT_NE(FindRow(rows, "Machine time"), nullptr);
    EXPECT_EQ(FindRow(rows, "Machine time")->Value, "1:01:01:01");
}

TEST_F(SystemParameters, WithoutFirmwareVersionAndMachineTimeTheReadingStillSucceeds)
{
    Device.FailWhen([](const TPropertyRequest& r) { return r.Property == 100 || r.Property == 102; });
    const TSystemReading reading = ReadSystemParameters(*Module, ModelName);
    EXPECT_TRUE(reading.Ok());
    EXPECT_TRUE(reading.Failures.empty());
    EXPECT_EQ(reading.NotAnswered.size(), 2u);
    const std::vector<TParameterView> rows = reading.Rows();
    EXPECT_EQ(FindRow(rows, "Firmware version")->Value, "not answered");
    EXPECT_EQ(FindRow(rows, "Machine time")->Value, "not answered");
    EXPECT_EQ(FindRow(rows, "Serial number")->Value, "1262");
}

TEST_F(SystemParameters, UnknownCodesAreShownAsSuch)
{
    Device.SetValue(0, 0, 250);
    Device.SetValue(0, 3, 5 << 16);  // a protocol code without a name
    const TSystemReading reading = ReadSystemParameters(*Module, ModelName);
    EXPECT_EQ(reading.ModelName, "");
    const std::vector<TParameterView> rows = reading.Rows();
    EXPECT_EQ(FindRow(rows, "Model")->Value, "unknown");
    EXPECT_EQ(FindRow(rows, "Protocol")->Value, "code 5");
    // Without a name look-up only the code is known.
    EXPECT_EQ(ReadSystemParameters(*Module).ModelName, "");
}
