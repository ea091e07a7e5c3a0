#pragma once
// What the window tests share: the application against an emulator on a serial line. A scratch
// working directory (the virtual line is published there as ports/COMn), the emulator in this
// process on that line, a data module and main window on the serial access point at the
// emulator's rate with their messages recorded, and the main window's scan. The bus pumps the GUI
// thread's events while it waits, so the in-process emulator answers from the same thread. A
// fixture builds on this: it starts the emulator with its modules, opens the application, installs
// its windows and connects.
#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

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

// The emulator's model code of a model name; -1 when it emulates no such model.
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

struct TEmulatedLine {
    // The emulator's rate code for 9600 bit/s; the options count rates from zero, one less.
    static constexpr uint8_t Rate9600 = 7;

    explicit TEmulatedLine(const std::string& scratch) : dir(scratch), previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir.Path());
    }
    ~TEmulatedLine()
    {
        Close();
        std::filesystem::current_path(previous);
    }
    TEmulatedLine(const TEmulatedLine&) = delete;
    TEmulatedLine& operator=(const TEmulatedLine&) = delete;

    // The emulator on a virtual line published as COM<port>, at 9600 bit/s, in protocol (0 Tarkal,
    // 1 Modbus RTU), one module of each model code at addresses 1, 2, ...
    TVirtualDeviceManager& StartEmulator(uint16_t port, uint8_t protocol, std::initializer_list<int> models)
    {
        emulator = std::make_unique<TVirtualDeviceManager>(
            &timers, std::make_unique<TVirtualEmulatorLine>("", watch, timers));
        emulator->Protocol = protocol;
        for (int model : models) emulator->AddDevices(model, 1);
        emulator->SetPortAndRate(port, Rate9600);
        emulator->SetActive(true);
        return *emulator;
    }

    // The data module and main window on the serial access point COM<port> at the emulator's rate
    // and no parity, messages recorded; not yet connected, so that the fixture installs its windows
    // first. Silent addresses and refused requests cost their time-outs; these are kept short.
    void OpenApplication(uint16_t port, bool lite = false)
    {
        TComPortAPOptions& com = *options.AccessPoints()->ComPortAPOptions();
        com.SetPort(port - 1);
        com.SetRateID(Rate9600 - 1);
        com.SetParityID(0);
        com.SetTimeout(100);
        options.AccessPoints()->SetAccessPointID(TMainForm::apCom);
        options.SetLiteVersion(lite);
        dm = std::make_unique<TDm>(options, pump, timers);
        form = std::make_unique<TMainForm>(*dm);
        form->ShowMessage = [this](const QString& text) { messages << text; };
    }

    // The main window's scan over address 1 in protocol, through its scan window; selects the row
    // it found.
    void Scan(uint8_t protocol)
    {
        QTimer::singleShot(0, [this, protocol] {
            TFindDevices* window = form->FindDevicesWindow();
            if (!window) return;
            window->ProtocolEdit->setCurrentIndex(window->ProtocolEdit->findData(int(protocol)));
            window->StartEdit->setText(QStringLiteral("1"));
            window->StopEdit->setText(QStringLiteral("1"));
            window->StartBtn->click();
            if (window->isVisible()) window->CloseBtn->click();
        });
        form->actFindDevicesExecute();
        if (form->DeviceList->rowCount() > 0) form->DeviceList->selectRow(0);
    }

    // The windows go before the data module, and both before the emulator they talk to; a fixture
    // whose own members the windows or the emulator's traffic handler use closes in its destructor.
    void Close()
    {
        form.reset();
        dm.reset();
        if (emulator) emulator->OnTraffic = nullptr;
        emulator.reset();
    }

    TTempDir dir;
    std::filesystem::path previous;
    TQtEventPump pump;
    TQtTimerService timers;
    TQtDescriptorWatch watch;
    std::unique_ptr<TVirtualDeviceManager> emulator;
    TAdminOptions options;
    std::unique_ptr<TDm> dm;
    std::unique_ptr<TMainForm> form;
    QStringList messages;
};

}  // namespace zevo::test
