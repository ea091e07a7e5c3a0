#pragma once
#include <cstddef>
#include <cstdint>

namespace zevo {

class TTarkalModule;

// Runs of holding registers read and written directly (function 3 and 16), for devices whose data
// is not laid out in Tarkal objects. Values travel most significant byte first; the order options
// are applied on top:
//   option  16-bit value        32-bit value
//   0       unchanged           unchanged (first register = high word)
//   1       bytes exchanged     all four bytes reversed
//   2       0                   halves exchanged
//   3       0                   bytes inside each half exchanged
//   4+      0                   0
class TGeneralModbusChannel {
public:
    static constexpr size_t BufferSize = 255;
    // 2n + 5 reply bytes must fit the buffer: 125 registers, also the function-3 limit.
    static constexpr uint8_t MaxReadCount = 125;

    TTarkalModule* Module = nullptr;
    uint8_t WordOrder = 0;
    uint8_t DWordOrder = 0;

    void SetStartRegister(uint16_t value);
    uint16_t StartRegister() const { return FStartRegister; }
    void SetRegisterOffset(uint8_t value);
    uint8_t RegisterOffset() const { return FRegisterOffset; }
    uint16_t RegisterAddress() const { return static_cast<uint16_t>(FStartRegister + FRegisterOffset); }

    bool ReadRegisters(uint8_t count);
    void BeginWrite();
    bool AddWord(uint16_t value);
    bool AddDWord(uint32_t value);
    bool AddFloat(float value);
    bool SendWrite();

    bool HasWord() const { return FDataReady && FRegisterCount >= 1; }
    bool HasDWord() const { return FDataReady && FRegisterCount >= 2; }
    uint16_t TakeWord();
    uint32_t TakeDWord();
    float TakeFloat();

    bool DataReady() const { return FDataReady; }
    uint8_t RegisterCount() const { return FRegisterCount; }
    uint8_t Length() const { return FLength; }

private:
    void Reset();
    void Shift(uint8_t bytes);

    uint16_t FStartRegister = 0;
    uint8_t FRegisterOffset = 0;
    uint8_t FRegisterCount = 0;
    uint8_t FData[BufferSize] = {};
    uint8_t FLength = 0;
    bool FDataReady = false;
    bool FWriteOpen = false;
};

class TPowerRsBus;

// A minimal master for one 32-bit value in a register pair, straight on the bus: no access-point
// retries and no traffic notification.
class TModbus {
public:
    TPowerRsBus* Bus = nullptr;
    bool ReadPair(uint8_t slave, uint16_t reg, uint32_t& value);
    bool WritePair(uint8_t slave, uint16_t reg, uint32_t value);

private:
    uint8_t FBuffer[16] = {};
};

}  // namespace zevo
