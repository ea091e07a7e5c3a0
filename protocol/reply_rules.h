#pragma once
#include <cstddef>
#include <cstdint>

#include "transport/reply_rule.h"

namespace zevo {

// A Tarkal reply belongs to its request when it comes from the addressed module and names the
// same operation, object and property; modules echo all four and put only the value in between.
class TTarkalReplyRule final : public TReplyRule {
public:
    // request: the 11-byte frame as sent; its identifying bytes are copied.
    explicit TTarkalReplyRule(const uint8_t* request);

    size_t FrameLength(const uint8_t* frame, size_t have) const override;
    TReplyFault Judge(const uint8_t* frame, size_t length) const override;
    bool IdentifiesRequest() const override { return true; }

private:
    uint8_t FHead[5] = {};  // address, operation, object, property high, property low
};

// A Modbus RTU reply belongs to its request as a strict master checks it: the same slave address;
// the same function code, or that code with bit 7 set for an exception; for reads a byte count of
// twice the registers asked; for writes the start register and quantity echoed.
class TModbusReplyRule final : public TReplyRule {
public:
    // request: the request frame as sent (address, function, start, quantity, ...); answerLength:
    // the length of the answer the caller expects.
    TModbusReplyRule(const uint8_t* request, size_t requestLength, size_t answerLength);

    size_t FrameLength(const uint8_t* frame, size_t have) const override;
    TReplyFault Judge(const uint8_t* frame, size_t length) const override;

private:
    uint8_t FAddress = 0;
    uint8_t FFunction = 0;
    uint8_t FStart[2] = {};
    uint8_t FQuantity[2] = {};
    size_t FAnswerLength;
};

}  // namespace zevo
