// Analog parameter channels against a module with cursor and rewind lists: what travels on the
// wire, the failure texts, and the module's ExchangeOk/Modified flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "devices/analog_channels.h"
#include "tests/support/cursor_module.h"

using namespace zevo;
using test::TPropertyRequest;

namespace {

// The object number used by every channel except where a test names another one.
constexpr uint8_t kObject = 3;
// The unlock write as it appears in a trace. Guarded writes start with it and end with W15=0.
const std::string kKey = "W15=" + std::to_string(kWriteEnableKey);

// A float travels as its bit pattern in a 32-bit property, so expected wire values are compared as
// integers.
int32_t Bits(float value) { return std::bit_cast<int32_t>(value); }

// Two ranges with every item distinct; code -1 checks that item 0 is a signed 16-bit value.
const std::vector<TRangeRec> kRanges = {
    {149, 7, 4.0f, 20.0f, 0, 1.5f, -2.25f},
    {-1, 3, -10.0f, 10.0f, 0, 0.5f, 8.0f},
};

// The wire value of item 0 to 5 of a record: the two integer items as they are, the four float
// items as bit patterns. Any item above 4 falls through to Item5.
int32_t ItemWireValue(const TRangeRec& record, int item)
{
    switch (item) {
        case 0: return record.RangeCode;
        case 1: return record.Item1;
        case 2: return Bits(record.LowerLimit);
        case 3: return Bits(record.UpperLimit);
        case 4: return Bits(record.Item4);
        default: return Bits(record.Item5);
    }
}

// What a record looks like after only `items` travelled into a fresh record.
TRangeRec OnlyItems(const TRangeRec& source, const std::vector<int>& items)
{
    // Starts from a default record, so items that never travelled compare against the defaults.
    // For example, the output's 4-item form leaves Item1 at its default.
    TRangeRec record;
    for (int k : items) {
        if (k == 0) record.RangeCode = source.RangeCode;
        if (k == 1) record.Item1 = source.Item1;
        if (k == 2) record.LowerLimit = source.LowerLimit;
        if (k == 3) record.UpperLimit = source.UpperLimit;
        if (k == 4) record.Item4 = source.Item4;
        if (k == 5) record.Item5 = source.Item5;
    }
    return record;
}

// Compares field by field with EXPECT, so every differing item is reported, not just the first.
void ExpectSameRecord(const TRangeRec& actual, const TRangeRec& expected)
{
    EXPECT_EQ(actual.RangeCode, expected.RangeCode);
    EXPECT_EQ(actual.Item1, expected.Item1);
    EXPECT_EQ(actual.LowerLimit, expected.LowerLimit);
    EXPECT_EQ(actual.UpperLimit, expected.UpperLimit);
    EXPECT_EQ(actual.Item4, expected.Item4);
    EXPECT_EQ(actual.Item5, expected.Item5);
}

// Copies the records out so that outcomes survive the channel that owned the list.
std::vector<TRangeRec> Records(const TRangeList& list)
{
    std::vector<TRangeRec> records;
    for (int i = 0; i < list.Count(); ++i) records.push_back(*list.Items(i));
    return records;
}

// Cleared first, so afterwards the list holds exactly these records.
void Fill(TRangeList& list, const std::vector<TRangeRec>& records)
{
    list.Clear();
    for (const TRangeRec& record : records) list.AppendCopy(&record);
}

// The expected read: R14 for the count, then for each range and item a cursor write and a read of
// 49. The cursor packs range r and item k as k + 256 * r, so item 3 of range 1 is 259.
std::vector<std::string> RangeReadTrace(int ranges, const std::vector<int>& items)
{
    std::vector<std::string> trace{"R14"};
    for (int r = 0; r < ranges; ++r)
        for (int k : items) {
            trace.push_back("W48=" + std::to_string(k + 256 * r));
            trace.push_back("R49");
        }
    return trace;
}

// The expected write: key, count, each item as a cursor write followed by its value, then W15=0.
// For two ranges of four items that is 2 + 16 + 1 = 19 requests.
std::vector<std::string> RangeWriteTrace(const std::vector<TRangeRec>& ranges, const std::vector<int>& items)
{
    std::vector<std::string> trace{kKey, "W14=" + std::to_string(ranges.size())};
    for (size_t r = 0; r < ranges.size(); ++r)
        for (int k : items) {
            trace.push_back("W48=" + std::to_string(k + 256 * static_cast<int>(r)));
            trace.push_back("W49=" + std::to_string(ItemWireValue(ranges[r], k)));
        }
    trace.push_back("W15=0");
    return trace;
}

// One fake device behind one access point. The fake clock is shared by device and module, so
// request ticks and pauses are fixed.
class AnalogChannels : public ::testing::Test {
protected:
    TFakeClock Clock;
    test::TCursorModule Device{&Clock};
    test::TCursorAccessPoint AP{Device};
    TBrevisModule Module{Clock};

    void SetUp() override
    {
        Module.SetAP(&AP);
        // One try per exchange, so an injected fault is not hidden by a retry.
        AP.SetTryCount(1);
        // Property 48 of kObject is the cursor that selects the element read or written through
        // 49.
        Device.AddCursorList(kObject, 48, 49);
    }

    // The predicate decides per request whether the device fails it; tests pass {} to run without
    // faults.
    void Fail(std::function<bool(const TPropertyRequest&)> fault) { Device.FailWhen(std::move(fault)); }
    void Fail(bool write, uint16_t property)
    {
        Fail([=](const TPropertyRequest& r) { return r.Write == write && r.Property == property; });
    }
    void FailProperty(uint16_t property)
    {
        Fail([=](const TPropertyRequest& r) { return r.Property == property; });
    }

    // Sets the count at 14 and all six items of each range at cursor k + 256 * r, whichever items
    // the channel later asks for.
    void SeedRanges(const std::vector<TRangeRec>& ranges)
    {
        Device.SetValue(kObject, 14, static_cast<int32_t>(ranges.size()));
        for (size_t r = 0; r < ranges.size(); ++r)
            for (int k = 0; k < 6; ++k)
                Device.SetElement(kObject, 49, k + 256 * static_cast<int32_t>(r), ItemWireValue(ranges[r], k));
    }

