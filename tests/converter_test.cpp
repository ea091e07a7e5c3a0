// Modbus RTU on the emulator: register maps per model, the map manager, and the converter's
// direct and mapped answers, checked byte by byte; random and broken frames never get an answer.
#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "emulator/device_register_map.h"
#include "emulator/virtual_device_manager.h"
#include "tests/support/emulator_frames.h"

using namespace zevo;
using test::ModbusRead;
using test::ModbusWrite;
using test::WithCrc;

namespace {

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

}  // namespace

// --- register maps ----------------------------------------------------------------------------

TEST(RegisterMap, StoredWindowCountsPerModel)
{
    const std::pair<int16_t, int> counts[] = {{0, 5},   {1, 9},   {2, 5},   {3, 7},  {4, 18}, {10, 18},
                                              {5, 18},  {6, 17},  {7, 16},  {8, 6},  {17, 20}};
    for (const auto& [code, windows] : counts) {
        const TDeviceRegisterMap map(code);
        EXPECT_EQ(map.WindowCount(), windows) << code;
        ASSERT_NE(map.Windows(0), nullptr);
        EXPECT_EQ(map.Windows(0)->Last, 15) << code;
        EXPECT_EQ(map.Windows(windows), nullptr) << code;
    }
    const TDeviceRegisterMap none(9);
    EXPECT_EQ(none.WindowCount(), 0);
    uint8_t object = 0;
    uint16_t property = 0;
    EXPECT_FALSE(none.Lookup(0, object, property));
}

TEST(RegisterMap, LookupByAddress)
{
    struct TCase {
        int16_t Code;
        uint16_t Address;
        bool Found;
        uint8_t Object;
        uint16_t Property;
    };
    const TCase cases[] = {
        {0, 268, true, 1, 16},  // index 6 of the AI table
        {0, 258, true, 1, 1},
        {0, 2, true, 0, 1},
        {0, 12, true, 0, 15},
        {0, 14, false, 0, 0},  // index 7: past the system table
        {0, 257, false, 0, 0},  // odd
        {0, 1054, true, 4, 49},
        {0, 1056, true, 4, 50},
        {0, 1288, false, 0, 0},  // object 5 does not exist
        {1, 2080, true, 8, 50},
        {2, 16, true, 1, 0},
        {2, 126, true, 4, 49},
        {2, 128, false, 0, 0},
        {2, 512, false, 0, 0},
        {3, 190, true, 6, 49},
        {4, 256 + 16 + 20, true, 1, 10},
        {4, 256 + 16 + 22, false, 0, 0},  // inside the window, past D11
        {10, 256 + 16 + 22, false, 0, 0},  // outside its shorter window
        {4, 2336, true, 9, 8},
        {4, 2338, false, 0, 0},  // D9 has nine entries
        {4, 2840, true, 11, 4},
        {5, 2340, true, 9, 10},
        {5, 528, true, 2, 0},
        {6, 1296, false, 0, 0},  // objects 5..12 unmapped
        {6, 1316, false, 0, 0},
        {6, 3344, true, 13, 0},
        {6, 1060, true, 4, 10},
        {7, 2838, true, 9, 3},
        {7, 2840, false, 0, 0},
        {8, 1296, true, 5, 0},
        {8, 1304, true, 5, 4},
        {17, 3088 + 16, true, 12, 8},  // 256*12+16 = 3088
        {17, 3088 + 18, false, 0, 0},
        {17, 3352, true, 13, 4},
    };
    for (const TCase& c : cases) {
        const TDeviceRegisterMap map(c.Code);
        uint8_t object = 0xEE;
        uint16_t property = 0xEEEE;
        const bool found = map.Lookup(c.Address, object, property);
        SCOPED_TRACE("code " + std::to_string(c.Code) + " address " + std::to_string(c.Address));
        ASSERT_EQ(found, c.Found);
        if (c.Found) {
            EXPECT_EQ(object, c.Object);
            EXPECT_EQ(property, c.Property);
        }
    }
}

TEST(RegisterMap, ManagerHoldsElevenMapsAndLooksUpByCode)
{
    const TModbusMapManager maps;
    ASSERT_EQ(maps.Count(), 11);
    const int16_t order[] = {0, 1, 2, 3, 4, 10, 5, 6, 7, 8, 17};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(maps.Maps(i)->ModelCode(), order[i]);
    EXPECT_EQ(maps.Maps(11), nullptr);

    uint8_t object = 0;
    uint16_t property = 0;
    ASSERT_TRUE(maps.Lookup(2, 48, object, property));
    EXPECT_EQ(object, 2);
    EXPECT_EQ(property, 0);
    EXPECT_FALSE(maps.Lookup(0, 48, object, property)) << "48 is in no window of code 0";
    EXPECT_FALSE(maps.Lookup(9, 0, object, property)) << "no map for the code";
}

// --- the converter ----------------------------------------------------------------------------

class Converter : public ::testing::Test {
protected:
    TVirtualDeviceManager Mgr;
    void SetUp() override { Mgr.Protocol = 1; }

