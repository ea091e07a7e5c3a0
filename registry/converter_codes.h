#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace zevo {

class TAccessPoint;

// The line converters whose speed is set by one byte sent to them at 1200 bit/s.
enum class TConverterKind { Single, Double, Repeater };

// One entry of a configurator's rate list: its caption and the byte the converter takes for it.
struct TConverterRate {
    const char* Name;
    uint8_t Code;
};

// The rate list of a converter, slowest first.
std::span<const TConverterRate> ConverterRates(TConverterKind kind);
// The entry a configurator starts on ("br115200").
size_t DefaultConverterRateIndex();
// The window's caption for the converter.
const char* ConverterCaption(TConverterKind kind);

// Sends the code as a one-byte request; the converter answers nothing, so nothing is awaited.
bool SendConverterCode(TAccessPoint& accessPoint, uint8_t code);

}  // namespace zevo
