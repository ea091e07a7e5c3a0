#include "devices/ao_channel.h"

#include <exception>

namespace zevo {

namespace {

constexpr uint16_t kOutputProperty = 0;
constexpr uint16_t kCurrentRangeProperty = 1;
constexpr uint16_t kAccuracyProperty = 16;

constexpr TRangeListTexts kFourItemTexts{"Ranges list recording error!",
                                                            "Ranges list index setting error!"};
constexpr TRangeListTexts kSixItemTexts{"Ranges list recording error!",
                                                           "Ranges list index recording error!"};

}  // namespace

TAOChannel::TAOChannel(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TCustomBrevisChannel(owner, objectNumber, index)
{
}

std::string TAOChannel::ReadParameters(uint8_t selector)
{
    return RunReadSteps(
            {
                {1, true, [this] { return ReadIntegerInto(kAccuracyProperty, Accuracy, "Accuracy reading error!"); }},
                {2, true,
                 [this] { return ReadIntegerInto(kCurrentRangeProperty, CurrentRange, "Current range reading error!"); }},
                {3, true, [this] { return ReadRangeList({0, 2, 3}); }},
                {4, false, [this] { return ReadRangeList({0, 1, 2, 3, 4, 5}); }},
                {15, false, [this] { return ReadRangeItems({4, 5}); }},
            },
            selector, 14);
}

std::string TAOChannel::WriteParameters(uint8_t selector)
{
    return RunWriteSteps(
            {
                {1, true,
                 [this] {
                     if (!WriteWriteEnableKey()) return std::string("Accuracy recording error!");
                     return WriteInteger(kAccuracyProperty, Accuracy, "Accuracy recording error!");
                 }},
                {2, true,
                 [this] { return WriteInteger(kCurrentRangeProperty, CurrentRange, "Current range recording error!"); }},
                {3, true, [this] { return WriteRangeList({0, 2, 3}, kFourItemTexts); }},
                {4, false, [this] { return WriteRangeList({0, 1, 2, 3, 4, 5}, kSixItemTexts); }},
                {15, false, [this] { return WriteRangeList({4, 5}, kSixItemTexts); }},
            },
            selector, 14);
}

std::string TAOChannel::DisplayFormat() const { return RangeDisplayFormat(static_cast<int16_t>(CurrentRange)); }

template <typename TExchange>
bool TAOChannel::OutputExchange(TExchange exchange)
{
    TBuffer& buffer = FOwner.Protocol().Buffer();
    buffer.ByteOrder = FOwner.ByteOrder;
    bool ok = false;
    try {
        ok = exchange();
    } catch (const std::exception&) {
        ok = false;
    }
    buffer.ByteOrder = TByteOrder::boNAN;
    FOwner.ExchangeOk = ok;
    return ok;
}

float TAOChannel::ReadOutputValue()
{
    float value = 0;
    if (!OutputExchange([&] { return ReadFloatValue(kOutputProperty, value); })) return -1;
    LastOutput = value;
    return value;
}

bool TAOChannel::WriteOutputValue(float value)
{
    if (!OutputExchange([&] { return WriteFloatValue(kOutputProperty, value); })) return false;
    LastOutput = value;
    return true;
}

std::vector<TParameterView> TAOChannel::Describe() const
{
    std::vector<TParameterView> views;
    DescribeBase(views, false);
    views.push_back({"Output value", FloatViewText(LastOutput), RangeUnit(static_cast<int16_t>(CurrentRange), 9)});
    return views;
}

}  // namespace zevo
