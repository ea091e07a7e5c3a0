#include "localization/remote_contact_unit_language.h"

namespace zevo {

const TRemoteContactUnitLanguageLocalization::TData& RemoteContactUnitLanguageData()
{
    static const TRemoteContactUnitLanguageLocalization::TData data = {
        // English
        {
            "Remote contact",
            "Device",
            "Channel",
            "Line break",
            "Open",
            "Closed",
            "State",
            "Close",
            "No emulated device has discrete inputs",
        },
        // Russian: English stands in
        {},
        // Ukrainian
        {
            "Віддалений контакт",
            "Пристрій",
            "Канал",
            "Обрив лінії",
            "Розімкнено",
            "Замкнено",
            "Стан",
            "Закрити",
            "Жоден емульований пристрій не має дискретних входів",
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

TRemoteContactUnitLanguageLocalization& RemoteContactUnitLanguage()
{
    static TRemoteContactUnitLanguageLocalization set(RemoteContactUnitLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
