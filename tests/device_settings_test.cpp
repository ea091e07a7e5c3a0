// The device-settings writes and reads on a scripted module wired straight to the protocol module,
// and the service dialog's machine-time entry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "protocol/buffer.h"
#include "registry/device_settings.h"
#include "tests/support/scripted_module.h"
#include "transport/access_point.h"

namespace zevo {
namespace {

using test::TScriptedModule;

// A Tarkal line to one scripted module; a write of RefusedWrite goes unanswered. Each request is
// logged with the fake clock's tick, so the pauses between writes show.
class TModuleLink final : public TAccessPoint {
public:
    TModuleLink(TScriptedModule& module, TFakeClock& clock) : FModule(module), FClock(clock) {}

    bool Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply) override
    {
        TBuffer frame;
        std::memcpy(frame.Frame, request, TBuffer::FrameSize);
        Log.push_back({frame.GetOperation() == 1, frame.GetPropertyNumber(), frame.GetValue(), FClock.TickMs()});
        if (frame.GetOperation() == 1 && frame.GetPropertyNumber() == RefusedWrite) return false;
        const std::vector<uint8_t> r = requestLength == 11 ? FModule.HandleTarkal(request) : std::vector<uint8_t>{};
        if (r.size() != replyLength) return false;
        std::memcpy(reply, r.data(), replyLength);
        return true;
    }
    void SetTimeout(int) override {}
    int GetTimeout() override { return 50; }

    struct TEntry {
        bool Write;
        uint16_t Property;
        int32_t Value;
        uint64_t Tick;
    };
    std::vector<TEntry> Log;
    int RefusedWrite = -1;

private:
    TScriptedModule& FModule;
    TFakeClock& FClock;
};

class DeviceSettingsTest : public ::testing::Test {
protected:
    DeviceSettingsTest()
    {
        Module.AP = &Link;
        Link.SetTryCount(1);
        Device.SetAddress(4);
        Device.SetValue(0, 3, 0x20000604);
        Device.SetValue(0, 160, 3);
        Device.SetValue(0, 101, 12);
    }
    std::vector<TModuleLink::TEntry> Writes() const
    {
        std::vector<TModuleLink::TEntry> writes;
        for (const auto& e : Link.Log)
            if (e.Write) writes.push_back(e);
        return writes;
    }

    TFakeClock Clock;
    TScriptedModule Device;
    TModuleLink Link{Device, Clock};
    TTarkalModule Module{Clock};
    TNullPump Pump;
};

TEST_F(DeviceSettingsTest, ReadsTheSettingsAndOnlyTheExtrasTheRecordHas)
{
    TDeviceSettings s;
    ASSERT_TRUE(ReadCommSettings(Module, 4, s));
    EXPECT_EQ(s.Comm.Address, 4);
    EXPECT_EQ(s.Comm.StopBits, 2);
    s.ByteOrder = 0;
    s.ResponseTimeout = 0;
    ReadSettingsExtras(Module, 4, s);
    EXPECT_EQ(s.ByteOrder, 3);
    EXPECT_EQ(s.ResponseTimeout, 12);

    // A record without them is not asked again.
    const size_t asked = Link.Log.size();
    TDeviceSettings none;
    ReadSettingsExtras(Module, 4, none);
    EXPECT_EQ(Link.Log.size(), asked);

    Device.SetValue(0, 160, 11);
    Device.SetFault(TScriptedModule::TFault::Silent);
    TDeviceSettings failing;
    failing.ByteOrder = 0;
    failing.ResponseTimeout = 0;
    ReadSettingsExtras(Module, 4, failing);
    EXPECT_EQ(failing.ByteOrder, 8);
    EXPECT_EQ(failing.ResponseTimeout, -1);
    EXPECT_FALSE(ReadCommSettings(Module, 4, failing));
}

TEST_F(DeviceSettingsTest, WritesTimeoutAndByteOrderWithPausesThenTheSettingsWord)
{
    TDeviceSettings s;
    s.Comm = {9, 10, 1, 2, 1};
    s.ResponseTimeout = 7;
    s.ByteOrder = 5;
    ASSERT_TRUE(WriteDeviceSettings(Module, 4, s, Pump).Ok);
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].Property, 101);
    EXPECT_EQ(writes[0].Value, 7);
    EXPECT_EQ(writes[1].Property, 160);
    EXPECT_EQ(writes[1].Value, 5);
    EXPECT_EQ(writes[2].Property, 3);
    // 0x1 stop | 0x2 even | 0x01 Modbus RTU | 0x09 rate code 10 - 1 | 0x09 address
    EXPECT_EQ(static_cast<uint32_t>(writes[2].Value), 0x12010909u);
    EXPECT_GE(writes[1].Tick - writes[0].Tick, SettingsWritePauseMs);
    EXPECT_GE(writes[2].Tick - writes[1].Tick, SettingsWritePauseMs);
    EXPECT_EQ(Device.Value(0, 3), writes[2].Value);
}

