#include "devices/custom_brevis_channel.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "helper/helper.h"

namespace zevo {

namespace {

constexpr uint16_t kCurrentRangeProperty = 1;
constexpr uint16_t kNormalizingProperty = 2;
constexpr uint16_t kRangeCountProperty = 14;
constexpr uint16_t kAccuracyProperty = 16;
constexpr uint16_t kRangeCursorProperty = 48;
constexpr uint16_t kRangeItemProperty = 49;
constexpr uint16_t kCommandCodeProperty = 51;
constexpr uint16_t kCommandStatusProperty = 52;

// Range items travel with every decimal a float can carry.
constexpr const char* kRangeFotmat = "0.000000000000000000";
constexpr TLanguageId kEnglish = 9;

// The cursor addresses item k of range r as k + 256 r.
int32_t RangeCursor(int range, int item) { return item + 256 * range; }

std::string RangeItemText(int range, int item, const char* what)
{
    return fmt::format("Range #{}, item #{} {} error!", range, item, what);
}

}  // namespace

std::string RangeCodeText(int16_t code)
{
    std::string name = RangeName(code, kEnglish);
    return name.empty() ? "code " + IntToStr(code) : name;
}

std::string FloatViewText(float value) { return fmt::format("{}", value); }

TCustomBrevisChannel::TCustomBrevisChannel(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TModuleObject(owner, objectNumber, index),
      FChannel(std::make_unique<TTarkalChannel>(owner.Clock())),
      FRangeList(std::make_unique<TRangeList>())
{
    FChannel->Module = &owner.Protocol();
    FChannel->ObjectNumber = objectNumber;
}

TCustomBrevisChannel::~TCustomBrevisChannel() = default;

bool TCustomBrevisChannel::ReadIntegerValue(uint16_t property, int32_t& value)
{
    if (!FChannel->ReadProperty(property, TBrevisDataType::dtInteger)) return false;
    value = FChannel->GetAsInteger();
    return true;
}

bool TCustomBrevisChannel::ReadFloatValue(uint16_t property, float& value)
{
    if (!FChannel->ReadProperty(property, TBrevisDataType::dtSingle)) return false;
    value = static_cast<float>(FChannel->GetAsFloat());
    return true;
}

bool TCustomBrevisChannel::WriteIntegerValue(uint16_t property, int32_t value)
{
    return FChannel->WriteIntegerProperty(property, value);
}

bool TCustomBrevisChannel::WriteFloatValue(uint16_t property, float value)
{
    return FChannel->WriteFloatProperty(property, value);
}

std::string TCustomBrevisChannel::ReadFloatInto(uint16_t property, float& field, const char* failure)
{
    float value = 0;
    if (!ReadFloatValue(property, value)) return failure;
    field = value;
    return {};
}

std::string TCustomBrevisChannel::WriteInteger(uint16_t property, int32_t value, const char* failure, TWriteKind kind)
{
    const TWriteKindScope scope(*FChannel, kind);
    return WriteIntegerValue(property, value) ? std::string() : std::string(failure);
}

std::string TCustomBrevisChannel::WriteFloat(uint16_t property, float value, const char* failure, TWriteKind kind)
{
    const TWriteKindScope scope(*FChannel, kind);
    return WriteFloatValue(property, value) ? std::string() : std::string(failure);
}

std::string TCustomBrevisChannel::RunSteps(const std::vector<TParameterStep>& steps, uint8_t selector,
                                           uint8_t allSelector)
{
    FOwner.ExchangeOk = false;
    for (const TParameterStep& step : steps) {
        if (selector == allSelector ? !step.InAll : step.Selector != selector) continue;
        std::string failure = step.Run();
        if (!failure.empty()) {
            // ExchangeOk must not keep the success of an earlier parameter of an all-request.
            FOwner.ExchangeOk = false;
            return failure;
        }
        FOwner.ExchangeOk = true;
    }
    return {};
}

std::string TCustomBrevisChannel::RunReadSteps(const std::vector<TParameterStep>& steps, uint8_t selector,
                                               uint8_t allSelector)
{
    try {
        return RunSteps(steps, selector, allSelector);
    } catch (const std::exception&) {
        FOwner.ExchangeOk = false;
        return "Channel data reading error!";
    }
}

std::string TCustomBrevisChannel::RunWriteSteps(const std::vector<TParameterStep>& steps, uint8_t selector,
                                                uint8_t allSelector)
{
    FOwner.Modified = true;
    try {
        return RunSteps(steps, selector, allSelector);
    } catch (const std::exception&) {
        FOwner.ExchangeOk = false;
        return {};
    }
}

bool TCustomBrevisChannel::ReadRangeItem(int range, int item, TRangeRec& record, std::string& failure)
{
    if (!WriteIntegerValue(kRangeCursorProperty, RangeCursor(range, item))) {
        failure = "Ranges list index setting error!";
        return false;
    }
    int32_t integer = 0;
    float single = 0;
    const bool ok = item < 2 ? ReadIntegerValue(kRangeItemProperty, integer) : ReadFloatValue(kRangeItemProperty, single);
    if (!ok) {
        failure = RangeItemText(range, item, "reading");
        return false;
    }
    switch (item) {
        case 0: record.RangeCode = static_cast<int16_t>(integer); break;
        case 1: record.Item1 = static_cast<uint8_t>(integer); break;
        case 2: record.LowerLimit = single; break;
        case 3: record.UpperLimit = single; break;
        case 4: record.Item4 = single; break;
        default: record.Item5 = single; break;
    }
    return true;
}

std::string TCustomBrevisChannel::ReadRangeList(std::initializer_list<int> items)
{
    FChannel->Fotmat = kRangeFotmat;
    int32_t count = 0;
    // The count drives the loop below and lands in a byte: a reply outside 0..255 is garbage,
    // not a reason to run billions of exchanges.
    if (!ReadIntegerValue(kRangeCountProperty, count) || count < 0 || count > 255)
        return "Ranges list length reading error!";
    RangeCount = static_cast<uint8_t>(count);
    FRangeList->Clear();
    std::string failure;
    for (int r = 0; r < count; ++r) {
        TRangeRec record;
        for (int k : items)
            if (!ReadRangeItem(r, k, record, failure)) return failure;
        FRangeList->AppendCopy(&record);
    }
    return {};
}

std::string TCustomBrevisChannel::ReadRangeItems(std::initializer_list<int> items)
{
    FChannel->Fotmat = kRangeFotmat;
    int32_t count = 0;
    if (!ReadIntegerValue(kRangeCountProperty, count) || count < 0 || count > 255)
        return "Ranges list length reading error!";
    // Ranges the module reports beyond the list have no record to update; they wait for the
    // next full range-list read.
    const int ranges = std::min(count, FRangeList->Count());
    std::string failure;
    for (int r = 0; r < ranges; ++r) {
        TRangeRec record = *FRangeList->Items(r);
        for (int k : items)
            if (!ReadRangeItem(r, k, record, failure)) return failure;
        *FRangeList->Items(r) = record;
    }
    return {};
}

std::string TCustomBrevisChannel::WriteRangeList(std::initializer_list<int> items, const TRangeListTexts& texts)
{
    if (!WriteWriteEnableKey()) return texts.KeyFailure;
    if (!WriteIntegerValue(kRangeCountProperty, FRangeList->Count())) return "Ranges list length recording error!";
    for (int r = 0; r < FRangeList->Count(); ++r) {
        const TRangeRec& record = *FRangeList->Items(r);
        for (int k : items) {
            if (!WriteIntegerValue(kRangeCursorProperty, RangeCursor(r, k))) return texts.IndexFailure;
            bool ok = false;
            switch (k) {
                case 0: ok = WriteIntegerValue(kRangeItemProperty, record.RangeCode); break;
                case 1: ok = WriteIntegerValue(kRangeItemProperty, record.Item1); break;
                case 2: ok = WriteFloatValue(kRangeItemProperty, record.LowerLimit); break;
                case 3: ok = WriteFloatValue(kRangeItemProperty, record.UpperLimit); break;
                case 4: ok = WriteFloatValue(kRangeItemProperty, record.Item4); break;
                default: ok = WriteFloatValue(kRangeItemProperty, record.Item5); break;
            }
            if (!ok) return RangeItemText(r, k, "recording");
        }
    }
    if (!WriteIntegerValue(kKeyProperty, 0)) return "Ranges list recording error!";
    return {};
}

std::string TCustomBrevisChannel::ReadParameters(uint8_t selector)
{
    return RunReadSteps(
            {
                {1, true, [this] { return ReadIntegerInto(kAccuracyProperty, Accuracy, "Accuracy reading error!"); }},
                {2, true,
                 [this] { return ReadIntegerInto(kCurrentRangeProperty, CurrentRange, "Current range reading error!"); }},
                {3, true, [this] { return ReadRangeList({0, 1, 2, 3}); }},
                {4, false, [this] { return ReadRangeList({0, 1, 2, 3, 4, 5}); }},
                {6, true,
                 [this] {
                     std::string failure =
                         ReadIntegerInto(kNormalizingProperty, NormalizingStatus, "Normalizing status reading error!");
                     if (!failure.empty()) NormalizingStatus = false;
                     return failure;
                 }},
                {12, false,
                 [this] { return ReadIntegerInto(kCommandCodeProperty, CommandCode, "Command code reading error!"); }},
                {13, false,
                 [this] {
                     return ReadIntegerInto(kCommandStatusProperty, CommandStatus,
                                            "Command execution status reading error!");
                 }},
            },
            selector, 14);
}

std::string TCustomBrevisChannel::WriteParameters(uint8_t selector)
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
                {3, true,
                 [this] {
                     return WriteRangeList({0, 1, 2, 3},
                                           {"Ranges list length recording error!", "Ranges list index setting error!"});
                 }},
                {4, false,
                 [this] {
                     return WriteRangeList({0, 1, 2, 3, 4, 5},
                                           {"Ranges list length recording error!", "Ranges list index setting error!"});
                 }},
                {6, true,
                 [this] {
                     return WriteInteger(kNormalizingProperty, NormalizingStatus ? 1 : 0,
                                         "Normaling's status recording error!");
                 }},
                {12, false,
                 [this] { return WriteInteger(kCommandCodeProperty, CommandCode, "Command code setting error",
                                         TWriteKind::wkAction); }},
            },
            selector, 14);
}

