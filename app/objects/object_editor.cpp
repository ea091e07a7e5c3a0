#include "app/objects/object_editor.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "helper/helper.h"
#include "helper/number_format.h"

namespace zevo {

std::string ReadingError(const std::string& name) { return name + " reading error!"; }

TObjectEditor::TObjectEditor(TModuleObject& object, const TObjectDescriptor& descriptor)
    : FObject(&object), FDescriptor(&descriptor), FValues(descriptor.Fields.size()),
      FFailures(descriptor.Fields.size())
{
}

bool TObjectEditor::Open(TEventPump& pump, std::string& message)
{
    message.clear();
    const auto explain = [this](const std::string& failure) { return Explain ? Explain(failure) : failure; };
    // The read-all stops at its first failure: what it did not reach is not in the cache.
    std::string readAllFailure;
    if (FDescriptor->ReadAll) {
        readAllFailure = FDescriptor->ReadAll(*FObject, pump);
        if (!readAllFailure.empty()) readAllFailure = explain(readAllFailure);
    }
    bool ok = true;
    for (int i = 0; i < Count(); ++i) {
        const auto index = static_cast<size_t>(i);
        const TObjectField& field = Field(i);
        FValues[index].reset();
        FFailures[index].clear();
        std::string failure;
        if (field.Cached && !readAllFailure.empty()) {
            if (!field.Fetch) {
                failure = readAllFailure;
            } else {
                try {
                    failure = field.Fetch(*FObject);
                } catch (const std::exception&) {
                    failure = ReadingError(field.Name);
                }
                if (!failure.empty()) failure = explain(failure);
            }
        }
        if (failure.empty()) {
            std::optional<double> value;
            try {
                value = field.Read(*FObject);
            } catch (const std::exception&) {
                value.reset();
            }
            if (value)
                FValues[index] = value;
            else
                failure = explain(ReadingError(field.Name));
        }
        if (!failure.empty()) {
            FFailures[index] = failure;
            if (ok) message = failure;
            ok = false;
        }
    }
    if (!ok) FObject->Owner().ExchangeOk = false;
    return ok;
}

bool TObjectEditor::HasLive() const
{
    for (const TObjectField& field : FDescriptor->Fields)
        if (field.Live) return true;
    return false;
}

std::string TObjectEditor::ValueText(int i, const TPrTbl& ranges, const std::string& on, const std::string& off) const
{
    const std::optional<double> value = Value(i);
    if (!value) return {};
    const TObjectField& field = Field(i);
    switch (field.Type) {
        case TFieldType::ftBoolean: return *value != 0 ? on : off;
        case TFieldType::ftInteger: return IntToStr(static_cast<int64_t>(std::llround(*value)));
        case TFieldType::ftHex: return "0x" + IntToHex(static_cast<uint64_t>(std::llround(*value)) & 0xFFFFFFFFu, 8);
        case TFieldType::ftRange: {
            const int code = static_cast<int>(std::llround(*value));
            const std::string name = ranges.NameByCode(code);
            return name.empty() ? "[0x" + IntToHex(static_cast<uint16_t>(code), 4) + "]" : name;
        }
        case TFieldType::ftFloat: {
            const auto f = static_cast<float>(*value);
            const std::string picture = field.Format ? field.Format(*FObject) : std::string();
            return picture.empty() ? FloatToValueText("0.######", f) : FloatToText(picture, f);
        }
    }
    return {};
}

std::string TObjectEditor::UnitText(int i, const TPrTbl& ranges) const
{
    const TObjectField& field = Field(i);
    if (field.RangeUnit && FDescriptor->CurrentRange) {
        const std::optional<int> code = FDescriptor->CurrentRange(*FObject);
        TPrRec record;
        if (code && ranges.CopyRec(*code, record)) return record.Unit;
        return {};
    }
    if (field.Type == TFieldType::ftRange) {
        const std::optional<double> value = Value(i);
        TPrRec record;
        if (value && ranges.CopyRec(static_cast<int>(std::llround(*value)), record)) return record.Unit;
    }
    return field.Unit;
}

std::optional<std::pair<double, double>> TObjectEditor::Limits(int i) const
{
    const TObjectField& field = Field(i);
    if (!field.Limits) return std::nullopt;
    return field.Limits(*FObject);
}

std::vector<TObjectEditor::TChoice> TObjectEditor::Choices(int i, const TPrTbl& ranges, const std::string& on,
                                                            const std::string& off) const
{
    std::vector<TChoice> choices;
    const TObjectField& field = Field(i);
    if (field.Type == TFieldType::ftBoolean) {
        choices.push_back({0, off});
        choices.push_back({1, on});
    } else if (field.Type == TFieldType::ftRange && FDescriptor->RangeCodes) {
        for (int code : FDescriptor->RangeCodes(*FObject)) {
            const std::string name = ranges.NameByCode(code);
            choices.push_back({static_cast<double>(code), "[0x" + IntToHex(static_cast<uint16_t>(code), 4) + "]  " +
                                                              (name.empty() ? std::string("?") : name)});
        }
    }
    return choices;
}

TObjectEditor::TParse TObjectEditor::Parse(int i, std::string_view text, double& value) const
{
    const TObjectField& field = Field(i);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    double parsed = 0;
    if (field.Type == TFieldType::ftHex && (text.starts_with("0x") || text.starts_with("0X"))) {
        const std::string_view digits = text.substr(2);
        if (digits.empty() || digits.size() > 8) return TParse::NotANumber;
        uint32_t word = 0;
        for (char c : digits) {
            int d = 0;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return TParse::NotANumber;
            word = word << 4 | static_cast<uint32_t>(d);
        }
        parsed = word;
    } else {
        try {
            parsed = TextToFloatStrict(text);
        } catch (const std::exception&) {
            return TParse::NotANumber;
        }
        if (field.Type != TFieldType::ftFloat && parsed != std::floor(parsed)) return TParse::NotANumber;
    }
    if (field.Type == TFieldType::ftFloat && std::fabs(parsed) > std::numeric_limits<float>::max())
        return TParse::OutOfRange;
    // A range must be one the module offers for the object.
    if (field.Type == TFieldType::ftRange && FDescriptor->RangeCodes) {
        const std::vector<int> codes = FDescriptor->RangeCodes(*FObject);
        if (std::find(codes.begin(), codes.end(), static_cast<int>(parsed)) == codes.end()) return TParse::OutOfRange;
    }
    if (const auto limits = Limits(i)) {
        if (parsed < limits->first || parsed > limits->second) return TParse::OutOfRange;
    } else if (field.Type == TFieldType::ftInteger &&
               (parsed < std::numeric_limits<int32_t>::min() || parsed > std::numeric_limits<int32_t>::max())) {
        return TParse::OutOfRange;
    } else if (field.Type == TFieldType::ftHex && (parsed < std::numeric_limits<int32_t>::min() || parsed > 4294967295.0)) {
        return TParse::OutOfRange;
    }
    value = parsed;
    return TParse::Ok;
}

std::string TObjectEditor::Change(int i, double value)
{
    const TObjectField& field = Field(i);
    if (!field.Editable()) return {};
    std::string failure;
    try {
        failure = field.Write(*FObject, value);
    } catch (const std::exception&) {
        failure = field.Name + " recording error!";
    }
    if (!failure.empty()) return failure;
    // Read back what the module now holds; a read-back that fails leaves the value written.
    std::optional<double> back;
    try {
        back = field.Read(*FObject);
    } catch (const std::exception&) {
        back.reset();
    }
    FValues[static_cast<size_t>(i)] = back ? back : std::optional<double>(value);
    FFailures[static_cast<size_t>(i)].clear();
    RefreshCached();
    return {};
}

void TObjectEditor::RefreshCached()
{
    for (int i = 0; i < Count(); ++i)
        // A field whose read failed stays marked: the cache holds nothing the module said.
        if (Field(i).Cached && FFailures[static_cast<size_t>(i)].empty())
            if (const std::optional<double> value = Field(i).Read(*FObject)) FValues[static_cast<size_t>(i)] = value;
}

bool TObjectEditor::Poll()
{
    bool ok = true;
    for (int i = 0; i < Count(); ++i) {
        if (!Field(i).Live) continue;
        std::optional<double> value;
        try {
            value = Field(i).Read(*FObject);
        } catch (const std::exception&) {
            value.reset();
        }
        if (value) {
            FValues[static_cast<size_t>(i)] = value;
            FFailures[static_cast<size_t>(i)].clear();
        } else {
            FFailures[static_cast<size_t>(i)] = Explain ? Explain(ReadingError(Field(i).Name)) : ReadingError(Field(i).Name);
            ok = false;
        }
    }
    return ok;
}

}  // namespace zevo
