#pragma once
// What the fuzz targets share: a reader that takes an input apart into fields and frames, and a
// check that names the broken property before it stops the run (libFuzzer keeps the input).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "protocol/buffer.h"

#define FUZZ_CHECK(condition) \
    ((condition) ? void(0) : ::zevo::fuzz::Broken(#condition, __FILE__, __LINE__))

namespace zevo::fuzz {

[[noreturn]] inline void Broken(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
    std::abort();
}

// Reads an input front to back; past its end every field reads as 0 and every run as empty, so a
// target never has to care where the input stopped.
class TInput {
public:
    TInput(const uint8_t* data, std::size_t size) : FData(data), FSize(size) {}

    bool Empty() const { return FAt >= FSize; }
    std::size_t Left() const { return FSize - FAt; }

    uint8_t Byte() { return FAt < FSize ? FData[FAt++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() << 8 | Byte()); }

    // Up to count bytes.
    std::vector<uint8_t> Bytes(std::size_t count)
    {
        const std::size_t n = count < Left() ? count : Left();
        std::vector<uint8_t> out(FData + FAt, FData + FAt + n);
        FAt += n;
        return out;
    }

    // One frame: a control byte (low 7 bits the length, the top bit "seal"), then the bytes. A sealed
    // frame gets a valid Modbus CRC over its last two bytes, so the fuzzer reaches what lies behind
    // the checksum test as easily as the test itself.
    std::vector<uint8_t> Frame()
    {
        const uint8_t control = Byte();
        std::vector<uint8_t> frame = Bytes(control & 0x7F);
        if ((control & 0x80) != 0 && frame.size() >= 3) PutCrc16(frame.data(), frame.size() - 2);
        return frame;
    }

private:
    const uint8_t* FData;
    std::size_t FSize;
    std::size_t FAt = 0;
};

// A frame that ends with its own Modbus CRC (Tarkal frames end with the same CRC).
inline bool CrcHolds(std::span<const uint8_t> frame)
{
    return frame.size() >= 3 && Crc16(frame.data(), frame.size()) == 0;
}

}  // namespace zevo::fuzz
