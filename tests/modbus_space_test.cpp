// The Modbus parameter space: layout of the block, typed values over the image, the frames of one
// refresh cycle, the read timer and the 50 ms manager, over a fake serial link.
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/event_loop.h"
#include "protocol/buffer.h"
#include "protocol/modbus_space.h"
#include "tests/support/register_table.h"

using namespace zevo;
using Bytes = std::vector<uint8_t>;

namespace {

// The register table behind a serial link: records every frame, and can stay silent, spoil its
// CRC or swallow half a request.
class TFakeLink final : public TModbusLink {
public:
    // None answers through the register table; Silent records the request and leaves no reply;
    // BadCrc flips the low bit of the reply's last byte, which lies in the trailing CRC; ShortSend
    // reports one byte fewer than it was given and builds no reply.
    enum class TFault { None, Silent, BadCrc, ShortSend };

    test::TRegisterTable Device;
    // A reference into Device, so a test that assigns Link.Registers replaces the very map the
    // fake device serves reads and writes from.
    std::map<uint16_t, uint16_t>& Registers = Device.Registers;
    // Each request as the transport handed it, in order, including those that then failed; tests
    // count these to see how far a cycle got.
    std::vector<Bytes> Sent;
    TFault Fault = TFault::None;

    size_t SendData(const uint8_t* data, size_t count) override
    {
        Sent.emplace_back(data, data + count);
        // Cleared first so a Silent or ShortSend exchange never finds the previous request's reply
        // still waiting to be read.
        FReply.clear();
        if (Fault == TFault::ShortSend) return count - 1;
        if (Fault == TFault::Silent) return count;
        FReply = Device.Handle(data, count);
        // Flipping one bit of the final byte spoils the CRC while keeping the frame length, so
        // only the checksum check can reject it; an empty reply is left alone.
        if (Fault == TFault::BadCrc && !FReply.empty()) FReply.back() ^= 0x01;
        return count;
    }
    size_t ReadData(uint8_t* buffer, size_t count) override
    {
        // Copies at most count bytes from the front of the reply and never consumes them, so a
        // second read would see the same bytes again.
        const size_t n = std::min(count, FReply.size());
        std::copy_n(FReply.begin(), n, buffer);
        return n;
    }

private:
    Bytes FReply;
};

// Grows the frame by two bytes and has PutCrc16 fill them from the bytes before them, so expected
// frames can be written as address, function and payload alone.
Bytes WithCrc(Bytes frame)
{
    frame.resize(frame.size() + 2);
    PutCrc16(frame.data(), frame.size() - 2);
    return frame;
}

class ModbusSpace : public ::testing::Test {
protected:
    // The read timer and the manager's tick run on Timers, so time moves only when a test advances
    // Clock and then calls RunDue.
    TFakeClock Clock;
    TManualTimers Timers{Clock};
    TFakeLink Link;
    TCOMPortTransport Transport;
    TModbusSpace Space{Timers};
    // Declared after Space, so these parameters are destroyed before it; erasing one here is also
    // how a test removes a parameter from the space.
    std::vector<std::unique_ptr<TModbusParameter>> Params;
    // Counts OnAfterRefresh calls; the tests below show it rises only on cycles that Refresh
    // reports as successful.
    int AfterRefresh = 0;

    void SetUp() override
    {
        // Transport forwards frames to Link and the space is bound to Transport, so every Refresh
        // in these tests goes through the fake device.
        Transport.Bus = &Link;
        Space.SetModbusTransport(&Transport);
        Space.OnAfterRefresh = [this] { ++AfterRefresh; };
    }
    // Index, type and byte order are set before SetModbusSpace, and the fixture keeps ownership;
    // the default mbo3210 makes the first image byte most significant.
    TModbusParameter& Add(uint16_t index, TModbusParamType type,
                          TModbusParamByteOrder order = TModbusParamByteOrder::mbo3210)
    {
        auto p = std::make_unique<TModbusParameter>();
        p->SetIndex(index);
        p->SetParamType(type);
        p->ByteOrder = order;
        p->SetModbusSpace(&Space);
        Params.push_back(std::move(p));
        return *Params.back();
    }
    // Lets the read timer fire.
    void ElapseReadInterval()
    {
        // Advancing exactly one ReadInterval is enough for the read timer to be due when RunDue
        // runs.
        Clock.Advance(static_cast<uint64_t>(Space.ReadInterval()));
        Timers.RunDue();
    }
};

}  // namespace

