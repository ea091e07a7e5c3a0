#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zevo {

// Primary language identifiers (the Windows ones) that every language set carries.
inline constexpr uint8_t lidEnglish = 9;
inline constexpr uint8_t lidRussian = 25;
inline constexpr uint8_t lidUkrainian = 34;
inline constexpr uint8_t lidGerman = 7;
inline constexpr uint8_t lidSpanish = 10;
inline constexpr uint8_t lidFrench = 12;

// The language command offers English and Ukrainian only; every other identifier means English.
[[nodiscard]] constexpr uint8_t AcceptedLanguageID(int requested) noexcept
{
    return requested == lidUkrainian ? lidUkrainian : lidEnglish;
}

// Base of every language table: which language it is written in.
class TAppLocalization {
public:
    TAppLocalization(uint8_t languageId, std::string name, uint8_t subLanguageId = 0)
        : FLanguageId(languageId), FSubLanguageId(subLanguageId), FName(std::move(name))
    {
    }
    TAppLocalization(const TAppLocalization&) = delete;
    TAppLocalization& operator=(const TAppLocalization&) = delete;
    virtual ~TAppLocalization() = default;

    uint8_t LanguageId() const { return FLanguageId; }
    uint8_t SubLanguageId() const { return FSubLanguageId; }
    // The language's English name ("Ukrainian").
    const std::string& Name() const { return FName; }

private:
    uint8_t FLanguageId;
    uint8_t FSubLanguageId;
    std::string FName;
};

// The tables of one unit, in the order they were added, and the one in use. Holds no table.
class TLocalizeList {
public:
    // The first table added becomes Current; nullptr is not added.
    void Add(TAppLocalization* table);
    // Makes the first table with both identifiers Current; false, and Current left as it was,
    // when there is none. English goes first in every set, so it stays in use until a match.
    bool Select(uint8_t languageId, uint8_t subLanguageId);
    int Count() const { return static_cast<int>(FItems.size()); }
    // nullptr outside the list.
    TAppLocalization* Items(int index) const;
    TAppLocalization* Current() const { return FCurrent; }

private:
    std::vector<TAppLocalization*> FItems;
    TAppLocalization* FCurrent = nullptr;
};

}  // namespace zevo
