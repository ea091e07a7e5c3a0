#include "localization/emulator_unit_language.h"

namespace zevo {

const TEmulatorUnitLanguageLocalization::TData& EmulatorUnitLanguageData()
{
    static const TEmulatorUnitLanguageLocalization::TData data = {
        // English
        {
            "Select devices",
            "device",
            "Number",
            "Port",
            "Baud rate",
            "Protocol",
            "Virtual line",
            "Apply",
            "Cancel",
            "COM-port connection error",
            "Number",
            "OK",
            "Without a serial port, tick \"Virtual line\": the emulator then makes its own line at this port's name.",
            "Emulator",
        },
        // Russian
        {
            "Выбор устройств",
            "устройство",
            "Количество",
            "Порт",
            "Скорость обмена",
            "Протокол",
            "Виртуальная линия",
            "Применить",
            "Отмена",
            "Ошибка подключения к COM-порту",
            "Количество",
            "OK",
            "",
            "",
        },
        // Ukrainian
        {
            "Вибір пристроїв",
            "пристрій",
            "Кількість",
            "Порт",
            "Швидкість обміну",
            "Протокол",
            "Віртуальна лінія",
            "Застосувати",
            "Скасувати",
            "Помилка підключення до COM-порту",
            "Кількість",
            "OK",
            "Без послідовного порту позначте «Віртуальна лінія»: емулятор створить власну лінію з назвою цього порту.",
            "Емулятор",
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

TEmulatorUnitLanguageLocalization& EmulatorUnitLanguage()
{
    static TEmulatorUnitLanguageLocalization set(EmulatorUnitLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
