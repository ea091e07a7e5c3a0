#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "transport/access_point.h"
#include "transport/power_rs_bus.h"

namespace zevo {

// Fetches one channel value from a module for the measurement functions (oscilloscope, recording):
// given a module address and a channel index it builds the request, sends it and decodes the reply.
// The base reaches nothing.
class TCustomResponder {
public:
    explicit TCustomResponder(TPowerRsBus* bus) : FBus(bus) {}
    TCustomResponder(const TCustomResponder&) = delete;
    TCustomResponder& operator=(const TCustomResponder&) = delete;
    virtual ~TCustomResponder() = default;

    TPowerRsBus* Bus() const { return FBus; }

    // The measured value of channel index `channel`; value stays as it was on failure.
    virtual bool ReadValue(uint8_t address, int channel, float& value);
    // The selected range code of the channel; value stays as it was on failure.
    virtual bool ReadRaw(uint8_t address, int channel, int32_t& value);

    // Why the last read failed, in words: "no reply", "bad checksum", "port lost: COM3: device removed".
    const std::string& LastFailure() const { return FLastFailure; }
    // The last read failed because the line itself is gone (a hang-up, a vanished device), not because
    // a module stayed silent: nothing on this line can be read until it is opened again.
    bool LineLost() const { return FLineLost; }

protected:
    // Notes why a read failed; always false.
    bool Failed(std::string cause, bool lineLost = false);
    // The cause of a failed exchange through the access point or the bus.
    bool ExchangeFailed(const TExchangeResult& result);

    TPowerRsBus* FBus;
    std::string FLastFailure = "not read";
    bool FLineLost = false;
};

// Reads channels as Modbus RTU holding registers. Channel object n of an analog-input module starts
// at register 256·n: its measured value (an IEEE single) in the first two registers, its range code
// in the next two. Channel index k is object k + 1.
class TModbusResponder final : public TCustomResponder {
public:
    static constexpr size_t RequestSize = 8;
    // address, function 3, byte count 4, four value bytes, CRC
    static constexpr size_t ReplySize = 9;

    TModbusResponder(TPowerRsBus* bus, TAccessPoint* accessPoint) : TCustomResponder(bus), FAP(accessPoint) {}

    TAccessPoint* AP() const { return FAP; }

    // Through the access point, with its retries and traffic notifications.
    bool ReadValue(uint8_t address, int channel, float& value) override;
    // Straight through the bus: no access-point retries, nothing reported as traffic.
    bool ReadRaw(uint8_t address, int channel, int32_t& value) override;

private:
    // Builds the read of two registers at (channel + 1)·256 + lowRegister into FBuffer.
    bool BuildRequest(uint8_t address, int channel, uint8_t lowRegister);
    // The four value bytes of an accepted reply in FBuffer, most significant first.
    bool AcceptReply(uint32_t& bits) const;

    // Holds the request, then the reply. The reply is one byte longer than the request, and the bus
    // reads it into the buffer the request came in.
    uint8_t FBuffer[ReplySize] = {};
    uint8_t FAddress = 0;
    TAccessPoint* FAP;
};

}  // namespace zevo
