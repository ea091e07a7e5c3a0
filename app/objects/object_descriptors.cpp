#include "app/objects/object_descriptors.h"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <limits>
#include <map>
#include <type_traits>

#include "devices/analog_channels.h"
#include "devices/discrete_channels.h"
#include "devices/file_objects.h"
#include "devices/integrity_controllers.h"
#include "devices/object_parameters.h"
#include "devices/range_catalogue.h"
#include "devices/ummc_channel.h"

namespace zevo {

namespace {

using K = TObjectKind;
using TRead = TObjectField::TRead;
using TWrite = TObjectField::TWrite;

template <class T>
T* Typed(TModuleObject& object)
{
    return dynamic_cast<T*>(&object);
}

// A value a window entered, in the type of the field it goes to.
template <class M>
M FromValue(double value)
{
    if constexpr (std::is_same_v<M, bool>)
        return value != 0;
    else if constexpr (std::is_floating_point_v<M>)
        return static_cast<M>(value);
    else
        return static_cast<M>(std::llround(value));
}

// "Output value recording error!": the family's wording, for operations that only say yes or no.
std::string RecordingError(const std::string& name) { return name + " recording error!"; }

// A value the field's type cannot hold is refused before anything is sent: a 70000 for a 16-bit
// setting must not reach the module as 4464.
template <class M>
bool Fits(double value)
{
    if constexpr (std::is_same_v<M, bool> || std::is_floating_point_v<M>)
        return true;
    else
        return std::isfinite(value) && value >= static_cast<double>(std::numeric_limits<M>::min()) &&
               value <= static_cast<double>(std::numeric_limits<M>::max());
}

std::string OutOfRangeText(const std::string& name) { return "Value out of range: " + name; }

// The analog family swallows an exception during a write and reports nothing; the module's
// ExchangeOk still tells that the write did not land, and the window must not show it as done.
std::string WriteOutcome(std::string failure, const TModuleObject& object)
{
    if (failure.empty() && !object.Owner().ExchangeOk) return "Channel data recording error!";
    return failure;
}

TObjectField Field(std::string name, TFieldType type, std::string unit = {})
{
    TObjectField field;
    field.Name = std::move(name);
    field.Type = type;
    field.Unit = std::move(unit);
    return field;
}

// A cached member of a channel, read from the cache the object's read-all filled.
template <class T, class M>
TRead Member(M T::*member)
{
    return [member](TModuleObject& object) -> std::optional<double> {
        const T* typed = Typed<T>(object);
        if (!typed) return std::nullopt;
        return static_cast<double>(typed->*member);
    };
}

// A cached member written by the channel's own selector ("" or its failure text); a failed
// write puts the old value back into the cache.
// T is named by the caller: a member the family base declares (NormalizingStatus) must still be
// written by the member class's own selector table, not by the base's.
template <class T, class M, class B>
TWrite SelectorWrite(M B::*member, uint8_t selector)
{
    return [member, selector](TModuleObject& object, double value) -> std::string {
        T* typed = Typed<T>(object);
        if (!typed) return "Channel data recording error!";
        if (!Fits<M>(value)) return "Value out of range";
        const M old = typed->*member;
        typed->*member = FromValue<M>(value);
        std::string failure = WriteOutcome(typed->WriteParameters(selector), object);
        if (!failure.empty()) typed->*member = old;
        return failure;
    };
}

// One element of a cached list written by the list's selector.
template <class T, class M, size_t N, class B>
TWrite ElementWrite(std::array<M, N> B::*list, size_t index, uint8_t selector)
{
    return [list, index, selector](TModuleObject& object, double value) -> std::string {
        T* typed = Typed<T>(object);
        if (!typed) return "Channel data recording error!";
        if (!Fits<M>(value)) return "Value out of range";
        const std::array<M, N> old = typed->*list;
        (typed->*list)[index] = FromValue<M>(value);
        std::string failure = WriteOutcome(typed->WriteParameters(selector), object);
        if (!failure.empty()) typed->*list = old;
        return failure;
    };
}

template <class T, class M, size_t N>
TRead Element(std::array<M, N> T::*list, size_t index)
{
    return [list, index](TModuleObject& object) -> std::optional<double> {
        const T* typed = Typed<T>(object);
        if (!typed) return std::nullopt;
        return static_cast<double>((typed->*list)[index]);
    };
}

// A value that has a read of its own: one exchange (or a few), its success in ExchangeOk.
template <class T, class F>
TRead Exchange(F read)
{
    return [read](TModuleObject& object) -> std::optional<double> {
        T* typed = Typed<T>(object);
        if (!typed) return std::nullopt;
        const double value = static_cast<double>(read(*typed));
        if (!object.Owner().ExchangeOk) return std::nullopt;
        return value;
    };
}

// A setter that says yes or no; the failure text names the parameter.
template <class T, class V, class F>
TWrite Setter(std::string name, F write)
{
    return [name = std::move(name), write](TModuleObject& object, double value) -> std::string {
        T* typed = Typed<T>(object);
        if (!Fits<V>(value)) return OutOfRangeText(name);
        if (!typed || !write(*typed, FromValue<V>(value))) return RecordingError(name);
        return {};
    };
}

TObjectField Cached(TObjectField field, TRead read, TWrite write = {})
{
    field.Cached = true;
    field.Read = std::move(read);
    field.Write = std::move(write);
    return field;
}

// A cached field that can also be read on its own, by a selector of the channel's own table.
template <class C>
TObjectField Fetched(TObjectField field, uint8_t selector)
{
    field.Fetch = [selector](TModuleObject& object) -> std::string {
        C* c = Typed<C>(object);
        if (!c) return "Channel data reading error!";
        if constexpr (requires { { c->ReadParameters(selector) } -> std::same_as<std::string>; }) {
            return c->ReadParameters(selector);
        } else {
            std::string message;
            return c->ReadParameters(selector, message) ? std::string() : message;
        }
    };
    return field;
}

TObjectField Own(TObjectField field, TRead read, TWrite write = {}, bool live = false)
{
    field.Read = std::move(read);
    field.Write = std::move(write);
    field.Live = live;
    return field;
}

std::function<std::string(TModuleObject&, TEventPump&)> ReadKind(K kind)
{
    return [kind](TModuleObject& object, TEventPump& pump) {
        const TObjectReading reading = ReadObjectParameters(object, kind, pump);
        return reading.Ok ? std::string() : reading.Message;
    };
}

TObjectDescriptor Descriptor(std::string_view id,
                             std::function<std::string(TModuleObject&, TEventPump&)> readAll = {})
{
    TObjectDescriptor d;
    d.Id = id;
    d.ReadAll = std::move(readAll);
    return d;
}

// The current range: a signed 16-bit code the channel keeps in an unsigned field, written by the
// family's selector 2.
template <class T>
TObjectField RangeField()
{
    TObjectField field = Field("Current range", TFieldType::ftRange);
    field.Cached = true;
    field.Read = [](TModuleObject& object) -> std::optional<double> {
        const T* typed = Typed<T>(object);
        if (!typed) return std::nullopt;
        return static_cast<int16_t>(typed->CurrentRange);
    };
    field.Write = [](TModuleObject& object, double value) -> std::string {
        T* typed = Typed<T>(object);
        if (!typed || !Fits<int16_t>(value)) return OutOfRangeText("Current range");
        const uint16_t old = typed->CurrentRange;
        typed->CurrentRange = static_cast<uint16_t>(static_cast<int16_t>(std::llround(value)));
        std::string failure = WriteOutcome(typed->WriteParameters(2), object);
        if (!failure.empty()) typed->CurrentRange = old;
        return failure;
    };
    return field;
}

// The range parameters every analog channel shares.
template <class T>
void AddRangeSupport(TObjectDescriptor& d)
{
    d.CurrentRange = [](TModuleObject& object) -> std::optional<int> {
        const T* typed = Typed<T>(object);
        if (!typed) return std::nullopt;
        return static_cast<int16_t>(typed->CurrentRange);
    };
    d.RangeCodes = [](TModuleObject& object) {
        std::vector<int> codes;
        if (const T* typed = Typed<T>(object))
            for (int r = 0; r < typed->RangeList().Count(); ++r) codes.push_back(typed->RangeList().Items(r)->RangeCode);
        return codes;
    };
}

// The limits of the channel's current range, when they say anything.
template <class T>
std::optional<std::pair<double, double>> CurrentRangeLimits(TModuleObject& object)
{
    const T* typed = Typed<T>(object);
    if (!typed) return std::nullopt;
    // The window names the range by the catalogue ("0..15 mV") and shows the value in its unit,
    // so the catalogue's limits are the ones a user expects; the module's list only stands in for
    // a code the catalogue gives no span.
    const auto code = static_cast<int16_t>(typed->CurrentRange);
    const double lower = RangeLowerLimit(code);
    const double upper = RangeUpperLimit(code);
    if (lower < upper) return std::pair<double, double>{lower, upper};
    const TRangeRec* record = typed->RangeList().RecordOfCode(code);
    if (!record || record->LowerLimit >= record->UpperLimit) return std::nullopt;
    return std::pair<double, double>{record->LowerLimit, record->UpperLimit};
}

TObjectDescriptor MakeAO()
{
    TObjectDescriptor d = Descriptor("AO", ReadKind(K::AO));
    AddRangeSupport<TAOChannel>(d);
    d.Fields.push_back(Fetched<TAOChannel>(RangeField<TAOChannel>(), 2));
    TObjectField output = Own(
        Field("Output value", TFieldType::ftFloat), Exchange<TAOChannel>([](TAOChannel& c) { return c.ReadOutputValue(); }),
        Setter<TAOChannel, float>("Output value", [](TAOChannel& c, float v) { return c.WriteOutputValue(v); }), true);
    output.RangeUnit = true;
    output.Limits = CurrentRangeLimits<TAOChannel>;
    output.Format = [](TModuleObject& object) {
        const TAOChannel* c = Typed<TAOChannel>(object);
        return c ? c->DisplayFormat() : std::string();
    };
    d.Fields.push_back(std::move(output));
    d.Fields.push_back(Fetched<TAOChannel>(Cached(Field("Accuracy", TFieldType::ftInteger), Member(&TAOChannel::Accuracy)), 1));
    d.Fields.push_back(Fetched<TAOChannel>(Cached(Field("Range count", TFieldType::ftInteger), Member(&TAOChannel::RangeCount)), 3));
    return d;
}

TObjectDescriptor MakeSimple()
{
    using C = TSimpleChannel;
    TObjectDescriptor d = Descriptor("Simple", ReadKind(K::Simple));
    AddRangeSupport<C>(d);
    d.Fields.push_back(Fetched<C>(RangeField<C>(), 2));
    TObjectField result = Own(Field("Result", TFieldType::ftFloat), Exchange<C>([](C& c) {
                                float value = 0;
                                c.ReadResultFloat(value);
                                return value;
                            }),
                            {}, true);
    result.RangeUnit = true;
    result.Format = [](TModuleObject& object) {
        const C* c = Typed<C>(object);
        return c ? c->DisplayFormat() : std::string();
    };
    d.Fields.push_back(std::move(result));
    d.Fields.push_back(Fetched<C>(Cached(Field("Normalizing status", TFieldType::ftBoolean), Member(&C::NormalizingStatus),
                              SelectorWrite<C>(&C::NormalizingStatus, 6)), 6));
    TObjectField filter = Fetched<C>(Cached(Field("Filter frequency", TFieldType::ftFloat, "Hz"), Member(&C::FilterFrequency),
                               SelectorWrite<C>(&C::FilterFrequency, 5)), 5);
    filter.Limits = [](TModuleObject&) { return std::optional<std::pair<double, double>>({0.0, 50.0}); };
    d.Fields.push_back(std::move(filter));
    TObjectField response = Fetched<C>(Cached(Field("Response time", TFieldType::ftInteger, "ms"), Member(&C::TimeResponse),
                                 SelectorWrite<C>(&C::TimeResponse, 10)), 10);
    response.Limits = [](TModuleObject&) { return std::optional<std::pair<double, double>>({0.0, 254.0}); };
    d.Fields.push_back(std::move(response));
    d.Fields.push_back(Fetched<C>(Cached(Field("LED lower level", TFieldType::ftFloat), Member(&C::LedLowerLevel),
                              SelectorWrite<C>(&C::LedLowerLevel, 9)), 9));
    d.Fields.push_back(Fetched<C>(Cached(Field("LED upper level", TFieldType::ftFloat), Member(&C::LedUpperLevel),
                              SelectorWrite<C>(&C::LedUpperLevel, 9)), 9));
    d.Fields.push_back(Fetched<C>(Cached(Field("Channel flags", TFieldType::ftHex), Member(&C::ChannelFlags)), 8));
    d.Fields.push_back(Fetched<C>(Cached(Field("Accuracy", TFieldType::ftInteger), Member(&C::Accuracy)), 1));
    return d;
}

TObjectDescriptor MakeGMax()
{
    using C = TGMaxChannel;
    TObjectDescriptor d = Descriptor("GMax", ReadKind(K::GMax));
    d.Fields.push_back(Cached(Field("Normalizing status", TFieldType::ftBoolean), Member(&C::NormalizingStatus),
                              SelectorWrite<C>(&C::NormalizingStatus, 0)));
    d.Fields.push_back(
        Cached(Field("Output range", TFieldType::ftInteger), Member(&C::OutputRange), SelectorWrite<C>(&C::OutputRange, 3)));
    for (size_t i = 0; i < 4; ++i)
        d.Fields.push_back(Cached(Field("Transformation point " + std::to_string(i + 1), TFieldType::ftFloat),
                                  Element(&C::TransformationList, i), ElementWrite<C>(&C::TransformationList, i, 4)));
    return d;
}

TObjectDescriptor MakeFlame()
{
    using C = TFlameChannel;
    TObjectDescriptor d = Descriptor("Flame", ReadKind(K::Flame));
    // The measured values come with the channel's own read selectors, one exchange each.
    auto live = [](uint8_t selector, float C::*member) {
        return [selector, member](TModuleObject& object) -> std::optional<double> {
            C* c = Typed<C>(object);
            if (!c || !c->ReadParameters(selector).empty()) return std::nullopt;
            return static_cast<double>(c->*member);
        };
    };
    d.Fields.push_back(Own(Field("AC", TFieldType::ftFloat), live(9, &C::Ac), {}, true));
    d.Fields.push_back(Own(Field("DC", TFieldType::ftFloat), live(10, &C::Dc), {}, true));
    d.Fields.push_back(Own(Field("Temperature", TFieldType::ftFloat, "°C"), live(3, &C::Temperature), {}, true));
    d.Fields.push_back(Cached(Field("AC level", TFieldType::ftFloat), Member(&C::AcLevel), SelectorWrite<C>(&C::AcLevel, 0)));
    d.Fields.push_back(Cached(Field("DC level", TFieldType::ftFloat), Member(&C::DcLevel), SelectorWrite<C>(&C::DcLevel, 1)));
    d.Fields.push_back(Cached(Field("Algorithm code", TFieldType::ftInteger), Member(&C::AlgorithmCode),
                              SelectorWrite<C>(&C::AlgorithmCode, 2)));
    d.Fields.push_back(Cached(Field("DO mask", TFieldType::ftHex), Member(&C::DoMask), SelectorWrite<C>(&C::DoMask, 4)));
    d.Fields.push_back(Cached(Field("LED active mode", TFieldType::ftInteger), Member(&C::LedActiveMode),
                              SelectorWrite<C>(&C::LedActiveMode, 13)));
    d.Fields.push_back(Cached(Field("Channel enabled", TFieldType::ftBoolean), Member(&C::ChannelEnabled),
                              SelectorWrite<C>(&C::ChannelEnabled, 14)));
    d.Fields.push_back(Cached(Field("Status", TFieldType::ftHex), Member(&C::Status)));
    d.Fields.push_back(Cached(Field("Version index", TFieldType::ftInteger), Member(&C::VersionIndex)));
    return d;
}

TObjectDescriptor MakeFotoSensor()
{
    using C = TFotoSensorChannel;
    TObjectDescriptor d = Descriptor("FotoSensor", ReadKind(K::FotoSensor));
    auto live = [](uint8_t selector, float C::*member) {
        return [selector, member](TModuleObject& object) -> std::optional<double> {
            C* c = Typed<C>(object);
            if (!c || !c->ReadParameters(selector).empty()) return std::nullopt;
            return static_cast<double>(c->*member);
        };
    };
    d.Fields.push_back(Own(Field("ADC code", TFieldType::ftFloat), live(9, &C::AdcCode), {}, true));
    d.Fields.push_back(Own(Field("Current voltage", TFieldType::ftFloat, "V"), live(4, &C::CurrentVoltage), {}, true));
    d.Fields.push_back(Own(Field("Temperature", TFieldType::ftFloat, "°C"), live(6, &C::Temperature), {}, true));
    const struct {
        const char* Name;
        const char* Unit;
        float C::*Member;
        uint8_t Selector;
    } floats[] = {
        {"Filter frequency", "Hz", &C::FilterFrequency, 0},
        {"Second filter frequency", "Hz", &C::SecondFilterFrequency, 13},
        {"Detector time", "", &C::DetectorTime, 1},
        {"Leap level", "", &C::LeapLevel, 11},
        {"DAC code", "", &C::DacCode, 2},
        {"High-pass filter frequency", "Hz", &C::HighPassFrequency, 5},
    };
    for (const auto& f : floats)
        d.Fields.push_back(Cached(Field(f.Name, TFieldType::ftFloat, f.Unit), Member(f.Member), SelectorWrite<C>(f.Member, f.Selector)));
    d.Fields.push_back(Cached(Field("Regulator mode", TFieldType::ftInteger), Member(&C::RegulatorMode),
                              SelectorWrite<C>(&C::RegulatorMode, 3)));
    d.Fields.push_back(Cached(Field("Polynomial enabled", TFieldType::ftBoolean), Member(&C::PolynomEnabled),
                              SelectorWrite<C>(&C::PolynomEnabled, 8)));
    d.Fields.push_back(Cached(Field("Recovery cycles count", TFieldType::ftInteger), Member(&C::RecoveryCycles),
                              SelectorWrite<C>(&C::RecoveryCycles, 12)));
    return d;
}

TObjectDescriptor MakeTermo()
{
    using C = TTermoChannel;
    TObjectDescriptor d = Descriptor("Termo", ReadKind(K::Termo));
    d.Fields.push_back(Own(Field("Temperature", TFieldType::ftFloat, "°C"),
                           Exchange<C>([](C& c) { return c.ReadTemperature(); }), {}, true));
    d.Fields.push_back(
        Own(Field("Raw value", TFieldType::ftInteger), Exchange<C>([](C& c) { return c.ReadRawValue(); }), {}, true));
    d.Fields.push_back(Cached(Field("Sensor connected", TFieldType::ftBoolean), Member(&C::Connected),
                              Setter<C, bool>("Sensor connected", [](C& c, bool v) { return c.SetConnected(v); })));
    d.Fields.push_back(Cached(Field("Alarm enabled", TFieldType::ftBoolean), Member(&C::AlarmEnabled),
                              Setter<C, bool>("Alarm enabled", [](C& c, bool v) { return c.SetAlarmEnabled(v); })));
    d.Fields.push_back(Cached(Field("Alarm minimum", TFieldType::ftFloat, "°C"), Member(&C::AlarmMinimum),
                              Setter<C, float>("Alarm minimum", [](C& c, float v) { return c.SetAlarmMinimum(v); })));
    d.Fields.push_back(Cached(Field("Alarm maximum", TFieldType::ftFloat, "°C"), Member(&C::AlarmMaximum),
                              Setter<C, float>("Alarm maximum", [](C& c, float v) { return c.SetAlarmMaximum(v); })));
    d.Fields.push_back(Cached(Field("Relay enabled", TFieldType::ftBoolean), Member(&C::RelayEnabled),
                              Setter<C, bool>("Relay enabled", [](C& c, bool v) { return c.SetRelayEnabled(v); })));
    d.Fields.push_back(Cached(Field("Relay minimum", TFieldType::ftFloat, "°C"), Member(&C::RelayMinimum),
                              Setter<C, float>("Relay minimum", [](C& c, float v) { return c.SetRelayMinimum(v); })));
    d.Fields.push_back(Cached(Field("Relay maximum", TFieldType::ftFloat, "°C"), Member(&C::RelayMaximum),
                              Setter<C, float>("Relay maximum", [](C& c, float v) { return c.SetRelayMaximum(v); })));
    return d;
}

TObjectDescriptor MakeFlow()
{
    using C = TFlowChannel;
    TObjectDescriptor d = Descriptor("Flow", ReadKind(K::Flow));
    // The live data comes in one read of its own; each field takes its part of it.
    auto live = [](auto member) {
        return [member](TModuleObject& object) -> std::optional<double> {
            C* c = Typed<C>(object);
            if (!c || !c->ReadLiveData()) return std::nullopt;
            return static_cast<double>(c->*member);
        };
    };
    d.Fields.push_back(Own(Field("Impulse count", TFieldType::ftInteger), live(&C::ImpulseCount), {}, true));
    d.Fields.push_back(
        Own(Field("Raw value", TFieldType::ftInteger), Exchange<C>([](C& c) { return c.ReadRawValue(); }), {}, true));
    d.Fields.push_back(Cached(Field("Sensor connected", TFieldType::ftBoolean), Member(&C::Connected),
                              Setter<C, bool>("Sensor connected", [](C& c, bool v) { return c.SetConnected(v); })));
    d.Fields.push_back(Cached(Field("Count on the front edge", TFieldType::ftBoolean), Member(&C::CountingFront),
                              Setter<C, bool>("Count on the front edge", [](C& c, bool v) { return c.SetCountingFront(v); })));
    d.Fields.push_back(Cached(Field("Channel type", TFieldType::ftInteger), Member(&C::ChannelType),
                              Setter<C, uint16_t>("Channel type", [](C& c, uint16_t v) { return c.SetChannelType(v); })));
    d.Fields.push_back(Cached(Field("Response time", TFieldType::ftFloat), Member(&C::ResponseTime),
                              Setter<C, float>("Response time", [](C& c, float v) { return c.SetResponseTime(v); })));
    d.Fields.push_back(Cached(Field("Impulse weight", TFieldType::ftFloat), Member(&C::ImpulseWeight),
                              Setter<C, float>("Impulse weight", [](C& c, float v) { return c.SetImpulseWeight(v); })));
    d.Fields.push_back(Cached(Field("Alarm source", TFieldType::ftInteger), Member(&C::AlarmSource),
                              Setter<C, uint16_t>("Alarm source", [](C& c, uint16_t v) { return c.SetAlarmSource(v); })));
    d.Fields.push_back(Cached(Field("Alarm minimum", TFieldType::ftFloat), Member(&C::AlarmMinimum),
                              Setter<C, float>("Alarm minimum", [](C& c, float v) { return c.SetAlarmMinimum(v); })));
    d.Fields.push_back(Cached(Field("Alarm maximum", TFieldType::ftFloat), Member(&C::AlarmMaximum),
                              Setter<C, float>("Alarm maximum", [](C& c, float v) { return c.SetAlarmMaximum(v); })));
    d.Fields.push_back(Cached(Field("Relay source", TFieldType::ftInteger), Member(&C::RelaySource),
                              Setter<C, uint16_t>("Relay source", [](C& c, uint16_t v) { return c.SetRelaySource(v); })));
    d.Fields.push_back(Cached(Field("Relay minimum", TFieldType::ftFloat), Member(&C::RelayMinimum),
                              Setter<C, float>("Relay minimum", [](C& c, float v) { return c.SetRelayMinimum(v); })));
    d.Fields.push_back(Cached(Field("Relay maximum", TFieldType::ftFloat), Member(&C::RelayMaximum),
                              Setter<C, float>("Relay maximum", [](C& c, float v) { return c.SetRelayMaximum(v); })));
    return d;
}

TObjectDescriptor MakeTermoMultiSensor()
{
    using C = TTermoMultiSensorChannel;
    TObjectDescriptor d = Descriptor("TermoMultiSensor", ReadKind(K::TermoMultiSensor));
    AddRangeSupport<C>(d);
    d.Fields.push_back(RangeField<C>());
    d.Fields.push_back(Cached(Field("Sensor kind", TFieldType::ftInteger), Member(&C::Kind)));
    for (auto [name, member, property] :
         {std::tuple{"Setting 8", &C::Property8, uint16_t{8}}, std::tuple{"Setting 9", &C::Property9, uint16_t{9}},
          std::tuple{"Setting 20", &C::Property20, uint16_t{20}}}) {
        d.Fields.push_back(Cached(Field(name, TFieldType::ftInteger), Member(member),
                                  [name = std::string(name), member, property](TModuleObject& object, double value) {
                                      C* c = Typed<C>(object);
                                      const auto v = FromValue<int32_t>(value);
                                      if (!c || !c->WriteIntegerProperty(property, v)) return RecordingError(name);
                                      c->*member = v;
                                      return std::string();
                                  }));
    }
    d.Fields.push_back(Cached(Field("Setting 4", TFieldType::ftInteger), Member(&C::Property4)));
    d.Fields.push_back(Cached(Field("Setting 5", TFieldType::ftInteger), Member(&C::Property5)));
    return d;
}

TObjectDescriptor MakeTermoMultiSensorAlarm()
{
    using C = TTermoMultiSensorAlarmChannel;
    TObjectDescriptor d = Descriptor("TermoMultiSensorAlarm", ReadKind(K::TermoMultiSensorAlarm));
    AddRangeSupport<C>(d);
    d.Fields.push_back(RangeField<C>());
    d.Fields.push_back(Cached(Field("Alarm mode", TFieldType::ftInteger), Member(&C::Property0),
                              [](TModuleObject& object, double value) {
                                  C* c = Typed<C>(object);
                                  const auto v = FromValue<int32_t>(value);
                                  if (!c || !c->WriteProperty0(v)) return RecordingError("Alarm mode");
                                  c->Property0 = v;
                                  return std::string();
                              }));
    for (size_t i = 0; i < 5; ++i)
        d.Fields.push_back(
            Cached(Field("Alarm record " + std::to_string(i + 1), TFieldType::ftInteger), Element(&C::Record, i)));
    return d;
}

TObjectDescriptor MakeAlarmSystem()
{
    using C = TAlarmSystemChannel;
    TObjectDescriptor d = Descriptor("AlarmSystem", ReadKind(K::AlarmSystem));
    // The module takes its signalling configuration as one record: a change of one item writes
    // the record, and a refused write puts the item back.
    auto item = [](auto get) {
        return [get](TModuleObject& object) -> std::optional<double> {
            C* c = Typed<C>(object);
            if (!c) return std::nullopt;
            return static_cast<double>(get(c->Config));
        };
    };
    auto write = [](std::string name, auto set) {
        return [name = std::move(name), set](TModuleObject& object, double value) -> std::string {
            C* c = Typed<C>(object);
            if (!c) return RecordingError(name);
            const TAlarmSystemConfig old = c->Config;
            set(c->Config, value);
            if (c->WriteConfig()) return {};
            c->Config = old;
            return RecordingError(name);
        };
    };
    d.Fields.push_back(Cached(Field("Signalling enabled", TFieldType::ftBoolean),
                              item([](const TAlarmSystemConfig& c) { return c.GlobalEnable; }),
                              write("Signalling enabled",
                                    [](TAlarmSystemConfig& c, double v) { c.GlobalEnable = v != 0 ? 1 : 0; })));
    for (int t = 0; t < 2; ++t)
        for (int e = 0; e < TAlarmSystemConfig::kEntries; ++e) {
            const std::string prefix = (t == 0 ? "Alarm " : "Relay ") + std::to_string(e + 1) + ": ";
            d.Fields.push_back(Cached(
                Field(prefix + "on", TFieldType::ftBoolean),
                item([t, e](const TAlarmSystemConfig& c) { return c.Tables[t][e].Flag; }),
                write(prefix + "on", [t, e](TAlarmSystemConfig& c, double v) { c.Tables[t][e].Flag = v != 0 ? 1 : 0; })));
            d.Fields.push_back(Cached(
                Field(prefix + "minimum", TFieldType::ftFloat),
                item([t, e](const TAlarmSystemConfig& c) { return c.Tables[t][e].Value1; }),
                write(prefix + "minimum",
                      [t, e](TAlarmSystemConfig& c, double v) { c.Tables[t][e].Value1 = static_cast<float>(v); })));
            d.Fields.push_back(Cached(
                Field(prefix + "maximum", TFieldType::ftFloat),
                item([t, e](const TAlarmSystemConfig& c) { return c.Tables[t][e].Value2; }),
                write(prefix + "maximum",
                      [t, e](TAlarmSystemConfig& c, double v) { c.Tables[t][e].Value2 = static_cast<float>(v); })));
        }
    return d;
}

// The discrete channels keep their settings behind accessors and write by selector.
template <class C, class V>
TWrite DiscreteWrite(V (C::*get)() const, void (C::*set)(V), uint8_t selector)
{
    return [get, set, selector](TModuleObject& object, double value) -> std::string {
        C* c = Typed<C>(object);
        if (!c) return "Channel data recording error!";
        if (!Fits<V>(value)) return "Value out of range";
        const V old = (c->*get)();
        (c->*set)(FromValue<V>(value));
        std::string message;
        if (c->WriteParameters(selector, message)) return {};
        (c->*set)(old);
        return message;
    };
}

template <class C, class V>
TRead DiscreteRead(V (C::*get)() const)
{
    return [get](TModuleObject& object) -> std::optional<double> {
        const C* c = Typed<C>(object);
        if (!c) return std::nullopt;
        return static_cast<double>((c->*get)());
    };
}

TObjectDescriptor MakeDI()
{
    using C = TDIChannel;
    TObjectDescriptor d = Descriptor("DI", ReadKind(K::DI));
    d.Fields.push_back(Own(Field("State", TFieldType::ftInteger), Exchange<C>([](C& c) { return c.ReadState(); }), {}, true));
    d.Fields.push_back(Fetched<C>(Cached(Field("Hardware range", TFieldType::ftInteger), DiscreteRead(&C::HardwareRange),
                              DiscreteWrite(&C::HardwareRange, &C::SetHardwareRange, 0)), 0));
    TObjectField response = Fetched<C>(Cached(Field("Response time", TFieldType::ftInteger, "ms"), DiscreteRead(&C::TimeResponse),
                                 DiscreteWrite(&C::TimeResponse, &C::SetTimeResponse, 7)), 7);
    response.Limits = [](TModuleObject&) { return std::optional<std::pair<double, double>>({0.0, 5000.0}); };
    d.Fields.push_back(std::move(response));
    d.Fields.push_back(Fetched<C>(Cached(Field("Threshold", TFieldType::ftFloat), DiscreteRead(&C::ThresholdFloat),
                              DiscreteWrite(&C::ThresholdFloat, &C::SetThresholdFloat, 8)), 8));
    d.Fields.push_back(Fetched<C>(Cached(Field("True level", TFieldType::ftFloat), DiscreteRead(&C::TrueLevel),
                              DiscreteWrite(&C::TrueLevel, &C::SetTrueLevel, 1)), 1));
    d.Fields.push_back(Fetched<C>(Cached(Field("Break-line level", TFieldType::ftFloat), DiscreteRead(&C::BreakLineLevel),
                              DiscreteWrite(&C::BreakLineLevel, &C::SetBreakLineLevel, 2)), 2));
    d.Fields.push_back(Fetched<C>(Cached(Field("Break-line control", TFieldType::ftBoolean), DiscreteRead(&C::BreakLineControl),
                              DiscreteWrite(&C::BreakLineControl, &C::SetBreakLineControl, 3)), 3));
    d.Fields.push_back(Fetched<C>(Cached(Field("Hardware channel number", TFieldType::ftInteger), DiscreteRead(&C::HardwareChannel),
                              DiscreteWrite(&C::HardwareChannel, &C::SetHardwareChannel, 9)), 9));
    d.Fields.push_back(Fetched<C>(Cached(Field("Temperature", TFieldType::ftFloat, "°C"), DiscreteRead(&C::Temperature)), 4));
    d.Fields.push_back(Fetched<C>(Cached(Field("Divisor", TFieldType::ftFloat), DiscreteRead(&C::Divisor)), 6));
    return d;
}

TObjectDescriptor MakeDO()
{
    using C = TDOChannel;
    TObjectDescriptor d = Descriptor("DO", ReadKind(K::DO));
    d.Fields.push_back(Own(Field("Output state", TFieldType::ftBoolean),
                           Exchange<C>([](C& c) { return c.ReadOutputState(); }),
                           Setter<C, bool>("Output state", [](C& c, bool v) { return c.SetOutputState(v ? 1 : 0); }),
                           true));
    d.Fields.push_back(Fetched<C>(Cached(Field("Safe mode", TFieldType::ftBoolean), DiscreteRead(&C::SafeMode),
                              DiscreteWrite(&C::SafeMode, &C::SetSafeMode, 0)), 0));
    d.Fields.push_back(Fetched<C>(Cached(Field("Start level", TFieldType::ftBoolean), DiscreteRead(&C::StartLevel),
                              DiscreteWrite(&C::StartLevel, &C::SetStartLevel, 1)), 1));
    d.Fields.push_back(Fetched<C>(Cached(Field("Periods in the sequence", TFieldType::ftInteger), DiscreteRead(&C::PeriodsCount)), 2));
    return d;
}

// A discrete output driven as an impulse generator: its output value is the frequency it makes,
// and the module counts what it sent.
TObjectDescriptor MakeFrequency()
{
    using C = TDOChannel;
    TObjectDescriptor d = Descriptor("Frequency");
    d.Fields.push_back(Own(Field("Output value", TFieldType::ftFloat, "Hz"),
                           Exchange<C>([](C& c) { return c.ReadOutputValue(); }),
                           Setter<C, float>("Output value", [](C& c, float v) { return c.WriteOutputValue(v); }), true));
    d.Fields.push_back(
        Own(Field("Impulse count", TFieldType::ftFloat), Exchange<C>([](C& c) { return c.ReadSum(); }), {}, true));
    return d;
}

template <class C>
TObjectField SafeModeField()
{
    return Own(Field("Safe mode", TFieldType::ftBoolean), Exchange<C>([](C& c) {
                   std::string message;
                   c.ReadSafeMode(message);
                   return c.SafeMode();
               }),
               [](TModuleObject& object, double value) -> std::string {
                   C* c = Typed<C>(object);
                   if (!c) return "Safemode property recording error!";
                   const bool old = c->SafeMode();
                   c->SetSafeMode(value != 0);
                   std::string message;
                   if (c->WriteSafeMode(message)) return {};
                   c->SetSafeMode(old);
                   return message;
               });
}

TObjectDescriptor MakeDIOManager()
{
    TObjectDescriptor d = Descriptor("DIOManager");
    d.Fields.push_back(SafeModeField<TDIOManager>());
    return d;
}

TObjectDescriptor MakeDIOManagerExt()
{
    TObjectDescriptor d = Descriptor("DIOManagerExt");
    d.Fields.push_back(SafeModeField<TDIOManagerExt>());
    return d;
}

// The line-integrity controllers: status and enable flag, then the slots their model types.
TObjectDescriptor MakeIntegrity(K kind)
{
    using C = TIntachnessCtrlChannel;
    TObjectDescriptor d = Descriptor("Integrity");
    d.Fields.push_back(
        Own(Field("Status", TFieldType::ftHex), Exchange<C>([](C& c) { return c.ReadStatus(); }), {}, true));
    d.Fields.push_back(Own(Field("Control enabled", TFieldType::ftBoolean), Exchange<C>([](C& c) { return c.ReadEnabled(); }),
                           Setter<C, bool>("Control enabled", [](C& c, bool v) { return c.WriteEnabled(v); })));
    enum class S { Unsigned, Integer, Boolean, Float, Word };
    auto slot = [&d](int k, S type) {
        const std::string name = "Setting " + std::to_string(k + 1);
        const TFieldType field = type == S::Float     ? TFieldType::ftFloat
                                 : type == S::Boolean ? TFieldType::ftBoolean
                                                      : TFieldType::ftInteger;
        TRead read = type == S::Float ? Exchange<C>([k](C& c) { return c.ReadSlotFloat(k); })
                     : type == S::Word
                         ? Exchange<C>([k](C& c) { return static_cast<uint16_t>(c.ReadSlotInteger(k)); })
                     : type == S::Unsigned
                         ? Exchange<C>([k](C& c) { return static_cast<uint32_t>(c.ReadSlotInteger(k)); })
                         : Exchange<C>([k](C& c) { return c.ReadSlotInteger(k); });
        TWrite write;
        switch (type) {
            case S::Float:
                write = Setter<C, float>(name, [k](C& c, float v) { return c.WriteSlotFloat(k, v); });
                break;
            case S::Boolean:
                write = Setter<C, bool>(name, [k](C& c, bool v) { return c.WriteSlotInteger(k, v ? 1 : 0); });
                break;
            case S::Word:
                write = Setter<C, uint16_t>(name, [k](C& c, uint16_t v) { return c.WriteSlotInteger(k, v); });
                break;
            case S::Unsigned:
                write = Setter<C, uint32_t>(name, [k](C& c, uint32_t v) {
                    return c.WriteSlotInteger(k, static_cast<int32_t>(v));
                });
                break;
            case S::Integer:
                write = Setter<C, int32_t>(name, [k](C& c, int32_t v) { return c.WriteSlotInteger(k, v); });
                break;
        }
        TObjectField entry = Own(Field(name, field), std::move(read), std::move(write));
        if (type == S::Word) entry.Limits = [](TModuleObject&) { return std::optional<std::pair<double, double>>({0.0, 65535.0}); };
        if (type == S::Unsigned)
            entry.Limits = [](TModuleObject&) { return std::optional<std::pair<double, double>>({0.0, 4294967295.0}); };
        d.Fields.push_back(std::move(entry));
    };
    switch (kind) {
        case K::DOS12Integrity: slot(0, S::Unsigned); break;
        case K::DOFIntegrity:
            slot(0, S::Boolean);
            slot(1, S::Float);
            slot(2, S::Float);
            slot(3, S::Boolean);
            break;
        case K::W720Integrity:
            slot(0, S::Boolean);
            slot(1, S::Float);
            slot(2, S::Float);
            break;
        case K::ICDIO24Terra:
        case K::ICDIOApex:
            slot(0, S::Unsigned);
            slot(1, S::Unsigned);
            break;
        case K::ICMIOApex:
            slot(0, S::Word);
            slot(1, S::Float);
            slot(2, S::Word);
            // Slot 0 travels as a byte.
            d.Fields[2].Limits = [](TModuleObject&) { return std::optional<std::pair<double, double>>({0.0, 255.0}); };
            break;
        case K::AOIntegrity:
            // Slots 0 and 1 are an indexed table whose reading moves the module's cursor.
            slot(2, S::Word);
            break;
        default: break;
    }
    return d;
}

TObjectDescriptor MakeDataStream()
{
    using C = TAIKDataStreamController;
    TObjectDescriptor d = Descriptor("DataStream");
    d.Fields.push_back(Own(Field("Sampling rate", TFieldType::ftFloat, "Hz"),
                           Exchange<C>([](C& c) { return c.ReadSamplingRate(); }),
                           Setter<C, float>("Sampling rate", [](C& c, float v) { return c.WriteSamplingRate(v); })));
    TObjectField polled = Own(Field("Polled channels", TFieldType::ftHex), Exchange<C>([](C& c) { return c.ReadPolledChannels(); }),
                            Setter<C, uint16_t>("Polled channels", [](C& c, uint16_t v) { return c.WritePolledChannels(v); }));
    polled.Limits = [](TModuleObject&) { return std::optional<std::pair<double, double>>({0.0, 65535.0}); };
    d.Fields.push_back(std::move(polled));
    d.Fields.push_back(Own(Field("Master mode", TFieldType::ftBoolean), Exchange<C>([](C& c) { return c.ReadMasterMode(); }),
                           Setter<C, bool>("Master mode", [](C& c, bool v) { return c.WriteMasterMode(v); })));
    return d;
}

TObjectDescriptor MakeFileManager()
{
    using C = TFileMgrObject;
    TObjectDescriptor d = Descriptor("FileManager");
    d.Fields.push_back(Own(Field("File count", TFieldType::ftInteger), Exchange<C>([](C& c) { return c.FileCount(); })));
    return d;
}

TObjectDescriptor MakeUMMC()
{
    using C = TUMMCChannel;
    TObjectDescriptor d = Descriptor("UMMC");
    d.ReadAll = [](TModuleObject& object, TEventPump&) -> std::string {
        C* c = Typed<C>(object);
        if (!c || !c->ReadHeader()) return "UMMC header reading error!";
        return {};
    };
    auto header = [](auto get) {
        return [get](TModuleObject& object) -> std::optional<double> {
            const C* c = Typed<C>(object);
            if (!c) return std::nullopt;
            return static_cast<double>((c->*get)());
        };
    };
    auto byteLimits = [](TModuleObject&) { return std::optional<std::pair<double, double>>({0.0, 255.0}); };
    auto byteField = [&](std::string name, auto get, auto write) {
        TObjectField f = Cached(Field(name, TFieldType::ftInteger), header(get),
                              Setter<C, uint8_t>(name, [write](C& c, uint8_t v) { return (c.*write)(v); }));
        f.Limits = byteLimits;
        return f;
    };
    d.Fields.push_back(Cached(Field("Data start register", TFieldType::ftInteger), header(&C::DataStartRegister)));
    d.Fields.push_back(byteField("Options", &C::Options, &C::WriteOptions));
    d.Fields.push_back(byteField("Header byte 1", &C::HeaderByte1, &C::WriteHeaderByte1));
    d.Fields.push_back(byteField("Header byte 2", &C::HeaderByte2, &C::WriteHeaderByte2));
    d.Fields.push_back(Cached(Field("Header byte 3", TFieldType::ftInteger), header(&C::HeaderByte3)));
    d.Fields.push_back(Cached(Field("Header byte 6", TFieldType::ftInteger), header(&C::HeaderByte6)));
    d.Fields.push_back(Cached(Field("Header byte 7", TFieldType::ftInteger), header(&C::HeaderByte7)));
    d.Fields.push_back(Cached(Field("Byte after the name", TFieldType::ftInteger), header(&C::NameTailByte)));
    d.Fields.push_back(byteField("Register 15", &C::Register15Byte, &C::WriteRegister15));
    return d;
}

}  // namespace

const TObjectDescriptor& DescriptorOfKind(TObjectKind kind)
{
    static const std::map<K, TObjectDescriptor> descriptors = [] {
        std::map<K, TObjectDescriptor> m;
        m.emplace(K::Simple, MakeSimple());
        m.emplace(K::AO, MakeAO());
        m.emplace(K::Termo, MakeTermo());
        m.emplace(K::TermoMultiSensor, MakeTermoMultiSensor());
        m.emplace(K::TermoMultiSensorAlarm, MakeTermoMultiSensorAlarm());
        m.emplace(K::Flow, MakeFlow());
        m.emplace(K::GMax, MakeGMax());
        m.emplace(K::Flame, MakeFlame());
        m.emplace(K::FotoSensor, MakeFotoSensor());
        m.emplace(K::AlarmSystem, MakeAlarmSystem());
        m.emplace(K::DI, MakeDI());
        m.emplace(K::DO, MakeDO());
        m.emplace(K::DIOManager, MakeDIOManager());
        m.emplace(K::DIOManagerExt, MakeDIOManagerExt());
        for (K integrity : {K::DOS12Integrity, K::DOFIntegrity, K::AOIntegrity, K::W720Integrity, K::ICDIO24Terra,
                            K::ICDIOApex, K::ICMIOApex})
            m.emplace(integrity, MakeIntegrity(integrity));
        m.emplace(K::FileManager, MakeFileManager());
        m.emplace(K::DataStream, MakeDataStream());
        return m;
    }();
    return descriptors.at(kind);
}

const TObjectDescriptor& DescriptorOfVariant(TObjectVariant variant, TObjectKind kind)
{
    static const TObjectDescriptor frequency = MakeFrequency();
    static const TObjectDescriptor ummc = MakeUMMC();
    switch (variant) {
        case TObjectVariant::ovFrequency: return frequency;
        case TObjectVariant::ovUMMC: return ummc;
        case TObjectVariant::ovByKind: break;
    }
    return DescriptorOfKind(kind);
}

std::optional<TObjectKind> KindOfModuleObject(const TModuleObject& object)
{
    const TBrevisModule& module = object.Owner();
    const auto& objects = module.Objects();
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].get() == &object) return module.ObjectKinds()[i];
    return std::nullopt;
}

