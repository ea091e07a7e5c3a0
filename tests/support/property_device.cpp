#include "tests/support/property_device.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "protocol/buffer.h"

namespace zevo::test {

int32_t TPropertyDevice::Get(uint8_t object, uint16_t property) const
{
    auto it = FValues.find({object, property});
    return it == FValues.end() ? 0 : it->second;
}

void TPropertyDevice::SetList(uint8_t object, uint16_t cursor, uint16_t item, std::vector<int32_t> entries)
{
    FLists[{object, item}] = TList{cursor, std::move(entries)};
}

std::vector<int32_t> TPropertyDevice::List(uint8_t object, uint16_t item) const
{
    auto it = FLists.find({object, item});
    return it == FLists.end() ? std::vector<int32_t>{} : it->second.Entries;
}

void TPropertyDevice::FailOn(TOp op, uint8_t object, uint16_t property, int skip)
{
    FFailures[{op, object, property}] = skip;
}

void TPropertyDevice::ThrowOn(TOp op, uint8_t object, uint16_t property) { FThrows[{op, object, property}] = true; }

std::vector<TPropertyDevice::TExchange> TPropertyDevice::Writes() const
{
    std::vector<TExchange> writes;
    std::copy_if(Log.begin(), Log.end(), std::back_inserter(writes), [](const TExchange& e) { return e.Op == TOp::Write; });
    return writes;
}

bool TPropertyDevice::Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply)
{
    if (requestLength != TBuffer::FrameSize || replyLength != TBuffer::FrameSize || Crc16(request, requestLength) != 0)
        return false;
    TBuffer frame;
    std::memcpy(frame.Frame, request, TBuffer::FrameSize);
    const TOp op = frame.GetOperation() == 1 ? TOp::Write : TOp::Read;
    const uint8_t object = frame.GetObjectNumber();
    const uint16_t property = frame.GetPropertyNumber();
    Log.push_back({op, object, property, op == TOp::Write ? frame.GetValue() : 0});

    const TKey key{op, object, property};
    if (FThrows.count(key)) throw std::runtime_error("transport failure");
    if (auto f = FFailures.find(key); f != FFailures.end() && f->second-- <= 0) return false;

    // A cursor write moves the list it belongs to; the item property follows the cursor.
    for (auto& [where, list] : FLists)
        if (where.first == object && list.Cursor == property && op == TOp::Write) list.Position = frame.GetValue();
    auto list = FLists.find({object, property});
    if (list != FLists.end()) {
        auto& entries = list->second.Entries;
        const int32_t at = list->second.Position;
        if (op == TOp::Write) {
            if (at >= 0 && static_cast<size_t>(at) >= entries.size()) entries.resize(static_cast<size_t>(at) + 1);
            if (at >= 0) entries[static_cast<size_t>(at)] = frame.GetValue();
        } else {
            frame.SetValue(at >= 0 && static_cast<size_t>(at) < entries.size() ? entries[static_cast<size_t>(at)] : 0);
        }
    } else if (op == TOp::Write) {
        FValues[{object, property}] = frame.GetValue();
    } else {
        frame.SetValue(Get(object, property));
    }
    if (auto stray = FStrays.find(key); stray != FStrays.end()) frame.Frame[0] = stray->second;
    frame.SetChecksum(Crc16(frame.Frame, 9));
    std::memcpy(reply, frame.Frame, TBuffer::FrameSize);
    return true;
}

}  // namespace zevo::test
