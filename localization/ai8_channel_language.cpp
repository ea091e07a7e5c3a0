#include "localization/ai8_channel_language.h"

namespace zevo {

const TAi8ChannelLanguageLocalization::TData& Ai8ChannelLanguageData()
{
    static const TAi8ChannelLanguageLocalization::TData data = {
        // English
        {
            "Device address",
            "Baud rate",
            "Generator",
            "Input parameter",
            "Range",
            "ADC",
            "Filter frequency",
            "Response time",
            "User Polynomial",
            "Result",
            "Start",
            "Channel settings",
            "Close",
            "Module",
            "Channel",
            "Stop",
            "Code",
            "The Generator is available only in emulation mode",
            "LED limits",
            "On/Off",
            "Select range",
            "Min",
            "Max",
            "Apply",
            "Cancel",
            "ADC frequency",
            "Filter frequency (0.5-50), Hz",
            "Responce time, ms",
            "Откл.",
            "Invalid MINIMUM value entry",
            "Invalid MAXIMUM value entry",
            "Maximum value should not be less than the minimum",
            "User polynomial",
            "Calibration of polynomial",
            "Polinomial must be turned off, format must be float!",
            "Data reading error!",
            "Incorrect raw points values!",
            "Incorrect coefficient value",
            "Read",
        },
        // Russian: not written yet; English stands in
        {},
        // Ukrainian
        {
            "Адреса пристрою",
            "Швидкість обміну",
            "Генератор",
            "Вхідний параметр",
            "Діапазон",
            "АЦП",
            "Частота фільтра",
            "Час відгуку",
            "Поліном користувача",
            "Результат",
            "Старт",
            "Налаштування каналу",
            "Закрити",
            "Модуль",
            "Канал",
            "Стоп",
            "Код",
            "Генератор доступний лише в режимі емуляції",
            "Межі індикації",
            "Увімк./Вимк.",
            "Вибір діапазону",
            "Мін",
            "Макс",
            "Застосувати",
            "Скасувати",
            "Частота АЦП",
            "Частота фільтра (0.5-50), Гц",
            "Час відгуку, мс",
            "Вимк.",
            "Неправильно введено МІНІМАЛЬНЕ значення",
            "Неправильно введено МАКСИМАЛЬНЕ значення",
            "Максимальне значення не повинно бути меншим за мінімальне",
            "Поліном користувача",
            "Калібрування полінома",
            "Поліном має бути вимкнено, формат має бути float!",
            "Помилка читання даних!",
            "Неправильні сирі значення точок!",
            "Неправильне значення коефіцієнта",
            "Читати",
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

TAi8ChannelLanguageLocalization& Ai8ChannelLanguage()
{
    static TAi8ChannelLanguageLocalization set(Ai8ChannelLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
