#pragma once
// The discrete channel windows' tests share this: the emulator in-process on a virtual line
// published as ports/COM7 in a scratch working directory, an ORN-DO-BUS at address 1 and an
// ORN-DI-BUS at address 2 on it, and the application's data module and main window connected to
// that line. The bus pumps the GUI thread's events while it waits, so the emulator answers from
// the same thread.
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/brevis_module.h"
#include "emulator/virtual_channels.h"
#include "registry/device_props.h"
#include "registry/device_register.h"
#include "tests/gui/support/emulated_line.h"

namespace zevo::test {

inline constexpr uint8_t DoAddress = 1;
inline constexpr uint16_t DoType = 5;
inline constexpr uint8_t DiAddress = 2;
inline constexpr uint16_t DiType = 4;
// An address nobody answers on.
inline constexpr uint8_t SilentAddress = 9;

// One Tarkal frame as the emulator received or sent it.
struct TTarkalFrame {
    uint8_t Address = 0;
    uint8_t Operation = 0;
    uint8_t Object = 0;
    uint16_t Property = 0;
    uint32_t Value = 0;
};

struct TChannelFixture : TEmulatedLine {
    static constexpr uint16_t Com7 = 7;

    // protocol: 0 Tarkal, 1 Modbus RTU.
    explicit TChannelFixture(uint8_t protocol = 0) : TEmulatedLine("zevo-channel-windows"), protocolCode(protocol)
    {
        StartEmulator(Com7, protocol, {DoType, DiType});
        emulator->OnTraffic = [this](const uint8_t* bytes, uint16_t length, uint8_t direction) {
            if (length != 11)
                return;
            TTarkalFrame frame;
            frame.Address = bytes[0];
            frame.Operation = bytes[1];
            frame.Object = bytes[2];
            frame.Property = static_cast<uint16_t>(bytes[3] << 8 | bytes[4]);
            frame.Value = uint32_t{bytes[5]} << 24 | uint32_t{bytes[6]} << 16 | uint32_t{bytes[7]} << 8 | bytes[8];
            (direction == TVirtualDeviceManager::DirectionReceived ? requests : replies).push_back(frame);
        };
        OpenApplication(Com7);
        form->ConnectBtnClick();
    }
    // The found-device records the data module points at, and the traffic lists, go after it.
    ~TChannelFixture() { Close(); }
    TChannelFixture(const TChannelFixture&) = delete;
    TChannelFixture& operator=(const TChannelFixture&) = delete;

    bool Ready() const { return emulator->Active() && form->IsConnected(); }

    // A found-device record for the module at address, chosen as the main window chooses it:
    // the module object of its type pointed at it.
    TDeviceProps& Choose(uint8_t address, uint16_t type)
    {
        const TDeviceRegisterRecord* record = dm->DeviceRegister().FindByCode(type);
        devices.push_back(std::make_unique<TDeviceProps>(address, uint8_t{7}, uint8_t{0}, protocolCode, type,
                                                         record ? record->Name : std::string(), 0, 0xFFFFu, 0, -1,
                                                         uint8_t{0}, uint8_t{8}));
        dm->SelectedDevice = devices.back().get();
        dm->ChooseModule();
        return *devices.back();
    }
    TBrevisModule& Module() const { return *dm->CurrentModule; }

    TCustomVirtualChannel* VirtualChannel(uint8_t address, uint8_t object) const
    {
        TVirtualDevice* device = emulator->DeviceByAddress(address);
        return device ? device->ChannelByObject(object) : nullptr;
    }
    TVirtualDOChannel* VirtualDO(uint8_t object) const
    {
        return dynamic_cast<TVirtualDOChannel*>(VirtualChannel(DoAddress, object));
    }

    // The last request the emulator received that wrote (or read) property of object; nullptr
    // when there was none.
    const TTarkalFrame* LastRequest(uint8_t object, uint16_t property, bool write) const
    {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->Object == object && it->Property == property && (it->Operation != 0) == write)
                return &*it;
        return nullptr;
    }
    const TTarkalFrame* LastReply(uint8_t object, uint16_t property) const
    {
        for (auto it = replies.rbegin(); it != replies.rend(); ++it)
            if (it->Object == object && it->Property == property)
                return &*it;
        return nullptr;
    }

    std::vector<std::unique_ptr<TDeviceProps>> devices;
    uint8_t protocolCode = 0;
    std::vector<TTarkalFrame> requests;
    std::vector<TTarkalFrame> replies;
};

}  // namespace zevo::test