TEST_F(DeviceSettingsTest, WithoutTimeoutOrByteOrderOnlyTheWordIsWritten)
{
    TDeviceSettings s;
    s.Comm = {4, 7, 0, 0, 0};
    ASSERT_TRUE(WriteDeviceSettings(Module, 4, s, Pump).Ok);
    ASSERT_EQ(Writes().size(), 1u);
    EXPECT_EQ(Writes()[0].Property, 3);
}

TEST_F(DeviceSettingsTest, AFailedWriteStopsBeforeTheSettingsWord)
{
    Link.RefusedWrite = 160;
    TDeviceSettings s;
    s.Comm = {9, 10, 1, 0, 0};
    s.ResponseTimeout = 7;
    s.ByteOrder = 5;
    const TSettingsWriteResult result = WriteDeviceSettings(Module, 4, s, Pump);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.FailedProperty, 160);
    EXPECT_EQ(Writes().back().Property, 160);
    EXPECT_EQ(Device.Value(0, 3), 0x20000604);  // still reachable where it was
}

TEST(MachineTimeEntry, ReadFromItsEnd)
{
    struct Case {
        const char* Text;
        uint32_t Seconds;
    };
    const Case cases[] = {
        {"1:25:70:99", 1 * 86400 + 23 * 3600 + 59 * 60},  // clamped: hours 23, minutes 59, seconds 0
        {"3:04:05:06", 3 * 86400 + 4 * 3600 + 5 * 60 + 6},
        {"12:30", 12 * 60 + 30},
        {"45", 45},
        {"", 0},
        {"a:1:b:2", 1 * 3600 + 2},       // what does not parse counts as 0
        {" 2 : 3 : 4 : 5 ", 2 * 86400 + 3 * 3600 + 4 * 60 + 5},
        {"1:2:3:4:5", 3 * 3600 + 4 * 60 + 5},  // days "1:2" is no number
        {"-1:-2:-3:-4", 0},
        {"99999:0:0:0", 49709u * 86400u},  // the last day the 32-bit counter holds
    };
    for (const Case& c : cases) EXPECT_EQ(ParseMachineTime(c.Text), c.Seconds) << '"' << c.Text << '"';
}

TEST(MachineTimeEntry, ExactReadingRefusesWhatIsNoNumberAndNamesWhatItClamps)
{
    struct Case {
        const char* Text;
        std::optional<uint32_t> Seconds;  // nullopt: refused
        std::vector<std::string> Clamped;
    };
    const Case cases[] = {
        {"3:04:05:06", 3 * 86400 + 4 * 3600 + 5 * 60 + 6, {}},
        {"12:30", 12 * 60 + 30, {}},
        {"45", 45, {}},
        {" 2 : 3 : 4 : +5 ", 2 * 86400 + 3 * 3600 + 4 * 60 + 5, {}},
        {"1:25:70:99", 1 * 86400 + 23 * 3600 + 59 * 60,
         {"hours 25 taken as 23", "minutes 70 taken as 59", "seconds 99 taken as 0"}},
        {"-1:-2:-3:-4", 0, {"days -1 taken as 0", "hours -2 taken as 0", "minutes -3 taken as 0", "seconds -4 taken as 0"}},
        {"99999:0:0:0", 49709u * 86400u, {"days 99999 taken as 49709"}},
        {"", std::nullopt, {}},
        {"abc", std::nullopt, {}},
        {"a:1:b:2", std::nullopt, {}},
        {"1:2:3:4:5", std::nullopt, {}},
        {"1::2", std::nullopt, {}},
        {":", std::nullopt, {}},
        {"1:2:", std::nullopt, {}},
        {"1.5", std::nullopt, {}},
        {"0x10", std::nullopt, {}},
        {"- 1", std::nullopt, {}},
        {"99999999999999999999", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.Text + '"');
        const std::optional<TMachineTimeEntry> entry = ParseMachineTimeExact(c.Text);
        ASSERT_EQ(entry.has_value(), c.Seconds.has_value());
        if (!entry) continue;
        EXPECT_EQ(entry->Seconds, *c.Seconds);
        EXPECT_EQ(entry->Clamped, c.Clamped);
        // Whatever it accepts, it reads as the service dialog does.
        EXPECT_EQ(entry->Seconds, ParseMachineTime(c.Text));
    }
}

}  // namespace
}  // namespace zevo
