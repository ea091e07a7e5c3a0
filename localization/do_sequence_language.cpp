#include "localization/do_sequence_language.h"

namespace zevo {

const TDOSequenceLanguageLocalization::TData& DOSequenceLanguageData()
{
    static const TDOSequenceLanguageLocalization::TData data = {
        // English
        {
            "Sequences generator",
            "Entry level",
            "Inactive",
            "Active",
            "Duration",
            "Timing sequence diagram",
            "Close",
            "Apply",
            "Error reading sequence",
            "Error reading entry level",
            "Limit reached",
            "Maximum period duration",
            "Period duration",
            "Period",
            "Hours",
            "Minutes",
            "Seconds",
            "Milliseconds",
            "New",
            "Edit",
            "Delete",
            "Delete all",
        },
        // Russian: not written yet; English stands in
        {},
        // Ukrainian
        {
            "Генератор послідовностей",
            "Початковий рівень",
            "Неактивний",
            "Активний",
            "Тривалість",
            "Часова діаграма послідовності",
            "Закрити",
            "Застосувати",
            "Помилка читання послідовності",
            "Помилка читання початкового рівня",
            "Досягнуто межі",
            "Максимальна тривалість періоду",
            "Тривалість періоду",
            "Період",
            "Години",
            "Хвилини",
            "Секунди",
            "Мілісекунди",
            "Додати",
            "Змінити",
            "Видалити",
            "Видалити всі",
        },
        // German: not written yet; English stands in
        {},
        // Spanish: not written yet; English stands in
        {},
        // French: not written yet; English stands in
        {},
    };
    return data;
}

TDOSequenceLanguageLocalization& DOSequenceLanguage()
{
    static TDOSequenceLanguageLocalization set(DOSequenceLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
