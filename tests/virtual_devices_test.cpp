// The emulator's virtual devices answering Tarkal frames: device list, system object with its guarded
// writes, analog and discrete channels, the low-pass filter, output sequences and the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <limits>
#include <optional>
#include <set>
#include <thread>

#include "emulator/lp_filter.h"
#include "emulator/port_emulator_line.h"
#include "emulator/virtual_device_manager.h"
#include "platform/event_loop.h"
#include "platform/memory_serial_port.h"
#include "protocol/tarkal_module.h"
#include "tests/support/emulator_frames.h"

using namespace zevo;
using test::TarkalFrame;

namespace {

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
float Single(uint32_t v) { return std::bit_cast<float>(v); }

enum : uint8_t { opRead = 0, opWrite = 1 };

// A bus of virtual devices driven frame by frame, checking the form of every answer.
class Emulator : public ::testing::Test {
protected:
    TVirtualDeviceManager Mgr;

    // The answered value, or nothing when the bus stayed silent.
    std::optional<uint32_t> Ask(uint8_t address, uint8_t operation, uint8_t object, uint16_t property,
                                uint32_t value = 0)
    {
        const std::vector<uint8_t> request = TarkalFrame(address, operation, object, property, value);
        std::vector<uint8_t> reply;
        if (!Mgr.HandleFrame(request.data(), request.size(), reply)) return std::nullopt;
        EXPECT_EQ(reply.size(), 11u);
        EXPECT_TRUE(test::CrcOk(reply));
        // The answer names the same device, operation, object and property.
        EXPECT_TRUE(std::equal(request.begin(), request.begin() + 5, reply.begin()));
        const uint32_t answered = static_cast<uint32_t>(reply[5]) << 24 | static_cast<uint32_t>(reply[6]) << 16 |
                                  static_cast<uint32_t>(reply[7]) << 8 | reply[8];
        if (operation != opRead) {
            EXPECT_EQ(answered, value) << "a write echoes its value";
        }
        return answered;
    }
    std::optional<uint32_t> Read(uint8_t address, uint8_t object, uint16_t property)
    {
        return Ask(address, opRead, object, property);
    }
    bool Write(uint8_t address, uint8_t object, uint16_t property, uint32_t value)
    {
        return Ask(address, opWrite, object, property, value).has_value();
    }
};

struct TModelRow {
    int Code;
    const char* Name;
    uint32_t ObjectWord;
    int AI, AO, DI, DO;
    std::vector<uint8_t> Objects;
};

const std::vector<TModelRow>& Models()
{
    static const std::vector<TModelRow> rows = {
        {0, "ORN-AIK-BUS", 15, 4, 0, 0, 0, {1, 2, 3, 4}},
        {1, "ORN-AIK8-BUS", 255, 8, 0, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
        {2, "ORN-AO-BUS", 15, 0, 4, 0, 0, {1, 2, 3, 4}},
        {3, "ORN-AO6-BUS", 63, 0, 6, 0, 0, {1, 2, 3, 4, 5, 6}},
        // The discrete models carry their DIO manager where the model table has it (bit n-1 of the
        // object word for object n), the DI-BUS its two outputs on 9 and 10.
        {4, "ORN-DI-BUS", 0x7FF, 0, 0, 8, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {10, "ORN-DIDC-BUS", 0x7FF, 0, 0, 8, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {5, "ORN-DO-BUS", 0x1FF, 0, 0, 0, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {6, "ORN-DIO-BUS", 0x1F00F, 0, 0, 4, 4, {1, 2, 3, 4, 13, 14, 15, 16, 17}},
        {7, "ORN-DOS-BUS", 0x1FF, 0, 0, 0, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {17, "ORN-DOS12-BUS", 0x1FFF, 0, 0, 0, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {8, "ORN-DOR-BUS", 0x1F, 0, 0, 0, 4, {1, 2, 3, 4, 5}},
    };
    return rows;
}

}  // namespace

// --- the device list --------------------------------------------------------------------------

TEST_F(Emulator, AddressesRunOutAt255AndUnknownCodesStillUseThem)
{
    Mgr.AddDevices(7, 300);
    ASSERT_EQ(Mgr.DeviceCount(), 255);
    for (int i : {0, 100, 254}) {
        EXPECT_EQ(Mgr.Devices(i)->Address(), i + 1);
        EXPECT_EQ(Mgr.Devices(i)->System().SerialNumber(), static_cast<uint32_t>(i + 1 + 1245));
    }
    Mgr.AddDevices(0, 1);
    EXPECT_EQ(Mgr.DeviceCount(), 255);

    Mgr.ClearDevices();
    EXPECT_EQ(Mgr.DeviceCount(), 0);
    Mgr.AddDevices(9, 2);  // not emulated
    Mgr.AddDevices(2, 1);
    ASSERT_EQ(Mgr.DeviceCount(), 1);
    EXPECT_EQ(Mgr.Devices(0)->Address(), 3);
    EXPECT_EQ(Mgr.Devices(1), nullptr);
    EXPECT_EQ(Mgr.Devices(-1), nullptr);
}

TEST_F(Emulator, EveryModelHasItsNameObjectsAndIdentification)
{
    for (const TModelRow& m : Models()) Mgr.AddDevices(m.Code, 1);
    ASSERT_EQ(Mgr.DeviceCount(), static_cast<int>(Models().size()));
    for (size_t i = 0; i < Models().size(); ++i) {
        const TModelRow& m = Models()[i];
        SCOPED_TRACE(m.Name);
        const auto address = static_cast<uint8_t>(i + 1);
        EXPECT_EQ(Mgr.DeviceName(static_cast<int>(i)), m.Name);
        EXPECT_EQ(Mgr.CountChannelsOfKind(static_cast<int>(i), TVirtualChannelKind::vkAnalogInput), m.AI);
        EXPECT_EQ(Mgr.CountChannelsOfKind(static_cast<int>(i), TVirtualChannelKind::vkAnalogOutput), m.AO);
        EXPECT_EQ(Mgr.CountChannelsOfKind(static_cast<int>(i), TVirtualChannelKind::vkDiscreteInput), m.DI);
        EXPECT_EQ(Mgr.CountChannelsOfKind(static_cast<int>(i), TVirtualChannelKind::vkDiscreteOutput), m.DO);

        EXPECT_EQ(Read(address, 0, 0), static_cast<uint32_t>(m.Code));
        EXPECT_EQ(Read(address, 0, 1), address + 1245u);
        EXPECT_EQ(Read(address, 0, 2), m.ObjectWord);
        // The communication word: the address, then rate code 7 - 1 (9600 bit/s), protocol 0 (Tarkal).
        EXPECT_EQ(Read(address, 0, 3), address | 6u << 8);
        // Every object answers property 0; the one past the last does not.
        std::set<uint8_t> objects(m.Objects.begin(), m.Objects.end());
        for (uint8_t object = 1; object <= 18; ++object)
            EXPECT_EQ(Read(address, object, 0).has_value(), objects.count(object) == 1) << int(object);
    }
    EXPECT_EQ(Mgr.DeviceName(static_cast<int>(Models().size())), "Out of range!");
    EXPECT_EQ(Mgr.DeviceName(-1), "Out of range!");
    EXPECT_EQ(Mgr.CountChannelsOfKind(99, TVirtualChannelKind::vkAnalogInput), 0);
}

// --- frames -----------------------------------------------------------------------------------

TEST_F(Emulator, OnlyIntactElevenByteFramesForAnExistingAddressAreAnswered)
{
    Mgr.AddDevices(0, 2);
    std::vector<std::pair<std::vector<uint8_t>, uint8_t>> traffic;
    Mgr.OnTraffic = [&](const uint8_t* b, uint16_t n, uint8_t direction) {
        traffic.emplace_back(std::vector<uint8_t>(b, b + n), direction);
    };
    std::vector<uint8_t> reply;

    std::vector<uint8_t> good = TarkalFrame(2, opRead, 0, 1);
    ASSERT_TRUE(Mgr.HandleFrame(good.data(), good.size(), reply));
    ASSERT_EQ(traffic.size(), 1u);
    EXPECT_EQ(traffic[0].first, reply);
    EXPECT_EQ(traffic[0].second, TVirtualDeviceManager::DirectionSent);

    const std::vector<uint8_t> strangerAddress = TarkalFrame(3, opRead, 0, 1);
    EXPECT_FALSE(Mgr.HandleFrame(strangerAddress.data(), strangerAddress.size(), reply));
    std::vector<uint8_t> badCrc = good;
    badCrc[10] ^= 0x01;
    EXPECT_FALSE(Mgr.HandleFrame(badCrc.data(), badCrc.size(), reply));
    EXPECT_FALSE(Mgr.HandleFrame(good.data(), 10, reply));
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(Mgr.HandleFrame(longer.data(), longer.size(), reply));
    EXPECT_FALSE(Mgr.HandleFrame(good.data(), 0, reply));
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(traffic.size(), 1u) << "silence reports nothing";

    // A write with a broken checksum changes nothing.
    std::vector<uint8_t> write = TarkalFrame(1, opWrite, 1, 37, Bits(5.0f));
    write[9] ^= 0x80;
    EXPECT_FALSE(Mgr.HandleFrame(write.data(), write.size(), reply));
    EXPECT_EQ(Read(1, 1, 37), Bits(0.0f));

    // Frames arrive one by one: a good frame after the bad ones is answered.
    EXPECT_TRUE(Mgr.HandleFrame(good.data(), good.size(), reply));

    Mgr.Protocol = 7;  // neither Tarkal nor Modbus
    EXPECT_FALSE(Mgr.HandleFrame(good.data(), good.size(), reply));
}

// --- the system object ------------------------------------------------------------------------

TEST_F(Emulator, SerialNumberAndObjectWordNeedTheKeyBeforeEachWrite)
{
    Mgr.AddDevices(7, 1);
    constexpr uint32_t key = TVirtualSystemChannel::WriteEnableKey;

    EXPECT_FALSE(Write(1, 0, 1, 777)) << "no key";
    EXPECT_TRUE(Write(1, 0, 15, key + 1));
    EXPECT_FALSE(Write(1, 0, 1, 777)) << "wrong key";
    EXPECT_TRUE(Write(1, 0, 15, key));
    EXPECT_FALSE(Write(1, 0, 4, 5)) << "a refused property does not spend the key";
    EXPECT_TRUE(Write(1, 0, 1, 777));
    EXPECT_EQ(Read(1, 0, 1), 777u);
    EXPECT_FALSE(Write(1, 0, 2, 3)) << "the key was spent";

    // A wrong guess spends the key as well.
    EXPECT_TRUE(Write(1, 0, 15, key));
    EXPECT_TRUE(Write(1, 0, 15, key - 1));
    EXPECT_FALSE(Write(1, 0, 2, 3));
    EXPECT_TRUE(Write(1, 0, 15, key));
    EXPECT_TRUE(Write(1, 0, 2, 3));
    EXPECT_EQ(Read(1, 0, 2), 3u);
    EXPECT_EQ(Mgr.Devices(0)->System().PendingKey(), 0u);
}

TEST_F(Emulator, SystemObjectRefusesWhatItDoesNotHave)
{
    Mgr.AddDevices(0, 1);
    for (uint16_t p : {4, 5, 6, 15, 16, 99, 103, 159, 161})
        EXPECT_FALSE(Read(1, 0, p).has_value()) << "read " << p;
    for (uint16_t p : {0, 4, 7, 8, 14, 16, 17, 100, 1000})
        EXPECT_FALSE(Write(1, 0, p, 1)) << "write " << p;
    EXPECT_FALSE(Read(1, 5, 0).has_value()) << "object past the channels";
}

TEST_F(Emulator, SystemObjectTellsFirmwareTimeOutByteOrderAndMachineTime)
{
    TFakeClock clock;
    TVirtualDeviceManager mgr(nullptr, nullptr, clock);
    mgr.AddDevices(0, 1);
    auto ask = [&](uint8_t op, uint16_t property, uint32_t value = 0) -> std::optional<uint32_t> {
        const std::vector<uint8_t> request = TarkalFrame(1, op, 0, property, value);
        std::vector<uint8_t> reply;
        if (!mgr.HandleFrame(request.data(), request.size(), reply)) return std::nullopt;
        return static_cast<uint32_t>(reply[5]) << 24 | static_cast<uint32_t>(reply[6]) << 16 |
               static_cast<uint32_t>(reply[7]) << 8 | reply[8];
    };
    // Built 2023-05-17, revision 1.3: year - 2000, month, day in bits 16-20, revisions above.
    const std::optional<uint32_t> firmware = ask(opRead, 100);
    ASSERT_TRUE(firmware);
    EXPECT_EQ(*firmware & 0xFF, 23u);
    EXPECT_EQ(*firmware >> 8 & 0xFF, 5u);
    EXPECT_EQ(*firmware >> 16 & 0x1F, 17u);
    EXPECT_EQ(*firmware >> 21 & 0x07, 3u);
    EXPECT_EQ(*firmware >> 24, 1u);

    // Machine time: seconds since the emulator started, then since the time a master set.
    EXPECT_EQ(ask(opRead, 102), 0u);
    clock.Advance(90'500);
    EXPECT_EQ(ask(opRead, 102), 90u);
    EXPECT_EQ(ask(opWrite, 102, 86400 * 3 + 5), 86400u * 3 + 5);
    clock.Advance(2'000);
    EXPECT_EQ(ask(opRead, 102), 86400u * 3 + 7);

    // Time-out index and byte order take the values the device window offers, and no others.
    EXPECT_EQ(ask(opRead, 101), 0u);
    EXPECT_EQ(ask(opRead, 160), 0u) << "most significant byte first";
    EXPECT_TRUE(ask(opWrite, 101, 50));
    EXPECT_FALSE(ask(opWrite, 101, 51));
    EXPECT_TRUE(ask(opWrite, 160, 7));
    EXPECT_FALSE(ask(opWrite, 160, 8));
    EXPECT_EQ(ask(opRead, 101), 50u);
    EXPECT_EQ(ask(opRead, 160), 7u);
}

TEST_F(Emulator, CommunicationWordMovesTheDeviceAfterItsReplyAndFollowsFlash)
{
    Mgr.AddDevices(0, 2);
    Mgr.SetPortAndRate(1, 9);  // the line at 19200 bit/s
    Mgr.LineParity = 2;
    // addr | (code - 1) << 8 | protocol << 16 | parity << 24 | stop bits << 28
    EXPECT_EQ(Read(1, 0, 3), 0x02000801u);

    struct TCase {
        const char* What;
        uint32_t Word;
    };
    const TCase refused[] = {
        {"address 0", 0x00000D00},   {"rate code 21", 0x00001411}, {"AdLink", 0x00020D11},
        {"parity 5", 0x05000D11},    {"stop code 3", 0x30000D11}, {"1.5 stop bits with 8-bit characters", 0x10000D11},
    };
    for (const TCase& c : refused) EXPECT_FALSE(Write(1, 0, 3, c.Word)) << c.What;

    // To address 0x11 at 115200 bit/s (code 13), Modbus RTU, no parity, two stop bits. The reply
    // still comes from address 1; the next request must use the new settings.
    const uint32_t word = 0x20010C11;
    ASSERT_TRUE(Write(1, 0, 3, word));
    EXPECT_FALSE(Read(1, 0, 1).has_value()) << "address 1 is free now";
    const std::vector<uint8_t> tarkal = TarkalFrame(0x11, opRead, 0, 1);
    const std::vector<uint8_t> modbus = test::ModbusRead(0x11, 2, 2);
    std::vector<uint8_t> reply;
    EXPECT_FALSE(Mgr.HandleFrame(tarkal.data(), tarkal.size(), reply, 115200)) << "no longer Tarkal";
    EXPECT_FALSE(Mgr.HandleFrame(modbus.data(), modbus.size(), reply)) << "not at the line's 19200 bit/s";
    ASSERT_TRUE(Mgr.HandleFrame(modbus.data(), modbus.size(), reply, 115200));
    EXPECT_EQ(reply[6], 1246 & 0xFF) << "the serial number of the first device";
    EXPECT_TRUE(Mgr.ListensAt(115200));
    EXPECT_TRUE(Mgr.ListensAt(19200)) << "the second device stays at the line's settings";
    EXPECT_FALSE(Mgr.ListensAt(9600));
    EXPECT_EQ(Read(2, 0, 3), 0x02000802u);

    // Saved to flash, changed again, restored: back at 0x11, 115200, Modbus.
    const std::vector<uint8_t> save = test::ModbusWrite(0x11, 8, {0, 0});  // property 5
    ASSERT_TRUE(Mgr.HandleFrame(save.data(), save.size(), reply, 115200));
    const std::vector<uint8_t> move = test::ModbusWrite(0x11, 6, {0x0000, 0x0622});  // address 0x22, 9600, Tarkal
    ASSERT_TRUE(Mgr.HandleFrame(move.data(), move.size(), reply, 115200));
    EXPECT_EQ(reply[0], 0x11) << "the reply leaves from the old address";
    const std::vector<uint8_t> atNew = TarkalFrame(0x22, opRead, 0, 3);
    ASSERT_TRUE(Mgr.HandleFrame(atNew.data(), atNew.size(), reply, 9600));
    const std::vector<uint8_t> restore = TarkalFrame(0x22, opWrite, 0, 6);
    ASSERT_TRUE(Mgr.HandleFrame(restore.data(), restore.size(), reply, 9600));
    EXPECT_FALSE(Mgr.HandleFrame(atNew.data(), atNew.size(), reply, 9600));
    const std::vector<uint8_t> word3 = test::ModbusRead(0x11, 6, 2);
    ASSERT_TRUE(Mgr.HandleFrame(word3.data(), word3.size(), reply, 115200));
    EXPECT_EQ(reply[5] << 8 | reply[6], 0x0C11) << "restored from flash";
}

TEST_F(Emulator, SaveAndRestoreCopySettingsOfEveryChannel)
{
    Mgr.AddDevices(0, 1);
    ASSERT_TRUE(Write(1, 1, 37, Bits(2.0f)));
    ASSERT_TRUE(Write(1, 4, 1, 48));
    ASSERT_TRUE(Write(1, 0, 5, 0));  // save
    ASSERT_TRUE(Write(1, 1, 37, Bits(9.0f)));
    ASSERT_TRUE(Write(1, 4, 1, 55));
    ASSERT_TRUE(Write(1, 0, 6, 0));  // restore
    EXPECT_EQ(Read(1, 1, 37), Bits(2.0f));
    EXPECT_EQ(Read(1, 4, 1), 48u);
}

// --- analog inputs ----------------------------------------------------------------------------

TEST_F(Emulator, AnalogInputReportsItsTemperatureRangesAndSettings)
{
    Mgr.AddDevices(0, 1);
    std::set<uint32_t> allowed;
    for (int r = 0; r < 20; ++r) allowed.insert(Bits(25.0f + static_cast<float>(r) / 100.0f));
    for (int i = 0; i < 50; ++i) {
        const auto t = Read(1, 2, 50);
        ASSERT_TRUE(t);
        EXPECT_EQ(allowed.count(*t), 1u) << Single(*t);
    }

    EXPECT_EQ(Read(1, 1, 14), 6u);
    EXPECT_EQ(Read(1, 1, 16), 1u);
    EXPECT_EQ(Read(1, 1, 2), 1u);
    EXPECT_EQ(Read(1, 1, 38), Bits(1.0f));
    EXPECT_EQ(Read(1, 1, 40), Bits(1.0f));

    // Range 3 (code 48), field by field: code, item 1, lower and upper limit.
    const std::pair<uint32_t, uint32_t> fields[] = {{0, 48}, {1, 1}, {2, Bits(0.0f)}, {3, Bits(1.0f)}};
    for (const auto& [sub, expected] : fields) {
        ASSERT_TRUE(Write(1, 1, 48, 3 << 8 | sub));
        EXPECT_EQ(Read(1, 1, 49), expected) << sub;
    }
    EXPECT_FALSE(Write(1, 1, 48, 6 << 8)) << "only six ranges";
    EXPECT_FALSE(Write(1, 1, 48, 4));
    EXPECT_EQ(Read(1, 1, 49), Bits(1.0f)) << "a refused selector keeps the last one";

    EXPECT_FALSE(Write(1, 1, 1, 7)) << "not a listed range";
    EXPECT_FALSE(Write(1, 1, 1, 0x10000 | 48)) << "not a 16-bit code";
    EXPECT_TRUE(Write(1, 1, 1, 55));
    EXPECT_EQ(Read(1, 1, 1), 55u);

    EXPECT_TRUE(Write(1, 1, 2, 6));
    EXPECT_EQ(Read(1, 1, 2), 0u) << "only bit 0 counts";
    EXPECT_TRUE(Write(1, 1, 5, 254));
    EXPECT_FALSE(Write(1, 1, 5, 255));
    EXPECT_EQ(Read(1, 1, 5), 254u);
    for (uint16_t p : {14, 15, 16, 49}) EXPECT_TRUE(Write(1, 1, p, 1234)) << p;
    EXPECT_EQ(Read(1, 1, 14), 6u);
    for (uint16_t p : {6, 7, 13, 17, 36, 42, 47, 51}) {
        EXPECT_FALSE(Read(1, 1, p).has_value()) << p;
        EXPECT_FALSE(Write(1, 1, p, 0)) << p;
    }
}

TEST_F(Emulator, CutOffSetsTheSmoothingFactorWithinHalfToFiftyHertz)
{
    Mgr.AddDevices(0, 1);
    auto* channel = static_cast<TVirtualORNAIKBUS*>(Mgr.Devices(0))->Channel(0);
    EXPECT_EQ(Read(1, 1, 3), Bits(50.0f)) << "transparent, reported as the top of what it takes";
    for (float f : {60.0f, 50.01f, 0.49f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_FALSE(Write(1, 1, 3, Bits(f))) << f;
    EXPECT_EQ(channel->Filter().Alfa(), 0.0);
    ASSERT_TRUE(Write(1, 1, 3, Bits(10.0f)));
    EXPECT_DOUBLE_EQ(channel->Filter().Alfa(), 1.0 - 10.0 / 85.0);
    EXPECT_NEAR(Single(*Read(1, 1, 3)), 10.0f, 1e-4f);
    EXPECT_TRUE(Write(1, 1, 3, Bits(0.5f)));
    EXPECT_TRUE(Write(1, 1, 3, Bits(50.0f)));
}

TEST_F(Emulator, AnalogInputValueFollowsPolynomialAndFilter)
{
    Mgr.AddDevices(0, 1);
    auto* channel = static_cast<TVirtualORNAIKBUS*>(Mgr.Devices(0))->Channel(1);
    int notified = 0;
    channel->OnInputChanged = [&](TCustomVirtualChannel* c) {
        EXPECT_EQ(c, channel);
        ++notified;
    };
    channel->SetInput(3.0f);
    EXPECT_EQ(Read(1, 2, 0), Bits(3.0f)) << "no polynomial, transparent filter";
    ASSERT_TRUE(Write(1, 2, 37, Bits(1.0f)));
    ASSERT_TRUE(Write(1, 2, 38, Bits(2.0f)));
    ASSERT_TRUE(Write(1, 2, 39, Bits(0.5f)));
    channel->SetInput(4.0f);
    EXPECT_EQ(Read(1, 2, 0), Bits(4.0f)) << "polynomial still off";
    ASSERT_TRUE(Write(1, 2, 4, 3));
    EXPECT_EQ(Read(1, 2, 4), 1u);
    channel->SetInput(4.0f);
    EXPECT_EQ(Read(1, 2, 0), Bits(1.0f + 2.0f * 4.0f + 0.5f * 16.0f));
    EXPECT_EQ(notified, 3);
}

TEST_F(Emulator, BothAnalogInputModelsKeepTheirLedLevels)
{
    Mgr.AddDevices(0, 1);
    Mgr.AddDevices(1, 1);
    for (const auto& [address, object] : {std::pair<uint8_t, uint8_t>{1, 1}, {2, 8}}) {
        SCOPED_TRACE(int(address));
        EXPECT_EQ(Read(address, object, 40), Bits(1.0f));
        EXPECT_TRUE(Write(address, object, 41, Bits(3.5f)));
        EXPECT_EQ(Read(address, object, 41), Bits(3.5f));
        EXPECT_EQ(Read(address, object, 38), Bits(1.0f));
    }
}

// --- the low-pass filter ----------------------------------------------------------------------

TEST(LPFilter, SettersAcceptOnlyTheirRanges)
{
    TLPFilter f;
    EXPECT_EQ(f.FilterOrder(), 2);
    for (int bad : {0, 11, -1}) f.SetFilterOrder(bad);
    EXPECT_EQ(f.FilterOrder(), 2);
    f.SetFilterOrder(10);
    EXPECT_EQ(f.FilterOrder(), 10);

    for (double bad : {0.1, 0.0, 1.0, 0.9991, -0.5}) f.SetAlfa(bad);
    EXPECT_EQ(f.Alfa(), 0.0);
    f.SetAlfa(0.999);
    EXPECT_EQ(f.Alfa(), 0.999);

    EXPECT_EQ(f.JumpThreshold(), 100.0f);
    EXPECT_FALSE(f.SetJumpThresholdPercent(10, 5, 4)) << "high below low";
    EXPECT_FALSE(f.SetJumpThresholdPercent(0, 0, 10));
    EXPECT_FALSE(f.SetJumpThresholdPercent(100.5, 0, 10));
    EXPECT_EQ(f.JumpThreshold(), 100.0f);
    EXPECT_TRUE(f.SetJumpThresholdPercent(25, -10, 30));
    EXPECT_FLOAT_EQ(f.JumpThreshold(), 10.0f);
}

TEST(LPFilter, StagesSmoothInCascade)
{
    TLPFilter f;
    EXPECT_EQ(f.Next(7.0f), 7.0f) << "alpha 0 passes samples through";
    TLPFilter g;
    g.SetAlfa(0.5);
    // Stage 1: 0.5*0 + 0.5*8 = 4; stage 2: 0.5*0 + 0.5*4 = 2.
    EXPECT_FLOAT_EQ(g.Next(8.0f), 2.0f);
    // Stage 1: 0.5*4 + 0.5*8 = 6; stage 2: 0.5*2 + 0.5*6 = 4.
    EXPECT_FLOAT_EQ(g.Next(8.0f), 4.0f);
    g.SetFilterOrder(1);
    // Stage 1 alone: 0.5*6 + 0.5*8 = 7.
    EXPECT_FLOAT_EQ(g.Next(8.0f), 7.0f);
}

TEST(LPFilter, JumpsAreCaughtOnlyWithATimeResponse)
{
    TLPFilter off;
    off.SetAlfa(0.5);
    off.SetFilterOrder(1);
    EXPECT_FLOAT_EQ(off.Next(1000.0f), 500.0f) << "no time response: no jump catching";

    TLPFilter f;
    f.SetAlfa(0.5);
    f.SetFilterOrder(1);
    f.SetTimeResponse(2);
    EXPECT_EQ(f.Next(500.0f), 500.0f) << "the first jump sets every stage to the sample";
    EXPECT_EQ(f.JumpState(), 255);
    EXPECT_FLOAT_EQ(f.Next(520.0f), 510.0f);
    // A spike is held back...
    EXPECT_FLOAT_EQ(f.Next(900.0f), 510.0f);
    EXPECT_EQ(f.JumpState(), 2);
    EXPECT_FLOAT_EQ(f.Next(520.0f), 515.0f) << "...and forgotten when the input comes back";
    // A lasting step is held for the time response, then taken at once.
    EXPECT_FLOAT_EQ(f.Next(900.0f), 515.0f);
    EXPECT_FLOAT_EQ(f.Next(900.0f), 515.0f);
    EXPECT_FLOAT_EQ(f.Next(900.0f), 515.0f);
    EXPECT_FLOAT_EQ(f.Next(900.0f), 900.0f);
    EXPECT_FLOAT_EQ(f.Next(900.0f), 900.0f);
}

// --- analog outputs ---------------------------------------------------------------------------

TEST_F(Emulator, AnalogOutputKeepsWhatTheMasterWrites)
{
    Mgr.AddDevices(3, 1);
    EXPECT_TRUE(Write(1, 6, 0, Bits(12.25f)));
    EXPECT_EQ(Read(1, 6, 0), Bits(12.25f));
    EXPECT_EQ(Mgr.Devices(0)->Channels(5)->OutputAsFloat(), 12.25f);
    EXPECT_EQ(Read(1, 6, 14), 6u);
    EXPECT_EQ(Read(1, 6, 16), 0u);

    ASSERT_TRUE(Write(1, 6, 48, 5 << 8 | 0));
    EXPECT_EQ(Read(1, 6, 49), 157u);
    ASSERT_TRUE(Write(1, 6, 48, 5 << 8 | 1));
    EXPECT_EQ(Read(1, 6, 49), 0u) << "the byte field reads 0 on outputs";
    ASSERT_TRUE(Write(1, 6, 48, 5 << 8 | 3));
    EXPECT_EQ(Read(1, 6, 49), Bits(1.0f));

    EXPECT_FALSE(Write(1, 6, 1, 48)) << "an input range";
    EXPECT_TRUE(Write(1, 6, 1, 149));
    ASSERT_TRUE(Write(1, 0, 5, 0));
    EXPECT_TRUE(Write(1, 6, 1, 154));
    ASSERT_TRUE(Write(1, 0, 6, 0));
    EXPECT_EQ(Read(1, 6, 1), 149u);
    EXPECT_FALSE(Read(1, 6, 3).has_value());
    EXPECT_FALSE(Write(1, 6, 37, 0));
}

// --- discrete inputs --------------------------------------------------------------------------

TEST_F(Emulator, DiscreteInputStateFollowsTheContactVoltage)
{
    Mgr.AddDevices(4, 1);
    TCustomVirtualChannel* channel = Mgr.Devices(0)->Channels(2);
    struct TCase {
        float Input;
        bool Detection;
        uint32_t State;
    };
    const TCase cases[] = {{0.1f, true, 1},  {0.21f, true, 1}, {1.1f, true, 0}, {2.0f, true, 0},
                           {2.1f, true, 2},  {2.1f, false, 0}, {0.1f, false, 1}};
    for (const TCase& c : cases) {
        ASSERT_TRUE(Write(1, 3, 8, c.Detection ? 1 : 0));
        channel->SetInput(c.Input);
        EXPECT_EQ(Read(1, 3, 0), c.State) << c.Input << " detection " << c.Detection;
    }
    EXPECT_FALSE(Write(1, 3, 8, 2));
    EXPECT_EQ(Read(1, 3, 8), 0u);
    EXPECT_TRUE(Write(1, 3, 10, 5000));
    EXPECT_FALSE(Write(1, 3, 10, 5001));
    EXPECT_EQ(Read(1, 3, 10), 5000u);
    EXPECT_FALSE(Write(1, 3, 0, 1)) << "the state is the contact's";
}

// --- discrete outputs -------------------------------------------------------------------------

TEST_F(Emulator, DiscreteOutputTakesOnlyZeroOrOne)
{
    Mgr.AddDevices(8, 1);
    EXPECT_TRUE(Write(1, 2, 0, 1));
    EXPECT_EQ(Read(1, 2, 0), 1u);
    EXPECT_FALSE(Write(1, 2, 0, 2));
    EXPECT_FALSE(Ask(1, 2, 2, 0, 0).has_value()) << "operation 2 is no write";
    EXPECT_EQ(Read(1, 2, 1), 0u);
    EXPECT_FALSE(Write(1, 2, 5, 2));
    EXPECT_FALSE(Write(1, 2, 6, 16));
    EXPECT_FALSE(Write(1, 2, 7, 16));
    EXPECT_TRUE(Write(1, 2, 7, 15));
    EXPECT_FALSE(Write(1, 2, 8, 0x10000)) << "a step is 16 bits";
    EXPECT_TRUE(Write(1, 2, 8, 0xFFFF));
    EXPECT_EQ(Read(1, 2, 8), 0xFFFFu);
    EXPECT_FALSE(Read(1, 2, 7).has_value());
}

TEST_F(Emulator, SecureSwitchingNeedsTheCurrentCodeWhichMovesOnEveryTry)
{
    Mgr.AddDevices(6, 1);  // outputs 13..16
    ASSERT_TRUE(Write(1, 14, 3, 1));
    for (uint8_t object : {13, 14, 15, 16}) EXPECT_EQ(Read(1, object, 3), 1u) << "one setting for all outputs";
    EXPECT_EQ(Read(1, 1, 3), Bits(0.21f)) << "an input's property 3 is its true level, untouched";

    const uint32_t code = *Read(1, 13, 2);
    EXPECT_EQ(code & 0xFF, 0u);
    EXPECT_EQ(*Read(1, 13, 2), code + TVirtualDOChannel::SecureCodeStep) << "every read moves it on";
    EXPECT_FALSE(Write(1, 13, 0, 1)) << "a plain state";
    EXPECT_FALSE(Write(1, 13, 0, (code + TVirtualDOChannel::SecureCodeStep) | 1)) << "a stale code";

    const uint32_t current = *Read(1, 13, 2);
    EXPECT_FALSE(Write(1, 13, 0, current | 2)) << "a state must be 0 or 1";
    const uint32_t next = *Read(1, 13, 2);
    EXPECT_TRUE(Write(1, 13, 0, next | 1));
    EXPECT_EQ(Read(1, 13, 0), 1u);
    EXPECT_FALSE(Write(1, 13, 0, next | 0)) << "a code is good for one write";

    ASSERT_TRUE(Write(1, 13, 3, 0));
    EXPECT_TRUE(Write(1, 16, 0, 0));
    EXPECT_FALSE(Write(1, 13, 3, 2));
}

TEST_F(Emulator, SequenceTogglesOnScheduleAndLocksItsSettingsUntilTheOutputIsWritten)
{
    using namespace std::chrono;
    Mgr.AddDevices(7, 1);
    ASSERT_TRUE(Write(1, 1, 6, 3));
    const uint32_t steps[] = {5, 10, 5};  // 100 ms units
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(Write(1, 1, 7, i));
        ASSERT_TRUE(Write(1, 1, 8, steps[i]));
    }
    EXPECT_FALSE(Write(1, 1, 4, 1)) << "a start is the value 0";
    ASSERT_TRUE(Write(1, 1, 0, 1));  // the initial state already, so only the steps change it

    const auto start = steady_clock::now();
    ASSERT_TRUE(Write(1, 1, 4, 0));
    EXPECT_EQ(Read(1, 1, 4), 1u);
    for (uint16_t p : {5, 6, 8}) EXPECT_FALSE(Write(1, 1, p, 1)) << p << " while running";
    EXPECT_TRUE(Write(1, 1, 7, 1)) << "the index is not locked";

    // Watch the output through the bus until three changes were seen.
    std::vector<std::pair<double, uint32_t>> changes;
    uint32_t last = 1;  // the initial state
    while (changes.size() < 3 && steady_clock::now() - start < seconds(10)) {
        const uint32_t now = *Read(1, 1, 0);
        if (now != last) changes.emplace_back(duration<double>(steady_clock::now() - start).count(), now);
        last = now;
        std::this_thread::sleep_for(milliseconds(5));
    }
    ASSERT_EQ(changes.size(), 3u);
    const double due[] = {0.5, 1.5, 2.0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(changes[i].second, i % 2 == 0 ? 0u : 1u);
        EXPECT_GE(changes[i].first, due[i]) << "change " << i;
        EXPECT_LT(changes[i].first, due[i] + 1.0) << "change " << i;
    }

    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(Read(1, 1, 0), 0u) << "three steps, three changes";
    EXPECT_EQ(Read(1, 1, 4), 1u) << "still flagged after the last step";
    EXPECT_FALSE(Write(1, 1, 6, 2));

    ASSERT_TRUE(Write(1, 1, 0, 1));
    EXPECT_EQ(Read(1, 1, 4), 0u);
    EXPECT_TRUE(Write(1, 1, 6, 2));
    EXPECT_TRUE(Write(1, 1, 5, 0));
}

TEST_F(Emulator, AWrittenOutputEndsALongStepAtOnce)
{
    using namespace std::chrono;
    Mgr.AddDevices(7, 2);
    for (uint8_t address : {1, 2}) {
        ASSERT_TRUE(Write(address, 3, 6, 1));
        ASSERT_TRUE(Write(address, 3, 8, 600));  // a minute
        ASSERT_TRUE(Write(address, 3, 5, 0));
        ASSERT_TRUE(Write(address, 3, 4, 0));
    }
    EXPECT_EQ(Read(1, 3, 0), 0u) << "the initial state";
    const auto before = steady_clock::now();
    ASSERT_TRUE(Write(1, 3, 0, 1));
    EXPECT_LT(steady_clock::now() - before, seconds(5)) << "the stop waits for no step";
    EXPECT_EQ(Read(1, 3, 0), 1u);
    // Restarting while one plays replaces it; the device on address 2 is left playing and must end
    // with the manager.
    ASSERT_TRUE(Write(1, 3, 4, 0));
    ASSERT_TRUE(Write(1, 3, 4, 0));
}

// --- the line ---------------------------------------------------------------------------------

namespace {

class TFakeLine final : public TEmulatorLine {
public:
    bool Open(uint16_t portNumber, uint32_t baudRate) override
    {
        ++Opens;
        Port = portNumber;
        Baud = baudRate;
        return FOpen = !FailOpen;
    }
    void Close() override { FOpen = false; }
    bool IsOpen() override { return FOpen; }
    void Write(const uint8_t* data, size_t length) override { Written.emplace_back(data, data + length); }
    void CheckSilence() override
    {
        ++Checks;
        for (const auto& f : Incoming) OnFrame(f.data(), f.size());
        Incoming.clear();
    }

    bool FailOpen = false;
    int Opens = 0;
    int Checks = 0;
    uint16_t Port = 0;
    uint32_t Baud = 0;
    std::vector<std::vector<uint8_t>> Incoming;
    std::vector<std::vector<uint8_t>> Written;

private:
    bool FOpen = false;
};

}  // namespace

TEST(EmulatorLine, ActiveExactlyWhileThePortIsOpenAndPolledEvery10ms)
{
    TFakeClock clock;
    TManualTimers timers(clock);
    auto owned = std::make_unique<TFakeLine>();
    TFakeLine* line = owned.get();
    TVirtualDeviceManager mgr(&timers, std::move(owned));
    mgr.AddDevices(0, 1);

    mgr.SetPortAndRate(3, 13);
    line->FailOpen = true;
    mgr.SetActive(true);
    EXPECT_FALSE(mgr.Active());
    EXPECT_EQ(timers.Count(), 0u);
    EXPECT_EQ(line->Port, 3);
    EXPECT_EQ(line->Baud, 115200u);

    line->FailOpen = false;
    mgr.SetActive(true);
    ASSERT_TRUE(mgr.Active());
    EXPECT_EQ(timers.Count(), 1u);
    mgr.SetPortAndRate(4, 7);
    EXPECT_EQ(mgr.PortNumber(), 3) << "no port change while active";

    std::vector<uint8_t> directions;
    mgr.OnTraffic = [&](const uint8_t*, uint16_t, uint8_t direction) { directions.push_back(direction); };
    line->Incoming.push_back(TarkalFrame(1, opRead, 0, 3));
    line->Incoming.push_back(TarkalFrame(9, opRead, 0, 3));
    for (int i = 0; i < 5; ++i) {
        clock.Advance(10);
        timers.RunDue();
    }
    EXPECT_EQ(line->Checks, 5);
    ASSERT_EQ(line->Written.size(), 1u);
    EXPECT_EQ(line->Written[0][8], 1) << "address 1 answered";
    EXPECT_EQ(directions, (std::vector<uint8_t>{1, 0, 1}));

    mgr.SetActive(false);
    EXPECT_FALSE(mgr.Active());
    EXPECT_FALSE(line->IsOpen());
    EXPECT_EQ(timers.Count(), 0u);
    mgr.SetPortAndRate(4, 7);
    EXPECT_EQ(mgr.PortNumber(), 4);

    TVirtualDeviceManager portless;
    portless.SetActive(true);
    EXPECT_FALSE(portless.Active());
}

TEST(EmulatorLine, AnswersOnASerialPortAfterTheSilence)
{
    TFakeClock clock;
    TManualTimers timers(clock);
    auto port = std::make_unique<TMemorySerialPort>(&clock);
    TMemorySerialPort* wire = port.get();
    TVirtualDeviceManager mgr(&timers, std::make_unique<TPortEmulatorLine>(std::move(port), clock, timers));
    mgr.AddDevices(2, 1);
    mgr.SetPortAndRate(7, 9);
    mgr.SetActive(true);
    ASSERT_TRUE(mgr.Active());
    EXPECT_EQ(wire->Settings.BaudRate, 19200u);

    // Two pieces within one poll period make one frame.
    const std::vector<uint8_t> request = TarkalFrame(1, opWrite, 2, 0, Bits(4.5f));
    wire->Inject({request.begin(), request.begin() + 4});
    wire->Inject({request.begin() + 4, request.end()}, 15);
    for (int i = 0; i < 20 && wire->Written.empty(); ++i) {
        clock.Advance(10);
        timers.RunDue();
    }
    EXPECT_EQ(wire->Written, request) << "a write is answered by its echo";
    EXPECT_EQ(mgr.Devices(0)->Channels(1)->OutputAsFloat(), 4.5f);
    mgr.SetActive(false);
    EXPECT_FALSE(wire->IsOpen());
}

// --- our own master against the emulator ------------------------------------------------------

TEST(EmulatorWithOurMaster, ReadsTheIdentificationOfEveryModelInBothProtocols)
{
    TVirtualDeviceManager mgr;
    for (const TModelRow& m : Models()) mgr.AddDevices(m.Code, 1);
    test::TEmulatorAccessPoint ap(mgr);
    TFakeClock clock;
    TTarkalModule module(clock);
    module.AP = &ap;
    for (const auto protocol : {TTransferProtocol::tpTarkal, TTransferProtocol::tpModbus}) {
        mgr.Protocol = protocol == TTransferProtocol::tpModbus ? 1 : 0;
        module.TransferProtocol = protocol;
        for (size_t i = 0; i < Models().size(); ++i) {
            const TModelRow& m = Models()[i];
            SCOPED_TRACE(std::string(m.Name) + (mgr.Protocol ? " Modbus" : " Tarkal"));
            module.Address = static_cast<uint8_t>(i + 1);
            const int32_t expected[] = {m.Code, static_cast<int32_t>(i + 1 + 1245), static_cast<int32_t>(m.ObjectWord),
                                        static_cast<int32_t>((i + 1) | 6u << 8 | uint32_t{mgr.Protocol} << 16)};
            for (uint16_t p = 0; p < 4; ++p) {
                int32_t v = -1;
                ASSERT_TRUE(module.ReadInteger(p, 0, v)) << "property " << p;
                EXPECT_EQ(v, expected[p]) << "property " << p;
            }
        }
    }
    // And a write through the translator: the key, then the serial number.
    module.Address = 3;
    ASSERT_TRUE(module.WriteInteger(15, 0, static_cast<int32_t>(TVirtualSystemChannel::WriteEnableKey)));
    ASSERT_TRUE(module.WriteInteger(1, 0, 424242));
    EXPECT_EQ(mgr.Devices(2)->System().SerialNumber(), 424242u);
}

// --- what the master's windows read and write -----------------------------------------------------

TEST_F(Emulator, DiscreteInputKeepsWhatItsWindowReadsAndWrites)
{
    Mgr.AddDevices(10, 1);
    TCustomVirtualChannel* channel = Mgr.Devices(0)->Channels(0);
    constexpr uint32_t key = TVirtualDIChannel::WriteEnableKey;
    struct TCase {
        uint16_t Property;
        uint32_t Value;
    };
    // Property 9 (hardware range) only right after the key on property 7.
    EXPECT_FALSE(Write(1, 1, 9, 2)) << "no key";
    ASSERT_TRUE(Write(1, 1, 7, key));
    EXPECT_FALSE(Write(1, 1, 9, TVirtualDIChannel::MaxHardwareRange + 1)) << "not a range";
    EXPECT_FALSE(Write(1, 1, 9, 2)) << "the refused write spent the key";
    ASSERT_TRUE(Write(1, 1, 7, key));
    ASSERT_TRUE(Write(1, 1, 9, 2));
    const TCase written[] = {{2, Bits(3.5f)}, {3, Bits(0.5f)}, {10, 20}, {11, Bits(1.25f)}, {12, 7}};
    for (const TCase& c : written) ASSERT_TRUE(Write(1, 1, c.Property, c.Value)) << c.Property;
    EXPECT_FALSE(Write(1, 1, 12, 256));
    EXPECT_FALSE(Write(1, 1, 3, Bits(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_FALSE(Write(1, 1, 5, Bits(2.0f))) << "the divisor is the factory's";
    EXPECT_FALSE(Write(1, 1, 6, Bits(2.0f))) << "the temperature is measured";
    EXPECT_EQ(Read(1, 1, 9), 2u);
    for (const TCase& c : written) EXPECT_EQ(Read(1, 1, c.Property), c.Value) << c.Property;
    EXPECT_EQ(Read(1, 1, 5), Bits(1.0f));
    const std::optional<uint32_t> temperature = Read(1, 1, 6);
    ASSERT_TRUE(temperature);
    EXPECT_GE(Single(*temperature), 25.0f);
    EXPECT_LE(Single(*temperature), 25.2f);
    EXPECT_EQ(Read(1, 2, 12), 2u) << "each input its own hardware channel";

    // The levels decide the state: closed at or below the true level, a break above the break level.
    for (const auto& [input, state] : {std::pair<float, uint32_t>{0.5f, 1}, {0.6f, 0}, {3.5f, 0}, {3.6f, 2}}) {
        channel->SetInput(input);
        EXPECT_EQ(Read(1, 1, 0), state) << input;
    }

    // Kept over a flash save; a restore brings the saved settings back.
    ASSERT_TRUE(Write(1, 0, 5, 0));
    ASSERT_TRUE(Write(1, 1, 10, 300));
    ASSERT_TRUE(Write(1, 1, 2, Bits(9.0f)));
    ASSERT_TRUE(Write(1, 0, 6, 0));
    EXPECT_EQ(Read(1, 1, 10), 20u);
    EXPECT_EQ(Read(1, 1, 2), Bits(3.5f));
}

TEST_F(Emulator, DioManagersShowAndSwitchTheChannelsOfTheirModule)
{
    Mgr.AddDevices(10, 1);  // basic manager on object 11: inputs 1..8, outputs 9..10
    Mgr.AddDevices(18, 1);  // extended manager on object 16: inputs 1..15, no outputs
    Mgr.AddDevices(6, 1);   // basic manager on object 17: inputs 1..4, outputs 13..16
    TVirtualDevice* di = Mgr.Devices(0);
    di->Channels(0)->SetInput(0.1f);  // closed
    di->Channels(2)->SetInput(2.5f);  // line break: not closed
    di->Channels(7)->SetInput(0.0f);  // closed
    EXPECT_EQ(Read(1, 11, 0), 0x81u) << "bit n: input n+1 closed";
    EXPECT_EQ(Read(1, 11, 4), 0u);
    ASSERT_TRUE(Write(1, 11, 1, 0x2));
    EXPECT_EQ(Read(1, 10, 0), 1u) << "bit 1: the second output, object 10";
    EXPECT_EQ(Read(1, 9, 0), 0u);
    EXPECT_EQ(Read(1, 11, 4), 0x2u);
    EXPECT_EQ(Read(1, 11, 2), 0u) << "no output forced on in the safe state";
    EXPECT_FALSE(Write(1, 11, 3, 2));
    ASSERT_TRUE(Write(1, 11, 3, 1));
    EXPECT_EQ(Read(1, 11, 3), 1u);
    EXPECT_FALSE(Write(1, 11, 0, 1)) << "the inputs are the contacts'";

    // Extended: two bits per input, the state itself.
    TVirtualDevice* di14 = Mgr.Devices(1);
    di14->Channels(1)->SetInput(0.1f);   // closed: 1
    di14->Channels(14)->SetInput(2.5f);  // break: 2
    EXPECT_EQ(Read(2, 16, 0), 1u << 2 | 2u << 28);
    EXPECT_EQ(Read(2, 16, 1), 0u);
    EXPECT_EQ(Read(2, 16, 4), 0u);
    ASSERT_TRUE(Write(2, 16, 9, 1));
    EXPECT_EQ(Read(2, 16, 9), 1u);
    EXPECT_FALSE(Write(2, 16, 4, 0x10000)) << "an output word is 16 bits";

    // The DIO-BUS outputs sit on 13..16; the manager counts them from its first output.
    ASSERT_TRUE(Write(3, 17, 1, 0x9));
    EXPECT_EQ(Read(3, 13, 0), 1u);
    EXPECT_EQ(Read(3, 16, 0), 1u);
    EXPECT_EQ(Read(3, 14, 0), 0u);
}
