#include "devices/comm_settings.h"

namespace zevo {

namespace {
constexpr uint32_t Rates[] = {0,      110,    300,    600,    1200,   2400,   4800,   9600,   14400,  19200, 38400,
                              56000,  57600,  115200, 153600, 230400, 345600, 460800, 576000, 691200, 921600};
}

TCommSettings DecodeCommSettings(uint32_t word)
{
    TCommSettings s;
    s.Address = static_cast<uint8_t>(word);
    const uint32_t rateField = (word >> 8) & 0xFF;
    s.RateCode = rateField >= 3 && rateField <= 12 ? static_cast<uint8_t>(rateField + 1) : 7;
    s.Protocol = static_cast<uint8_t>(word >> 16);
    const uint32_t parity = (word >> 24) & 0xF;
    s.Parity = parity <= 4 ? static_cast<uint8_t>(parity) : 0;
    const uint32_t stop = word >> 28;
    s.StopBits = stop <= 2 ? static_cast<uint8_t>(stop) : 0;
    return s;
}

uint32_t EncodeCommSettings(const TCommSettings& s)
{
    return static_cast<uint32_t>(s.Address) | static_cast<uint32_t>((s.RateCode - 1) & 0xFF) << 8 |
           static_cast<uint32_t>(s.Protocol) << 16 | static_cast<uint32_t>(s.Parity & 0xF) << 24 |
           static_cast<uint32_t>(s.StopBits & 0xF) << 28;
}

std::string ProtocolName(uint8_t code)
{
    static const char* const names[] = {"Tarkal", "Modbus RTU", "AdLink without CheckSum", "AdLink with CheckSum"};
    return code < 4 ? names[code] : "";
}

std::string ParityName(uint8_t code)
{
    static const char* const names[] = {"none", "odd", "even", "mark", "space"};
    return code < 5 ? names[code] : "";
}

std::string StopBitsName(uint8_t code)
{
    static const char* const names[] = {"1", "1.5", "2"};
    return code < 3 ? names[code] : "";
}

uint32_t RateOfCode(uint8_t code) { return code < std::size(Rates) ? Rates[code] : 0; }

}  // namespace zevo
