#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "emulator/device_register_map.h"
#include "emulator/virtual_channels.h"

namespace zevo {

class TVirtualDeviceManager;
struct TModelLayout;

// One emulated module: the system object plus the model's objects, listed in object order.
class TVirtualDevice {
public:
    // The object word (property 2) is the one of the objects the device has: bit n-1 for object n.
    TVirtualDevice(TVirtualDeviceManager* manager, int16_t modelCode);
    TVirtualDevice(const TVirtualDevice&) = delete;
    TVirtualDevice& operator=(const TVirtualDevice&) = delete;
    virtual ~TVirtualDevice() = default;

    int ChannelCount() const { return static_cast<int>(FObjects.size()); }
    // nullptr outside 0..ChannelCount()-1.
    TCustomVirtualChannel* Channels(int index) const;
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
    // The device's own register map; nullptr: the converter's map of its model code.
    virtual const TDeviceRegisterMap* RegisterMap() const { return nullptr; }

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

protected:
    // Lists an object the model owns elsewhere (a channel block), or one the device owns itself.
    void AddObject(TCustomVirtualChannel* channel);
    void AddOwnedObject(std::unique_ptr<TCustomVirtualChannel> channel);
    // The objects First..First+Count-1 of one kind, owned by the device.
    void AddOwnedRun(uint8_t first, uint8_t count, TVirtualChannelKind kind);

private:
    TVirtualDeviceManager* FManager;
    int16_t FModelCode;
    std::unique_ptr<TVirtualSystemChannel> FSystem;
    std::vector<TCustomVirtualChannel*> FObjects;
    std::vector<std::unique_ptr<TCustomVirtualChannel>> FOwned;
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

// Models whose channels, from object 1 on, are of one kind (and a DIO manager after them, where the
// model has one).
template <class TChannel, int N>
class TVirtualUniformDevice : public TVirtualDevice {
public:
    TVirtualUniformDevice(TVirtualDeviceManager* manager, int16_t modelCode) : TVirtualDevice(manager, modelCode), FChannels(this, 1)
    {
        for (int i = 0; i < N; ++i) AddObject(FChannels[i]);
    }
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

// ORN-DI-BUS and its DC variant: objects 1..8 discrete inputs, 9..10 discrete outputs, 11 the DIO manager.
class TVirtualORNDIBUS final : public TVirtualUniformDevice<TVirtualDIChannel, 8> {
public:
    explicit TVirtualORNDIBUS(TVirtualDeviceManager* manager);
};

class TVirtualORNDIDCBUS final : public TVirtualUniformDevice<TVirtualDIChannel, 8> {
public:
    explicit TVirtualORNDIDCBUS(TVirtualDeviceManager* manager);
};

// The relay and triac models: their outputs from object 1, the DIO manager after them.
class TVirtualORNDOBUS final : public TVirtualUniformDevice<TVirtualDOChannel, 8> {
public:
    explicit TVirtualORNDOBUS(TVirtualDeviceManager* manager);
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

// ORN-DIO-BUS: objects 1..4 discrete inputs, 13..16 discrete outputs, 17 the DIO manager.
class TVirtualORNDIOBUS final : public TVirtualDevice {
public:
    explicit TVirtualORNDIOBUS(TVirtualDeviceManager* manager);
    TVirtualDIChannel* DIChannel(int index) const { return FInputs[index]; }
    TVirtualDOChannel* DOChannel(int index) const { return FOutputs[index]; }

private:
    TVirtualChannelBlock<TVirtualDIChannel, 4> FInputs;
    TVirtualChannelBlock<TVirtualDOChannel, 4> FOutputs;
};

// Any other model of the model table whose objects are all of kinds the emulator has (analog
// inputs and outputs, discrete inputs and outputs, DIO managers): its objects as the table lists
// them, answered in Modbus RTU through the register map the master's model class uses.
class TVirtualModelDevice final : public TVirtualDevice {
public:
    TVirtualModelDevice(TVirtualDeviceManager* manager, int16_t modelCode, const TModelLayout& layout);
    const TDeviceRegisterMap* RegisterMap() const override { return &FMap; }

private:
    TDeviceRegisterMap FMap;
};

// A new device of the model with this code; nullptr for a code that is not emulated.
std::unique_ptr<TVirtualDevice> CreateVirtualDevice(int modelCode, TVirtualDeviceManager* manager);
// "ORN-AIK-BUS" for 0 and so on; empty for a code that is not emulated.
const char* VirtualModelName(int modelCode);
// Every code the emulator makes devices of, the eleven of the emulator window first.
const std::vector<int>& EmulatedModelCodes();

}  // namespace zevo
