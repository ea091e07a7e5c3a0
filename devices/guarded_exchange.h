#pragma once
#include <cstdint>

#include "helper/helper.h"
#include "protocol/brevis_channel.h"

namespace zevo {

// One property exchange of a module object that never raises: whatever the transport or a value
// conversion throws counts as a failed exchange. A read hands its value out only on success.
namespace guarded {

inline bool ReadInteger(TTarkalChannel& channel, uint16_t property, int32_t& value) noexcept
{
    try {
        if (!channel.ReadProperty(property, TBrevisDataType::dtInteger)) return false;
        value = channel.GetAsInteger();
        return true;
    } catch (...) {
        return false;
    }
}

inline bool ReadFloat(TTarkalChannel& channel, uint16_t property, float& value) noexcept
{
    try {
        if (!channel.ReadProperty(property, TBrevisDataType::dtSingle)) return false;
        value = static_cast<float>(channel.GetAsFloat());
        return true;
    } catch (...) {
        return false;
    }
}

inline bool WriteInteger(TTarkalChannel& channel, uint16_t property, int32_t value) noexcept
{
    try {
        return channel.WriteIntegerProperty(property, value);
    } catch (...) {
        return false;
    }
}

inline bool WriteBoolean(TTarkalChannel& channel, uint16_t property, bool value) noexcept
{
    try {
        channel.ChannelDirection = TChannelDirection::cdOutput;
        channel.PropertyNumber = property;
        channel.SetAsBoolean(value);
        channel.Execute();
        return channel.Valid;
    } catch (...) {
        return false;
    }
}

inline bool WriteFloat(TTarkalChannel& channel, uint16_t property, float value) noexcept
{
    try {
        return channel.WriteFloatProperty(property, value);
    } catch (...) {
        return false;
    }
}

// Unsigned values travel as cardinals: the decimal text of the value, sent as its low 32 bits.
inline bool WriteCardinal(TTarkalChannel& channel, uint16_t property, uint32_t value) noexcept
{
    try {
        channel.ChannelDirection = TChannelDirection::cdOutput;
        channel.PropertyNumber = property;
        channel.SetValueText(IntToStr(value));
        channel.DataType = TBrevisDataType::dtCardinal;
        channel.Execute();
        return channel.Valid;
    } catch (...) {
        return false;
    }
}

}  // namespace guarded
}  // namespace zevo