    // "R14", "W48=257": every request in order; a write shows its value.
    std::vector<std::string> Trace() const
    {
        std::vector<std::string> trace;
        for (const TPropertyRequest& r : Device.Requests())
            trace.push_back(r.Write ? "W" + std::to_string(r.Property) + "=" + std::to_string(r.Value)
                                    : "R" + std::to_string(r.Property));
        return trace;
    }
    // The properties in the order they were first touched.
    std::vector<uint16_t> PropertyOrder() const
    {
        // First-touch order collapses the repeated key, lock and cursor writes, so the
        // all-selector tests compare sequences of properties, not full traces.
        std::vector<uint16_t> order;
        for (const TPropertyRequest& r : Device.Requests())
            if (std::find(order.begin(), order.end(), r.Property) == order.end()) order.push_back(r.Property);
        return order;
    }
    bool Touched(uint16_t property) const
    {
        const auto& requests = Device.Requests();
        return std::any_of(requests.begin(), requests.end(),
                           [&](const TPropertyRequest& r) { return r.Property == property; });
    }
};

// ---- range lists --------------------------------------------------------------------------------

struct TRangeOutcome {
    std::string Message;
    std::vector<TRangeRec> Ranges;
    // The channel's number picture as it stood after the read.
    std::string Fotmat;
};

template <typename TChannel>
TRangeOutcome ReadRanges(TBrevisModule& module, uint8_t selector)
{
    // A fresh channel per call. Its list is pre-filled with one record so a test can see whether a
    // failed read keeps or replaces the list.
    TChannel channel(module, kObject, 0);
    Fill(channel.RangeList(), {kRanges[1]});  // whatever was there before
    TRangeOutcome outcome;
    outcome.Message = channel.ReadParameters(selector);
    outcome.Ranges = Records(channel.RangeList());
    // Copied out because the channel is destroyed when this function returns.
    outcome.Fotmat = channel.Channel().Fotmat;
    return outcome;
}

template <typename TChannel>
std::string WriteRanges(TBrevisModule& module, uint8_t selector, const std::vector<TRangeRec>& ranges)
{
    TChannel channel(module, kObject, 0);
    Fill(channel.RangeList(), ranges);
    return channel.WriteParameters(selector);
}

// One channel kind with one selector: which read and write run and which items travel. Selector 3
// is the 4-item form and 4 the 6-item form.
struct TRangeCase {
    const char* Name;
    TRangeOutcome (*Read)(TBrevisModule&, uint8_t);
    std::string (*Write)(TBrevisModule&, uint8_t, const std::vector<TRangeRec>&);
    uint8_t Selector;
    std::vector<int> Items;
};

// Each case is run by both the read and the write tests, so the item lists must hold for both
// directions.
const TRangeCase kRangeCases[] = {
    {"base, 4 items", ReadRanges<TCustomBrevisChannel>, WriteRanges<TCustomBrevisChannel>, 3, {0, 1, 2, 3}},
    {"base, 6 items", ReadRanges<TCustomBrevisChannel>, WriteRanges<TCustomBrevisChannel>, 4, {0, 1, 2, 3, 4, 5}},
    {"input, 4 items", ReadRanges<TSimpleChannel>, WriteRanges<TSimpleChannel>, 3, {0, 1, 2, 3}},
    {"input, 6 items", ReadRanges<TSimpleChannel>, WriteRanges<TSimpleChannel>, 4, {0, 1, 2, 3, 4, 5}},
    // The output's 4-item form never touches item 1.
    {"output, 4 items", ReadRanges<TAOChannel>, WriteRanges<TAOChannel>, 3, {0, 2, 3}},
    {"output, 6 items", ReadRanges<TAOChannel>, WriteRanges<TAOChannel>, 4, {0, 1, 2, 3, 4, 5}},
};

// The read must cost exactly one count read plus a cursor write and an item read per travelling
// item; no extra exchange is allowed.
TEST_F(AnalogChannels, RangeListReadWalksTheCursorItemByItem)
{
    for (const TRangeCase& c : kRangeCases) {
        SCOPED_TRACE(c.Name);
        SeedRanges(kRanges);
        Device.ClearRequests();
        const TRangeOutcome outcome = c.Read(Module, c.Selector);
        EXPECT_EQ(outcome.Message, "");
        EXPECT_TRUE(Module.ExchangeOk);
        EXPECT_EQ(Trace(), RangeReadTrace(2, c.Items));
        // Every range read in this table leaves this 18-decimal picture as the channel's Fotmat.
        EXPECT_EQ(outcome.Fotmat, "0.000000000000000000");
        ASSERT_EQ(outcome.Ranges.size(), kRanges.size());
        // Each record matches only the items that travelled; the rest are defaults, not the values
        // the device holds.
        for (size_t r = 0; r < kRanges.size(); ++r) ExpectSameRecord(outcome.Ranges[r], OnlyItems(kRanges[r], c.Items));
    }
}

TEST_F(AnalogChannels, RangeListWriteIsKeyLengthItemsThenZero)
{
    for (const TRangeCase& c : kRangeCases) {
        SCOPED_TRACE(c.Name);
        Device.ClearRequests();
        // The same kRanges for every case. Afterwards the device element at each packed cursor
        // holds exactly the wire value sent.
        EXPECT_EQ(c.Write(Module, c.Selector, kRanges), "");
        EXPECT_EQ(Trace(), RangeWriteTrace(kRanges, c.Items));
        for (size_t r = 0; r < kRanges.size(); ++r)
            for (int k : c.Items)
                EXPECT_EQ(Device.Element(kObject, 49, k + 256 * static_cast<int>(r)), ItemWireValue(kRanges[r], k));
    }
}

TEST_F(AnalogChannels, NoRangesGiveAnEmptyListAndAnEmptyWriteStillLocks)
{
    // With zero ranges the read stops after the count, and the write still sends the key, W14=0
    // and the closing W15=0.
    SeedRanges({});
    const TRangeOutcome read = ReadRanges<TSimpleChannel>(Module, 3);
    EXPECT_EQ(read.Message, "");
    EXPECT_TRUE(read.Ranges.empty());
    EXPECT_EQ(Trace(), std::vector<std::string>{"R14"});

    Device.ClearRequests();
    EXPECT_EQ(WriteRanges<TSimpleChannel>(Module, 3, {}), "");
    EXPECT_EQ(Trace(), (std::vector<std::string>{kKey, "W14=0", "W15=0"}));
}

TEST_F(AnalogChannels, RangeCountOutsideAByteIsRefusedWithoutWalkingTheList)
{
    // -1, 256 and the largest int32 all lie outside 0 to 255; each fails after R14 alone, before
    // any cursor write.
    for (int32_t count : {-1, 256, 0x7FFFFFFF}) {
        SCOPED_TRACE(count);
        Device.SetValue(kObject, 14, count);
        Device.ClearRequests();
        const TRangeOutcome read = ReadRanges<TSimpleChannel>(Module, 3);
        EXPECT_EQ(read.Message, "Ranges list length reading error!");
        // Fill left one record, and a refused count does not clear it.
        EXPECT_EQ(read.Ranges.size(), 1u);  // the earlier list stays
        EXPECT_EQ(Trace(), std::vector<std::string>{"R14"});
    }
}

TEST_F(AnalogChannels, FailedItemKeepsTheRangesAlreadyRead)
{
    std::vector<TRangeRec> ranges = kRanges;
    ranges.push_back({12, 0, 1.0f, 2.0f, 0, 0, 0});
    SeedRanges(ranges);
    // Fails the read of item 3 in range 2 (cursor 3 + 512 = 515), the third of three ranges;
    // ranges 0 and 1 finish first.
    Fail([&](const TPropertyRequest& r) { return !r.Write && r.Property == 49 && Device.Value(kObject, 48) == 3 + 256 * 2; });
    TSimpleChannel channel(Module, kObject, 0);
    EXPECT_EQ(channel.ReadParameters(3), "Range #2, item #3 reading error!");
    // RangeCount keeps the reported 3 while the list holds only the two finished ranges.
    EXPECT_EQ(channel.RangeCount, 3);
    ASSERT_EQ(channel.RangeList().Count(), 2);
    // Each finished range has exactly four items, because selector 3 is the 4-item form.
    for (int r = 0; r < 2; ++r) ExpectSameRecord(*channel.RangeList().Items(r), OnlyItems(ranges[static_cast<size_t>(r)], {0, 1, 2, 3}));
    EXPECT_FALSE(Module.ExchangeOk);
}

TEST_F(AnalogChannels, RangeListFailureTexts)
{
    struct TCase {
        const char* Name;
        std::function<std::string()> Run;
        std::function<bool(const TPropertyRequest&)> Fault;
        const char* Text;
    };
    auto write = [](uint16_t property) { return [=](const TPropertyRequest& r) { return r.Write && r.Property == property; }; };
    auto writeValue = [](uint16_t property, int32_t value) {
        return [=](const TPropertyRequest& r) { return r.Write && r.Property == property && r.Value == value; };
    };
    // Fails an item transfer when the device's cursor equals cursor at the moment of the request.
    // Reading Device inside the predicate ties the fault to one position in the walk.
    auto cursorAt = [&](bool isWrite, int32_t cursor) {
        return [=, this](const TPropertyRequest& r) {
            return r.Write == isWrite && r.Property == 49 && Device.Value(kObject, 48) == cursor;
        };
    };
    auto simpleRead = [&](uint8_t s) { return [=, this] { return ReadRanges<TSimpleChannel>(Module, s).Message; }; };
    auto aoRead = [&](uint8_t s) { return [=, this] { return ReadRanges<TAOChannel>(Module, s).Message; }; };
    auto baseWrite = [&](uint8_t s) { return [=, this] { return WriteRanges<TCustomBrevisChannel>(Module, s, kRanges); }; };
    auto simpleWrite = [&](uint8_t s) { return [=, this] { return WriteRanges<TSimpleChannel>(Module, s, kRanges); }; };
    auto aoWrite = [&](uint8_t s) { return [=, this] { return WriteRanges<TAOChannel>(Module, s, kRanges); }; };
    // Each case names the failing step and the exact text returned. The base channel's key failure
    // reads as a length error, while input and output report a list error; the output's 6-item
    // cursor failure says "recording" where the 4-item form says "setting".
    const TCase cases[] = {
        {"length read", simpleRead(3), [](const TPropertyRequest& r) { return !r.Write && r.Property == 14; },
         "Ranges list length reading error!"},
        {"cursor on read", simpleRead(4), write(48), "Ranges list index setting error!"},
        {"item 5 of range 1", simpleRead(4), cursorAt(false, 5 + 256), "Range #1, item #5 reading error!"},
        {"output cursor on read", aoRead(4), write(48), "Ranges list index setting error!"},
        {"base key", baseWrite(3), writeValue(15, kWriteEnableKey), "Ranges list length recording error!"},
        {"input key", simpleWrite(3), writeValue(15, kWriteEnableKey), "Ranges list recording error!"},
        {"output key", aoWrite(4), writeValue(15, kWriteEnableKey), "Ranges list recording error!"},
        {"length write", simpleWrite(3), write(14), "Ranges list length recording error!"},
        {"input cursor on write", simpleWrite(4), write(48), "Ranges list index setting error!"},
        {"output 4-item cursor on write", aoWrite(3), write(48), "Ranges list index setting error!"},
        {"output 6-item cursor on write", aoWrite(4), write(48), "Ranges list index recording error!"},
        {"output items 4 and 5 cursor", aoWrite(15), write(48), "Ranges list index recording error!"},
        {"item 2 of range 1", baseWrite(3), cursorAt(true, 2 + 256), "Range #1, item #2 recording error!"},
        {"closing zero", simpleWrite(3), writeValue(15, 0), "Ranges list recording error!"},
    };
    // Reseeded before each case, and ExchangeOk must be false after each failure.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SeedRanges(kRanges);
        Fail(c.Fault);
        EXPECT_EQ(c.Run(), c.Text);
        EXPECT_FALSE(Module.ExchangeOk);
    }
}

