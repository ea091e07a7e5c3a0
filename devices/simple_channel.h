#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "devices/custom_brevis_channel.h"

namespace zevo {

// Analog input channel.
class TSimpleChannel : public TCustomBrevisChannel {
public:
    TSimpleChannel(TBrevisModule& owner, uint8_t objectNumber, int index);

    // Selectors: 1 accuracy, 2 current range, 3/4 range list (4/6 items), 5 filter frequency,
    // 10 time response, 6 normalizing status, 7 user polynomial, 8 channel flags, 9 LED levels,
    // 14 all but 4. A read lets a value text that does not convert reach the caller as
    // TConversionError; every other failure is the returned text.
    std::string ReadParameters(uint8_t selector);
    std::string WriteParameters(uint8_t selector);

    // Value reads, one exchange each; the success also lands in the module's ExchangeOk. The
    // frame's byte order is the channel's for the exchange (flag bits 4-5 as CustomOrder,
    // RequestByteOrder as ByteOrder) and back to the default afterwards. On failure the out
    // value and LastResult keep what they held.
    bool ReadMeasuredFloat(float& value);
    bool ReadMeasuredInteger(int32_t& value);
    bool ReadResultFloat(float& value);
    // Travels with the module's ByteOrder instead of RequestByteOrder.
    bool ReadResultInteger(int32_t& value);
    // Plain float reads of the power-net view (properties 32, 0, 34 and 35), default byte order.
    bool ReadPlainFloat(uint16_t property, float& value);

    // Writes 0 to the result property, which switches the measured input over.
    bool SelectInput();

    // 0 below the lower LED level, 2 above the upper one, 1 in between.
    int IndicationState(float value) const;

    // Flag bits 2-3: the channel's values are integers.
    bool IntegerValues() const { return (ChannelFlags & 0x0C) != 0; }
    uint8_t CustomOrder() const { return static_cast<uint8_t>((ChannelFlags >> 4) & 0x03); }

    std::vector<TParameterView> Describe() const;

    std::array<float, 3> UserPolynomial{};
    float FilterFrequency = 0;
    uint16_t TimeResponse = 0;
    float LedLowerLevel = 0;
    float LedUpperLevel = 0;
    uint32_t ChannelFlags = 0;
    float LastResult = 0;

private:
    template <typename TRead>
    bool ValueExchange(TByteOrder order, TRead read);
    // Transfers every property, failed ones included; a failed read stores 0 for its item.
    std::string ReadFloats(uint16_t firstProperty, float* values, int count, const char* failure);
    std::string WriteFloats(uint16_t firstProperty, const float* values, int count, const char* failure);
};

}  // namespace zevo