const std::vector<TObjectWindowClass>& ObjectWindowClasses()
{
    using U = TObjectWindowUse;
    using L = TObjectLookup;
    static const std::vector<TObjectWindowClass> classes = {
        {"TORN_AO_ChannelForm", U::owParameters, L::olByNumber, {K::AO}},
        {"TDIDCDialog", U::owParameters, L::olByNumber, {K::DI}},
        {"TORN_DI_DC_ChannelForm", U::owParameters, L::olByNumber, {K::DI}},
        {"TDOChannelDlg", U::owParameters, L::olByNumber, {K::DO}},
        {"TORN_DOS_ChannelForm", U::owParameters, L::olByNumber, {K::DO}},
        {"TORN_DOR_ChannelForm", U::owParameters, L::olByNumber, {K::DO}},
        {"TAIKChannelSelector", U::owParameters, L::olByNumber, {K::Simple}},
        {"TORN_AIK_Heat_ChannelForm", U::owParameters, L::olByNumber, {K::Simple}},
        {"TDIOManagerExtDlg", U::owDioGrid, L::olByNumber, {K::DIOManagerExt, K::DIOManager}},
        {"TDIOManagerForm", U::owDioGrid, L::olByNumber, {K::DIOManager, K::DIOManagerExt}},
        {"TORN_A_Peak_Form", U::owParameters, L::olGMax, {}},
        {"TORN_FREQ_DLG", U::owParameters, L::olByNumber, {K::DO}, TObjectVariant::ovFrequency},
        {"TFileMgrDlg", U::owFileManager, L::olByNumber, {K::FileManager}},
        {"TOrnTcDlg", U::owParameters, L::olByNumber, {K::Termo}},
        {"TORN_TCMS_BUSDlg", U::owParameters, L::olByNumber, {K::TermoMultiSensor, K::TermoMultiSensorAlarm}},
        {"TOrnRsDlg", U::owParameters, L::olByNumber, {K::Flow}},
        {"TFlameChannelForm", U::owParameters, L::olByNumber, {K::Flame}},
        {"TFotoSensorChannelForm", U::owParameters, L::olByNumber, {K::FotoSensor}},
        // Mode 1 shows the signalling system, mode 0 the module's stream input.
        {"TAIK12Dlg", U::owParameters, L::olByNumber, {K::AlarmSystem, K::DataStream}},
        {"TAIK12DataStreamControllerDlg", U::owParameters, L::olByNumber, {K::DataStream}},
        {"TAIKDataStreamControllerDlg", U::owParameters, L::olByNumber, {K::DataStream}},
        // The SM controller's Modbus map has no module object in this build.
        {"TSMDlg", U::owNoEngine, L::olByNumber, {}},
        {"TUMMCDlg", U::owParameters, L::olUMMC, {}, TObjectVariant::ovUMMC},
        {"TIntactnessControllerAODlg", U::owParameters, L::olIntegrity, {}},
        {"TIntactnessControllerDOSDlg", U::owParameters, L::olIntegrity, {}},
        {"TIntactnessControllerDIODlg", U::owParameters, L::olIntegrity, {}},
        {"TIntactnessControllerDORDlg", U::owParameters, L::olIntegrity, {}},
        {"TIntactnessControllerDOS12Dlg", U::owParameters, L::olIntegrity, {}},
        {"TIntactnessControllerDOFDlg", U::owParameters, L::olIntegrity, {}},
        {"TIntactnessControllerW720Dlg", U::owParameters, L::olIntegrity, {}},
        {"TICMIOApexDlg", U::owParameters, L::olIntegrity, {}},
        {"TICDIO24TerraDlg", U::owParameters, L::olIntegrity, {}},
    };
    return classes;
}

