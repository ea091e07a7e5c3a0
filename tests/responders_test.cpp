// The Modbus responder of the measurement functions: which registers it reads for a channel, which
// replies it accepts, and that the range read bypasses the access point.
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emulator/responders.h"
#include "platform/memory_serial_port.h"
#include "protocol/buffer.h"
#include "tests/support/loopback_access_point.h"
#include "tests/support/scripted_module.h"
#include "transport/com_port_access_point.h"
#include "transport/power_rs_bus.h"

namespace zevo {
namespace {

using TBytes = std::vector<uint8_t>;
using test::TLoopbackAccessPoint;
using test::TScriptedModule;

// Answers every transfer with one canned reply of the expected length.
class TCannedAP final : public TAccessPoint {
public:
    TBytes Reply;
    bool Transfer(const uint8_t*, size_t, size_t replyLength, uint8_t* reply) override
    {
        if (Reply.size() != replyLength) return false;
        std::memcpy(reply, Reply.data(), replyLength);
        return true;
    }
    void SetTimeout(int) override {}
    int GetTimeout() override { return 0; }
};

TBytes ReadRequest(uint8_t address, uint16_t reg)
{
    TBytes r{address, 3, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), 0, 2, 0, 0};
    PutCrc16(r.data(), 6);
    return r;
}

TBytes Reply(uint8_t function, uint8_t byteCount, uint32_t value)
{
    TBytes r{1, function, byteCount, static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
             static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value), 0, 0};
    PutCrc16(r.data(), 7);
    return r;
}

int32_t Bits(float value) { return std::bit_cast<int32_t>(value); }

// A module on an in-memory line behind a bus, and an access point wired to the same module.
class ResponderTest : public ::testing::Test {
protected:
    ResponderTest()
    {
        Module.SetAddress(5);
        Line->OnWrite = [this](const TBytes& request) {
            Line->Inject(Module.HandleModbus(request.data(), request.size()), 5);
        };
        EXPECT_TRUE(Bus->OpenPort());
        AP.OnTraffic = [this](const uint8_t*, uint16_t, uint8_t) { ++TrafficEvents; };
        // Channel index k is object k + 1 at register 256·(k + 1): value, then range code.
        for (uint8_t object : {1, 4}) {
            Module.MapRegister(static_cast<uint16_t>(object * 256), object, 0);
            Module.MapRegister(static_cast<uint16_t>(object * 256 + 2), object, 1);
        }
    }

    std::unique_ptr<TPowerRsBus> MakeBus()
    {
        auto port = std::make_unique<TMemorySerialPort>(&Clock);
        Line = port.get();
        return std::make_unique<TPowerRsBus>(std::move(port), Clock);
    }

    TFakeClock Clock;
    TScriptedModule Module;
    TMemorySerialPort* Line = nullptr;
    // Made here, not in the constructor: the responder below is built with it.
    std::unique_ptr<TPowerRsBus> Bus = MakeBus();
    TLoopbackAccessPoint AP{Module, true};
    TModbusResponder Responder{Bus.get(), &AP};
    int TrafficEvents = 0;
};

TEST_F(ResponderTest, ChannelsMapOntoTheirObjectsRegisters)
{
    Module.SetValue(1, 0, Bits(12.5f));
    Module.SetValue(4, 0, Bits(-0.25f));
    Module.SetValue(4, 1, 17);

    float value = 0;
    ASSERT_TRUE(Responder.ReadValue(5, 0, value));
    EXPECT_EQ(value, 12.5f);
    ASSERT_TRUE(Responder.ReadValue(5, 3, value));
    EXPECT_EQ(value, -0.25f);
    int32_t range = 0;
    ASSERT_TRUE(Responder.ReadRaw(5, 3, range));
    EXPECT_EQ(range, 17);

    EXPECT_THAT(Module.Requests(),
                testing::ElementsAre(ReadRequest(5, 256), ReadRequest(5, 1024), ReadRequest(5, 1026)));
}

TEST_F(ResponderTest, NaNIsReadAsZero)
{
    for (uint32_t nan : {0x7FC00000u, 0xFFC00001u, 0x7F800001u}) {
        Module.SetValue(1, 0, static_cast<int32_t>(nan));
        float value = 3.0f;
        ASSERT_TRUE(Responder.ReadValue(5, 0, value)) << std::hex << nan;
        EXPECT_EQ(value, 0.0f) << std::hex << nan;
    }
    // Infinities are numbers and pass as they are.
    Module.SetValue(1, 0, Bits(-INFINITY));
    float value = 0;
    ASSERT_TRUE(Responder.ReadValue(5, 0, value));
    EXPECT_EQ(value, -INFINITY);
}

