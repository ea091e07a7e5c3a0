#include "app/scope/install_oscilloscope.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "app/dm.h"
#include "app/main_form.h"
#include "app/scope/osc_main_form.h"
#include "app/scope/osc_panel.h"
#include "app/screenshots.h"

namespace zevo {

namespace {

// The window is made on the first command and kept for the rest of the run; it is a child of the
// main window, so it goes when the main window goes, before the data module it uses.
TOscMainForm& OscilloscopeWindow(TMainForm& form, TDm& dm)
{
    TOscMainForm* window = form.findChild<TOscMainForm*>(QStringLiteral("OscMainForm"), Qt::FindDirectChildrenOnly);
    if (!window) window = new TOscMainForm(dm, &form);
    return *window;
}

// "oscilloscope": the emulator's analog module at address 1 (the script feeds its first two inputs
// a sine and a ramp), two channels sampled at 20 Hz for about four seconds on a 2 s time scale, the
// window saved with its two curves.
void OscilloscopeScenario(TMainForm& form, TDm& dm, const QString& folder)
{
    if (!ConnectForScreenshot(form)) {
        QApplication::quit();
        return;
    }
    form.Windows.Oscilloscope();
    TOscMainForm& window = OscilloscopeWindow(form, dm);
    TExperimentSettings& settings = window.Osc().Settings();
    settings.SamplingRate = 20;
    settings.Profiles.Clear();
    const char* names[] = {"Sine input", "Ramp input"};
    for (int channel = 0; channel < 2; ++channel) {
        TChannelProfile profile;
        profile.Address = 1;
        profile.ChannelIndex = channel;
        profile.Name = names[channel];
        settings.Profiles.Add(profile);
    }
    settings.ResultFileName = (QDir(folder).filePath(QStringLiteral("oscilloscope.adf"))).toStdString();
    window.Osc().Configure();
    window.Panel().ShowSettings();
    window.RebuildChart();
    window.SetTimeScale(2000);
    window.actStartExecute();
    window.Panel().SaveDataBtnClick();
    QTimer::singleShot(4200, &window, [&window, folder] {
        SaveScreenshot(window, folder, QStringLiteral("oscilloscope-running"));
        window.actStopExecute();
        const uint64_t rows = window.Osc().Panel().RowsWritten();
        std::fprintf(stderr, "zevozedizoduv: %llu rows recorded, %llu failed reads\n",
                     static_cast<unsigned long long>(rows),
                     static_cast<unsigned long long>(window.Osc().Measurer().FailedReads()));
        QTimer::singleShot(300, &window, [&window, folder] {
            SaveScreenshot(window, folder, QStringLiteral("oscilloscope"));
            QApplication::quit();
        });
    });
}

}  // namespace

void InstallOscilloscope(TMainForm& form, TDm& dm)
{
    form.Windows.Oscilloscope = [&form, &dm] {
        TOscMainForm& window = OscilloscopeWindow(form, dm);
        window.show();
        window.raise();
        window.activateWindow();
    };
    RegisterScreenshotScenario(QStringLiteral("oscilloscope"), OscilloscopeScenario);
}

}  // namespace zevo
