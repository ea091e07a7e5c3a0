#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

class QWidget;

namespace zevo {

class TDm;
class TDeviceProps;
class TBrevisModule;

// What a channel window is given when the device window opens it for one object of a device.
struct TChannelWindowContext {
    TDm& Dm;
    // The device whose object was chosen, and the module object pointed at it (TDm::CurrentModule).
    TDeviceProps& Device;
    TBrevisModule& Module;
    // The object number (TDm::SelectedChannel) and its type in the model register.
    uint16_t Object = 0;
    uint16_t ObjectType = 0;
    QWidget* Parent = nullptr;
};

// Opens one window class modally and returns when it is closed.
using TChannelWindowOpener = std::function<void(const TChannelWindowContext&)>;

// The channel windows of this build by class name ("TORN_AI8_ChannelForm", "TORN_DO_ChannelForm",
// ...). The device window's dispatch picks the class name from the object type and the device
// type; the unit that has the window registers its opener here.
using TChannelWindowTable = std::map<std::string, TChannelWindowOpener>;

}  // namespace zevo