TEST(ModbusResponder, RefusesAnyReplyButAValidFourByteReadAndKeepsTheValue)
{
    TBytes badCrc = Reply(3, 4, 0x41200000);
    badCrc[8] ^= 1;
    TBytes exception{1, 0x83, 2, 0, 0};
    PutCrc16(exception.data(), 3);
    TBytes otherModule = Reply(3, 4, 0x41200000);
    otherModule[0] = 2;
    PutCrc16(otherModule.data(), 7);
    const struct {
        const char* Name;
        TBytes Answer;
    } cases[] = {
        {"byte count 2", Reply(3, 2, 0x41200000)},
        {"function 4", Reply(4, 4, 0x41200000)},
        {"bad CRC", badCrc},
        {"exception reply", exception},
        {"another module's reply", otherModule},
        {"no reply", {}},
    };
    for (const auto& c : cases) {
        TCannedAP ap;
        ap.Reply = c.Answer;
        TModbusResponder responder(nullptr, &ap);
        float value = 7.0f;
        EXPECT_FALSE(responder.ReadValue(1, 0, value)) << c.Name;
        EXPECT_EQ(value, 7.0f) << c.Name;
    }
    TCannedAP ap;
    ap.Reply = Reply(3, 4, 0x41200000);
    TModbusResponder responder(nullptr, &ap);
    float value = 0;
    ASSERT_TRUE(responder.ReadValue(1, 0, value));
    EXPECT_EQ(value, 10.0f);
}

// Another module's reply on the line (a late one, another master's) is dropped while the wait goes
// on; with no other reply the read fails instead of taking it, on both paths of the responder.
TEST_F(ResponderTest, AnotherModulesReplyIsNeverTheValue)
{
    Module.SetValue(1, 0, Bits(12.5f));
    Module.SetValue(1, 1, 3);
    TBytes stray = Reply(3, 4, static_cast<uint32_t>(Bits(99.0f)));
    stray[0] = 6;
    PutCrc16(stray.data(), 7);
    bool answer = true;
    Line->OnWrite = [&](const TBytes& request) {
        Line->Inject(stray, 2);
        if (answer) Line->Inject(Module.HandleModbus(request.data(), request.size()), 5);
    };
    TComPortAccessPoint line;
    line.SetBus(Bus.get());
    ASSERT_TRUE(line.Open());
    TModbusResponder responder(Bus.get(), &line);

    int32_t range = 0;
    ASSERT_TRUE(responder.ReadRaw(5, 0, range));
    EXPECT_EQ(range, 3);
    float value = 0;
    ASSERT_TRUE(responder.ReadValue(5, 0, value));
    EXPECT_EQ(value, 12.5f);

    answer = false;
    EXPECT_FALSE(responder.ReadRaw(5, 0, range));
    EXPECT_EQ(range, 3);
    EXPECT_FALSE(responder.ReadValue(5, 0, value));
    EXPECT_EQ(value, 12.5f);
}

TEST_F(ResponderTest, RangeReadGoesStraightThroughTheBus)
{
    Module.SetValue(1, 1, 3);
    int32_t range = 0;
    ASSERT_TRUE(Responder.ReadRaw(5, 0, range));
    EXPECT_EQ(range, 3);
    EXPECT_EQ(Line->Writes, std::vector<TBytes>{ReadRequest(5, 258)});
    EXPECT_EQ(AP.Transfers, 0);
    EXPECT_EQ(TrafficEvents, 0);

    // A silent module: the bus tries once (its own TryCount is 0); the access point's retries play no part.
    Module.SetFault(TScriptedModule::TFault::Silent);
    range = 9;
    EXPECT_FALSE(Responder.ReadRaw(5, 0, range));
    EXPECT_EQ(range, 9);
    EXPECT_EQ(Line->Writes.size(), 2u);
    EXPECT_EQ(AP.Transfers, 0);

    // The value read, by contrast, goes through the access point with its retries and traffic reports.
    float value = 4.0f;
    EXPECT_FALSE(Responder.ReadValue(5, 0, value));
    EXPECT_EQ(value, 4.0f);
    EXPECT_EQ(AP.Transfers, 2);
    EXPECT_EQ(TrafficEvents, 2);
    EXPECT_EQ(Line->Writes.size(), 2u);
}

TEST_F(ResponderTest, NothingIsSentForAChannelOutsideTheRegisterSpaceOrWithoutATransport)
{
    float value = 1.0f;
    int32_t range = 1;
    for (int channel : {-1, 255, 1000}) {
        EXPECT_FALSE(Responder.ReadValue(5, channel, value)) << channel;
        EXPECT_FALSE(Responder.ReadRaw(5, channel, range)) << channel;
    }
    EXPECT_EQ(Module.RequestCount(), 0u);

    TModbusResponder unwired(nullptr, nullptr);
    EXPECT_FALSE(unwired.ReadValue(5, 0, value));
    EXPECT_FALSE(unwired.ReadRaw(5, 0, range));
    TCustomResponder base(Bus.get());
    EXPECT_FALSE(base.ReadValue(5, 0, value));
    EXPECT_FALSE(base.ReadRaw(5, 0, range));
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(range, 1);
    EXPECT_EQ(Module.RequestCount(), 0u);
}

}  // namespace
}  // namespace zevo
