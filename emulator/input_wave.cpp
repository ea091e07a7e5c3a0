#include "emulator/input_wave.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace zevo {

namespace {

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// A finite number that a single can hold; from_chars ignores the locale, so '.' is the point.
bool Number(std::string_view text, double& value)
{
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(value) &&
           std::fabs(value) <= std::numeric_limits<float>::max();
}

}  // namespace

std::optional<TInputWave> TInputWave::Parse(std::string_view text, std::string& error)
{
    TInputWave wave;
    if (text == "closed" || text == "open" || text == "break") {
        wave.FDiscrete = true;
        wave.FA = text == "closed" ? ContactClosed : text == "open" ? ContactOpen : ContactBreak;
        return wave;
    }
    const std::vector<std::string_view> parts = Split(text, ':');
    const std::string_view shape = parts.front();
    size_t wanted = 0;
    size_t optional = 0;
    if (shape == "const") {
        wave.FShape = TShape::Constant;
        wanted = 1;
    } else if (shape == "sine") {
        wave.FShape = TShape::Sine;
        wanted = 2;
        optional = 1;
    } else if (shape == "ramp") {
        wave.FShape = TShape::Ramp;
        wanted = 3;
    } else {
        error = "unknown input '" + std::string(text) +
                "': use const:V, sine:AMPLITUDE:PERIOD_S[:OFFSET], ramp:FROM:TO:PERIOD_S, closed, open or break";
        return std::nullopt;
    }
    const size_t given = parts.size() - 1;
    if (given < wanted || given > wanted + optional) {
        static const char* const forms[] = {"const:V", "sine:AMPLITUDE:PERIOD_S[:OFFSET]", "ramp:FROM:TO:PERIOD_S"};
        error = "input '" + std::string(text) + "' has the wrong number of fields: the form is " +
                forms[static_cast<int>(wave.FShape)];
        return std::nullopt;
    }
    double values[3] = {0, 0, 0};
    for (size_t i = 0; i < given; ++i) {
        if (!Number(parts[i + 1], values[i])) {
            error = "input '" + std::string(text) + "': '" + std::string(parts[i + 1]) +
                    "' is not a number (use '.' as the decimal point)";
            return std::nullopt;
        }
    }
    switch (wave.FShape) {
        case TShape::Constant: wave.FA = values[0]; break;
        case TShape::Sine:
            wave.FA = values[0];
            wave.FPeriod = values[1];
            wave.FB = values[2];
            break;
        case TShape::Ramp:
            wave.FA = values[0];
            wave.FB = values[1];
            wave.FPeriod = values[2];
            break;
    }
    if (wave.FShape != TShape::Constant && !(wave.FPeriod > 0)) {
        error = "input '" + std::string(text) + "': the period must be above 0 seconds";
        return std::nullopt;
    }
    return wave;
}

TInputWave TInputWave::Constant(double value)
{
    TInputWave wave;
    wave.FShape = TShape::Constant;
    wave.FA = value;
    return wave;
}

TInputWave TInputWave::Sine(double amplitude, double periodSeconds, double offset)
{
    TInputWave wave;
    wave.FShape = TShape::Sine;
    wave.FA = amplitude;
    wave.FB = offset;
    wave.FPeriod = periodSeconds > 0 ? periodSeconds : 1;
    return wave;
}

TInputWave TInputWave::Ramp(double from, double to, double periodSeconds)
{
    TInputWave wave;
    wave.FShape = TShape::Ramp;
    wave.FA = from;
    wave.FB = to;
    wave.FPeriod = periodSeconds > 0 ? periodSeconds : 1;
    return wave;
}

float TInputWave::ValueAt(double seconds) const
{
    double value = FA;
    if (!FDiscrete) {
        switch (FShape) {
            case TShape::Constant: break;
            case TShape::Sine: value = FB + FA * std::sin(2 * std::numbers::pi * seconds / FPeriod); break;
            case TShape::Ramp: {
                double phase = std::fmod(seconds, FPeriod) / FPeriod;
                if (phase < 0) phase += 1;
                value = FA + (FB - FA) * phase;
                break;
            }
        }
    }
    // Offset plus amplitude may pass what a single holds.
    const double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -limit, limit));
}

}  // namespace zevo
