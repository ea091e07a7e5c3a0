#include "protocol/general_modbus_channel.h"

#include <bit>
#include <cstring>

#include "protocol/buffer.h"
#include "protocol/reply_rules.h"
#include "protocol/tarkal_module.h"
#include "transport/power_rs_bus.h"

namespace zevo {

namespace {

uint16_t ApplyWordOrder(uint8_t option, uint16_t v)
{
    switch (option) {
        case 0: return v;
        case 1: return static_cast<uint16_t>((v >> 8) | (v << 8));
        default: return 0;
    }
}

uint32_t ApplyDWordOrder(uint8_t option, uint32_t v)
{
    switch (option) {
        case 0: return v;
        case 1: return ConvertOrder(0, v);  // all four bytes reversed
        case 2: return ConvertOrder(2, v);  // halves exchanged
        case 3: return ConvertOrder(1, v);  // bytes inside each half exchanged
        default: return 0;
    }
}

}  // namespace

void TGeneralModbusChannel::Reset()
{
    FLength = 0;
    FRegisterCount = 0;
    FDataReady = false;
    FWriteOpen = false;
}

void TGeneralModbusChannel::SetStartRegister(uint16_t value)
{
    FStartRegister = value;
    Reset();
}

void TGeneralModbusChannel::SetRegisterOffset(uint8_t value)
{
    FRegisterOffset = value;
    Reset();
}

bool TGeneralModbusChannel::ReadRegisters(uint8_t count)
{
    FWriteOpen = false;
    FRegisterCount = count;
    FDataReady = false;
    if (Module == nullptr || Module->AP == nullptr || count == 0 || count > MaxReadCount) {
        FLength = 0;
        FRegisterCount = 0;
        return false;
    }
    const uint16_t reg = RegisterAddress();
    uint8_t request[8] = {Module->Address, 3, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), 0, count};
    PutCrc16(request, 6);
    const size_t replyLength = 2u * count + 5u;
    uint8_t reply[2 * MaxReadCount + 5];
    const TModbusReplyRule rule(request, sizeof request, replyLength);
    const bool ok = Module->AP->SendReceive(request, sizeof request, replyLength, reply, rule);
    FLength = static_cast<uint8_t>(2 * count);
    if (ok && Crc16(reply, replyLength) == 0 && reply[0] == Module->Address && reply[1] == 3 &&
        reply[2] == 2 * count) {
        std::memcpy(FData, reply + 3, 2u * count);
        FDataReady = true;
    }
    return FDataReady;
}

void TGeneralModbusChannel::BeginWrite()
{
    const uint16_t reg = RegisterAddress();
    const uint8_t address = Module ? Module->Address : 0;
    const uint8_t head[7] = {address, 16, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), 0, 0, 0};
    std::memcpy(FData, head, sizeof head);
    FLength = 7;
    FRegisterCount = 0;
    FDataReady = false;
    FWriteOpen = true;
}

bool TGeneralModbusChannel::AddWord(uint16_t value)
{
    if (!FWriteOpen || FDataReady || FLength > 246) return false;
    const uint16_t v = ApplyWordOrder(WordOrder, value);
    FData[FLength++] = static_cast<uint8_t>(v >> 8);
    FData[FLength++] = static_cast<uint8_t>(v);
    FRegisterCount += 1;
    return true;
}

bool TGeneralModbusChannel::AddDWord(uint32_t value)
{
    if (!FWriteOpen || FDataReady || FLength > 244) return false;
    const uint32_t v = ApplyDWordOrder(DWordOrder, value);
    for (int shift = 24; shift >= 0; shift -= 8) FData[FLength++] = static_cast<uint8_t>(v >> shift);
    FRegisterCount += 2;
    return true;
}

bool TGeneralModbusChannel::AddFloat(float value) { return AddDWord(std::bit_cast<uint32_t>(value)); }

