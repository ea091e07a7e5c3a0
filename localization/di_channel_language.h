#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the discrete input's response-time dialog.
struct TDIChannelTexts {
    std::string ResponseTimeTitle;
    std::string ResponseTimeLabel;
    std::string ResponseTimeRange;  // follows the label
    std::string Apply;
    std::string Close;

    static constexpr auto Fields()
    {
        return std::array{
            &TDIChannelTexts::ResponseTimeTitle,
            &TDIChannelTexts::ResponseTimeLabel,
            &TDIChannelTexts::ResponseTimeRange,
            &TDIChannelTexts::Apply,
            &TDIChannelTexts::Close,
        };
    }
};

using TDIChannelLanguage = TLanguageTable<TDIChannelTexts>;
using TDIChannelLanguageLocalization = TLanguageLocalization<TDIChannelTexts>;

// The six tables as written; an empty text is the English one.
const TDIChannelLanguageLocalization::TData& DIChannelLanguageData();
// The unit's set, following AppLanguage().
TDIChannelLanguageLocalization& DIChannelLanguage();

}  // namespace zevo
