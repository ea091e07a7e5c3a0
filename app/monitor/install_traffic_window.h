#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace zevo {

class TDm;
class TMainForm;

// Makes the traffic window (hidden), records both access points' frames into it while its capture
// runs, lets the connections permit and forbid capture, and hands it to the main window (F2). Adds
// the screenshot scenario "traffic".
void InstallTrafficWindow(TMainForm& form, TDm& dm);

// The master port of a serial port name: "COM1" is 0, "COM256" 255; none for anything else.
std::optional<uint8_t> MasterPortOfName(std::string_view port);

}  // namespace zevo
