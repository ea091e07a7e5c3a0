#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/comm_settings.h"
#include "platform/event_pump.h"
#include "protocol/tarkal_module.h"

// A module's own communication settings as the device window shows and changes them, and the
// machine-time entry of its service dialog.

namespace zevo {

struct TDeviceSettings {
    // Object 0, property 3.
    TCommSettings Comm;
    // Object 0, property 101: index 0..50; -1 when the module has none.
    int32_t ResponseTimeout = -1;
    // Object 0, property 160: a TByteOrder value 0..7; 8 when the module has no choice of order.
    uint8_t ByteOrder = 8;

    // Same settings word, time-out and byte order.
    bool operator==(const TDeviceSettings& other) const
    {
        return EncodeCommSettings(Comm) == EncodeCommSettings(other.Comm) &&
               ResponseTimeout == other.ResponseTimeout && ByteOrder == other.ByteOrder;
    }
};

// Property 3 of the module at address into settings.Comm; false when it does not answer.
bool ReadCommSettings(TTarkalModule& module, uint8_t address, TDeviceSettings& settings);

// What the device window reads before it opens: property 160 unless settings.ByteOrder is
// already 8 (a failed read, or a value beyond 7, gives 8), and property 101 when
// settings.ResponseTimeout is 0 or more (a failed read gives -1).
void ReadSettingsExtras(TTarkalModule& module, uint8_t address, TDeviceSettings& settings);

struct TSettingsWriteResult {
    bool Ok = true;
    // The property whose write failed; the writes after it were not made.
    uint16_t FailedProperty = 0;
};

// What the main window writes after the device window closed with changed settings, each to
// the module at its current address: property 101 when the index is 0 or more, property 160
// when the order is not 8, each followed by 50 ms for the module to store it, then the packed
// settings word (property 3). The module's new settings only take effect once it answers
// property 3, so a failed write stops there and the module keeps its old address and rate.
TSettingsWriteResult WriteDeviceSettings(TTarkalModule& module, uint8_t currentAddress,
                                         const TDeviceSettings& settings, TEventPump& pump);

// The pause after the writes of 101 and 160.
constexpr uint32_t SettingsWritePauseMs = 50;

// "Changing system object parameters" CR LF "Rescan the bus" CR LF CR LF "After device
// detecting Save parameters into flash".
extern const char* const RescanBusMessage;

// Seconds for property 102 from a machine-time entry "D:H:M:S", read from its end: seconds after
// the last ':', minutes before it, then hours, and days everything before the third ':' from the
// end; a missing part is 0. Each part is a decimal number, anything else counts as 0. Seconds of
// 60 or more become 0, minutes of 60 or more 59, hours above 23 become 23; negative parts become
// 0, and days stop where the seconds would no longer fit the module's 32-bit counter.
uint32_t ParseMachineTime(std::string_view text);

// The same entry read where nothing may be guessed (the command line): one to four whole numbers
// (an optional sign, decimal digits, blanks around them) separated by ':', read from the end and
// limited as above. Anything else gives nullopt, so that no text is quietly taken as 0.
struct TMachineTimeEntry {
    uint32_t Seconds = 0;
    // What the limits changed, one phrase each ("hours 99 taken as 23"), in the order D, H, M, S.
    std::vector<std::string> Clamped;
};
std::optional<TMachineTimeEntry> ParseMachineTimeExact(std::string_view text);

}  // namespace zevo
