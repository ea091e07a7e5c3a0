/*
 * Declares the signal generator's texts as one struct of strings and the functions that give its
 * six-language data and its switch-following set. The struct's Fields() list is what lets
 * TLanguageLocalization copy English into any field a language leaves empty.
 */
#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the signal generator, which feeds an emulated analog input.
struct TGeneratorUnitTexts {
    std::string Title;
    std::string Device;
    std::string Channel;
    std::string Waveform;
    std::string Constant;
    std::string Sine;
    std::string Ramp;
    std::string Amplitude;
    std::string Period;
    std::string Offset;
    std::string Value;
    std::string Start;
    std::string Stop;
    std::string Close;
    std::string NoDevices;

    // Fields() must name each string member. A member left out is never filled from English, so a
    // language whose data is empty would show an empty text for it. Aggregate initialization of
    // the data follows declaration order, not this list.
    static constexpr auto Fields()
    {
        return std::array{
            &TGeneratorUnitTexts::Title,
            &TGeneratorUnitTexts::Device,
            &TGeneratorUnitTexts::Channel,
            &TGeneratorUnitTexts::Waveform,
            &TGeneratorUnitTexts::Constant,
            &TGeneratorUnitTexts::Sine,
            &TGeneratorUnitTexts::Ramp,
            &TGeneratorUnitTexts::Amplitude,
            &TGeneratorUnitTexts::Period,
            &TGeneratorUnitTexts::Offset,
            &TGeneratorUnitTexts::Value,
            &TGeneratorUnitTexts::Start,
            &TGeneratorUnitTexts::Stop,
            &TGeneratorUnitTexts::Close,
            &TGeneratorUnitTexts::NoDevices,
        };
    }
};

using TGeneratorUnitLanguage = TLanguageTable<TGeneratorUnitTexts>;
using TGeneratorUnitLanguageLocalization = TLanguageLocalization<TGeneratorUnitTexts>;

// The six tables as written; an empty text is the English one.
const TGeneratorUnitLanguageLocalization::TData& GeneratorUnitLanguageData();
// The unit's set, following AppLanguage().
TGeneratorUnitLanguageLocalization& GeneratorUnitLanguage();

}  // namespace zevo
