#include "app/objects/install_object_windows.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>

#include "app/dm.h"
#include "app/find_devices_form.h"
#include "app/main_form.h"
#include "app/objects/object_descriptors.h"
#include "app/objects/object_form.h"
#include "app/screenshots.h"

namespace zevo {

namespace {

// Scans one address of the line the script's emulator serves and selects the row it found.
bool FindDeviceAt(TMainForm& form, int address)
{
    if (!ConnectForScreenshot(form)) return false;
    QTimer::singleShot(200, &form, [&form, address] {
        TFindDevices* window = form.FindDevicesWindow();
        if (!window) return;
        window->StartEdit->setText(QString::number(address));
        window->StopEdit->setText(QString::number(address));
        window->StartBtn->click();
        if (window->isVisible()) window->CloseBtn->click();
    });
    form.actFindDevicesExecute();
    if (form.DeviceList->rowCount() == 0) {
        std::fprintf(stderr, "zevozedizoduv: no device at address %d\n", address);
        return false;
    }
    form.DeviceList->selectRow(0);
    return true;
}

// The window of one object of the module at an address (index: its place in the device's object
// list), polled for a few seconds when it has live values, then saved.
void ObjectScenario(TMainForm& form, TDm& dm, const QString& folder, const QString& name, int address, int index,
                    uint16_t objectType, const char* windowClass)
{
    const TObjectWindowClass* window = FindObjectWindowClass(windowClass);
    if (!window || !FindDeviceAt(form, address) || !dm.SelectedDevice || !dm.CurrentModule) {
        EndScreenshotRun();
        return;
    }
    // Owned by the main window, so that it goes with it.
    auto* objectForm = new TObjectForm(dm, &form);
    objectForm->ShowMessage = [](const QString& text) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    };
    const TChannelWindowContext context{dm, *dm.SelectedDevice, *dm.CurrentModule, static_cast<uint16_t>(index),
                                        objectType, &form};
    if (!objectForm->Prepare(context, *window)) {
        std::fprintf(stderr, "zevozedizoduv: the %s window did not open\n", windowClass);
        EndScreenshotRun();
        return;
    }
    objectForm->show();
    if (objectForm->StartBtn->isVisible()) objectForm->StartBtn->click();
    QTimer::singleShot(2600, objectForm, [objectForm, folder, name] {
        SaveScreenshot(*objectForm, folder, name);
        if (objectForm->Running()) objectForm->StartBtn->click();
        objectForm->close();
        EndScreenshotRun();
    });
}

}  // namespace

void InstallObjectWindows(TMainForm& form, TDm& dm)
{
    (void)dm;
    for (const TObjectWindowClass& window : ObjectWindowClasses()) {
        const TObjectWindowClass* entry = &window;
        form.Windows.ChannelWindows[std::string(window.Name)] = [&form, entry](const TChannelWindowContext& context) {
            OpenObjectWindow(context, *entry, [&form](const QString& text) { form.ShowMessage(text); });
        };
    }

    // "ao": the first analog output of the ORN-AO-BUS at address 2 of the script's line.
    RegisterScreenshotScenario(QStringLiteral("ao"), [](TMainForm& f, TDm& d, const QString& folder) {
        ObjectScenario(f, d, folder, QStringLiteral("ao"), 2, 0, 2, "TORN_AO_ChannelForm");
    });
    // "dos": the first relay output of the ORN-DOS-BUS at address 7.
    RegisterScreenshotScenario(QStringLiteral("dos"), [](TMainForm& f, TDm& d, const QString& folder) {
        ObjectScenario(f, d, folder, QStringLiteral("dos"), 7, 0, 7, "TORN_DOS_ChannelForm");
    });
    // "dio": the DIO manager of the ORN-DIO-BUS at address 5 (object 17, the 17th of its list).
    RegisterScreenshotScenario(QStringLiteral("dio"), [](TMainForm& f, TDm& d, const QString& folder) {
        ObjectScenario(f, d, folder, QStringLiteral("dio"), 5, 16, 12, "TDIOManagerForm");
    });
}

}  // namespace zevo
