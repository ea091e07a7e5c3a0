#pragma once

namespace zevo {

class TDm;
class TMainForm;

// Makes the traffic window, connects it to both access points and hands it to the main window (F2).
void InstallTrafficWindow(TMainForm& form, TDm& dm);

}  // namespace zevo
