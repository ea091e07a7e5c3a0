#pragma once
// The application against its own emulator: an eight-channel analog input module at address 1 on a
// virtual line published as COM2 (the default options' port) in a scratch working directory, a
// data module and a main window with the device windows installed, connected and scanned, the
// module's row selected. Messages and questions are recorded and answered by the test.
#include <QStringList>

#include "app/device/install_device_windows.h"
#include "tests/gui/support/emulated_line.h"

namespace zevo::test {

struct TDeviceFixture : TEmulatedLine {
    static constexpr uint16_t Com2 = 2;
    static constexpr uint8_t Modbus = 1;

    explicit TDeviceFixture(bool lite = false) : TEmulatedLine("zevo-device-windows")
    {
        StartEmulator(Com2, Modbus, {ModelCodeOf("ORN-AIK8-BUS")});
        OpenApplication(Com2, lite);
        form->Confirm = [this](const QString& text) {
            questions << text;
            return answer;
        };
        InstallDeviceWindows(*form, *dm);
        form->ConnectBtnClick();
        Scan(Modbus);
    }

    bool Ready() const { return dm->SelectedDevice != nullptr && dm->CurrentModule != nullptr; }

    QStringList questions;
    bool answer = false;
};

}  // namespace zevo::test
