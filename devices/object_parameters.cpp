#include "devices/object_parameters.h"

#include <exception>
#include <functional>

#include <fmt/format.h>

#include "devices/analog_channels.h"
#include "devices/discrete_channels.h"
#include "devices/file_objects.h"
#include "devices/integrity_controllers.h"
#include "helper/helper.h"
#include "transport/access_point.h"

namespace zevo {

namespace {

// What the analog family reports when an exchange raises instead of failing.
constexpr const char* kExceptionText = "Channel data reading error!";

// For reads that only say yes or no: "reading the settings of object 5 (TDIOManager) failed".
std::string PlainFailure(const TModuleObject& object, TObjectKind kind, const char* what)
{
    return fmt::format("reading {} of object {} ({}) failed", what, object.ObjectNumber(), ObjectKindClassName(kind));
}

// Runs the object's read ("" or the failure text) and, when it succeeded, takes its rows.
template <typename T>
TObjectReading ReadAs(TModuleObject& object, TObjectKind kind, const std::function<std::string(T&)>& read)
{
    TObjectReading reading;
    reading.Kind = kind;
    T* typed = dynamic_cast<T*>(&object);
    if (typed == nullptr) {
        reading.Message = fmt::format("object {} is not a {}", object.ObjectNumber(), ObjectKindClassName(kind));
        return reading;
    }
    try {
        reading.Message = read(*typed);
    } catch (const std::exception&) {
        // The analog input lets a value text that does not convert escape its read.
        object.Owner().ExchangeOk = false;
        reading.Message = kExceptionText;
    }
    reading.Ok = reading.Message.empty();
    // Some objects leave the success of the parameter before a failed one in ExchangeOk (the
    // discrete input does); after a whole-object read it tells whether the whole read succeeded.
    object.Owner().ExchangeOk = reading.Ok;
    if (reading.Ok) reading.Rows = typed->Describe();
    return reading;
}

// For the selector-driven channels: the read-all selector's failure text is the message.
template <typename T>
TObjectReading ReadSelector(TModuleObject& object, TObjectKind kind, uint8_t allSelector)
{
    return ReadAs<T>(object, kind, [allSelector](T& c) { return c.ReadParameters(allSelector); });
}

// For the objects whose reads return only success: which read failed, in plain words.
template <typename T>
TObjectReading ReadChecked(TModuleObject& object, TObjectKind kind, const char* what,
                           const std::function<bool(T&)>& read)
{
    return ReadAs<T>(object, kind, [&](T& c) { return read(c) ? std::string() : PlainFailure(object, kind, what); });
}

// Ranges first, as the family's selector 14 reads them, then the object's own settings.
template <typename T>
TObjectReading ReadRangesAndSettings(TModuleObject& object, TObjectKind kind)
{
    return ReadAs<T>(object, kind, [&](T& c) {
        std::string failure = c.ReadParameters(14);
        if (failure.empty() && !c.ReadSettings()) failure = PlainFailure(object, kind, "the settings");
        return failure;
    });
}

TObjectReading ReadDiscrete(TModuleObject& object, TObjectKind kind)
{
    auto readAll = [&](auto& c) {
        std::string message;
        if (!c.ReadAll(message) && message.empty()) message = PlainFailure(object, kind, "the settings");
        return message;
    };
    if (kind == TObjectKind::DI) return ReadAs<TDIChannel>(object, kind, readAll);
    return ReadAs<TDOChannel>(object, kind, readAll);
}

}  // namespace

TObjectReading ReadObjectParameters(TModuleObject& object, TObjectKind kind, TEventPump& pump)
{
    switch (kind) {
        case TObjectKind::Simple: return ReadSelector<TSimpleChannel>(object, kind, 14);
        case TObjectKind::AO: return ReadSelector<TAOChannel>(object, kind, 14);
        case TObjectKind::GMax: return ReadSelector<TGMaxChannel>(object, kind, 6);
        case TObjectKind::Flame: return ReadSelector<TFlameChannel>(object, kind, 16);
        case TObjectKind::FotoSensor: return ReadSelector<TFotoSensorChannel>(object, kind, 14);
        case TObjectKind::Termo:
            return ReadChecked<TTermoChannel>(object, kind, "the settings",
                                              [](TTermoChannel& c) { return c.ReadAllSettings(); });
        case TObjectKind::Flow:
            return ReadAs<TFlowChannel>(object, kind, [&](TFlowChannel& c) {
                if (!c.ReadAllSettings()) return PlainFailure(object, kind, "the settings");
                if (!c.ReadPolynomial()) return PlainFailure(object, kind, "the polynomial");
                return std::string();
            });
        case TObjectKind::TermoMultiSensor: return ReadRangesAndSettings<TTermoMultiSensorChannel>(object, kind);
        case TObjectKind::TermoMultiSensorAlarm:
            return ReadRangesAndSettings<TTermoMultiSensorAlarmChannel>(object, kind);
        case TObjectKind::AlarmSystem:
            return ReadChecked<TAlarmSystemChannel>(object, kind, "the signalling configuration",
                                                    [&pump](TAlarmSystemChannel& c) { return c.ReadConfig(pump); });
        case TObjectKind::DI:
        case TObjectKind::DO: return ReadDiscrete(object, kind);
        case TObjectKind::DIOManager:
            return ReadChecked<TDIOManager>(object, kind, "the settings", [](TDIOManager& c) { return c.ReadAll(); });
        case TObjectKind::DIOManagerExt:
            return ReadChecked<TDIOManagerExt>(object, kind, "the settings",
                                               [](TDIOManagerExt& c) { return c.ReadAll(); });
        case TObjectKind::DOS12Integrity:
        case TObjectKind::DOFIntegrity:
        case TObjectKind::AOIntegrity:
        case TObjectKind::W720Integrity:
        case TObjectKind::ICDIO24Terra:
        case TObjectKind::ICDIOApex:
        case TObjectKind::ICMIOApex:
            return ReadChecked<TIntachnessCtrlChannel>(object, kind, "the settings",
                                                       [](TIntachnessCtrlChannel& c) { return c.ReadAll(); });
        case TObjectKind::FileManager:
            return ReadAs<TFileMgrObject>(object, kind, [&](TFileMgrObject& c) {
                // The count's own result cannot tell an empty store from a failed read.
                c.FileCount();
                if (!c.Owner().ExchangeOk) return PlainFailure(object, kind, "the file count");
                if (!c.ReadFileInfo()) return PlainFailure(object, kind, "the file information");
                return std::string();
            });
        case TObjectKind::DataStream:
            return ReadAs<TAIKDataStreamController>(object, kind, [&](TAIKDataStreamController& c) {
                // Failed reads give 0 like real values do: ExchangeOk tells them apart.
                const std::pair<const char*, std::function<void()>> reads[] = {
                    {"the sampling rate", [&] { c.ReadSamplingRate(); }},
                    {"the polled channels", [&] { c.ReadPolledChannels(); }},
                    {"the mode", [&] { c.ReadMasterMode(); }},
                };
                for (const auto& [what, read] : reads) {
                    read();
                    if (!c.Owner().ExchangeOk) return PlainFailure(object, kind, what);
                }
                return std::string();
            });
    }
    TObjectReading reading;
    reading.Kind = kind;
    reading.Message = fmt::format("object {} has a kind this build cannot read", object.ObjectNumber());
    return reading;
}

TObjectReading ReadObjectParameters(TBrevisModule& module, uint8_t objectNumber, TEventPump& pump)
{
    TModuleObject* object = module.ObjectByNumber(objectNumber);
    const std::optional<TObjectKind> kind = module.KindOfObject(objectNumber);
    if (object == nullptr || !kind) {
        TObjectReading reading;
        const std::string_view model = module.ClassName();
        reading.Message = fmt::format("object {} is not an object of {}", objectNumber,
                                      model.empty() ? std::string_view("this module") : model);
        return reading;
    }
    return ReadObjectParameters(*object, *kind, pump);
}

// ---- the system object ----

namespace {

// Whether a failed read is the module's way of not having the property: silence, a refusal (a
// Modbus exception, a reply the module layer turns down) or no register on its model. A lost line or
// a garbled, torn or stray answer says nothing about what the module has.
bool NotAnsweredByModule(const TBrevisModule& module)
{
    const TAccessPoint* ap = module.AP();
    if (ap == nullptr) return true;
    switch (ap->LastResult().Failure) {
        case TExchangeFailure::efNone:
        case TExchangeFailure::efNoReply:
        case TExchangeFailure::efException:
        case TExchangeFailure::efUnmapped: return true;
        default: return false;
    }
}

// One read of an object-0 property: the value on success, a failure sentence otherwise (with the
// line's cause after a colon when one is given). notAnswered (for a property not every firmware has)
// takes a failure the module gave by its silence or refusal, and the call then says true; any other
// goes to failures.
template <typename T>
bool ReadSystemItem(TBrevisModule& module, const char* what, uint16_t property,
                    const std::function<std::optional<int32_t>()>& read, std::optional<T>& into,
                    std::vector<std::string>& failures, const TFailureCause& cause,
                    std::vector<std::string>* notAnswered = nullptr)
{
    std::optional<int32_t> value;
    bool raised = false;
    try {
        value = read();
    } catch (const std::exception&) {
        value.reset();
        raised = true;
    }
    if (!value) module.ExchangeOk = false;
    if (value) {
        into = static_cast<T>(*value);
        return false;
    }
    std::string text = fmt::format("reading {} (object 0, property {}) failed", what, property);
    // Not answered says what happened already.
    if (notAnswered != nullptr && !raised && NotAnsweredByModule(module)) {
        notAnswered->push_back(std::move(text));
        return true;
    }
    const std::string why = cause && !raised ? cause() : std::string();
    if (!why.empty()) text += ": " + why;
    failures.push_back(std::move(text));
    return false;
}

}  // namespace

TSystemReading ReadSystemParameters(TBrevisModule& module, TModelNameOf modelName, const TFailureCause& cause)
{
    TSystemReading reading;
    TSystemChannel& system = module.SystemChannel();
    TTarkalChannel& channel = system.Channel();
    auto plain = [&](uint16_t property) {
        return [&, property]() -> std::optional<int32_t> {
            const bool ok = channel.ReadProperty(property, TBrevisDataType::dtInteger);
            module.ExchangeOk = ok;
            if (!ok) return std::nullopt;
            return channel.GetAsInteger();
        };
    };
    // The system channel's own operations give 0 on failure; ExchangeOk tells a failure from a 0.
    auto checked = [&](auto operation) {
        return [&, operation]() -> std::optional<int32_t> {
            const auto value = static_cast<int32_t>(operation());
            if (!module.ExchangeOk) return std::nullopt;
            return value;
        };
    };
    auto& failures = reading.Failures;
    ReadSystemItem(module, "the model word", 0, plain(0), reading.ModelWord, failures, cause);
    ReadSystemItem(module, "the serial number", 1, checked([&] { return system.ConnectionTest(); }),
                   reading.SerialNumber, failures, cause);
    ReadSystemItem(module, "the object word", 2, plain(2), reading.ObjectWord, failures, cause);
    ReadSystemItem(module, "the communication settings", 3, plain(3), reading.CommWord, failures, cause);
    reading.FirmwareNotAnswered =
        ReadSystemItem(module, "the firmware version", 100, checked([&] { return system.FirmwareVersion(); }),
                       reading.FirmwareWord, failures, cause, &reading.NotAnswered);
    reading.MachineTimeNotAnswered =
        ReadSystemItem(module, "the machine time", 102, checked([&] { return system.ReadMachineTime(); }),
                       reading.MachineTime, failures, cause, &reading.NotAnswered);

    if (modelName != nullptr && reading.ModelCode()) reading.ModelName = modelName(*reading.ModelCode());
    return reading;
}

std::optional<uint16_t> TSystemReading::ModelCode() const
{
    if (!ModelWord) return std::nullopt;
    return static_cast<uint16_t>(*ModelWord & 0xFFFF);
}

std::optional<TCommSettings> TSystemReading::Comm() const
{
    if (!CommWord) return std::nullopt;
    return DecodeCommSettings(*CommWord);
}

std::vector<TParameterView> TSystemReading::Rows() const
{
    std::vector<TParameterView> rows;
    if (const auto code = ModelCode()) {
        rows.push_back({"Model code", IntToStr(*code), ""});
        rows.push_back({"Model", ModelName.empty() ? std::string("unknown") : ModelName, ""});
    }
    if (SerialNumber) rows.push_back({"Serial number", IntToStr(*SerialNumber), ""});
    if (ObjectWord) rows.push_back({"Object word", "0x" + IntToHex(*ObjectWord, 8), ""});
    if (const auto comm = Comm()) {
        const std::string protocol = ProtocolName(comm->Protocol);
        rows.push_back({"Address", IntToStr(comm->Address), ""});
        rows.push_back({"Baud rate", IntToStr(RateOfCode(comm->RateCode)), "bit/s"});
        rows.push_back({"Protocol", protocol.empty() ? "code " + IntToStr(comm->Protocol) : protocol, ""});
        rows.push_back({"Parity", ParityName(comm->Parity), ""});
        rows.push_back({"Stop bits", StopBitsName(comm->StopBits), ""});
    }
    // A read that failed on the line (not by the module's silence) is left out like any other.
    if (FirmwareWord || FirmwareNotAnswered)
        rows.push_back({"Firmware version", FirmwareWord ? FirmwareVersionText(*FirmwareWord) : NotAnsweredText, ""});
    if (MachineTime || MachineTimeNotAnswered)
        rows.push_back({"Machine time", MachineTime ? MachineTimeText(*MachineTime) : NotAnsweredText, ""});
    return rows;
}

}  // namespace zevo
