#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the oscilloscope's recording panel.
struct TOscPanelUnitTexts {
    std::string SelectFile;
    std::string SaveData;
    std::string Load;
    std::string Export;
    std::string ExportCsv;
    std::string AutoWrite;
    std::string RecordingDuration;
    std::string Rec;  // the blinking mark
    std::string FileLine;  // before the file name
    std::string InvalidFile;  // message, first line
    std::string ChannelCountRange;  // message, second line
    std::string ReplaceQuestion;
    std::string AdfFilter;  // file dialog filter
    std::string TextFilter;  // file dialog filter
    std::string CsvFilter;  // file dialog filter
    std::string Hours;
    std::string Minutes;
    std::string Seconds;
    std::string CancelExport;  // button shown while an export runs
    std::string ExportFailed;  // message, first line; the cause follows

    static constexpr auto Fields()
    {
        return std::array{
            &TOscPanelUnitTexts::SelectFile,
            &TOscPanelUnitTexts::SaveData,
            &TOscPanelUnitTexts::Load,
            &TOscPanelUnitTexts::Export,
            &TOscPanelUnitTexts::ExportCsv,
            &TOscPanelUnitTexts::AutoWrite,
            &TOscPanelUnitTexts::RecordingDuration,
            &TOscPanelUnitTexts::Rec,
            &TOscPanelUnitTexts::FileLine,
            &TOscPanelUnitTexts::InvalidFile,
            &TOscPanelUnitTexts::ChannelCountRange,
            &TOscPanelUnitTexts::ReplaceQuestion,
            &TOscPanelUnitTexts::AdfFilter,
            &TOscPanelUnitTexts::TextFilter,
            &TOscPanelUnitTexts::CsvFilter,
            &TOscPanelUnitTexts::Hours,
            &TOscPanelUnitTexts::Minutes,
            &TOscPanelUnitTexts::Seconds,
            &TOscPanelUnitTexts::CancelExport,
            &TOscPanelUnitTexts::ExportFailed,
        };
    }
};

using TOscPanelUnitLanguage = TLanguageTable<TOscPanelUnitTexts>;
using TOscPanelUnitLanguageLocalization = TLanguageLocalization<TOscPanelUnitTexts>;

// The six tables as written; an empty text is the English one.
const TOscPanelUnitLanguageLocalization::TData& OscPanelUnitLanguageData();
// The unit's set, following AppLanguage().
TOscPanelUnitLanguageLocalization& OscPanelUnitLanguage();

}  // namespace zevo
