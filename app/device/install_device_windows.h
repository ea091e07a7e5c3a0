#pragma once

namespace zevo {

class TDm;
class TMainForm;

// Hooks the device window (and through it the channel dispatch) into the main window.
void InstallDeviceWindows(TMainForm& form, TDm& dm);

}  // namespace zevo
