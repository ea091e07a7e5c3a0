// Frame layout, checksum, byte orders and the Modbus frames, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/buffer.h"
#include "protocol/general_modbus_channel.h"
#include "protocol/tarkal_module.h"
#include "tests/support/loopback_access_point.h"

using namespace zevo;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes FrameOf(const TBuffer& b) { return Bytes(b.Frame, b.Frame + TBuffer::FrameSize); }

Bytes Hex(const std::string& text)
{
    Bytes out;
    for (size_t i = 0; i + 1 < text.size() + 1; i += 3) out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace

TEST(Crc16, StandardCheckValueAndEmptyRange)
{
    const char* digits = "123456789";
    // CRC-16/MODBUS of "123456789" is 0x4B37; the result comes back byte-swapped so that SetWord
    // puts 37 first on the wire.
    EXPECT_EQ(Crc16(reinterpret_cast<const uint8_t*>(digits), 9), 0x374B);
    EXPECT_EQ(Crc16(nullptr, 0), 0xFFFF);
}

TEST(Crc16, FrameWithItsOwnChecksumGivesZeroAndEveryBitFlipIsCaught)
{
    TBuffer b;
    b.SetAddress(1);
    b.SetPropertyNumber(1);
    b.SetChecksum(Crc16(b.Frame, 9));
    ASSERT_EQ(Crc16(b.Frame, 11), 0);
    for (int bit = 0; bit < 88; ++bit) {
        TBuffer c = b;
        c.Frame[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
        EXPECT_NE(Crc16(c.Frame, 11), 0) << "bit " << bit;
    }
}

TEST(TBuffer, WorkedFrames)
{
    TBuffer b;
    // Read property 1 of object 0 at address 1.
    b.SetAddress(1);
    b.SetOperation(0);
    b.SetObjectNumber(0);
    b.SetPropertyNumber(1);
    b.SetValue(0);
    b.SetChecksum(Crc16(b.Frame, 9));
    EXPECT_EQ(FrameOf(b), Hex("01 00 00 00 01 00 00 00 00 3A A0"));
    // Write 1000 to property 5.
    b.SetOperation(1);
    b.SetPropertyNumber(5);
    b.SetValue(1000);
    b.SetChecksum(Crc16(b.Frame, 9));
    EXPECT_EQ(FrameOf(b), Hex("01 01 00 00 05 00 00 03 E8 0A 12"));
    EXPECT_EQ(b.GetPropertyNumber(), 5);
}

TEST(TBuffer, WordAccessStopsAtTheFrameEnd)
{
    TBuffer b;
    b.SetWord(9, 0xABCD);
    EXPECT_EQ(b.Frame[9], 0xAB);
    EXPECT_EQ(b.Frame[10], 0xCD);
    const Bytes before = FrameOf(b);
    b.SetWord(10, 0x1234);
    b.SetWord(200, 0x1234);
    EXPECT_EQ(FrameOf(b), before);
    EXPECT_EQ(b.GetWord(10), 0);
    EXPECT_EQ(b.GetWord(9), 0xABCD);
}

// The value field of 0x12345678 for each byte order, offset 5 first. Orders that differ only in
// their x10/x01 suffix travel alike.
TEST(TBuffer, ValueByteOrders)
{
    struct Case {
        TByteOrder Order;
        uint8_t Custom;
        const char* Wire;
    };
    const Case cases[] = {
        {TByteOrder::boNAN, 0, "12 34 56 78"},     {TByteOrder::bo3210x10, 0, "12 34 56 78"},
        {TByteOrder::bo3210x01, 0, "12 34 56 78"}, {TByteOrder::bo0123x10, 0, "56 78 12 34"},
        {TByteOrder::bo0123x01, 0, "56 78 12 34"}, {TByteOrder::bo1032x10, 0, "34 12 78 56"},
        {TByteOrder::bo1032x01, 0, "34 12 78 56"}, {TByteOrder::bo2301x10, 0, "78 56 34 12"},
        {TByteOrder::bo2301x01, 0, "78 56 34 12"}, {TByteOrder::boNAN, 1, "56 78 12 34"},
        {TByteOrder::boNAN, 2, "34 12 78 56"},     {TByteOrder::boNAN, 3, "78 56 34 12"},
        {TByteOrder::boNAN, 200, "78 56 34 12"},
        // A byte order overrides the custom conversion.
        {TByteOrder::bo3210x10, 3, "12 34 56 78"},
    };
    for (const Case& c : cases) {
        TBuffer b;
        b.ByteOrder = c.Order;
        b.CustomOrder = c.Custom;
        b.SetValue(0x12345678);
        EXPECT_EQ(Bytes(b.Frame + 5, b.Frame + 9), Hex(c.Wire))
            << "order " << int(c.Order) << " custom " << int(c.Custom);
        EXPECT_EQ(b.GetValue(), 0x12345678) << "order " << int(c.Order) << " custom " << int(c.Custom);
    }
}

TEST(ConvertOrder, EachConversionIsItsOwnInverse)
{
    for (uint8_t code : {0, 1, 2, 3, 255})
        for (uint32_t x : {0x12345678u, 0xDEADBEEFu, 0u, 0xFFu})
            EXPECT_EQ(ConvertOrder(code, ConvertOrder(code, x)), x);
    EXPECT_EQ(ConvertOrder(0, 0x12345678u), 0x78563412u);
    EXPECT_EQ(ConvertOrder(1, 0x12345678u), 0x34127856u);
    EXPECT_EQ(ConvertOrder(2, 0x12345678u), 0x56781234u);
}

TEST(TModbusPOD, FirstRegistrationWins)
{
    TTarkalModule module;
    TModbusPOD& map = module.Translator().Map();
    map.AddMapping(2, 0, 7);    // register 2 already maps property 1
    map.AddMapping(200, 0, 1);  // property 1 already has register 2
    uint16_t reg = 0;
    EXPECT_FALSE(map.FindRegister(0, 7, reg));
    ASSERT_TRUE(map.FindRegister(0, 1, reg));
    EXPECT_EQ(reg, 2);
    ASSERT_TRUE(map.FindRegister(0, 160, reg));
    EXPECT_EQ(reg, 160);
    ASSERT_TRUE(map.FindRegister(0, 102, reg));
    EXPECT_EQ(reg, 36);
    EXPECT_EQ(map.Rows().size(), 12u);
}

// The Modbus requests the translator puts on the line and how it takes the replies back.
class ModbusTranslation : public ::testing::Test {
protected:
    test::TScriptedModule Device;
    test::TLoopbackAccessPoint AP{Device, true};
    TTarkalModule Module;
    void SetUp() override
    {
        Module.AP = &AP;
        Module.TransferProtocol = TTransferProtocol::tpModbus;
    }
};

TEST_F(ModbusTranslation, ReadAndWriteFrames)
{
    Device.SetValue(0, 160, 0x11223344);
    int32_t value = 0;
    ASSERT_TRUE(Module.ReadInteger(160, 0, value));
    EXPECT_EQ(value, 0x11223344);
    // addr 1, fn 3, register 0x00A0, two registers, CRC low first.
    EXPECT_EQ(AP.Sent.back(), Hex("01 03 00 A0 00 02 C4 29"));

    ASSERT_TRUE(Module.WriteInteger(5, 0, 1000));
    // fn 16 at register 8, two registers, 4 bytes, value most significant byte first.
    Bytes expected = Hex("01 10 00 08 00 02 04 00 00 03 E8 00 00");
    PutCrc16(expected.data(), 11);
    EXPECT_EQ(AP.Sent.back(), expected);
    EXPECT_EQ(Device.Value(0, 5), 1000);
}

TEST_F(ModbusTranslation, FloatTravelsInTheRegisterPair)
{
    Device.SetValue(0, 1, static_cast<int32_t>(0x41480000));  // 12.5f
    float f = 0;
    ASSERT_TRUE(Module.ReadFloat(1, 0, f));
    EXPECT_FLOAT_EQ(f, 12.5f);
}

TEST_F(ModbusTranslation, UnmappedPropertyFailsWithoutSending)
{
    int32_t value = 7;
    EXPECT_FALSE(Module.ReadInteger(4, 0, value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(Module.WriteInteger(1, 3, 1));
    EXPECT_EQ(AP.Transfers, 0);
}

TEST_F(ModbusTranslation, FailedRepliesFail)
{
    int32_t value = 0;
    // An exception reply is 5 bytes, never the 9 expected.
    Device.SetFault(test::TScriptedModule::TFault::ModbusException);
    EXPECT_FALSE(Module.ReadInteger(0, 0, value));
    EXPECT_FALSE(Module.WriteInteger(5, 0, 1));
    // A full-length reply with a function other than 3 (an exception code in the same place).
    Device.SetFault(test::TScriptedModule::TFault::WrongFunction);
    EXPECT_FALSE(Module.ReadInteger(0, 0, value));
    Device.SetFault(test::TScriptedModule::TFault::BadCrc);
    EXPECT_FALSE(Module.ReadInteger(0, 0, value));
    EXPECT_FALSE(Module.WriteInteger(5, 0, 1));
    Device.SetFault(test::TScriptedModule::TFault::None);
    EXPECT_TRUE(Module.ReadInteger(0, 0, value));
}

TEST(TModbusToTarkal, AcceptReplyRecomputesTheTarkalChecksum)
{
    TTarkalModule module;
    TModbusToTarkal& t = module.Translator();
    const Bytes reply = [] {
        Bytes r = Hex("01 03 04 DE AD BE EF 00 00");
        PutCrc16(r.data(), 7);
        return r;
    }();
    std::memcpy(t.Buffer(), reply.data(), reply.size());
    ASSERT_TRUE(t.AcceptReply());
    EXPECT_EQ(Bytes(module.Buffer().Frame + 5, module.Buffer().Frame + 9), Hex("DE AD BE EF"));
    EXPECT_TRUE(module.Buffer().ChecksumOk());
    // Exception function codes are refused whatever follows.
    for (uint8_t fn : {0x83, 0x90, 0x04}) {
        t.Buffer()[1] = fn;
        EXPECT_FALSE(t.AcceptReply()) << int(fn);
    }
}

// The bus hands over as many bytes as the request expects, whatever came: a reply of the other
// function whose CRC holds over its own bytes is still no answer, and must not pass for one.
TEST(TModbusToTarkal, ReplyOfTheOtherFunctionIsRefused)
{
    struct TCase {
        const char* Name;
        uint8_t Operation;     // of the Tarkal request: 0 read (function 3), 1 write (function 16)
        size_t ReplyLength;    // what the request expects
        Bytes Reply;           // what lies in the buffer afterwards, its CRC put at CrcAt
        size_t CrcAt;
    };
    const TCase cases[] = {
        // A write's acknowledgement (8 bytes) and one byte more, in place of the read's 9.
        {"read answered by a write acknowledgement", 0, 9, Hex("01 10 00 02 00 02 00 00 00"), 6},
        // A read reply where the write's 8 bytes are expected: its ninth byte is what the buffer
        // kept from the request, here as if it happened to be the CRC's.
        {"write answered by a read reply", 1, 8, Hex("01 03 04 DE AD BE EF 00 00"), 7},
    };
    for (const TCase& c : cases) {
        TTarkalModule module;
        TModbusToTarkal& t = module.Translator();
        module.Buffer().SetOperation(c.Operation);
        module.Buffer().SetObjectNumber(0);
        module.Buffer().SetPropertyNumber(1);
        module.Buffer().SetChecksum(Crc16(module.Buffer().Frame, 9));
        const Bytes request = FrameOf(module.Buffer());
        uint8_t requestLength = 0, replyLength = 0;
        ASSERT_TRUE(t.BuildRequest(requestLength, replyLength)) << c.Name;
        ASSERT_EQ(replyLength, c.ReplyLength) << c.Name;
        Bytes reply = c.Reply;
        PutCrc16(reply.data(), c.CrcAt);
        std::memcpy(t.Buffer(), reply.data(), reply.size());
        EXPECT_FALSE(t.AcceptReply()) << c.Name;
        EXPECT_EQ(FrameOf(module.Buffer()), request) << c.Name;
    }
}

// The same through a read: no value at all rather than a zero nobody sent.
TEST_F(ModbusTranslation, ReadAnsweredByAWriteAcknowledgementFails)
{
    struct TAckAP final : TAccessPoint {
        bool Transfer(const uint8_t*, size_t, size_t replyLength, uint8_t* reply) override
        {
            Bytes ack = Hex("01 10 00 02 00 02 00 00 00");
            PutCrc16(ack.data(), 6);
            ack.resize(replyLength);
            std::memcpy(reply, ack.data(), replyLength);
            return true;
        }
        void SetTimeout(int) override {}
        int GetTimeout() override { return 0; }
    } ack;
    Module.AP = &ack;
    int32_t value = 7;
    EXPECT_FALSE(Module.ReadInteger(1, 0, value));
    EXPECT_EQ(value, 0);
}

class GenericChannel : public ::testing::Test {
protected:
    test::TScriptedModule Device;
    test::TLoopbackAccessPoint AP{Device, true};
    TTarkalModule Module;
    TGeneralModbusChannel Channel;
    void SetUp() override
    {
        Module.AP = &AP;
        Module.Address = 1;
        Channel.Module = &Module;
        // Registers 0x1234 0x5678 at register 0 (the pair of object 0, property 0).
        Device.SetValue(0, 0, 0x12345678);
    }
};

TEST_F(GenericChannel, DoubleWordOrderOptions)
{
    const std::pair<uint8_t, uint32_t> cases[] = {
        {0, 0x12345678}, {1, 0x78563412}, {2, 0x56781234}, {3, 0x34127856}, {4, 0}, {9, 0}};
    for (const auto& [option, expected] : cases) {
        Channel.DWordOrder = option;
        ASSERT_TRUE(Channel.ReadRegisters(2));
        EXPECT_TRUE(Channel.HasDWord());
        EXPECT_EQ(Channel.TakeDWord(), expected) << "option " << int(option);
        EXPECT_FALSE(Channel.DataReady());
    }
}

TEST_F(GenericChannel, WordOrderOptions)
{
    const std::tuple<uint8_t, uint16_t, uint16_t> cases[] = {
        {0, 0x1234, 0x5678}, {1, 0x3412, 0x7856}, {2, 0, 0}, {3, 0, 0}};
    for (const auto& [option, first, second] : cases) {
        Channel.WordOrder = option;
        ASSERT_TRUE(Channel.ReadRegisters(2));
        EXPECT_EQ(Channel.TakeWord(), first);
        EXPECT_TRUE(Channel.HasWord());
        EXPECT_EQ(Channel.TakeWord(), second);
        EXPECT_FALSE(Channel.HasWord());
        EXPECT_EQ(Channel.TakeWord(), 0);
    }
}

TEST_F(GenericChannel, WriteNeedsBeginAndNoUnreadData)
{
    EXPECT_FALSE(Channel.AddWord(1));  // no BeginWrite
    ASSERT_TRUE(Channel.ReadRegisters(2));
    Channel.BeginWrite();
    EXPECT_TRUE(Channel.AddWord(1));   // BeginWrite dropped the unread data
    Channel.BeginWrite();
    ASSERT_TRUE(Channel.AddDWord(0xCAFEBABE));
    ASSERT_TRUE(Channel.SendWrite());
    EXPECT_EQ(Device.Value(0, 0), static_cast<int32_t>(0xCAFEBABE));
    Bytes expected = Hex("01 10 00 00 00 02 04 CA FE BA BE 00 00");
    PutCrc16(expected.data(), 11);
    EXPECT_EQ(AP.Sent.back(), expected);
    EXPECT_FALSE(Channel.AddWord(1));  // a sent write must be begun again
}

TEST_F(GenericChannel, FailedReadLeavesStaleLengthAndNoData)
{
    Channel.SetStartRegister(40);  // unmapped: exception reply
    EXPECT_FALSE(Channel.ReadRegisters(2));
    EXPECT_FALSE(Channel.DataReady());
    EXPECT_EQ(Channel.Length(), 4);
    EXPECT_EQ(Channel.TakeWord(), 0);
    EXPECT_EQ(Channel.TakeDWord(), 0u);
    EXPECT_FALSE(Channel.ReadRegisters(126));  // more than one reply can carry
    EXPECT_EQ(AP.Transfers, 2);                // 2 tries for the first read, none for the second
}

TEST_F(GenericChannel, RegisterAddressWrapsAround)
{
    Channel.SetStartRegister(0xFFFF);
    Channel.SetRegisterOffset(2);
    EXPECT_EQ(Channel.RegisterAddress(), 1);
}
