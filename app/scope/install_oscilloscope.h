#pragma once

namespace zevo {

class TDm;
class TMainForm;

// Hooks the oscilloscope and its experiment windows into the main window.
void InstallOscilloscope(TMainForm& form, TDm& dm);

}  // namespace zevo
