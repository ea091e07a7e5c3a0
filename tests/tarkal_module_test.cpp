// One property per exchange: the module and channel objects over a scripted module.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "protocol/brevis_channel.h"
#include "protocol/tarkal_module.h"
#include "tests/support/loopback_access_point.h"

using namespace zevo;
using TFault = test::TScriptedModule::TFault;

// A Tarkal module and channel wired to a scripted module through a loopback access point, all
// timed by one fake clock.
class TarkalExchange : public ::testing::Test {
protected:
    TFakeClock Clock;
    test::TScriptedModule Device;
    test::TLoopbackAccessPoint AP{Device, false};
    TTarkalModule Module{Clock};
    TTarkalChannel Channel{Clock};
    void SetUp() override
    {
        // Set in SetUp. The channel reaches the device only through Module, and Module only
        // through AP.
        Module.AP = &AP;
        Channel.Module = &Module;
    }
};

TEST_F(TarkalExchange, ReadAndWriteIntegersAndFloats)
{
    // Device keys are (object, property), while the module's calls take property first:
    // ReadInteger(7, 2, v) reads object 2, property 7.
    Device.SetValue(2, 7, -1234);
    int32_t v = 0;
    ASSERT_TRUE(Module.ReadInteger(7, 2, v));
    EXPECT_EQ(v, -1234);
    ASSERT_TRUE(Module.WriteFloat(9, 2, 12.5f));
    // A float travels as its raw 32-bit pattern.
    EXPECT_EQ(Device.Value(2, 9), std::bit_cast<int32_t>(12.5f));
    float f = 0;
    ASSERT_TRUE(Module.ReadFloat(9, 2, f));
    EXPECT_EQ(f, 12.5f);
}

TEST_F(TarkalExchange, NanReadsAsZeroInfinityPassesUntouchedOnFailure)
{
    float f = 5;
    // A NaN pattern reads as 0, infinity passes through, and a failed read leaves the output as it
    // was.
    Device.SetValue(0, 1, 0x7FC00000);  // quiet NaN
    ASSERT_TRUE(Module.ReadFloat(1, 0, f));
    EXPECT_EQ(f, 0.0f);
    Device.SetValue(0, 1, std::bit_cast<int32_t>(std::numeric_limits<float>::infinity()));
    ASSERT_TRUE(Module.ReadFloat(1, 0, f));
    EXPECT_TRUE(std::isinf(f));
    f = 5;
    Device.SetFault(TFault::Silent);
    EXPECT_FALSE(Module.ReadFloat(1, 0, f));
    EXPECT_EQ(f, 5.0f);
}

TEST_F(TarkalExchange, BadChecksumFailsAndReadDeliversZero)
{
    Device.SetValue(0, 1, 99);
    Device.SetFault(TFault::BadCrc);
    int32_t v = 7;
    EXPECT_FALSE(Module.ReadInteger(1, 0, v));
    // A failed integer read sets the output to 0, unlike the failed float read above, which keeps
    // 5.
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(Module.WriteInteger(1, 0, 5));
}

TEST_F(TarkalExchange, AnyIntactReplyIsTakenEvenFromAnotherModule)
{
    // With answer-all on, the module at 9 echoes the request to address 1 with the value filled
    // in, so the reply still looks addressed to 1 and is accepted.
    Device.SetAddress(9);
    Device.SetAnswerAll(true);  // answers our address 1 with its own frame contents
    Device.SetValue(0, 1, 42);
    int32_t v = 0;
    EXPECT_TRUE(Module.ReadInteger(1, 0, v));
    EXPECT_EQ(v, 42);
}

TEST_F(TarkalExchange, AdLinkFailsAtOnceAndSendsNothing)
{
    // Both AdLink settings fail before any transfer, so AP.Transfers stays 0.
    for (TTransferProtocol p : {TTransferProtocol::tpAdLink, TTransferProtocol::tpAdLinkCheckSum}) {
        Module.TransferProtocol = p;
        int32_t v = 0;
        EXPECT_FALSE(Module.ReadInteger(0, 0, v));
        EXPECT_FALSE(Module.WriteInteger(0, 0, 1));
    }
    EXPECT_EQ(AP.Transfers, 0);
}

