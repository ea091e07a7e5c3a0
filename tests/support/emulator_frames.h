#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "emulator/virtual_device_manager.h"
#include "protocol/buffer.h"
#include "transport/access_point.h"

namespace zevo::test {

// Request frames built the way a master on the line builds them.

// 0 addr | 1 op | 2 object | 3-4 property | 5-8 value, most significant byte first | 9-10 CRC
inline std::vector<uint8_t> TarkalFrame(uint8_t address, uint8_t operation, uint8_t object, uint16_t property,
                                        uint32_t value = 0)
{
    std::vector<uint8_t> f = {address,
                              operation,
                              object,
                              static_cast<uint8_t>(property >> 8),
                              static_cast<uint8_t>(property),
                              static_cast<uint8_t>(value >> 24),
                              static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value),
                              0,
                              0};
    PutCrc16(f.data(), 9);
    return f;
}

// Appends the Modbus CRC (low byte first on the wire).
inline std::vector<uint8_t> WithCrc(std::vector<uint8_t> bytes)
{
    const size_t n = bytes.size();
    bytes.resize(n + 2);
    PutCrc16(bytes.data(), n);
    return bytes;
}

// addr 3 startHi startLo qtyHi qtyLo crc
inline std::vector<uint8_t> ModbusRead(uint8_t address, uint16_t start, uint16_t quantity)
{
    return WithCrc({address, 3, static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start),
                    static_cast<uint8_t>(quantity >> 8), static_cast<uint8_t>(quantity)});
}

// addr 16 startHi startLo qtyHi qtyLo count data crc, with quantity and count following the registers.
inline std::vector<uint8_t> ModbusWrite(uint8_t address, uint16_t start, std::initializer_list<uint16_t> registers)
{
    const auto q = static_cast<uint16_t>(registers.size());
    std::vector<uint8_t> f = {address, 16, static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start),
                              static_cast<uint8_t>(q >> 8), static_cast<uint8_t>(q), static_cast<uint8_t>(2 * q)};
    for (uint16_t r : registers) {
        f.push_back(static_cast<uint8_t>(r >> 8));
        f.push_back(static_cast<uint8_t>(r));
    }
    return WithCrc(f);
}

inline bool CrcOk(const std::vector<uint8_t>& frame) { return frame.size() >= 2 && Crc16(frame.data(), frame.size()) == 0; }

// An access point whose line is the emulator itself: each Transfer hands the request to the virtual
// device manager and succeeds when the reply has exactly the expected length.
class TEmulatorAccessPoint final : public TAccessPoint {
public:
    explicit TEmulatorAccessPoint(TVirtualDeviceManager& manager) : FManager(manager) {}

    bool Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply) override
    {
        const std::span<const uint8_t> r = FManager.HandleFrame(request, requestLength);
        if (r.size() != replyLength) return false;
        if (replyLength) std::memcpy(reply, r.data(), replyLength);
        return true;
    }
    void SetTimeout(int value) override { FTimeout = value; }
    int GetTimeout() override { return FTimeout; }

private:
    TVirtualDeviceManager& FManager;
    int FTimeout = 50;
};

}  // namespace zevo::test
