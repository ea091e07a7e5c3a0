#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the remote contact, which sets an emulated discrete input.
struct TRemoteContactUnitTexts {
    std::string Title;
    std::string Device;
    std::string Channel;
    std::string LineBreak;
    std::string Open;
    std::string Closed;
    std::string State;
    std::string Close;
    std::string NoDevices;

    static constexpr auto Fields()
    {
        return std::array{
            &TRemoteContactUnitTexts::Title,
            &TRemoteContactUnitTexts::Device,
            &TRemoteContactUnitTexts::Channel,
            &TRemoteContactUnitTexts::LineBreak,
            &TRemoteContactUnitTexts::Open,
            &TRemoteContactUnitTexts::Closed,
            &TRemoteContactUnitTexts::State,
            &TRemoteContactUnitTexts::Close,
            &TRemoteContactUnitTexts::NoDevices,
        };
    }
};

using TRemoteContactUnitLanguage = TLanguageTable<TRemoteContactUnitTexts>;
using TRemoteContactUnitLanguageLocalization = TLanguageLocalization<TRemoteContactUnitTexts>;

// The six tables as written; an empty text is the English one.
const TRemoteContactUnitLanguageLocalization::TData& RemoteContactUnitLanguageData();
// The unit's set, following AppLanguage().
TRemoteContactUnitLanguageLocalization& RemoteContactUnitLanguage();

}  // namespace zevo
