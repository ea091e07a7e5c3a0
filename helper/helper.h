#pragma once
#include <bit>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace zevo {

// The texts of this system never depend on the process locale (Qt sets one for the windows), so
// the separator is fixed; the function stays for the places that build numeric texts by hand.
[[nodiscard]] constexpr char DecimalSeparator() noexcept { return '.'; }

// Left-to-right replacement without overlap; replaced text is never scanned again. An empty
// oldText, or oldText equal to newText, leaves the text unchanged.
[[nodiscard]] std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText);

// Decimal text to double, '.' as separator: optional surrounding blanks (space, tab, CR, LF), an
// optional sign, digits with an optional fraction and exponent (".5" and "1e3" are numbers).
// Anything else fails: a ',' separator, hex, "nan"/"inf", trailing characters, or a value beyond
// the range of double. TextToFloat gives 0 on failure; TextToFloatStrict throws
// std::invalid_argument so that an input dialog can tell "0" from garbage.
[[nodiscard]] double TextToFloat(std::string_view text) noexcept;
[[nodiscard]] double TextToFloatStrict(std::string_view text);

// FloatToText is FormatFloat (number_format.h). FloatToShortText then drops trailing '0' digits
// after the point and a bare point; zero gives "0". A picture without a point keeps its digits
// ("0" and 100 give "100").
[[nodiscard]] std::string FloatToText(std::string_view pattern, double x);
[[nodiscard]] std::string FloatToText(std::string_view pattern, float x);
[[nodiscard]] std::string FloatToShortText(std::string_view pattern, double x);
[[nodiscard]] std::string FloatToShortText(std::string_view pattern, float x);

// Formats x after clamping it to what the picture can show: x below the picture's smallest step
// ("0.00" -> 0.01) becomes 0, so negative values become 0 as well; x above the largest value
// ("###0.000" -> 9999.999) becomes that value. A picture without placeholders clamps nothing.
// A float is compared at its shortest decimal digits, so 0.01f is not below the step 0.01.
[[nodiscard]] std::string FloatToPatternText(std::string_view pattern, double x);
[[nodiscard]] std::string FloatToPatternText(std::string_view pattern, float x);

// bits characters '0'/'1', most significant first; empty text unless 1 <= bits <= 32.
[[nodiscard]] std::string IntToBin(std::uint32_t value, int bits);

[[nodiscard]] constexpr bool BitTest(std::uint32_t word, std::uint32_t mask) noexcept { return (word & mask) != 0; }
[[nodiscard]] constexpr std::uint32_t BitSet(std::uint32_t word, std::uint32_t mask) noexcept { return word | mask; }
[[nodiscard]] constexpr std::uint32_t BitClear(std::uint32_t word, std::uint32_t mask) noexcept { return word & ~mask; }
// Clears the mask bits if any of them is set, otherwise sets them all.
[[nodiscard]] constexpr std::uint32_t BitToggle(std::uint32_t word, std::uint32_t mask) noexcept
{
    return BitTest(word, mask) ? BitClear(word, mask) : BitSet(word, mask);
}

// The 32 bits of a register pair and the IEEE-754 single they carry.
[[nodiscard]] constexpr float WordToSingle(std::uint32_t word) noexcept { return std::bit_cast<float>(word); }
[[nodiscard]] constexpr std::uint32_t SingleToWord(float value) noexcept { return std::bit_cast<std::uint32_t>(value); }

template <std::integral T>
    requires(!std::same_as<T, bool>)
[[nodiscard]] std::string IntToStr(T value)
{
    char buffer[24];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// Uppercase hex, zero padded to at least digits characters. A negative value prints the two's
// complement of its own width: IntToHex(-1, 4) with an int gives "FFFFFFFF".
[[nodiscard]] std::string IntToHex(std::uint64_t value, int digits);
template <std::signed_integral T>
[[nodiscard]] std::string IntToHex(T value, int digits)
{
    return IntToHex(static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(value)), digits);
}

// Integer text with optional surrounding blanks and sign, decimal or hex after "0x"/"0X"/"$".
// Hex texts fill the whole width and wrap into the sign ("$FFFFFFFF" is -1 for StrToIntDef), as the
// register dumps are written; decimal texts out of range and anything malformed give def.
[[nodiscard]] std::int32_t StrToIntDef(std::string_view text, std::int32_t def) noexcept;
[[nodiscard]] std::int64_t StrToInt64Def(std::string_view text, std::int64_t def) noexcept;

}  // namespace zevo
