#pragma once
// The application against its own emulator: an eight-channel analog input module at address 1 on a
// virtual line published as COM2 (the default options' port) in a scratch working directory, a
// data module and a main window with the device windows installed, connected and scanned, the
// module's row selected. Messages and questions are recorded and answered by the test.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/device/install_device_windows.h"
#include "app/dm.h"
#include "app/find_devices_form.h"
#include "app/main_form.h"
#include "app/qt_platform.h"
#include "emulator/virtual_device_manager.h"
#include "emulator/virtual_devices.h"
#include "emulator/virtual_emulator_line.h"
#include "options/admin_options.h"
#include "tests/support/temp_dir.h"

namespace zevo::test {

inline int ModelCodeOf(const std::string& name)
{
    for (int code = 0; code < 128; ++code)
        if (name == VirtualModelName(code)) return code;
    return -1;
}

// Acts on a modal window once its event loop runs. Opening a window may exchange with the module
// first, and those waits run queued timers, so an action queued before the opening could come too
// early; this one checks every few milliseconds until the window is shown.
inline void WhenShown(const std::function<QWidget*()>& find, const std::function<void()>& act)
{
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, find, act] {
        QWidget* window = find();
        if (!window || !window->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act();
    });
    timer->start();
}

struct TDeviceFixture {
    static constexpr uint16_t Com2 = 2;
    static constexpr uint8_t Rate9600 = 7;
    static constexpr uint8_t Modbus = 1;

    explicit TDeviceFixture(bool lite = false) : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir.Path());
        emulator = std::make_unique<TVirtualDeviceManager>(
            &timers, std::make_unique<TVirtualEmulatorLine>("", watch, timers));
        emulator->Protocol = Modbus;
        emulator->AddDevices(ModelCodeOf("ORN-AIK8-BUS"), 1);
        emulator->SetPortAndRate(Com2, Rate9600);
        emulator->SetActive(true);

        TComPortAPOptions& com = *options.AccessPoints()->ComPortAPOptions();
        com.SetPort(Com2 - 1);
        com.SetRateID(Rate9600 - 1);
        com.SetParityID(0);
        // A refused request costs its time-outs; keep them short.
        com.SetTimeout(100);
        options.AccessPoints()->SetAccessPointID(TMainForm::apCom);
        options.SetLiteVersion(lite);
        dm = std::make_unique<TDm>(options, pump, timers);
        form = std::make_unique<TMainForm>(*dm);
        form->ShowMessage = [this](const QString& text) { messages << text; };
        form->Confirm = [this](const QString& text) {
            questions << text;
            return answer;
        };
        InstallDeviceWindows(*form, *dm);
        form->ConnectBtnClick();
        Scan();
    }
    ~TDeviceFixture()
    {
        form.reset();
        dm.reset();
        emulator.reset();
        std::filesystem::current_path(previous);
    }
    TDeviceFixture(const TDeviceFixture&) = delete;
    TDeviceFixture& operator=(const TDeviceFixture&) = delete;

    // The scan window over address 1 in Modbus RTU; selects the row it found.
    void Scan()
    {
        QTimer::singleShot(0, [this] {
            TFindDevices* window = form->FindDevicesWindow();
            if (!window) return;
            window->ProtocolEdit->setCurrentIndex(window->ProtocolEdit->findData(int(Modbus)));
            window->StartEdit->setText(QStringLiteral("1"));
            window->StopEdit->setText(QStringLiteral("1"));
            window->StartBtn->click();
            if (window->isVisible()) window->CloseBtn->click();
        });
        form->actFindDevicesExecute();
        if (form->DeviceList->rowCount() > 0) form->DeviceList->selectRow(0);
    }
    bool Ready() const { return dm->SelectedDevice != nullptr && dm->CurrentModule != nullptr; }

    test::TTempDir dir{"zevo-device-windows"};
    std::filesystem::path previous;
    TQtEventPump pump;
    TQtTimerService timers;
    TQtDescriptorWatch watch;
    std::unique_ptr<TVirtualDeviceManager> emulator;
    TAdminOptions options;
    std::unique_ptr<TDm> dm;
    std::unique_ptr<TMainForm> form;
    QStringList messages;
    QStringList questions;
    bool answer = false;
};

}  // namespace zevo::test