const TObjectWindowClass* FindObjectWindowClass(std::string_view name)
{
    for (const TObjectWindowClass& window : ObjectWindowClasses())
        if (window.Name == name) return &window;
    return nullptr;
}

namespace {

bool IsIntegrityKind(K kind)
{
    switch (kind) {
        case K::DOS12Integrity:
        case K::DOFIntegrity:
        case K::AOIntegrity:
        case K::W720Integrity:
        case K::ICDIO24Terra:
        case K::ICDIOApex:
        case K::ICMIOApex: return true;
        default: return false;
    }
}

}  // namespace

namespace {

// Which objects of the register's list are channels of the same kind: the outputs of the
// impulse-generator and relay types are discrete outputs too, the analog inputs of every type are
// analog inputs.
int ObjectTypeFamily(uint8_t type)
{
    switch (type) {
        case 2: case 3: return 2;
        case 4: case 5: return 4;
        case 6: case 7: case 8: case 15: return 6;
        case 9: case 10: case 11: return 9;
        case 21: case 26: return 21;
        case 23: case 28: return 23;
        default: return type;
    }
}

}  // namespace

TModuleObject* FindWindowObject(TBrevisModule& module, const TObjectWindowClass& window, uint8_t objectNumber,
                                uint16_t objectType, const std::vector<uint8_t>& registerTypes)
{
    switch (window.Lookup) {
        case TObjectLookup::olGMax: return module.GMaxChannel();
        case TObjectLookup::olUMMC: return nullptr;  // made by the window itself
        case TObjectLookup::olIntegrity: {
            std::vector<TModuleObject*> controllers;
            for (size_t i = 0; i < module.Objects().size(); ++i)
                if (IsIntegrityKind(module.ObjectKinds()[i])) controllers.push_back(module.Objects()[i].get());
            const size_t wanted = objectType == 26 ? 1 : 0;
            return wanted < controllers.size() ? controllers[wanted] : nullptr;
        }
        case TObjectLookup::olByNumber: {
            TModuleObject* object = module.ObjectByNumber(objectNumber);
            const std::optional<K> kind = module.KindOfObject(objectNumber);
            if (object && kind && std::find(window.Kinds.begin(), window.Kinds.end(), *kind) != window.Kinds.end())
                return object;
            // The place among the objects of its family in the list is its index among its kind.
            const size_t position = static_cast<size_t>(objectNumber) - 1;
            if (objectNumber == 0 || position >= registerTypes.size()) return nullptr;
            const int family = ObjectTypeFamily(registerTypes[position]);
            int ordinal = 0;
            for (size_t j = 0; j < position; ++j)
                if (ObjectTypeFamily(registerTypes[j]) == family) ++ordinal;
            for (K candidate : window.Kinds)
                if (TModuleObject* found = module.ObjectOfKind(candidate, ordinal)) return found;
            return nullptr;
        }
    }
    return nullptr;
}

