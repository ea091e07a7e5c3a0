#include "localization/exp_wizard_language.h"

namespace zevo {

const TExpWizardLanguageLocalization::TData& ExpWizardLanguageData()
{
    static const TExpWizardLanguageLocalization::TData data = {
        // English
        {
            "Experiment wizard",
            "Experiment settings",
            "Sampling rate",
            "Hz",
            "Autostart",
            "Autostop",
            "Recording begins this long after Start",
            "Recording lasts this long",
            "Channels",
            "Add...",
            "Edit...",
            "Delete",
            "Device",
            "Channel",
            "Name",
            "Slope",
            "Offset",
            "Summary",
            "DISCONNECTED",
            "Set at least one channel",
            "Channel list",
            "№                           Slope                           Offset",
            "An experiment holds at most 100 channels",
            "Address",
        },
        // Russian: English until translated
        {},
        // Ukrainian
        {
            "Майстер експерименту",
            "Параметри експерименту",
            "Частота опитування",
            "Гц",
            "Автостарт",
            "Автостоп",
            "Запис починається через цей час після пуску",
            "Запис триває стільки часу",
            "Канали",
            "Додати...",
            "Змінити...",
            "Видалити",
            "Пристрій",
            "Канал",
            "Назва",
            "Нахил",
            "Зміщення",
            "Підсумок",
            "ВИМКНЕНО",
            "Задайте хоча б один канал",
            "Список каналів",
            "№                           Нахил                           Зміщення",
            "Експеримент містить не більше 100 каналів",
            "Адреса",
        },
        // German, Spanish, French: English until translated
        {},
        {},
        {},
    };
    return data;
}

TExpWizardLanguageLocalization& ExpWizardLanguage()
{
    static TExpWizardLanguageLocalization set(ExpWizardLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
