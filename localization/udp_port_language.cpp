#include "localization/udp_port_language.h"

namespace zevo {

const TUdpPortLanguageLocalization::TData& UdpPortLanguageData()
{
    static const TUdpPortLanguageLocalization::TData data = {
        // English
        {
            "Host",
            "Remote port",
            "Local port",
            "Use local port",
            "Address",
            "Exchange speed",
            "Protocol",
            "Device type",
            "Serial number",
            "Number of transactions",
            "Connected",
        },
        // Russian: not written yet; English stands in
        {},
        // Ukrainian
        {
            "Хост",
            "Віддалений порт",
            "Локальний порт",
            "Використовувати локальний порт",
            "Адреса",
            "Швидкість обміну",
            "Протокол",
            "Тип пристрою",
            "Серійний номер",
            "Кількість транзакцій",
            "Підключено",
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

TUdpPortLanguageLocalization& UdpPortLanguage()
{
    static TUdpPortLanguageLocalization set(UdpPortLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
