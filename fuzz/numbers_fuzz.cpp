// The texts a user types or a file carries that become numbers: integers and floats (helper), the
// machine-time entry of the service dialog and of `zevo clock --set`, the profile numbers, and the
// time stamps of traffic recordings. Every input is tried as each of them; its first bytes also serve
// as a double and a float for the number pictures. Besides crashes it stops where a promise breaks:
// - a text that parses, printed back the way the tool prints that kind of number, parses to the
//   same value (integers also in hex, which wraps into the sign; floats at their shortest digits and
//   in scientific form; time stamps to the very same text; machine times of fewer than 256 days);
// - the loose machine-time reading agrees with the exact one wherever the exact one accepts;
// - a number picture prints a text that reads back within half its last digit.

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "devices/brevis_module.h"
#include "fuzz/fuzz_support.h"
#include "helper/helper.h"
#include "helper/number_format.h"
#include "registry/device_profiles.h"
#include "registry/device_settings.h"
#include "registry/traffic_serializer.h"

namespace {

std::optional<double> Strict(std::string_view text)
{
    try {
        return zevo::TextToFloatStrict(text);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

void Integers(std::string_view text)
{
    const int32_t a = zevo::StrToIntDef(text, 0);
    if (a == zevo::StrToIntDef(text, 1)) {
        for (const std::string& back : {zevo::IntToStr(a), "$" + zevo::IntToHex(a, 8), "0x" + zevo::IntToHex(a, 8)}) {
            FUZZ_CHECK(zevo::StrToIntDef(back, 0) == a && zevo::StrToIntDef(back, 1) == a);
        }
        // A decimal text means the same number at either width.
        if (text.find_first_of("xX$") == std::string_view::npos) FUZZ_CHECK(zevo::StrToInt64Def(text, 0) == a);
    }
    const int64_t b = zevo::StrToInt64Def(text, 0);
    if (b == zevo::StrToInt64Def(text, 1)) {
        for (const std::string& back : {zevo::IntToStr(b), "$" + zevo::IntToHex(b, 16), "0X" + zevo::IntToHex(b, 16)}) {
            FUZZ_CHECK(zevo::StrToInt64Def(back, 0) == b && zevo::StrToInt64Def(back, 1) == b);
        }
    }
    int64_t d = 0;
    if (zevo::ParseProfileDecimal(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), d)) {
        int64_t back = 0;
        FUZZ_CHECK(zevo::ParseProfileDecimal(zevo::IntToStr(d), d, d, back) && back == d);
    }
    uint32_t h = 0;
    if (zevo::ParseProfileHex(text, 0xFFFFFFFF, h)) {
        uint32_t back = 0;
        FUZZ_CHECK(zevo::ParseProfileHex(zevo::IntToHex(h, 1), h, back) && back == h);
    }
}

void Floats(std::string_view text)
{
    const std::optional<double> x = Strict(text);
    if (!x) {
        FUZZ_CHECK(zevo::TextToFloat(text) == 0);
        return;
    }
    FUZZ_CHECK(std::isfinite(*x) && SameBits(zevo::TextToFloat(text), *x));
    for (const std::chars_format format : {std::chars_format::general, std::chars_format::scientific}) {
        char buffer[64];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *x, format);
        FUZZ_CHECK(ec == std::errc());
        const std::optional<double> back = Strict(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
        FUZZ_CHECK(back && SameBits(*back, *x));
    }
}

void MachineTime(uint32_t seconds)
{
    // The text shows days modulo 256, so only times below 256 days can come back whole.
    if (seconds >= 256u * 86400u) return;
    const std::string text = zevo::MachineTimeText(seconds);
    const std::optional<zevo::TMachineTimeEntry> back = zevo::ParseMachineTimeExact(text);
    FUZZ_CHECK(back && back->Seconds == seconds && back->Clamped.empty());
    FUZZ_CHECK(zevo::ParseMachineTime(text) == seconds);
}

void MachineTimes(std::string_view text)
{
    const uint32_t loose = zevo::ParseMachineTime(text);
    const std::optional<zevo::TMachineTimeEntry> exact = zevo::ParseMachineTimeExact(text);
    if (exact) {
        FUZZ_CHECK(exact->Seconds == loose);
        FUZZ_CHECK(exact->Clamped.size() <= 4);
        MachineTime(exact->Seconds);
    }
    MachineTime(loose);
}

void TimeStamp(std::string_view text)
{
    zevo::TDateTime value = 0;
    if (zevo::ParseTrafficTime(text, value)) FUZZ_CHECK(zevo::TrafficTimeText(value) == text);
}

// A picture's text read back lies within half its last digit of the value, plus what the digits
// the picture starts from (15 of a double, the shortest of a float) leave out.
void Picture(std::string_view picture, double value, double step, double relative)
{
    const std::string text = zevo::FormatFloat(picture, value);
    const std::optional<double> back = Strict(text);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(std::fabs(*back - value) <= step / 2 * (1 + 1e-9) + std::fabs(value) * relative);
}

void Pictures(const uint8_t* data, std::size_t size, std::string_view text)
{
    if (size < 8) return;
    double x = 0;
    std::memcpy(&x, data, sizeof x);
    float f = 0;
    std::memcpy(&f, data, sizeof f);
    // Any picture prints something, whatever the value.
    FUZZ_CHECK(!zevo::FormatFloat(text, x).empty() && !zevo::FormatFloat(text, f).empty());
    FUZZ_CHECK(!zevo::FloatToPatternText(text, x).empty() && !zevo::FloatToPatternText(text, f).empty());
    // Taken to 15 digits, a double this close to the largest one rounds past it, and the text no
    // longer reads as a double (TextToFloat gives 0); no value near it ever reaches a picture.
    if (std::isfinite(x) && std::fabs(x) < 1.797693134862315e308) Picture("0.0000000", x, 1e-7, 1e-14);
    if (std::isfinite(f)) {
        Picture("0.0000000", f, 1e-7, 1.2e-7);
        // A channel keeps a float as this text and reads it back with TextToFloat.
        const std::string kept = zevo::FloatToValueText("#0.00000000000000", f);
        FUZZ_CHECK(std::fabs(zevo::TextToFloat(kept) - f) <= 0.5e-14 * (1 + 1e-9) + std::fabs(f) * 1.2e-7);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Integers(text);
    Floats(text);
    MachineTimes(text);
    TimeStamp(text);
    Pictures(data, size, text);
    if (size >= 4) MachineTime(static_cast<uint32_t>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3]);
    return 0;
}
