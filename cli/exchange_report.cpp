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
    if (direction != tdReply) return;
    FLastReply.assign(buffer, buffer + length);
    FHaveReply = true;
    Trace("RX", buffer, length, "");
}

std::string TExchangeReport::DescribeFailure(TTransferProtocol protocol, uint8_t address, int tries) const
{
    const std::string who = AddressText(address);
    const std::string attempts = fmt::format("{} {}", tries, tries == 1 ? "try" : "tries");
    if (protocol != TTransferProtocol::tpTarkal && protocol != TTransferProtocol::tpModbus)
        return "the AdLink protocols are not spoken by this tool";
    // Not a module's silence: nothing more can reach any module on this line.
    if (FBus.PortLost()) return FBus.LastError();
    if (FHaveReply) {
        const std::vector<uint8_t>& r = FLastReply;
        if (protocol == TTransferProtocol::tpModbus && r.size() >= 2 && r[1] != 3 && r[1] != 16)
            return fmt::format("reply from {} has the unexpected function code 0x{:02X}", who, r[1]);
        return "reply failed its checksum";
    }
    if (FLastRx.empty()) return fmt::format("no reply from address {} after {}", who, attempts);
    const std::vector<uint8_t>& r = FLastRx;
    if (protocol == TTransferProtocol::tpModbus && r.size() >= 5 && (r[1] & 0x80) && Crc16(r.data(), 5) == 0) {
        static const char* const names[] = {"",
                                            "illegal function",
                                            "illegal data address",
                                            "illegal data value",
                                            "server device failure",
                                            "acknowledge",
                                            "server device busy"};
        const uint8_t code = r[2];
        const char* name = code < std::size(names) ? names[code] : "unknown exception";
        return fmt::format("address {} answered with Modbus exception {} ({})", who, code, name);
    }
    return fmt::format("incomplete reply from address {}: {} bytes, then silence (after {}): {}", who, r.size(),
                       attempts, HexBytes(r.data(), r.size()));
}

}  // namespace zevo::cli