TEST_F(AnalogChannels, OutputItems4And5UpdateTheRangesAlreadyListed)
{
    SeedRanges(kRanges);
    TAOChannel channel(Module, kObject, 0);
    ASSERT_EQ(channel.ReadParameters(3), "");
    // The 4-item read leaves Item4 at its default 0, so the update below shows up.
    ASSERT_EQ(channel.RangeList().Items(0)->Item4, 0.0f);

    // The module reports a third range the list does not hold: only the two records are updated.
    Device.SetValue(kObject, 14, 3);
    Device.ClearRequests();
    // Selector 15 still reads the count (R14) but walks items 4 and 5 only for the two ranges
    // already in the list, ignoring the third the module reports.
    EXPECT_EQ(channel.ReadParameters(15), "");
    EXPECT_EQ(Trace(), RangeReadTrace(2, {4, 5}));
    ASSERT_EQ(channel.RangeList().Count(), 2);
    // Items 0, 2 and 3 come from the first read, plus 4 and 5; Item1 stays default because the
    // output's 4-item form skips it.
    for (size_t r = 0; r < 2; ++r) ExpectSameRecord(*channel.RangeList().Items(static_cast<int>(r)), OnlyItems(kRanges[r], {0, 2, 3, 4, 5}));

    // Cleared so that the success below proves the write sets it again.
    Module.ExchangeOk = false;
    Device.ClearRequests();
    EXPECT_EQ(channel.WriteParameters(15), "");
    EXPECT_TRUE(Module.ExchangeOk);
    // The write also sends the key, the count of two and the closing lock around the item pairs.
    EXPECT_EQ(Trace(), RangeWriteTrace(Records(channel.RangeList()), {4, 5}));
}

// ---- parameter tables ---------------------------------------------------------------------------

struct TParameterCase {
    uint8_t Selector;
    std::vector<std::string> ReadTrace;   // empty: no read
    std::vector<std::string> WriteTrace;  // empty: no write
    uint16_t Property;                    // failing it gives the texts
    const char* ReadText;
    const char* WriteText;
};

// Gives each setting a non-default value so that a write trace shows exactly what travels. The
// input-only fields are set only for TSimpleChannel.
template <typename TChannel>
void Prepare(TChannel& channel)
{
    channel.Accuracy = 5;
    channel.CurrentRange = 149;
    channel.NormalizingStatus = true;
    if constexpr (std::is_same_v<TChannel, TSimpleChannel>) {
        channel.FilterFrequency = 2.5f;
        channel.TimeResponse = 40;
        channel.UserPolynomial = {1.0f, 2.0f, 3.0f};
        // 0x21 is 33, the W4=33 expected in the input table.
        channel.ChannelFlags = 0x21;
        channel.LedLowerLevel = 0.5f;
        channel.LedUpperLevel = 9.5f;
    } else {
        channel.CommandCode = 6;
    }
}

// For each case: a fault-free read or write checked against its trace, then the same call with the
// case's property failing, checked against its text. The channel is prepared again before writing
// because the read overwrote its fields.
template <typename TChannel>
void RunParameterTable(test::TCursorModule& device, TBrevisModule& module,
                       const std::vector<TParameterCase>& cases,
                       const std::function<std::vector<std::string>()>& trace)
{
    for (const TParameterCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Selector));
        TChannel channel(module, kObject, 0);
        Prepare(channel);
        if (!c.ReadTrace.empty()) {
            device.FailWhen({});
            device.ClearRequests();
            EXPECT_EQ(channel.ReadParameters(c.Selector), "");
            EXPECT_EQ(trace(), c.ReadTrace);
            // Only reads of the property fail here; the write half installs its own predicate.
            device.FailWhen([&](const TPropertyRequest& r) { return !r.Write && r.Property == c.Property; });
            EXPECT_EQ(channel.ReadParameters(c.Selector), c.ReadText);
        }
        if (!c.WriteTrace.empty()) {
            Prepare(channel);
            device.FailWhen({});
            device.ClearRequests();
            EXPECT_EQ(channel.WriteParameters(c.Selector), "");
            EXPECT_EQ(trace(), c.WriteTrace);
            device.FailWhen([&](const TPropertyRequest& r) { return r.Write && r.Property == c.Property; });
            EXPECT_EQ(channel.WriteParameters(c.Selector), c.WriteText);
        }
    }
    // Clears the last fault so that calls later in the same test run without it.
    device.FailWhen({});
}

TEST_F(AnalogChannels, InputParameterTable)
{
    // Bit patterns of the LED levels that Prepare sets.
    const std::string lower = std::to_string(Bits(0.5f)), upper = std::to_string(Bits(9.5f));
    // Only accuracy, selector 1, is written behind the key. The polynomial and LED cases fail on
    // 38 and 41, so the earlier items of those groups succeed before the failure.
    const std::vector<TParameterCase> cases = {
        {1, {"R16"}, {kKey, "W16=5"}, 16, "Accuracy reading error!", "Accuracy recording error!"},
        {2, {"R1"}, {"W1=149"}, 1, "Current range reading error!", "Current range recording error!"},
        {5, {"R3"}, {"W3=" + std::to_string(Bits(2.5f))}, 3, "Filter frequency reading error!",
         "Filter frequency recording error!"},
        {10, {"R5"}, {"W5=40"}, 5, "Time response reading error!", "Time response recording error!"},
        {6, {"R2"}, {"W2=1"}, 2, "Normalizing property reading error!", "Normalazing's property recording error!"},
        {7, {"R37", "R38", "R39"},
         {"W37=" + std::to_string(Bits(1.0f)), "W38=" + std::to_string(Bits(2.0f)), "W39=" + std::to_string(Bits(3.0f))},
         38, "User polynomial reading error!", "User polynomial recording error!"},
        {8, {"R4"}, {"W4=33"}, 4, "Channel's flags reading error!", "Channel's flags recording error!"},
        {9, {"R40", "R41"}, {"W40=" + lower, "W41=" + upper}, 41, "Led indication levels reading error!",
         "Led indication levels recording error!"},
    };
    RunParameterTable<TSimpleChannel>(Device, Module, cases, [this] { return Trace(); });

    // The key guards the accuracy: its failure is the accuracy's.
    TSimpleChannel channel(Module, kObject, 0);
    // Fails the key write, property 15, and not the accuracy's own property.
    Fail(true, 15);
    EXPECT_EQ(channel.WriteParameters(1), "Accuracy recording error!");
}

