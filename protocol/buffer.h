#pragma once
#include <cstddef>
#include <cstdint>

namespace zevo {

// Byte order of 32-bit values. The x10/x01 suffix distinguishes nothing in the value field.
enum class TByteOrder : uint8_t {
    bo3210x10, bo0123x10, bo1032x10, bo2301x10, bo3210x01, bo0123x01, bo1032x01, bo2301x01, boNAN
};

// Rearranges the four bytes of x; each conversion is its own inverse.
//   0: reverse all four bytes   1: swap bytes inside each half   2: swap the halves   else: unchanged
uint32_t ConvertOrder(uint8_t code, uint32_t x);

// The conversion code that a byte order applies to the value field.
uint8_t ByteOrderCode(TByteOrder order);

// CRC-16 of the Modbus standard (reflected polynomial 0xA001, start 0xFFFF, no final XOR),
// returned with its two bytes exchanged: written high byte first (SetWord) it lands on the wire
// low byte first, as Modbus RTU wants. Over a range that ends with its own CRC the result is 0.
// Bit by bit on purpose: a table buys nothing on 11-byte frames.
uint16_t Crc16(const uint8_t* data, size_t count);

// Writes the CRC of frame[0..count) at frame[count] (low byte) and frame[count+1] (high byte).
inline void PutCrc16(uint8_t* frame, size_t count)
{
    const uint16_t crc = Crc16(frame, count);
    frame[count] = static_cast<uint8_t>(crc >> 8);
    frame[count + 1] = static_cast<uint8_t>(crc);
}

// The 11-byte Tarkal frame, built and checked in place:
//   0 address | 1 operation (0 read, 1 write) | 2 object | 3-4 property (MSB first)
//   5-8 value (through the byte-order selector) | 9-10 CRC (low byte first)
class TBuffer {
public:
    static constexpr size_t FrameSize = 11;

    uint8_t CustomOrder = 0;
    TByteOrder ByteOrder = TByteOrder::boNAN;
    uint8_t Frame[FrameSize] = {};

    void SetAddress(uint8_t v) { Frame[0] = v; }
    uint8_t GetAddress() const { return Frame[0]; }
    void SetOperation(uint8_t v) { Frame[1] = v; }
    uint8_t GetOperation() const { return Frame[1]; }
    void SetObjectNumber(uint8_t v) { Frame[2] = v; }
    uint8_t GetObjectNumber() const { return Frame[2]; }
    void SetPropertyNumber(uint16_t v) { SetWord(3, v); }
    uint16_t GetPropertyNumber() const { return GetWord(3); }
    void SetValue(int32_t v);
    int32_t GetValue() const;
    void SetChecksum(uint16_t v) { SetWord(9, v); }

    // Index 0..9: byte index = high byte, index+1 = low byte. Past 9 nothing happens / 0,
    // so nothing ever reaches beyond the frame.
    void SetWord(size_t index, uint16_t v);
    uint16_t GetWord(size_t index) const;

    // True when the CRC over all 11 bytes is 0.
    bool ChecksumOk() const { return Crc16(Frame, FrameSize) == 0; }
};

}  // namespace zevo