TEST_F(TarkalExchange, ChannelReadTurnsCardinalIntoIntegerOnlyOnSuccess)
{
    Device.SetValue(0, 1, 1262);
    Device.SetFault(TFault::Silent);
    // A failed read keeps dtCardinal; a successful one switches it to dtInteger.
    EXPECT_FALSE(Channel.ReadProperty(1, TBrevisDataType::dtCardinal));
    EXPECT_FALSE(Channel.Valid);
    EXPECT_EQ(Channel.DataType, TBrevisDataType::dtCardinal);
    Device.SetFault(TFault::None);
    EXPECT_TRUE(Channel.ReadProperty(1, TBrevisDataType::dtCardinal));
    EXPECT_EQ(Channel.DataType, TBrevisDataType::dtInteger);
    EXPECT_EQ(Channel.GetAsInteger(), 1262);
    EXPECT_EQ(Channel.GetValueText(), "1262");
}

TEST_F(TarkalExchange, ChannelWritesWordTextsAsTheirLow32Bits)
{
    Channel.ChannelDirection = TChannelDirection::cdOutput;
    Channel.PropertyNumber = 3;
    Channel.DataType = TBrevisDataType::dtWord;
    // 4294967295 is 2^32 - 1, all 32 bits set, which is stored as int32 -1.
    Channel.SetValueText("4294967295");
    Channel.Execute();
    ASSERT_TRUE(Channel.Valid);
    EXPECT_EQ(Device.Value(0, 3), -1);
    Channel.SetValueText("not a number");
    EXPECT_THROW(Channel.Execute(), TConversionError);
}

TEST_F(TarkalExchange, FloatTextsUseThePointAndDropTrailingZeros)
{
    const std::pair<float, const char*> cases[] = {
        {12.5f, "12.5"}, {100.0f, "100"}, {-0.25f, "-0.25"}, {0.0f, "0"}, {0.1f, "0.1"}};
    for (const auto& [value, text] : cases) {
        Channel.SetAsFloat(value);
        EXPECT_EQ(Channel.GetValueText(), text);
        EXPECT_EQ(Channel.DataType, TBrevisDataType::dtSingle);
        EXPECT_DOUBLE_EQ(Channel.GetAsFloat(), std::stod(text));
    }
    Channel.SetAsFloat(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Channel.GetValueText(), "0");
}

TEST_F(TarkalExchange, ValueTextRules)
{
    Channel.SetValueText("17");
    // Empty text leaves the earlier value in place.
    Channel.SetValueText("");
    EXPECT_EQ(Channel.GetValueText(), "17");
    Channel.SetAsBoolean(true);
    EXPECT_TRUE(Channel.GetAsBoolean());
    EXPECT_EQ(Channel.GetValueText(), "1");
    Channel.SetValueText("1.5");
    // A fraction cannot convert to an integer and throws, while a non-number reads as float 0.
    EXPECT_THROW(Channel.GetAsInteger(), TConversionError);
    Channel.SetValueText("abc");
    EXPECT_EQ(Channel.GetAsFloat(), 0.0);
}

TEST_F(TarkalExchange, ExchangesAreAtLeastThreeMillisecondsApart)
{
    std::vector<uint64_t> ticks;
    AP.OnTraffic = [&](const uint8_t*, uint16_t, uint8_t direction) {
        // Only requests are timestamped, and the gaps are measured on the fake clock.
        if (direction == tdRequest) ticks.push_back(Clock.TickMs());
    };
    for (int i = 0; i < 3; ++i) Channel.ReadProperty(1, TBrevisDataType::dtInteger);
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_GE(ticks[1] - ticks[0], TTarkalChannel::PacingMs);
    EXPECT_GE(ticks[2] - ticks[1], TTarkalChannel::PacingMs);
    EXPECT_EQ(Channel.LastExchangeTime, Clock.Now());
}