TEST_F(ModbusSpace, ParametersAreLaidOutInIndexOrder)
{
    TModbusParameter& a = Add(6, TModbusParamType::mptSingle);
    TModbusParameter& b = Add(0, TModbusParamType::mptWord);
    TModbusParameter& c = Add(12, TModbusParamType::mptSingle);
    // Base 4096 (0x1000) is the default: b (Index 0, word, one register) comes first, a (Index 6,
    // single, two registers) at 4097, c at 4097 + 2 = 4099; total 1 + 2 + 2 = 5.
    EXPECT_EQ(b.RegisterAddress(), 4096);
    EXPECT_EQ(a.RegisterAddress(), 4097);
    EXPECT_EQ(c.RegisterAddress(), 4099);
    EXPECT_EQ(Space.RegisterTotal(), 5);
    EXPECT_EQ(Space.Params().Items(0), &b);
    EXPECT_EQ(Space.Params().Items(2), &c);
    // Asking past the last parameter returns nullptr.
    EXPECT_EQ(Space.Params().Items(3), nullptr);

    // An equal Index goes after the ones already there; a new Index moves the parameter.
    TModbusParameter& d = Add(6, TModbusParamType::mptWord);
    EXPECT_EQ(Space.Params().Items(2), &d);
    // d lands after a because their Index is equal: offset 1 (b) + 2 (a) = 3.
    EXPECT_EQ(d.RegisterOffset(), 3);
    d.SetIndex(20);
    EXPECT_EQ(Space.Params().Items(3), &d);
    // At Index 20 d follows c: 1 + 2 + 2 = 5 registers before it, so 4096 + 5 = 4101.
    EXPECT_EQ(d.RegisterAddress(), 4101);
    // A type or base change renumbers at once.
    b.SetParamType(TModbusParamType::mptInteger);
    Space.SetBaseAddress(100);
    // b now takes two registers and the base is 100, so a moves to 100 + 2 = 102; total 2 + 2 + 2
    // + 1 = 7.
    EXPECT_EQ(a.RegisterAddress(), 102);
    EXPECT_EQ(Space.RegisterTotal(), 7);

    // A parameter that goes leaves the list and the block closes up.
    Params.erase(Params.begin());  // a
    EXPECT_EQ(Space.Params().Count(), 3u);
    // With a destroyed, c follows b's two registers at 102 and the total drops to 2 + 2 + 1 = 5.
    EXPECT_EQ(c.RegisterAddress(), 102);
    EXPECT_EQ(Space.RegisterTotal(), 5);
}

TEST_F(ModbusSpace, WordValueFollowsTheByteOrder)
{
    TModbusParameter& w = Add(0, TModbusParamType::mptWord, TModbusParamByteOrder::mbo0123);
    Space.Image()[0] = 0x34;
    Space.Image()[1] = 0x12;
    // mbo0123 reads the low byte first, so bytes 34 12 give 0x1234, while mbo3210 takes the first
    // byte as the high one and gives 0x3412.
    EXPECT_EQ(w.Data().WordValue(), 0x1234);
    w.ByteOrder = TModbusParamByteOrder::mbo3210;
    EXPECT_EQ(w.Data().WordValue(), 0x3412);
    w.ByteOrder = TModbusParamByteOrder::mbo2301;
    // For a single register mbo2301 reads the same way as mbo0123.
    EXPECT_EQ(w.Data().WordValue(), 0x1234);

    // The store is the inverse of the read and marks the parameter.
    for (auto order : {TModbusParamByteOrder::mbo3210, TModbusParamByteOrder::mbo0123}) {
        w.ByteOrder = order;
        w.Modified = false;
        w.Data().SetWordValue(0xBEEF);
        // Storing a new value sets Modified, which decides what the refresh cycle writes.
        EXPECT_TRUE(w.Modified);
        EXPECT_EQ(w.Data().WordValue(), 0xBEEF);
    }
    EXPECT_EQ(Space.Image()[0], 0xEF);  // mbo0123: low byte first
    EXPECT_EQ(Space.Image()[1], 0xBE);
}

