#pragma once

namespace zevo {

class TDm;
class TMainForm;

// Registers the windows of the remaining object types (analog outputs, DIO managers, line-integrity
// controllers, sensors, file manager, ...) in the main window's channel window table.
void InstallObjectWindows(TMainForm& form, TDm& dm);

}  // namespace zevo
