/*
 * Answers Modbus RTU read (function 3) and write (function 16) requests against the table's
 * register map, and lets an access point hand requests straight to it with no line in between.
 * Handle builds the complete reply, CRC included. Transfer records the request, then accepts the
 * reply only when its length matches what the caller expects.
 */
#include "tests/support/register_table.h"

#include <cstring>

#include "protocol/buffer.h"

namespace zevo::test {

std::vector<uint8_t> TRegisterTable::Handle(const uint8_t* frame, size_t count)
{
    // A frame ends with its own CRC, so Crc16 over the whole frame gives 0 when it is intact.
    // Fewer than 8 bytes cannot hold address, function, start, count and CRC.
    if (count < 8 || Crc16(frame, count) != 0) return {};
    const uint8_t function = frame[1];
    const auto reg = static_cast<uint16_t>(frame[2] << 8 | frame[3]);
    const auto n = static_cast<uint16_t>(frame[4] << 8 | frame[5]);
    std::vector<uint8_t> reply{frame[0], function};
    if (function == 3) {
        // The byte count is two bytes per register, e.g. n = 3 gives 6.
        reply.push_back(static_cast<uint8_t>(2 * n));
        for (uint16_t i = 0; i < n; ++i) {
            const auto it = Registers.find(static_cast<uint16_t>(reg + i));
            const uint16_t v = it == Registers.end() ? 0 : it->second;
            reply.push_back(static_cast<uint8_t>(v >> 8));
            reply.push_back(static_cast<uint8_t>(v));
        }
    } else if (function == 16 && count == 9u + 2u * n && frame[6] == 2 * n) {
        // The write branch needs 7 header bytes, 2n data bytes and 2 CRC bytes (e.g. n = 2 gives
        // 13), and byte 6 must repeat 2n.
        for (uint16_t i = 0; i < n; ++i)
            Registers[static_cast<uint16_t>(reg + i)] = static_cast<uint16_t>(frame[7 + 2 * i] << 8 | frame[8 + 2 * i]);
        // The write reply echoes the start and count, bytes 2 to 5.
        reply.insert(reply.end(), frame + 2, frame + 6);
    } else {
        // Exception: the function with its high bit set, and code 1, e.g. function 6 gives 0x86.
        reply = {frame[0], static_cast<uint8_t>(function | 0x80), 1};
    }
    reply.resize(reply.size() + 2);
    PutCrc16(reply.data(), reply.size() - 2);
    return reply;
}

bool TRegisterAccessPoint::Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply)
{
    // Recorded before the silence check, so Sent lists attempts the device ignores too.
    Sent.emplace_back(request, request + requestLength);
    if (Silent) return false;
    const std::vector<uint8_t> r = FTable.Handle(request, requestLength);
    // A request with a bad CRC gives an empty reply, which passes only when replyLength is 0.
    if (r.size() != replyLength) return false;
    if (replyLength) std::memcpy(reply, r.data(), replyLength);
    return true;
}

}  // namespace zevo::test
