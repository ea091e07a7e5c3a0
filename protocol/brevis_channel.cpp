#include "protocol/brevis_channel.h"

#include <charconv>

#include "helper/helper.h"
#include "helper/number_format.h"
#include "protocol/tarkal_module.h"

namespace zevo {

namespace {

template <typename T>
T ParseInteger(const std::string& text)
{
    T value{};
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last || first == last)
        throw TConversionError("'" + text + "' is not a valid integer value");
    return value;
}

}  // namespace

TBrevisChannel::TBrevisChannel(TClock& clock) : LastValidTime(clock.Now()), FClock(&clock) {}

void TBrevisChannel::SetAsInteger(int32_t value)
{
    DataType = TBrevisDataType::dtInteger;
    SetValueText(std::to_string(value));
}

int32_t TBrevisChannel::GetAsInteger() const { return ParseInteger<int32_t>(GetValueText()); }

void TBrevisChannel::SetAsFloat(float value)
{
    DataType = TBrevisDataType::dtSingle;
    SetValueText(FloatToValueText(Fotmat, value));
}

double TBrevisChannel::GetAsFloat() const { return TextToFloat(GetValueText()); }

void TBrevisChannel::SetAsBoolean(bool value)
{
    DataType = TBrevisDataType::dtInteger;
    SetAsInteger(value ? 1 : 0);
}

TTarkalChannel::TTarkalChannel(TClock& clock)
    : TBrevisChannel(clock), LastExchangeTime(clock.Now()), FLastExchangeTick(clock.TickMs())
{
    Fotmat = "#0.00000000000000";
}

void TTarkalChannel::SetValueText(const std::string& text)
{
    if (!text.empty()) FValueText = text;
}

void TTarkalChannel::Execute()
{
    const uint64_t rested = FClock->TickMs() - FLastExchangeTick;
    if (rested < PacingMs) FClock->SleepMs(static_cast<uint32_t>(PacingMs - rested));
    bool ok = false;
    if (Module != nullptr) {
        if (ChannelDirection == TChannelDirection::cdInput) {
            if (DataType == TBrevisDataType::dtSingle) {
                float value = 0;
                ok = Module->ReadFloat(PropertyNumber, ObjectNumber, value);
                if (ok) SetAsFloat(value);
            } else {
                int32_t value = 0;
                ok = Module->ReadInteger(PropertyNumber, ObjectNumber, value);
                if (ok) SetAsInteger(value);
            }
        } else {
            switch (DataType) {
                case TBrevisDataType::dtSingle:
                    ok = Module->WriteFloat(PropertyNumber, ObjectNumber, static_cast<float>(GetAsFloat()), WriteKind);
                    break;
                case TBrevisDataType::dtInteger:
                    ok = Module->WriteInteger(PropertyNumber, ObjectNumber, GetAsInteger(), WriteKind);
                    break;
                default:
                    // Cardinal, word and string values travel as the low 32 bits of a 64-bit number.
                    ok = Module->WriteInteger(PropertyNumber, ObjectNumber,
                                              static_cast<int32_t>(static_cast<uint32_t>(
                                                  static_cast<uint64_t>(ParseInteger<int64_t>(FValueText)))),
                                              WriteKind);
                    break;
            }
        }
    }
    Valid = ok;
    const TDateTime now = FClock->Now();
    if (ok) LastValidTime = now;
    LastExchangeTime = now;
    FLastExchangeTick = FClock->TickMs();
}

bool TTarkalChannel::ReadProperty(uint16_t property, TBrevisDataType dataType)
{
    ChannelDirection = TChannelDirection::cdInput;
    PropertyNumber = property;
    DataType = dataType;
    Execute();
    return Valid;
}

bool TTarkalChannel::WriteIntegerProperty(uint16_t property, int32_t value)
{
    ChannelDirection = TChannelDirection::cdOutput;
    PropertyNumber = property;
    SetAsInteger(value);
    Execute();
    return Valid;
}

bool TTarkalChannel::WriteFloatProperty(uint16_t property, float value)
{
    ChannelDirection = TChannelDirection::cdOutput;
    PropertyNumber = property;
    SetAsFloat(value);
    Execute();
    return Valid;
}

}  // namespace zevo
