#include "app/exchange_watch.h"

#include <fmt/format.h>

#include <iterator>

#include "protocol/buffer.h"
#include "transport/access_point.h"
#include "transport/power_rs_bus.h"

namespace zevo {

void TExchangeWatch::Watch(TAccessPoint& ap, TPowerRsBus* bus)
{
    auto previous = ap.OnTraffic;
    ap.OnTraffic = [this, previous, &ap, bus](const uint8_t* buffer, uint16_t length, uint8_t direction) {
        if (previous) previous(buffer, length, direction);
        if (direction == tdRequest)
            Request(buffer, length, ap.TryCount(), bus);
        else
            Reply();
    };
}

void TExchangeWatch::Watch(TPowerRsBus& bus)
{
    auto previous = bus.OnDataTransfer;
    bus.OnDataTransfer = [this, previous, &bus](const uint8_t* tx, uint16_t txSize, const uint8_t* rx, uint16_t rxSize) {
        if (previous) previous(tx, txSize, rx, rxSize);
        Attempt(tx, txSize, rx, rxSize);
        FBus = &bus;
    };
}

void TExchangeWatch::Request(const uint8_t* frame, size_t length, int tries, TPowerRsBus* bus)
{
    FBus = bus;
    // The access point sends the same request again on a retry; a new request starts a new count.
    std::vector<uint8_t> request(frame, frame + length);
    if (FTries > 0 && FTries < tries && request == FRequest) {
        ++FTries;
    } else {
        FRequest = std::move(request);
        FTries = 1;
    }
    FSawAttempt = false;
    FReceived.clear();
}

void TExchangeWatch::Reply()
{
    FBus = nullptr;
    FRequest.clear();
    FTries = 0;
    FSawAttempt = false;
    FReceived.clear();
}

void TExchangeWatch::Attempt(const uint8_t* tx, size_t txSize, const uint8_t* rx, size_t rxSize)
{
    // A request the access points did not announce (a scan driving the bus directly) is counted here.
    std::vector<uint8_t> request(tx, tx + txSize);
    if (FRequest != request) {
        FRequest = std::move(request);
        FTries = 1;
    }
    FSawAttempt = true;
    FReceived.assign(rx, rx + rxSize);
}

namespace {

// How long the answer to a request is: a Tarkal frame answers with a frame; Modbus RTU read
// holding registers (0x03) with 5 bytes and 2 per register, write multiple (0x10) with 8.
size_t ExpectedReplyLength(const std::vector<uint8_t>& request)
{
    if (request.size() == TBuffer::FrameSize && request[1] <= 1) return TBuffer::FrameSize;
    if (request.size() >= 8 && request[1] == 0x03) return 5 + 2 * size_t(request[4] << 8 | request[5]);
    if (request.size() >= 8 && request[1] == 0x10) return 8;
    return 4;
}

}  // namespace

std::string TExchangeWatch::Cause() const
{
    if (FTries == 0 || FRequest.empty()) return {};
    if (FBus && !FBus->PortOpened()) {
        const std::string& error = FBus->LastError();
        return error.empty() ? std::string("the port is not open") : "the port is not open: " + error;
    }
    const uint8_t address = FRequest[0];
    const std::string who = fmt::format("0x{:02X}", address);
    const std::string tries = fmt::format("{} {}", FTries, FTries == 1 ? "try" : "tries");
    if (!FSawAttempt || FReceived.empty()) return fmt::format("no reply from address {} after {}", who, tries);
    const std::vector<uint8_t>& r = FReceived;
    // Tarkal frames and Modbus RTU frames both end with the Modbus CRC: over a whole frame it is 0.
    const bool whole = r.size() >= 4 && Crc16(r.data(), r.size()) == 0;
    if (r.size() >= 5 && (r[1] & 0x80) && Crc16(r.data(), 5) == 0 && r[0] == address) {
        static const char* const names[] = {"",  "illegal function", "illegal data address", "illegal data value",
                                            "server device failure", "acknowledge", "server device busy"};
        const uint8_t code = r[2];
        return fmt::format("address {} answered with Modbus exception {} ({})", who, code,
                           code < std::size(names) ? names[code] : "unknown exception");
    }
    if (whole && r[0] != address) return fmt::format("stray reply from address 0x{:02X} to a request for {}", r[0], who);
    if (whole) return fmt::format("address {} answered something else than was asked", who);
    if (r.size() < ExpectedReplyLength(FRequest)) return fmt::format("incomplete reply from address {} ({} bytes) after {}", who, r.size(), tries);
    return fmt::format("reply from address {} failed its checksum (after {})", who, tries);
}

std::string TExchangeWatch::Explain(const std::string& failure) const
{
    const std::string cause = Cause();
    if (cause.empty()) return failure;
    if (failure.empty()) return cause;
    return failure + " (" + cause + ")";
}

}  // namespace zevo
