/*
 * Implements four channel types on top of TCustomBrevisChannel, each mapping its public fields to
 * numbered module properties through ReadSetting, WriteSetting and WriteCommand. Bulk reads and
 * writes chain single-property calls with &&, so the first failure ends the sequence and fields
 * already handled keep their new values. The flow channel moves its polynomial as a list: a write
 * of 0 to property 13, then one exchange of property 14 per coefficient. Describe turns the cached
 * fields into name/value/unit rows for display.
 */
#include "devices/sensor_channels.h"

#include <fmt/format.h>

#include "helper/helper.h"

namespace zevo {

namespace {

// Renders the boolean rows of every Describe in this file.
std::string FlagText(bool value) { return value ? "yes" : "no"; }

}  // namespace

// ---- TTermoChannel ------------------------------------------------------------------------------

TTermoChannel::TTermoChannel(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TCustomBrevisChannel(owner, objectNumber, index)
{
}

// On failure the -1 comes back in place of RawValue, so the field is not what the caller sees.
int32_t TTermoChannel::ReadRawValue() { return ReadSetting(0, RawValue) ? RawValue : -1; }

// Same pattern as ReadRawValue, with -1.0f as the failure value.
float TTermoChannel::ReadTemperature() { return ReadSetting(2, Temperature) ? Temperature : -1.0f; }

bool TTermoChannel::ReadAllSettings()
{
    // Short-circuit order: if property 1 fails, none of 3 to 10 is requested, while every property
    // read before a later failure keeps its new value.
    return ReadSetting(1, Connected) && ReadSetting(3, AlarmEnabled) && ReadSetting(4, AlarmMinimum) &&
           ReadSetting(5, AlarmMaximum) && ReadSetting(6, RelayEnabled) && ReadSetting(7, RelayMinimum) &&
           ReadSetting(8, RelayMaximum) && ReadSetting(9, Property9) && ReadSetting(10, Property10);
}

bool TTermoChannel::WriteAllSettings()
{
    // Sends the cached fields back through their setters in property order; a failing setter stops
    // the chain, so the settings after it are not sent.
    return SetConnected(Connected) && SetAlarmEnabled(AlarmEnabled) && SetAlarmMinimum(AlarmMinimum) &&
           SetAlarmMaximum(AlarmMaximum) && SetRelayEnabled(RelayEnabled) && SetRelayMinimum(RelayMinimum) &&
           SetRelayMaximum(RelayMaximum) && SetProperty9(Property9) && SetProperty10(Property10);
}

std::vector<TParameterView> TTermoChannel::Describe() const
{
    // Only the settings appear; RawValue and Temperature have no row, and every unit text is
    // empty.
    return {
        {"Connected", FlagText(Connected), ""},
        {"Alarm enabled", FlagText(AlarmEnabled), ""},
        {"Alarm minimum", FloatViewText(AlarmMinimum), ""},
        {"Alarm maximum", FloatViewText(AlarmMaximum), ""},
        {"Relay enabled", FlagText(RelayEnabled), ""},
        {"Relay minimum", FloatViewText(RelayMinimum), ""},
        {"Relay maximum", FloatViewText(RelayMaximum), ""},
        {"Property 9", FlagText(Property9), ""},
        {"Property 10", FloatViewText(Property10), ""},
    };
}

// ---- TFlowChannel -------------------------------------------------------------------------------

namespace {

// The polynomial is transferred by writing 0 to property 13, then exchanging property 14 once per
// coefficient in index order.
constexpr uint16_t kPolynomialRewindProperty = 13;
constexpr uint16_t kPolynomialItemProperty = 14;

}  // namespace

TFlowChannel::TFlowChannel(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TCustomBrevisChannel(owner, objectNumber, index)
{
}

int32_t TFlowChannel::ReadRawValue() { return ReadSetting(0, RawValue) ? RawValue : -1; }

bool TFlowChannel::ReadPolynomial()
{
    // ReadFloatValue writes straight into Polynomial[i], so after a failure at element 3 the
    // elements 0 to 2 already hold the new values.
    bool ok = false;
    try {
        ok = WriteIntegerValue(kPolynomialRewindProperty, 0);
        for (size_t i = 0; ok && i < Polynomial.size(); ++i) ok = ReadFloatValue(kPolynomialItemProperty, Polynomial[i]);
    } catch (const std::exception&) {
        ok = false;
    }
    // ExchangeOk is set once for the whole sequence, and an exception counts as a failure.
    FOwner.ExchangeOk = ok;
    return ok;
}

bool TFlowChannel::WritePolynomial()
{
    bool ok = false;
    // Records whether at least one coefficient write succeeded. Example: coefficients 0 and 1
    // succeed and 2 fails, so ok is false and landed is true; ExchangeOk becomes false while
    // Modified is still set.
    bool landed = false;
    try {
        ok = WriteIntegerValue(kPolynomialRewindProperty, 0);
        for (size_t i = 0; ok && i < Polynomial.size(); ++i) {
            ok = WriteFloatValue(kPolynomialItemProperty, Polynomial[i]);
            landed = landed || ok;
        }
    } catch (const std::exception&) {
        ok = false;
    }
    FOwner.ExchangeOk = ok;
    // Even a partly written polynomial differs from what the flash holds.
    if (landed) FOwner.Modified = true;
    return ok;
}

bool TFlowChannel::ResetChannel() { return WriteCommand(5, 0); }

bool TFlowChannel::ReadAllSettings()
{
    // Property 3 is not read here; ReadLiveData reads it.
    return ReadSetting(1, Connected) && ReadSetting(9, CountingFront) && ReadSetting(10, ChannelType) &&
           ReadSetting(11, ResponseTime) && ReadSetting(12, ImpulseWeight) && ReadSetting(15, AlarmSource) &&
           ReadSetting(16, AlarmMinimum) && ReadSetting(17, AlarmMaximum) && ReadSetting(18, RelaySource) &&
           ReadSetting(19, RelayMinimum) && ReadSetting(20, RelayMaximum) && ReadSetting(21, Property21) &&
           ReadSetting(22, Property22);
}

bool TFlowChannel::WriteAllSettings()
{
    // SetChannelType runs before the property-3 test, which checks the cached ChannelType. Type 0
    // sends Property3; type 2 skips it and the chain goes on. Because the polynomial comes last,
    // an earlier failure leaves it unwritten.
    return SetConnected(Connected) && SetChannelType(ChannelType) && (ChannelType != 0 || SetProperty3(Property3)) &&
           SetCountingFront(CountingFront) && SetResponseTime(ResponseTime) && SetImpulseWeight(ImpulseWeight) &&
           SetProperty21(Property21) && SetProperty22(Property22) && SetAlarmSource(AlarmSource) &&
           SetAlarmMinimum(AlarmMinimum) && SetAlarmMaximum(AlarmMaximum) && SetRelaySource(RelaySource) &&
           SetRelayMinimum(RelayMinimum) && SetRelayMaximum(RelayMaximum) && WritePolynomial();
}

bool TFlowChannel::ReadLiveData()
{
    // The two halves go into locals, so ImpulseCount changes only after properties 2 to 5 have all
    // arrived.
    int32_t low = 0;
    int32_t high = 0;
    if (!ReadSetting(2, Property2) || !ReadSetting(3, Property3) || !ReadSetting(4, low) || !ReadSetting(5, high))
        return false;
    // The addition runs in 64 bits, so 2,000,000,000 plus 2,000,000,000 gives 4,000,000,000
    // without int32 overflow.
    ImpulseCount = static_cast<int64_t>(low) + static_cast<int64_t>(high);
    return ReadSetting(6, Property6) && ReadSetting(7, Property7) && ReadSetting(8, Property8);
}

std::vector<TParameterView> TFlowChannel::Describe() const
{
    std::vector<TParameterView> views{
        {"Connected", FlagText(Connected), ""},
        {"Counting edge", CountingFront ? "front" : "rear", ""},
        {"Channel type", IntToStr(ChannelType), ""},
        {"Response time", FloatViewText(ResponseTime), ""},
        {"Impulse weight", FloatViewText(ImpulseWeight), ""},
        {"Alarm source", IntToStr(AlarmSource), ""},
        {"Alarm minimum", FloatViewText(AlarmMinimum), ""},
        {"Alarm maximum", FloatViewText(AlarmMaximum), ""},
        {"Relay source", IntToStr(RelaySource), ""},
        {"Relay minimum", FloatViewText(RelayMinimum), ""},
        {"Relay maximum", FloatViewText(RelayMaximum), ""},
        {"Property 21", FlagText(Property21), ""},
        {"Property 22", FloatViewText(Property22), ""},
    };
    // One row per coefficient, numbered from 0: "Polynomial coefficient #0" to "#5".
    for (size_t i = 0; i < Polynomial.size(); ++i)
        views.push_back({fmt::format("Polynomial coefficient #{}", i), FloatViewText(Polynomial[i]), ""});
    return views;
}

// ---- TTermoMultiSensorChannel -------------------------------------------------------------------

TTermoMultiSensorChannel::TTermoMultiSensorChannel(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TCustomBrevisChannel(owner, objectNumber, index)
{
}

bool TTermoMultiSensorChannel::ClearProperty11()
{
    // Saves the current timeout, raises it for the single clear command, then puts it back. The
    // restore also happens when the write returns false. Without an access point the command still
    // goes out, with no timeout change.
    TAccessPoint* ap = FOwner.AP();
    const int timeout = ap != nullptr ? ap->GetTimeout() : 0;
    if (ap != nullptr) ap->SetTimeout(kProperty11ClearTimeoutMs);
    const bool ok = WriteCommand(11, 0);
    if (ap != nullptr) ap->SetTimeout(timeout);
    return ok;
}

bool TTermoMultiSensorChannel::ReadKind(int32_t& kind, int32_t& extra)
{
    int32_t readKind = 0;
    int32_t readExtra = 0;
    if (!ReadSetting(3, readKind)) return false;
    // Property 15 is requested only for kind 34. For any other kind, extra stays 0.
    if (readKind == kKindWithExtra && !ReadSetting(15, readExtra)) return false;
    // The out parameters are assigned only after every needed read has succeeded, so a failure
    // leaves the caller's values unchanged.
    kind = readKind;
    extra = readExtra;
    return true;
}

bool TTermoMultiSensorChannel::ReadPair(int32_t& first, int32_t& second)
{
    int32_t a = 0;
    int32_t b = 0;
    // All or nothing: first and second change only when both 12 and 13 arrived.
    if (!ReadSetting(12, a) || !ReadSetting(13, b)) return false;
    first = a;
    second = b;
    return true;
}

bool TTermoMultiSensorChannel::WritePair(int32_t first, int32_t second)
{
    // Property 13 is sent only if property 12 succeeded.
    return WriteCommand(12, first) && WriteCommand(13, second);
}

bool TTermoMultiSensorChannel::WriteProperty6(int32_t high, uint8_t low)
{
    // The shift is done in uint32_t. Example: high 3 and low 0x20 give 0x320 (800). The top 8 bits
    // of high fall off.
    return WriteCommand(6, static_cast<int32_t>((static_cast<uint32_t>(high) << 8) | low));
}

bool TTermoMultiSensorChannel::ReadSettings()
{
    // Kind and KindExtra are passed by reference to ReadKind, so they change together or not at
    // all.
    return ReadKind(Kind, KindExtra) && ReadSetting(4, Property4) &&
           ReadSetting(5, Property5) && ReadSetting(8, Property8) && ReadSetting(9, Property9) &&
           ReadPair(Property12, Property13) && ReadSetting(20, Property20);
}

std::vector<TParameterView> TTermoMultiSensorChannel::Describe() const
{
    // The range parameters a selector-14 read brings in; the command code and status are not among them.
    std::vector<TParameterView> views;
    DescribeBase(views, true);
    views.push_back({"Kind", IntToStr(Kind), ""});
    // The extra row appears only when the cached kind is 34, matching when ReadKind reads property
    // 15.
    if (Kind == kKindWithExtra) views.push_back({"Kind extra", IntToStr(KindExtra), ""});
    views.push_back({"Property 4", IntToStr(Property4), ""});
    views.push_back({"Property 5", IntToStr(Property5), ""});
    views.push_back({"Property 8", IntToStr(Property8), ""});
    views.push_back({"Property 9", IntToStr(Property9), ""});
    views.push_back({"Property 12", IntToStr(Property12), ""});
    views.push_back({"Property 13", IntToStr(Property13), ""});
    views.push_back({"Property 20", IntToStr(Property20), ""});
    return views;
}

// ---- TTermoMultiSensorAlarmChannel --------------------------------------------------------------

TTermoMultiSensorAlarmChannel::TTermoMultiSensorAlarmChannel(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TCustomBrevisChannel(owner, objectNumber, index)
{
}

bool TTermoMultiSensorAlarmChannel::WritePair(int32_t first, int32_t second)
{
    // Property 2 is sent only after property 1 succeeded.
    return WriteCommand(1, first) && WriteCommand(2, second);
}

bool TTermoMultiSensorAlarmChannel::ReadRecord(std::array<int32_t, 5>& record)
{
    // Reads properties 3 + i, that is 3 to 7, into a local array; record is replaced only after
    // all five arrived.
    std::array<int32_t, 5> read{};
    for (size_t i = 0; i < read.size(); ++i)
        if (!ReadSetting(static_cast<uint16_t>(3 + i), read[i])) return false;
    record = read;
    return true;
}

// The record is read only if property 0 succeeded.
bool TTermoMultiSensorAlarmChannel::ReadSettings() { return ReadProperty0(Property0) && ReadRecord(Record); }

std::vector<TParameterView> TTermoMultiSensorAlarmChannel::Describe() const
{
    // The range parameters a selector-14 read brings in; the command code and status are not among them.
    std::vector<TParameterView> views;
    DescribeBase(views, true);
    views.push_back({"Property 0", IntToStr(Property0), ""});
    // Row names use the property numbers, "Property 3" to "Property 7".
    for (size_t i = 0; i < Record.size(); ++i)
        views.push_back({fmt::format("Property {}", 3 + i), IntToStr(Record[i]), ""});
    return views;
}

}  // namespace zevo
