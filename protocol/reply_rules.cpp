#include "protocol/reply_rules.h"

#include <cstring>

#include "protocol/buffer.h"

namespace zevo {

// ---- Tarkal ----

TTarkalReplyRule::TTarkalReplyRule(const uint8_t* request) { std::memcpy(FHead, request, sizeof FHead); }

size_t TTarkalReplyRule::FrameLength(const uint8_t*, size_t) const { return TBuffer::FrameSize; }

TReplyFault TTarkalReplyRule::Judge(const uint8_t* frame, size_t length) const
{
    if (length != TBuffer::FrameSize || Crc16(frame, length) != 0) return TReplyFault::rfChecksum;
    if (frame[0] != FHead[0]) return TReplyFault::rfAddress;
    if (frame[1] != FHead[1]) return TReplyFault::rfOperation;
    if (frame[2] != FHead[2]) return TReplyFault::rfObject;
    if (frame[3] != FHead[3] || frame[4] != FHead[4]) return TReplyFault::rfProperty;
    return TReplyFault::rfNone;
}

// ---- Modbus RTU ----

namespace {

// Frame lengths of a reply by function code (address, function, ..., CRC low, CRC high):
//   exception      addr fn|0x80 code crc crc                       5 bytes
//   3, 4 (reads)   addr fn count data[count] crc crc               5 + count
//   5, 6, 15, 16   addr fn start(2) value-or-quantity(2) crc crc   8 bytes
constexpr size_t ExceptionLength = 5;
constexpr size_t EchoLength = 8;

}  // namespace

TModbusReplyRule::TModbusReplyRule(const uint8_t* request, size_t requestLength, size_t answerLength)
    : FAnswerLength(answerLength)
{
    if (requestLength >= 1) FAddress = request[0];
    if (requestLength >= 2) FFunction = request[1];
    if (requestLength >= 6) {
        std::memcpy(FStart, request + 2, 2);
        std::memcpy(FQuantity, request + 4, 2);
    }
}

size_t TModbusReplyRule::FrameLength(const uint8_t* frame, size_t have) const
{
    if (have < 2) return 2;
    const uint8_t function = frame[1];
    if (function & 0x80) return ExceptionLength;
    switch (function) {
        case 3:
        case 4:
            if (have < 3) return 3;
            return 5u + frame[2];
        case 5:
        case 6:
        case 15:
        case 16:
            return EchoLength;
        default:
            // A function we never ask for: its length is unknown, take the length of our answer
            // (its checksum or its function code then tells what it is).
            return FAnswerLength > have ? FAnswerLength : have;
    }
}

TReplyFault TModbusReplyRule::Judge(const uint8_t* frame, size_t length) const
{
    if (length < 4 || Crc16(frame, length) != 0) return TReplyFault::rfChecksum;
    if (frame[0] != FAddress) return TReplyFault::rfAddress;
    const uint8_t function = frame[1];
    if (function == (FFunction | 0x80)) return TReplyFault::rfException;
    if (function != FFunction) return TReplyFault::rfFunction;
    switch (function) {
        case 3:
        case 4: {
            const unsigned quantity = static_cast<unsigned>(FQuantity[0]) << 8 | FQuantity[1];
            if (frame[2] != 2 * quantity) return TReplyFault::rfByteCount;
            break;
        }
        case 16:
            if (length < EchoLength || std::memcmp(frame + 2, FStart, 2) != 0 ||
                std::memcmp(frame + 4, FQuantity, 2) != 0)
                return TReplyFault::rfEcho;
            break;
        default:
            break;
    }
    return TReplyFault::rfNone;
}

}  // namespace zevo
