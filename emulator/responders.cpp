#include "emulator/responders.h"

#include <bit>
#include <cmath>

#include "protocol/buffer.h"

namespace zevo {

bool TCustomResponder::ReadValue(uint8_t, int, float&) { return false; }

bool TCustomResponder::ReadRaw(uint8_t, int, int32_t&) { return false; }

bool TModbusResponder::BuildRequest(uint8_t address, int channel, uint8_t lowRegister)
{
    // The object number is the register's high byte: index 255 would wrap round to object 0, the
    // module's own system object, and read something that is no channel at all.
    if (channel < 0 || channel > 254) return false;
    FBuffer[0] = address;
    FBuffer[1] = 3;  // read holding registers
    FBuffer[2] = static_cast<uint8_t>(channel + 1);
    FBuffer[3] = lowRegister;
    FBuffer[4] = 0;  // quantity: two registers
    FBuffer[5] = 2;
    PutCrc16(FBuffer, 6);
    return true;
}

bool TModbusResponder::AcceptReply(uint32_t& bits) const
{
    if (Crc16(FBuffer, ReplySize) != 0 || FBuffer[1] != 3 || FBuffer[2] != 4) return false;
    bits = static_cast<uint32_t>(FBuffer[3]) << 24 | static_cast<uint32_t>(FBuffer[4]) << 16 |
           static_cast<uint32_t>(FBuffer[5]) << 8 | FBuffer[6];
    return true;
}

bool TModbusResponder::ReadValue(uint8_t address, int channel, float& value)
{
    if (FAP == nullptr || !BuildRequest(address, channel, 0)) return false;
    uint32_t bits = 0;
    if (!FAP->SendReceive(FBuffer, RequestSize, ReplySize, FBuffer) || !AcceptReply(bits)) return false;
    // A NaN would poison the scaling and statistics of a whole recorded curve; it is kept as 0.
    const float measured = std::bit_cast<float>(bits);
    value = std::isnan(measured) ? 0.0f : measured;
    return true;
}

bool TModbusResponder::ReadRaw(uint8_t address, int channel, int32_t& value)
{
    if (FBus == nullptr || !BuildRequest(address, channel, 2)) return false;
    uint32_t bits = 0;
    if (!FBus->Exchange(FBuffer, RequestSize, ReplySize) || !AcceptReply(bits)) return false;
    value = static_cast<int32_t>(bits);
    return true;
}

}  // namespace zevo
