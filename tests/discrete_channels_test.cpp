// Discrete inputs and outputs, DIO managers and line-integrity controllers over a module that
// answers from a property table: the frames each operation sends, its failure texts and flags.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "devices/brevis_module.h"
#include "devices/discrete_channels.h"
#include "devices/integrity_controllers.h"
#include "tests/support/property_device.h"

using namespace zevo;
using TOp = test::TPropertyDevice::TOp;
using TExchange = test::TPropertyDevice::TExchange;

namespace {

// A module on a fake clock whose line is the property device.
struct TRig {
    // The clock is declared before Module because Module is built from it, and members are
    // constructed in declaration order, so this order must be kept.
    TFakeClock Clock;
    test::TPropertyDevice Device;
    TBrevisModule Module{Clock};
    // Points the module at the property device, so every channel built over Module afterwards
    // exchanges through Device and shows up in Device.Log.
    TRig() { Module.SetAP(&Device); }

    // Keeps only the property number of each logged exchange, reads and writes alike, in order; a
    // read of 9 followed by a write of 7 gives {9, 7}.
    std::vector<uint16_t> Properties() const
    {
        std::vector<uint16_t> out;
        for (const TExchange& e : Device.Log) out.push_back(e.Property);
        return out;
    }
};

// Reinterprets the float's bit pattern as an int32 rather than converting it numerically, because
// the property device stores floats as raw 32-bit words; Bits(2.5f) is the IEEE pattern of 2.5,
// not 2.
int32_t Bits(float value) { return std::bit_cast<int32_t>(value); }
// Expected log entries; a read is built with value 0, so comparing a logged read against R(...)
// also checks that reads are logged with value 0.
TExchange W(uint8_t object, uint16_t property, int32_t value) { return {TOp::Write, object, property, value}; }
TExchange R(uint8_t object, uint16_t property) { return {TOp::Read, object, property, 0}; }

}  // namespace

// ---- TDIChannel ----

class DIChannel : public ::testing::Test {
protected:
    static constexpr uint8_t Object = 3;
    TRig Rig;
    TDIChannel Channel{Rig.Module, Object, 2};
    std::string Message;

    // Gives every property the DI channel reads its own distinct value, so a getter that returns
    // the wrong parameter fails its check; property 11 is a single word checked both as a float
    // and as an integer.
    void LoadModule()
    {
        auto& d = Rig.Device;
        d.Set(Object, 9, 4);              // hardware range
        d.Set(Object, 10, 250);           // time response
        d.Set(Object, 11, Bits(2.5f));    // threshold, read both as float and as integer
        d.Set(Object, 3, Bits(12.5f));    // true level
        d.Set(Object, 2, Bits(-0.75f));   // break-line level
        d.Set(Object, 8, 7);              // break-line control, any nonzero is on
        d.Set(Object, 6, Bits(23.25f));   // temperature
        d.Set(Object, 12, 5);             // hardware channel number
        d.Set(Object, 5, Bits(1000.0f));  // divisor
    }
};

TEST_F(DIChannel, ReadAllFollowsTheTableOrderAndFillsTheCache)
{
    LoadModule();
    // Read-all goes by its own fixed order, not by selector number; the failure table below maps
    // selector 0 to property 9, 7 to 10, 8 and 10 to 11, 1 to 3, 2 to 2, 3 to 8, 4 to 6, 9 to 12
    // and 6 to 5.
    EXPECT_TRUE(Channel.ReadParameters(TDIChannel::AllParameters, Message));
    EXPECT_EQ(Message, "");
    EXPECT_TRUE(Rig.Module.ExchangeOk);
    // Reads do not set Modified.
    EXPECT_FALSE(Rig.Module.Modified);
    // Property 11 appears twice because the float threshold and the integer threshold are two
    // reads of the same word.
    EXPECT_EQ(Rig.Properties(), (std::vector<uint16_t>{9, 10, 11, 11, 3, 2, 8, 6, 12, 5}));
    for (const TExchange& e : Rig.Device.Log) EXPECT_EQ(e, R(Object, e.Property));
    EXPECT_EQ(Channel.HardwareRange(), 4);
    EXPECT_EQ(Channel.TimeResponse(), 250);
    EXPECT_EQ(Channel.ThresholdFloat(), 2.5f);
    EXPECT_EQ(Channel.ThresholdInt(), Bits(2.5f));
    EXPECT_EQ(Channel.TrueLevel(), 12.5f);
    EXPECT_EQ(Channel.BreakLineLevel(), -0.75f);
    // Property 8 holds 7, and any nonzero value reads as enabled.
    EXPECT_TRUE(Channel.BreakLineControl());
    EXPECT_EQ(Channel.Temperature(), 23.25f);
    EXPECT_EQ(Channel.HardwareChannel(), 5);
    EXPECT_EQ(Channel.Divisor(), 1000.0f);

    const std::vector<TParameterView> rows = Channel.Describe();
    // A name that is not found yields a default-constructed view, so a missing row shows up as a
    // failed comparison rather than as a crash.
    auto row = [&](const std::string& name) {
        for (const auto& r : rows)
            if (r.Name == name) return r;
        return TParameterView{};
    };
    // Describe formats from the cache: integers as decimal with a unit where there is one, floats
    // in short form such as -0.75, and flags as "yes".
    EXPECT_EQ(row("time response").Value, "250");
    EXPECT_EQ(row("time response").Unit, "ms");
    EXPECT_EQ(row("break-line level").Value, "-0.75");
    EXPECT_EQ(row("break-line control").Value, "yes");
}

TEST_F(DIChannel, DivisorReadAloneDoesNotVouchForTheExchange)
{
    LoadModule();
    // The flag is set true beforehand; after a successful divisor-only read (selector 6, property
    // 5) it is false, so after this selector the flag cannot be taken as proof of a good exchange.
    Rig.Module.ExchangeOk = true;
    EXPECT_TRUE(Channel.ReadParameters(6, Message));
    EXPECT_EQ(Channel.Divisor(), 1000.0f);
    EXPECT_FALSE(Rig.Module.ExchangeOk);
}