    std::vector<uint8_t> Send(const std::vector<uint8_t>& frame)
    {
        std::vector<uint8_t> reply;
        Mgr.HandleFrame(frame.data(), frame.size(), reply);
        if (!reply.empty()) {
            EXPECT_TRUE(test::CrcOk(reply));
        }
        return reply;
    }
};

TEST_F(Converter, DirectReadOfTheAnalogImage)
{
    Mgr.AddDevices(0, 1);
    auto* device = static_cast<TVirtualORNAIKBUS*>(Mgr.Devices(0));
    device->Channel(0)->SetInput(1.0f);  // 3F 80 00 00
    device->Channel(3)->SetInput(-2.0f);  // C0 00 00 00

    EXPECT_EQ(Send(ModbusRead(1, 0x1008, 2)), WithCrc({1, 3, 4, 0x42, 0x02, 0x00, 0x00}));
    EXPECT_EQ(Send(ModbusRead(1, 0x1000, 10)),
              WithCrc({1, 3, 20, 0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0x42, 0x02, 0, 0}));
    EXPECT_EQ(Send(ModbusRead(1, 0x1001, 1)), WithCrc({1, 3, 2, 0x00, 0x00}));
    EXPECT_EQ(Send(ModbusRead(1, 0x1006, 1)), WithCrc({1, 3, 2, 0xC0, 0x00}));

    // Past the image or no registers at all: the map path, where 0x1000.. lies in no window.
    for (const auto& [start, quantity] : {std::pair<uint16_t, uint16_t>{0x1009, 2}, {0x0FFF, 2}, {0x1000, 0}, {0x1000, 11}})
        EXPECT_TRUE(Send(ModbusRead(1, start, quantity)).empty()) << start << " x " << quantity;
    EXPECT_TRUE(Send(ModbusWrite(1, 0x1000, {1, 2})).empty()) << "only reads are direct";

    Mgr.AddDevices(1, 1);  // the eight-channel model has no image
    EXPECT_TRUE(Send(ModbusRead(2, 0x1008, 2)).empty());
}

TEST_F(Converter, MappedReadAlwaysReturnsTwoRegisters)
{
    Mgr.AddDevices(0, 1);
    static_cast<TVirtualORNAIKBUS*>(Mgr.Devices(0))->Channel(0)->SetInput(12.5f);  // 41 48 00 00
    EXPECT_EQ(Send(ModbusRead(1, 256, 2)), WithCrc({1, 3, 4, 0x41, 0x48, 0x00, 0x00}));
    EXPECT_EQ(Send(ModbusRead(1, 256, 10)), WithCrc({1, 3, 4, 0x41, 0x48, 0x00, 0x00})) << "quantity plays no part";
    EXPECT_TRUE(Send(ModbusRead(1, 257, 2)).empty()) << "odd register";
    EXPECT_EQ(Send(ModbusRead(1, 4, 2)), WithCrc({1, 3, 4, 0, 0, 0, 15})) << "object word";
    EXPECT_TRUE(Send(ModbusRead(1, 14, 2)).empty()) << "past the system table";
    EXPECT_TRUE(Send(ModbusRead(1, 10, 2)).empty()) << "mapped, but property 6 is not read";
}

TEST_F(Converter, MappedWriteUsesTheFirstTwoRegisters)
{
    Mgr.AddDevices(2, 1);  // ORN-AO-BUS
    const uint32_t v = Bits(7.75f);
    const std::vector<uint8_t> request = ModbusWrite(1, 48, {static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v), 0xDEAD});
    // Reply: address, function, start and quantity echoed.
    EXPECT_EQ(Send(request), WithCrc({1, 16, 0, 48, 0, 3}));
    EXPECT_EQ(Mgr.Devices(0)->Channels(1)->Output(), v);

    EXPECT_TRUE(Send(ModbusWrite(1, 512, {0, 0})).empty()) << "512 lies past object 4 (112..126)";
    EXPECT_TRUE(Send(ModbusWrite(1, 18, {0, 48})).empty()) << "range 48 is no output range";
    EXPECT_FALSE(Send(ModbusWrite(1, 18, {0, 149})).empty());

    // The guarded serial number through registers 12 (key) and 2.
    const uint32_t key = TVirtualSystemChannel::WriteEnableKey;
    EXPECT_TRUE(Send(ModbusWrite(1, 2, {0, 99})).empty());
    EXPECT_FALSE(Send(ModbusWrite(1, 12, {static_cast<uint16_t>(key >> 16), static_cast<uint16_t>(key)})).empty());
    EXPECT_FALSE(Send(ModbusWrite(1, 2, {0, 99})).empty());
    EXPECT_EQ(Mgr.Devices(0)->System().SerialNumber(), 99u);
}

