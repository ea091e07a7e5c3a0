#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/support/scripted_module.h"

namespace zevo::test {

// Several scripted modules on one RS-485 line. Every request reaches all of them; each answers
// only while the line runs at its own rate (rate 0: at any rate), and what they send back, one
// after the other, is what the master reads. Thread-safe.
class TModuleBus {
public:
    struct TRequest {
        std::vector<uint8_t> Frame;
        uint32_t Rate = 0;  // the line's rate when it was sent
    };

    explicit TModuleBus(bool modbus) : FModbus(modbus) {}

    bool Modbus() const { return FModbus; }
    // A module at address answering at rate; owned by the bus.
    TScriptedModule& Add(uint8_t address, uint32_t rate = 0);
    // The module at address stays silent when asked for this system-object property.
    void Silence(uint8_t address, uint16_t property);
    // What the line carries back for one complete request sent at rate.
    std::vector<uint8_t> Answer(const uint8_t* frame, size_t count, uint32_t rate);
    std::vector<TRequest> Requests() const;

    // Length of the request at the front of pending; 0 while more bytes are needed.
    size_t FrameLength(const uint8_t* pending, size_t count) const;
    // The request reads (write = false) or writes the system object's property.
    bool Addresses(const std::vector<uint8_t>& frame, uint16_t property, bool write) const;

private:
    struct TEntry {
        std::unique_ptr<TScriptedModule> Module;
        uint8_t Address;
        uint32_t Rate;
        std::vector<uint16_t> Silent;
    };
    bool FModbus;
    mutable std::mutex FLock;
    std::vector<TEntry> FModules;
    std::vector<TRequest> FRequests;
};

}  // namespace zevo::test
