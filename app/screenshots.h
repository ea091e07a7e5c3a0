#pragma once

namespace zevo {

class TDm;
class TMainForm;

// Pictures of the windows for the documentation and for looking at a change: with
// ZEVO_SCREENSHOT_DIR set, the application sets up the scenario named by ZEVO_SCREENSHOT_SCENARIO
// ("main" when unset; "devices", "lite", "ukrainian", "ranges", "about", "scan"), saves <scenario>.png
// into that folder ("scan" also scan-main.png) and quits. Without the variable nothing happens.
void StartScreenshotScenario(TMainForm& form, TDm& dm);

}  // namespace zevo