TEST_F(Converter, WritesOfFewerThanTwoRegistersAreRefused)
{
    // With one register the value's last two bytes would be the frame's own checksum.
    Mgr.AddDevices(2, 1);
    EXPECT_TRUE(Send(ModbusWrite(1, 16, {0x4000})).empty());
    EXPECT_TRUE(Send(ModbusWrite(1, 16, {})).empty());
    EXPECT_EQ(Mgr.Devices(0)->Channels(0)->Output(), 0u);
}

TEST_F(Converter, MalformedOrForeignRequestsGetNoReply)
{
    Mgr.AddDevices(6, 1);  // ORN-DIO-BUS
    const std::vector<uint8_t> good = ModbusRead(1, 3344, 2);
    ASSERT_FALSE(Send(good).empty());

    std::vector<uint8_t> nine = good;
    nine.insert(nine.begin() + 6, 0);  // one byte more, checksum still right
    nine = WithCrc({nine.begin(), nine.begin() + 7});
    std::vector<uint8_t> countMismatch = ModbusWrite(1, 3344, {0, 1});
    countMismatch[6] = 6;
    countMismatch = WithCrc({countMismatch.begin(), countMismatch.end() - 2});
    std::vector<uint8_t> badCrc = good;
    badCrc[6] ^= 0xFF;
    const std::vector<uint8_t> cases[] = {
        nine,
        countMismatch,
        badCrc,
        WithCrc({1, 4, 0x0D, 0x10, 0, 2}),  // input registers: not served
        WithCrc({1, 6, 0x0D, 0x10, 0, 1}),
        ModbusRead(2, 3344, 2),  // nobody there
        ModbusRead(0, 3344, 2),  // broadcast
        ModbusRead(1, 1296, 2),  // object 5: not mapped
        ModbusRead(1, 1316, 2),
        ModbusWrite(1, 1296, {0, 1}),
        {1},
        {},
    };
    for (const auto& frame : cases) EXPECT_TRUE(Send(frame).empty()) << ::testing::PrintToString(frame);
    EXPECT_FALSE(Send(good).empty()) << "a good request after all of them";
}

TEST_F(Converter, OnlyFramesOfAtMost70BytesReachTheConverter)
{
    Mgr.AddDevices(2, 1);
    // A write of 30 registers is 69 bytes, 31 registers would be 71.
    auto write = [](int registers) {
        std::vector<uint8_t> f = {1, 16, 0, 16, 0, static_cast<uint8_t>(registers), static_cast<uint8_t>(2 * registers)};
        f.resize(7 + 2 * registers, 0);
        f[7] = 0x40;  // 2.0
        return WithCrc(f);
    };
    EXPECT_EQ(write(30).size(), 69u);
    EXPECT_FALSE(Send(write(30)).empty());
    EXPECT_EQ(Mgr.Devices(0)->Channels(0)->Output(), Bits(2.0f));
    EXPECT_TRUE(Send(write(31)).empty());

    Mgr.Protocol = 0;
    EXPECT_TRUE(Send(ModbusRead(1, 16, 2)).empty()) << "Tarkal mode ignores Modbus";
}

// --- robustness -------------------------------------------------------------------------------

TEST(EmulatorRobustness, RandomTruncatedAndOverlongFramesThenAGoodOne)
{
    TVirtualDeviceManager mgr;
    for (int code : {0, 1, 2, 3, 4, 10, 5, 6, 7, 8, 17}) mgr.AddDevices(code, 3);
    std::mt19937 random(20240607);
    std::vector<uint8_t> reply;
    for (uint8_t protocol : {0, 1}) {
        mgr.Protocol = protocol;
        const std::vector<uint8_t> good = protocol ? ModbusRead(5, 4, 2) : test::TarkalFrame(5, 0, 0, 2);
        for (int round = 0; round < 20000; ++round) {
            std::vector<uint8_t> frame;
            switch (round % 4) {
                case 0:  // noise of any length
                    frame.resize(random() % 90);
                    for (uint8_t& b : frame) b = static_cast<uint8_t>(random());
                    break;
                case 1:  // a good frame cut short
                    frame.assign(good.begin(), good.begin() + static_cast<long>(random() % good.size()));
                    break;
                case 2:  // a good frame with bytes after it
                    frame = good;
                    for (unsigned n = 1 + random() % 70; n > 0; --n) frame.push_back(static_cast<uint8_t>(random()));
                    break;
                default:  // a good frame with one byte changed
                    frame = good;
                    frame[random() % frame.size()] ^= static_cast<uint8_t>(1 + random() % 255);
                    break;
            }
            if (!mgr.HandleFrame(frame.data(), frame.size(), reply)) continue;
            // Whatever was answered was a request with an intact checksum, and so is the answer.
            EXPECT_EQ(Crc16(frame.data(), frame.size()), 0) << ::testing::PrintToString(frame);
            EXPECT_TRUE(test::CrcOk(reply));
            EXPECT_EQ(reply[0], frame[0]);
        }
        ASSERT_TRUE(mgr.HandleFrame(good.data(), good.size(), reply));
        EXPECT_EQ(reply[protocol ? 6 : 8], 255) << "object word of ORN-AIK8-BUS at address 5";
    }
}
