#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace zevo::test {

// A module reduced to a property table, answering Tarkal frames and Modbus RTU requests the way a
// real one does, with switchable faults. Pure logic: no line, no thread.
class TScriptedModule {
public:
    enum class TFault { None, Silent, BadCrc, ShortReply, LongReply, Garbage, ModbusException, WrongFunction };

    TScriptedModule();

    void SetValue(uint8_t object, uint16_t property, int32_t value);
    int32_t Value(uint8_t object, uint16_t property) const;
    void MapRegister(uint16_t reg, uint8_t object, uint16_t property);
    void SetFault(TFault fault);
    // A fault for the requests of one property only (Tarkal, or Modbus through its mapped register),
    // or only for its writes. A write the fault spoils is still stored, as a module takes it.
    void SetFaultOn(uint8_t object, uint16_t property, TFault fault, bool writesOnly = false);
    void SetAddress(uint8_t address);
    // Answer any address (a module alone on its line answers address 0 too; tests use this for speed).
    void SetAnswerAll(bool on);

    // The reply to one complete request; empty when the module stays silent.
    std::vector<uint8_t> HandleTarkal(const uint8_t* frame);
    std::vector<uint8_t> HandleModbus(const uint8_t* frame, size_t count);

    // Every request that reached the module, in order.
    std::vector<std::vector<uint8_t>> Requests() const;
    size_t RequestCount() const;

private:
    std::vector<uint8_t> Finish(std::vector<uint8_t> reply, TFault fault);
    TFault FaultFor(std::pair<uint8_t, uint16_t> key, bool write) const;

    mutable std::mutex FLock;
    uint8_t FAddress = 1;
    bool FAnswerAll = false;
    TFault FFault = TFault::None;
    std::map<std::pair<uint8_t, uint16_t>, int32_t> FValues;
    std::map<std::pair<uint8_t, uint16_t>, std::pair<TFault, bool>> FPropertyFaults;
    std::map<uint16_t, std::pair<uint8_t, uint16_t>> FRegisters;
    std::vector<std::vector<uint8_t>> FRequests;
};

}  // namespace zevo::test
