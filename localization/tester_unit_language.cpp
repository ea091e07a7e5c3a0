#include "localization/tester_unit_language.h"

namespace zevo {

const TTesterUnitLanguageLocalization::TData& TesterUnitLanguageData()
{
    static const TTesterUnitLanguageLocalization::TData data = {
        // English
        {
            "Tester",
            "Device",
            "Channel",
            "Output",
            "Close",
            "No emulated device has analog outputs",
        },
        // Russian: English stands in
        {},
        // Ukrainian
        {
            "Тестер",
            "Пристрій",
            "Канал",
            "Вихід",
            "Закрити",
            "Жоден емульований пристрій не має аналогових виходів",
        },
        // German: English stands in
        {},
        // Spanish: English stands in
        {},
        // French: English stands in
        {},
    };
    return data;
}

TTesterUnitLanguageLocalization& TesterUnitLanguage()
{
    static TTesterUnitLanguageLocalization set(TesterUnitLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