TEST(DIChannelFailures, EachParameterReportsItsOwnTextAndAllStopsThere)
{
    struct Case {
        uint8_t Selector;
        uint16_t Property;
        const char* Read;
        const char* Write;  // empty for read-only parameters
    };
    // Selectors 8 and 10 share property 11 and its texts; an empty Write text marks temperature
    // and divisor, which have no write path.
    const Case cases[] = {
        {0, 9, "Hardware's range reading error!", "Hardware's range recording error!"},
        {7, 10, "Time response reading error!", "Time response recording error!"},
        {8, 11, "Threshold value reading error!", "Threshold value recording error!"},
        {10, 11, "Threshold value reading error!", "Threshold value recording error!"},
        {1, 3, "Truelevel value reading error!", "Truelevel value recording error!"},
        {2, 2, "Breakline value reading error!", "Breakline value recording error!"},
        {3, 8, "Breakline control property reading error!", "Breakline control property recording error!"},
        {4, 6, "Temperature reading error!", ""},
        {9, 12, "Hardware channel's number reading error!", "Hardware channel's number recording error!"},
        {6, 5, "Divisor reading error!", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Read);
        std::string message;
        {
            // Each case gets its own rig, so a failure set up for one property cannot leak into
            // the next case.
            TRig rig;
            TDIChannel channel(rig.Module, 1, 0);
            // The cache holds 77 while the device holds 250, so a time-response read that wrongly
            // stored anything would show as 250 instead of 77.
            channel.SetTimeResponse(77);
            rig.Device.Set(1, 10, 250);
            // From here on every read of this property fails.
            rig.Device.FailOn(TOp::Read, 1, c.Property);
            EXPECT_FALSE(channel.ReadParameters(c.Selector, message));
            EXPECT_EQ(message, c.Read);
            EXPECT_FALSE(rig.Module.ExchangeOk);
            if (c.Selector == 7) {
                EXPECT_EQ(channel.TimeResponse(), 77);  // a failed read keeps the cache
            }

            rig.Device.Log.clear();
            // Read-all stops at the first failing property: the last logged exchange must be the
            // failing read itself, with nothing after it.
            EXPECT_FALSE(channel.ReadParameters(TDIChannel::AllParameters, message));
            EXPECT_EQ(message, c.Read);
            EXPECT_EQ(rig.Device.Log.back(), R(1, c.Property));  // nothing after the failure
        }
        // Read-only parameters have no write case.
        if (*c.Write == '\0') continue;
        TRig rig;
        TDIChannel channel(rig.Module, 1, 0);
        rig.Device.FailOn(TOp::Write, 1, c.Property);
        EXPECT_FALSE(channel.WriteParameters(c.Selector, message));
        EXPECT_EQ(message, c.Write);
        // Modified is expected true after the failed write while ExchangeOk is false, so the two
        // flags are set independently of each other.
        EXPECT_TRUE(rig.Module.Modified);
        EXPECT_FALSE(rig.Module.ExchangeOk);
        rig.Device.Log.clear();
        EXPECT_FALSE(channel.WriteParameters(TDIChannel::AllParameters, message));
        EXPECT_EQ(message, c.Write);
        // For selector 0 the range key on property 7 has already been written before the failing
        // write to property 9.
        EXPECT_EQ(rig.Device.Log.back().Property, c.Property);
    }
}

TEST_F(DIChannel, WriteAllSendsEveryWritableParameterAfterTheRangeKey)
{
    Channel.SetHardwareRange(6);
    Channel.SetTimeResponse(120);
    Channel.SetThresholdFloat(3.5f);
    Channel.SetThresholdInt(9);
    Channel.SetTrueLevel(11.0f);
    Channel.SetBreakLineLevel(0.5f);
    Channel.SetBreakLineControl(true);
    Channel.SetHardwareChannel(3);
    EXPECT_TRUE(Channel.WriteParameters(TDIChannel::AllParameters, Message));
    EXPECT_EQ(Message, "");
    EXPECT_TRUE(Rig.Module.Modified);
    EXPECT_TRUE(Rig.Module.ExchangeOk);
    // Property 7 receives a fixed value before the range on property 9; property 11 gets the float
    // threshold and then the integer threshold; the boolean break-line control goes out as 1;
    // temperature (6) and divisor (5) are never written.
    EXPECT_EQ(Rig.Device.Log, (std::vector<TExchange>{
                                  W(Object, 7, 0x3C5E91A7), W(Object, 9, 6), W(Object, 10, 120),
                                  W(Object, 11, Bits(3.5f)), W(Object, 11, 9), W(Object, 3, Bits(11.0f)),
                                  W(Object, 2, Bits(0.5f)), W(Object, 8, 1), W(Object, 12, 3)}));
}

TEST_F(DIChannel, AFailedRangeKeyWritesNoRange)
{
    // Failing the key write must stop the range write behind it, so only property 7 appears in the
    // log.
    Rig.Device.FailOn(TOp::Write, Object, 7);
    EXPECT_FALSE(Channel.WriteParameters(0, Message));
    EXPECT_EQ(Message, "Hardware's range recording error!");
    EXPECT_EQ(Rig.Properties(), std::vector<uint16_t>{7});
}

TEST_F(DIChannel, ReadOnlySelectorsWriteNothing)
{
    // Selectors 4 and 6 are the read-only parameters: writing them counts as success with an empty
    // message and no exchange.
    for (uint8_t selector : {4, 6}) {
        EXPECT_TRUE(Channel.WriteParameters(selector, Message));
        EXPECT_EQ(Message, "");
    }
    EXPECT_TRUE(Rig.Device.Log.empty());
}

TEST_F(DIChannel, StateReadStoresOnSuccessAndGivesZeroOnFailure)
{
    Rig.Device.Set(Object, 0, 2);
    // ReadState returns property 0 and caches it; on failure it returns 0 but keeps the cached 2
    // and clears ExchangeOk.
    EXPECT_EQ(Channel.ReadState(), 2);
    EXPECT_EQ(Channel.State(), 2);
    EXPECT_TRUE(Rig.Module.ExchangeOk);
    Rig.Device.FailOn(TOp::Read, Object, 0);
    EXPECT_EQ(Channel.ReadState(), 0);
    EXPECT_EQ(Channel.State(), 2);
    EXPECT_FALSE(Rig.Module.ExchangeOk);
}

TEST_F(DIChannel, ATransportThatThrowsIsReportedAsThatParametersFailure)
{
    // ThrowOn makes the transport raise an exception instead of failing, and the channel is
    // expected to turn it into the same text as an ordinary failure.
    Rig.Device.ThrowOn(TOp::Read, Object, 10);
    EXPECT_FALSE(Channel.ReadParameters(TDIChannel::AllParameters, Message));
    EXPECT_EQ(Message, "Time response reading error!");
    Rig.Device.ThrowOn(TOp::Write, Object, 12);
    EXPECT_FALSE(Channel.WriteParameters(9, Message));
    EXPECT_EQ(Message, "Hardware channel's number recording error!");
    // A later state read of property 0 still succeeds and sets ExchangeOk back to true, so the
    // caught exceptions left neither the channel nor the module in a failed state.
    EXPECT_EQ(Channel.ReadState(), 0);  // property 0 answers; exceptions did not leave a broken channel
    EXPECT_TRUE(Rig.Module.ExchangeOk);
}

