// A reply belongs to its request: the reply rules frame by frame, and the master against a module
// that answers late (its reply arrives while the next request waits), answers another request, or
// answers with a damaged frame, on an in-memory line with a fake clock.
#include <gtest/gtest.h>
#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "devices/brevis_module.h"
#include "devices/custom_brevis_channel.h"
#include "devices/discrete_channels.h"
#include "platform/memory_serial_port.h"
#include "protocol/buffer.h"
#include "protocol/reply_rules.h"
#include "protocol/tarkal_module.h"
#include "registry/package_container.h"
#include "tests/support/scripted_module.h"
#include "transport/com_port_access_point.h"
#include "transport/power_rs_bus.h"

using namespace zevo;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes WithCrc(Bytes frame)
{
    frame.resize(frame.size() + 2);
    PutCrc16(frame.data(), frame.size() - 2);
    return frame;
}

// Tarkal frame without its checksum: address, operation, object, property (2), value (4).
Bytes Tarkal(uint8_t address, uint8_t operation, uint8_t object, uint16_t property, uint32_t value = 0)
{
    return WithCrc({address, operation, object, static_cast<uint8_t>(property >> 8), static_cast<uint8_t>(property),
                    static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                    static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

}  // namespace

// ---------------------------------------------------------------- the rules

TEST(ReplyRules, TarkalReplyMustEchoAddressOperationObjectAndProperty)
{
    const Bytes request = Tarkal(1, 0, 2, 0x0103);
    const TTarkalReplyRule rule(request.data());
    Bytes damaged = Tarkal(1, 0, 2, 0x0103, 42);
    damaged[6] ^= 0x10;
    struct Case {
        const char* What;
        Bytes Frame;
        TReplyFault Fault;
    };
    const Case cases[] = {
        {"the answer, value changed", Tarkal(1, 0, 2, 0x0103, 42), TReplyFault::rfNone},
        {"one bit flipped", damaged, TReplyFault::rfChecksum},
        {"another module", Tarkal(5, 0, 2, 0x0103, 42), TReplyFault::rfAddress},
        {"a write's echo", Tarkal(1, 1, 2, 0x0103, 42), TReplyFault::rfOperation},
        {"another object", Tarkal(1, 0, 3, 0x0103, 42), TReplyFault::rfObject},
        {"another property, low byte", Tarkal(1, 0, 2, 0x0100, 42), TReplyFault::rfProperty},
        {"another property, high byte", Tarkal(1, 0, 2, 0x0003, 42), TReplyFault::rfProperty},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rule.FrameLength(c.Frame.data(), 0), 11u) << c.What;
        EXPECT_EQ(rule.Judge(c.Frame.data(), c.Frame.size()), c.Fault) << c.What;
    }
}

TEST(ReplyRules, ModbusReplyIsCheckedAsAStrictMasterChecksIt)
{
    // Read 2 registers at 0x0006 from slave 1: 01 03 00 06 00 02 crc.
    const Bytes read = WithCrc({1, 3, 0, 6, 0, 2});
    // Write 2 registers at 0x00A0: 01 10 00 A0 00 02 04 d0 d1 d2 d3 crc.
    const Bytes write = WithCrc({1, 16, 0, 0xA0, 0, 2, 4, 0, 0, 0, 7});
    const TModbusReplyRule readRule(read.data(), read.size(), 9);
    const TModbusReplyRule writeRule(write.data(), write.size(), 8);
    Bytes damaged = WithCrc({1, 3, 4, 0, 0, 4, 0x11});
    damaged[4] ^= 0x01;
    struct Case {
        const char* What;
        const TModbusReplyRule& Rule;
        Bytes Frame;
        TReplyFault Fault;
    };
    const Case cases[] = {
        {"read answered", readRule, WithCrc({1, 3, 4, 0, 0, 4, 0x11}), TReplyFault::rfNone},
        {"read damaged", readRule, damaged, TReplyFault::rfChecksum},
        {"read answered by slave 2", readRule, WithCrc({2, 3, 4, 0, 0, 4, 0x11}), TReplyFault::rfAddress},
        {"read answered by a write's echo", readRule, WithCrc({1, 16, 0, 6, 0, 2}), TReplyFault::rfFunction},
        {"read answered with one register", readRule, WithCrc({1, 3, 2, 0, 5}), TReplyFault::rfByteCount},
        {"read answered with four registers", readRule, WithCrc({1, 3, 8, 0, 0, 0, 1, 0, 0, 0, 2}),
         TReplyFault::rfByteCount},
        {"read refused", readRule, WithCrc({1, 0x83, 2}), TReplyFault::rfException},
        {"another function refused", readRule, WithCrc({1, 0x90, 2}), TReplyFault::rfFunction},
        {"another slave refused", readRule, WithCrc({3, 0x83, 2}), TReplyFault::rfAddress},
        {"write answered", writeRule, WithCrc({1, 16, 0, 0xA0, 0, 2}), TReplyFault::rfNone},
        {"write echoes another start", writeRule, WithCrc({1, 16, 0, 0xA2, 0, 2}), TReplyFault::rfEcho},
        {"write echoes another quantity", writeRule, WithCrc({1, 16, 0, 0xA0, 0, 4}), TReplyFault::rfEcho},
        {"write answered by a read reply", writeRule, WithCrc({1, 3, 4, 0, 0, 0, 7}), TReplyFault::rfFunction},
        {"write refused", writeRule, WithCrc({1, 0x90, 4}), TReplyFault::rfException},
    };
    for (const Case& c : cases) {
        // The frame's own head tells its length, whichever request is waiting.
        EXPECT_EQ(c.Rule.FrameLength(c.Frame.data(), c.Frame.size()), c.Frame.size()) << c.What;
        EXPECT_EQ(c.Rule.Judge(c.Frame.data(), c.Frame.size()), c.Fault) << c.What;
    }
    // Too few bytes to tell: the function code, then (for a read) the byte count are needed.
    const Bytes head{1, 3, 4};
    EXPECT_EQ(readRule.FrameLength(head.data(), 1), 2u);
    EXPECT_EQ(readRule.FrameLength(head.data(), 2), 3u);
    EXPECT_EQ(readRule.FrameLength(head.data(), 3), 9u);
}

// ---------------------------------------------------------------- the master against a scripted module

namespace {

// A module on the in-memory line: every request the master writes reaches a scripted module, whose
// reply the script may hold back, replace or damage before it goes on the line.
struct TLineModule {
    test::TScriptedModule Module;
    bool Modbus = false;
    uint32_t DelayMs = 5;
    // Changes the reply of request n (0-based); an empty result keeps the module silent.
    std::function<Bytes(int n, Bytes reply)> Script;
    int Requests = 0;

    void Attach(TMemorySerialPort& line)
    {
        line.OnWrite = [this, &line](const Bytes& request) {
            Bytes reply = Modbus ? Module.HandleModbus(request.data(), request.size())
                                 : Module.HandleTarkal(request.data());
            if (Script) reply = Script(Requests, reply);
            ++Requests;
            line.Inject(reply, DelayMs);
        };
    }
};

class MasterOnMemoryLine : public ::testing::TestWithParam<bool> {
protected:
    TFakeClock Clock;
    TMemorySerialPort* Line = nullptr;
    std::unique_ptr<TPowerRsBus> Bus;
    TComPortAccessPoint AP;
    TTarkalModule Module{Clock};
    TLineModule Device;
    TTrafficMonitor Monitor;
    std::unique_ptr<TTrafficCapture> Capture;
    std::vector<TTrafficRow> Rows;

    bool Modbus() const { return GetParam(); }

    void SetUp() override
    {
        auto port = std::make_unique<TMemorySerialPort>(&Clock);
        Line = port.get();
        Bus = std::make_unique<TPowerRsBus>(std::move(port), Clock);
        Bus->SetPortName("/dev/ttyTEST");
        Bus->SetInputTimeout(50);
        AP.SetBus(Bus.get());
        ASSERT_TRUE(AP.Open());
        Module.AP = &AP;
        Module.TransferProtocol = Modbus() ? TTransferProtocol::tpModbus : TTransferProtocol::tpTarkal;
        Device.Modbus = Modbus();
        Device.Module.SetValue(0, 0, 1041);
        Device.Module.SetValue(0, 3, 0x00070201);
        Device.Attach(*Line);
        Capture = std::make_unique<TTrafficCapture>(Monitor, Clock);
        Capture->Attach(AP);
        Capture->SetRecording(true);
        Monitor.OnRowAdded = [this](const TTrafficRow& row, TContainerItem*) { Rows.push_back(row); };
    }
    void TearDown() override { Capture.reset(); }

    int StrayRows() const
    {
        int n = 0;
        for (int i = 0; i < Monitor.Container().Count(); ++i)
            if (Monitor.Container().Items(i)->Direction() == tdStrayReply) ++n;
        return n;
    }
};

}  // namespace

// The module answers 60 ms after each request, the master gives up after 50: every reply arrives
// while the next request waits. Reads of two properties in turn must never hand out the other
// property's value as a success.
TEST_P(MasterOnMemoryLine, LateRepliesAreNeverTakenForTheNextRequest)
{
    Device.DelayMs = 60;
    for (int tries : {1, 2}) {
        SCOPED_TRACE(tries);
        AP.SetTryCount(tries);
        int right = 0;
        int failed = 0;
        for (int i = 0; i < 40; ++i) {
            const uint16_t property = i % 2 == 0 ? 0 : 3;
            const int32_t expected = property == 0 ? 1041 : 0x00070201;
            int32_t value = -1;
            if (Module.ReadInteger(property, 0, value)) {
                EXPECT_EQ(value, expected) << "read " << i << " took another request's reply";
                ++right;
            } else {
                ++failed;
                EXPECT_NE(Module.LastResult().Failure, TExchangeFailure::efNone);
            }
        }
        EXPECT_EQ(right + failed, 40);
        // A Tarkal reply names its request: a late one is dropped while the next request waits, and
        // that request's own reply, as late, still makes it within the silence rule. A Modbus read
        // reply does not: the late one is waited out before the next request; with a second try the
        // first try's late reply answers the second.
        if (!Modbus() || tries > 1) {
            EXPECT_GT(right, 0);
        }
    }
    EXPECT_GT(StrayRows(), 0);
    bool noted = false;
    for (const TTrafficRow& row : Rows) noted = noted || row.Note == "Stray reply";
    EXPECT_TRUE(noted);
}

// The module answers the first request with a frame for another request (another property, another
// module, or for Modbus a write's echo or another register count), then with its real answer.
TEST_P(MasterOnMemoryLine, FrameOfAnotherRequestIsDroppedAndTheWaitGoesOn)
{
    struct Case {
        const char* What;
        Bytes Stray;
        TReplyFault Fault;
    };
    const std::vector<Case> cases =
        Modbus() ? std::vector<Case>{
                       {"a write's echo (value 0 if taken)", WithCrc({1, 16, 0, 6, 0, 2}), TReplyFault::rfFunction},
                       {"another register count", WithCrc({1, 3, 2, 0, 9}), TReplyFault::rfByteCount},
                       {"another slave", WithCrc({2, 3, 4, 0, 0, 0, 9}), TReplyFault::rfAddress},
                   }
                 : std::vector<Case>{
                       {"another property", Tarkal(1, 0, 0, 3, 9), TReplyFault::rfProperty},
                       {"another object", Tarkal(1, 0, 4, 0, 9), TReplyFault::rfObject},
                       {"another module", Tarkal(2, 0, 0, 0, 9), TReplyFault::rfAddress},
                       {"a write's echo", Tarkal(1, 1, 0, 0, 9), TReplyFault::rfOperation},
                   };
    AP.SetTryCount(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The stray frame first, the real answer 20 ms after it.
        Device.Script = [&](int, Bytes reply) {
            Line->Inject(reply, 25);
            return c.Stray;
        };
        const int before = StrayRows();
        int32_t value = -1;
        ASSERT_TRUE(Module.ReadInteger(0, 0, value));
        EXPECT_EQ(value, 1041);
        EXPECT_EQ(StrayRows(), before + 1);
        EXPECT_EQ(Line->Writes.size(), static_cast<size_t>(Device.Requests));

        // Without the real answer the read fails as a stray reply naming what did not match.
        Device.Script = [&](int, Bytes) { return c.Stray; };
        value = -1;
        EXPECT_FALSE(Module.ReadInteger(0, 0, value));
        EXPECT_EQ(value, 0);
        EXPECT_EQ(Module.LastResult().Failure, TExchangeFailure::efStrayReply);
        EXPECT_EQ(Module.LastResult().Fault, c.Fault);
    }
}

// A damaged reply ends the attempt. A read is asked again and succeeds on its second try; a write
// goes out again only when the caller declared it a plain property set.
TEST_P(MasterOnMemoryLine, DamagedReplyIsRetriedOnlyWhereARepeatIsHarmless)
{
    struct Case {
        const char* What;
        bool Write;
        TWriteKind Kind;
        size_t Writes;
        bool Ok;
    };
    const Case cases[] = {
        {"read", false, TWriteKind::wkSet, 2, true},
        {"plain property set", true, TWriteKind::wkSet, 2, true},
        {"write that makes the module act", true, TWriteKind::wkAction, 1, false},
    };
    AP.SetTryCount(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Line->Writes.clear();
        // The first reply has one bit flipped in its value, the next is sound.
        Device.Script = [](int n, Bytes reply) {
            if (n == 0) reply[reply.size() - 4] ^= 0x04;
            return reply;
        };
        Device.Requests = 0;
        bool ok = false;
        if (c.Write) {
            ok = Module.WriteInteger(101, 0, 3, c.Kind);
        } else {
            int32_t value = -1;
            ok = Module.ReadInteger(0, 0, value);
            if (ok) {
                EXPECT_EQ(value, 1041);
            }
        }
        EXPECT_EQ(ok, c.Ok);
        EXPECT_EQ(Line->Writes.size(), c.Writes);
        if (!c.Ok) {
            EXPECT_EQ(Module.LastResult().Failure, TExchangeFailure::efBadChecksum);
        }
    }
}

// A channel's settings are plain sets and go out again after a damaged reply; a command code, or
// switching an output, makes the module act and is sent once.
TEST_P(MasterOnMemoryLine, ChannelSettingsAreRepeatedCommandsAreNot)
{
    if (Modbus()) GTEST_SKIP() << "channel parameters travel in Tarkal";
    TBrevisModule brevis(Clock);
    brevis.SetAP(&AP);
    brevis.SetAddress(Module.Address);
    AP.SetTryCount(2);
    TCustomBrevisChannel analog(brevis, 0, 0);
    TDIChannel input(brevis, 0, 0);
    TDOChannel output(brevis, 0, 0);
    std::string message;
    struct Case {
        const char* What;
        std::function<bool()> Write;
        size_t Writes;
        bool Ok;
    };
    const Case cases[] = {
        {"analog normalizing status, a setting", [&] { return analog.WriteParameters(6).empty(); }, 2, true},
        {"analog command code, an action", [&] { return analog.WriteParameters(12).empty(); }, 1, false},
        {"input time response, a setting", [&] { return input.WriteParameters(7, message); }, 2, true},
        {"output safe mode, a setting", [&] { return output.WriteParameters(0, message); }, 2, true},
        {"output switched, an action", [&] { return output.SetOutputState(1); }, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Line->Writes.clear();
        Device.Requests = 0;
        Device.Script = [](int n, Bytes reply) {
            if (n == 0) reply[reply.size() - 4] ^= 0x04;
            return reply;
        };
        EXPECT_EQ(c.Write(), c.Ok);
        EXPECT_EQ(Line->Writes.size(), c.Writes);
    }
}

// A command run just after another gave up on a module: the other's reply is still on its way when
// this one's first request would go out. Modbus replies do not name their register, so the request
// waits one time-out from the opening of the port and the late reply is dropped as such.
TEST_P(MasterOnMemoryLine, ReplyLeftByTheLineOwnerBeforeUsIsNotTheAnswer)
{
    if (!Modbus()) GTEST_SKIP() << "a Tarkal reply names its request";
    Bus->SetQuietAfterOpen(true);
    // What the module answered to the other program's read of register 3, arriving 1 ms after opening.
    Bytes late = WithCrc({1, 3, 4, 0, 7, 2, 1});
    Line->Inject(late, 1);
    const int before = StrayRows();
    int32_t value = -1;
    ASSERT_TRUE(Module.ReadInteger(0, 0, value));
    EXPECT_EQ(value, 1041);
    EXPECT_EQ(StrayRows(), before + 1);
    // Only the first exchange after opening waits: the next goes out at once.
    const uint64_t start = Clock.TickMs();
    ASSERT_TRUE(Module.ReadInteger(0, 0, value));
    EXPECT_LT(Clock.TickMs() - start, 50u);
}

// A refusal is an answer: it ends the exchange at once, named, without a second try.
TEST_P(MasterOnMemoryLine, ExceptionEndsTheExchangeAtOnce)
{
    if (!Modbus()) GTEST_SKIP() << "Tarkal modules refuse by silence";
    Device.Module.SetFault(test::TScriptedModule::TFault::ModbusException);
    int32_t value = -1;
    EXPECT_FALSE(Module.ReadInteger(0, 0, value));
    EXPECT_EQ(Module.LastResult().Failure, TExchangeFailure::efException);
    EXPECT_EQ(Module.LastResult().ExceptionCode, 4);
    EXPECT_EQ(Line->Writes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Protocols, MasterOnMemoryLine, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Modbus" : "Tarkal"; });
