/*
 * Reads and writes the analog input channel's parameter groups by selector, each a table of steps
 * run by RunSteps or RunWriteSteps with 14 as the all-request. The steps move cached fields to and
 * from fixed property numbers and return an empty text on success or a failure text. Value reads
 * wrap one exchange in ValueExchange, which sets the frame's byte order from the channel's flags
 * and resets it afterwards. After a write request, WriteParameters adjusts the owner's Modified
 * flag for selectors whose settings the existing comment there names. Describe lists the cached
 * fields.
 */
#include "devices/simple_channel.h"

#include <exception>

#include "helper/helper.h"

namespace zevo {

namespace {

// Property 0 serves both the result reads and the SelectInput write.
constexpr uint16_t kResultProperty = 0;
constexpr uint16_t kCurrentRangeProperty = 1;
constexpr uint16_t kNormalizingProperty = 2;
constexpr uint16_t kFilterProperty = 3;
constexpr uint16_t kFlagsProperty = 4;
constexpr uint16_t kTimeResponseProperty = 5;
constexpr uint16_t kAccuracyProperty = 16;
constexpr uint16_t kPolynomialProperty = 37;  // 37..39
constexpr uint16_t kLedProperty = 40;         // 40 lower, 41 upper
constexpr uint16_t kMeasuredProperty = 50;

// The same pair of texts serves the four-item and the six-item range-list writes.
constexpr TRangeListTexts kRangeTexts{"Ranges list recording error!",
                                                         "Ranges list index setting error!"};

}  // namespace

TSimpleChannel::TSimpleChannel(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TCustomBrevisChannel(owner, objectNumber, index)
{
}

std::string TSimpleChannel::ReadFloats(uint16_t firstProperty, float* values, int count, const char* failure)
{
    // Does not stop at a failure. Example: with count 3 and item 1 failing, values become {a, 0,
    // c}, and the single failure text is returned however many items failed.
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        float value = 0;
        if (!ReadFloatValue(static_cast<uint16_t>(firstProperty + i), value)) {
            ok = false;
            value = 0;
        }
        values[i] = value;
    }
    return ok ? std::string() : std::string(failure);
}

std::string TSimpleChannel::WriteFloats(uint16_t firstProperty, const float* values, int count, const char* failure)
{
    bool ok = true;
    // Every value is attempted even after an earlier one failed, and any failure gives the one
    // text.
    for (int i = 0; i < count; ++i)
        if (!WriteFloatValue(static_cast<uint16_t>(firstProperty + i), values[i])) ok = false;
    return ok ? std::string() : std::string(failure);
}

std::string TSimpleChannel::ReadParameters(uint8_t selector)
{
    // Steps 3 and 4 read the same range list at four and six items; step 4 is the one flagged
    // false.
    return RunSteps(
        {
            {1, true, [this] { return ReadIntegerInto(kAccuracyProperty, Accuracy, "Accuracy reading error!"); }},
            {2, true,
             [this] { return ReadIntegerInto(kCurrentRangeProperty, CurrentRange, "Current range reading error!"); }},
            {3, true, [this] { return ReadRangeList({0, 1, 2, 3}); }},
            {4, false, [this] { return ReadRangeList({0, 1, 2, 3, 4, 5}); }},
            {5, true, [this] { return ReadFloatInto(kFilterProperty, FilterFrequency, "Filter frequency reading error!"); }},
            {10, true,
             [this] { return ReadIntegerInto(kTimeResponseProperty, TimeResponse, "Time response reading error!"); }},
            {6, true,
             [this] {
                 std::string failure =
                     ReadIntegerInto(kNormalizingProperty, NormalizingStatus, "Normalizing property reading error!");
                 // A failed read resets the status to false rather than keeping a stale true.
                 if (!failure.empty()) NormalizingStatus = false;
                 return failure;
             }},
            {7, true,
             [this] {
                 // Three coefficients from properties 37, 38 and 39.
                 return ReadFloats(kPolynomialProperty, UserPolynomial.data(), 3, "User polynomial reading error!");
             }},
            {8, true,
             [this] {
                 std::string failure = ReadIntegerInto(kFlagsProperty, ChannelFlags, "Channel's flags reading error!");
                 // Zeroed flags give CustomOrder 0 and IntegerValues false for later value reads.
                 if (!failure.empty()) ChannelFlags = 0;
                 return failure;
             }},
            {9, true,
             [this] {
                 // ReadFloats fills both entries even on failure, so the two fields always receive
                 // a value, 0 for a failed item.
                 float levels[2];
                 std::string failure = ReadFloats(kLedProperty, levels, 2, "Led indication levels reading error!");
                 LedLowerLevel = levels[0];
                 LedUpperLevel = levels[1];
                 return failure;
             }},
        },
        selector, 14);
}

std::string TSimpleChannel::WriteParameters(uint8_t selector)
{
    // Captured before any step runs, so the adjustment after the steps can restore it.
    const bool wasModified = FOwner.Modified;
    const std::string message = RunWriteSteps(
            {
                {1, true,
                 [this] {
                     // The write-enable key goes first. If it fails, accuracy is not sent and the
                     // accuracy failure text is returned.
                     if (!WriteWriteEnableKey()) return std::string("Accuracy recording error!");
                     return WriteInteger(kAccuracyProperty, Accuracy, "Accuracy recording error!");
                 }},
                {2, true,
                 [this] { return WriteInteger(kCurrentRangeProperty, CurrentRange, "Current range recording error!"); }},
                {3, true, [this] { return WriteRangeList({0, 1, 2, 3}, kRangeTexts); }},
                {4, false, [this] { return WriteRangeList({0, 1, 2, 3, 4, 5}, kRangeTexts); }},
                {5, true,
                 [this] { return WriteFloat(kFilterProperty, FilterFrequency, "Filter frequency recording error!"); }},
                {10, true,
                 [this] { return WriteInteger(kTimeResponseProperty, TimeResponse, "Time response recording error!"); }},
                {6, true,
                 [this] {
                     return WriteInteger(kNormalizingProperty, NormalizingStatus ? 1 : 0,
                                         "Normalazing's property recording error!");
                 }},
                {7, true,
                 [this] {
                     return WriteFloats(kPolynomialProperty, UserPolynomial.data(), 3,
                                        "User polynomial recording error!");
                 }},
                {8, true,
                 [this] {
                     // The flags travel as an int32 bit pattern; 0x80000000 goes out as a negative
                     // value.
                     return WriteInteger(kFlagsProperty, static_cast<int32_t>(ChannelFlags),
                                         "Channel's flags recording error!");
                 }},
                {9, true,
                 [this] {
                     const float levels[2] = {LedLowerLevel, LedUpperLevel};
                     return WriteFloats(kLedProperty, levels, 2, "Led indication levels recording error!");
                 }},
            },
            selector, 14);
    // The normalizing status, the flags and the LED levels alone do not make the module's
    // settings differ from its flash; an all-request wrote real settings, so it stays set.
    if (message.empty() && FOwner.ExchangeOk) {
        // Applies only when the whole request succeeded; after a failure, Modified stays as the
        // steps left it.
        if (selector == 6) FOwner.Modified = wasModified;
        if ((selector == 8 || selector == 9) && !wasModified) FOwner.Modified = false;
    }
    return message;
}

template <typename TRead>
bool TSimpleChannel::ValueExchange(TByteOrder order, TRead read)
{
    // The channel's order holds only for this one exchange. Example: ChannelFlags 0x30 gives
    // CustomOrder 3.
    TBuffer& buffer = FOwner.Protocol().Buffer();
    buffer.CustomOrder = CustomOrder();
    buffer.ByteOrder = order;
    bool ok = false;
    try {
        ok = read();
    } catch (const std::exception&) {
        ok = false;
    }
    // Reached also after a caught std::exception, so the buffer returns to the default order
    // either way.
    buffer.CustomOrder = 0;
    buffer.ByteOrder = TByteOrder::boNAN;
    FOwner.ExchangeOk = ok;
    return ok;
}

bool TSimpleChannel::ReadMeasuredFloat(float& value)
{
    return ValueExchange(RequestByteOrder, [&] { return ReadFloatValue(kMeasuredProperty, value); });
}

bool TSimpleChannel::ReadMeasuredInteger(int32_t& value)
{
    return ValueExchange(RequestByteOrder, [&] { return ReadIntegerValue(kMeasuredProperty, value); });
}

bool TSimpleChannel::ReadResultFloat(float& value)
{
    return ValueExchange(RequestByteOrder, [&] {
        if (!ReadFloatValue(kResultProperty, value)) return false;
        // LastResult changes only after a successful read.
        LastResult = value;
        return true;
    });
}

bool TSimpleChannel::ReadResultInteger(int32_t& value)
{
    return ValueExchange(FOwner.ByteOrder, [&] {
        if (!ReadIntegerValue(kResultProperty, value)) return false;
        // The conversion to float loses precision above 2^24: 16777217 is stored as 16777216.
        LastResult = static_cast<float>(value);
        return true;
    });
}

bool TSimpleChannel::ReadPlainFloat(uint16_t property, float& value)
{
    // Unlike ValueExchange, this leaves the buffer's byte order untouched.
    bool ok = false;
    try {
        ok = ReadFloatValue(property, value);
    } catch (const std::exception&) {
        ok = false;
    }
    FOwner.ExchangeOk = ok;
    return ok;
}

bool TSimpleChannel::SelectInput()
{
    bool ok = false;
    try {
        // Uses the same property 0 that ReadResultFloat and ReadResultInteger read.
        ok = WriteIntegerValue(kResultProperty, 0);
    } catch (const std::exception&) {
        ok = false;
    }
    FOwner.ExchangeOk = ok;
    return ok;
}

int TSimpleChannel::IndicationState(float value) const
{
    // A value equal to a level counts as in between. With levels 1 and 5: 0.5 gives 0, 5 gives 1,
    // 7 gives 2. The lower test runs first, so with reversed levels 5 and 1, the value 3 gives 0.
    if (value < LedLowerLevel) return 0;
    if (value > LedUpperLevel) return 2;
    return 1;
}

std::vector<TParameterView> TSimpleChannel::Describe() const
{
    std::vector<TParameterView> views;
    DescribeBase(views, true);
    views.push_back({"Filter frequency", FloatViewText(FilterFrequency), "Hz"});
    views.push_back({"Time response", IntToStr(TimeResponse), "ms"});
    // Names A, B and C follow properties 37, 38 and 39 in order.
    static constexpr const char* kCoefficients[] = {"User polynomial A", "User polynomial B", "User polynomial C"};
    for (size_t i = 0; i < UserPolynomial.size(); ++i)
        views.push_back({kCoefficients[i], FloatViewText(UserPolynomial[i]), ""});
    views.push_back({"Channel flags", "0x" + IntToHex(ChannelFlags, 8), ""});
    views.push_back({"LED lower level", FloatViewText(LedLowerLevel), ""});
    views.push_back({"LED upper level", FloatViewText(LedUpperLevel), ""});
    // Holds the last successful result read, as float even for integer reads.
    views.push_back({"Last result", FloatViewText(LastResult), ""});
    return views;
}

}  // namespace zevo