std::string TCustomBrevisChannel::DisplayFormat() const
{
    return NormalizingStatus ? RangeDisplayFormat(static_cast<int16_t>(CurrentRange)) : std::string("0.00");
}

void TCustomBrevisChannel::DescribeBase(std::vector<TParameterView>& views, bool withNormalizing) const
{
    views.push_back({"Accuracy", IntToStr(Accuracy), ""});
    views.push_back({"Current range", RangeCodeText(static_cast<int16_t>(CurrentRange)),
                     RangeUnit(static_cast<int16_t>(CurrentRange), kEnglish)});
    if (withNormalizing) views.push_back({"Normalizing status", NormalizingStatus ? "on" : "off", ""});
    views.push_back({"Range count", IntToStr(RangeCount), ""});
    for (int r = 0; r < FRangeList->Count(); ++r) {
        const TRangeRec& record = *FRangeList->Items(r);
        views.push_back({"Range #" + IntToStr(r),
                         RangeCodeText(record.RangeCode) + " [" + FloatViewText(record.LowerLimit) + " .. " +
                             FloatViewText(record.UpperLimit) + "]",
                         RangeUnit(record.RangeCode, kEnglish)});
    }
}

std::vector<TParameterView> TCustomBrevisChannel::Describe() const
{
    std::vector<TParameterView> views;
    DescribeBase(views, true);
    views.push_back({"Command code", IntToStr(CommandCode), ""});
    views.push_back({"Command status", IntToStr(CommandStatus), ""});
    return views;
}

}  // namespace zevo
