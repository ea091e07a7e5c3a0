#pragma once
// The windows of the object types without a window of their own: which class names they stand
// for, which module object each one shows, and per kind of object the parameters it shows and
// how exactly one of them is written. No Qt here: the editor and the table are tested without
// a window.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/brevis_module.h"
#include "devices/model_table.h"
#include "platform/event_pump.h"

namespace zevo {

// What a window class does with its object.
enum class TObjectWindowUse : uint8_t {
    owParameters,   // the parameter table of one object
    owDioGrid,      // the parameter table plus the input and output states of a DIO manager
    owFileManager,  // the files of the module's file store
    owNoEngine,     // an object this build has no module object for
};

// How a window class finds its object on the module.
enum class TObjectLookup : uint8_t {
    olByNumber,         // the object on the chosen protocol object number, of one of the kinds
    olGMax,             // the A-Peak output stage, which shares its object number with an input
    olIntegrity,        // the module's line-integrity controller (the second one for object type 26)
    olUMMC,             // the Modbus map constructor, made for the window on the chosen number
};

// Which descriptor a window shows its object with, where the object's kind does not say it.
enum class TObjectVariant : uint8_t {
    ovByKind,       // the descriptor of the object's kind
    ovFrequency,    // a discrete output used as an impulse generator: its output value
    ovUMMC,         // the Modbus map constructor's header
};

// One window class name of the channel window dispatch that this family builds.
struct TObjectWindowClass {
    std::string_view Name;
    TObjectWindowUse Use;
    TObjectLookup Lookup;
    // The kinds the object may have (olByNumber), empty for the other look-ups.
    std::vector<TObjectKind> Kinds;
    TObjectVariant Variant = TObjectVariant::ovByKind;
};

// Every window class name of the dispatch tables this family registers, in table order.
const std::vector<TObjectWindowClass>& ObjectWindowClasses();
// nullptr for a name that is not one of them.
const TObjectWindowClass* FindObjectWindowClass(std::string_view name);

enum class TFieldType : uint8_t {
    ftFloat,
    ftInteger,
    ftBoolean,
    ftRange,  // a range code, chosen from the object's range list, shown by its name
    ftHex,    // a status or mask word, shown in hexadecimal
};

// One parameter as a window shows and changes it.
struct TObjectField {
    using TRead = std::function<std::optional<double>(TModuleObject&)>;
    using TWrite = std::function<std::string(TModuleObject&, double)>;

    // The English name; windows look up its translation.
    std::string Name;
    TFieldType Type = TFieldType::ftFloat;
    // Fixed unit ("Hz", "ms"), empty for none.
    std::string Unit;
    // The unit is the one of the object's current range.
    bool RangeUnit = false;
    // Read again on every poll of a running window (measured values, states).
    bool Live = false;
    // Read takes the value from the object's cache and costs no exchange.
    bool Cached = false;
    // The value now, or none when its read failed.
    TRead Read;
    // Writes this parameter alone: "" on success, otherwise the failure text. A failed write
    // leaves the object's cache as it was. Empty for a read-only parameter.
    TWrite Write;
    // Reads this parameter alone from the module ("" or the failure text), for a cached field
    // whose object's read-all stopped before it; empty when the parameter has no read of its own.
    std::function<std::string(TModuleObject&)> Fetch;
    // The values a user may enter, when limited.
    std::function<std::optional<std::pair<double, double>>(TModuleObject&)> Limits;
    // Picture of a float value; empty: the value's shortest text.
    std::function<std::string(TModuleObject&)> Format;

    bool Editable() const { return static_cast<bool>(Write); }
};

// How a window reads and shows one kind of object.
struct TObjectDescriptor {
    std::string_view Id;
    // Reads every cached parameter at once ("" or the failure text); empty when the fields read
    // themselves.
    std::function<std::string(TModuleObject&, TEventPump&)> ReadAll;
    std::vector<TObjectField> Fields;
    // The object's current range code and its range list, for objects with ranges.
    std::function<std::optional<int>(TModuleObject&)> CurrentRange;
    std::function<std::vector<int>(TModuleObject&)> RangeCodes;
};

// The descriptor of a kind of module object.
const TObjectDescriptor& DescriptorOfKind(TObjectKind kind);
const TObjectDescriptor& DescriptorOfVariant(TObjectVariant variant, TObjectKind kind);
// The module object's kind; none for an object the model does not own (the UMMC object).
std::optional<TObjectKind> KindOfModuleObject(const TModuleObject& object);

// Finds the object a window class shows on the module; nullptr (with no exchange) when the
// module has none that fits. objectNumber is the protocol object number, objectType the type the
// model register gives the object (26: the module's second line-integrity controller).
// registerTypes, when given, are the object types of the device's whole object list in the model
// register: where the model class numbers its objects otherwise than the list (the MIO-Apex
// keeps its inputs together), the object is the one of the same place among its kind.
TModuleObject* FindWindowObject(TBrevisModule& module, const TObjectWindowClass& window, uint8_t objectNumber,
                                uint16_t objectType, const std::vector<uint8_t>& registerTypes = {});

// Input and output states of a DIO manager: inputs 0-3 per channel (0 open, 1 closed, 2 and 3
// line faults on the models that report them), outputs 0 or 1.
struct TDioStates {
    std::vector<int> Inputs;
    std::vector<int> Outputs;
};
// The number of discrete inputs and outputs the manager of this module carries.
std::pair<int, int> DioChannelCounts(const TBrevisModule& module, TObjectKind managerKind);
// Reads the states through the manager; false when a read failed (the states then stay).
bool ReadDioStates(TModuleObject& manager, TDioStates& states);
// Switches output n through the manager, the other outputs as last read; "" on success.
std::string WriteDioOutput(TModuleObject& manager, const TDioStates& states, int n, bool on);

}  // namespace zevo
