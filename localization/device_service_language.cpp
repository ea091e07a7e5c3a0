#include "localization/device_service_language.h"

namespace zevo {

const TDeviceServiceLanguageLocalization::TData& DeviceServiceLanguageData()
{
    static const TDeviceServiceLanguageLocalization::TData data = {
        // English
        {
            "Service",
            "Machine time",
            "Firmware version",
            "Input machine time",
            "not available",
            "Close",
            "Machine time not written",
        },
        // Russian: not written yet; English stands in
        {},
        // Ukrainian
        {
            "Сервіс",
            "Машинний час",
            "Версія мікропрограми",
            "Введіть машинний час",
            "недоступно",
            "Закрити",
            "Машинний час не записано",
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

TDeviceServiceLanguageLocalization& DeviceServiceLanguage()
{
    static TDeviceServiceLanguageLocalization set(DeviceServiceLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