// ---- TDOChannel ----

class DOChannel : public ::testing::Test {
protected:
    static constexpr uint8_t Object = 9;
    TRig Rig;
    TDOChannel Channel{Rig.Module, Object, 0};
    std::string Message;

    // Collects the cached periods through the count and index getters, for whole-list comparisons.
    std::vector<uint16_t> Periods() const
    {
        std::vector<uint16_t> out;
        for (size_t i = 0; i < Channel.PeriodsCount(); ++i) out.push_back(Channel.Period(i));
        return out;
    }
};

TEST_F(DOChannel, ReadAllTakesSafeModeStartLevelAndThePeriodsThroughTheCursor)
{
    Rig.Device.Set(Object, 3, 1);
    Rig.Device.Set(Object, 5, 4);
    Rig.Device.Set(Object, 6, 3);
    // Links cursor property 7 to item property 8: writing an index to 7 selects which list entry a
    // read or write of 8 reaches.
    Rig.Device.SetList(Object, 7, 8, {50, 10, 65535});
    EXPECT_TRUE(Channel.ReadParameters(TDOChannel::AllParameters, Message));
    EXPECT_EQ(Message, "");
    EXPECT_TRUE(Rig.Module.ExchangeOk);
    EXPECT_TRUE(Channel.SafeMode());
    EXPECT_TRUE(Channel.StartLevel());
    EXPECT_EQ(Periods(), (std::vector<uint16_t>{50, 10, 65535}));
    // Safe mode (3), start level (5) and the list length (6) come first, then each item is reached
    // by writing its index to 7 and reading 8; 65535 comes back unchanged as a full 16-bit period.
    EXPECT_EQ(Rig.Device.Log, (std::vector<TExchange>{R(Object, 3), R(Object, 5), R(Object, 6), W(Object, 7, 0),
                                                      R(Object, 8), W(Object, 7, 1), R(Object, 8), W(Object, 7, 2),
                                                      R(Object, 8)}));
}

TEST_F(DOChannel, AnEmptyPeriodsListReadsAsSuccess)
{
    // This entry is in the cache before the read, so a count of 0 must clear it and still count as
    // success without any cursor exchange.
    Channel.AddPeriod(5);
    Rig.Device.Set(Object, 6, 0);
    EXPECT_TRUE(Channel.ReadParameters(2, Message));
    EXPECT_EQ(Message, "");
    EXPECT_TRUE(Rig.Module.ExchangeOk);
    EXPECT_EQ(Channel.PeriodsCount(), 0);
    EXPECT_EQ(Rig.Properties(), std::vector<uint16_t>{6});
}