TEST_F(ModbusSpace, DWordValueFollowsTheByteOrder)
{
    struct TCase {
        TModbusParamByteOrder Order;
        uint32_t Expected;  // image bytes 11 22 33 44
    };
    const TCase cases[] = {
        {TModbusParamByteOrder::mbo3210, 0x11223344},  // first byte most significant
        {TModbusParamByteOrder::mbo0123, 0x33441122},  // bytes of each half exchanged
        {TModbusParamByteOrder::mbo1032, 0x22114433},  // halves exchanged
        {TModbusParamByteOrder::mbo2301, 0x44332211},  // least significant first
    };
    // The word at Index 0 fills register 0, so p's four bytes start at image byte 2, which is
    // where each case copies its pattern.
    Add(0, TModbusParamType::mptWord);
    TModbusParameter& p = Add(1, TModbusParamType::mptInteger);
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Order));
        const uint8_t image[] = {0x11, 0x22, 0x33, 0x44};
        std::copy_n(image, 4, Space.Image() + 2);
        p.ByteOrder = c.Order;
        EXPECT_EQ(p.Data().DWordValue(), c.Expected);
        // IntegerValue reinterprets the same four bytes as signed, so it must match DWordValue
        // cast to int32_t.
        EXPECT_EQ(p.Data().IntegerValue(), static_cast<int32_t>(c.Expected));
        // Each case round-trips 0xA1B2C3D4 under its own order, checking that the store inverts
        // the read; the next case overwrites the image again.
        p.Data().SetDWordValue(0xA1B2C3D4);
        EXPECT_EQ(p.Data().DWordValue(), 0xA1B2C3D4u);
    }
    // The float goes through the same four bytes, here under mbo2301, the order the loop left.
    p.Data().SetFloatValue(-2.5f);
    EXPECT_EQ(p.Data().FloatValue(), -2.5f);
    // Single also spans two registers, so the stored bytes stay in place and ValueText formats
    // them with FloatMask, giving -2.500.
    p.SetParamType(TModbusParamType::mptSingle);
    p.FloatMask = "0.000";
    EXPECT_EQ(p.ValueText(), "-2.500");
}

TEST_F(ModbusSpace, ParameterOutsideASpaceReadsZeroAndStoresNothing)
{
    TModbusParameter loose;
    loose.SetParamType(TModbusParamType::mptInteger);
    // With no space there is no image behind Data(): the store is dropped without setting Modified
    // and the read gives 0.
    loose.Data().SetIntegerValue(7);
    EXPECT_FALSE(loose.Modified);
    EXPECT_EQ(loose.Data().IntegerValue(), 0);
}

TEST_F(ModbusSpace, IdleCycleSendsNothingAndStillReportsSuccess)
{
    TModbusParameter& p = Add(0, TModbusParamType::mptInteger);
    p.Data().SetIntegerValue(0);  // the value already held
    // Storing the value already in the image leaves Modified false.
    EXPECT_FALSE(p.Modified);
    // Nothing modified and the read timer not yet due: the cycle sends no frame but still counts
    // as a success and fires OnAfterRefresh once.
    EXPECT_TRUE(Space.Refresh());
    EXPECT_TRUE(Link.Sent.empty());
    EXPECT_EQ(AfterRefresh, 1);
}

TEST_F(ModbusSpace, SingleWriteSendsEachModifiedParameter)
{
    Space.DeviceAddress = 7;
    TModbusParameter& w = Add(0, TModbusParamType::mptWord);
    // This unchanged word at Index 1 (register 0x1001) is never sent.
    Add(1, TModbusParamType::mptWord);
    TModbusParameter& f = Add(2, TModbusParamType::mptSingle);
    w.Data().SetWordValue(0x0102);
    f.Data().SetFloatValue(1.0f);  // 0x3F800000, first byte most significant

    ASSERT_TRUE(Space.Refresh());
    ASSERT_EQ(Link.Sent.size(), 2u);
    // address 7, function 16, register 0x1000, 1 register, 2 bytes, the value
    EXPECT_EQ(Link.Sent[0], WithCrc({7, 16, 0x10, 0x00, 0, 1, 2, 0x01, 0x02}));
    // f sits at 0x1002 because the word at Index 1 holds 0x1001: two registers, four bytes, 1.0f
    // as 3F 80 00 00.
    EXPECT_EQ(Link.Sent[1], WithCrc({7, 16, 0x10, 0x02, 0, 2, 4, 0x3F, 0x80, 0x00, 0x00}));
    // A successful write clears Modified on each parameter it sent.
    EXPECT_FALSE(w.Modified);
    EXPECT_FALSE(f.Modified);
    EXPECT_EQ(Link.Registers[0x1003], 0x0000);
    // The device now holds 1.0f as registers 0x3F80 then 0x0000.
    EXPECT_EQ(Link.Registers[0x1002], 0x3F80);

    // WriteIAC writes every parameter, changed or not.
    Link.Sent.clear();
    Space.WriteIAC = true;
    ASSERT_TRUE(Space.Refresh());
    // The read timer has not fired, so the three frames are one write per parameter and no read.
    EXPECT_EQ(Link.Sent.size(), 3u);
}

