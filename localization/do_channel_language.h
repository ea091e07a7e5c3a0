#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the discrete channel windows: the output window and the input window share one table.
struct TDOChannelTexts {
    std::string ChannelParameters;
    std::string DeviceAddress;
    std::string BaudRate;
    std::string Control;
    std::string Sequence;
    std::string Playback;
    std::string Start;
    std::string Stop;
    std::string Close;
    std::string Module;
    std::string Channel;
    std::string ErrorSelectingOutputMode;  // message
    std::string SequenceSavingError;       // message
    std::string SequencePlaybackError;     // message
    std::string StandardMode;              // mode list, index 0
    std::string ProtectedMode;             // mode list, index 1
    std::string Status;
    std::string LogicalOne;  // the input's state text before the first reading
    std::string ResponseTime;
    std::string Generator;
    std::string ContactClosed;
    std::string ContactOpened;

    static constexpr auto Fields()
    {
        return std::array{
            &TDOChannelTexts::ChannelParameters,
            &TDOChannelTexts::DeviceAddress,
            &TDOChannelTexts::BaudRate,
            &TDOChannelTexts::Control,
            &TDOChannelTexts::Sequence,
            &TDOChannelTexts::Playback,
            &TDOChannelTexts::Start,
            &TDOChannelTexts::Stop,
            &TDOChannelTexts::Close,
            &TDOChannelTexts::Module,
            &TDOChannelTexts::Channel,
            &TDOChannelTexts::ErrorSelectingOutputMode,
            &TDOChannelTexts::SequenceSavingError,
            &TDOChannelTexts::SequencePlaybackError,
            &TDOChannelTexts::StandardMode,
            &TDOChannelTexts::ProtectedMode,
            &TDOChannelTexts::Status,
            &TDOChannelTexts::LogicalOne,
            &TDOChannelTexts::ResponseTime,
            &TDOChannelTexts::Generator,
            &TDOChannelTexts::ContactClosed,
            &TDOChannelTexts::ContactOpened,
        };
    }
};

using TDOChannelLanguage = TLanguageTable<TDOChannelTexts>;
using TDOChannelLanguageLocalization = TLanguageLocalization<TDOChannelTexts>;

// The six tables as written; an empty text is the English one.
const TDOChannelLanguageLocalization::TData& DOChannelLanguageData();
// The unit's set, following AppLanguage().
TDOChannelLanguageLocalization& DOChannelLanguage();

}  // namespace zevo
