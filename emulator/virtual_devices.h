#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "emulator/virtual_channels.h"

namespace zevo {

class TVirtualDeviceManager;

// One emulated module: the system object plus the model's channels.
class TVirtualDevice {
public:
    TVirtualDevice(TVirtualDeviceManager* manager, int16_t modelCode, uint32_t objectWord);
    TVirtualDevice(const TVirtualDevice&) = delete;
    TVirtualDevice& operator=(const TVirtualDevice&) = delete;
    virtual ~TVirtualDevice() = default;

    virtual int ChannelCount() const { return 0; }
    // nullptr outside 0..ChannelCount()-1.
    virtual TCustomVirtualChannel* Channels(int /*index*/) const { return nullptr; }
    virtual void SaveSettings();
    virtual void RestoreSettings();
    // Answers a Tarkal request addressed to this device; false: no answer from this device.
    virtual bool HandleRequest(TVirtualRequest& request);
    // A Modbus request the device answers itself, without the register map: the data bytes go to
    // reply[3..]. reply has room for 70 bytes. False: the map path answers instead.
    virtual bool HandleModbus(uint8_t /*function*/, uint16_t /*start*/, uint16_t /*quantity*/, uint8_t* /*reply*/)
    {
        return false;
    }

    TVirtualSystemChannel& System() const { return *FSystem; }
    TVirtualDeviceManager* Manager() const { return FManager; }
    uint8_t Address() const { return FSystem->Address(); }
    // Whether a request in this protocol (0 Tarkal, 1 Modbus RTU) at this rate reaches the device.
    bool Hears(uint8_t protocol, uint32_t baudRate) const;
    int16_t ModelCode() const { return FModelCode; }
    // The channel with this object number; nullptr when there is none (object 0 included).
    TCustomVirtualChannel* ChannelByObject(uint8_t objectNumber) const;
    int CountChannelsOfKind(TVirtualChannelKind kind) const;
    // Secure switching is one setting for every discrete output of a device.
    void SetSecureSwitching(bool on);

private:
    TVirtualDeviceManager* FManager;
    int16_t FModelCode;
    std::unique_ptr<TVirtualSystemChannel> FSystem;
};

// The channels of one kind that a model owns, on consecutive object numbers.
template <class TChannel, int N>
class TVirtualChannelBlock {
public:
    TVirtualChannelBlock(TVirtualDevice* device, uint8_t firstObject)
    {
        for (int i = 0; i < N; ++i) FItems[i] = std::make_unique<TChannel>(device, static_cast<uint8_t>(firstObject + i));
    }
    static constexpr int Count = N;
    TChannel* operator[](int index) const { return index >= 0 && index < N ? FItems[index].get() : nullptr; }

private:
    std::array<std::unique_ptr<TChannel>, N> FItems;
};

// Models with channels of one kind only.
template <class TChannel, int N>
class TVirtualUniformDevice : public TVirtualDevice {
public:
    TVirtualUniformDevice(TVirtualDeviceManager* manager, int16_t modelCode, uint32_t objectWord)
        : TVirtualDevice(manager, modelCode, objectWord), FChannels(this, 1)
    {
    }
    int ChannelCount() const override { return N; }
    TCustomVirtualChannel* Channels(int index) const override { return FChannels[index]; }
    TChannel* Channel(int index) const { return FChannels[index]; }

private:
    TVirtualChannelBlock<TChannel, N> FChannels;
};

// ORN-AIK-BUS: objects 1..4 analog inputs, and a direct Modbus read of the four values.
class TVirtualORNAIKBUS final : public TVirtualUniformDevice<TVirtualAIChannel, 4> {
public:
    static constexpr uint16_t ImageStart = 0x1000;
    static constexpr uint16_t ImageEnd = 0x1009;
    explicit TVirtualORNAIKBUS(TVirtualDeviceManager* manager);
    bool HandleModbus(uint8_t function, uint16_t start, uint16_t quantity, uint8_t* reply) override;
};

class TVirtualORNAI8BUS final : public TVirtualUniformDevice<TVirtualAI8Channel, 8> {
public:
    explicit TVirtualORNAI8BUS(TVirtualDeviceManager* manager);
};

class TVirtualORNAOBUS final : public TVirtualUniformDevice<TVirtualAOChannel, 4> {
public:
    explicit TVirtualORNAOBUS(TVirtualDeviceManager* manager);
};

class TVirtualORNAO6BUS final : public TVirtualUniformDevice<TVirtualAOChannel, 6> {
public:
    explicit TVirtualORNAO6BUS(TVirtualDeviceManager* manager);
};

class TVirtualORNDIBUS final : public TVirtualUniformDevice<TVirtualDIChannel, 8> {
public:
    explicit TVirtualORNDIBUS(TVirtualDeviceManager* manager);
};

class TVirtualORNDIDCBUS final : public TVirtualUniformDevice<TVirtualDIChannel, 8> {
public:
    explicit TVirtualORNDIDCBUS(TVirtualDeviceManager* manager);
};

class TVirtualORNDOSBUS final : public TVirtualUniformDevice<TVirtualDOChannel, 8> {
public:
    explicit TVirtualORNDOSBUS(TVirtualDeviceManager* manager);
};

class TVirtualORNDOS12BUS final : public TVirtualUniformDevice<TVirtualDOChannel, 12> {
public:
    explicit TVirtualORNDOS12BUS(TVirtualDeviceManager* manager);
};

class TVirtualORNDORBUS final : public TVirtualUniformDevice<TVirtualDOChannel, 4> {
public:
    explicit TVirtualORNDORBUS(TVirtualDeviceManager* manager);
};

// ORN-DO-BUS: objects 1..8 discrete outputs, 9..10 discrete inputs.
class TVirtualORNDOBUS final : public TVirtualDevice {
public:
    explicit TVirtualORNDOBUS(TVirtualDeviceManager* manager);
    int ChannelCount() const override { return 10; }
    TCustomVirtualChannel* Channels(int index) const override;
    TVirtualDOChannel* DOChannel(int index) const { return FOutputs[index]; }
    TVirtualDIChannel* DIChannel(int index) const { return FInputs[index]; }

private:
    TVirtualChannelBlock<TVirtualDOChannel, 8> FOutputs;
    TVirtualChannelBlock<TVirtualDIChannel, 2> FInputs;
};

// ORN-DIO-BUS: objects 1..4 discrete inputs, 13..16 discrete outputs.
class TVirtualORNDIOBUS final : public TVirtualDevice {
public:
    explicit TVirtualORNDIOBUS(TVirtualDeviceManager* manager);
    int ChannelCount() const override { return 8; }
    TCustomVirtualChannel* Channels(int index) const override;
    TVirtualDIChannel* DIChannel(int index) const { return FInputs[index]; }
    TVirtualDOChannel* DOChannel(int index) const { return FOutputs[index]; }

private:
    TVirtualChannelBlock<TVirtualDIChannel, 4> FInputs;
    TVirtualChannelBlock<TVirtualDOChannel, 4> FOutputs;
};

// A new device of the model with this code; nullptr for a code that is not emulated.
std::unique_ptr<TVirtualDevice> CreateVirtualDevice(int modelCode, TVirtualDeviceManager* manager);
// "ORN-AIK-BUS" for 0 and so on; empty for a code that is not emulated.
const char* VirtualModelName(int modelCode);

}  // namespace zevo