TEST(DOChannelFailures, PeriodsListAndFlagsReportTheirTexts)
{
    struct Case {
        const char* Label;
        bool Write;
        uint8_t Selector;
        TOp Op;
        uint16_t Property;
        // Skip lets that many matching exchanges through before the failure; with Skip 2 the item
        // text names #2 and with Skip 1 it names #1, so item numbers count from zero.
        int Skip;
        const char* Text;
    };
    const Case cases[] = {
        {"safe mode read", false, 0, TOp::Read, 3, 0, "Safemode property reading error!"},
        {"start level read", false, 1, TOp::Read, 5, 0, "Start level reading error!"},
        {"length read", false, 2, TOp::Read, 6, 0, "Periods list length reading error!"},
        {"cursor on read", false, 2, TOp::Write, 7, 1, "Periods list index setting error!"},
        {"item read", false, 2, TOp::Read, 8, 2, "Periods list item #2 reading error!"},
        {"safe mode write", true, 0, TOp::Write, 3, 0, "Safemode property recording error!"},
        {"start level write", true, 1, TOp::Write, 5, 0, "Start level recording error!"},
        {"length write", true, 2, TOp::Write, 6, 0, "Periods list length recording error!"},
        {"cursor on write", true, 2, TOp::Write, 7, 2, "Periods list index setting error!"},
        {"item write", true, 2, TOp::Write, 8, 1, "Periods list item #1 recording error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        // Each case runs for its own selector and again for read-all or write-all, where the
        // exchanges before the failing one succeed, so the text and the last property must be the
        // same both times.
        for (uint8_t selector : {c.Selector, TDOChannel::AllParameters}) {
            TRig rig;
            TDOChannel channel(rig.Module, 4, 0);
            // Three entries on the device and three in the cache, so both the read and the write
            // path walk far enough to reach Skip 2.
            rig.Device.Set(4, 6, 3);
            rig.Device.SetList(4, 7, 8, {1, 2, 3});
            for (uint16_t p : {7, 8, 9}) channel.AddPeriod(p);
            // Set true first so that the false expected below shows the failure cleared the flag.
            rig.Module.ExchangeOk = true;
            rig.Device.FailOn(c.Op, 4, c.Property, c.Skip);
            std::string message;
            EXPECT_FALSE(c.Write ? channel.WriteParameters(selector, message) : channel.ReadParameters(selector, message));
            EXPECT_EQ(message, c.Text);
            EXPECT_FALSE(rig.Module.ExchangeOk);
            // A failing read leaves Modified false, and a failing write still sets it.
            EXPECT_EQ(rig.Module.Modified, c.Write);
            EXPECT_EQ(rig.Device.Log.back().Property, c.Property);
        }
    }
}

TEST_F(DOChannel, ALongerListThanTheChannelHoldsIsRefusedAndTheCacheKept)
{
    Channel.AddPeriod(42);
    // A length of 17 is refused before any cursor exchange and the cached {42} is kept, so this
    // test expects MaxPeriods to be below 17; a negative length is refused the same way.
    Rig.Device.Set(Object, 6, 17);
    EXPECT_FALSE(Channel.ReadParameters(2, Message));
    EXPECT_EQ(Message, "Periods list length reading error!");
    EXPECT_EQ(Periods(), std::vector<uint16_t>{42});
    EXPECT_EQ(Rig.Properties(), std::vector<uint16_t>{6});
    Rig.Device.Set(Object, 6, -1);
    EXPECT_FALSE(Channel.ReadParameters(2, Message));
    EXPECT_EQ(Message, "Periods list length reading error!");
}

TEST_F(DOChannel, WriteAllSendsFlagsCountAndEveryPeriodUnderItsCursor)
{
    Rig.Device.SetList(Object, 7, 8, {});
    Channel.SetSafeMode(true);
    Channel.SetStartLevel(false);
    for (uint16_t p : {300, 0, 65535}) Channel.AddPeriod(p);
    EXPECT_TRUE(Channel.WriteParameters(TDOChannel::AllParameters, Message));
    EXPECT_EQ(Message, "");
    EXPECT_TRUE(Rig.Module.Modified);
    EXPECT_TRUE(Rig.Module.ExchangeOk);
    // Flags go out as 1 and 0, the count as 3, then each period under its own cursor index; 0 and
    // 65535 are sent as they are.
    EXPECT_EQ(Rig.Device.Log, (std::vector<TExchange>{W(Object, 3, 1), W(Object, 5, 0), W(Object, 6, 3),
                                                      W(Object, 7, 0), W(Object, 8, 300), W(Object, 7, 1),
                                                      W(Object, 8, 0), W(Object, 7, 2), W(Object, 8, 65535)}));
    // The device list shows the items landed at indexes 0 to 2 through the cursor.
    EXPECT_EQ(Rig.Device.List(Object, 8), (std::vector<int32_t>{300, 0, 65535}));
}

TEST_F(DOChannel, OutputStateIsORedWithTheSafeStateMaskOnlyInSafeMode)
{
    Rig.Device.Set(Object, 2, 0x30);
    // Outside safe mode the state goes straight to property 0 with no mask read.
    EXPECT_TRUE(Channel.SetOutputState(1));
    EXPECT_EQ(Rig.Device.Log, std::vector<TExchange>{W(Object, 0, 1)});
    EXPECT_TRUE(Rig.Module.ExchangeOk);
    EXPECT_TRUE(Rig.Module.Modified);

    Rig.Device.Log.clear();
    Channel.SetSafeMode(true);
    EXPECT_TRUE(Channel.SetOutputState(1));
    // In safe mode the mask on property 2 is read first and OR'ed in: 1 | 0x30 = 0x31.
    EXPECT_EQ(Rig.Device.Log, (std::vector<TExchange>{R(Object, 2), W(Object, 0, 0x31)}));
    EXPECT_EQ(Channel.State(), 1);  // the wanted state, not the masked value

    Rig.Device.Log.clear();
    Rig.Device.FailOn(TOp::Read, Object, 2);
    EXPECT_FALSE(Channel.SetOutputState(0));
    // When the mask read fails nothing is written, the call returns false and the cached state
    // stays at 1.
    EXPECT_TRUE(Rig.Device.Writes().empty());
    EXPECT_EQ(Channel.State(), 1);
    EXPECT_FALSE(Rig.Module.ExchangeOk);
}

TEST_F(DOChannel, PlaybackWritesTheMaskToProperty4)
{
    Rig.Device.Set(Object, 2, 0x0F);
    EXPECT_TRUE(Channel.WriteSafeStateMask());
    // Outside safe mode property 4 receives 0 without the mask being read, even though property 2
    // holds 0x0F.
    EXPECT_EQ(Rig.Device.Log, std::vector<TExchange>{W(Object, 4, 0)});

    Rig.Device.Log.clear();
    Channel.SetSafeMode(true);
    EXPECT_TRUE(Channel.WriteSafeStateMask());
    EXPECT_EQ(Rig.Device.Log, (std::vector<TExchange>{R(Object, 2), W(Object, 4, 0x0F)}));

    Rig.Device.Log.clear();
    Rig.Device.FailOn(TOp::Read, Object, 2);
    EXPECT_FALSE(Channel.WriteSafeStateMask());
    EXPECT_TRUE(Rig.Device.Writes().empty());
    EXPECT_FALSE(Rig.Module.ExchangeOk);
}

TEST_F(DOChannel, OutputStateAndValueReads)
{
    Rig.Device.Set(Object, 0, 5);
    // Any nonzero value on property 0 reads as on: 5 gives state 1.
    EXPECT_TRUE(Channel.ReadOutputState());
    EXPECT_EQ(Channel.State(), 1);
    Rig.Device.Set(Object, 0, 0);
    // The return is the state, not success: a successful read of 0 returns false while ExchangeOk
    // stays true.
    EXPECT_FALSE(Channel.ReadOutputState());
    EXPECT_TRUE(Rig.Module.ExchangeOk);

    EXPECT_TRUE(Channel.WriteOutputValue(7.5f));
    // The output value goes to property 0 as a float bit pattern and is cached only when the write
    // succeeds.
    EXPECT_EQ(Rig.Device.Log.back(), W(Object, 0, Bits(7.5f)));
    EXPECT_EQ(Channel.OutputValue(), 7.5f);
    EXPECT_TRUE(Rig.Module.Modified);

    Rig.Device.Set(Object, 0, Bits(-2.25f));
    EXPECT_EQ(Channel.ReadOutputValue(), -2.25f);
    EXPECT_EQ(Channel.OutputValue(), -2.25f);

    Rig.Device.FailOn(TOp::Read, Object, 0);
    // A failed value read returns 0.0 but keeps the cached -2.25.
    EXPECT_EQ(Channel.ReadOutputValue(), 0.0f);
    EXPECT_EQ(Channel.OutputValue(), -2.25f);
    EXPECT_FALSE(Rig.Module.ExchangeOk);
    EXPECT_FALSE(Channel.ReadOutputState());
    EXPECT_EQ(Channel.State(), 0);  // from the earlier successful read of 0
    Rig.Device.FailOn(TOp::Write, Object, 0);
    EXPECT_FALSE(Channel.WriteOutputValue(1.0f));
    EXPECT_EQ(Channel.OutputValue(), -2.25f);
}

TEST_F(DOChannel, SumOfProperties1And2)
{
    Rig.Device.Set(Object, 1, 7);
    Rig.Device.Set(Object, 2, 5);
    // Properties 1 and 2 are added as a float: 7 + 5 = 12.
    EXPECT_EQ(Channel.ReadSum(), 12.0f);
    EXPECT_TRUE(Rig.Module.ExchangeOk);

    // Two large counters must not wrap around.
    Rig.Device.Set(Object, 1, std::numeric_limits<int32_t>::max());
    Rig.Device.Set(Object, 2, std::numeric_limits<int32_t>::max());
    // 2 × 2147483647 = 4294967294, which a float cannot hold exactly; the literal rounds to the
    // same float as the sum, so the check is that the sum did not wrap to -2 in 32-bit arithmetic,
    // not that it is exact.
    EXPECT_EQ(Channel.ReadSum(), 4294967294.0f);

    Rig.Device.Set(Object, 1, 7);
    Rig.Device.FailOn(TOp::Read, Object, 2);
    // With property 2 failing, the sum keeps property 1's 7; once property 1 fails as well, it is
    // 0.
    EXPECT_EQ(Channel.ReadSum(), 7.0f);
    EXPECT_FALSE(Rig.Module.ExchangeOk);
    Rig.Device.FailOn(TOp::Read, Object, 1);
    EXPECT_EQ(Channel.ReadSum(), 0.0f);

    Rig.Device.Set(Object, 1, 99);
    Rig.Device.Log.clear();
    EXPECT_TRUE(Channel.ClearProperty1());
    EXPECT_EQ(Rig.Device.Log, std::vector<TExchange>{W(Object, 1, 0)});
    EXPECT_TRUE(Rig.Module.ExchangeOk);
}

TEST_F(DOChannel, PeriodsListEditing)
{
    for (uint16_t p : {10, 20, 30, 40}) EXPECT_TRUE(Channel.AddPeriod(p));
    // Deleting index 1 moves the later entries down one place.
    Channel.DeletePeriod(1);
    EXPECT_EQ(Periods(), (std::vector<uint16_t>{10, 30, 40}));
    Channel.DeletePeriod(3);  // not below the count: nothing happens
    EXPECT_EQ(Periods(), (std::vector<uint16_t>{10, 30, 40}));
    Channel.DeletePeriod(2);
    EXPECT_EQ(Periods(), (std::vector<uint16_t>{10, 30}));
    // Index 2 is not below the count of 2, so SetPeriod refuses it.
    EXPECT_FALSE(Channel.SetPeriod(2, 1));
    Channel.ClearPeriods();
    EXPECT_EQ(Channel.PeriodsCount(), 0);
    for (size_t i = 0; i < TDOChannel::MaxPeriods; ++i) EXPECT_TRUE(Channel.AddPeriod(static_cast<uint16_t>(i)));
    // A full list refuses further entries and keeps its count at MaxPeriods.
    EXPECT_FALSE(Channel.AddPeriod(99));
    EXPECT_EQ(Channel.PeriodsCount(), TDOChannel::MaxPeriods);
}

// ---- TDIOManager ----

class DIOManager : public ::testing::Test {
protected:
    static constexpr uint8_t Object = 11;
    TRig Rig;
    TDIOManager Manager{Rig.Module, Object};
    std::string Message;
};

TEST_F(DIOManager, StatesAreSplitIntoTheirFourBytes)
{
    Rig.Device.Set(Object, 0, 0x11223344);
    Rig.Device.Set(Object, 4, static_cast<int32_t>(0xA1B2C3D4));
    EXPECT_TRUE(Manager.ReadInputStates());
    EXPECT_TRUE(Manager.ReadSecondStates());
    EXPECT_EQ(Rig.Properties(), (std::vector<uint16_t>{0, 4}));
    // Within each 16-bit half the high byte comes first, and the low half comes before the high
    // half: 0x11223344 gives 0x33, 0x44, 0x11, 0x22.
    const uint8_t input[] = {0x33, 0x44, 0x11, 0x22};
    const uint8_t second[] = {0xC3, 0xD4, 0xA1, 0xB2};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Manager.InputByte(i), input[i]);
        EXPECT_EQ(Manager.SecondByte(i), second[i]);
    }
    EXPECT_EQ(Manager.InputStates(), 0x11223344u);

    Rig.Device.FailOn(TOp::Read, Object, 0);
    EXPECT_FALSE(Manager.ReadInputStates());
    EXPECT_FALSE(Rig.Module.ExchangeOk);
    // A failed read keeps the previous states.
    EXPECT_EQ(Manager.InputStates(), 0x11223344u);
}

