#include "cli/exchange_report.h"

#include <fmt/format.h>

#include "helper/date_time.h"
#include "protocol/buffer.h"
#include "transport/exchange_text.h"

namespace zevo::cli {

std::string HexBytes(const uint8_t* data, size_t count) { return HexText(data, count); }

std::string AddressText(uint8_t address) { return HexAddressText(address); }

TExchangeReport::TExchangeReport(TPowerRsBus& bus, TAccessPoint& ap, TClock& clock, bool trace, std::FILE* out)
    : FBus(bus), FAP(ap), FClock(clock), FTrace(trace), FOut(out)
{
    FBus.OnDataTransfer = [this](const uint8_t* tx, uint16_t txSize, const uint8_t* rx, uint16_t rxSize) {
        OnTransfer(tx, txSize, rx, rxSize);
    };
    FAP.OnTraffic = [this](const uint8_t* buffer, uint16_t length, uint8_t direction) {
        OnTraffic(buffer, length, direction);
    };
}

TExchangeReport::~TExchangeReport()
{
    FBus.OnDataTransfer = nullptr;
    FAP.OnTraffic = nullptr;
}

void TExchangeReport::Reset()
{
    FLastRx.clear();
    FLastReply.clear();
    FHaveReply = false;
    FHeard = false;
}

void TExchangeReport::Trace(const char* direction, const uint8_t* data, size_t count, const std::string& note)
{
    if (!FTrace) return;
    fmt::print(FOut, "{} {} {}{}\n", FormatDateTime("hh:nn:ss.zzz", FClock.Now()), direction, HexBytes(data, count),
               note);
    std::fflush(FOut);
}

void TExchangeReport::OnTransfer(const uint8_t* tx, uint16_t txSize, const uint8_t* rx, uint16_t rxSize)
{
    FLastRx.assign(rx, rx + rxSize);
    if (rxSize > 0) FHeard = true;
    // The request is traced here rather than from the access point so that a trace shows exactly
    // what the bus put on the line, attempt by attempt.
    Trace("TX", tx, txSize, "");
    if (rxSize == 0)
        Trace("RX", rx, 0, "(nothing before the time-out)");
}

void TExchangeReport::OnTraffic(const uint8_t* buffer, uint16_t length, uint8_t direction)
{
    // The access point reports an accepted reply after it took it, and a damaged one the same way.
    if (direction == tdReply) FHeard = !FAP.LastResult().Ok();
    if (direction == tdStrayReply) {
        FHeard = true;
        Trace("RX", buffer, length, " (stray reply: answers another request, dropped)");
        return;
    }
    if (direction == tdForeign) {
        const std::string from = FForeignSender ? FForeignSender() : std::string();
        Trace("RX", buffer, length,
              " (foreign sender" + (from.empty() ? std::string() : " " + from) + ": not the gateway, dropped)");
        return;
    }
    if (direction == tdRequest && FTraceRequests) {
        Trace("TX", buffer, length, "");
        return;
    }
    if (direction != tdReply) return;
    FLastReply.assign(buffer, buffer + length);
    FHaveReply = true;
    Trace("RX", buffer, length, "");
}

std::string TExchangeReport::DescribeFailure(TTransferProtocol protocol, uint8_t address, int tries) const
{
    if (protocol != TTransferProtocol::tpTarkal && protocol != TTransferProtocol::tpModbus)
        return "the AdLink protocols are not spoken by this tool";
    TExchangeContext context;
    context.Address = address;
    context.Tries = tries;
    context.Received = FLastRx.data();
    context.ReceivedLength = FLastRx.size();
    context.Reply = FLastReply.data();
    context.ReplyLength = FLastReply.size();
    context.LineLost = FBus.PortLost();
    context.LineError = FBus.LastError();
    if (FConnectionError) context.ConnectionError = FConnectionError();
    return DescribeExchangeFailure(FAP.LastResult(), context);
}

}  // namespace zevo::cli
