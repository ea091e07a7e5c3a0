#pragma once
#include <cstdint>
#include <string>

// Which configuration window the device window opens for one object of a device. The result is the
// window's class name; the unit that has that window registers its opener under exactly this name
// in TMainFormWindows::ChannelWindows.

namespace zevo {

// The analog-input object properties window of object type 1 ("Параметры канала. Канал #n"); the
// other windows go by their own class names.
inline constexpr const char* AIObjectPropertiesWindow = "TAIObjectPropsForm";

// The window class for an object of objectType on a device of deviceType; empty when the object
// has no window on that device (type 23 on most devices, 26 off type 69, 28 off type 25, types
// without a window at all).
std::string ChannelWindowClassName(uint8_t objectType, uint16_t deviceType);

// The line-integrity window (object type 21) by device type; empty for a device without one.
std::string IntegrityWindowClassName(uint16_t deviceType);

// Objects whose row carries the warning mark of a line-integrity controller: type 21 on the models
// that have a controller, type 26 on type 69.
bool IsIntegrityObject(uint8_t objectType, uint16_t deviceType);

// Which of the module's line-integrity controllers such a row shows: 0 the first, 1 the second
// (object type 26 on a device of type 69); -1 for any other row.
int IntegrityChannelIndex(uint8_t objectType, uint16_t deviceType);

}  // namespace zevo