TEST_F(AnalogChannels, BaseParameterTable)
{
    // Selector 13 is read-only, so its empty write trace skips the write half.
    const std::vector<TParameterCase> cases = {
        {1, {"R16"}, {kKey, "W16=5"}, 16, "Accuracy reading error!", "Accuracy recording error!"},
        {2, {"R1"}, {"W1=149"}, 1, "Current range reading error!", "Current range recording error!"},
        {6, {"R2"}, {"W2=1"}, 2, "Normalizing status reading error!", "Normaling's status recording error!"},
        {12, {"R51"}, {"W51=6"}, 51, "Command code reading error!", "Command code setting error"},
        {13, {"R52"}, {}, 52, "Command execution status reading error!", ""},
    };
    RunParameterTable<TCustomBrevisChannel>(Device, Module, cases, [this] { return Trace(); });
}

TEST_F(AnalogChannels, AllSelectorRunsTheTableOrder)
{
    // No ranges, so the range part of the all-read is the single R14.
    SeedRanges({});
    const std::string lower = std::to_string(Bits(0.5f)), upper = std::to_string(Bits(9.5f));
    TSimpleChannel input(Module, kObject, 0);
    EXPECT_EQ(input.ReadParameters(14), "");
    // Selector 14 reads in table order: accuracy, current range, range list, then the input's own
    // settings.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"R16", "R1", "R14", "R3", "R5", "R2", "R37", "R38", "R39", "R4",
                                                 "R40", "R41"}));
    Device.ClearRequests();
    Prepare(input);
    EXPECT_EQ(input.WriteParameters(14), "");
    // The write's first property is the key, 15; later key and lock writes to 15 do not change the
    // first-touch order.
    EXPECT_EQ(PropertyOrder(), (std::vector<uint16_t>{15, 16, 1, 14, 3, 5, 2, 37, 38, 39, 4, 40, 41}));

    struct TCase {
        const char* Name;
        std::function<std::string()> Run;
        std::vector<uint16_t> Order;
    };
    // The base and output channels run shorter tables, and the output has no normalizing step.
    const TCase cases[] = {
        {"base", [this] { return TCustomBrevisChannel(Module, kObject, 0).ReadParameters(14); }, {16, 1, 14, 2}},
        {"output", [this] { return TAOChannel(Module, kObject, 0).ReadParameters(14); }, {16, 1, 14}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Device.ClearRequests();
        EXPECT_EQ(c.Run(), "");
        EXPECT_EQ(PropertyOrder(), c.Order);
    }
}

TEST_F(AnalogChannels, AllSelectorStopsAtTheFirstFailure)
{
    TSimpleChannel channel(Module, kObject, 0);
    Fail(false, 16);
    // The first failure returns at once, so only R16 went out.
    EXPECT_EQ(channel.ReadParameters(14), "Accuracy reading error!");
    EXPECT_EQ(Trace(), std::vector<std::string>{"R16"});
    EXPECT_FALSE(Module.ExchangeOk);

    // A later failure must not leave the success of the accuracy in ExchangeOk.
    Fail(false, 1);
    EXPECT_EQ(channel.ReadParameters(14), "Current range reading error!");
    EXPECT_FALSE(Module.ExchangeOk);
    // The range list, 14, comes after the current range in the table and is never reached.
    EXPECT_FALSE(Touched(14));
}

TEST_F(AnalogChannels, FailedReadsClearWhatTheyStandFor)
{
    TSimpleChannel input(Module, kObject, 0);
    input.NormalizingStatus = true;
    input.ChannelFlags = 0x3F;
    input.FilterFrequency = 7.0f;
    Fail(false, 2);
    EXPECT_EQ(input.ReadParameters(6), "Normalizing property reading error!");
    // A failed normalizing or flags read clears the cached value, while a failed filter-frequency
    // read keeps its 7.0.
    EXPECT_FALSE(input.NormalizingStatus);
    Fail(false, 4);
    EXPECT_EQ(input.ReadParameters(8), "Channel's flags reading error!");
    EXPECT_EQ(input.ChannelFlags, 0u);
    Fail(false, 3);
    EXPECT_EQ(input.ReadParameters(5), "Filter frequency reading error!");
    EXPECT_EQ(input.FilterFrequency, 7.0f);

    // Polynomial and LED levels fetch every item and put 0 where one failed.
    Device.SetFloat(kObject, 37, 1.5f);
    Device.SetFloat(kObject, 39, -3.0f);
    input.UserPolynomial = {9.0f, 9.0f, 9.0f};
    Device.ClearRequests();
    Fail(false, 38);
    EXPECT_EQ(input.ReadParameters(7), "User polynomial reading error!");
    // 37 and 39 were read, 38 failed and reads as 0, and all three requests still went out.
    EXPECT_EQ(input.UserPolynomial, (std::array<float, 3>{1.5f, 0.0f, -3.0f}));
    EXPECT_EQ(Trace(), (std::vector<std::string>{"R37", "R38", "R39"}));
    Device.ClearRequests();
    Fail(true, 40);
    EXPECT_EQ(input.WriteParameters(9), "Led indication levels recording error!");
    // A failing lower-level write does not stop the upper level from being written.
    EXPECT_TRUE(Touched(41));

    TCustomBrevisChannel base(Module, kObject, 0);
    base.NormalizingStatus = true;
    base.Accuracy = 4;
    base.CurrentRange = 12;
    base.CommandStatus = 2;
    // Selectors 12 and 13 (51 - 39 and 52 - 39) are command code and command status; their
    // failures change no cached field, CommandStatus included.
    for (uint16_t property : {51, 52}) {
        Fail(false, property);
        EXPECT_NE(base.ReadParameters(static_cast<uint8_t>(property - 39)), "");
        EXPECT_TRUE(base.NormalizingStatus);
        EXPECT_EQ(base.Accuracy, 4);
        EXPECT_EQ(base.CurrentRange, 12);
        EXPECT_EQ(base.CommandStatus, 2);
    }
    Fail(false, 2);
    EXPECT_EQ(base.ReadParameters(6), "Normalizing status reading error!");
    EXPECT_FALSE(base.NormalizingStatus);
}

TEST_F(AnalogChannels, ModifiedAfterInputWrites)
{
    struct TCase {
        uint8_t Selector;
        bool Before;
        bool Fails;
        bool After;
    };
    // After is the Modified flag expected at the end. Successful writes of 8, 9 and 6 leave it as
    // it was; 14, 5 and 2 set it; failed writes of 8 and 2 also end with it true.
    const TCase cases[] = {
        {8, false, false, false}, {8, true, false, true},  {8, false, true, true},  {9, false, false, false},
        {6, false, false, false}, {6, true, false, true},  {14, false, false, true}, {5, false, false, true},
        {2, false, false, true},  {2, false, true, true},
    };
    SeedRanges({});
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "selector " << int(c.Selector) << " before " << c.Before << " fails " << c.Fails);
        TSimpleChannel channel(Module, kObject, 0);
        Module.Modified = c.Before;
        Fail([&](const TPropertyRequest&) { return c.Fails; });
        const std::string message = channel.WriteParameters(c.Selector);
        EXPECT_EQ(message.empty(), !c.Fails);
        EXPECT_EQ(Module.ExchangeOk, !c.Fails);
        EXPECT_EQ(Module.Modified, c.After);
    }
    // The output's selector 2 and the base's selector 6 set Modified whatever it held before.
    for (bool before : {false, true}) {
        Module.Modified = before;
        Fail({});
        EXPECT_EQ(TAOChannel(Module, kObject, 0).WriteParameters(2), "");
        EXPECT_TRUE(Module.Modified);
        Module.Modified = before;
        EXPECT_EQ(TCustomBrevisChannel(Module, kObject, 0).WriteParameters(6), "");
        EXPECT_TRUE(Module.Modified);
    }
}

TEST_F(AnalogChannels, DisplayFormatFollowsTheNormalizingStatus)
{
    TSimpleChannel input(Module, kObject, 0);
    TAOChannel output(Module, kObject, 0);
    input.CurrentRange = output.CurrentRange = 80;  // a thermocouple
    // Without normalizing the input shows two decimals; the output always uses the range's own
    // format.
    EXPECT_EQ(input.DisplayFormat(), "0.00");
    EXPECT_EQ(output.DisplayFormat(), RangeDisplayFormat(80));
    input.NormalizingStatus = true;
    EXPECT_EQ(input.DisplayFormat(), RangeDisplayFormat(80));
    // Makes sure the check above is not passing only because the range format happens to be
    // "0.00".
    EXPECT_NE(RangeDisplayFormat(80), "0.00");
}

