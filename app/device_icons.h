#pragma once
#include <QIcon>

namespace zevo {

// The device list's icon of a register record: 0 unknown device, 1 analog input, 2 analog output,
// 3 discrete input (and input/output, flowmeters), 4 discrete output, mixed and others. Drawn
// rather than shipped, so the application needs no image files.
QIcon DeviceIcon(int imageIndex);

// The access-point button: a serial connector.
QIcon PortIcon();
// The connection button: a plug apart from its socket (off), plugged in and green (on, checked).
QIcon ConnectionIcon();

}  // namespace zevo
