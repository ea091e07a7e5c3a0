#include "helper/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <type_traits>

#include "helper/helper.h"

namespace zevo {
namespace {

// A finite value as decimal digits: magnitude = 0.digits * 10^point. Zero has no digits.
struct TDecimal {
    bool negative = false;
    std::string digits;
    int point = 0;
};

// Reads the scientific form written by std::to_chars ("-1.2345e+02", "1e-07").
TDecimal FromScientific(std::string_view text)
{
    TDecimal result;
    if (!text.empty() && text.front() == '-') {
        result.negative = true;
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    for (char c : text.substr(0, e))
        if (c != '.')
            result.digits += c;
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+')
        exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    result.point = exponent + 1;
    while (!result.digits.empty() && result.digits.back() == '0')
        result.digits.pop_back();
    return result;
}

TDecimal ToDecimal(double value)
{
    char buffer[64];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
    return FromScientific(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

TDecimal ToDecimal(float value)
{
    char buffer[64];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    return FromScientific(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

bool IsPlaceholder(char c) { return c == '0' || c == '#'; }

struct TPicture {
    bool hasDigits = false;
    std::string_view prefix;
    std::string_view suffix;
    int integerPlaceholders = 0;
    int minIntegerDigits = 0;
    int fractionPlaceholders = 0;
    int minFractionDigits = 0;
};

TPicture ParsePicture(std::string_view pattern)
{
    TPicture picture;
    const std::string_view section = pattern.substr(0, pattern.find(';'));
    const std::size_t first = section.find_first_of("0#");
    if (first == std::string_view::npos)
        return picture;
    picture.hasDigits = true;
    const std::size_t last = section.find_last_of("0#");
    const std::size_t point = section.find('.');
    const std::size_t begin = std::min(first, point);
    const std::size_t end = point == std::string_view::npos ? last + 1 : std::max(last, point) + 1;
    picture.prefix = section.substr(0, begin);
    picture.suffix = section.substr(end);

    bool requiredSeen = false;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = section[i];
        if (!IsPlaceholder(c))
            continue;
        if (point == std::string_view::npos || i < point) {
            ++picture.integerPlaceholders;
            requiredSeen = requiredSeen || c == '0';
            if (requiredSeen)
                ++picture.minIntegerDigits;
        } else {
            ++picture.fractionPlaceholders;
            if (c == '0')
                picture.minFractionDigits = picture.fractionPlaceholders;
        }
    }
    return picture;
}

std::string FormatDecimal(const TPicture& picture, const TDecimal& value)
{
    const int decimals = picture.fractionPlaceholders;
    // The digit standing for 10^power.
    auto digitAt = [&value](int power) {
        const int index = value.point - 1 - power;
        return index >= 0 && index < static_cast<int>(value.digits.size())
                   ? value.digits[static_cast<std::size_t>(index)]
                   : '0';
    };
    const int highPower = std::max(value.point, 1) - 1;
    std::string text;
    for (int power = highPower; power >= -decimals; --power)
        text += digitAt(power);
    if (digitAt(-decimals - 1) >= '5') {
        std::size_t i = text.size();
        while (i > 0 && text[i - 1] == '9')
            text[--i] = '0';
        if (i == 0)
            text.insert(text.begin(), '1');
        else
            ++text[i - 1];
    }
    const bool isZero = text.find_first_not_of('0') == std::string::npos;

    std::string integerPart = text.substr(0, text.size() - static_cast<std::size_t>(decimals));
    std::string fraction = text.substr(integerPart.size());
    const auto minInteger = static_cast<std::size_t>(picture.minIntegerDigits);
    std::size_t leadingZeros = 0;
    while (leadingZeros < integerPart.size() && integerPart[leadingZeros] == '0' &&
           integerPart.size() - leadingZeros > minInteger)
        ++leadingZeros;
    integerPart.erase(0, leadingZeros);
    if (integerPart.size() < minInteger)
        integerPart.insert(0, minInteger - integerPart.size(), '0');
    const auto minFraction = static_cast<std::size_t>(picture.minFractionDigits);
    while (fraction.size() > minFraction && fraction.back() == '0')
        fraction.pop_back();
    if (integerPart.empty() && fraction.empty())
        integerPart.assign(1, '0');  // not = "0": g++ 12 -O2 raises a false -Wrestrict on it

    std::string result;
    if (value.negative && !isZero)
        result += '-';
    result += picture.prefix;
    result += integerPart;
    if (!fraction.empty()) {
        result += '.';
        result += fraction;
    }
    result += picture.suffix;
    return result;
}

template <typename Float>
std::string GeneralText(Float value)
{
    if (value == 0)
        return "0";
    char buffer[64];
    char* end = nullptr;
    if constexpr (std::is_same_v<Float, float>)
        end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general).ptr;
    else
        end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15).ptr;
    return std::string(buffer, end);
}

template <typename Float>
std::string Format(std::string_view pattern, Float value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    const TPicture picture = ParsePicture(pattern);
    if (!picture.hasDigits)
        return GeneralText(value);
    return FormatDecimal(picture, ToDecimal(value));
}

std::string ShortText(std::string text)
{
    if (text.find('.') == std::string::npos)
        return text;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// What a picture can show: "###0.000" reaches from 0.001 to 9999.999. A bound too fine or too
// large for a double leaves that side open.
std::optional<double> Clamped(std::string_view pattern, double x)
{
    const TPicture picture = ParsePicture(pattern);
    if (!picture.hasDigits)
        return std::nullopt;
    const auto integers = static_cast<std::size_t>(picture.integerPlaceholders);
    const auto fractions = static_cast<std::size_t>(picture.fractionPlaceholders);
    std::string smallestText(integers, '0');
    std::string largestText(integers, '9');
    if (fractions > 0) {
        smallestText += '.' + std::string(fractions, '0');
        largestText += '.' + std::string(fractions, '9');
    }
    smallestText.back() = '1';
    double smallest = 0;
    double largest = HUGE_VAL;
    std::from_chars(smallestText.data(), smallestText.data() + smallestText.size(), smallest);
    std::from_chars(largestText.data(), largestText.data() + largestText.size(), largest);
    if (x < smallest)
        return 0.0;
    if (x > largest)
        return largest;
    return std::nullopt;
}

double ShortestAsDouble(float value)
{
    char buffer[64];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    double result = value;
    std::from_chars(buffer, end, result);
    return result;
}

}  // namespace

std::string FormatFloat(std::string_view pattern, double value) { return Format(pattern, value); }
std::string FormatFloat(std::string_view pattern, float value) { return Format(pattern, value); }

std::string FloatToValueText(std::string_view pattern, float value)
{
    return std::isnan(value) ? "0" : FloatToShortText(pattern, value);
}

std::string FloatToText(std::string_view pattern, double x) { return Format(pattern, x); }
std::string FloatToText(std::string_view pattern, float x) { return Format(pattern, x); }

std::string FloatToShortText(std::string_view pattern, double x)
{
    return x == 0 ? "0" : ShortText(Format(pattern, x));
}

std::string FloatToShortText(std::string_view pattern, float x)
{
    return x == 0 ? "0" : ShortText(Format(pattern, x));
}

std::string FloatToPatternText(std::string_view pattern, double x)
{
    const std::optional<double> clamped = Clamped(pattern, x);
    return clamped ? Format(pattern, *clamped) : Format(pattern, x);
}

std::string FloatToPatternText(std::string_view pattern, float x)
{
    const std::optional<double> clamped = Clamped(pattern, ShortestAsDouble(x));
    return clamped ? Format(pattern, *clamped) : Format(pattern, x);
}

}  // namespace zevo
