#include "app/screenshots.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QPixmap>
#include <QScreen>
#include <QGuiApplication>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <utility>

#include "app/bus_settings_form.h"
#include "app/dm.h"
#include "app/emulator_form.h"
#include "app/find_devices_form.h"
#include "app/main_form.h"
#include "localization/app_localization.h"
#include "options/admin_options.h"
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

void SavePixmap(const QPixmap& picture, const QString& path)
{
    if (!picture.save(path))
        std::fprintf(stderr, "zevozedizoduv: could not save %s\n", path.toLocal8Bit().constData());
    else
        std::fprintf(stderr, "zevozedizoduv: saved %s\n", path.toLocal8Bit().constData());
}

void Save(QWidget& widget, const QString& dir, const QString& name)
{
    SavePixmap(widget.grab(), QDir(dir).filePath(name + QStringLiteral(".png")));
    // The whole display as well, to see where the window stands among the others (one placed off
    // the screen or hidden under its owner).
    const char* screen = std::getenv("ZEVO_SCREENSHOT_SCREEN");
    if (screen && *screen && *screen != '0') {
        if (QScreen* shown = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen())
            SavePixmap(shown->grabWindow(0), QDir(dir).filePath(name + QStringLiteral("-screen.png")));
    }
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

// Runs the steps one after another, pause ms apart, each once the one before has returned (a step
// may open a modal window and act in it).
void RunSteps(QObject& owner, std::vector<std::function<void()>> steps, int pause)
{
    auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [&owner, shared, next, pause](size_t i) {
        if (i >= shared->size()) {
            *next = nullptr;  // ends the cycle of shared pointers
            return;
        }
        (*shared)[i]();
        QTimer::singleShot(pause, &owner, [next, i] {
            if (*next) (*next)(i + 1);
        });
    };
    QTimer::singleShot(0, &owner, [next] { (*next)(0); });
}

// The emulator of the application itself on a virtual line published as COM5 in the working
// folder, three modules; false when it did not start.
bool StartOwnEmulator(TMainForm& form, TDm& dm)
{
    QTimer::singleShot(0, &form, [&form] {
        TEmulatorForm& window = form.EmulatorWindow();
        for (int row = 0; row < window.DeviceList->topLevelItemCount(); ++row)
            window.DeviceList->topLevelItem(row)->setCheckState(0, row == 1 || row == 2 || row == 4 ? Qt::Checked
                                                                                               : Qt::Unchecked);
        if (window.VirtualLineBox)
            window.VirtualLineBox->setChecked(true);
        window.PortBox->setCurrentIndex(4);
        window.ApplyBtnClick();
    });
    form.actEmulatorExecute();
    if (!dm.EmulatorActive)
        std::fprintf(stderr, "zevozedizoduv: the emulator did not start\n");
    return dm.EmulatorActive;
}

// Connects to the options' line and scans addresses first..last in protocol (-1: the application's
// own emulator's; the script's emulator speaks Modbus RTU).
void ConnectAndScan(TMainForm& form, int first = 1, int last = 3, int protocol = -1)
{
    if (!ConnectForScreenshot(form))
        return;
    if (protocol < 0)
        protocol = form.EmulatorManager().Protocol;
    QTimer::singleShot(0, &form, [&form, protocol, first, last] {
        TFindDevices* window = form.FindDevicesWindow();
        if (!window)
            return;
        window->ProtocolEdit->setCurrentIndex(window->ProtocolEdit->findData(protocol));
        window->StartEdit->setText(QString::number(first));
        window->StopEdit->setText(QString::number(last));
        window->StartBtn->click();
        if (window->isVisible())
            window->CloseBtn->click();
    });
    form.actFindDevicesExecute();
}

// "connection" (and "connection-ukrainian"): the main window's connection states on the
// application's own emulator: before connecting, connected with the modules found, after the port
// was lost, after disconnecting, and waiting for a lost port with Reconnect on.
void ConnectionScenario(TMainForm& form, TDm& dm, const QString& folder, bool ukrainian)
{
    const QString suffix = ukrainian ? QStringLiteral("-ukrainian") : QString();
    if (ukrainian)
        form.SetLanguage(lidUkrainian);
    TComPortAPOptions& com = *dm.Options().AccessPoints()->ComPortAPOptions();
    com.SetPort(4);  // COM5, where the emulator publishes its line
    com.SetReconnect(false);
    form.ComConnection().UpdateLanguage();
    const auto save = [&form, folder, suffix](const char* name) {
        SaveScreenshot(form, folder, QString::fromLatin1(name) + suffix);
    };
    const auto emulator = [&form, &dm](bool on) {
        if (on)
            StartOwnEmulator(form, dm);
        else if (dm.EmulatorActive)
            form.actEmulatorExecute();
    };
    RunSteps(form,
             {[save] { save("connection-before"); },
              [&form, emulator] {
                  emulator(true);
                  ConnectAndScan(form);
                  form.DeviceList->selectRow(0);
              },
              [save] { save("connection-connected"); },
              // The emulator ends: its line hangs up under the connection.
              [emulator] { emulator(false); },
              [save] { save("connection-lost"); },
              [&form, emulator] {
                  emulator(true);
                  ConnectAndScan(form);
                  form.ConnectBtnClick();
              },
              [save] { save("connection-disconnected"); },
              [&form, &com, emulator] {
                  com.SetReconnect(true);
                  ConnectAndScan(form);
                  emulator(false);
              },
              [save] { save("connection-waiting"); },
              // The settings window with its reconnect choice, as the options now hold it.
              [&form] {
                  TBusSettingsForm& window = form.BusSettingsWindow();
                  window.Fill();
                  window.adjustSize();
                  window.show();
              },
              [&form, folder, suffix] {
                  SaveScreenshot(form.BusSettingsWindow(), folder, QStringLiteral("connection-settings") + suffix);
                  form.BusSettingsWindow().hide();
                  EndScreenshotRun();
              }},
             700);
}

// Acts on a modal window once its event loop runs (opening it may take exchanges first).
void WhenVisible(QWidget& owner, const QString& name, const std::function<void(QWidget&)>& act)
{
    auto* timer = new QTimer(&owner);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, &owner, [&owner, timer, name, act] {
        auto* window = owner.findChild<QWidget*>(name);
        if (!window || !window->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(*window);
    });
    timer->start();
}

// Messages as the user sees them: a message box over the main window, saved as name once painted,
// and the run ends.
void ShowMessagesAsPicture(TMainForm& form, const QString& folder, const QString& name)
{
    form.ShowMessage = [&form, folder, name](const QString& text) {
        auto* box = new QMessageBox(QMessageBox::Information, form.windowTitle(), text, QMessageBox::Ok, &form);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
        QTimer::singleShot(500, box, [box, folder, name] {
            SaveScreenshot(*box, folder, name);
            box->close();
            EndScreenshotRun();
        });
    };
}

// "refused-address" (and "-ukrainian"): the device window of the module at address 1 closed with a
// new address and settings the module refuses (one and a half stop bits, which no 8-bit character
// has): the main window's message names the write and what the module answered.
void RefusedAddressScenario(TMainForm& form, const QString& folder, bool ukrainian)
{
    const QString suffix = ukrainian ? QStringLiteral("-ukrainian") : QString();
    if (ukrainian)
        form.SetLanguage(lidUkrainian);
    ConnectAndScan(form, 1, 1, 1);
    if (form.DeviceList->rowCount() == 0) {
        std::fprintf(stderr, "zevozedizoduv: no device at address 1\n");
        EndScreenshotRun();
        return;
    }
    form.DeviceList->selectRow(0);
    ShowMessagesAsPicture(form, folder, QStringLiteral("refused-address") + suffix);
    WhenVisible(form, QStringLiteral("DevicePropsForm"), [folder, suffix](QWidget& window) {
        auto* address = window.findChild<QComboBox*>(QStringLiteral("AddressEdit"));
        auto* stopBits = window.findChild<QComboBox*>(QStringLiteral("cbStopBits"));
        auto* ok = window.findChild<QPushButton*>(QStringLiteral("OkBtn"));
        if (!address || !stopBits || !ok) {
            EndScreenshotRun();
            return;
        }
        address->setCurrentIndex(address->findData(5));
        stopBits->setCurrentIndex(1);
        SaveScreenshot(window, folder, QStringLiteral("refused-address-window") + suffix);
        ok->click();
    });
    form.actDevSettingsExecute();
}

// "unanswered" (and "-ukrainian"): the input window of the discrete input module at address 3 of
// the script's line (the ORN-DI-BUS of the DC variant), whose emulated module does not answer its
// threshold: the window opens all the same, the row marked and its status line naming the failure.
void UnansweredScenario(TMainForm& form, TDm& dm, const QString& folder, bool ukrainian)
{
    const QString suffix = ukrainian ? QStringLiteral("-ukrainian") : QString();
    if (ukrainian)
        form.SetLanguage(lidUkrainian);
    ConnectAndScan(form, 3, 3, 1);
    const auto open = form.Windows.ChannelWindows.find("TORN_DI_DC_ChannelForm");
    if (form.DeviceList->rowCount() == 0 || open == form.Windows.ChannelWindows.end()) {
        std::fprintf(stderr, "zevozedizoduv: no discrete input module at address 3\n");
        EndScreenshotRun();
        return;
    }
    form.DeviceList->selectRow(0);
    if (!dm.SelectedDevice || !dm.CurrentModule) {
        EndScreenshotRun();
        return;
    }
    WhenVisible(form, QStringLiteral("ObjectForm"), [folder, suffix](QWidget& window) {
        QTimer::singleShot(300, &window, [&window, folder, suffix] {
            SaveScreenshot(window, folder, QStringLiteral("unanswered") + suffix);
            if (auto* dialog = qobject_cast<QDialog*>(&window))
                dialog->reject();
        });
    });
    open->second(TChannelWindowContext{dm, *dm.SelectedDevice, *dm.CurrentModule, 0, 5, &form});
    EndScreenshotRun();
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
    // Any scenario in Ukrainian: the window texts are set before the scenario opens anything.
    const char* language = std::getenv("ZEVO_SCREENSHOT_LANGUAGE");
    if (language && QByteArray(language) == "uk")
        form.SetLanguage(lidUkrainian);
    QTimer::singleShot(400, &form, [&form, &dm, scenario, folder] {
        if (scenario == QStringLiteral("scan")) {
            ScanScenario(form, folder);
            return;
        }
        if (scenario == QStringLiteral("unanswered") || scenario == QStringLiteral("unanswered-ukrainian")) {
            UnansweredScenario(form, dm, folder, scenario != QStringLiteral("unanswered"));
            return;
        }
        if (scenario == QStringLiteral("refused-address") || scenario == QStringLiteral("refused-address-ukrainian")) {
            RefusedAddressScenario(form, folder, scenario != QStringLiteral("refused-address"));
            return;
        }
        if (scenario == QStringLiteral("connection") || scenario == QStringLiteral("connection-ukrainian")) {
            ConnectionScenario(form, dm, folder, scenario != QStringLiteral("connection"));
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