TEST_F(DIOManager, SafeModeTravelsThroughProperty3)
{
    Manager.SetSafeMode(true);
    EXPECT_TRUE(Manager.WriteSafeMode(Message));
    // Safe mode is written to property 3 as 1.
    EXPECT_EQ(Rig.Device.Log, std::vector<TExchange>{W(Object, 3, 1)});
    EXPECT_TRUE(Rig.Module.Modified);
    EXPECT_TRUE(Rig.Module.ExchangeOk);

    Rig.Device.Set(Object, 3, 0);
    EXPECT_TRUE(Manager.ReadSafeMode(Message));
    EXPECT_FALSE(Manager.SafeMode());

    Rig.Device.FailOn(TOp::Read, Object, 3);
    Rig.Device.FailOn(TOp::Write, Object, 3);
    Manager.SetSafeMode(true);
    EXPECT_FALSE(Manager.ReadSafeMode(Message));
    EXPECT_EQ(Message, "Safemode property reading error!");
    // The failed read keeps the cached true set just before it.
    EXPECT_TRUE(Manager.SafeMode());
    EXPECT_FALSE(Manager.WriteSafeMode(Message));
    EXPECT_EQ(Message, "Safemode property recording error!");
    EXPECT_FALSE(Rig.Module.ExchangeOk);
}

TEST_F(DIOManager, OutputsAreORedWithTheMaskInSafeMode)
{
    Rig.Device.Set(Object, 2, 0x0100);
    EXPECT_TRUE(Manager.WriteOutputs(0x05));
    Manager.SetSafeMode(true);
    EXPECT_TRUE(Manager.WriteOutputs(0x05));
    // Outside safe mode 0x05 is written to property 1 as it is; in safe mode the mask on property
    // 2 is read first and 0x05 | 0x0100 = 0x0105 is written.
    EXPECT_EQ(Rig.Device.Log, (std::vector<TExchange>{W(Object, 1, 0x05), R(Object, 2), W(Object, 1, 0x0105)}));

    Rig.Device.Log.clear();
    Rig.Device.FailOn(TOp::Read, Object, 2);
    EXPECT_FALSE(Manager.WriteOutputs(0x05));
    EXPECT_TRUE(Rig.Device.Writes().empty());
    EXPECT_FALSE(Rig.Module.ExchangeOk);
    // Modified is still true from the earlier successful writes; the failed mask read does not
    // clear it.
    EXPECT_TRUE(Rig.Module.Modified);
}

// ---- TDIOManagerExt ----

class DIOManagerExt : public ::testing::Test {
protected:
    static constexpr uint8_t Object = 16;
    TRig Rig;
    TDIOManagerExt Manager{Rig.Module, Object};
    std::string Message;
};

