#include "localization/osc_panel_unit_language.h"

namespace zevo {

const TOscPanelUnitLanguageLocalization::TData& OscPanelUnitLanguageData()
{
    static const TOscPanelUnitLanguageLocalization::TData data = {
        // English
        {
            "Select file",
            "Save data",
            "Load",
            "Export",
            "Export to CSV",
            "Auto write to file after",
            "Recording duration",
            "REC",
            "File: ",
            "Invalid file",
            "Number of channels must be from 1 to 100",
            "File already exists. Replace?",
            "ADC Data File (*.adf)",
            "Text File (*.txt)",
            "CSV File (*.csv)",
            "h",
            "min",
            "s",
            "Cancel export",
            "Export failed",
        },
        // Russian: English until translated
        {},
        // Ukrainian
        {
            "Вибрати файл",
            "Зберігати дані",
            "Завантажити",
            "Експорт",
            "Експорт у CSV",
            "Автозапис у файл через",
            "Тривалість запису",
            "REC",
            "Файл: ",
            "Невірний файл",
            "Кількість каналів має бути від 1 до 100",
            "Файл вже існує. Замінити?",
            "Файл даних АЦП (*.adf)",
            "Текстовий файл (*.txt)",
            "Файл CSV (*.csv)",
            "год",
            "хв",
            "с",
            "Скасувати експорт",
            "Експорт не вдався",
        },
        // German, Spanish, French: English until translated
        {},
        {},
        {},
    };
    return data;
}

TOscPanelUnitLanguageLocalization& OscPanelUnitLanguage()
{
    static TOscPanelUnitLanguageLocalization set(OscPanelUnitLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
