#pragma once
#include <string>
#include <string_view>

namespace zevo {

// Days since 1899-12-30, fraction = time of day (the same alias as platform/clock.h).
// Before 1899-12-30 the whole part counts days back and the fraction is still the time of day
// after that midnight, so -1.25 is 1899-12-29 06:00. Supported dates: 0001-01-01 .. 9999-12-31.
using TDateTime = double;

struct TDateTimeParts {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    bool operator==(const TDateTimeParts&) const = default;
};

// Throw std::invalid_argument for a field out of range (a 30 February, a minute 60, a year 0).
[[nodiscard]] TDateTime EncodeDate(int year, int month, int day);
[[nodiscard]] TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
[[nodiscard]] TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                                       int millisecond);

// Rounds to the nearest millisecond first, so 0.5 is 12:00:00.000 and a value a hair before
// midnight is the next day's 00:00:00.000. Throws std::out_of_range for NaN, infinities and
// values outside the supported dates.
[[nodiscard]] TDateTimeParts DecodeDateTime(TDateTime value);

// False for what DecodeDateTime refuses: NaN, infinities and values outside the supported dates.
// Lets a reader of stored date-times check them before they reach a formatter that throws.
[[nodiscard]] bool IsValidDateTime(TDateTime value) noexcept;

// 1 = Sunday .. 7 = Saturday.
[[nodiscard]] int DayOfWeek(TDateTime value);

// Letters (either case): yy / yyyy year, m / mm month, d / dd day, h / hh hour, n / nn minute,
// s / ss second, z (no padding) / zzz millisecond. An 'm' whose previous letter was an 'h' means
// minutes, so "hh:mm" works as well as "hh:nn". Text in '...' or "..." is copied as it stands, as
// is every other character; longer runs print their two-digit form (no month or day names, which
// would depend on a language). The empty pattern gives "yyyy-mm-dd hh:nn:ss".
[[nodiscard]] std::string FormatDateTime(std::string_view pattern, TDateTime value);

}  // namespace zevo
