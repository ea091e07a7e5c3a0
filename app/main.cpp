#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/about_form.h"
#include "app/channels/install_channel_windows.h"
#include "app/device/install_device_windows.h"
#include "app/objects/install_object_windows.h"
#include "app/monitor/install_traffic_window.h"
#include "app/scope/install_oscilloscope.h"
#include "app/dm.h"
#include "app/main_form.h"
#include "app/qt_platform.h"
#include "app/screenshots.h"
#include "app/startup_mark.h"
#include "app/virtual_tools_forms.h"
#include "options/options_dm.h"
#include "platform/install_paths.h"

namespace {

bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    bool emulatorCommands = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs("usage: zevozedizoduv [--emulator] [Qt options]\n"
                       "  --emulator  show the Emulator button and the Virtual tools menu, to work with\n"
                       "              emulated modules when no hardware is at hand\n"
                       "Options.xml is read from the current directory when it is there, else from\n"
                       "$XDG_CONFIG_HOME/zevozedizoduv (~/.config/zevozedizoduv); COMn names the link\n"
                       "ports/COMn of the current directory when it exists, else /dev/ttyS<n-1>.\n",
                       stdout);
            return 0;
        }
        if (argument == "--emulator")
            emulatorCommands = true;
    }

    // Qt aborts without a display; say what to do instead.
    if (!HasDisplay()) {
        std::fputs("zevozedizoduv: no display (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                   "Start it from a desktop session, or under a virtual display (xvfb-run -a zevozedizoduv).\n"
                   "Without a display, try the command-line tool instead: bash scripts/demo.sh\n",
                   stderr);
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zevozedizoduv"));
    // No application display name: Qt would append it to every window's title.

    // Created in this order and freed in the reverse one: the options are written back last.
    zevo::TOptionsDm options(zevo::OptionsDirectory());
    zevo::TQtEventPump pump;
    zevo::TQtTimerService timers;
    zevo::TDm dm(options.Options(), pump, timers);
    zevo::TMainForm form(dm);
    zevo::TAboutForm about(dm, &form);
    form.SetAboutWindow(&about);
    zevo::InstallDeviceWindows(form, dm);
    zevo::InstallChannelWindows(form, dm);
    zevo::InstallObjectWindows(form, dm);
    zevo::InstallTrafficWindow(form, dm);
    zevo::InstallOscilloscope(form, dm);
    zevo::RegisterVirtualToolsScreenshots();

    if (emulatorCommands)
        form.ShowEmulatorCommands();

    form.show();
    zevo::InstallStartupMark(form);
    zevo::StartScreenshotScenario(form, dm);
    return QApplication::exec();
}
