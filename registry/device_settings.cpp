#include "registry/device_settings.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "protocol/brevis_channel.h"

namespace zevo {

const char* const RescanBusMessage =
    "Changing system object parameters\r\nRescan the bus\r\n\r\nAfter device detecting Save parameters into flash";

namespace {

// The system object's channel, as the main window's general-purpose channel uses it.
struct TSystemObjectChannel {
    explicit TSystemObjectChannel(TTarkalModule& module, uint8_t address) : Channel(module.Clock())
    {
        module.Address = address;
        Channel.Module = &module;
        Channel.ObjectNumber = 0;
    }
    bool Read(uint16_t property, int32_t& value)
    {
        if (!Channel.ReadProperty(property, TBrevisDataType::dtInteger)) return false;
        value = Channel.GetAsInteger();
        return true;
    }
    TTarkalChannel Channel;
};

}  // namespace

bool ReadCommSettings(TTarkalModule& module, uint8_t address, TDeviceSettings& settings)
{
    TSystemObjectChannel channel(module, address);
    int32_t word = 0;
    if (!channel.Read(3, word)) return false;
    settings.Comm = DecodeCommSettings(static_cast<uint32_t>(word));
    return true;
}

void ReadSettingsExtras(TTarkalModule& module, uint8_t address, TDeviceSettings& settings)
{
    TSystemObjectChannel channel(module, address);
    int32_t value = 0;
    if (settings.ByteOrder != 8)
        settings.ByteOrder = channel.Read(160, value) && value >= 0 && value <= 7 ? static_cast<uint8_t>(value) : 8;
    if (settings.ResponseTimeout >= 0) settings.ResponseTimeout = channel.Read(101, value) ? value : -1;
}

TSettingsWriteResult WriteDeviceSettings(TTarkalModule& module, uint8_t currentAddress,
                                         const TDeviceSettings& settings, TEventPump& pump)
{
    TSystemObjectChannel channel(module, currentAddress);
    auto write = [&](uint16_t property, int32_t value, bool pause) {
        module.Address = currentAddress;
        if (!channel.Channel.WriteIntegerProperty(property, value)) return false;
        if (pause) PumpPause(pump, module.Clock(), SettingsWritePauseMs);
        return true;
    };
    if (settings.ResponseTimeout >= 0 && !write(101, settings.ResponseTimeout, true)) return {false, 101};
    if (settings.ByteOrder != 8 && !write(160, settings.ByteOrder, true)) return {false, 160};
    if (!write(3, static_cast<int32_t>(EncodeCommSettings(settings.Comm)), false)) return {false, 3};
    return {};
}

namespace {

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// One part of an entry as a decimal number with an optional sign and blanks around it.
std::optional<int64_t> ExactTimePart(std::string_view text)
{
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// The parts cut off the end of an entry: seconds, minutes, hours, then what is left as days.
struct TTimeParts {
    std::optional<std::string_view> Text[4];  // seconds, minutes, hours, days; empty when missing
};

TTimeParts SplitFromTheEnd(std::string_view text)
{
    TTimeParts parts;
    std::optional<std::string_view> rest = text;
    for (int i = 0; i < 3 && rest; ++i) {
        const size_t colon = rest->rfind(':');
        if (colon == std::string_view::npos) {
            parts.Text[i] = *rest;
            rest.reset();
        } else {
            parts.Text[i] = rest->substr(colon + 1);
            rest = rest->substr(0, colon);
        }
    }
    parts.Text[3] = rest;
    return parts;
}

// Seconds of the parts within the module's limits; what a limit changed goes to clamped.
uint32_t LimitedSeconds(int64_t days, int64_t hours, int64_t minutes, int64_t seconds,
                        std::vector<std::string>* clamped)
{
    auto limit = [&](const char* name, int64_t& value, int64_t taken) {
        if (clamped) clamped->push_back(std::string(name) + " " + std::to_string(value) + " taken as " + std::to_string(taken));
        value = taken;
    };
    // 49709 days and 23:59:59 is the last time below 2^32 seconds.
    constexpr int64_t MaxDays = (int64_t{1} << 32) / 86400 - 1;
    if (days < 0) limit("days", days, 0);
    if (days > MaxDays) limit("days", days, MaxDays);
    if (hours > 23) limit("hours", hours, 23);
    if (hours < 0) limit("hours", hours, 0);
    if (minutes >= 60) limit("minutes", minutes, 59);
    if (minutes < 0) limit("minutes", minutes, 0);
    if (seconds >= 60 || seconds < 0) limit("seconds", seconds, 0);
    return static_cast<uint32_t>(days * 86400 + hours * 3600 + minutes * 60 + seconds);
}

}  // namespace

uint32_t ParseMachineTime(std::string_view text)
{
    // What does not read as a number counts as 0.
    const TTimeParts parts = SplitFromTheEnd(text);
    int64_t values[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        if (parts.Text[i]) values[i] = ExactTimePart(*parts.Text[i]).value_or(0);
    return LimitedSeconds(values[3], values[2], values[1], values[0], nullptr);
}

std::optional<TMachineTimeEntry> ParseMachineTimeExact(std::string_view text)
{
    const TTimeParts parts = SplitFromTheEnd(text);
    // Days are the text before the third ':' from the end: a fourth ':' leaves no number there.
    int64_t values[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        if (!parts.Text[i]) continue;
        const std::optional<int64_t> value = ExactTimePart(*parts.Text[i]);
        if (!value) return std::nullopt;
        values[i] = *value;
    }
    TMachineTimeEntry entry;
    entry.Seconds = LimitedSeconds(values[3], values[2], values[1], values[0], &entry.Clamped);
    return entry;
}

}  // namespace zevo
