#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the application data module: the two application titles.
struct Tdm_unitTexts {
    std::string LiteTitle;  // restricted mode
    std::string FullTitle;  // full mode

    static constexpr auto Fields()
    {
        return std::array{
            &Tdm_unitTexts::LiteTitle,
            &Tdm_unitTexts::FullTitle,
        };
    }
};

using Tdm_unitLanguage = TLanguageTable<Tdm_unitTexts>;
using Tdm_unitLanguageLocalization = TLanguageLocalization<Tdm_unitTexts>;

// The six tables as written; an empty text is the English one.
const Tdm_unitLanguageLocalization::TData& dm_unitLanguageData();
// The unit's set, following AppLanguage().
Tdm_unitLanguageLocalization& dm_unitLanguage();

}  // namespace zevo
