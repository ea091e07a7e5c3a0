#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the tester, which shows the emulated analog outputs.
struct TTesterUnitTexts {
    std::string Title;
    std::string Device;
    std::string Channel;
    std::string Output;
    std::string Close;
    std::string NoDevices;

    static constexpr auto Fields()
    {
        return std::array{
            &TTesterUnitTexts::Title,
            &TTesterUnitTexts::Device,
            &TTesterUnitTexts::Channel,
            &TTesterUnitTexts::Output,
            &TTesterUnitTexts::Close,
            &TTesterUnitTexts::NoDevices,
        };
    }
};

using TTesterUnitLanguage = TLanguageTable<TTesterUnitTexts>;
using TTesterUnitLanguageLocalization = TLanguageLocalization<TTesterUnitTexts>;

// The six tables as written; an empty text is the English one.
const TTesterUnitLanguageLocalization::TData& TesterUnitLanguageData();
// The unit's set, following AppLanguage().
TTesterUnitLanguageLocalization& TesterUnitLanguage();

}  // namespace zevo
