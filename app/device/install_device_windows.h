#pragma once

namespace zevo {

class TDm;
class TMainForm;

// Hooks the device window (and through it the channel dispatch) into the main window: the device
// window for Devices > Settings, the analog input window of the eight-channel module among the
// channel windows, and the "device" and "ai" screenshot scenarios.
void InstallDeviceWindows(TMainForm& form, TDm& dm);

}  // namespace zevo
