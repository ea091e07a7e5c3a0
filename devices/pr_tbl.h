#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "devices/range_catalogue.h"

// The range catalogue in the language the windows show now. The windows look names up by code
// many times per refresh, so the texts are made once per language switch instead of per look-up.

namespace zevo {

// One range. Texts are cut to the lengths the windows reserve for them, counted in characters.
struct TPrRec {
    static constexpr size_t NameLength = 50;
    static constexpr size_t UnitLength = 20;

    std::string Name;      // "0..15 mV"
    int Code = 0;
    std::string LongName;  // the kind of measurement: "Voltage"
    float LowerLimit = 0.0f;
    float UpperLimit = 0.0f;
    std::string Unit;
};

// The records of one language, in catalogue order.
class TPrStore {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // nullptr outside 0..Count()-1.
    const TPrRec* Items(int index) const;
    void Clear() { FItems.clear(); }
    void Add(TPrRec record) { FItems.push_back(std::move(record)); }
    // The first record with the code; nullptr when none has it.
    const TPrRec* ByCode(int code) const;

private:
    std::vector<TPrRec> FItems;
};

// Two stores, of which only the first is filled; the second has never been used, and is kept so
// that store numbers stay what the windows expect.
class TPrTbl {
public:
    static constexpr int StoreCount = 2;

    // Empties both stores and fills the first from the catalogue in the given language.
    void Fill(TLanguageId language);
    TLanguageId Language() const { return FLanguage; }

    // nullptr outside 0..StoreCount-1.
    const TPrStore* Stores(int index) const;
    const TPrStore& First() const { return FStores[0]; }

    // Empty when no record has the code.
    std::string NameByCode(int code) const;
    std::string LongNameByCode(int code) const;
    // Exact, case-sensitive comparison with the name of the first record with the code.
    bool IsNameOf(std::string_view text, int code) const;
    // Zeroes rec, then copies the first record with the code into it; false (rec left zeroed)
    // when there is none.
    bool CopyRec(int code, TPrRec& rec) const;

private:
    TPrStore FStores[StoreCount];
    TLanguageId FLanguage = 9;
};

// The first maxChars characters of a UTF-8 text; a cut never splits a character.
std::string Utf8Left(std::string_view text, size_t maxChars);

}  // namespace zevo