TEST_F(ModbusSpace, BlockWriteSendsTheWholeImageOnce)
{
    Space.SingleWriteMode = false;
    TModbusParameter& a = Add(0, TModbusParamType::mptWord);
    TModbusParameter& b = Add(1, TModbusParamType::mptInteger);
    b.Data().SetIntegerValue(0x01020304);
    ASSERT_TRUE(Space.Refresh());
    ASSERT_EQ(Link.Sent.size(), 1u);
    // One function-16 frame from 0x1000 for 3 registers (word 1 + integer 2) and 6 bytes: the
    // untouched word's 00 00, then 0x01020304 first byte most significant.
    EXPECT_EQ(Link.Sent[0], WithCrc({1, 16, 0x10, 0x00, 0, 3, 6, 0, 0, 0x01, 0x02, 0x03, 0x04}));
    // The block write clears Modified on every parameter, including a, which was never changed.
    EXPECT_FALSE(a.Modified);
    EXPECT_FALSE(b.Modified);
}

TEST_F(ModbusSpace, ReadsOnlyWhenTheReadTimerFired)
{
    TModbusParameter& a = Add(0, TModbusParamType::mptWord);
    TModbusParameter& b = Add(1, TModbusParamType::mptInteger);
    // 0x1001 and 0x1002 form b's two registers; under mbo3210 they read back as 0x11223344.
    Link.Registers = {{0x1000, 0xABCD}, {0x1001, 0x1122}, {0x1002, 0x3344}};

    EXPECT_TRUE(Space.Refresh());
    // The read timer has not fired yet, so the first cycle neither reads nor writes.
    EXPECT_TRUE(Link.Sent.empty());
    ElapseReadInterval();
    EXPECT_TRUE(Space.ReadDue());
    ASSERT_TRUE(Space.Refresh());
    ASSERT_EQ(Link.Sent.size(), 1u);
    // One function-3 request for the whole block: start 0x1000, count 3.
    EXPECT_EQ(Link.Sent[0], WithCrc({1, 3, 0x10, 0x00, 0, 3}));
    EXPECT_EQ(a.Data().WordValue(), 0xABCD);
    EXPECT_EQ(b.Data().DWordValue(), 0x11223344u);
    // A completed read clears ReadDue.
    EXPECT_FALSE(Space.ReadDue());

    // The timer was restarted by the read: nothing until it fires again.
    EXPECT_TRUE(Space.Refresh());
    EXPECT_EQ(Link.Sent.size(), 1u);
    ElapseReadInterval();
    EXPECT_TRUE(Space.Refresh());
    EXPECT_EQ(Link.Sent.size(), 2u);

    // RefreshIAC reads on every cycle.
    Space.RefreshIAC = true;
    EXPECT_TRUE(Space.Refresh());
    EXPECT_TRUE(Space.Refresh());
    // Each of the two cycles read once: 2 + 2 = 4 frames.
    EXPECT_EQ(Link.Sent.size(), 4u);
    // All six Refresh calls in this test succeeded, idle ones included.
    EXPECT_EQ(AfterRefresh, 6);
}

TEST_F(ModbusSpace, SingleReadAsksTwoRegistersPerReadableParameter)
{
    Space.SingleReadMode = true;
    Space.RefreshIAC = true;
    TModbusParameter& w = Add(0, TModbusParamType::mptWord);
    TModbusParameter& hidden = Add(1, TModbusParamType::mptWord);
    // A write-only parameter gets no request of its own.
    hidden.Access = TModbusParamAccess::mpaWriteOnly;
    TModbusParameter& i = Add(2, TModbusParamType::mptInteger);
    Link.Registers = {{0x1000, 0x0102}, {0x1001, 0x0304}, {0x1002, 0x0506}, {0x1003, 0x0708}};

    ASSERT_TRUE(Space.Refresh());
    // Every readable parameter asks for two registers at its own address, whatever its size:
    // 0x1000 for w and 0x1002 for i.
    ASSERT_EQ(Link.Sent.size(), 2u);
    EXPECT_EQ(Link.Sent[0], WithCrc({1, 3, 0x10, 0x00, 0, 2}));
    EXPECT_EQ(Link.Sent[1], WithCrc({1, 3, 0x10, 0x02, 0, 2}));
    EXPECT_EQ(w.Data().WordValue(), 0x0102);
    EXPECT_EQ(i.Data().DWordValue(), 0x05060708u);
    // The word's two-register read carried the next register along.
    EXPECT_EQ(hidden.Data().WordValue(), 0x0304);
}

