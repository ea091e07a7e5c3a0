#include "helper/date_time.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace zevo {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil calendar algorithms).
constexpr std::int64_t DaysFromCivil(std::int64_t year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

constexpr std::int64_t kEpoch = DaysFromCivil(1899, 12, 30);
constexpr std::int64_t kFirstDay = DaysFromCivil(1, 1, 1) - kEpoch;
constexpr std::int64_t kLastDay = DaysFromCivil(9999, 12, 31) - kEpoch;

void CivilFromDays(std::int64_t days, TDateTimeParts& parts)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    parts.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    parts.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    parts.year = static_cast<int>(yearOfEra + era * 400 + (parts.month <= 2 ? 1 : 0));
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month)
{
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Whole days since 1899-12-30 (negative before it) and milliseconds into that day.
struct TDayAndTime {
    std::int64_t day;
    std::int64_t ms;
};

std::optional<TDayAndTime> TrySplit(TDateTime value) noexcept
{
    // The bound keeps llround inside int64 (|value| x 86.4e6 stays far below 2^63).
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(kLastDay + 1))
        return std::nullopt;
    const std::int64_t total = std::llround(value * static_cast<double>(kMsPerDay));
    const TDayAndTime result{total / kMsPerDay, total < 0 ? -total % kMsPerDay : total % kMsPerDay};
    if (result.day < kFirstDay || result.day > kLastDay)
        return std::nullopt;
    return result;
}

TDayAndTime Split(TDateTime value)
{
    const std::optional<TDayAndTime> result = TrySplit(value);
    if (!result)
        throw std::out_of_range("date-time value out of range");
    return *result;
}

void AppendNumber(std::string& out, int value, int width)
{
    char buffer[16];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    const auto length = static_cast<int>(end - buffer);
    if (length < width)
        out.append(static_cast<std::size_t>(width - length), '0');
    out.append(buffer, end);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsLetter(char c) { return Lower(c) >= 'a' && Lower(c) <= 'z'; }

}  // namespace

TDateTime EncodeDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        throw std::invalid_argument("invalid date");
    return static_cast<TDateTime>(DaysFromCivil(year, month, day) - kEpoch);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        throw std::invalid_argument("invalid time");
    const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    const TDateTime date = EncodeDate(year, month, day);
    const TDateTime time = EncodeTime(hour, minute, second, millisecond);
    return date < 0 ? date - time : date + time;
}

TDateTimeParts DecodeDateTime(TDateTime value)
{
    const TDayAndTime split = Split(value);
    TDateTimeParts parts;
    CivilFromDays(split.day + kEpoch, parts);
    parts.millisecond = static_cast<int>(split.ms % 1000);
    parts.second = static_cast<int>(split.ms / 1000 % 60);
    parts.minute = static_cast<int>(split.ms / 60'000 % 60);
    parts.hour = static_cast<int>(split.ms / 3'600'000);
    return parts;
}

bool IsValidDateTime(TDateTime value) noexcept { return TrySplit(value).has_value(); }

int DayOfWeek(TDateTime value)
{
    // 1899-12-30 was a Saturday.
    const std::int64_t day = Split(value).day;
    return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value)
{
    if (pattern.empty())
        pattern = "yyyy-mm-dd hh:nn:ss";
    const TDateTimeParts parts = DecodeDateTime(value);
    std::string out;
    char previousLetter = 0;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'' || c == '"') {
            const std::size_t close = pattern.find(c, i + 1);
            const std::size_t stop = close == std::string_view::npos ? pattern.size() : close;
            out.append(pattern.substr(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        if (!IsLetter(c)) {
            out += c;
            ++i;
            continue;
        }
        char letter = Lower(c);
        std::size_t count = 1;
        while (i + count < pattern.size() && Lower(pattern[i + count]) == letter)
            ++count;
        if (letter == 'm' && previousLetter == 'h')
            letter = 'n';
        const int width = count >= 2 ? 2 : 0;
        switch (letter) {
        case 'y':
            if (count <= 2)
                AppendNumber(out, parts.year % 100, 2);
            else
                AppendNumber(out, parts.year, 4);
            break;
        case 'm': AppendNumber(out, parts.month, width); break;
        case 'd': AppendNumber(out, parts.day, width); break;
        case 'h': AppendNumber(out, parts.hour, width); break;
        case 'n': AppendNumber(out, parts.minute, width); break;
        case 's': AppendNumber(out, parts.second, width); break;
        case 'z': AppendNumber(out, parts.millisecond, count >= 3 ? 3 : 0); break;
        default: out.append(pattern.substr(i, count)); break;
        }
        previousLetter = letter;
        i += count;
    }
    return out;
}

}  // namespace zevo
