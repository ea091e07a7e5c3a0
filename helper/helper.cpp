#include "helper/helper.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace zevo {
namespace {

std::string_view TrimBlanks(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<double> ParseFloat(std::string_view text)
{
    text = TrimBlanks(text);
    // from_chars takes no '+', and must not see a second sign behind it.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (error != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Parses into the width of Int; hex texts are taken as the raw bit pattern of that width.
template <typename Int>
std::optional<Int> ParseInt(std::string_view text)
{
    using Unsigned = std::make_unsigned_t<Int>;
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.starts_with('$')) {
        base = 16;
        text.remove_prefix(1);
    }
    Unsigned magnitude = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, magnitude, base);
    if (text.empty() || error != std::errc() || ptr != end)
        return std::nullopt;
    if (base == 10) {
        const auto limit = static_cast<Unsigned>(std::numeric_limits<Int>::max()) + (negative ? 1U : 0U);
        if (magnitude > limit)
            return std::nullopt;
    }
    // Unsigned arithmetic wraps where the signed minimum cannot be negated.
    const Unsigned bits = negative ? static_cast<Unsigned>(Unsigned{0} - magnitude) : magnitude;
    return static_cast<Int>(bits);
}

}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText)
{
    if (oldText.empty() || oldText == newText)
        return std::string(text);
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = text.find(oldText); at != std::string_view::npos; at = text.find(oldText, from)) {
        result.append(text, from, at - from);
        result.append(newText);
        from = at + oldText.size();
    }
    result.append(text, from);
    return result;
}

double TextToFloat(std::string_view text) noexcept { return ParseFloat(text).value_or(0.0); }

double TextToFloatStrict(std::string_view text)
{
    if (const std::optional<double> value = ParseFloat(text))
        return *value;
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid floating point value");
}

std::string IntToBin(std::uint32_t value, int bits)
{
    if (bits < 1 || bits > 32)
        return {};
    std::string text(static_cast<std::size_t>(bits), '0');
    for (int bit = 0; bit < bits; ++bit)
        if ((value >> bit) & 1U)
            text[static_cast<std::size_t>(bits - 1 - bit)] = '1';
    return text;
}

std::string IntToHex(std::uint64_t value, int digits)
{
    char buffer[16];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
    std::string text(buffer, end);
    for (char& c : text)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    if (digits > static_cast<int>(text.size()))
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    return text;
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t def) noexcept
{
    return ParseInt<std::int32_t>(text).value_or(def);
}

std::int64_t StrToInt64Def(std::string_view text, std::int64_t def) noexcept
{
    return ParseInt<std::int64_t>(text).value_or(def);
}

}  // namespace zevo