TEST_F(ModbusSpace, FailureEndsTheCycleAndKeepsTheRestModified)
{
    Space.RefreshIAC = true;
    TModbusParameter& a = Add(0, TModbusParamType::mptWord);
    TModbusParameter& b = Add(1, TModbusParamType::mptWord);
    a.Data().SetWordValue(1);
    b.Data().SetWordValue(2);

    // Each fault fails the first write, a's, and the cycle stops there.
    for (auto fault : {TFakeLink::TFault::Silent, TFakeLink::TFault::BadCrc, TFakeLink::TFault::ShortSend}) {
        SCOPED_TRACE(static_cast<int>(fault));
        Link.Fault = fault;
        Link.Sent.clear();
        EXPECT_FALSE(Space.Refresh());
        EXPECT_EQ(Link.Sent.size(), 1u);  // no further write and no read
        // a stays Modified although its frame went out, because the exchange failed.
        EXPECT_TRUE(a.Modified);
        EXPECT_TRUE(b.Modified);
    }
    // A failed cycle never calls OnAfterRefresh.
    EXPECT_EQ(AfterRefresh, 0);

    // The next good cycle writes both and reads.
    Link.Fault = TFakeLink::TFault::None;
    Link.Sent.clear();
    EXPECT_TRUE(Space.Refresh());
    // Two writes and, with RefreshIAC, one read.
    EXPECT_EQ(Link.Sent.size(), 3u);
    EXPECT_EQ(AfterRefresh, 1);

    // A failed read fails the cycle too.
    Link.Fault = TFakeLink::TFault::BadCrc;
    // Nothing is modified now, so the only exchange is the read, and its spoiled CRC fails the
    // cycle.
    EXPECT_FALSE(Space.Refresh());
    EXPECT_EQ(AfterRefresh, 1);
}

TEST_F(ModbusSpace, SkippedWhenDisabledSlaveOrWithoutTransport)
{
    Space.RefreshIAC = true;
    Add(0, TModbusParamType::mptWord);
    Space.Enabled = false;
    EXPECT_FALSE(Space.Refresh());
    Space.Enabled = true;
    Space.IsSlave = true;
    EXPECT_FALSE(Space.Refresh());
    Space.IsSlave = false;
    Space.SetModbusTransport(nullptr);
    EXPECT_FALSE(Space.Refresh());
    // Each of the three conditions makes Refresh return false without sending a frame.
    EXPECT_TRUE(Link.Sent.empty());
    EXPECT_EQ(AfterRefresh, 0);

    // The base transport reaches nothing.
    TModbusTransport none;
    Space.SetModbusTransport(&none);
    // Binding a transport sets its Space back to this space.
    EXPECT_EQ(none.Space(), &Space);
    EXPECT_FALSE(Space.Refresh());
}

TEST_F(ModbusSpace, BlockOutsideTheModbusLimitsIsNeverSent)
{
    Space.RefreshIAC = true;
    Space.SingleWriteMode = false;
    // No registers: nothing to ask for, and the cycle still succeeds.
    EXPECT_TRUE(Space.Refresh());
    EXPECT_TRUE(Link.Sent.empty());

    // 126 registers are more than function 3 carries, 124 more than function 16 carries.
    for (uint16_t i = 0; i < 63; ++i) Add(i, TModbusParamType::mptInteger);
    EXPECT_EQ(Space.RegisterTotal(), 126);
    // 126 registers: the read is refused and nothing is sent.
    EXPECT_FALSE(Space.Refresh());
    Params.back()->SetParamType(TModbusParamType::mptWord);
    // Changing the last parameter to a word leaves 125 registers, and the block read goes out.
    EXPECT_TRUE(Space.Refresh());
    Params.back()->Data().SetWordValue(5);
    // The change makes a 125-register block write, which fails without sending, and the cycle ends
    // before its read.
    EXPECT_FALSE(Space.Refresh());
    ASSERT_EQ(Link.Sent.size(), 1u);
    // Byte 5 is the low byte of the quantity field in the one read that was sent.
    EXPECT_EQ(Link.Sent[0][5], 125);
}