TEST_F(AnalogChannels, DescribeNamesRangesByTheCatalogue)
{
    TSimpleChannel input(Module, kObject, 0);
    // Picks a code by catalogue index, so the test does not depend on a code number.
    input.CurrentRange = static_cast<uint16_t>(RangeCodeByIndex(3));
    input.TimeResponse = 40;
    Fill(input.RangeList(), kRanges);
    const std::vector<TParameterView> views = input.Describe();
    auto find = [&](const std::string& name) {
        auto it = std::find_if(views.begin(), views.end(), [&](const TParameterView& v) { return v.Name == name; });
        // A missing name returns an empty view, so the "Output value" check proves the input lists
        // no such parameter.
        return it == views.end() ? TParameterView{} : *it;
    };
    const int16_t code = RangeCodeByIndex(3);
    EXPECT_EQ(find("Current range").Value, RangeName(code, 9));
    EXPECT_EQ(find("Current range").Unit, RangeUnit(code, 9));
    EXPECT_EQ(find("Time response").Value, "40");
    // Range #1's text must contain the catalogue name of code -1, the first record of kRanges.
    EXPECT_NE(find("Range #1").Value.find(RangeName(-1, 9)), std::string::npos);
    EXPECT_EQ(find("Output value").Name, "");

    TAOChannel output(Module, kObject, 0);
    output.LastOutput = 12.5f;
    const std::vector<TParameterView> outputViews = output.Describe();
    EXPECT_TRUE(std::any_of(outputViews.begin(), outputViews.end(),
                            [](const TParameterView& v) { return v.Name == "Output value" && v.Value == "12.5"; }));
    EXPECT_TRUE(std::none_of(outputViews.begin(), outputViews.end(),
                             [](const TParameterView& v) { return v.Name == "Normalizing status"; }));
}

// ---- value operations ---------------------------------------------------------------------------

TEST_F(AnalogChannels, ValueReadsUseTheChannelsByteOrderForOneExchange)
{
    // 0x11223344 has B3 = 11 ... B0 = 44. The module below sends its stored word most significant
    // byte first, so the stored word is the wire order of bytes 5..8.
    struct TCase {
        const char* Name;
        uint32_t Flags;
        TByteOrder Request;
        TByteOrder ModuleOrder;
        bool ResultInteger;  // the integer result read follows the module's ByteOrder instead
        uint32_t Wire;
    };
    // The flags in the first four cases pick the custom orders named in each case; a request order
    // other than boNAN overrides the flags, and the integer result follows Module.ByteOrder. Wire
    // is the stored word: order B1 B0 B3 B2 of 0x11223344 stores 0x33441122.
    const TCase cases[] = {
        {"custom 0: B3 B2 B1 B0", 0x00, TByteOrder::boNAN, TByteOrder::boNAN, false, 0x11223344},
        {"custom 1: B1 B0 B3 B2", 0x10, TByteOrder::boNAN, TByteOrder::boNAN, false, 0x33441122},
        {"custom 2: B2 B3 B0 B1", 0x2C, TByteOrder::boNAN, TByteOrder::boNAN, false, 0x22114433},
        {"custom 3: B0 B1 B2 B3", 0x30, TByteOrder::boNAN, TByteOrder::boNAN, false, 0x44332211},
        {"request order wins over custom", 0x20, TByteOrder::bo2301x01, TByteOrder::boNAN, false, 0x44332211},
        {"integer result: module order", 0x20, TByteOrder::bo3210x10, TByteOrder::bo0123x10, true, 0x33441122},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSimpleChannel channel(Module, kObject, 0);
        channel.ChannelFlags = c.Flags;
        channel.RequestByteOrder = c.Request;
        Module.ByteOrder = c.ModuleOrder;
        // Both 0 and 50 hold the wire word, so the test need not know which property each read
        // uses.
        for (uint16_t property : {0, 50}) Device.SetValue(kObject, property, static_cast<int32_t>(c.Wire));
        int32_t value = 0;
        if (c.ResultInteger) {
            ASSERT_TRUE(channel.ReadResultInteger(value));
            // LastResult holds the decoded integer as a float.
            EXPECT_EQ(channel.LastResult, static_cast<float>(0x11223344));
        } else {
            ASSERT_TRUE(channel.ReadMeasuredInteger(value));
        }
        EXPECT_EQ(value, 0x11223344);
        EXPECT_TRUE(Module.ExchangeOk);
        // After the read the protocol buffer is back to no custom order and boNAN, so the order
        // applied to this one exchange only.
        EXPECT_EQ(Module.Protocol().Buffer().CustomOrder, 0);
        EXPECT_EQ(Module.Protocol().Buffer().ByteOrder, TByteOrder::boNAN);
    }
}

TEST_F(AnalogChannels, ResultReadsStoreTheLastResultOnlyOnSuccess)
{
    TSimpleChannel channel(Module, kObject, 0);
    channel.ChannelFlags = 0x20;  // B2 B3 B0 B1: 12.5f = 41 48 00 00 travels as 48 41 00 00
    channel.RequestByteOrder = TByteOrder::boNAN;
    Device.SetValue(kObject, 0, 0x48410000);
    // 50 holds a different float, so the result of 12.5 shows the value came from property 0.
    Device.SetFloat(kObject, 50, 1.0f);
    float value = 0;
    ASSERT_TRUE(channel.ReadResultFloat(value));
    EXPECT_EQ(value, 12.5f);
    EXPECT_EQ(channel.LastResult, 12.5f);

    Fail(false, 0);
    value = 3.0f;
    EXPECT_FALSE(channel.ReadResultFloat(value));
    EXPECT_FALSE(Module.ExchangeOk);
    // A failed read leaves both the caller's value and LastResult as they were.
    EXPECT_EQ(value, 3.0f);
    EXPECT_EQ(channel.LastResult, 12.5f);
    EXPECT_EQ(Module.Protocol().Buffer().CustomOrder, 0);
    EXPECT_EQ(Module.Protocol().Buffer().ByteOrder, TByteOrder::boNAN);

    // The power-net reads and the input selection travel in the default order.
    Fail({});
    Device.SetFloat(kObject, 34, 2.5f);
    ASSERT_TRUE(channel.ReadPlainFloat(34, value));
    EXPECT_EQ(value, 2.5f);
    Device.ClearRequests();
    EXPECT_TRUE(channel.SelectInput());
    // SelectInput is a single write of 0 to property 0.
    EXPECT_EQ(Trace(), std::vector<std::string>{"W0=0"});
    Fail(true, 0);
    EXPECT_FALSE(channel.SelectInput());
    EXPECT_FALSE(Module.ExchangeOk);

    channel.LedLowerLevel = 1.0f;
    channel.LedUpperLevel = 2.0f;
    // Both bounds are inclusive: below lower gives 0, from lower to upper gives 1, above upper
    // gives 2.
    EXPECT_EQ(channel.IndicationState(0.5f), 0);
    EXPECT_EQ(channel.IndicationState(1.0f), 1);
    EXPECT_EQ(channel.IndicationState(2.0f), 1);
    EXPECT_EQ(channel.IndicationState(2.5f), 2);
}

TEST_F(AnalogChannels, OutputValueTravelsInTheModulesByteOrder)
{
    TAOChannel channel(Module, kObject, 0);
    Module.ByteOrder = TByteOrder::bo2301x10;  // least significant byte first
    ASSERT_TRUE(channel.WriteOutputValue(12.5f));
    // 12.5f is 0x41480000; stored as 0x00004841, that is, its four bytes reversed.
    EXPECT_EQ(Device.Value(kObject, 0), 0x00004841);
    EXPECT_EQ(channel.LastOutput, 12.5f);
    EXPECT_EQ(Module.Protocol().Buffer().ByteOrder, TByteOrder::boNAN);

    Device.SetValue(kObject, 0, 0x0000A040);  // 5.0f = 40 A0 00 00
    EXPECT_EQ(channel.ReadOutputValue(), 5.0f);
    EXPECT_EQ(channel.LastOutput, 5.0f);

    FailProperty(0);
    // A failed read returns -1.0 and a failed write false; LastOutput keeps 5.0 from the last
    // success.
    EXPECT_EQ(channel.ReadOutputValue(), -1.0f);
    EXPECT_FALSE(channel.WriteOutputValue(7.0f));
    EXPECT_FALSE(Module.ExchangeOk);
    EXPECT_EQ(channel.LastOutput, 5.0f);
    EXPECT_EQ(Module.Protocol().Buffer().ByteOrder, TByteOrder::boNAN);
}

