#include "emulator/virtual_devices.h"

#include <bit>
#include <cstring>

namespace zevo {

TVirtualDevice::TVirtualDevice(TVirtualDeviceManager* manager, int16_t modelCode, uint32_t objectWord)
    : FManager(manager),
      FModelCode(modelCode),
      FSystem(std::make_unique<TVirtualSystemChannel>(this, static_cast<uint32_t>(modelCode), objectWord))
{
    FSystem->OnSave = [this] { SaveSettings(); };
    FSystem->OnRestore = [this] { RestoreSettings(); };
}

void TVirtualDevice::SaveSettings()
{
    FSystem->SaveSettings();
    for (int i = 0; i < ChannelCount(); ++i) Channels(i)->SaveSettings();
}

void TVirtualDevice::RestoreSettings()
{
    FSystem->RestoreSettings();
    for (int i = 0; i < ChannelCount(); ++i) Channels(i)->RestoreSettings();
}

bool TVirtualDevice::Hears(uint8_t protocol, uint32_t baudRate) const
{
    return FSystem->Protocol() == protocol && FSystem->BaudRate() == baudRate;
}

TCustomVirtualChannel* TVirtualDevice::ChannelByObject(uint8_t objectNumber) const
{
    for (int i = 0; i < ChannelCount(); ++i) {
        TCustomVirtualChannel* channel = Channels(i);
        if (channel->ObjectNumber() == objectNumber) return channel;
    }
    return nullptr;
}

bool TVirtualDevice::HandleRequest(TVirtualRequest& request)
{
    if (request.Address != Address()) return false;
    if (request.ObjectNumber == 0) return FSystem->HandleRequest(request);
    TCustomVirtualChannel* channel = ChannelByObject(request.ObjectNumber);
    return channel != nullptr && channel->HandleRequest(request);
}

int TVirtualDevice::CountChannelsOfKind(TVirtualChannelKind kind) const
{
    int count = 0;
    for (int i = 0; i < ChannelCount(); ++i)
        if (Channels(i)->Kind() == kind) ++count;
    return count;
}

void TVirtualDevice::SetSecureSwitching(bool on)
{
    for (int i = 0; i < ChannelCount(); ++i) {
        TCustomVirtualChannel* channel = Channels(i);
        if (channel->Kind() == TVirtualChannelKind::vkDiscreteOutput)
            static_cast<TVirtualDOChannel*>(channel)->SetSecureSwitching(on);
    }
}

// ---------------------------------------------------------------------------------------------

TVirtualORNAIKBUS::TVirtualORNAIKBUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 0, 15) {}

bool TVirtualORNAIKBUS::HandleModbus(uint8_t function, uint16_t start, uint16_t quantity, uint8_t* reply)
{
    // Registers 0x1000..0x1009: the four values as singles, most significant byte first, then the
    // single 32.5 (42 02 00 00). A read of no registers is no read.
    if (function != 3 || quantity == 0 || start < ImageStart || start + quantity - 1 > ImageEnd) return false;
    uint8_t image[2 * (ImageEnd - ImageStart + 1)];
    for (int i = 0; i < 5; ++i) {
        const uint32_t v = i < 4 ? Channel(i)->Output() : std::bit_cast<uint32_t>(32.5f);
        image[4 * i] = static_cast<uint8_t>(v >> 24);
        image[4 * i + 1] = static_cast<uint8_t>(v >> 16);
        image[4 * i + 2] = static_cast<uint8_t>(v >> 8);
        image[4 * i + 3] = static_cast<uint8_t>(v);
    }
    std::memcpy(reply + 3, image + 2 * (start - ImageStart), 2u * quantity);
    return true;
}

TVirtualORNAI8BUS::TVirtualORNAI8BUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 1, 255) {}
TVirtualORNAOBUS::TVirtualORNAOBUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 2, 15) {}
TVirtualORNAO6BUS::TVirtualORNAO6BUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 3, 63) {}
TVirtualORNDIBUS::TVirtualORNDIBUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 4, 255) {}
TVirtualORNDIDCBUS::TVirtualORNDIDCBUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 10, 255) {}
TVirtualORNDOSBUS::TVirtualORNDOSBUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 7, 255) {}
TVirtualORNDOS12BUS::TVirtualORNDOS12BUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 17, 4095) {}
TVirtualORNDORBUS::TVirtualORNDORBUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 8, 15) {}

TVirtualORNDOBUS::TVirtualORNDOBUS(TVirtualDeviceManager* manager)
    : TVirtualDevice(manager, 5, 255), FOutputs(this, 1), FInputs(this, 9)
{
}

TCustomVirtualChannel* TVirtualORNDOBUS::Channels(int index) const
{
    if (index < 8) return FOutputs[index];
    return FInputs[index - 8];
}

TVirtualORNDIOBUS::TVirtualORNDIOBUS(TVirtualDeviceManager* manager)
    : TVirtualDevice(manager, 6, 0xF00F), FInputs(this, 1), FOutputs(this, 13)
{
}

TCustomVirtualChannel* TVirtualORNDIOBUS::Channels(int index) const
{
    if (index < 4) return FInputs[index];
    return FOutputs[index - 4];
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TVirtualDevice> CreateVirtualDevice(int modelCode, TVirtualDeviceManager* manager)
{
    switch (modelCode) {
        case 0: return std::make_unique<TVirtualORNAIKBUS>(manager);
        case 1: return std::make_unique<TVirtualORNAI8BUS>(manager);
        case 2: return std::make_unique<TVirtualORNAOBUS>(manager);
        case 3: return std::make_unique<TVirtualORNAO6BUS>(manager);
        case 4: return std::make_unique<TVirtualORNDIBUS>(manager);
        case 5: return std::make_unique<TVirtualORNDOBUS>(manager);
        case 6: return std::make_unique<TVirtualORNDIOBUS>(manager);
        case 7: return std::make_unique<TVirtualORNDOSBUS>(manager);
        case 8: return std::make_unique<TVirtualORNDORBUS>(manager);
        case 10: return std::make_unique<TVirtualORNDIDCBUS>(manager);
        case 17: return std::make_unique<TVirtualORNDOS12BUS>(manager);
        default: return nullptr;
    }
}

const char* VirtualModelName(int modelCode)
{
    switch (modelCode) {
        case 0: return "ORN-AIK-BUS";
        case 1: return "ORN-AIK8-BUS";
        case 2: return "ORN-AO-BUS";
        case 3: return "ORN-AO6-BUS";
        case 4: return "ORN-DI-BUS";
        case 5: return "ORN-DO-BUS";
        case 6: return "ORN-DIO-BUS";
        case 7: return "ORN-DOS-BUS";
        case 8: return "ORN-DOR-BUS";
        case 10: return "ORN-DIDC-BUS";
        case 17: return "ORN-DOS12-BUS";
        default: return "";
    }
}

}  // namespace zevo
