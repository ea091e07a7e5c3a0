#pragma once
#include <array>
#include <string>

#include "localization/language_set.h"

namespace zevo {

// Texts of the analog input channel window of the eight-channel module and of its four dialogs
// (range, filter, LED limits, user polynomial).
struct TAi8ChannelTexts {
    std::string DeviceAddress;
    std::string BaudRate;
    std::string Generator;
    std::string InputParameter;
    std::string Range;
    std::string ADC;
    std::string FilterFrequency;
    std::string ResponseTime;
    std::string UserPolynomial;
    std::string Result;
    std::string Start;
    std::string ChannelSettings;
    std::string Close;
    std::string Module;
    std::string Channel;
    std::string Stop;
    std::string Code;
    std::string GeneratorOnlyInEmulation;
    std::string LedLimits;
    std::string PolynomialOnOff;
    std::string SelectRange;
    std::string Min;
    std::string Max;
    std::string Apply;
    std::string Cancel;
    std::string ADCFrequency;
    std::string FilterFrequencyRange;
    std::string ResponceTimeMs;
    std::string FilterOff;
    std::string InvalidMinimum;
    std::string InvalidMaximum;
    std::string MaximumBelowMinimum;
    std::string UserPolynomialTitle;
    std::string CalibrationOfPolynomial;
    std::string PolynomialMustBeOff;
    std::string DataReadingError;
    std::string IncorrectRawPoints;
    std::string IncorrectCoefficient;
    std::string Read;

    static constexpr auto Fields()
    {
        return std::array{
            &TAi8ChannelTexts::DeviceAddress,
            &TAi8ChannelTexts::BaudRate,
            &TAi8ChannelTexts::Generator,
            &TAi8ChannelTexts::InputParameter,
            &TAi8ChannelTexts::Range,
            &TAi8ChannelTexts::ADC,
            &TAi8ChannelTexts::FilterFrequency,
            &TAi8ChannelTexts::ResponseTime,
            &TAi8ChannelTexts::UserPolynomial,
            &TAi8ChannelTexts::Result,
            &TAi8ChannelTexts::Start,
            &TAi8ChannelTexts::ChannelSettings,
            &TAi8ChannelTexts::Close,
            &TAi8ChannelTexts::Module,
            &TAi8ChannelTexts::Channel,
            &TAi8ChannelTexts::Stop,
            &TAi8ChannelTexts::Code,
            &TAi8ChannelTexts::GeneratorOnlyInEmulation,
            &TAi8ChannelTexts::LedLimits,
            &TAi8ChannelTexts::PolynomialOnOff,
            &TAi8ChannelTexts::SelectRange,
            &TAi8ChannelTexts::Min,
            &TAi8ChannelTexts::Max,
            &TAi8ChannelTexts::Apply,
            &TAi8ChannelTexts::Cancel,
            &TAi8ChannelTexts::ADCFrequency,
            &TAi8ChannelTexts::FilterFrequencyRange,
            &TAi8ChannelTexts::ResponceTimeMs,
            &TAi8ChannelTexts::FilterOff,
            &TAi8ChannelTexts::InvalidMinimum,
            &TAi8ChannelTexts::InvalidMaximum,
            &TAi8ChannelTexts::MaximumBelowMinimum,
            &TAi8ChannelTexts::UserPolynomialTitle,
            &TAi8ChannelTexts::CalibrationOfPolynomial,
            &TAi8ChannelTexts::PolynomialMustBeOff,
            &TAi8ChannelTexts::DataReadingError,
            &TAi8ChannelTexts::IncorrectRawPoints,
            &TAi8ChannelTexts::IncorrectCoefficient,
            &TAi8ChannelTexts::Read,
        };
    }
};

using TAi8ChannelLanguage = TLanguageTable<TAi8ChannelTexts>;
using TAi8ChannelLanguageLocalization = TLanguageLocalization<TAi8ChannelTexts>;

// The six tables as written; an empty text is the English one.
const TAi8ChannelLanguageLocalization::TData& Ai8ChannelLanguageData();
// The unit's set, following AppLanguage().
TAi8ChannelLanguageLocalization& Ai8ChannelLanguage();

}  // namespace zevo
