#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/objects/object_descriptors.h"
#include "devices/pr_tbl.h"
#include "platform/event_pump.h"

namespace zevo {

// What an object window shows of one module object and how it changes it, without the window:
// every parameter read when the window opens, exactly one written per change, the old value
// kept on screen when the module refuses, the live values read again on a poll.
class TObjectEditor {
public:
    enum class TParse { Ok, NotANumber, OutOfRange };
    struct TChoice {
        double Value;
        std::string Text;
    };

    TObjectEditor(TModuleObject& object, const TObjectDescriptor& descriptor);

    // Reads everything it can: the object's read-all, then every field. When the read-all stops
    // early, the cached fields that have a read of their own are read one by one; a field that
    // still could not be read stays without a value and keeps its failure text. False, with the
    // first failure text in message, when any read failed.
    bool Open(TEventPump& pump, std::string& message);
    // Why field i has no value: the failure text of its read (explained), empty when it was read.
    const std::string& Failure(int i) const { return FFailures.at(static_cast<size_t>(i)); }
    // Puts the line's cause beside a failure text; the window sets it, by default the text alone.
    std::function<std::string(const std::string&)> Explain;

    int Count() const { return static_cast<int>(FDescriptor->Fields.size()); }
    const TObjectField& Field(int i) const { return FDescriptor->Fields.at(static_cast<size_t>(i)); }
    const TObjectDescriptor& Descriptor() const { return *FDescriptor; }
    TModuleObject& Object() const { return *FObject; }
    // None before the first successful read of the field.
    std::optional<double> Value(int i) const { return FValues.at(static_cast<size_t>(i)); }
    bool HasLive() const;

    // The value as the window shows it: ranges by their names in the table's language, flags by
    // the given words, floats with the field's picture, "." as decimal separator always.
    std::string ValueText(int i, const TPrTbl& ranges, const std::string& on, const std::string& off) const;
    // The field's unit; for a range-dependent unit the one of the current range in the table.
    std::string UnitText(int i, const TPrTbl& ranges) const;
    std::optional<std::pair<double, double>> Limits(int i) const;
    // The values a range or flag field offers, in the object's order; empty for typed fields.
    std::vector<TChoice> Choices(int i, const TPrTbl& ranges, const std::string& on, const std::string& off) const;

    // A typed text as a value of the field: "." decimal separator, whole numbers for integer
    // fields, "0x" hex for hex fields, inside the limits.
    TParse Parse(int i, std::string_view text, double& value) const;

    // Writes field i alone with the value; "" on success, then the field is read back (the
    // cached fields too, which a range change may have touched). On failure the text of the
    // failure, and the field keeps the value it showed.
    std::string Change(int i, double value);

    // Reads the live fields; false when one failed (it keeps its previous value).
    bool Poll();

private:
    void RefreshCached();

    TModuleObject* FObject;
    const TObjectDescriptor* FDescriptor;
    std::vector<std::optional<double>> FValues;
    std::vector<std::string> FFailures;
};

// "Output value reading error!", the family's wording for a read without a text of its own.
std::string ReadingError(const std::string& name);

}  // namespace zevo
