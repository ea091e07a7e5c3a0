#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/brevis_module.h"
#include "devices/comm_settings.h"
#include "devices/model_table.h"
#include "devices/parameter_view.h"
#include "platform/event_pump.h"

namespace zevo {

// Every parameter of one module object, read in one go the way the object's own "read all" does.
struct TObjectReading {
    bool Ok = false;
    // Empty on success. The object's own failure text exactly when it has one ("Accuracy reading
    // error!"); for objects whose reads only say yes or no, which read failed in plain words.
    std::string Message;
    // The object's Describe() after a complete read; empty when the read failed.
    std::vector<TParameterView> Rows;
    TObjectKind Kind = TObjectKind::Simple;
};

// Reads the object on a protocol object number (the first object the model created there) and
// describes it. An object number the model does not have fails without an exchange. Nothing
// raises: a transport or conversion exception ends the read as a failure. The pump keeps the
// front end responsive where an object waits between exchanges (the signalling system).
TObjectReading ReadObjectParameters(TBrevisModule& module, uint8_t objectNumber, TEventPump& pump = NullPump());
// The same for an object reached by its kind, for objects that share their protocol object number
// with another (the A-Peak output stage sits on the second analog input's object). A kind that is
// not the object's own fails without an exchange.
TObjectReading ReadObjectParameters(TModuleObject& object, TObjectKind kind, TEventPump& pump = NullPump());

// The model name of a type code; the device register knows them, a layer above this one.
using TModelNameOf = std::string (*)(uint16_t typeCode);

// What the firmware version and the machine time show when the module did not answer them.
inline constexpr const char* NotAnsweredText = "not answered";

// What object 0 of a module tells about it. Every item is read on its own: one that failed stays
// empty and its failure is listed, the others are still read. The firmware version and the machine
// time read as 0 on a failure by the module's own rules (not every firmware has them): when the
// module stays silent on them or refuses them, those two are listed apart and do not make the
// reading fail.
struct TSystemReading {
    std::optional<uint32_t> ModelWord;   // property 0; the type code is in bits 0-15
    std::string ModelName;               // of the type code; empty when unknown or not looked up
    std::optional<int32_t> SerialNumber;  // property 1
    std::optional<uint32_t> ObjectWord;  // property 2: bit n = object n present
    std::optional<uint32_t> CommWord;    // property 3
    std::optional<uint32_t> FirmwareWord;  // property 100
    std::optional<uint32_t> MachineTime;   // property 102, seconds
    // One sentence per failed read, in reading order.
    std::vector<std::string> Failures;
    // One sentence for each of the firmware version and the machine time that was not answered.
    std::vector<std::string> NotAnswered;
    // The module stayed silent on (or refused) the firmware version, the machine time.
    bool FirmwareNotAnswered = false;
    bool MachineTimeNotAnswered = false;

    bool Ok() const { return Failures.empty(); }
    std::optional<uint16_t> ModelCode() const;
    std::optional<TCommSettings> Comm() const;
    // Name, value and unit of every item that was read, in reading order; the firmware version and
    // the machine time also when they were not answered (NotAnsweredText).
    std::vector<TParameterView> Rows() const;
};

// Why the last exchange failed, in the front end's words; empty when it cannot tell.
using TFailureCause = std::function<std::string()>;

// Reads properties 0, 1, 2, 3, 100 and 102 of object 0; modelName (when given) names the type code.
// cause (when given) is asked after each failed read and its answer ends that read's failure sentence.
// A firmware version or machine time that fails for another reason than the module's silence or
// refusal (a lost line, a bad checksum, a stray reply) is a failure, not "not answered".
TSystemReading ReadSystemParameters(TBrevisModule& module, TModelNameOf modelName = nullptr,
                                    const TFailureCause& cause = nullptr);

}  // namespace zevo
