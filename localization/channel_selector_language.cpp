#include "localization/channel_selector_language.h"

namespace zevo {

const TChannelSelectorLanguageLocalization::TData& ChannelSelectorLanguageData()
{
    static const TChannelSelectorLanguageLocalization::TData data = {
        // English
        {
            "Channel selection",
            "Device",
            "Channels",
            "Name",
            "Slope",
            "Offset",
            "Channel",
            "The device has no analog inputs",
            "Several channels: the name gets the channel number",
            "OK",
            "Cancel",
            "The oscilloscope samples through Modbus RTU only, and this module was found answering in another "
            "protocol: switch it to Modbus RTU in its device window and search again.",
        },
        // Russian: English until translated
        {},
        // Ukrainian
        {
            "Вибір каналів",
            "Пристрій",
            "Канали",
            "Назва",
            "Нахил",
            "Зміщення",
            "Канал",
            "Пристрій не має аналогових входів",
            "Кілька каналів: до назви додається номер каналу",
            "OK",
            "Скасувати",
            "Осцилограф опитує лише через Modbus RTU, а цей модуль знайдено з іншим протоколом: перемкніть "
            "його на Modbus RTU у вікні пристрою і виконайте пошук знову.",
        },
        // German, Spanish, French: English until translated
        {},
        {},
        {},
    };
    return data;
}

TChannelSelectorLanguageLocalization& ChannelSelectorLanguage()
{
    static TChannelSelectorLanguageLocalization set(ChannelSelectorLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