std::pair<int, int> DioChannelCounts(const TBrevisModule& module, TObjectKind managerKind)
{
    const int inputs = module.CountOfKind(K::DI);
    const int outputs = module.CountOfKind(K::DO);
    const int limit = managerKind == K::DIOManagerExt ? TDIOManagerExt::ChannelCount : 32;
    return {std::min(inputs, limit), std::min(outputs, limit)};
}

bool ReadDioStates(TModuleObject& manager, TDioStates& states)
{
    TBrevisModule& module = manager.Owner();
    if (auto* m = Typed<TDIOManager>(manager)) {
        if (!m->ReadInputStates() || !m->ReadSecondStates()) return false;
        const auto [inputs, outputs] = DioChannelCounts(module, K::DIOManager);
        states.Inputs.assign(static_cast<size_t>(inputs), 0);
        states.Outputs.assign(static_cast<size_t>(outputs), 0);
        for (int n = 0; n < inputs; ++n) states.Inputs[static_cast<size_t>(n)] = (m->InputStates() >> n) & 1u;
        for (int n = 0; n < outputs; ++n) states.Outputs[static_cast<size_t>(n)] = (m->SecondStates() >> n) & 1u;
        return true;
    }
    if (auto* m = Typed<TDIOManagerExt>(manager)) {
        const auto [inputs, outputs] = DioChannelCounts(module, K::DIOManagerExt);
        for (int i = 0; i < TDIOManagerExt::WordCount; ++i) {
            if (i * 16 < inputs && !m->ReadInputWord(i)) return false;
            if (i * 16 < outputs && !m->ReadOutputWord(i)) return false;
        }
        states.Inputs.assign(static_cast<size_t>(inputs), 0);
        states.Outputs.assign(static_cast<size_t>(outputs), 0);
        for (int n = 0; n < inputs; ++n) states.Inputs[static_cast<size_t>(n)] = m->InputState(n);
        for (int n = 0; n < outputs; ++n) states.Outputs[static_cast<size_t>(n)] = m->OutputState(n);
        return true;
    }
    return false;
}