bool TGeneralModbusChannel::SendWrite()
{
    if (!FWriteOpen || Module == nullptr || Module->AP == nullptr || FLength > BufferSize - 2) return false;
    FData[5] = FRegisterCount;
    FData[6] = static_cast<uint8_t>(2 * FRegisterCount);
    PutCrc16(FData, FLength);
    FLength = static_cast<uint8_t>(FLength + 2);
    uint8_t reply[8] = {};
    // A run of registers may hold commands or stream data: not sent again after a damaged reply.
    TModbusReplyRule rule(FData, FLength, sizeof reply);
    rule.Repeatable = false;
    const bool sent = Module->AP->SendReceive(FData, FLength, sizeof reply, reply, rule);
    const uint16_t reg = RegisterAddress();
    const bool ok = sent && Crc16(reply, 8) == 0 && reply[0] == Module->Address && reply[1] == 16 &&
                    reply[2] == static_cast<uint8_t>(reg >> 8) && reply[3] == static_cast<uint8_t>(reg) &&
                    reply[4] == 0 && reply[5] == FRegisterCount;
    if (ok) {
        FLength = 0;
        FRegisterCount = 0;
        FWriteOpen = false;
    }
    return ok;
}

void TGeneralModbusChannel::Shift(uint8_t bytes)
{
    std::memmove(FData, FData + bytes, static_cast<size_t>(FLength - bytes));
    FLength = static_cast<uint8_t>(FLength - bytes);
}

uint16_t TGeneralModbusChannel::TakeWord()
{
    if (!HasWord() || FLength < 2) return 0;
    const uint16_t v = static_cast<uint16_t>(FData[0] << 8 | FData[1]);
    Shift(2);
    FRegisterCount -= 1;
    if (FRegisterCount == 0) FDataReady = false;
    return ApplyWordOrder(WordOrder, v);
}

uint32_t TGeneralModbusChannel::TakeDWord()
{
    if (!HasDWord() || FLength < 4) return 0;
    const uint32_t v = static_cast<uint32_t>(FData[0]) << 24 | static_cast<uint32_t>(FData[1]) << 16 |
                       static_cast<uint32_t>(FData[2]) << 8 | FData[3];
    Shift(4);
    FRegisterCount -= 2;
    if (FRegisterCount == 0) FDataReady = false;
    return ApplyDWordOrder(DWordOrder, v);
}

float TGeneralModbusChannel::TakeFloat() { return std::bit_cast<float>(TakeDWord()); }

bool TModbus::ReadPair(uint8_t slave, uint16_t reg, uint32_t& value)
{
    if (Bus == nullptr) return false;
    const uint8_t request[6] = {slave, 3, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), 0, 2};
    std::memcpy(FBuffer, request, sizeof request);
    PutCrc16(FBuffer, 6);
    const TModbusReplyRule rule(FBuffer, 8, 9);
    if (!Bus->Exchange(FBuffer, sizeof FBuffer, 8, rule, nullptr).Ok() || Crc16(FBuffer, 9) != 0) return false;
    value = static_cast<uint32_t>(FBuffer[3]) << 24 | static_cast<uint32_t>(FBuffer[4]) << 16 |
            static_cast<uint32_t>(FBuffer[5]) << 8 | FBuffer[6];
    return true;
}

bool TModbus::WritePair(uint8_t slave, uint16_t reg, uint32_t value)
{
    if (Bus == nullptr) return false;
    const uint8_t request[11] = {slave, 16, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), 0, 2, 4,
                                 static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                                 static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    std::memcpy(FBuffer, request, sizeof request);
    PutCrc16(FBuffer, 11);
    TModbusReplyRule rule(FBuffer, 13, 8);
    rule.Repeatable = false;
    return Bus->Exchange(FBuffer, sizeof FBuffer, 13, rule, nullptr).Ok() && Crc16(FBuffer, 8) == 0;
}

}  // namespace zevo
