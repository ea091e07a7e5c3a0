#pragma once

namespace zevo {

class TDm;
class TMainForm;

// Registers the channel windows of this build in the main window's channel window table.
void InstallChannelWindows(TMainForm& form, TDm& dm);

}  // namespace zevo
