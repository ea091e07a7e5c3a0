#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the discrete output's sequence editor and its period dialog.
struct TDOSequenceTexts {
    std::string SequencesGenerator;  // editor title
    std::string EntryLevel;
    std::string Inactive;
    std::string Active;
    std::string Duration;
    std::string TimingSequenceDiagram;
    std::string Close;
    std::string Apply;
    std::string ErrorReadingSequence;    // message
    std::string ErrorReadingEntryLevel;  // message
    std::string LimitReached;            // message
    std::string MaximumPeriodDuration;   // message, followed by ": " and the duration
    std::string PeriodDuration;          // period dialog title
    std::string Period;
    std::string Hours;
    std::string Minutes;
    std::string Seconds;
    std::string Milliseconds;
    std::string NewPeriod;  // button
    std::string EditPeriod;  // button
    std::string DeletePeriod;  // button
    std::string DeleteAll;  // button

    static constexpr auto Fields()
    {
        return std::array{
            &TDOSequenceTexts::SequencesGenerator,
            &TDOSequenceTexts::EntryLevel,
            &TDOSequenceTexts::Inactive,
            &TDOSequenceTexts::Active,
            &TDOSequenceTexts::Duration,
            &TDOSequenceTexts::TimingSequenceDiagram,
            &TDOSequenceTexts::Close,
            &TDOSequenceTexts::Apply,
            &TDOSequenceTexts::ErrorReadingSequence,
            &TDOSequenceTexts::ErrorReadingEntryLevel,
            &TDOSequenceTexts::LimitReached,
            &TDOSequenceTexts::MaximumPeriodDuration,
            &TDOSequenceTexts::PeriodDuration,
            &TDOSequenceTexts::Period,
            &TDOSequenceTexts::Hours,
            &TDOSequenceTexts::Minutes,
            &TDOSequenceTexts::Seconds,
            &TDOSequenceTexts::Milliseconds,
            &TDOSequenceTexts::NewPeriod,
            &TDOSequenceTexts::EditPeriod,
            &TDOSequenceTexts::DeletePeriod,
            &TDOSequenceTexts::DeleteAll,
        };
    }
};

using TDOSequenceLanguage = TLanguageTable<TDOSequenceTexts>;
using TDOSequenceLanguageLocalization = TLanguageLocalization<TDOSequenceTexts>;

// The six tables as written; an empty text is the English one.
const TDOSequenceLanguageLocalization::TData& DOSequenceLanguageData();
// The unit's set, following AppLanguage().
TDOSequenceLanguageLocalization& DOSequenceLanguage();

}  // namespace zevo
