#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the emulator's device choice and of its count editor.
struct TEmulatorUnitTexts {
    std::string Title;
    std::string DeviceColumn;
    std::string CountColumn;
    std::string Port;
    std::string BaudRate;
    std::string Protocol;
    std::string VirtualLine;
    std::string Apply;
    std::string Cancel;
    std::string ConnectionError;
    std::string CountTitle;
    std::string Ok;
    // What to do when the serial port does not open, and what the main window says while on.
    std::string VirtualLineHint;
    std::string ServesLine;

    static constexpr auto Fields()
    {
        return std::array{
            &TEmulatorUnitTexts::Title,
            &TEmulatorUnitTexts::DeviceColumn,
            &TEmulatorUnitTexts::CountColumn,
            &TEmulatorUnitTexts::Port,
            &TEmulatorUnitTexts::BaudRate,
            &TEmulatorUnitTexts::Protocol,
            &TEmulatorUnitTexts::VirtualLine,
            &TEmulatorUnitTexts::Apply,
            &TEmulatorUnitTexts::Cancel,
            &TEmulatorUnitTexts::ConnectionError,
            &TEmulatorUnitTexts::CountTitle,
            &TEmulatorUnitTexts::Ok,
            &TEmulatorUnitTexts::VirtualLineHint,
            &TEmulatorUnitTexts::ServesLine,
        };
    }
};

using TEmulatorUnitLanguage = TLanguageTable<TEmulatorUnitTexts>;
using TEmulatorUnitLanguageLocalization = TLanguageLocalization<TEmulatorUnitTexts>;

// The six tables as written; an empty text is the English one.
const TEmulatorUnitLanguageLocalization::TData& EmulatorUnitLanguageData();
// The unit's set, following AppLanguage().
TEmulatorUnitLanguageLocalization& EmulatorUnitLanguage();

}  // namespace zevo
