/*
 * Binds three channel kinds to their module properties through step tables keyed by selector. Each
 * ReadParameters and WriteParameters builds a list of entries, each holding a selector, a
 * part-of-all flag and a step, and passes it with the selector and the kind's all-value to
 * RunReadSteps or RunWriteSteps. A step returns an empty string on success or its own failure
 * text, and it fills or sends the public fields, which Describe then turns into labelled rows.
 * Selectors are not property numbers: the flame and photo-sensor steps name each property
 * directly, while the GMax steps use named constants. Steps whose flag is false are commands that
 * an all-request leaves out.
 */
#include "devices/special_channels.h"

#include <fmt/format.h>

#include "helper/helper.h"

namespace zevo {

namespace {

// Language passed to RangeUnit when TGMaxChannel::Describe looks up the output range's unit.
constexpr TLanguageId kEnglish = 9;

// "Level #0" .. "Level #5": one row per element of a list parameter.
template <typename T, size_t N, typename TText>
void DescribeList(std::vector<TParameterView>& views, const char* name, const std::array<T, N>& values, TText text,
                  const char* unit = "")
{
    // N comes from the array type, so a list gives exactly as many rows as its field has elements;
    // text turns each element into its shown value, and every row gets the same unit.
    for (size_t i = 0; i < N; ++i) views.push_back({fmt::format("{} #{}", name, i), text(values[i]), unit});
}

// A plain function of int32_t for DescribeList's text argument, used for the flame channel's relay
// lags.
std::string IntegerText(int32_t value) { return IntToStr(value); }

}  // namespace

// ---- TGMaxChannel -------------------------------------------------------------------------------

namespace {

constexpr uint16_t kGMaxCoefficientProperty = 1;  // 1 and 2
constexpr uint16_t kGMaxOutputValueProperty = 3;
constexpr uint16_t kGMaxNormalizingProperty = 4;
constexpr uint16_t kGMaxOutputRangeProperty = 5;
constexpr uint16_t kGMaxListIndexProperty = 6;
constexpr uint16_t kGMaxListItemProperty = 7;
constexpr uint16_t kGMaxCommandProperty = 8;
// Selector that runs every step flagged as part of all; no GMax step has 6 as its own selector.
constexpr uint8_t kGMaxAll = 6;

}  // namespace

TGMaxChannel::TGMaxChannel(TBrevisModule& owner, uint8_t /*objectNumber*/, int index)
    : TCustomBrevisChannel(owner, kObjectNumber, index)
{
}

std::string TGMaxChannel::ReadParameters(uint8_t selector)
{
    // Only selectors 0, 3 and 4 have read steps: the coefficients (1), the output value (2) and
    // the command (5) are write-only.
    return RunReadSteps(
        {
            {0, true,
             [this] {
                 int32_t value = 0;
                 // The value is read into a local first, so a failed read leaves NormalizingStatus
                 // as it was.
                 if (!ReadIntegerValue(kGMaxNormalizingProperty, value)) return std::string("Normalizing status reading error!");
                 // Only exactly 1 counts as on; 0, 2 or any other value gives false.
                 NormalizingStatus = value == 1;
                 return std::string();
             }},
            {3, true,
             [this] {
                 return ReadIntegerInto(kGMaxOutputRangeProperty, OutputRange, "Output channel's range reading error!");
             }},
            {4, true,
             [this] {
                 // The items are read into a local array and TransformationList is replaced only
                 // after all four succeed, so a failure at item 2 keeps the whole previous list.
                 std::array<float, 4> list{};
                 for (int i = 0; i < 4; ++i) {
                     // Each item is picked by writing its index to the index property, and only
                     // then read through the item property; a failed index write stops the step
                     // before any read of that item.
                     if (!WriteIntegerValue(kGMaxListIndexProperty, i))
                         return std::string("Transformation ranges list index setting error!");
                     if (!ReadFloatValue(kGMaxListItemProperty, list[static_cast<size_t>(i)]))
                         return fmt::format("Transformation ranges list item #{} reading error!", i);
                 }
                 TransformationList = list;
                 return std::string();
             }},
        },
        selector, kGMaxAll);
}

std::string TGMaxChannel::WriteParameters(uint8_t selector)
{
    // In table order the coefficients (1) go out before the normalizing status (0) in an
    // all-request; the command (5) is flagged false and so runs only on its own selector.
    return RunWriteSteps(
        {
            {1, true,
             [this] {
                 // Coefficient i goes to property 1 + i, so [0] to 1 and [1] to 2; if the first
                 // write fails the second is not tried.
                 for (uint16_t i = 0; i < 2; ++i)
                     if (!WriteFloatValue(static_cast<uint16_t>(kGMaxCoefficientProperty + i), NormalizingCoefficients[i]))
                         return std::string("Normalizing coefficients recording error!");
                 return std::string();
             }},
            {0, true,
             [this] {
                 return WriteInteger(kGMaxNormalizingProperty, NormalizingStatus ? 1 : 0,
                                     "Normalizing status recording error!");
             }},
            {2, true, [this] { return WriteFloat(kGMaxOutputValueProperty, OutputValue, "Output value setting error!"); }},
            {3, true,
             [this] { return WriteInteger(kGMaxOutputRangeProperty, OutputRange, "Output range recording error!"); }},
            {4, true,
             [this] {
                 // Unlike the read, items are sent and updated in place one at a time: a failure
                 // at item 2 leaves items 0 and 1 already written and already replaced by the
                 // channel's value.
                 for (int i = 0; i < 4; ++i) {
                     float& item = TransformationList[static_cast<size_t>(i)];
                     if (!WriteIntegerValue(kGMaxListIndexProperty, i) || !WriteFloatValue(kGMaxListItemProperty, item))
                         return std::string("Transformation ranges list recording error!");
                     // The module holds what the number picture let through, not what was typed.
                     item = static_cast<float>(Channel().GetAsFloat());
                 }
                 return std::string();
             }},
            {5, false, [this] { return WriteInteger(kGMaxCommandProperty, 0, "Command recording error!", TWriteKind::wkAction); }},
        },
        selector, kGMaxAll);
}

std::vector<TParameterView> TGMaxChannel::Describe() const
{
    // The unsigned code is reinterpreted as signed before it is looked up, so a stored 65535 is
    // shown as code -1.
    const auto range = static_cast<int16_t>(OutputRange);
    std::vector<TParameterView> views{
        {"Normalizing status", NormalizingStatus ? "on" : "off", ""},
        {"Output range", RangeCodeText(range), RangeUnit(range, kEnglish)},
    };
    // Four rows, Transformation list #0 to #3, follow the two fixed rows.
    DescribeList(views, "Transformation list", TransformationList, FloatViewText);
    return views;
}

// ---- TFlameChannel ------------------------------------------------------------------------------

namespace {

// Selector that runs every flame step flagged as part of all; no step has 16 as its own selector.
constexpr uint8_t kFlameAll = 16;

}  // namespace

TFlameChannel::TFlameChannel(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TCustomBrevisChannel(owner, objectNumber, index)
{
}

std::string TFlameChannel::ReadParameters(uint8_t selector)
{
    // Table order differs from selector order, since temperature (3) comes second. Property
    // numbers are separate again: selector 0 reads property 2 and selector 1 reads property 0.
    // Selectors 7 and 12 have no read step.
    return RunReadSteps(
        {
            {0, true, [this] { return ReadFloatInto(2, AcLevel, "AClevel reading error!"); }},
            {3, true, [this] { return ReadFloatInto(3, Temperature, "Temperature reading error!"); }},
            {1, true, [this] { return ReadFloatInto(0, DcLevel, "DClevel reading error!"); }},
            {2, true, [this] { return ReadIntegerInto(1, AlgorithmCode, "Algorithm code reading error!"); }},
            {4, true, [this] { return ReadIntegerInto(4, DoMask, "DOMask reading error!"); }},
            {5, true, [this] { return ReadIntegerInto(5, VersionIndex, "Version index readig error!"); }},
            {6, true, [this] { return ReadCursorList(14, 15, RelayLags, "RelayLags reading error!"); }},
            {8, true, [this] { return ReadIntegerInto(7, Status, "Status reading error!"); }},
            {9, true, [this] { return ReadFloatInto(10, Ac, "AC reading error!"); }},
            {10, true, [this] { return ReadFloatInto(11, Dc, "DC reading error!"); }},
            {11, true, [this] { return ReadCursorList(12, 13, Levels, "Levels value reading error!"); }},
            {13, true, [this] { return ReadIntegerInto(9, LedActiveMode, "LedActiveMode reading error!"); }},
            {14, true, [this] { return ReadIntegerInto(16, ChannelEnabled, "ChannelEnabled property reading error!"); }},
            {15, true,
             [this] {
                 // The AO source ID is read first; if it fails, ReadCursorList is not called and
                 // AoLevels keeps its old values.
                 std::string failure = ReadIntegerInto(19, AoSourceId, "AO Source ID reading error!");
                 if (!failure.empty()) return failure;
                 return ReadCursorList(20, 21, AoLevels, "AO levels reding error!");
             }},
        },
        selector, kFlameAll);
}

std::string TFlameChannel::WriteParameters(uint8_t selector)
{
    // Temperature (3), version index (5), status (8), AC (9) and DC (10) have no write step. In
    // table order the reset (7) stands before the relay lags (6), but its false flag keeps it out
    // of an all-write.
    return RunWriteSteps(
        {
            {0, true, [this] { return WriteFloat(2, AcLevel, "ACLevel recording error!"); }},
            {1, true, [this] { return WriteFloat(0, DcLevel, "DCLevel recording error!"); }},
            {2, true, [this] { return WriteInteger(1, AlgorithmCode, "Algorithm code recording error!"); }},
            {4, true, [this] { return WriteInteger(4, DoMask, "DOMask recording error!"); }},
            // A reset in the middle of an all-request would drop the settings that follow it.
            {7, false, [this] { return WriteInteger(6, 1, "MCU reset failed!", TWriteKind::wkAction); }},
            {6, true, [this] { return WriteCursorList(14, 15, RelayLags, "RelayLags recording error!"); }},
            {11, true, [this] { return WriteCursorList(12, 13, Levels, "Levels recording error!"); }},
            {12, false, [this] { return WriteInteger(8, 0, "Zero correction failed!", TWriteKind::wkAction); }},
            {13, true, [this] { return WriteInteger(9, LedActiveMode, "LedActiveMode recording error!"); }},
            {14, true, [this] { return WriteInteger(16, ChannelEnabled, "ChannelEnabled property recording error!"); }},
            {15, true,
             [this] {
                 // A failed source ID write ends the step before any AO level is sent.
                 std::string failure = WriteInteger(19, AoSourceId, "AO Source ID recording error!");
                 if (!failure.empty()) return failure;
                 return WriteCursorList(20, 21, AoLevels, "AO levels recording error!");
             }},
        },
        selector, kFlameAll);
}

std::vector<TParameterView> TFlameChannel::Describe() const
{
    // Rows follow the read table's order, with each list expanded in place where its step stands.
    std::vector<TParameterView> views{
        {"AC level", FloatViewText(AcLevel), ""},
        {"Temperature", FloatViewText(Temperature), ""},
        {"DC level", FloatViewText(DcLevel), ""},
        {"Algorithm code", IntToStr(AlgorithmCode), ""},
        {"DO mask", "0x" + IntToHex(DoMask, 8), ""},
        {"Version index", IntToStr(VersionIndex), ""},
    };
    DescribeList(views, "Relay lag", RelayLags, IntegerText);
    views.push_back({"Status", IntToStr(Status), ""});
    views.push_back({"AC", FloatViewText(Ac), ""});
    views.push_back({"DC", FloatViewText(Dc), ""});
    // Six level rows here and four AO level rows further down, each numbered from #0.
    DescribeList(views, "Level", Levels, FloatViewText);
    views.push_back({"LED active mode", IntToStr(LedActiveMode), ""});
    views.push_back({"Channel enabled", IntToStr(ChannelEnabled), ""});
    views.push_back({"AO source ID", IntToStr(AoSourceId), ""});
    DescribeList(views, "AO level", AoLevels, FloatViewText);
    return views;
}

// ---- TFotoSensorChannel -------------------------------------------------------------------------

namespace {

// Selector that runs every photo-sensor step flagged as part of all; no step has 14 as its own
// selector.
constexpr uint8_t kFotoAll = 14;

}  // namespace

TFotoSensorChannel::TFotoSensorChannel(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TCustomBrevisChannel(owner, objectNumber, index)
{
}

std::string TFotoSensorChannel::ReadParameters(uint8_t selector)
{
    // The second filter frequency (13) is read right after the first, and the polynomial
    // coefficients (7) come last. Selector 10 has no read step, and the current voltage (4),
    // temperature (6) and ADC code (9) are only read.
    return RunReadSteps(
        {
            {0, true, [this] { return ReadFloatInto(2, FilterFrequency, "Filter frequency reading error!"); }},
            {13, true,
             [this] { return ReadFloatInto(19, SecondFilterFrequency, "Second filter frequency reading error!"); }},
            {1, true, [this] { return ReadFloatInto(3, DetectorTime, "Detector time reading error!"); }},
            {11, true, [this] { return ReadFloatInto(17, LeapLevel, "Leap level reading error!"); }},
            {2, true, [this] { return ReadFloatInto(4, DacCode, "DAC code reading error!"); }},
            {6, true, [this] { return ReadFloatInto(5, Temperature, "Temperature reading error!"); }},
            {3, true, [this] { return ReadIntegerInto(6, RegulatorMode, "Regulator mode reading error!"); }},
            {4, true, [this] { return ReadFloatInto(7, CurrentVoltage, "Current voltage reading error!"); }},
            {5, true,
             [this] { return ReadFloatInto(8, HighPassFrequency, "High-pass filter frequency reading error!"); }},
            {9, true, [this] { return ReadFloatInto(14, AdcCode, "ADC code reading error!"); }},
            {8, true,
             [this] { return ReadIntegerInto(9, PolynomEnabled, "PolynomEnabled property reading error!"); }},
            {12, true,
             [this] { return ReadIntegerInto(20, RecoveryCycles, "Recovery cycles count reading error!"); }},
            {7, true,
             [this] {
                 // Unlike the other lists, this one passes a final true, on both read and write;
                 // the field's comment notes that coefficient 5 comes first on the wire.
                 return ReadCursorList(10, 11, PolynomCoefficients, "Polynom coefficients reading error!", true);
             }},
        },
        selector, kFotoAll);
}

std::string TFotoSensorChannel::WriteParameters(uint8_t selector)
{
    // Current voltage (4), temperature (6) and ADC code (9) have no write step. The normalizing
    // coefficients (10) carry true and so go out with an all-write.
    return RunWriteSteps(
        {
            {0, true, [this] { return WriteFloat(2, FilterFrequency, "Filter frequency recording error!"); }},
            {13, true,
             [this] { return WriteFloat(19, SecondFilterFrequency, "Second filter frequency recording error!"); }},
            {1, true, [this] { return WriteFloat(3, DetectorTime, "Detector time recording error!"); }},
            {11, true, [this] { return WriteFloat(17, LeapLevel, "Leap level recording error!"); }},
            {2, true, [this] { return WriteFloat(4, DacCode, "DAC code recording error!"); }},
            {3, true, [this] { return WriteInteger(6, RegulatorMode, "Regulator mode recording error!"); }},
            {5, true,
             [this] { return WriteFloat(8, HighPassFrequency, "High-pass filter frequency recording error!"); }},
            {10, true,
             [this] {
                 // Properties 15 and 16 take coefficients 0 and 1. If the first write fails the
                 // second is not tried, and either failure gives the same text.
                 if (!WriteFloatValue(15, NormalizingCoefficients[0]) || !WriteFloatValue(16, NormalizingCoefficients[1]))
                     return std::string("Normalizing coefficients recording error!");
                 return std::string();
             }},
            {8, true, [this] { return WriteInteger(9, PolynomEnabled, "PolynomEnabled property recording error!"); }},
            {12, true, [this] { return WriteInteger(20, RecoveryCycles, "Recovery cycles count recording error!"); }},
            {7, true,
             [this] {
                 // The same final true as the read, so both directions keep one wire order.
                 return WriteCursorList(10, 11, PolynomCoefficients, "Polynom coefficients recording error!", true);
             }},
        },
        selector, kFotoAll);
}

std::vector<TParameterView> TFotoSensorChannel::Describe() const
{
    // Only the three frequencies carry the Hz unit; all other rows have none.
    std::vector<TParameterView> views{
        {"Filter frequency", FloatViewText(FilterFrequency), "Hz"},
        {"Second filter frequency", FloatViewText(SecondFilterFrequency), "Hz"},
        {"Detector time", FloatViewText(DetectorTime), ""},
        {"Leap level", FloatViewText(LeapLevel), ""},
        {"DAC code", FloatViewText(DacCode), ""},
        {"Temperature", FloatViewText(Temperature), ""},
        {"Regulator mode", IntToStr(RegulatorMode), ""},
        {"Current voltage", FloatViewText(CurrentVoltage), ""},
        {"High-pass filter frequency", FloatViewText(HighPassFrequency), "Hz"},
        {"ADC code", FloatViewText(AdcCode), ""},
        {"Polynomial enabled", IntToStr(PolynomEnabled), ""},
        {"Recovery cycles", IntToStr(RecoveryCycles), ""},
    };
    // Six rows shown by field index, so #0 is coefficient 0 whatever the wire order.
    DescribeList(views, "Polynomial coefficient", PolynomCoefficients, FloatViewText);
    return views;
}

}  // namespace zevo
