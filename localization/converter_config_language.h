#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the converter configurators (their titles are the converters' model names).
struct TConverterConfigTexts {
    std::string DeviceBaudRate;
    std::string Apply;

    static constexpr auto Fields()
    {
        return std::array{
            &TConverterConfigTexts::DeviceBaudRate,
            &TConverterConfigTexts::Apply,
        };
    }
};

using TConverterConfigLanguage = TLanguageTable<TConverterConfigTexts>;
using TConverterConfigLanguageLocalization = TLanguageLocalization<TConverterConfigTexts>;

// The six tables as written; an empty text is the English one.
const TConverterConfigLanguageLocalization::TData& ConverterConfigLanguageData();
// The unit's set, following AppLanguage().
TConverterConfigLanguageLocalization& ConverterConfigLanguage();

}  // namespace zevo
