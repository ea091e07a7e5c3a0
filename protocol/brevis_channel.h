#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/clock.h"

namespace zevo {

enum class TBrevisDataType : uint8_t { dtSingle, dtInteger, dtCardinal, dtString, dtWord };
enum class TChannelDirection : uint8_t { cdInput, cdOutput };

// A value text that is not a number where one is needed.
class TConversionError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Base of every channel object: a value held as text ("." always the decimal point), a data type,
// a direction and the outcome of the last exchange.
class TBrevisChannel {
public:
    explicit TBrevisChannel(TClock& clock = SystemClock());
    virtual ~TBrevisChannel() = default;

    std::string ID, Group, Descriptor;
    bool Valid = true;
    std::string Fotmat = "###############0.000000000";
    TBrevisDataType DataType = TBrevisDataType::dtInteger;
    TChannelDirection ChannelDirection = TChannelDirection::cdInput;
    TDateTime LastValidTime;

    virtual void SetValueText(const std::string&) {}
    virtual std::string GetValueText() const { return {}; }
    virtual void Execute() {}

    void SetAsInteger(int32_t value);
    // Throws TConversionError when the text is not a decimal integer.
    int32_t GetAsInteger() const;
    void SetAsFloat(float value);
    // 0 when the text does not convert.
    double GetAsFloat() const;
    void SetAsBoolean(bool value);
    bool GetAsBoolean() const { return GetAsInteger() != 0; }

protected:
    TClock* FClock;
};

class TTarkalModule;
enum class TWriteKind : uint8_t;

// One property exchange through a TTarkalModule; the device model drives every read and write
// of a parameter through one of these.
class TTarkalChannel : public TBrevisChannel {
public:
    explicit TTarkalChannel(TClock& clock = SystemClock());

    TTarkalModule* Module = nullptr;
    uint16_t PropertyNumber = 0;
    uint8_t ObjectNumber = 0;
    TDateTime LastExchangeTime;
    // What this channel's writes do to the module; decides whether a write goes out again after
    // its reply came back damaged. Sent once unless the owner declares its writes plain sets.
    TWriteKind WriteKind{};  // wkAction

    void SetValueText(const std::string& text) override;
    std::string GetValueText() const override { return FValueText; }
    void Execute() override;

    bool ReadProperty(uint16_t property, TBrevisDataType dataType);
    bool WriteIntegerProperty(uint16_t property, int32_t value);
    bool WriteFloatProperty(uint16_t property, float value);

    // Modules need a short rest between two frames.
    static constexpr uint32_t PacingMs = 3;

private:
    std::string FValueText = "0";
    uint64_t FLastExchangeTick;
};

// Gives a channel's writes a kind for one step, and the channel its own kind back afterwards.
class TWriteKindScope {
public:
    TWriteKindScope(TTarkalChannel& channel, TWriteKind kind) : FChannel(channel), FSaved(channel.WriteKind)
    {
        channel.WriteKind = kind;
    }
    ~TWriteKindScope() { FChannel.WriteKind = FSaved; }
    TWriteKindScope(const TWriteKindScope&) = delete;
    TWriteKindScope& operator=(const TWriteKindScope&) = delete;

private:
    TTarkalChannel& FChannel;
    TWriteKind FSaved;
};

}  // namespace zevo
