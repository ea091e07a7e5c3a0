#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the device window and its messages.
struct Tdevice_propsTexts {
    std::string DeviceParameters;
    std::string DeviceAddress;
    std::string BaudRate;
    std::string CommProtocol;
    std::string Objects;
    std::string FlashMemory;
    std::string ObjectNumber;
    std::string ObjectType;
    std::string Note;
    std::string SaveToFlash;
    std::string ReadFromFlash;
    std::string Apply;
    std::string Cancel;
    std::string ParametersSaved;  // message
    std::string SaveError;  // message
    std::string SaveToFlashQuestion;  // question
    std::string Properties;
    std::string Close;
    std::string Parity;
    std::string Service;
    std::string ResponseTimeout;
    std::string ParametersNotSaved;  // message
    std::string StopBits;
    std::string ByteOrder;
    // Hint of an address the last scan did not ask.
    std::string NotScanned;

    static constexpr auto Fields()
    {
        return std::array{
            &Tdevice_propsTexts::DeviceParameters,
            &Tdevice_propsTexts::DeviceAddress,
            &Tdevice_propsTexts::BaudRate,
            &Tdevice_propsTexts::CommProtocol,
            &Tdevice_propsTexts::Objects,
            &Tdevice_propsTexts::FlashMemory,
            &Tdevice_propsTexts::ObjectNumber,
            &Tdevice_propsTexts::ObjectType,
            &Tdevice_propsTexts::Note,
            &Tdevice_propsTexts::SaveToFlash,
            &Tdevice_propsTexts::ReadFromFlash,
            &Tdevice_propsTexts::Apply,
            &Tdevice_propsTexts::Cancel,
            &Tdevice_propsTexts::ParametersSaved,
            &Tdevice_propsTexts::SaveError,
            &Tdevice_propsTexts::SaveToFlashQuestion,
            &Tdevice_propsTexts::Properties,
            &Tdevice_propsTexts::Close,
            &Tdevice_propsTexts::Parity,
            &Tdevice_propsTexts::Service,
            &Tdevice_propsTexts::ResponseTimeout,
            &Tdevice_propsTexts::ParametersNotSaved,
            &Tdevice_propsTexts::StopBits,
            &Tdevice_propsTexts::ByteOrder,
            &Tdevice_propsTexts::NotScanned,
        };
    }
};

using Tdevice_propsLanguage = TLanguageTable<Tdevice_propsTexts>;
using Tdevice_propsLanguageLocalization = TLanguageLocalization<Tdevice_propsTexts>;

// The six tables as written; an empty text is the English one.
const Tdevice_propsLanguageLocalization::TData& device_propsLanguageData();
// The unit's set, following AppLanguage().
Tdevice_propsLanguageLocalization& device_propsLanguage();

}  // namespace zevo
