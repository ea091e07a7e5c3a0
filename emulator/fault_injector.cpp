#include "emulator/fault_injector.h"

namespace zevo {

TFaultInjector::TFaultInjector(const TFaultSettings& settings) : FSettings(settings), FRandom(settings.Seed) {}

bool TFaultInjector::Chance(double percent)
{
    if (percent <= 0) return false;
    if (percent >= 100) return true;
    // In hundredths of a per cent: the generator's raw output is the same on every platform,
    // where a standard distribution's mapping of it is not.
    return FRandom() % 10000 < static_cast<uint32_t>(percent * 100);
}

bool TFaultInjector::DropRequest() { return Chance(FSettings.DropPercent); }

bool TFaultInjector::Corrupt(uint8_t* reply, size_t length)
{
    if (length == 0 || !Chance(FSettings.CorruptPercent)) return false;
    // One flipped bit anywhere, checksum included: a CRC-16 catches every single-bit error, so a
    // master must see each spoilt reply fail.
    const uint32_t bit = FRandom() % static_cast<uint32_t>(length * 8);
    reply[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    return true;
}

}  // namespace zevo
