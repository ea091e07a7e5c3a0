#include "cli/exchange_report.h"

#include <fmt/format.h>

#include "helper/date_time.h"
#include "protocol/buffer.h"

namespace zevo::cli {

std::string HexBytes(const uint8_t* data, size_t count)
{
    std::string text;
    text.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        if (i) text += ' ';
        text += fmt::format("{:02X}", data[i]);
    }
    return text;
}

std::string AddressText(uint8_t address) { return fmt::format("0x{:02X}", address); }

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
    // The request is traced here rather than from the access point so that a trace shows exactly
    // what the bus put on the line, attempt by attempt.
    Trace("TX", tx, txSize, "");
    if (rxSize == 0)
        Trace("RX", rx, 0, "(nothing before the time-out)");
}

void TExchangeReport::OnTraffic(const uint8_t* buffer, uint16_t length, uint8_t direction)
{
    if (direction == tdStrayReply) {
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

namespace {

// What did not match in a frame that answered another request, with the value it carried.
std::string StrayDetail(const TExchangeResult& r)
{
    const uint8_t* f = r.Last;
    const size_t n = r.LastLength;
    switch (r.Fault) {
        case TReplyFault::rfAddress:
            return n >= 1 ? fmt::format("it came from address {}", AddressText(f[0])) : "wrong address";
        case TReplyFault::rfOperation:
            return n >= 2 ? fmt::format("wrong operation {}", f[1]) : "wrong operation";
        case TReplyFault::rfFunction:
            return n >= 2 ? fmt::format("it has the unexpected function code 0x{:02X}", f[1]) : "wrong function code";
        case TReplyFault::rfObject:
            return n >= 3 ? fmt::format("wrong object {}", f[2]) : "wrong object";
        case TReplyFault::rfProperty:
            return n >= 5 ? fmt::format("wrong property {}", f[3] << 8 | f[4]) : "wrong property";
        case TReplyFault::rfByteCount:
            return n >= 3 ? fmt::format("wrong byte count {}", f[2]) : "wrong byte count";
        case TReplyFault::rfEcho:
            return n >= 6 ? fmt::format("wrong start register {} or quantity {} echoed", f[2] << 8 | f[3], f[4] << 8 | f[5])
                          : "wrong start register or quantity echoed";
        default:
            return FaultName(r.Fault);
    }
}

const char* ExceptionName(uint8_t code)
{
    static const char* const names[] = {"",
                                        "illegal function",
                                        "illegal data address",
                                        "illegal data value",
                                        "server device failure",
                                        "acknowledge",
                                        "server device busy"};
    return code > 0 && code < std::size(names) ? names[code] : "unknown exception";
}

}  // namespace

std::string TExchangeReport::DescribeFailure(TTransferProtocol protocol, uint8_t address, int tries) const
{
    const std::string who = AddressText(address);
    const std::string attempts = fmt::format("{} {}", tries, tries == 1 ? "try" : "tries");
    if (protocol != TTransferProtocol::tpTarkal && protocol != TTransferProtocol::tpModbus)
        return "the AdLink protocols are not spoken by this tool";
    // Not a module's silence: nothing more can reach any module on this line.
    if (FBus.PortLost()) return FBus.LastError();
    const TExchangeResult& r = FAP.LastResult();
    // The bus hands over the whole frame that ended its last attempt; the result keeps its head.
    const std::string bytes = !FLastRx.empty() ? HexBytes(FLastRx.data(), FLastRx.size()) : HexBytes(r.Last, r.LastLength);
    switch (r.Failure) {
        case TExchangeFailure::efNone:
            // The line delivered the answer; the module layer refused it.
            return fmt::format("reply from address {} was refused: {}", who,
                               HexBytes(FLastReply.data(), FLastReply.size()));
        case TExchangeFailure::efNotSent:
            return fmt::format("the request to address {} could not be written to the line", who);
        case TExchangeFailure::efNoReply:
            if (r.StrayCount > 0)
                return fmt::format("no reply from address {} after {} ({} stray {} dropped)", who, attempts,
                                   r.StrayCount, r.StrayCount == 1 ? "frame" : "frames");
            return fmt::format("no reply from address {} after {}", who, attempts);
        case TExchangeFailure::efIncomplete:
            return fmt::format("incomplete reply from address {}: {} bytes, then silence (after {}): {}", who,
                               r.Received, attempts, bytes);
        case TExchangeFailure::efWrongLength:
            return fmt::format("reply from address {} of the wrong length: {} bytes (after {}): {}", who, r.Received,
                               attempts, bytes);
        case TExchangeFailure::efBadChecksum:
            return fmt::format("reply failed its checksum (address {}, {}): {}", who, attempts, bytes);
        case TExchangeFailure::efStrayReply:
            return fmt::format("stray reply to the request to address {}: {} (after {}; {} stray {}): {}", who,
                               StrayDetail(r), attempts, r.StrayCount, r.StrayCount == 1 ? "frame" : "frames",
                               bytes);
        case TExchangeFailure::efException:
            return fmt::format("address {} answered with Modbus exception {} ({})", who, r.ExceptionCode,
                               ExceptionName(r.ExceptionCode));
        case TExchangeFailure::efUnmapped:
            return "the property has no Modbus register on this model";
        case TExchangeFailure::efNoProtocol:
            return "the AdLink protocols are not spoken by this tool";
        case TExchangeFailure::efConnection:
            return fmt::format("{}: {}", "Error connection", FConnectionError ? FConnectionError() : "the link failed");
        case TExchangeFailure::efLineLost:
            return FBus.LastError();
    }
    return FailureName(r.Failure);
}

}  // namespace zevo::cli
