#pragma once
#include <array>
#include <string>
#include <string_view>

#include "localization/language_set.h"

namespace zevo {

// Texts of the windows of the object types without a window of their own (analog outputs,
// discrete inputs with line control, relay outputs, DIO managers, line-integrity controllers,
// sensors, stream controllers, the Modbus map constructor) and of the file manager.
struct TObjectWindowsTexts {
    std::string ChannelParameters;
    std::string Module;
    std::string Channel;
    std::string DeviceAddress;
    std::string BaudRate;
    std::string Parameter;
    std::string Value;
    std::string Unit;
    std::string Change;
    std::string Start;
    std::string Stop;
    std::string Close;
    std::string Apply;
    std::string Cancel;
    std::string On;
    std::string Off;
    std::string Inputs;
    std::string Outputs;
    std::string States;
    std::string NewValue;
    std::string NotANumber;
    std::string OutOfRange;
    std::string And;
    std::string NoEngine;
    std::string NoObject;
    std::string StopToChange;
    std::string FileManager;
    std::string FileName;
    std::string FileSize;
    std::string FileInfo;
    std::string Refresh;
    std::string CopyOut;
    std::string CopyIn;
    std::string FileListError;
    std::string FileWriteError;
    std::string FileReadError;
    std::string FileCopied;
    std::string Bytes;
    std::string CopyCancelled;
    std::string CopyFailed;
    std::string FileTooLong;
    std::string NotRead;

    static constexpr auto Fields()
    {
        return std::array{
            &TObjectWindowsTexts::ChannelParameters,
            &TObjectWindowsTexts::Module,
            &TObjectWindowsTexts::Channel,
            &TObjectWindowsTexts::DeviceAddress,
            &TObjectWindowsTexts::BaudRate,
            &TObjectWindowsTexts::Parameter,
            &TObjectWindowsTexts::Value,
            &TObjectWindowsTexts::Unit,
            &TObjectWindowsTexts::Change,
            &TObjectWindowsTexts::Start,
            &TObjectWindowsTexts::Stop,
            &TObjectWindowsTexts::Close,
            &TObjectWindowsTexts::Apply,
            &TObjectWindowsTexts::Cancel,
            &TObjectWindowsTexts::On,
            &TObjectWindowsTexts::Off,
            &TObjectWindowsTexts::Inputs,
            &TObjectWindowsTexts::Outputs,
            &TObjectWindowsTexts::States,
            &TObjectWindowsTexts::NewValue,
            &TObjectWindowsTexts::NotANumber,
            &TObjectWindowsTexts::OutOfRange,
            &TObjectWindowsTexts::And,
            &TObjectWindowsTexts::NoEngine,
            &TObjectWindowsTexts::NoObject,
            &TObjectWindowsTexts::StopToChange,
            &TObjectWindowsTexts::FileManager,
            &TObjectWindowsTexts::FileName,
            &TObjectWindowsTexts::FileSize,
            &TObjectWindowsTexts::FileInfo,
            &TObjectWindowsTexts::Refresh,
            &TObjectWindowsTexts::CopyOut,
            &TObjectWindowsTexts::CopyIn,
            &TObjectWindowsTexts::FileListError,
            &TObjectWindowsTexts::FileWriteError,
            &TObjectWindowsTexts::FileReadError,
            &TObjectWindowsTexts::FileCopied,
            &TObjectWindowsTexts::Bytes,
            &TObjectWindowsTexts::CopyCancelled,
            &TObjectWindowsTexts::CopyFailed,
            &TObjectWindowsTexts::FileTooLong,
            &TObjectWindowsTexts::NotRead,
        };
    }
};

using TObjectWindowsLanguage = TLanguageTable<TObjectWindowsTexts>;
using TObjectWindowsLanguageLocalization = TLanguageLocalization<TObjectWindowsTexts>;

const TObjectWindowsLanguageLocalization::TData& ObjectWindowsLanguageData();
// The unit's set, following AppLanguage().
TObjectWindowsLanguageLocalization& ObjectWindowsLanguage();

// The name of an object parameter (the English name the module objects and the windows use), or
// of a fixed unit ("ms"), in the given language; the English text itself where no translation is
// written.
std::string ObjectParameterName(std::string_view english, uint8_t languageId);

}  // namespace zevo
