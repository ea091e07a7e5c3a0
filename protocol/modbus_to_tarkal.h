#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zevo {

class TTarkalModule;

struct TRecordPOD {
    uint16_t Register = 0;
    uint8_t ObjectNumber = 0;
    uint16_t PropertyNumber = 0;
};

// Map from (object, property) to the first of the two holding registers of its 32-bit value.
// Rows stay in insertion order; the first registration of a register or of a pair wins.
class TModbusPOD {
public:
    void AddMapping(uint16_t reg, uint8_t object, uint16_t property);
    bool FindRegister(uint8_t object, uint16_t property, uint16_t& reg) const;
    const std::vector<TRecordPOD>& Rows() const { return FRows; }

private:
    std::vector<TRecordPOD> FRows;
};

// Turns the module's current Tarkal frame into a Modbus RTU request (function 3 or 16 on a register
// pair) and the Modbus reply back into a Tarkal reply frame.
class TModbusToTarkal {
public:
    static constexpr size_t BufferSize = 16;

    explicit TModbusToTarkal(TTarkalModule& module);

    TModbusPOD& Map() { return FMap; }
    const TModbusPOD& Map() const { return FMap; }
    uint8_t* Buffer() { return FBuffer; }

    // False, and nothing built, when the frame's (object, property) has no register.
    bool BuildRequest(uint8_t& requestLength, uint8_t& replyLength);
    bool AcceptReply();

private:
    TModbusPOD FMap;
    TTarkalModule& FModule;
    uint8_t FBuffer[BufferSize] = {};
};

}  // namespace zevo