TEST_F(DIOManagerExt, WordsComeFromTheirPropertiesAndAnIndexAbove3DoesNothing)
{
    // Property p holds 0x100 + p, so a word read from the wrong property shows up in the
    // comparisons.
    for (uint16_t p = 0; p < 8; ++p) Rig.Device.Set(Object, p, 0x100 + p);
    for (int i = 0; i < 4; ++i) {
        // Input word i comes from property i and output word i from property 4 + i.
        EXPECT_TRUE(Manager.ReadInputWord(i));
        EXPECT_TRUE(Manager.ReadOutputWord(i));
        EXPECT_EQ(Manager.InputWord(i), 0x100u + static_cast<uint32_t>(i));
        EXPECT_EQ(Manager.OutputWord(i), 0x104u + static_cast<uint32_t>(i));
    }
    EXPECT_EQ(Rig.Properties(), (std::vector<uint16_t>{0, 4, 1, 5, 2, 6, 3, 7}));

    Rig.Device.Log.clear();
    Rig.Module.ExchangeOk = true;
    EXPECT_FALSE(Manager.ReadInputWord(4));
    EXPECT_FALSE(Manager.ReadOutputWord(4));
    EXPECT_FALSE(Manager.WriteOutputWord(4, 1));
    EXPECT_TRUE(Rig.Device.Log.empty());
    // An index above 3 is refused without an exchange and, unlike the integrity controllers' bad
    // slots, leaves ExchangeOk as it was.
    EXPECT_TRUE(Rig.Module.ExchangeOk);

    Rig.Device.FailOn(TOp::Read, Object, 1);
    EXPECT_FALSE(Manager.ReadInputWord(1));
    EXPECT_FALSE(Rig.Module.ExchangeOk);
    // A failed read keeps the cached word.
    EXPECT_EQ(Manager.InputWord(1), 0x101u);
}

TEST_F(DIOManagerExt, ChannelStatesAreBitsOfTheirWord)
{
    // Input channel 17: bits 2-3 of input word 1. Output channel 17: bit 1 of output word 1.
    Rig.Device.Set(Object, 1, 0b1000);
    Rig.Device.Set(Object, 5, 0b10);
    ASSERT_TRUE(Manager.ReadInputWord(1));
    ASSERT_TRUE(Manager.ReadOutputWord(1));
    // Inputs take 2 bits each, 16 per 32-bit word: channel 17 is word 1, bits 2 and 3, and 0b1000
    // gives 0b10 = 2.
    EXPECT_EQ(Manager.InputState(17), 2);
    EXPECT_EQ(Manager.InputState(16), 0);
    EXPECT_EQ(Manager.InputState(18), 0);
    // Outputs take 1 bit each from the low 16 bits of their word: channel 17 is bit 1 of word 1.
    EXPECT_EQ(Manager.OutputState(17), 1);
    EXPECT_EQ(Manager.OutputState(16), 0);

    Rig.Device.Set(Object, 3, static_cast<int32_t>(0xC0000000));
    Rig.Device.Set(Object, 7, 0x8000);
    ASSERT_TRUE(Manager.ReadInputWord(3));
    ASSERT_TRUE(Manager.ReadOutputWord(3));
    // Channel 63 is the last one: bits 30 and 31 of input word 3 (0xC0000000 gives 3) and bit 15
    // of output word 3 (0x8000).
    EXPECT_EQ(Manager.InputState(63), 3);
    EXPECT_EQ(Manager.OutputState(63), 1);
    // Channels 64 and -1 fall outside 0 to 63 and read as 0.
    EXPECT_EQ(Manager.InputState(64), 0);
    EXPECT_EQ(Manager.OutputState(64), 0);
    EXPECT_EQ(Manager.InputState(-1), 0);
}

TEST_F(DIOManagerExt, OutputWordWritesWithTheMaskOfProperty8InSafeMode)
{
    Rig.Device.Set(Object, 8, 0x8000);
    EXPECT_TRUE(Manager.WriteOutputWord(2, 0x0003));
    Manager.SetSafeMode(true);
    EXPECT_TRUE(Manager.WriteOutputWord(2, 0x0003));
    // Output word 2 is property 6; in safe mode the mask on property 8 is read and OR'ed in:
    // 0x0003 | 0x8000 = 0x8003.
    EXPECT_EQ(Rig.Device.Log, (std::vector<TExchange>{W(Object, 6, 0x0003), R(Object, 8), W(Object, 6, 0x8003)}));
    EXPECT_TRUE(Rig.Module.Modified);

    Rig.Device.Log.clear();
    Rig.Device.FailOn(TOp::Read, Object, 8);
    EXPECT_FALSE(Manager.WriteOutputWord(0, 1));
    // One mask serves every word, so a failed mask read blocks even word 0, and nothing is
    // written.
    EXPECT_TRUE(Rig.Device.Writes().empty());
    EXPECT_FALSE(Rig.Module.ExchangeOk);
}

TEST_F(DIOManagerExt, SafeModeTravelsThroughProperty9)
{
    Rig.Device.Set(Object, 9, 3);
    EXPECT_TRUE(Manager.ReadSafeMode(Message));
    // Any nonzero value reads as on: 3 gives true, and it is written back as 1.
    EXPECT_TRUE(Manager.SafeMode());
    EXPECT_TRUE(Manager.WriteSafeMode(Message));
    EXPECT_EQ(Rig.Device.Log, (std::vector<TExchange>{R(Object, 9), W(Object, 9, 1)}));
    Rig.Device.FailOn(TOp::Read, Object, 9);
    Rig.Device.FailOn(TOp::Write, Object, 9);
    EXPECT_FALSE(Manager.ReadSafeMode(Message));
    EXPECT_EQ(Message, "Safemode property reading error!");
    EXPECT_FALSE(Manager.WriteSafeMode(Message));
    EXPECT_EQ(Message, "Safemode property recording error!");
}

TEST_F(DIOManagerExt, ReadAllFillsTheDescription)
{
    Rig.Device.Set(Object, 9, 1);
    Rig.Device.Set(Object, 2, 0xAB);
    EXPECT_TRUE(Manager.ReadAll());
    // Safe mode is read first, then the eight words in property order.
    EXPECT_EQ(Rig.Properties(), (std::vector<uint16_t>{9, 0, 1, 2, 3, 4, 5, 6, 7}));
    const auto rows = Manager.Describe();
    ASSERT_EQ(rows.size(), 9u);
    // Rows follow the read order: safe mode first, then input words 0 to 3, so row 3 is input word
    // 2, shown as 8-digit uppercase hex.
    EXPECT_EQ(rows[0].Value, "yes");
    EXPECT_EQ(rows[3].Name, "input word 2");
    EXPECT_EQ(rows[3].Value, "0x000000AB");
}

// ---- Line-integrity controllers ----

class IntegrityController : public ::testing::Test {
protected:
    static constexpr uint8_t Object = 10;
    TRig Rig;
};

