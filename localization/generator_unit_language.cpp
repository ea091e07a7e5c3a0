/*
 * Holds the signal generator's texts. Russian, German, Spanish and French are left empty, so when
 * the set is built every field in them gets the English text.
 */
#include "localization/generator_unit_language.h"

namespace zevo {

const TGeneratorUnitLanguageLocalization::TData& GeneratorUnitLanguageData()
{
    // An empty {} value-initializes a TGeneratorUnitTexts with all of its strings empty. Each of
    // those is replaced by the English string at the same field.
    static const TGeneratorUnitLanguageLocalization::TData data = {
        // English
        {
            "Signal generator",
            "Device",
            "Channel",
            "Waveform",
            "Constant",
            "Sine",
            "Ramp",
            "Amplitude",
            "Period, s",
            "Offset",
            "Value",
            "Start",
            "Stop",
            "Close",
            "No emulated device has analog inputs",
        },
        // Russian: English stands in
        {},
        // Ukrainian
        {
            "Генератор сигналів",
            "Пристрій",
            "Канал",
            "Форма сигналу",
            "Постійний",
            "Синусоїда",
            "Пилка",
            "Амплітуда",
            "Період, с",
            "Зміщення",
            "Значення",
            "Пуск",
            "Стоп",
            "Закрити",
            "Жоден емульований пристрій не має аналогових входів",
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

TGeneratorUnitLanguageLocalization& GeneratorUnitLanguage()
{
    // Built on first call. It registers with the switch, which outlives it because AppLanguage()
    // finishes constructing before this object does.
    static TGeneratorUnitLanguageLocalization set(GeneratorUnitLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
