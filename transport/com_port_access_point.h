#pragma once
#include "transport/access_point.h"
#include "transport/power_rs_bus.h"

namespace zevo {

// The access point of a serial RS-485 line: a thin adapter onto the bus.
class TComPortAccessPoint final : public TAccessPoint {
public:
    TPowerRsBus* Bus() const { return FBus; }
    void SetBus(TPowerRsBus* bus) { FBus = bus; }

    bool Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply) override;
    int GetBaudrate() override;
    void SetBaudrate(int value) override;
    void SetTimeout(int value) override;
    int GetTimeout() override;
    bool Open() override;
    void Close() override;
    bool IsOpen() override;

protected:
    TExchangeResult Attempt(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply,
                            const TReplyRule& rule) override;

private:
    TPowerRsBus* FBus = nullptr;
    // The bus reads the reply into the buffer that held the request; keep the caller's intact.
    uint8_t FWork[MaxReply > TPowerRsBus::MaxRequest ? MaxReply : TPowerRsBus::MaxRequest] = {};
};

}  // namespace zevo