// ---- the other members of the family ------------------------------------------------------------

TEST_F(AnalogChannels, MemberParameterTables)
{
    enum TMember { GMax, Flame, Foto };
    struct TCase {
        TMember Member;
        bool Write;
        uint8_t Selector;
        uint16_t Property;
        const char* Text;
    };
    // One row per selector and direction: the property carrying it and the text its failure
    // returns. Selectors that touch several properties repeat with each one; GMax selector 4, for
    // example, fails on the cursor 6 or the list 7.
    const TCase cases[] = {
        {GMax, false, 0, 4, "Normalizing status reading error!"},
        {GMax, false, 3, 5, "Output channel's range reading error!"},
        {GMax, false, 4, 6, "Transformation ranges list index setting error!"},
        {GMax, false, 4, 7, "Transformation ranges list item #0 reading error!"},
        {GMax, true, 1, 2, "Normalizing coefficients recording error!"},
        {GMax, true, 0, 4, "Normalizing status recording error!"},
        {GMax, true, 2, 3, "Output value setting error!"},
        {GMax, true, 3, 5, "Output range recording error!"},
        {GMax, true, 4, 6, "Transformation ranges list recording error!"},
        {GMax, true, 4, 7, "Transformation ranges list recording error!"},
        {GMax, true, 5, 8, "Command recording error!"},
        {Flame, false, 0, 2, "AClevel reading error!"},
        {Flame, false, 3, 3, "Temperature reading error!"},
        {Flame, false, 1, 0, "DClevel reading error!"},
        {Flame, false, 2, 1, "Algorithm code reading error!"},
        {Flame, false, 4, 4, "DOMask reading error!"},
        {Flame, false, 5, 5, "Version index readig error!"},
        {Flame, false, 6, 15, "RelayLags reading error!"},
        {Flame, false, 8, 7, "Status reading error!"},
        {Flame, false, 9, 10, "AC reading error!"},
        {Flame, false, 10, 11, "DC reading error!"},
        {Flame, false, 11, 13, "Levels value reading error!"},
        {Flame, false, 13, 9, "LedActiveMode reading error!"},
        {Flame, false, 14, 16, "ChannelEnabled property reading error!"},
        {Flame, false, 15, 19, "AO Source ID reading error!"},
        {Flame, false, 15, 21, "AO levels reding error!"},
        {Flame, true, 0, 2, "ACLevel recording error!"},
        {Flame, true, 1, 0, "DCLevel recording error!"},
        {Flame, true, 2, 1, "Algorithm code recording error!"},
        {Flame, true, 4, 4, "DOMask recording error!"},
        {Flame, true, 7, 6, "MCU reset failed!"},
        {Flame, true, 6, 15, "RelayLags recording error!"},
        {Flame, true, 11, 13, "Levels recording error!"},
        {Flame, true, 12, 8, "Zero correction failed!"},
        {Flame, true, 13, 9, "LedActiveMode recording error!"},
        {Flame, true, 14, 16, "ChannelEnabled property recording error!"},
        {Flame, true, 15, 19, "AO Source ID recording error!"},
        {Flame, true, 15, 21, "AO levels recording error!"},
        {Foto, false, 0, 2, "Filter frequency reading error!"},
        {Foto, false, 13, 19, "Second filter frequency reading error!"},
        {Foto, false, 1, 3, "Detector time reading error!"},
        {Foto, false, 11, 17, "Leap level reading error!"},
        {Foto, false, 2, 4, "DAC code reading error!"},
        {Foto, false, 6, 5, "Temperature reading error!"},
        {Foto, false, 3, 6, "Regulator mode reading error!"},
        {Foto, false, 4, 7, "Current voltage reading error!"},
        {Foto, false, 5, 8, "High-pass filter frequency reading error!"},
        {Foto, false, 9, 14, "ADC code reading error!"},
        {Foto, false, 8, 9, "PolynomEnabled property reading error!"},
        {Foto, false, 12, 20, "Recovery cycles count reading error!"},
        {Foto, false, 7, 11, "Polynom coefficients reading error!"},
        {Foto, true, 0, 2, "Filter frequency recording error!"},
        {Foto, true, 13, 19, "Second filter frequency recording error!"},
        {Foto, true, 1, 3, "Detector time recording error!"},
        {Foto, true, 11, 17, "Leap level recording error!"},
        {Foto, true, 2, 4, "DAC code recording error!"},
        {Foto, true, 3, 6, "Regulator mode recording error!"},
        {Foto, true, 5, 8, "High-pass filter frequency recording error!"},
        {Foto, true, 10, 16, "Normalizing coefficients recording error!"},
        {Foto, true, 8, 9, "PolynomEnabled property recording error!"},
        {Foto, true, 12, 20, "Recovery cycles count recording error!"},
        {Foto, true, 7, 11, "Polynom coefficients recording error!"},
    };
    auto run = [&](const TCase& c) {
        switch (c.Member) {
            case GMax: {
                // The GMax channel is built with object 2 here.
                TGMaxChannel channel(Module, 2, 0);
                return c.Write ? channel.WriteParameters(c.Selector) : channel.ReadParameters(c.Selector);
            }
            case Flame: {
                TFlameChannel channel(Module, kObject, 0);
                return c.Write ? channel.WriteParameters(c.Selector) : channel.ReadParameters(c.Selector);
            }
            default: {
                TFotoSensorChannel channel(Module, kObject, 0);
                return c.Write ? channel.WriteParameters(c.Selector) : channel.ReadParameters(c.Selector);
            }
        }
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "member " << c.Member << (c.Write ? " write " : " read ") << "selector "
                                          << int(c.Selector) << " property " << c.Property);
        Fail({});
        Device.ClearRequests();
        // Modified must end true exactly for the writes.
        Module.Modified = false;
        EXPECT_EQ(run(c), "");
        EXPECT_TRUE(Module.ExchangeOk);
        EXPECT_EQ(Module.Modified, c.Write);
        // The property must take part in the exchange, so failing it really tests this selector's
        // path.
        EXPECT_TRUE(Touched(c.Property));
        FailProperty(c.Property);
        EXPECT_EQ(run(c), c.Text);
        EXPECT_FALSE(Module.ExchangeOk);
    }
}

