#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "transport/reply_rule.h"

namespace zevo {

// What the caller of an exchange knows beside its result: whom it asked, how often, and what the
// line says of itself. The CLI and the windows name a failure from the same facts.
struct TExchangeContext {
    uint8_t Address = 0;
    // Attempts the access point makes per exchange.
    int Tries = 1;
    // The whole frame that ended the last attempt, when the caller saw it (the bus hands it over
    // after every attempt); without it the head the result keeps is shown.
    const uint8_t* Received = nullptr;
    size_t ReceivedLength = 0;
    // The reply the line delivered, for a reply the module layer then refused.
    const uint8_t* Reply = nullptr;
    size_t ReplyLength = 0;
    // The serial port is gone (hang-up, vanished device): nothing reaches any module, whatever the
    // result says; LineError names the loss ("port lost: COM3: device removed").
    bool LineLost = false;
    std::string LineError;
    // Why the link failed, for a failed connection (a gateway that refused, a host that does not resolve).
    std::string ConnectionError;
};

// One sentence that names what happened on the line: "no reply from address 0x06 after 2 tries",
// "reply failed its checksum (address 0x06, 2 tries): ...", "stray reply to the request to address
// 0x06: it came from address 0x07 (...)", "port lost: COM3: device removed", "Error connection: ...".
std::string DescribeExchangeFailure(const TExchangeResult& result, const TExchangeContext& context);

// "Error connection"
extern const char* const ConnectionErrorText;

// "01 03 00 10": bytes as the traces and messages show them.
std::string HexText(const uint8_t* data, size_t count);
// "0x11"
std::string HexAddressText(uint8_t address);
// "illegal data address" for Modbus exception 2; "unknown exception" outside the standard's codes.
const char* ModbusExceptionName(uint8_t code);

}  // namespace zevo
