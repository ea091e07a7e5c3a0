#pragma once
#include <functional>

#include <QString>

class QWidget;

namespace zevo {

class TDm;
class TMainForm;

// A picture scenario a window family adds. It runs once the main window is up (questions answered
// yes, messages printed), saves its pictures with SaveScreenshot and calls EndScreenshotRun()
// when it is done. The script starts the emulator on the options' COM2 for every scenario but the
// built-in ones without a line, so ConnectForScreenshot reaches emulated modules.
using TScreenshotScenario = std::function<void(TMainForm& form, TDm& dm, const QString& folder)>;
void RegisterScreenshotScenario(const QString& name, TScreenshotScenario scenario);
void SaveScreenshot(QWidget& widget, const QString& folder, const QString& name);
// Opens the options' line; false (said on stderr) when it did not open.
bool ConnectForScreenshot(TMainForm& form);

// Pictures of the windows for the documentation and for looking at a change: with
// ZEVO_SCREENSHOT_DIR set, the application sets up the scenario named by ZEVO_SCREENSHOT_SCENARIO
// ("main" when unset; "devices", "lite", "ukrainian", "ranges", "about", "scan"), saves <scenario>.png
// into that folder ("scan" also scan-main.png) and quits. Without the variable nothing happens.
void StartScreenshotScenario(TMainForm& form, TDm& dm);

// Ends the application's event loop. Not QApplication::quit(): in Qt 6 that first asks every window
// to close, and a channel window that is running answers a close by stopping and stays open, so the
// run would never end.
void EndScreenshotRun();

}  // namespace zevo
