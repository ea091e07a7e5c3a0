#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the channel-selection dialog.
struct TChannelSelectorTexts {
    std::string Caption;  // window title
    std::string Device;
    std::string Channels;
    std::string Name;
    std::string Slope;
    std::string Offset;
    std::string Channel;  // "Channel 3"
    std::string NoChannels;
    std::string NameHint;
    std::string Ok;
    std::string Cancel;
    // A module found in another protocol than Modbus RTU, which the oscilloscope samples in.
    std::string ModbusOnly;

    static constexpr auto Fields()
    {
        return std::array{
            &TChannelSelectorTexts::Caption,
            &TChannelSelectorTexts::Device,
            &TChannelSelectorTexts::Channels,
            &TChannelSelectorTexts::Name,
            &TChannelSelectorTexts::Slope,
            &TChannelSelectorTexts::Offset,
            &TChannelSelectorTexts::Channel,
            &TChannelSelectorTexts::NoChannels,
            &TChannelSelectorTexts::NameHint,
            &TChannelSelectorTexts::Ok,
            &TChannelSelectorTexts::Cancel,
            &TChannelSelectorTexts::ModbusOnly,
        };
    }
};

using TChannelSelectorLanguage = TLanguageTable<TChannelSelectorTexts>;
using TChannelSelectorLanguageLocalization = TLanguageLocalization<TChannelSelectorTexts>;

// The six tables as written; an empty text is the English one.
const TChannelSelectorLanguageLocalization::TData& ChannelSelectorLanguageData();
// The unit's set, following AppLanguage().
TChannelSelectorLanguageLocalization& ChannelSelectorLanguage();

}  // namespace zevo