TEST_F(ModbusSpace, OnRequestSeesRequestThenReply)
{
    Space.RefreshIAC = true;
    Add(0, TModbusParamType::mptInteger);
    std::vector<std::pair<bool, Bytes>> seen;
    // out is true for the request leaving and false for the reply coming back.
    Transport.OnRequest = [&](bool out, TRequest& r) { seen.emplace_back(out, Bytes(r.Data, r.Data + r.Length)); };
    ASSERT_TRUE(Space.Refresh());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].first);
    EXPECT_EQ(seen[0].second, WithCrc({1, 3, 0x10, 0x00, 0, 2}));
    EXPECT_FALSE(seen[1].first);
    // The reply: address 1, function 3, byte count 4, and the integer's four zero bytes.
    EXPECT_EQ(seen[1].second, WithCrc({1, 3, 4, 0, 0, 0, 0}));

    Link.Fault = TFakeLink::TFault::Silent;
    EXPECT_FALSE(Space.Refresh());
    EXPECT_EQ(seen.size(), 3u);  // no reply side for a failed transfer
}

TEST_F(ModbusSpace, TransportAndManagerGoingAwayLeaveNoDanglingReference)
{
    auto transport = std::make_unique<TCOMPortTransport>();
    transport->Bus = &Link;
    TModbusSpace other{Timers};
    Space.SetModbusTransport(transport.get());
    other.SetModbusTransport(transport.get());
    // Destroying the transport clears it from every space bound to it, here two.
    transport.reset();
    EXPECT_EQ(Space.ModbusTransport(), nullptr);
    EXPECT_EQ(other.ModbusTransport(), nullptr);

    auto manager = std::make_unique<TModbusSpaceManager>(Timers);
    Space.SetModbusSpaceManager(manager.get());
    // Destroying the manager likewise clears the space's pointer to it.
    manager.reset();
    EXPECT_EQ(Space.ModbusSpaceManager(), nullptr);
}

TEST(ModbusSpaceManager, RefreshesEveryRegisteredSpaceEachTick)
{
    TFakeClock clock;
    TManualTimers timers{clock};
    TFakeLink link;
    TCOMPortTransport transport;
    transport.Bus = &link;
    TModbusSpaceManager manager{timers};
    TModbusSpace first{timers}, second{timers}, late{timers};
    std::vector<int> order;
    // All three share one transport and log their number on each successful refresh, which records
    // the order the spaces are visited in.
    for (auto [space, n] : {std::pair{&first, 1}, std::pair{&second, 2}, std::pair{&late, 3}}) {
        space->RefreshIAC = true;
        space->SetModbusTransport(&transport);
        space->OnAfterRefresh = [&order, n = n] { order.push_back(n); };
    }
    first.DeviceAddress = 1;
    second.DeviceAddress = 2;
    // Setting the manager on a space registers it, as Register does for second; registering the
    // same space again is refused.
    first.SetModbusSpaceManager(&manager);
    EXPECT_TRUE(manager.Register(&second));
    EXPECT_FALSE(manager.Register(&second));
    EXPECT_EQ(second.ModbusSpaceManager(), &manager);

    // p is declared after first, so it is destroyed first; base 200 and the integer type give
    // first one two-register block at 200.
    TModbusParameter p;
    p.SetModbusSpace(&first);
    first.SetBaseAddress(200);
    p.SetParamType(TModbusParamType::mptInteger);
    manager.SetRunning(true);
    // While the manager runs, a new space can't join: late keeps no manager and the count stays 2.
    late.SetModbusSpaceManager(&manager);
    EXPECT_EQ(late.ModbusSpaceManager(), nullptr);
    EXPECT_EQ(manager.Count(), 2u);

    clock.Advance(49);
    timers.RunDue();
    // 49 ms is short of the first 50 ms tick.
    EXPECT_TRUE(order.empty());
    clock.Advance(1);
    timers.RunDue();
    // At 50 ms each registered space refreshes once, in registration order.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    ASSERT_EQ(link.Sent.size(), 1u);  // the second space has no registers to read
    // Register 200 is 0x00C8, hence the bytes 0, 200.
    EXPECT_EQ(link.Sent[0], WithCrc({1, 3, 0, 200, 0, 2}));
    clock.Advance(100);
    timers.RunDue();
    // Another 100 ms is two more ticks, each refreshing both spaces: 2 + 2 + 2 = 6.
    EXPECT_EQ(order.size(), 6u);

    manager.SetRunning(false);
    clock.Advance(100);
    timers.RunDue();
    // Stopped, the manager ticks no more.
    EXPECT_EQ(order.size(), 6u);
    // Once stopped, registration is accepted again.
    EXPECT_TRUE(manager.Register(&late));
}
