#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the oscilloscope window.
struct TOscMainUnitTexts {
    std::string Caption;  // window title
    std::string Start;
    std::string Stop;
    std::string Wizard;
    std::string TimeScale;
    std::string ResetZoom;
    std::string TimeAxis;
    std::string ValueAxis;
    std::string SecondsShort;  // after a time-scale number
    std::string MinutesShort;  // after a time-scale number
    std::string Channel;  // a curve without a name: "Channel 3"
    std::string NoLine;  // message
    std::string ExchangeBusy;  // message
    std::string SamplingRate;  // status bar
    std::string Hz;  // status bar
    std::string Channels;  // status bar
    std::string Rounds;  // status bar
    std::string FailedReads;  // status bar
    std::string LineLostAt;  // status bar, before the time the line was lost
    std::string Loading;  // status bar, before how much of a played-back file is read, in percent
    std::string Exporting;  // status bar, before how much of the export is written, in percent
    std::string ExportedTo;  // status bar, before the name of the file an export has written

    static constexpr auto Fields()
    {
        return std::array{
            &TOscMainUnitTexts::Caption,
            &TOscMainUnitTexts::Start,
            &TOscMainUnitTexts::Stop,
            &TOscMainUnitTexts::Wizard,
            &TOscMainUnitTexts::TimeScale,
            &TOscMainUnitTexts::ResetZoom,
            &TOscMainUnitTexts::TimeAxis,
            &TOscMainUnitTexts::ValueAxis,
            &TOscMainUnitTexts::SecondsShort,
            &TOscMainUnitTexts::MinutesShort,
            &TOscMainUnitTexts::Channel,
            &TOscMainUnitTexts::NoLine,
            &TOscMainUnitTexts::ExchangeBusy,
            &TOscMainUnitTexts::SamplingRate,
            &TOscMainUnitTexts::Hz,
            &TOscMainUnitTexts::Channels,
            &TOscMainUnitTexts::Rounds,
            &TOscMainUnitTexts::FailedReads,
            &TOscMainUnitTexts::LineLostAt,
            &TOscMainUnitTexts::Loading,
            &TOscMainUnitTexts::Exporting,
            &TOscMainUnitTexts::ExportedTo,
        };
    }
};

using TOscMainUnitLanguage = TLanguageTable<TOscMainUnitTexts>;
using TOscMainUnitLanguageLocalization = TLanguageLocalization<TOscMainUnitTexts>;

// The six tables as written; an empty text is the English one.
const TOscMainUnitLanguageLocalization::TData& OscMainUnitLanguageData();
// The unit's set, following AppLanguage().
TOscMainUnitLanguageLocalization& OscMainUnitLanguage();

}  // namespace zevo