std::string WriteDioOutput(TModuleObject& manager, const TDioStates& states, int n, bool on)
{
    const std::string failure = "Output #" + std::to_string(n + 1) + " recording error!";
    if (n < 0 || static_cast<size_t>(n) >= states.Outputs.size()) return failure;
    if (auto* m = Typed<TDIOManager>(manager)) {
        uint32_t word = 0;
        for (size_t i = 0; i < states.Outputs.size(); ++i)
            if (states.Outputs[i] != 0) word |= 1u << i;
        word = on ? word | (1u << n) : word & ~(1u << n);
        return m->WriteOutputs(static_cast<int32_t>(word)) ? std::string() : failure;
    }
    if (auto* m = Typed<TDIOManagerExt>(manager)) {
        const int first = n / 16 * 16;
        uint16_t word = 0;
        for (int i = first; i < first + 16 && static_cast<size_t>(i) < states.Outputs.size(); ++i)
            if (states.Outputs[static_cast<size_t>(i)] != 0) word = static_cast<uint16_t>(word | (1u << (i - first)));
        const auto bit = static_cast<uint16_t>(1u << (n - first));
        word = on ? static_cast<uint16_t>(word | bit) : static_cast<uint16_t>(word & ~bit);
        return m->WriteOutputWord(n / 16, word) ? std::string() : failure;
    }
    return failure;
}

}  // namespace zevo
