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
        if (pause) {
            pump.ProcessMessages();
            module.Clock().SleepMs(SettingsWritePauseMs);
        }
        return true;
    };
    if (settings.ResponseTimeout >= 0 && !write(101, settings.ResponseTimeout, true)) return {false, 101};
    if (settings.ByteOrder != 8 && !write(160, settings.ByteOrder, true)) return {false, 160};
    if (!write(3, static_cast<int32_t>(EncodeCommSettings(settings.Comm)), false)) return {false, 3};
    return {};
}

namespace {

// One part of a machine-time entry: a decimal number (blanks around it allowed), else 0.
int64_t TimePart(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return 0;
    return value;
}

}  // namespace

uint32_t ParseMachineTime(std::string_view text)
{
    // Cut the parts off the end: seconds, minutes, hours; what is left is the days.
    int64_t parts[3] = {0, 0, 0};
    std::optional<std::string_view> rest = text;
    for (int64_t& part : parts) {
        if (!rest) break;
        const size_t colon = rest->rfind(':');
        if (colon == std::string_view::npos) {
            part = TimePart(*rest);
            rest.reset();
        } else {
            part = TimePart(rest->substr(colon + 1));
            rest = rest->substr(0, colon);
        }
    }
    int64_t seconds = parts[0], minutes = parts[1], hours = parts[2];
    int64_t days = rest ? TimePart(*rest) : 0;
    if (seconds >= 60 || seconds < 0) seconds = 0;
    if (minutes >= 60) minutes = 59;
    if (minutes < 0) minutes = 0;
    if (hours > 23) hours = 23;
    if (hours < 0) hours = 0;
    if (days < 0) days = 0;
    // 49709 days and 23:59:59 is the last time below 2^32 seconds.
    constexpr int64_t MaxDays = (int64_t{1} << 32) / 86400 - 1;
    if (days > MaxDays) days = MaxDays;
    return static_cast<uint32_t>(days * 86400 + hours * 3600 + minutes * 60 + seconds);
}

}  // namespace zevo
