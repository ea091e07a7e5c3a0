#include "emulator/responders.h"

#include <bit>
#include <cmath>

#include "protocol/buffer.h"
#include "protocol/reply_rules.h"

namespace zevo {

bool TCustomResponder::ReadValue(uint8_t, int, float&) { return Failed("no line to read from"); }

bool TCustomResponder::ReadRaw(uint8_t, int, int32_t&) { return Failed("no line to read from"); }

bool TCustomResponder::Failed(std::string cause, bool lineLost)
{
    FLastFailure = std::move(cause);
    FLineLost = lineLost;
    return false;
}

bool TCustomResponder::ExchangeFailed(const TExchangeResult& result)
{
    if (result.Failure == TExchangeFailure::efLineLost || (FBus && FBus->PortLost()))
        return Failed(FBus && FBus->PortLost() ? FBus->LastError() : FailureName(TExchangeFailure::efLineLost), true);
    if (result.Failure == TExchangeFailure::efException)
        return Failed("Modbus exception " + std::to_string(result.ExceptionCode));
    return Failed(FailureName(result.Failure));
}

bool TModbusResponder::BuildRequest(uint8_t address, int channel, uint8_t lowRegister)
{
    // The object number is the register's high byte: index 255 would wrap round to object 0, the
    // module's own system object, and read something that is no channel at all.
    if (channel < 0 || channel > 254) return false;
    FAddress = address;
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
    if (Crc16(FBuffer, ReplySize) != 0 || FBuffer[0] != FAddress || FBuffer[1] != 3 || FBuffer[2] != 4) return false;
    bits = static_cast<uint32_t>(FBuffer[3]) << 24 | static_cast<uint32_t>(FBuffer[4]) << 16 |
           static_cast<uint32_t>(FBuffer[5]) << 8 | FBuffer[6];
    return true;
}

bool TModbusResponder::ReadValue(uint8_t address, int channel, float& value)
{
    if (FAP == nullptr) return Failed("no access point");
    if (!BuildRequest(address, channel, 0)) return Failed("no such channel");
    uint32_t bits = 0;
    // Another module's reply, or a late one to an earlier request, is dropped while the wait goes on.
    const TModbusReplyRule rule(FBuffer, RequestSize, ReplySize);
    if (!FAP->SendReceive(FBuffer, RequestSize, ReplySize, FBuffer, rule)) return ExchangeFailed(FAP->LastResult());
    if (!AcceptReply(bits)) return Failed("reply refused");
    // A NaN would poison the scaling and statistics of a whole recorded curve; it is kept as 0. (It
    // also keeps NaN free to mark, in a recording, a value that was not measured at all.)
    const float measured = std::bit_cast<float>(bits);
    value = std::isnan(measured) ? 0.0f : measured;
    FLineLost = false;
    return true;
}

bool TModbusResponder::ReadRaw(uint8_t address, int channel, int32_t& value)
{
    if (FBus == nullptr) return Failed("no line to read from");
    if (!BuildRequest(address, channel, 2)) return Failed("no such channel");
    uint32_t bits = 0;
    const TModbusReplyRule rule(FBuffer, RequestSize, ReplySize);
    const TExchangeResult result = FBus->Exchange(FBuffer, sizeof FBuffer, RequestSize, rule, nullptr);
    if (!result.Ok()) return ExchangeFailed(result);
    if (!AcceptReply(bits)) return Failed("reply refused");
    value = static_cast<int32_t>(bits);
    FLineLost = false;
    return true;
}

}  // namespace zevo