TEST_F(AnalogChannels, MemberAllSelectorsFollowTheirTables)
{
    using TOrder = std::vector<uint16_t>;
    struct TCase {
        const char* Name;
        std::function<std::string()> Run;
        TOrder Order;
    };
    const TCase cases[] = {
        {"A-Peak read", [this] { return TGMaxChannel(Module, 2, 0).ReadParameters(6); }, {4, 5, 6, 7}},
        // The command (property 8) is not part of the all-request.
        {"A-Peak write", [this] { return TGMaxChannel(Module, 2, 0).WriteParameters(6); }, {1, 2, 4, 3, 5, 6, 7}},
        {"flame read", [this] { return TFlameChannel(Module, kObject, 0).ReadParameters(16); },
         {2, 3, 0, 1, 4, 5, 14, 15, 7, 10, 11, 12, 13, 9, 16, 19, 20, 21}},
        // Neither the MCU reset (6) nor the zero correction (8) runs inside a write of everything.
        {"flame write", [this] { return TFlameChannel(Module, kObject, 0).WriteParameters(16); },
         {2, 0, 1, 4, 14, 15, 12, 13, 9, 16, 19, 20, 21}},
        {"photo-sensor read", [this] { return TFotoSensorChannel(Module, kObject, 0).ReadParameters(14); },
         {2, 19, 3, 17, 4, 5, 6, 7, 8, 14, 9, 20, 10, 11}},
        {"photo-sensor write", [this] { return TFotoSensorChannel(Module, kObject, 0).WriteParameters(14); },
         {2, 19, 3, 17, 4, 6, 8, 15, 16, 9, 20, 10, 11}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Device.ClearRequests();
        EXPECT_EQ(c.Run(), "");
        EXPECT_EQ(PropertyOrder(), c.Order);
    }
    // The first failure ends an all-request.
    Device.ClearRequests();
    FailProperty(0);
    EXPECT_EQ(TFlameChannel(Module, kObject, 0).ReadParameters(16), "DClevel reading error!");
    // Flame's all-read stops at property 0, the third in its order.
    EXPECT_EQ(PropertyOrder(), (TOrder{2, 3, 0}));
}

TEST_F(AnalogChannels, MemberListsUseTheirCursors)
{
    TGMaxChannel gmax(Module, 7, 0);  // whatever the number given, the output stage is object 2
    Device.AddCursorList(2, 6, 7);
    // Elements 1.5, 3.0, 4.5 and 6.0 at list indexes 0 to 3.
    for (int i = 0; i < 4; ++i) Device.SetFloatElement(2, 7, i, 1.5f * static_cast<float>(i + 1));
    ASSERT_EQ(gmax.ReadParameters(4), "");
    EXPECT_EQ(gmax.TransformationList, (std::array<float, 4>{1.5f, 3.0f, 4.5f, 6.0f}));
    // Every request went to object 2, though the channel was built with 7.
    EXPECT_TRUE(std::all_of(Device.Requests().begin(), Device.Requests().end(),
                            [](const TPropertyRequest& r) { return r.Object == 2; }));
    // The cache keeps what went out through the number picture.
    gmax.Channel().Fotmat = "0.00";
    gmax.TransformationList = {1.234f, 2.0f, 3.0f, 4.0f};
    ASSERT_EQ(gmax.WriteParameters(4), "");
    // Fotmat "0.00" rounds 1.234 to 1.23 in both the cache and the device.
    EXPECT_EQ(gmax.TransformationList[0], 1.23f);
    EXPECT_EQ(Device.FloatElement(2, 7, 0), 1.23f);
    Device.SetValue(2, 4, 2);
    gmax.NormalizingStatus = true;
    ASSERT_EQ(gmax.ReadParameters(0), "");
    EXPECT_FALSE(gmax.NormalizingStatus);  // only 1 means on

    // Photo-sensor polynomial: coefficient 5 is first on the wire, both ways.
    Device.AddRewindList(kObject, 10, 11);
    for (int j = 0; j < 6; ++j) Device.SetFloatElement(kObject, 11, j, static_cast<float>(10 + j));
    Device.SetValue(kObject, 10, 4);  // a stale position: the read must rewind first
    TFotoSensorChannel foto(Module, kObject, 0);
    ASSERT_EQ(foto.ReadParameters(7), "");
    // Element 5 arrives first, so the array holds the values reversed, 15 down to 10.
    EXPECT_EQ(foto.PolynomCoefficients, (std::array<float, 6>{15, 14, 13, 12, 11, 10}));
    foto.PolynomCoefficients = {0, 1, 2, 3, 4, 5};
    ASSERT_EQ(foto.WriteParameters(7), "");
    // Written back reversed as well: coefficient j goes to element 5 - j.
    for (int j = 0; j < 6; ++j) EXPECT_EQ(Device.FloatElement(kObject, 11, j), static_cast<float>(5 - j));

    // Flame relay lags: a partial read leaves the cached list alone.
    Device.AddRewindList(kObject, 14, 15);
    for (int j = 0; j < 4; ++j) Device.SetElement(kObject, 15, j, 100 + j);
    TFlameChannel flame(Module, kObject, 0);
    ASSERT_EQ(flame.ReadParameters(6), "");
    EXPECT_EQ(flame.RelayLags, (std::array<int32_t, 4>{100, 101, 102, 103}));
    // Fails the read of 15 while position 14 stands at 2, partway through the four lags.
    Fail([&](const TPropertyRequest& r) { return r.Property == 15 && Device.Value(kObject, 14) == 2; });
    Device.SetElement(kObject, 15, 0, 7);
    EXPECT_EQ(flame.ReadParameters(6), "RelayLags reading error!");
    // The device's element 0 was changed to 7, but the failed read leaves RelayLags[0] at 100.
    EXPECT_EQ(flame.RelayLags[0], 100);
}

TEST_F(AnalogChannels, TermoSettersCacheWhatLandedAndKeepModified)
{
    TTermoChannel channel(Module, kObject, 0);
    Module.Modified = false;
    ASSERT_TRUE(channel.SetAlarmMaximum(80.5f));
    EXPECT_EQ(channel.AlarmMaximum, 80.5f);
    // The alarm maximum is written to property 5, and the cache holds what landed there.
    EXPECT_EQ(Device.FloatValue(kObject, 5), 80.5f);
    EXPECT_TRUE(Module.Modified);

    // A failed setter keeps the cache, reports through ExchangeOk and does not forget the earlier write.
    FailProperty(6);
    EXPECT_FALSE(channel.SetRelayEnabled(true));
    EXPECT_FALSE(channel.RelayEnabled);
    EXPECT_FALSE(Module.ExchangeOk);
    EXPECT_TRUE(Module.Modified);

    EXPECT_EQ(channel.ReadRawValue(), 0);
    FailProperty(2);
    // Failed reads return -1.0 for the temperature and -1 for the raw value.
    EXPECT_EQ(channel.ReadTemperature(), -1.0f);
    FailProperty(0);
    EXPECT_EQ(channel.ReadRawValue(), -1);

    Fail({});
    Device.SetValue(kObject, 1, 1);
    Device.SetFloat(kObject, 4, -5.0f);
    Device.SetValue(kObject, 6, 1);
    Device.ClearRequests();
    FailProperty(6);
    // ReadAllSettings stops at the failing 6 after reading 1, 3, 4 and 5, and keeps what those
    // gave: Connected from 1 and AlarmMinimum from 4.
    EXPECT_FALSE(channel.ReadAllSettings());
    EXPECT_EQ(PropertyOrder(), (std::vector<uint16_t>{1, 3, 4, 5, 6}));
    EXPECT_TRUE(channel.Connected);
    EXPECT_EQ(channel.AlarmMinimum, -5.0f);
    EXPECT_FALSE(channel.RelayEnabled);

    Fail({});
    Device.ClearRequests();
    EXPECT_TRUE(channel.WriteAllSettings());
    // Writing everything touches 1 and then 3 to 10 in order.
    EXPECT_EQ(PropertyOrder(), (std::vector<uint16_t>{1, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(AnalogChannels, FlowChannelSettingsAndLiveData)
{
    // 13 and 14 form the rewind list that holds the polynomial.
    Device.AddRewindList(kObject, 13, 14);
    TFlowChannel channel(Module, kObject, 0);
    channel.Polynomial = {1, 2, 3, 4, 5, 6};
    for (uint16_t type : {0, 2}) {
        SCOPED_TRACE(type);
        channel.ChannelType = type;
        Device.ClearRequests();
        EXPECT_TRUE(channel.WriteAllSettings());
        std::vector<uint16_t> order{1, 10, 3, 9, 11, 12, 21, 22, 15, 16, 17, 18, 19, 20, 13, 14};
        // For a type other than 0, property 3 (position 2 of the order) is left out.
        if (type != 0) order.erase(order.begin() + 2);
        EXPECT_EQ(PropertyOrder(), order);
    }
    for (int j = 0; j < 6; ++j) EXPECT_EQ(Device.FloatElement(kObject, 14, j), static_cast<float>(j + 1));

    Device.ClearRequests();
    EXPECT_TRUE(channel.ReadAllSettings());
    EXPECT_EQ(PropertyOrder(), (std::vector<uint16_t>{1, 9, 10, 11, 12, 15, 16, 17, 18, 19, 20, 21, 22}));

    // Each polynomial element lands in the cache as it arrives.
    channel.Polynomial = {};
    // Fails the element read while position 13 is 3, so the first three elements land in the cache
    // and the rest stay 0.
    Fail([&](const TPropertyRequest& r) { return r.Property == 14 && Device.Value(kObject, 13) == 3; });
    EXPECT_FALSE(channel.ReadPolynomial());
    EXPECT_EQ(channel.Polynomial, (std::array<float, 6>{1, 2, 3, 0, 0, 0}));

    // The impulse count adds both halves sign-extended.
    Fail({});
    Device.SetValue(kObject, 4, -2);
    Device.SetValue(kObject, 5, 0x7FFFFFFF);
    Device.SetFloat(kObject, 8, 0.25f);
    Device.ClearRequests();
    EXPECT_TRUE(channel.ReadLiveData());
    // -2 + 0x7FFFFFFF, computed in 64 bits so that no int32 overflow can occur.
    EXPECT_EQ(channel.ImpulseCount, int64_t{0x7FFFFFFF} - 2);
    EXPECT_EQ(channel.Property8, 0.25f);
    EXPECT_EQ(PropertyOrder(), (std::vector<uint16_t>{2, 3, 4, 5, 6, 7, 8}));
    FailProperty(5);
    Device.ClearRequests();
    EXPECT_FALSE(channel.ReadLiveData());
    // A failed 5 stops the live read before 6.
    EXPECT_FALSE(Touched(6));

    Fail({});
    Module.Modified = false;
    Device.ClearRequests();
    EXPECT_TRUE(channel.ResetChannel());
    // ResetChannel is one write of 0 to property 5, and it marks the module Modified.
    EXPECT_EQ(Trace(), std::vector<std::string>{"W5=0"});
    EXPECT_TRUE(Module.Modified);
    EXPECT_TRUE(Module.ExchangeOk);
}

TEST_F(AnalogChannels, MultiSensorChannelOperations)
{
    TTermoMultiSensorChannel channel(Module, kObject, 0);
    // 80 is the timeout every transfer should use except the one below.
    AP.SetTimeout(80);
    Module.Modified = false;
    EXPECT_TRUE(channel.WriteProperty0Command());
    EXPECT_TRUE(channel.WriteProperty11Command());
    EXPECT_TRUE(channel.ClearProperty11());
    EXPECT_TRUE(channel.WriteProperty6(3, 0x21));
    EXPECT_TRUE(channel.WritePair(-4, 9));
    // W6=801 is 3 * 256 + 0x21 (768 + 33): the first argument goes in the high byte.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"W0=" + std::to_string(0x5A17C3E9), "W11=" + std::to_string(0x2B6D04F1),
                                                 "W11=0", "W6=801", "W12=-4", "W13=9"}));
    // Only ClearProperty11 runs its transfer with 2000, then restores 80.
    EXPECT_EQ(AP.TimeoutPerTransfer, (std::vector<int>{80, 80, 2000, 80, 80, 80}));
    EXPECT_EQ(AP.GetTimeout(), 80);
    EXPECT_TRUE(Module.Modified);

    struct TKindCase {
        int32_t Kind;
        std::vector<std::string> Trace;
        int32_t Extra;
    };
    Device.SetValue(kObject, 15, 77);
    // Kind 34 also reads 15 into extra; kind 12 sets extra to 0 without reading it.
    for (const TKindCase& c : {TKindCase{34, {"R3", "R15"}, 77}, TKindCase{12, {"R3"}, 0}}) {
        Device.SetValue(kObject, 3, c.Kind);
        Device.ClearRequests();
        int32_t kind = 0, extra = -1;
        ASSERT_TRUE(channel.ReadKind(kind, extra));
        EXPECT_EQ(kind, c.Kind);
        EXPECT_EQ(extra, c.Extra);
        EXPECT_EQ(Trace(), c.Trace);
    }

    FailProperty(11);
    EXPECT_FALSE(channel.ClearProperty11());
    // A failed ClearProperty11 still restores the timeout to 80.
    EXPECT_EQ(AP.GetTimeout(), 80);
    EXPECT_FALSE(Module.ExchangeOk);
    EXPECT_TRUE(Module.Modified);

    TTermoMultiSensorAlarmChannel alarm(Module, kObject, 12);
    Fail({});
    for (uint16_t p = 3; p <= 7; ++p) Device.SetValue(kObject, p, p * 10);
    std::array<int32_t, 5> record{};
    ASSERT_TRUE(alarm.ReadRecord(record));
    EXPECT_EQ(record, (std::array<int32_t, 5>{30, 40, 50, 60, 70}));
    FailProperty(7);
    record = {};
    EXPECT_FALSE(alarm.ReadRecord(record));
    // The record was zeroed and stays all zero even though 3 to 6 were read, so nothing partial is
    // copied out.
    EXPECT_EQ(record, (std::array<int32_t, 5>{}));
}

// ---- signalling system --------------------------------------------------------------------------

class TCountingPump final : public TEventPump {
public:
    // Counts calls so the test can see the channel pump while it waits.
    void ProcessMessages() override { ++Calls; }
    int Calls = 0;
};

TEST_F(AnalogChannels, AlarmSystemWaitsForEachEntryAndCommitsOnlyAWholeRecord)
{
    constexpr uint8_t kAlarmObject = 13;
    // Properties 3 to 8 are all lists whose cursor is 2.
    for (uint16_t p = 3; p <= 8; ++p) Device.AddCursorList(kAlarmObject, 2, p);
    Device.SetValue(kAlarmObject, 0, 1);
    for (int i = 0; i < 13; ++i) {
        // Thirteen entries, each filling table 0 from 3 to 5 and table 1 from 6 to 8.
        Device.SetElement(kAlarmObject, 3, i, i % 2);
        Device.SetFloatElement(kAlarmObject, 5, i, static_cast<float>(i));
        Device.SetElement(kAlarmObject, 6, i, 1);
        Device.SetFloatElement(kAlarmObject, 8, i, -static_cast<float>(i));
    }
    TAlarmSystemChannel channel(Module, kAlarmObject, 0);
    TCountingPump pump;
    ASSERT_TRUE(channel.ReadConfig(pump));
    EXPECT_TRUE(Module.ExchangeOk);
    EXPECT_EQ(channel.Config.GlobalEnable, 1);
    // Entry 5's flag is 5 % 2 = 1, from property 3.
    EXPECT_EQ(channel.Config.Tables[0][5].Flag, 1);
    EXPECT_EQ(channel.Config.Tables[0][12].Value2, 12.0f);
    EXPECT_EQ(channel.Config.Tables[1][12].Flag, 1);
    EXPECT_EQ(channel.Config.Tables[1][12].Value2, -12.0f);
    // At least one pump call per entry, made during the settle waits.
    EXPECT_GE(pump.Calls, 13);
    // Each entry's first read comes at least the settling time after its selection.
    const auto& requests = Device.Requests();
    for (size_t i = 0; i + 1 < requests.size(); ++i)
        if (requests[i].Write && requests[i].Property == 2) {
            EXPECT_GE(requests[i + 1].Tick - requests[i].Tick, TAlarmSystemChannel::kEntrySettleMs);
        }

    const TAlarmSystemConfig before = channel.Config;
    // Fails property 8 of the last entry, 12. The device's enable is changed to 0 so that a commit
    // of the failed read would show.
    Fail([&](const TPropertyRequest& r) { return r.Property == 8 && Device.Value(kAlarmObject, 2) == 12; });
    Device.SetValue(kAlarmObject, 0, 0);
    EXPECT_FALSE(channel.ReadConfig(pump));
    EXPECT_FALSE(Module.ExchangeOk);
    // GlobalEnable keeps 1: nothing of the failed read is committed.
    EXPECT_EQ(channel.Config.GlobalEnable, before.GlobalEnable);

    Fail({});
    Device.ClearRequests();
    Module.Modified = false;
    ASSERT_TRUE(channel.WriteConfig());
    EXPECT_TRUE(Module.Modified);
    // The write sends the enable, then per entry the cursor and the three values of table 0 (3 to
    // 5) and of table 1 (6 to 8), with floats as bit patterns.
    std::vector<std::string> expected{"W0=1"};
    for (int i = 0; i < 13; ++i) {
        expected.push_back("W2=" + std::to_string(i));
        const std::array<TAlarmSystemEntry, 2> entries{before.Tables[0][static_cast<size_t>(i)],
                                                       before.Tables[1][static_cast<size_t>(i)]};
        for (int t = 0; t < 2; ++t) {
            const int first = 3 + 3 * t;
            expected.push_back("W" + std::to_string(first) + "=" + std::to_string(entries[t].Flag));
            expected.push_back("W" + std::to_string(first + 1) + "=" + std::to_string(Bits(entries[t].Value1)));
            expected.push_back("W" + std::to_string(first + 2) + "=" + std::to_string(Bits(entries[t].Value2)));
        }
    }
    EXPECT_EQ(Trace(), expected);

    FailProperty(4);
    Device.ClearRequests();
    EXPECT_FALSE(channel.WriteConfig());
    // The write stops at the first failure: enable, cursor 0, flag, then the failing W4.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"W0=1", "W2=0", "W3=0", "W4=0"}));
}

}  // namespace
