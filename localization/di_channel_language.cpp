#include "localization/di_channel_language.h"

namespace zevo {

const TDIChannelLanguageLocalization::TData& DIChannelLanguageData()
{
    static const TDIChannelLanguageLocalization::TData data = {
        // English
        {"Response time, ms", "Response time, ms", " (0-5000)", "Apply", "Close"},
        // Russian: not written yet; English stands in
        {},
        // Ukrainian
        {"Час реакції, мс", "Час реакції, мс", " (0-5000)", "Застосувати", "Закрити"},
        // German: not written yet; English stands in
        {},
        // Spanish: not written yet; English stands in
        {},
        // French: not written yet; English stands in
        {},
    };
    return data;
}

TDIChannelLanguageLocalization& DIChannelLanguage()
{
    static TDIChannelLanguageLocalization set(DIChannelLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
