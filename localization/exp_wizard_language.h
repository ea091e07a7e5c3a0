#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the experiment wizard and its summary.
struct TExpWizardTexts {
    std::string Caption;  // window title
    std::string SettingsPage;  // page title
    std::string SamplingRate;  // also in the summary
    std::string Hz;
    std::string Autostart;  // also in the summary
    std::string Autostop;  // also in the summary
    std::string AutostartHint;
    std::string AutostopHint;
    std::string ChannelsPage;  // page title
    std::string Add;
    std::string Edit;
    std::string Delete;
    std::string Device;  // column
    std::string Channel;  // column
    std::string Name;  // column
    std::string Slope;  // column
    std::string Offset;  // column
    std::string SummaryPage;  // page title
    std::string Disconnected;  // summary
    std::string SetAtLeastOneChannel;  // summary
    std::string ChannelList;  // summary
    std::string ColumnHeader;  // summary
    std::string TooManyChannels;  // message
    std::string Address;  // a device not in the list: "Address 5"

    static constexpr auto Fields()
    {
        return std::array{
            &TExpWizardTexts::Caption,
            &TExpWizardTexts::SettingsPage,
            &TExpWizardTexts::SamplingRate,
            &TExpWizardTexts::Hz,
            &TExpWizardTexts::Autostart,
            &TExpWizardTexts::Autostop,
            &TExpWizardTexts::AutostartHint,
            &TExpWizardTexts::AutostopHint,
            &TExpWizardTexts::ChannelsPage,
            &TExpWizardTexts::Add,
            &TExpWizardTexts::Edit,
            &TExpWizardTexts::Delete,
            &TExpWizardTexts::Device,
            &TExpWizardTexts::Channel,
            &TExpWizardTexts::Name,
            &TExpWizardTexts::Slope,
            &TExpWizardTexts::Offset,
            &TExpWizardTexts::SummaryPage,
            &TExpWizardTexts::Disconnected,
            &TExpWizardTexts::SetAtLeastOneChannel,
            &TExpWizardTexts::ChannelList,
            &TExpWizardTexts::ColumnHeader,
            &TExpWizardTexts::TooManyChannels,
            &TExpWizardTexts::Address,
        };
    }
};

using TExpWizardLanguage = TLanguageTable<TExpWizardTexts>;
using TExpWizardLanguageLocalization = TLanguageLocalization<TExpWizardTexts>;

// The six tables as written; an empty text is the English one.
const TExpWizardLanguageLocalization::TData& ExpWizardLanguageData();
// The unit's set, following AppLanguage().
TExpWizardLanguageLocalization& ExpWizardLanguage();

}  // namespace zevo
