#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zevo {

// Language identifier as the rest of the application passes it around (9 = English,
// 34 = Ukrainian). Only Ukrainian has its own range texts; every other language,
// Russian included, falls back to English.
using TLanguageId = int;

// The fixed catalogue of measurement ranges. A module only reports 16-bit range codes;
// everything a user sees about a range (kind, name, unit, limits, number picture) comes
// from here. All functions are pure and safe to call with any code: a code the catalogue
// does not know gives empty texts, zero limits and the "000.000" picture.
std::string RangeKindName(int16_t code, TLanguageId language);
std::string RangeName(int16_t code, TLanguageId language);
// Empty for the service codes -256, -255 and -1 as well: they measure nothing physical.
std::string RangeUnit(int16_t code, TLanguageId language);
// Limits are in the range's own unit: "0..2 kOhm" runs from 0 to 2, not to 2000.
double RangeLowerLimit(int16_t code);
double RangeUpperLimit(int16_t code);
// Number picture with six digits, e.g. "00.0000".
std::string RangeDisplayFormat(int16_t code);

// Ranges are listed in catalogue order, not in code order (the service codes come last).
int RangeCount();
// -1 (the "EMPTY" range) for an index outside 0..RangeCount()-1.
int16_t RangeCodeByIndex(int index);

// One range as a module describes it. Item1 and Spare mean nothing to us; they are
// kept so that a record written back to the module is bit-for-bit what it sent.
struct TRangeRec {
    int16_t RangeCode = 0;
    uint8_t Item1 = 0;
    float LowerLimit = 0.0f;
    float UpperLimit = 0.0f;
    uint32_t Spare = 0;
    float Item4 = 0.0f;
    float Item5 = 0.0f;
};

// The ranges one channel supports, in the order the module reported them.
class TRangeList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // nullptr outside 0..Count()-1.
    TRangeRec* Items(int index);
    const TRangeRec* Items(int index) const;
    void Clear() { FItems.clear(); }

    // Index of the first record with this code, or 255 when there is none. The index is a
    // byte because that is how channels store their selected range; a record found only at
    // 255 or beyond cannot be named that way and also reads as 255.
    uint8_t IndexOfCode(int16_t code) const;
    TRangeRec* RecordOfCode(int16_t code);
    const TRangeRec* RecordOfCode(int16_t code) const;
    bool ContainsCode(int16_t code) const { return RecordOfCode(code) != nullptr; }

    // Each appending operation returns the new record (nullptr when nothing was appended).
    TRangeRec* Add(int16_t code, uint8_t item1, float lowerLimit, float upperLimit);
    TRangeRec* AppendCopy(const TRangeRec* record);
    TRangeRec* AppendEmpty();
    // Does nothing outside 0..Count()-1.
    void Delete(int index);

    static constexpr uint8_t kNoIndex = 255;

private:
    std::vector<std::unique_ptr<TRangeRec>> FItems;
};

}  // namespace zevo
