/*
 * Simulates a module as a table of (object, property) values plus indexed element slots, answering
 * 11-byte Tarkal frames through Handle, which TCursorAccessPoint calls on each transfer. Cursor
 * and rewind lists link an element property to a selector property whose stored value is the
 * element index. Handle checks that link first and otherwise reads or writes the plain value.
 * Every decoded request is logged with the clock tick, or 0 without a clock, before the CRC and
 * fault checks decide whether to answer.
 */
#include "tests/support/cursor_module.h"

#include <bit>
#include <cstring>

#include "protocol/buffer.h"

namespace zevo::test {

namespace {

int32_t WireValue(const uint8_t* frame)
{
    // Bytes 5 to 8 are read most significant first, so 00 00 01 02 gives 258.
    return static_cast<int32_t>(static_cast<uint32_t>(frame[5]) << 24 | static_cast<uint32_t>(frame[6]) << 16 |
                                static_cast<uint32_t>(frame[7]) << 8 | frame[8]);
}

}  // namespace

void TCursorModule::SetFloat(uint8_t object, uint16_t property, float value)
{
    SetValue(object, property, std::bit_cast<int32_t>(value));
}

int32_t TCursorModule::Value(uint8_t object, uint16_t property) const
{
    auto it = FValues.find({object, property});
    // A property never set reads as zero, and Element treats an unset slot the same way.
    return it == FValues.end() ? 0 : it->second;
}

float TCursorModule::FloatValue(uint8_t object, uint16_t property) const
{
    return std::bit_cast<float>(Value(object, property));
}

void TCursorModule::AddCursorList(uint8_t object, uint16_t cursorProperty, uint16_t elementProperty)
{
    FSelectors[{object, cursorProperty}] = {elementProperty, false};
    FElementSelector[{object, elementProperty}] = cursorProperty;
}

void TCursorModule::AddRewindList(uint8_t object, uint16_t rewindProperty, uint16_t elementProperty)
{
    FSelectors[{object, rewindProperty}] = {elementProperty, true};
    FElementSelector[{object, elementProperty}] = rewindProperty;
}

void TCursorModule::SetElement(uint8_t object, uint16_t elementProperty, int32_t index, int32_t value)
{
    FElements[{object, elementProperty, index}] = value;
}

void TCursorModule::SetFloatElement(uint8_t object, uint16_t elementProperty, int32_t index, float value)
{
    SetElement(object, elementProperty, index, std::bit_cast<int32_t>(value));
}

int32_t TCursorModule::Element(uint8_t object, uint16_t elementProperty, int32_t index) const
{
    auto it = FElements.find({object, elementProperty, index});
    return it == FElements.end() ? 0 : it->second;
}

float TCursorModule::FloatElement(uint8_t object, uint16_t elementProperty, int32_t index) const
{
    return std::bit_cast<float>(Element(object, elementProperty, index));
}

std::vector<uint8_t> TCursorModule::Handle(const uint8_t* frame)
{
    TPropertyRequest request;
    request.Write = frame[1] == 1;
    request.Object = frame[2];
    request.Property = static_cast<uint16_t>(frame[3] << 8 | frame[4]);
    request.Value = WireValue(frame);
    request.Tick = FClock != nullptr ? FClock->TickMs() : 0;
    FRequests.push_back(request);
    // The request is already logged when it is dropped here. A CRC over all 11 bytes that is not
    // zero, or a fault predicate returning true, yields an empty reply.
    if (Crc16(frame, 11) != 0 || (FFault && FFault(request))) return {};

    const TKey key{request.Object, request.Property};
    int32_t value = request.Value;
    auto element = FElementSelector.find(key);
    if (element != FElementSelector.end()) {
        // The selector property holds the position; a rewind list moves on after each access.
        const TKey selector{request.Object, element->second};
        const int32_t position = Value(selector.first, selector.second);
        const std::tuple<uint8_t, uint16_t, int32_t> slot{request.Object, request.Property, position};
        if (request.Write)
            FElements[slot] = value;
        else
            value = Element(request.Object, request.Property, position);
        // Only rewind lists advance. With the rewind property at 2, an element read returns slot 2
        // and leaves the rewind property at 3, while a cursor list keeps its position.
        if (FSelectors[selector].Rewind) FValues[selector] = position + 1;
    } else if (request.Write) {
        FValues[key] = value;
    } else {
        value = Value(request.Object, request.Property);
    }

    // The reply echoes bytes 0 to 4 and carries the written or read value. Its CRC is recomputed
    // into bytes 9 and 10.
    std::vector<uint8_t> reply(frame, frame + 11);
    reply[5] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> 24);
    reply[6] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> 16);
    reply[7] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8);
    reply[8] = static_cast<uint8_t>(value);
    PutCrc16(reply.data(), 9);
    return reply;
}

bool TCursorAccessPoint::Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply)
{
    // The timeout is recorded before the length check, so rejected transfers are counted too. A
    // silent module returns an empty reply, which fails the length comparison.
    TimeoutPerTransfer.push_back(FTimeout);
    if (requestLength != 11) return false;
    const std::vector<uint8_t> answer = FModule.Handle(request);
    if (answer.size() != replyLength) return false;
    std::memcpy(reply, answer.data(), replyLength);
    return true;
}

}  // namespace zevo::test