TEST_F(IntegrityController, StatusAndEnabledFlag)
{
    TIntachnessCtrlChannel c(Rig.Module, Object);
    Rig.Device.Set(Object, 0, 0x24);
    Rig.Device.Set(Object, 1, 1);
    // Status comes from property 0 and the enabled flag from property 1.
    EXPECT_EQ(c.ReadStatus(), 0x24);
    EXPECT_TRUE(c.ReadEnabled());
    EXPECT_FALSE(Rig.Module.Modified);  // reads leave the module unmodified

    EXPECT_TRUE(c.WriteStatus(0xFFFFFFFFu));  // a cardinal: all 32 bits set on the wire
    EXPECT_TRUE(c.WriteEnabled(false));
    // The unsigned 0xFFFFFFFF travels as the same 32 bits, which the signed log shows as -1.
    EXPECT_EQ(Rig.Device.Writes(), (std::vector<TExchange>{W(Object, 0, -1), W(Object, 1, 0)}));
    EXPECT_TRUE(Rig.Module.Modified);

    Rig.Module.Modified = false;
    Rig.Device.FailOn(TOp::Read, Object, 0);
    Rig.Device.FailOn(TOp::Write, Object, 1);
    // A failed read returns 0.
    EXPECT_EQ(c.ReadStatus(), 0);
    EXPECT_FALSE(Rig.Module.ExchangeOk);
    EXPECT_FALSE(c.WriteEnabled(true));
    EXPECT_FALSE(Rig.Module.ExchangeOk);
    // Unlike the DI channel, a failed write here leaves Modified false.
    EXPECT_FALSE(Rig.Module.Modified);  // only a successful write marks the module
}

TEST_F(IntegrityController, ASlotOutside0To3IsRefusedWithoutAnExchange)
{
    TIntachnessCtrlChannel c(Rig.Module, Object);
    const std::function<bool()> refused[] = {
        [&] { return c.ReadSlotInteger(4) != 0; },    [&] { return c.ReadSlotFloat(4) != 0; },
        [&] { return c.WriteSlotInteger(4, 1); },      [&] { return c.WriteSlotFloat(4, 1.0f); },
        [&] { return c.ReadSlotInteger(-1) != 0; },
    };
    // Slot n maps to property n + 2, so slot 4 would reach property 6; its 77 would make a
    // forwarded read return nonzero, and the empty log confirms that no exchange happened.
    Rig.Device.Set(Object, 6, 77);
    for (const auto& call : refused) {
        Rig.Module.ExchangeOk = true;
        EXPECT_FALSE(call());
        // Each refused call clears ExchangeOk even though no exchange was attempted.
        EXPECT_FALSE(Rig.Module.ExchangeOk);
    }
    EXPECT_TRUE(Rig.Device.Log.empty());
    EXPECT_FALSE(Rig.Module.Modified);
}

TEST_F(IntegrityController, ATransportThatThrowsCountsAsFailure)
{
    TIntachnessCtrlChannel c(Rig.Module, Object);
    Rig.Device.ThrowOn(TOp::Write, Object, 3);
    Rig.Device.ThrowOn(TOp::Read, Object, 3);
    Rig.Module.ExchangeOk = true;
    EXPECT_FALSE(c.WriteSlotFloat(1, 2.0f));
    EXPECT_FALSE(Rig.Module.ExchangeOk);
    // A throwing write neither marks the module modified nor escapes the call.
    EXPECT_FALSE(Rig.Module.Modified);
    Rig.Module.ExchangeOk = true;
    EXPECT_EQ(c.ReadSlotFloat(1), 0.0f);
    EXPECT_FALSE(Rig.Module.ExchangeOk);
}

TEST_F(IntegrityController, TypedWritesSendTheirSlotAndType)
{
    struct Case {
        const char* Label;
        std::function<bool(TBrevisModule&)> Write;
        uint16_t Property;
        int32_t Value;
    };
    const Case cases[] = {
        {"DOS12 slot 0 unsigned", [](TBrevisModule& m) { return TDOS12IntachnessCtrlChannel(m, Object).WriteSlot0(0x80000001u); }, 2, static_cast<int32_t>(0x80000001u)},
        {"DOF slot 0 boolean", [](TBrevisModule& m) { return TDOFIntachnessCtrlChannel(m, Object).WriteSlot0(true); }, 2, 1},
        {"DOF slot 1 float", [](TBrevisModule& m) { return TDOFIntachnessCtrlChannel(m, Object).WriteSlot1(2.5f); }, 3, Bits(2.5f)},
        {"DOF slot 2 float", [](TBrevisModule& m) { return TDOFIntachnessCtrlChannel(m, Object).WriteSlot2(-4.0f); }, 4, Bits(-4.0f)},
        {"DOF slot 3 boolean", [](TBrevisModule& m) { return TDOFIntachnessCtrlChannel(m, Object).WriteSlot3(true); }, 5, 1},
        {"W720 slot 0 boolean", [](TBrevisModule& m) { return TW720IntachnessCtrlChannel(m, Object).WriteSlot0(false); }, 2, 0},
        {"W720 slot 2 float", [](TBrevisModule& m) { return TW720IntachnessCtrlChannel(m, Object).WriteSlot2(0.125f); }, 4, Bits(0.125f)},
        {"DIO24 Terra slot 1 unsigned", [](TBrevisModule& m) { return TICDIO24Terra(m, Object).WriteSlot1(0xFFFFFFFEu); }, 3, -2},
        {"DIO Apex slot 0 unsigned", [](TBrevisModule& m) { return TICDIOApex(m, Object).WriteSlot0(7u); }, 2, 7},
        {"MIO Apex slot 0 byte", [](TBrevisModule& m) { return TICMIOApex(m, Object).WriteSlot0(uint8_t{200}); }, 2, 200},
        {"MIO Apex slot 1 float", [](TBrevisModule& m) { return TICMIOApex(m, Object).WriteSlot1(1.5f); }, 3, Bits(1.5f)},
        {"MIO Apex slot 2 word", [](TBrevisModule& m) { return TICMIOApex(m, Object).WriteSlot2(uint16_t{65535}); }, 4, 65535},
        {"AO slot 2 word", [](TBrevisModule& m) { return TAOIntachnessCtrlChannel(m, Object).WriteSlot2(uint16_t{40000}); }, 4, 40000},
    };
    // Slot n is property n + 2 on every controller; unsigned values keep their bits (0xFFFFFFFE
    // goes out as -2), booleans go out as 1 or 0, floats as bit patterns, and bytes and words stay
    // positive (200, 65535, 40000).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        TRig rig;
        EXPECT_TRUE(c.Write(rig.Module));
        EXPECT_EQ(rig.Device.Log, std::vector<TExchange>{W(Object, c.Property, c.Value)});
        EXPECT_TRUE(rig.Module.ExchangeOk);
        EXPECT_TRUE(rig.Module.Modified);
    }
}

