#include "localization/device_props_language.h"

namespace zevo {

const Tdevice_propsLanguageLocalization::TData& device_propsLanguageData()
{
    static const Tdevice_propsLanguageLocalization::TData data = {
        // English
        {
            "Device parameters",
            "Device address",
            "Baud rate",
            "Comm. protocol",
            "Objects",
            "Flash memory",
            "Object #",
            "Object type",
            "Note",
            "Save current settings to Flash",
            "Read settings from Flash",
            "Apply",
            "Cancel",
            "Parameters saved",
            "Error saving parameters",
            "Save settings to Flash?",
            "Properties",
            "Close",
            "Parity",
            "Service",
            "Response timeout",
            "Parameters not saved",
            "Stop bits",
            "Byte order",
            "Not asked by the last scan: a module may use it",
        },
        // Russian: not written yet; English stands in
        {},
        // Ukrainian
        {
            "Параметри пристрою",
            "Адреса пристрою",
            "Швидкість обміну",
            "Протокол обміну",
            "Об'єкти",
            "Флеш-пам'ять",
            "Об'єкт №",
            "Тип об'єкта",
            "Примітка",
            "Зберегти поточні налаштування у флеш-пам'ять",
            "Прочитати налаштування з флеш-пам'яті",
            "Застосувати",
            "Скасувати",
            "Параметри збережено",
            "Помилка збереження параметрів",
            "Зберегти налаштування у флеш-пам'ять?",
            "Властивості",
            "Закрити",
            "Парність",
            "Сервіс",
            "Час очікування відповіді",
            "Параметри не збережено",
            "Стопові біти",
            "Порядок байтів",
            "Останній пошук цю адресу не опитував: її може мати модуль",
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

Tdevice_propsLanguageLocalization& device_propsLanguage()
{
    static Tdevice_propsLanguageLocalization set(device_propsLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
