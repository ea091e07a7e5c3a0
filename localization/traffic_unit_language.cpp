#include "localization/traffic_unit_language.h"

namespace zevo {

const TTrafficUnitLanguageLocalization::TData& TrafficUnitLanguageData()
{
    static const TTrafficUnitLanguageLocalization::TData data = {
        // English
        {
            "Traffic",
            "Capture",
            "Save traffic",
            "Load traffic",
            "Delete packages",
            "Packages",
            "Structure",
            "Device context",
            "#",
            "Time",
            "Direction",
            "Bytes",
            "Note",
            "Device",
            "Object",
            "Action",
            "As Modbus",
            "As Tarkal",
            "Copy to clipboard",
            "copy To Clipboard",
            "copy as Delphi Array",
            "copy as C Array",
            "Count",
            "Error saving traffic",
            "Error reading traffic",
            "Traffic files",
            "READ",
            "WRITE",
            "Response",
            "Request",
            "Object",
            "Property",
            "Initial register",
            "Number of registers",
            "Data",
            "Check sum",
            "Incorrect",
            "Function error",
            "Unknown format",
            "Incoming",
            "Outcoming",
            "Package is corrupted",
            "No package selected",
            "Package",
            "Traffic",
            "Export for Wireshark",
            "Wireshark captures",
            "Error exporting traffic",
            "Stray reply",
        },
        // Russian: only the array name is written yet; English stands in for the rest
        [] {
            TTrafficUnitTexts russian;
            russian.Package = "Пакет";
            return russian;
        }(),
        // Ukrainian
        {
            "Трафік",
            "Захоплення",
            "Зберегти трафік",
            "Завантажити трафік",
            "Видалити пакети",
            "Пакети",
            "Структура",
            "Контекст пристрою",
            "#",
            "Час",
            "Напрямок",
            "Байти",
            "Примітка",
            "Пристрій",
            "Об'єкт",
            "Дія",
            "Як Modbus",
            "Як Tarkal",
            "Копіювати в буфер обміну",
            "Копіювати в буфер обміну",
            "Копіювати як масив Delphi",
            "Копіювати як масив C",
            "Кількість",
            "Помилка збереження трафіку",
            "Помилка читання трафіку",
            "Файли трафіку",
            "ЧИТАННЯ",
            "ЗАПИС",
            "Відповідь",
            "Запит",
            "Об'єкт",
            "Властивість",
            "Початковий регістр",
            "Кількість регістрів",
            "Дані",
            "Контрольна сума",
            "Невірна",
            "Помилка функції",
            "Невідомий формат",
            "Вхідний",
            "Вихідний",
            "Пакет пошкоджено",
            "Пакет не вибрано",
            "Пакет",
            "Трафік",
            "Експорт для Wireshark",
            "Захоплення Wireshark",
            "Помилка експорту трафіку",
            "Чужа відповідь",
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

TTrafficUnitLanguageLocalization& TrafficUnitLanguage()
{
    static TTrafficUnitLanguageLocalization set(TrafficUnitLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
