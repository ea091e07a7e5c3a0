#include "localization/dm_unit_language.h"

namespace zevo {

const Tdm_unitLanguageLocalization::TData& dm_unitLanguageData()
{
    static const Tdm_unitLanguageLocalization::TData data = {
        // English
        {
            "Zevozedizoduv Lite",
            "BREVIS Zevozedizoduv",
        },
        // Russian
        {
            "Dedezedideviz Lite",
            "БРЕВИС Dedezedideviz",
        },
        // Ukrainian
        {
            "Zerirerezirad Lite",
            "БРЕВИС Zerirerezirad",
        },
        // German
        {
            "Zevozedizoduv Lite",
            "BREVIS Zevozedizoduv",
        },
        // Spanish
        {
            "Zarivoruvived Lite",
            "BREVIS Zarivoruvived",
        },
        // French
        {
            "Vuzuruzadezazu Lite",
            "BREVIS Vuzuruzadezazu",
        },
    };
    return data;
}

Tdm_unitLanguageLocalization& dm_unitLanguage()
{
    static Tdm_unitLanguageLocalization set(dm_unitLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
