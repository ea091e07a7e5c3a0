#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "emulator/device_register_map.h"

namespace zevo {

class TVirtualDeviceManager;

// Answers Modbus RTU functions 3 and 16 for the virtual devices: a device may answer a read itself;
// otherwise the register is looked up in the model's map, run through the device manager as one
// Tarkal request and the answer turned back into a Modbus reply.
class TConverterMO {
public:
    static constexpr size_t BufferSize = 70;

    explicit TConverterMO(TVirtualDeviceManager* manager);
    TConverterMO(const TConverterMO&) = delete;
    TConverterMO& operator=(const TConverterMO&) = delete;

    // Appends received bytes; false (nothing appended) when they do not fit.
    bool Append(const uint8_t* data, size_t length);
    // Handles the frame in the buffer. True: a reply is ready in Buffer(), FillPosition() bytes long.
    // False: no reply at all.
    bool HandleRequest();
    void Clear() { FFillPosition = 0; }

    const uint8_t* Buffer() const { return FBuffer; }
    uint8_t FillPosition() const { return FFillPosition; }
    const TModbusMapManager& MapManager() const { return *FMapManager; }

private:
    TVirtualDeviceManager* FManager;
    std::unique_ptr<TModbusMapManager> FMapManager;
    uint8_t FBuffer[BufferSize] = {};
    uint8_t FFillPosition = 0;
};

}  // namespace zevo
