#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "protocol/tarkal_module.h"
#include "transport/access_point.h"
#include "transport/power_rs_bus.h"

namespace zevo::cli {

// Watches one bus and its access point during a command: prints the frames with --trace, and
// turns a failed exchange into one sentence that names what happened on the line.
class TExchangeReport {
public:
    TExchangeReport(TPowerRsBus& bus, TAccessPoint& ap, TClock& clock, bool trace, std::FILE* out = stderr);
    ~TExchangeReport();
    TExchangeReport(const TExchangeReport&) = delete;
    TExchangeReport& operator=(const TExchangeReport&) = delete;

    // Forget the previous exchange; call before each module operation.
    void Reset();
    // Whether any bytes came back since the last exchange that was answered (or since Reset()), a
    // damaged or stray frame included: a write that failed may still have reached the module.
    bool HeardSinceLastAnswer() const { return FHeard; }
    // Why the last module operation failed.
    std::string DescribeFailure(TTransferProtocol protocol, uint8_t address, int tries) const;

    // A link without a serial bus (a UDP gateway): requests are traced as the access point sends
    // them, a failed link is named by connectionError, a foreign datagram by its sender.
    void UseAccessPointTrace(std::function<std::string()> connectionError, std::function<std::string()> foreignSender)
    {
        FTraceRequests = true;
        FConnectionError = std::move(connectionError);
        FForeignSender = std::move(foreignSender);
    }

private:
    void OnTransfer(const uint8_t* tx, uint16_t txSize, const uint8_t* rx, uint16_t rxSize);
    void OnTraffic(const uint8_t* buffer, uint16_t length, uint8_t direction);
    void Trace(const char* direction, const uint8_t* data, size_t count, const std::string& note);

    TPowerRsBus& FBus;
    TAccessPoint& FAP;
    TClock& FClock;
    bool FTrace;
    std::FILE* FOut;
    std::vector<uint8_t> FLastRx;      // what the last attempt received, complete or not
    std::vector<uint8_t> FLastReply;   // the last reply the access point accepted (full length)
    bool FHaveReply = false;
    bool FHeard = false;
    bool FTraceRequests = false;
    std::function<std::string()> FConnectionError;
    std::function<std::string()> FForeignSender;
};

std::string HexBytes(const uint8_t* data, size_t count);
std::string AddressText(uint8_t address);

}  // namespace zevo::cli
