#include "app/scope/install_oscilloscope.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <memory>
#include <vector>

#include "app/dm.h"
#include "app/main_form.h"
#include "app/scope/channel_selector.h"
#include "app/scope/exp_wizard.h"
#include "app/scope/osc_main_form.h"
#include "app/scope/osc_panel.h"
#include "app/screenshots.h"
#include "experiments/adf_file.h"
#include "localization/app_localization.h"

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
        EndScreenshotRun();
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
            EndScreenshotRun();
        });
    });
}

// "oscilloscope-gap": a recording played back, with what a lost line and failed reads leave in it: a
// first value not measured (the value axis must not take it), a few seconds of a sine with nothing
// measured, an infinite value on the ramp. Written in the scratch folder, then loaded through the
// panel's own "Load".
void OscilloscopeGapScenario(TMainForm& form, TDm& dm, const QString& folder)
{
    form.Windows.Oscilloscope();
    TOscMainForm& window = OscilloscopeWindow(form, dm);
    const QString path = QDir::current().filePath(QStringLiteral("gaps.adf"));
    TAdfHeader header;
    header.SamplingRate = 20;
    header.ChannelCount = 2;
    header.Channels = {{"Sine input", 0}, {"Ramp input", 1}};
    std::vector<TDataRow> rows;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TDateTime start = dm.Clock().Now();
    for (int r = 0; r < 1200; ++r) {
        const double t = r * 0.05;
        const bool lost = t >= 22.0 && t < 27.5;
        const float sine = r == 0 || lost ? nan : static_cast<float>(1.0 + 5.0 * std::sin(t * 2.0 * std::numbers::pi / 8.0));
        const float ramp = r == 700 ? std::numeric_limits<float>::infinity()
                                    : lost ? nan : static_cast<float>(std::fmod(t, 20.0) * 0.4);
        rows.push_back({start + t / 86400.0, sine});
        rows.push_back({start + t / 86400.0, ramp});
    }
    TAdfWriter writer;
    std::string error;
    if (!writer.Create(path.toStdString(), header, error) || !writer.Append(rows, error)) {
        std::fprintf(stderr, "zevozedizoduv: %s\n", error.c_str());
        EndScreenshotRun();
        return;
    }
    writer.Close();
    window.Panel().OpenFileName = [path](const QString&) { return path; };
    window.Panel().LoadBtn->click();
    QTimer::singleShot(600, &window, [&window, folder] {
        std::fprintf(stderr, "zevozedizoduv: %s\n", window.StatusLabel->text().toUtf8().constData());
        SaveScreenshot(window, folder, QStringLiteral("oscilloscope-gap"));
        EndScreenshotRun();
    });
}

// "experiment": the wizard's three pages and the channel selection over a found eight-input module,
// then the oscilloscope with that experiment in Ukrainian, to see that no caption is cut.
void ExperimentScenario(TMainForm& form, TDm& dm, const QString& folder)
{
    dm.DevicePropsList().Add(std::make_unique<TDeviceProps>(1, 7, 0, 1, 1, "ORN-AIK8-BUS", 1262, 0xFF, 0, 0, 0, 8));
    form.Windows.Oscilloscope();
    TOscMainForm& window = OscilloscopeWindow(form, dm);
    TExpWizard& wizard = window.Wizard();
    wizard.Load(window.Osc().Settings());
    wizard.RateEdit->setValue(10);
    wizard.AutoStartCheck->setChecked(true);
    wizard.AutoStartEdit->setTime(QTime(0, 0, 30));
    wizard.show();
    SaveScreenshot(wizard, folder, QStringLiteral("experiment-settings"));
    wizard.RunSelector = [folder](TChannelSelector& selector) {
        selector.show();
        selector.ChannelList->item(0)->setSelected(true);
        selector.ChannelList->item(1)->setSelected(true);
        selector.NameEdit->setText(QStringLiteral("Boiler"));
        selector.SlopeEdit->setValue(0.5);
        SaveScreenshot(selector, folder, QStringLiteral("experiment-channels"));
        selector.hide();
        return true;
    };
    wizard.next();
    wizard.AddBtn->click();
    SaveScreenshot(wizard, folder, QStringLiteral("experiment-list"));
    wizard.next();
    SaveScreenshot(wizard, folder, QStringLiteral("experiment-summary"));
    window.ApplyWizard(wizard);
    wizard.hide();
    form.SetLanguage(lidUkrainian);
    QTimer::singleShot(300, &window, [&window, folder] {
        SaveScreenshot(window, folder, QStringLiteral("experiment"));
        EndScreenshotRun();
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
    RegisterScreenshotScenario(QStringLiteral("oscilloscope-gap"), OscilloscopeGapScenario);
    RegisterScreenshotScenario(QStringLiteral("experiment"), ExperimentScenario);
}

}  // namespace zevo
