#include "app/device/install_device_windows.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

#include "app/device/device_props_form.h"
#include "app/device/orn_ai8_channel_form.h"
#include "app/dm.h"
#include "app/find_devices_form.h"
#include "app/main_form.h"
#include "app/screenshots.h"

namespace zevo {

namespace {

// Acts on a modal window once its event loop runs: opening it may take exchanges, during which
// queued timers run, so the action checks every few milliseconds until the window is shown.
void WhenShown(QWidget& owner, const std::function<QWidget*()>& find, const std::function<void(QWidget&)>& act)
{
    auto* timer = new QTimer(&owner);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, &owner, [timer, find, act] {
        QWidget* window = find();
        if (!window || !window->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(*window);
    });
    timer->start();
}

// Scans the first address of the line (the script's emulator has the eight-channel module there)
// and selects the row it found; false when nothing answered.
bool FindFirstDevice(TMainForm& form)
{
    if (!ConnectForScreenshot(form))
        return false;
    QTimer::singleShot(200, &form, [&form] {
        TFindDevices* window = form.FindDevicesWindow();
        if (!window)
            return;
        window->StartEdit->setText(QStringLiteral("1"));
        window->StopEdit->setText(QStringLiteral("1"));
        window->StartBtn->click();
        if (window->isVisible())
            window->CloseBtn->click();
    });
    form.actFindDevicesExecute();
    if (form.DeviceList->rowCount() == 0) {
        std::fprintf(stderr, "zevozedizoduv: no device at address 1\n");
        return false;
    }
    form.DeviceList->selectRow(0);
    return true;
}

// "device": the device window of the module at address 1, after a save to flash.
void DeviceScenario(TMainForm& form, const QString& folder)
{
    if (!FindFirstDevice(form)) {
        EndScreenshotRun();
        return;
    }
    // The window is modal: the picture is taken from inside its event loop.
    WhenShown(form, [&form] { return form.findChild<TDevicePropsForm*>(); }, [folder](QWidget& shown) {
        auto& window = static_cast<TDevicePropsForm&>(shown);
        window.SaveBtn->click();
        SaveScreenshot(window, folder, QStringLiteral("device"));
        window.CancelBtn->click();
    });
    form.actDevSettingsExecute();
    EndScreenshotRun();
}

// "ai": the analog input window of the first channel while it measures.
void AiScenario(TMainForm& form, const QString& folder)
{
    if (!FindFirstDevice(form)) {
        EndScreenshotRun();
        return;
    }
    WhenShown(form, [&form] { return form.findChild<TDevicePropsForm*>(); }, [&form, folder](QWidget& shown) {
        auto& device = static_cast<TDevicePropsForm&>(shown);
        WhenShown(form, [&form] { return form.findChild<TORN_AI8_ChannelForm*>(); }, [folder](QWidget& opened) {
            auto* window = static_cast<TORN_AI8_ChannelForm*>(&opened);
            window->ResultBtn->click();
            // A few polls, so that the result and the temperature are the module's.
            QTimer::singleShot(2600, window, [window, folder] {
                SaveScreenshot(*window, folder, QStringLiteral("ai"));
                window->ResultBtn->click();
                window->CloseBtn->click();
            });
        });
        device.ChannelList->setCurrentItem(device.ChannelList->topLevelItem(0));
        device.PropertiesBtn->click();
        device.CancelBtn->click();
    });
    form.actDevSettingsExecute();
    EndScreenshotRun();
}

}  // namespace

void InstallDeviceWindows(TMainForm& form, TDm& dm)
{
    // Made once and reused for the whole run; the main window owns them.
    auto* deviceWindow = new TDevicePropsForm(dm, &form.Windows.ChannelWindows, &form);
    deviceWindow->ShowMessage = [&form](const QString& text) { form.ShowMessage(text); };
    deviceWindow->Confirm = [&form](const QString& text) { return form.Confirm(text); };
    form.Windows.DeviceWindow = [deviceWindow](TDeviceProps& device, TDeviceSettings& settings) {
        return deviceWindow->Execute(device, settings);
    };

    auto* aiWindow = new TORN_AI8_ChannelForm(dm, deviceWindow);
    aiWindow->ShowMessage = [&form](const QString& text) { form.ShowMessage(text); };
    aiWindow->GeneratorWindow = [&form] {
        if (!form.Windows.Generator)
            return false;
        form.Windows.Generator();
        return true;
    };
    form.Windows.ChannelWindows["TORN_AI8_ChannelForm"] = [aiWindow](const TChannelWindowContext& context) {
        aiWindow->Execute(context.Module, context.Device, context.Object);
    };

    RegisterScreenshotScenario(QStringLiteral("device"),
                               [](TMainForm& f, TDm&, const QString& folder) { DeviceScenario(f, folder); });
    RegisterScreenshotScenario(QStringLiteral("ai"),
                               [](TMainForm& f, TDm&, const QString& folder) { AiScenario(f, folder); });
}

}  // namespace zevo
