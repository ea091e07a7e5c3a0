#include "localization/converter_config_language.h"

namespace zevo {

const TConverterConfigLanguageLocalization::TData& ConverterConfigLanguageData()
{
    static const TConverterConfigLanguageLocalization::TData data = {
        // English
        {"Device baud rate", "Apply"},
        // Russian
        {"Скорость устройства", "Применить"},
        // Ukrainian
        {"Швидкість пристрою", "Застосувати"},
        // German: English stands in
        {},
        // Spanish: English stands in
        {},
        // French: English stands in
        {},
    };
    return data;
}

TConverterConfigLanguageLocalization& ConverterConfigLanguage()
{
    static TConverterConfigLanguageLocalization set(ConverterConfigLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
