#pragma once
#include <cstdint>
#include <string>

namespace zevo {

// The module's communication word (object 0, property 3):
//   bits 0-7 address | 8-15 rate code - 1 | 16-23 protocol | 24-27 parity | 28-31 stop bits
struct TCommSettings {
    uint8_t Address = 0;
    uint8_t RateCode = 7;   // 1 = 110 ... 7 = 9600 ... 13 = 115200
    uint8_t Protocol = 0;   // 0 Tarkal, 1 Modbus RTU, 2 and 3 AdLink
    uint8_t Parity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t StopBits = 0;   // 0 one, 1 one and a half, 2 two
};

// Decodes the word as the scans do: a rate field outside 3..12 reads as 9600 bit/s (code 7), a parity
// outside 0..4 and a stop-bit code outside 0..2 read as 0.
TCommSettings DecodeCommSettings(uint32_t word);
// Packs the fields back into the word the device settings write.
uint32_t EncodeCommSettings(const TCommSettings& settings);

// "Tarkal", "Modbus RTU", "AdLink without CheckSum", "AdLink with CheckSum"; empty for another code.
std::string ProtocolName(uint8_t code);
// "none", "odd", "even", "mark", "space".
std::string ParityName(uint8_t code);
// "1", "1.5", "2".
std::string StopBitsName(uint8_t code);
// Bits per second of a rate code (1..20); 0 for another code.
uint32_t RateOfCode(uint8_t code);

}  // namespace zevo