TEST_F(IntegrityController, TypedReadsTakeTheirSlotAndType)
{
    struct Case {
        const char* Label;
        std::function<double(TBrevisModule&)> Read;
        uint16_t Property;
        int32_t Raw;
        double Expected;
    };
    // Unsigned slots read -1 back as 4294967295, and word slots keep only the low 16 bits: 0x12345
    // gives 0x2345.
    const Case cases[] = {
        {"DOS12 slot 0 unsigned", [](TBrevisModule& m) { return double(TDOS12IntachnessCtrlChannel(m, Object).ReadSlot0()); }, 2, -1, 4294967295.0},
        {"DOF slot 0 integer", [](TBrevisModule& m) { return double(TDOFIntachnessCtrlChannel(m, Object).ReadSlot0()); }, 2, -3, -3.0},
        {"DOF slot 1 float", [](TBrevisModule& m) { return double(TDOFIntachnessCtrlChannel(m, Object).ReadSlot1()); }, 3, Bits(6.75f), 6.75},
        {"DOF slot 3 integer", [](TBrevisModule& m) { return double(TDOFIntachnessCtrlChannel(m, Object).ReadSlot3()); }, 5, 1, 1.0},
        {"W720 slot 1 float", [](TBrevisModule& m) { return double(TW720IntachnessCtrlChannel(m, Object).ReadSlot1()); }, 3, Bits(-1.5f), -1.5},
        {"DIO24 Terra slot 1 unsigned", [](TBrevisModule& m) { return double(TICDIO24Terra(m, Object).ReadSlot1()); }, 3, -2, 4294967294.0},
        {"DIO Apex slot 0 unsigned", [](TBrevisModule& m) { return double(TICDIOApex(m, Object).ReadSlot0()); }, 2, 9, 9.0},
        {"MIO Apex slot 0 integer", [](TBrevisModule& m) { return double(TICMIOApex(m, Object).ReadSlot0()); }, 2, 300, 300.0},
        {"MIO Apex slot 1 float", [](TBrevisModule& m) { return double(TICMIOApex(m, Object).ReadSlot1()); }, 3, Bits(0.5f), 0.5},
        {"MIO Apex slot 2 word", [](TBrevisModule& m) { return double(TICMIOApex(m, Object).ReadSlot2()); }, 4, 0x12345, 0x2345},
        {"AO slot 2 word", [](TBrevisModule& m) { return double(TAOIntachnessCtrlChannel(m, Object).ReadSlot2()); }, 4, 40000, 40000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        TRig rig;
        rig.Device.Set(Object, c.Property, c.Raw);
        EXPECT_EQ(c.Read(rig.Module), c.Expected);
        EXPECT_EQ(rig.Device.Log, std::vector<TExchange>{R(Object, c.Property)});
        EXPECT_TRUE(rig.Module.ExchangeOk);
        EXPECT_FALSE(rig.Module.Modified);

        rig.Device.FailOn(TOp::Read, Object, c.Property);
        // Every typed read returns 0 on failure and clears ExchangeOk.
        EXPECT_EQ(c.Read(rig.Module), 0.0);
        EXPECT_FALSE(rig.Module.ExchangeOk);
    }
}

TEST_F(IntegrityController, AOIndexedFloatSelectsItsEntryThroughSlot0First)
{
    TAOIntachnessCtrlChannel c(Rig.Module, Object);
    Rig.Device.SetList(Object, 2, 3, {0, 0, 0, Bits(8.5f)});
    // Slot 0 (property 2) takes the index and slot 1 (property 3) the entry it selects, so each
    // indexed access writes the index before touching the entry.
    EXPECT_EQ(c.ReadIndexedFloat(3), 8.5f);
    EXPECT_TRUE(c.WriteIndexedFloat(1, -2.0f));
    EXPECT_EQ(Rig.Device.Log, (std::vector<TExchange>{W(Object, 2, 3), R(Object, 3), W(Object, 2, 1),
                                                      W(Object, 3, Bits(-2.0f))}));
    EXPECT_EQ(Rig.Device.List(Object, 3)[1], Bits(-2.0f));

    Rig.Device.Log.clear();
    Rig.Device.FailOn(TOp::Write, Object, 2);
    EXPECT_EQ(c.ReadIndexedFloat(3), 0.0f);
    EXPECT_FALSE(c.WriteIndexedFloat(3, 1.0f));
    // With the index write failing, neither the read nor the write reaches property 3; the read
    // returns 0 and the write returns false.
    EXPECT_EQ(Rig.Properties(), (std::vector<uint16_t>{2, 2}));  // no slot 1 exchange without its index
    EXPECT_FALSE(Rig.Module.ExchangeOk);
}

TEST_F(IntegrityController, ReadAllDescribesStatusEnabledAndTheTypedSlots)
{
    TDOFIntachnessCtrlChannel c(Rig.Module, Object);
    // Nothing has been read yet, so there are no rows.
    EXPECT_TRUE(c.Describe().empty());
    Rig.Device.Set(Object, 0, 0x81);
    Rig.Device.Set(Object, 1, 1);
    Rig.Device.Set(Object, 3, Bits(1.25f));
    Rig.Device.Set(Object, 5, 1);
    EXPECT_TRUE(c.ReadAll());
    // Status, enabled, then slots 0 to 3 on properties 2 to 5.
    EXPECT_EQ(Rig.Properties(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    const auto rows = c.Describe();
    ASSERT_EQ(rows.size(), 6u);
    // Status is shown as 8-digit hex, the enabled flag as "yes", and slot 1 of this controller as
    // a float.
    EXPECT_EQ(rows[0].Value, "0x00000081");
    EXPECT_EQ(rows[1].Value, "yes");
    EXPECT_EQ(rows[3].Name, "slot 1");
    EXPECT_EQ(rows[3].Value, "1.25");

    Rig.Device.FailOn(TOp::Read, Object, 4);
    Rig.Device.Set(Object, 0, 0);
    EXPECT_FALSE(c.ReadAll());
    // Property 0 was read as 0 before the failure at property 4, yet the rows still show 0x81: the
    // description changes only after a complete read.
    EXPECT_EQ(c.Describe()[0].Value, "0x00000081");  // an incomplete read keeps the last full picture

    TRig ao;
    TAOIntachnessCtrlChannel a(ao.Module, Object);
    EXPECT_TRUE(a.ReadAll());
    // ReadAll on the AO controller performs reads only and writes no index to slot 0.
    EXPECT_TRUE(ao.Device.Writes().empty());  // the indexed table's cursor is left alone
}
