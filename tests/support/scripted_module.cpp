/*
 * A module's property table for tests. Values are keyed by object and property, Modbus registers
 * map onto those keys, and faults can be set for all requests or per property. HandleTarkal and
 * HandleModbus each log the raw request, check CRC and address, then read or store the value. They
 * build a well-formed reply and pass it through Finish, which spoils it by the chosen fault.
 * Public methods and both handlers take FLock, so a responder thread and a test can share one
 * instance; FaultFor and Finish run under the caller's lock.
 */
#include "tests/support/scripted_module.h"

#include "protocol/buffer.h"

namespace zevo::test {

TScriptedModule::TScriptedModule()
{
    // The system object's registers, as every model has them.
    static constexpr uint16_t common[][2] = {{0, 0},   {2, 1},     {4, 2},   {6, 3},   {8, 5},   {10, 6},
                                             {12, 15}, {14, 16}, {160, 160}, {32, 100}, {34, 101}, {36, 102}};
    // Each row maps a register to object 0 and the listed property, e.g. register 2 to (0, 1).
    // MapRegister can replace any of them later.
    for (const auto& row : common) FRegisters[row[0]] = {0, row[1]};
}

void TScriptedModule::SetValue(uint8_t object, uint16_t property, int32_t value)
{
    std::lock_guard lock(FLock);
    FValues[{object, property}] = value;
}

int32_t TScriptedModule::Value(uint8_t object, uint16_t property) const
{
    std::lock_guard lock(FLock);
    auto it = FValues.find({object, property});
    // An unset property reads as 0, as it does in both handlers.
    return it == FValues.end() ? 0 : it->second;
}

void TScriptedModule::MapRegister(uint16_t reg, uint8_t object, uint16_t property)
{
    std::lock_guard lock(FLock);
    FRegisters[reg] = {object, property};
}

void TScriptedModule::SetFault(TFault fault)
{
    std::lock_guard lock(FLock);
    FFault = fault;
}

void TScriptedModule::SetFaultOn(uint8_t object, uint16_t property, TFault fault, bool writesOnly)
{
    std::lock_guard lock(FLock);
    FPropertyFaults[{object, property}] = {fault, writesOnly};
}

TScriptedModule::TFault TScriptedModule::FaultFor(std::pair<uint8_t, uint16_t> key, bool write) const
{
    const auto it = FPropertyFaults.find(key);
    // No entry, or a writes-only entry met by a read, falls back to the global fault. E.g.
    // SetFaultOn(0, 3, BadCrc, true) with global None gives None for a read and BadCrc for a
    // write.
    if (it == FPropertyFaults.end() || (it->second.second && !write)) return FFault;
    return it->second.first;
}

void TScriptedModule::SetAddress(uint8_t address)
{
    std::lock_guard lock(FLock);
    FAddress = address;
}

void TScriptedModule::SetAnswerAll(bool on)
{
    std::lock_guard lock(FLock);
    FAnswerAll = on;
}

std::vector<std::vector<uint8_t>> TScriptedModule::Requests() const
{
    std::lock_guard lock(FLock);
    return FRequests;
}

size_t TScriptedModule::RequestCount() const
{
    std::lock_guard lock(FLock);
    return FRequests.size();
}

// Applies the fault to a well-formed reply (called with the lock held).
std::vector<uint8_t> TScriptedModule::Finish(std::vector<uint8_t> reply, TFault fault)
{
    switch (fault) {
        case TFault::Silent: return {};
        // Flipping bits of the last CRC byte makes the frame no longer check to 0.
        case TFault::BadCrc: reply.back() ^= 0x5A; break;
        // Drops three bytes, so an 11-byte Tarkal reply becomes 8.
        case TFault::ShortReply: reply.resize(reply.size() - 3); break;
        case TFault::LongReply: reply.push_back(0xEE); break;
        // Each byte b becomes (b * 7 + 13) mod 256, e.g. 0 to 13 and 1 to 20.
        case TFault::Garbage: for (auto& b : reply) b = static_cast<uint8_t>(b * 7 + 13); break;
        default: break;
    }
    return reply;
}

std::vector<uint8_t> TScriptedModule::HandleTarkal(const uint8_t* frame)
{
    std::lock_guard lock(FLock);
    // Logged before any check, so rejected frames appear in Requests too. Tarkal frames are taken
    // as 11 bytes.
    FRequests.emplace_back(frame, frame + 11);
    if (Crc16(frame, 11) != 0) return {};
    if (frame[0] != FAddress && !FAnswerAll) return {};
    TBuffer b;
    std::copy(frame, frame + 11, b.Frame);
    const std::pair<uint8_t, uint16_t> key{b.GetObjectNumber(), b.GetPropertyNumber()};
    // Operation 1 is handled as a write and stores the request's value. Any other operation puts
    // the stored value, or 0, into the reply.
    if (b.GetOperation() == 1)
        FValues[key] = b.GetValue();
    else
        b.SetValue(FValues.count(key) ? FValues[key] : 0);
    // The checksum covers the first 9 bytes and fills the last two, so the reply is the request
    // frame with its value replaced.
    b.SetChecksum(Crc16(b.Frame, 9));
    // The fault is applied after the value was stored, so a spoiled write still takes effect.
    return Finish(std::vector<uint8_t>(b.Frame, b.Frame + 11), FaultFor(key, b.GetOperation() == 1));
}

std::vector<uint8_t> TScriptedModule::HandleModbus(const uint8_t* frame, size_t count)
{
    std::lock_guard lock(FLock);
    FRequests.emplace_back(frame, frame + count);
    if (count < 8 || Crc16(frame, count) != 0) return {};
    if (frame[0] != FAddress && !FAnswerAll) return {};
    const uint8_t function = frame[1];
    const uint16_t reg = static_cast<uint16_t>(frame[2] << 8 | frame[3]);
    const uint16_t registers = static_cast<uint16_t>(frame[4] << 8 | frame[5]);
    auto exception = [&](uint8_t code) {
        // A 5-byte exception reply: address, function with the high bit set, and code, followed by
        // a CRC over those 3 bytes.
        std::vector<uint8_t> r{frame[0], static_cast<uint8_t>(function | 0x80), code, 0, 0};
        PutCrc16(r.data(), 3);
        return r;
    };
    auto mapped = FRegisters.find(reg);
    // The fault is looked up before the function is checked, so a ModbusException fault also hits
    // unsupported functions. An unmapped start register uses the global fault.
    const TFault fault = mapped != FRegisters.end() ? FaultFor(mapped->second, function == 16) : FFault;
    if (fault == TFault::ModbusException) return exception(4);
    if (function != 3 && function != 16) return exception(1);
    // One property spans exactly two 16-bit registers; an unmapped start or any other count gets
    // code 2.
    if (mapped == FRegisters.end() || registers != 2) return exception(2);
    if (function == 3) {
        // The signed value is taken as 32 raw bits and sent big-endian, e.g. -1 goes out as FF FF
        // FF FF.
        const auto value = static_cast<uint32_t>(FValues.count(mapped->second) ? FValues[mapped->second] : 0);
        // With WrongFunction, the function byte reads 4 in an otherwise valid reply whose CRC
        // matches it.
        std::vector<uint8_t> r{frame[0], fault == TFault::WrongFunction ? uint8_t{4} : uint8_t{3}, 4,
                               static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                               static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value), 0, 0};
        PutCrc16(r.data(), 7);
        return Finish(std::move(r), fault);
    }
    // A two-register write must be 13 bytes with byte count 4; otherwise code 3.
    if (count != 13 || frame[6] != 4) return exception(3);
    FValues[mapped->second] = static_cast<int32_t>(static_cast<uint32_t>(frame[7]) << 24 |
                                                   static_cast<uint32_t>(frame[8]) << 16 |
                                                   static_cast<uint32_t>(frame[9]) << 8 | frame[10]);
    // The write reply echoes address, function, start and count, then adds a CRC over those six
    // bytes.
    std::vector<uint8_t> r(frame, frame + 6);
    r.resize(8);
    PutCrc16(r.data(), 6);
    return Finish(std::move(r), fault);
}

}  // namespace zevo::test
