#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the device service dialog (firmware version and the module's clock).
struct TDeviceServiceTexts {
    std::string Title;
    std::string MachineTime;
    std::string FirmwareVersion;
    std::string InputMachineTime;  // title of the time entry box
    std::string NotAvailable;      // firmware version before (or without) a reply
    std::string Close;
    std::string MachineTimeNotWritten;  // the module did not take the time entered

    static constexpr auto Fields()
    {
        return std::array{
            &TDeviceServiceTexts::Title,
            &TDeviceServiceTexts::MachineTime,
            &TDeviceServiceTexts::FirmwareVersion,
            &TDeviceServiceTexts::InputMachineTime,
            &TDeviceServiceTexts::NotAvailable,
            &TDeviceServiceTexts::Close,
            &TDeviceServiceTexts::MachineTimeNotWritten,
        };
    }
};

using TDeviceServiceLanguage = TLanguageTable<TDeviceServiceTexts>;
using TDeviceServiceLanguageLocalization = TLanguageLocalization<TDeviceServiceTexts>;

// The six tables as written; an empty text is the English one.
const TDeviceServiceLanguageLocalization::TData& DeviceServiceLanguageData();
// The unit's set, following AppLanguage().
TDeviceServiceLanguageLocalization& DeviceServiceLanguage();

}  // namespace zevo
