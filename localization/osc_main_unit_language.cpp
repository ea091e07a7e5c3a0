#include "localization/osc_main_unit_language.h"

namespace zevo {

const TOscMainUnitLanguageLocalization::TData& OscMainUnitLanguageData()
{
    static const TOscMainUnitLanguageLocalization::TData data = {
        // English
        {
            "Oscilloscope",
            "Start",
            "Stop",
            "Wizard",
            "Time scale",
            "Reset zoom",
            "Time, s",
            "Value",
            "s",
            "min",
            "Channel",
            "The line is not connected",
            "Wait until the current exchange ends",
            "Sampling rate",
            "Hz",
            "Channels",
            "Rounds",
            "Failed reads",
            "Line lost at",
            "Loading",
            "Exporting",
            "Exported to",
        },
        // Russian: English until translated
        {},
        // Ukrainian
        {
            "Осцилограф",
            "Пуск",
            "Стоп",
            "Майстер",
            "Масштаб часу",
            "Скинути масштаб",
            "Час, с",
            "Значення",
            "с",
            "хв",
            "Канал",
            "Лінію не підключено",
            "Зачекайте, доки завершиться поточний обмін",
            "Частота опитування",
            "Гц",
            "Канали",
            "Цикли опитування",
            "Невдалі читання",
            "Лінію втрачено о",
            "Завантаження",
            "Експорт",
            "Експортовано у",
        },
        // German, Spanish, French: English until translated
        {},
        {},
        {},
    };
    return data;
}

TOscMainUnitLanguageLocalization& OscMainUnitLanguage()
{
    static TOscMainUnitLanguageLocalization set(OscMainUnitLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
