#include "localization/do_channel_language.h"

namespace zevo {

const TDOChannelLanguageLocalization::TData& DOChannelLanguageData()
{
    static const TDOChannelLanguageLocalization::TData data = {
        // English
        {
            "Channel parameters",
            "Device address",
            "Baud rate",
            "Control",
            "Sequence",
            "Playback",
            "Start",
            "Stop",
            "Close",
            "Module",
            "Channel",
            "Error selecting output mode",
            "Sequence saving error",
            "Sequence playback error",
            "Standart mode",
            "Protected mode",
            "Status",
            "Logical one",
            "Responce time",
            "Generator",
            "Contact closed",
            "Contact opened",
        },
        // Russian: not written yet; English stands in
        {},
        // Ukrainian
        {
            "Параметри каналу",
            "Адреса пристрою",
            "Швидкість обміну",
            "Керування",
            "Послідовність",
            "Відтворення",
            "Старт",
            "Стоп",
            "Закрити",
            "Модуль",
            "Канал",
            "Помилка вибору режиму виходу",
            "Помилка збереження послідовності",
            "Помилка відтворення послідовності",
            "Стандартний режим",
            "Захищений режим",
            "Стан",
            "Логічна одиниця",
            "Час реакції",
            "Генератор",
            "Контакт замкнений",
            "Контакт розімкнений",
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

TDOChannelLanguageLocalization& DOChannelLanguage()
{
    static TDOChannelLanguageLocalization set(DOChannelLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
