#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "helper/date_time.h"
#include "helper/helper.h"
#include "helper/number_format.h"

namespace zevo {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- pictures

struct TPictureCase {
    const char* pattern;
    double value;
    const char* expected;
};

TEST(FormatFloat, DoublePictures)
{
    const TPictureCase cases[] = {
        // Pictures used by the modules' windows.
        {"###############0.000000000", 123.456, "123.456000000"},
        {"#0.00000000000000", 1.0 / 3, "0.33333333333333"},
        {"0.00000", -12.5, "-12.50000"},
        {"00.0000", 3.14159, "03.1416"},
        {"000.000", 1234.5, "1234.500"},
        {"0000.00", 12.3456, "0012.35"},
        {"0.00", 0.004, "0.00"},
        {"###0.000", 0.5, "0.500"},
        // Rounding is half away from zero on the 15-digit decimal value.
        {"0.00", 2.675, "2.68"},
        {"0.00", 1.005, "1.01"},
        {"0.00", 0.125, "0.13"},
        {"0.00", -0.125, "-0.13"},
        {"0.00", 9.995, "10.00"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", 999.5, "1000"},
        // No "-0".
        {"0.00", -0.001, "0.00"},
        {"0.00", -0.0, "0.00"},
        {"0", -0.4, "0"},
        // Optional digits.
        {"0.0#", 1.5, "1.5"},
        {"0.0#", 1.0, "1.0"},
        {"0.0#", 1.234, "1.23"},
        {"#0.##", 12.0, "12"},
        {"#.##", 0.5, ".5"},
        {"#", 0.0, "0"},
        {"#0#", 5.0, "05"},
        // Far ends of the scale.
        {"0.00", 1e20, "100000000000000000000.00"},
        {"0.00", 1e-20, "0.00"},
        {"0.000", 123456789012345678.0, "123456789012346000.000"},
        // Odd pictures.
        {"", 12.5, "12.5"},
        {"", 1.0 / 3, "0.333333333333333"},
        {"", -0.0, "0"},
        {"abc", 2.0, "2"},
        {"0.00 V", 1.5, "1.50 V"},
        {"~0.0", 1.25, "~1.3"},
        {"#,##0.00", 1234.5, "1234.50"},
        {"0.00;(0.00)", -1.5, "-1.50"},
        {"0.", 7.6, "8"},
        {"0.00", kNan, "NAN"},
        {"0.00", kInf, "INF"},
        {"0.00", -kInf, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected) << c.pattern << " " << c.value;
}

TEST(FormatFloat, FloatsUseTheirShortestDigits)
{
    EXPECT_EQ(FormatFloat("#0.00000000000000", 0.1f), "0.10000000000000");
    EXPECT_EQ(FormatFloat("0.00", 2.675f), "2.68");
    EXPECT_EQ(FormatFloat("0.000", 123456.79f), "123456.790");
    EXPECT_EQ(FormatFloat("", 0.1f), "0.1");
}

TEST(FloatToValueText, StripsTheChannelPicture)
{
    const char* picture = "#0.00000000000000";
    const struct {
        float value;
        const char* expected;
    } cases[] = {
        {12.5f, "12.5"}, {100.0f, "100"}, {-0.25f, "-0.25"}, {0.1f, "0.1"}, {1e-7f, "0.0000001"},
        {123456.79f, "123456.79"}, {0.0f, "0"}, {-0.0f, "0"}, {1e-15f, "0"}, {-1e-15f, "0"},
        {std::numeric_limits<float>::quiet_NaN(), "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToValueText(picture, c.value), c.expected) << c.value;
}

TEST(FloatToText, ShortAndClampedForms)
{
    EXPECT_EQ(FloatToText("0.000", 1.5), "1.500");
    EXPECT_EQ(FloatToText("0.000", 1.5f), "1.500");

    const TPictureCase shortCases[] = {
        {"0.000", 1.5, "1.5"}, {"0.000", 2.0, "2"},     {"0.000", 0.0, "0"},
        {"0.00", 0.001, "0"},  {"0.00", -0.001, "0"},   {"0", 100.0, "100"},
        {"0.00", kNan, "NAN"}, {"0.0", 10.04, "10"},
    };
    for (const auto& c : shortCases)
        EXPECT_EQ(FloatToShortText(c.pattern, c.value), c.expected) << c.pattern << " " << c.value;
    EXPECT_EQ(FloatToShortText("0.00000", 0.1f), "0.1");

    const TPictureCase patternCases[] = {
        {"0.00", 0.005, "0.00"},  // below the step: 0, not rounded up to 0.01
        {"0.00", 0.01, "0.01"},
        {"0.00", -5.0, "0.00"},
        {"0.00", 9.99, "9.99"},
        {"0.00", 123.456, "9.99"},
        {"###0.000", 12345.0, "9999.999"},
        {"###0.000", 12.3456, "12.346"},
        {"#.##", 0.004, "0"},
        {"00", 250.0, "99"},
        {"", 12345.0, "12345"},
        {"0.00", kNan, "NAN"},
        {"0.00", kInf, "9.99"},
    };
    for (const auto& c : patternCases)
        EXPECT_EQ(FloatToPatternText(c.pattern, c.value), c.expected) << c.pattern << " " << c.value;
    // 0.01f lies just below 0.01 in binary; it must still count as one step.
    EXPECT_EQ(FloatToPatternText("0.00", 0.01f), "0.01");
    EXPECT_EQ(FloatToPatternText("0.0", 123.0f), "9.9");
}

// ---------------------------------------------------------------- text and bits

TEST(Helper, DecimalSeparatorIsFixed) { EXPECT_EQ(DecimalSeparator(), '.'); }

TEST(Helper, ReplaceAll)
{
    const struct {
        const char *text, *oldText, *newText, *expected;
    } cases[] = {
        {"a.b.c", ".", ",", "a,b,c"}, {"aaa", "aa", "b", "ba"},          {"abab", "ab", "abab", "abababab"},
        {"abc", "", "x", "abc"},      {"abc", "b", "b", "abc"},          {"abc", "c", "", "ab"},
        {"", "a", "b", ""},           {"abc", "abcd", "x", "abc"},       {"xx", "x", "yx", "yxyx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.oldText, c.newText), c.expected) << c.text << " " << c.oldText;
}

TEST(Helper, TextToFloat)
{
    const struct {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"12.5", 12.5},   {"-0.25", -0.25},     {"1e3", 1000.0},       {" 12", 12.0},   {"12 ", 12.0},
        {"\t+7.5\r\n", 7.5}, {".5", 0.5},       {"-1.5E-2", -0.015},   {"0", 0.0},
        {"abc", {}},      {"", {}},             {"   ", {}},           {"1.2.3", {}},   {"1,5", {}},
        {"12abc", {}},    {"1 2", {}},          {"+-1", {}},           {"++1", {}},     {"0x10", {}},
        {"nan", {}},      {"inf", {}},          {"1e400", {}},         {"1e", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToFloat(c.text), c.expected.value_or(0.0)) << '"' << c.text << '"';
        if (c.expected)
            EXPECT_EQ(TextToFloatStrict(c.text), *c.expected) << '"' << c.text << '"';
        else
            EXPECT_THROW((void)TextToFloatStrict(c.text), std::invalid_argument) << '"' << c.text << '"';
    }
}

TEST(Helper, IntToBin)
{
    EXPECT_EQ(IntToBin(5, 4), "0101");
    EXPECT_EQ(IntToBin(5, 2), "01");
    EXPECT_EQ(IntToBin(6, 1), "0");
    EXPECT_EQ(IntToBin(0x80000001U, 32), "10000000000000000000000000000001");
    EXPECT_EQ(IntToBin(0xFFFFFFFFU, 32), std::string(32, '1'));
    for (int bits : {0, -1, 33})
        EXPECT_EQ(IntToBin(1, bits), "") << bits;
}

TEST(Helper, BitOperations)
{
    const struct {
        std::uint32_t word, mask;
        bool test;
        std::uint32_t set, clear, toggle;
    } cases[] = {
        {0b1010, 0b0010, true, 0b1010, 0b1000, 0b1000},
        {0b1010, 0b0101, false, 0b1111, 0b1010, 0b1111},
        {0b1010, 0b0110, true, 0b1110, 0b1000, 0b1000},  // one mask bit set is enough to clear all
        {0b1010, 0, false, 0b1010, 0b1010, 0b1010},
        {0x7FFFFFFF, 0x80000000, false, 0xFFFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BitTest(c.word, c.mask), c.test) << c.word << " " << c.mask;
        EXPECT_EQ(BitSet(c.word, c.mask), c.set) << c.word << " " << c.mask;
        EXPECT_EQ(BitClear(c.word, c.mask), c.clear) << c.word << " " << c.mask;
        EXPECT_EQ(BitToggle(c.word, c.mask), c.toggle) << c.word << " " << c.mask;
    }
}

TEST(Helper, WordAndSingle)
{
    const struct {
        std::uint32_t word;
        float value;
    } cases[] = {{0x3F800000, 1.0f}, {0xC0490FDB, -3.14159274f}, {0x00000000, 0.0f}, {0x80000000, -0.0f},
                 {0x00000001, std::numeric_limits<float>::denorm_min()}, {0x7F800000, std::numeric_limits<float>::infinity()}};
    for (const auto& c : cases) {
        EXPECT_EQ(WordToSingle(c.word), c.value) << std::hex << c.word;
        EXPECT_EQ(SingleToWord(c.value), c.word) << std::hex << c.word;
    }
    EXPECT_TRUE(std::isnan(WordToSingle(0x7FC00000)));
    EXPECT_EQ(SingleToWord(WordToSingle(0x7FC00001)), 0x7FC00001U);
}

TEST(Helper, IntegerTexts)
{
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-5), "-5");
    EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(IntToStr(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(IntToStr(std::uint8_t{200}), "200");

    EXPECT_EQ(IntToHex(255U, 4), "00FF");
    EXPECT_EQ(IntToHex(0xABCDEFU, 2), "ABCDEF");
    EXPECT_EQ(IntToHex(0U, 0), "0");
    EXPECT_EQ(IntToHex(-1, 4), "FFFFFFFF");
    EXPECT_EQ(IntToHex(std::int16_t{-2}, 0), "FFFE");
    EXPECT_EQ(IntToHex(std::int64_t{-1}, 1), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(IntToHex(std::uint8_t{0xC8}, 2), "C8");
}

TEST(Helper, StrToIntDef)
{
    constexpr std::int32_t def = -777;
    const struct {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"42", 42},          {" -17 ", -17},       {"+5", 5},          {"0x1F", 31},           {"0X1f", 31},
        {"$FF", 255},        {"-$10", -16},        {"$FFFFFFFF", -1},  {"0x80000000", INT32_MIN},
        {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
        {"2147483648", def}, {"-2147483649", def}, {"$100000000", def}, {"12a", def},  {"", def},
        {"0x", def},         {"$", def},           {"1.5", def},       {"- 5", def},          {"--5", def},
        {"0x-5", def},       {"-", def},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToIntDef(c.text, def), c.expected) << '"' << c.text << '"';

    EXPECT_EQ(StrToInt64Def("-9223372036854775808", 0), INT64_MIN);
    EXPECT_EQ(StrToInt64Def("9223372036854775807", 0), INT64_MAX);
    EXPECT_EQ(StrToInt64Def("9223372036854775808", 3), 3);
    EXPECT_EQ(StrToInt64Def("4294967295", 0), 4294967295LL);
    EXPECT_EQ(StrToInt64Def("0xFFFFFFFFFFFFFFFF", 0), -1);
}

// ---------------------------------------------------------------- date-time

TEST(DateTime, EncodeDate)
{
    const struct {
        int year, month, day;
        double expected;
    } cases[] = {
        {1899, 12, 30, 0},      {1899, 12, 29, -1},     {1900, 1, 1, 2},  {1900, 3, 1, 61},
        {2000, 1, 1, 36526},    {2024, 2, 29, 45351},   {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.expected) << c.year << "-" << c.month << "-" << c.day;

    const int invalid[][3] = {{2023, 2, 29}, {1900, 2, 29}, {2024, 4, 31}, {2024, 13, 1},
                              {2024, 0, 1},  {2024, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
    for (const auto& d : invalid)
        EXPECT_THROW((void)EncodeDate(d[0], d[1], d[2]), std::invalid_argument) << d[0] << "-" << d[1] << "-" << d[2];
}

TEST(DateTime, EncodeTime)
{
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_DOUBLE_EQ(EncodeTime(23, 59, 59, 999), 86'399'999.0 / 86'400'000.0);
    const int invalid[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, 0, 0, -1}};
    for (const auto& t : invalid)
        EXPECT_THROW((void)EncodeTime(t[0], t[1], t[2], t[3]), std::invalid_argument) << t[0] << ":" << t[1];
    // Before 1899-12-30 the time still counts forward from midnight.
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    EXPECT_EQ(EncodeDateTime(1899, 12, 30, 6, 0, 0, 0), 0.25);
}

TEST(DateTime, DecodeRoundsToTheNearestMillisecond)
{
    const struct {
        double value;
        TDateTimeParts expected;
    } cases[] = {
        {0.0, {1899, 12, 30, 0, 0, 0, 0}},
        {0.5, {1899, 12, 30, 12, 0, 0, 0}},
        {-1.25, {1899, 12, 29, 6, 0, 0, 0}},
        {-0.5, {1899, 12, 30, 12, 0, 0, 0}},
        {45351.0 + 0.9999999999, {2024, 3, 1, 0, 0, 0, 0}},
        {45351.0 + 1.0 / 3, {2024, 2, 29, 8, 0, 0, 0}},
        {36526.0 + 1.0 / 86'400'000 * 0.6, {2000, 1, 1, 0, 0, 0, 1}},
        {-693593.0, {1, 1, 1, 0, 0, 0, 0}},
        {2958465.0 + 86'399'999.0 / 86'400'000.0, {9999, 12, 31, 23, 59, 59, 999}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeDateTime(c.value), c.expected) << c.value;
        EXPECT_TRUE(IsValidDateTime(c.value)) << c.value;
    }

    // The check says beforehand exactly what the decoder would refuse.
    for (double bad : {kNan, kInf, -kInf, 2958466.0, -693594.0, 1e300, -1e7, -1e300}) {
        EXPECT_THROW((void)DecodeDateTime(bad), std::out_of_range) << bad;
        EXPECT_FALSE(IsValidDateTime(bad)) << bad;
    }
}

TEST(DateTime, EveryEncodedTimeDecodesToItself)
{
    for (const int year : {1899, 2024}) {
        for (std::int64_t ms = 0; ms < 86'400'000; ms += 7919) {
            const TDateTimeParts parts{year, 12, 29, static_cast<int>(ms / 3'600'000), static_cast<int>(ms / 60'000 % 60),
                                       static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000)};
            const TDateTime value = EncodeDateTime(parts.year, parts.month, parts.day, parts.hour, parts.minute,
                                                   parts.second, parts.millisecond);
            ASSERT_EQ(DecodeDateTime(value), parts) << year << " " << ms;
        }
    }
}

TEST(DateTime, DayOfWeek)
{
    const struct {
        double value;
        int expected;
    } cases[] = {
        {0.0, 7}, {1.0, 1}, {-1.0, 6}, {-1.25, 6}, {45351.0, 5}, {45351.9999999999, 6}, {-693593.0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DayOfWeek(c.value), c.expected) << c.value;
}

TEST(DateTime, FormatDateTime)
{
    const TDateTime value = EncodeDateTime(2024, 3, 5, 7, 8, 9, 45);
    const struct {
        const char *pattern, *expected;
    } cases[] = {
        {"yyyy-mm-dd hh:nn:ss", "2024-03-05 07:08:09"},
        {"dd.mm.yyyy", "05.03.2024"},
        {"hh:nn:ss.zzz", "07:08:09.045"},
        {"hh:nn:ss", "07:08:09"},
        {"d.m.yy h:n:s.z", "5.3.24 7:8:9.45"},
        {"HH:NN YYYY", "07:08 2024"},
        {"hh:mm", "07:08"},
        {"mm/dd", "03/05"},
        {"yyyy-mm-ddThh:nn", "2024-03-05T07:08"},
        {"yyyy'y'mm", "2024y03"},
        {"\"at hh\" hh", "at hh 07"},
        {"'open", "open"},
        {"", "2024-03-05 07:08:09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.pattern, value), c.expected) << c.pattern;
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", EncodeDate(2024, 1, 31) + 0.99999999999), "2024-02-01 00:00:00.000");
}

}  // namespace
}  // namespace zevo
