#include "localization/object_windows_language.h"

#include <utility>

namespace zevo {

const TObjectWindowsLanguageLocalization::TData& ObjectWindowsLanguageData()
{
    static const TObjectWindowsLanguageLocalization::TData data = {
        // English
        {
            "Channel parameters",
            "Module",
            "Channel",
            "Device address",
            "Baud rate",
            "Parameter",
            "Value",
            "Unit",
            "Change...",
            "Start",
            "Stop",
            "Close",
            "Apply",
            "Cancel",
            "on",
            "off",
            "Inputs",
            "Outputs",
            "Input and output states",
            "New value",
            "Invalid value",
            "The value must lie between",
            "and",
            "This object cannot be configured in this version of the program",
            "The module has no such object",
            "Stop the polling to change a parameter",
            "File manager",
            "Name",
            "Size",
            "Information",
            "Refresh",
            "Copy from module...",
            "Copy to module...",
            "File list reading error!",
            "Cannot write the file",
            "Cannot read the file",
            "File copied",
            "bytes",
            "Copying cancelled",
            "File copying error",
            "The file is too long",
            "not read",
        },
        // Russian: not written yet; English stands in
        {},
        // Ukrainian
        {
            "Параметри каналу",
            "Модуль",
            "Канал",
            "Адреса пристрою",
            "Швидкість обміну",
            "Параметр",
            "Значення",
            "Одиниці",
            "Змінити...",
            "Старт",
            "Стоп",
            "Закрити",
            "Застосувати",
            "Скасувати",
            "увімк.",
            "вимк.",
            "Входи",
            "Виходи",
            "Стани входів і виходів",
            "Нове значення",
            "Неправильне значення",
            "Значення має бути в межах",
            "та",
            "Цей об'єкт не налаштовується в цій версії програми",
            "Модуль не має такого об'єкта",
            "Зупиніть опитування, щоб змінити параметр",
            "Файловий менеджер",
            "Ім'я",
            "Розмір",
            "Інформація",
            "Оновити",
            "Копіювати з модуля...",
            "Копіювати в модуль...",
            "Помилка читання списку файлів!",
            "Не вдається записати файл",
            "Не вдається прочитати файл",
            "Файл скопійовано",
            "байт",
            "Копіювання скасовано",
            "Помилка копіювання файлу",
            "Файл занадто довгий",
            "не прочитано",
        },
        // German, Spanish, French: not written yet; English stands in
        {},
        {},
        {},
    };
    return data;
}

TObjectWindowsLanguageLocalization& ObjectWindowsLanguage()
{
    static TObjectWindowsLanguageLocalization set(ObjectWindowsLanguageData(), &AppLanguage());
    return set;
}

namespace {

using TPair = std::pair<std::string_view, std::string_view>;

constexpr TPair kNames[] = {
    {"Current range", "Поточний діапазон"},
    {"Output value", "Вихідне значення"},
    {"Accuracy", "Точність"},
    {"Range count", "Кількість діапазонів"},
    {"Result", "Результат"},
    {"Normalizing status", "Нормування"},
    {"Filter frequency", "Частота фільтра"},
    {"Response time", "Час відгуку"},
    {"LED lower level", "Нижній рівень індикації"},
    {"LED upper level", "Верхній рівень індикації"},
    {"Channel flags", "Прапорці каналу"},
    {"Output range", "Вихідний діапазон"},
    {"AC", "Змінна складова"},
    {"DC", "Постійна складова"},
    {"Temperature", "Температура"},
    {"AC level", "Рівень змінної складової"},
    {"DC level", "Рівень постійної складової"},
    {"Algorithm code", "Код алгоритму"},
    {"DO mask", "Маска дискретних виходів"},
    {"LED active mode", "Режим індикації"},
    {"Channel enabled", "Канал увімкнено"},
    {"Status", "Стан"},
    {"Version index", "Індекс версії"},
    {"ADC code", "Код АЦП"},
    {"Current voltage", "Поточна напруга"},
    {"Second filter frequency", "Частота другого фільтра"},
    {"Detector time", "Час детектора"},
    {"Leap level", "Рівень стрибка"},
    {"DAC code", "Код ЦАП"},
    {"High-pass filter frequency", "Частота фільтра верхніх частот"},
    {"Regulator mode", "Режим регулятора"},
    {"Polynomial enabled", "Поліном увімкнено"},
    {"Recovery cycles count", "Кількість циклів відновлення"},
    {"Raw value", "Сире значення"},
    {"Sensor connected", "Датчик підключено"},
    {"Alarm enabled", "Сигналізацію увімкнено"},
    {"Alarm minimum", "Мінімум сигналізації"},
    {"Alarm maximum", "Максимум сигналізації"},
    {"Relay enabled", "Реле увімкнено"},
    {"Relay minimum", "Мінімум реле"},
    {"Relay maximum", "Максимум реле"},
    {"Impulse count", "Кількість імпульсів"},
    {"Count on the front edge", "Лічба по передньому фронту"},
    {"Channel type", "Тип каналу"},
    {"Impulse weight", "Вага імпульсу"},
    {"Alarm source", "Джерело сигналізації"},
    {"Relay source", "Джерело реле"},
    {"Sensor kind", "Тип датчика"},
    {"Alarm mode", "Режим сигналізації"},
    {"Signalling enabled", "Сигналізацію увімкнено"},
    {"State", "Стан"},
    {"Hardware range", "Апаратний діапазон"},
    {"Threshold", "Поріг"},
    {"True level", "Рівень логічної одиниці"},
    {"Break-line level", "Рівень обриву лінії"},
    {"Break-line control", "Контроль обриву лінії"},
    {"Hardware channel number", "Номер апаратного каналу"},
    {"Divisor", "Дільник"},
    {"Output state", "Стан виходу"},
    {"Safe mode", "Захищений режим"},
    {"Start level", "Початковий рівень"},
    {"Periods in the sequence", "Періодів у послідовності"},
    {"Control enabled", "Контроль увімкнено"},
    {"Sampling rate", "Частота опитування"},
    {"Polled channels", "Опитувані канали"},
    {"Master mode", "Режим ведучого"},
    {"File count", "Кількість файлів"},
    {"Data start register", "Початковий регістр даних"},
    {"Options", "Параметри порядку"},
    // Units of the parameters that have a fixed one.
    {"ms", "мс"},
    {"Hz", "Гц"},
    {"V", "В"},
    {"Byte after the name", "Байт після імені"},
};

// Numbered names: "Setting 2", "Alarm 3: minimum".
constexpr TPair kPrefixes[] = {
    {"Transformation point ", "Точка перетворення "},
    {"Setting ", "Параметр "},
    {"Alarm record ", "Запис сигналізації "},
    {"Header byte ", "Байт заголовка "},
    {"Register ", "Регістр "},
    {"Alarm ", "Сигналізація "},
    {"Relay ", "Реле "},
};

constexpr TPair kTails[] = {
    {" on", " увімк."},
    {" minimum", " мінімум"},
    {" maximum", " максимум"},
};

}  // namespace

std::string ObjectParameterName(std::string_view english, uint8_t languageId)
{
    if (AcceptedLanguageID(languageId) != lidUkrainian) return std::string(english);
    for (const auto& [en, uk] : kNames)
        if (en == english) return std::string(uk);
    for (const auto& [en, uk] : kPrefixes) {
        if (!english.starts_with(en)) continue;
        std::string rest(english.substr(en.size()));
        // "3: minimum": the number stays, the word after the colon is translated.
        const size_t colon = rest.find(':');
        if (colon != std::string::npos) {
            const std::string_view tail = std::string_view(rest).substr(colon + 1);
            for (const auto& [enTail, ukTail] : kTails)
                if (tail == enTail) return std::string(uk) + rest.substr(0, colon + 1) + std::string(ukTail);
        }
        return std::string(uk) + rest;
    }
    return std::string(english);
}

}  // namespace zevo
