#include "app/screenshots.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QPixmap>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "app/dm.h"
#include "app/find_devices_form.h"
#include "app/main_form.h"
#include "localization/app_localization.h"
#include "registry/bus_scan.h"

namespace zevo {

namespace {

// A line as a scan of a small plant would find it.
void ShowSampleDevices(TMainForm& form)
{
    TFoundDevice found;
    struct TSample {
        uint8_t Address;
        uint8_t Rate;
        uint8_t Protocol;
        uint32_t Model;
        int32_t Serial;
    };
    const TSample samples[] = {
        {0x01, 7, 1, 0, 1262},   {0x02, 7, 1, 1, 2048},  {0x05, 9, 1, 2, 731},
        {0x0A, 9, 0, 4, 18433},  {0x11, 13, 1, 8, 94},   {0x20, 7, 1, 200, 5},
    };
    TComPortConnection& com = form.ComConnection();
    for (const TSample& sample : samples) {
        found.Address = sample.Address;
        found.RateCode = sample.Rate;
        found.Protocol = sample.Protocol;
        found.ModelWord = sample.Model;
        found.SerialNumber = sample.Serial;
        if (com.Scan().OnDeviceFound)
            com.Scan().OnDeviceFound(found);
    }
}

std::map<QString, TScreenshotScenario>& Scenarios()
{
    static std::map<QString, TScreenshotScenario> scenarios;
    return scenarios;
}

void Save(QWidget& widget, const QString& dir, const QString& name)
{
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(path))
        std::fprintf(stderr, "zevozedizoduv: could not save %s\n", path.toLocal8Bit().constData());
    else
        std::fprintf(stderr, "zevozedizoduv: saved %s\n", path.toLocal8Bit().constData());
}

// "scan": connects to the line the options name (the script puts the emulator there), scans the
// first addresses and saves the scan window as the scan left it and the main window with its rows.
void ScanScenario(TMainForm& form, const QString& folder)
{
    if (!ConnectForScreenshot(form)) {
        EndScreenshotRun();
        return;
    }
    QTimer::singleShot(200, &form, [&form, folder] {
        TFindDevices* window = form.FindDevicesWindow();
        if (!window) {
            EndScreenshotRun();
            return;
        }
        window->StartEdit->setText(QStringLiteral("1"));
        window->StopEdit->setText(QStringLiteral("3"));
        window->StartBtn->click();
        Save(*window, folder, QStringLiteral("scan"));
        window->CloseBtn->click();
        QTimer::singleShot(300, &form, [&form, folder] {
            Save(form, folder, QStringLiteral("scan-main"));
            EndScreenshotRun();
        });
    });
    form.actFindDevicesExecute();
}

}  // namespace

void EndScreenshotRun() { QCoreApplication::exit(0); }

void RegisterScreenshotScenario(const QString& name, TScreenshotScenario scenario)
{
    Scenarios()[name] = std::move(scenario);
}

void SaveScreenshot(QWidget& widget, const QString& folder, const QString& name) { Save(widget, folder, name); }

bool ConnectForScreenshot(TMainForm& form)
{
    if (!form.IsConnected())
        form.ConnectBtnClick();
    if (form.IsConnected())
        return true;
    std::fprintf(stderr, "zevozedizoduv: the line did not open\n");
    return false;
}

void StartScreenshotScenario(TMainForm& form, TDm& dm)
{
    const char* dir = std::getenv("ZEVO_SCREENSHOT_DIR");
    if (!dir || !*dir)
        return;
    const char* named = std::getenv("ZEVO_SCREENSHOT_SCENARIO");
    const QString scenario = named && *named ? QString::fromLocal8Bit(named) : QStringLiteral("main");
    const QString folder = QString::fromLocal8Bit(dir);
    // Questions are answered yes, messages go to the terminal: nobody is there to click.
    form.Confirm = [](const QString&) { return true; };
    form.ShowMessage = [](const QString& text) { std::fprintf(stderr, "message: %s\n", text.toUtf8().constData()); };

    // A scenario that waits for something that never comes still ends, and says so.
    QTimer::singleShot(45000, &form, [scenario] {
        std::fprintf(stderr, "zevozedizoduv: scenario %s did not finish within 45 s\n", scenario.toUtf8().constData());
        QCoreApplication::exit(3);
    });
    QTimer::singleShot(400, &form, [&form, &dm, scenario, folder] {
        if (scenario == QStringLiteral("scan")) {
            ScanScenario(form, folder);
            return;
        }
        const auto added = Scenarios().find(scenario);
        if (added != Scenarios().end()) {
            added->second(form, dm, folder);
            return;
        }
        if (scenario == QStringLiteral("ukrainian"))
            form.SetLanguage(lidUkrainian);
        if (scenario == QStringLiteral("lite"))
            form.actChangeModeExecute();
        if (scenario != QStringLiteral("main") && scenario != QStringLiteral("about"))
            ShowSampleDevices(form);
        if (scenario == QStringLiteral("devices") || scenario == QStringLiteral("ukrainian"))
            form.DeviceList->selectRow(1);
        QWidget* target = &form;
        if (scenario == QStringLiteral("ranges")) {
            form.actShowRangesListExecute();
            target = form.findChild<QDialog*>(QStringLiteral("RangesListForm"));
        } else if (scenario == QStringLiteral("about")) {
            target = form.findChild<QDialog*>(QStringLiteral("AboutForm"));
            if (target)
                target->show();
        }
        (void)dm;
        QTimer::singleShot(300, &form, [target, folder, scenario] {
            if (target)
                Save(*target, folder, scenario);
            EndScreenshotRun();
        });
    });
}

}  // namespace zevo
