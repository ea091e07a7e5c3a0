#include "transport/exchange_text.h"

#include <fmt/format.h>

#include <iterator>

namespace zevo {

const char* const ConnectionErrorText = "Error connection";

std::string HexText(const uint8_t* data, size_t count)
{
    std::string text;
    text.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        if (i) text += ' ';
        text += fmt::format("{:02X}", data[i]);
    }
    return text;
}

std::string HexAddressText(uint8_t address) { return fmt::format("0x{:02X}", address); }

const char* ModbusExceptionName(uint8_t code)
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

namespace {

// What did not match in a frame that answered another request, with the value it carried.
std::string StrayDetail(const TExchangeResult& r)
{
    const uint8_t* f = r.Last;
    const size_t n = r.LastLength;
    switch (r.Fault) {
        case TReplyFault::rfAddress:
            return n >= 1 ? fmt::format("it came from address {}", HexAddressText(f[0])) : "wrong address";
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

}  // namespace

std::string DescribeExchangeFailure(const TExchangeResult& r, const TExchangeContext& c)
{
    const std::string who = HexAddressText(c.Address);
    const std::string attempts = fmt::format("{} {}", c.Tries, c.Tries == 1 ? "try" : "tries");
    // Not a module's silence: nothing more can reach any module on this line.
    if (c.LineLost || r.Failure == TExchangeFailure::efLineLost)
        return c.LineError.empty() ? std::string(FailureName(TExchangeFailure::efLineLost)) : c.LineError;
    // The bus hands over the whole frame that ended its last attempt; the result keeps its head.
    const std::string bytes =
        c.ReceivedLength > 0 ? HexText(c.Received, c.ReceivedLength) : HexText(r.Last, r.LastLength);
    const auto frames = [](uint16_t count) { return count == 1 ? "frame" : "frames"; };
    switch (r.Failure) {
        case TExchangeFailure::efNone:
            // The line delivered the answer; the module layer refused it.
            return fmt::format("reply from address {} was refused: {}", who, HexText(c.Reply, c.ReplyLength));
        case TExchangeFailure::efNotSent:
            return fmt::format("the request to address {} could not be written to the line", who);
        case TExchangeFailure::efNoReply:
            if (r.StrayCount > 0)
                return fmt::format("no reply from address {} after {} ({} stray {} dropped)", who, attempts,
                                   r.StrayCount, frames(r.StrayCount));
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
                               StrayDetail(r), attempts, r.StrayCount, frames(r.StrayCount), bytes);
        case TExchangeFailure::efException:
            return fmt::format("address {} answered with Modbus exception {} ({})", who, r.ExceptionCode,
                               ModbusExceptionName(r.ExceptionCode));
        case TExchangeFailure::efUnmapped:
            return "the property has no Modbus register on this model";
        case TExchangeFailure::efNoProtocol:
            return "the AdLink protocols are not spoken by this tool";
        case TExchangeFailure::efConnection:
            return fmt::format("{}: {}", ConnectionErrorText,
                               c.ConnectionError.empty() ? std::string("the link failed") : c.ConnectionError);
        case TExchangeFailure::efLineLost:
            break;
    }
    return FailureName(r.Failure);
}

}  // namespace zevo
