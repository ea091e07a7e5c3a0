#pragma once
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "transport/access_point.h"

namespace zevo::test {

// An access point that is itself the module: it answers Tarkal frames from a property table,
// serves cursor lists (a write to the cursor property selects the entry the item property
// reads and writes), fails or throws on chosen properties, and keeps every request decoded.
// No line, no time: exchanges run as fast as the clock lets the channels pace them.
class TPropertyDevice final : public TAccessPoint {
public:
    enum class TOp : uint8_t { Read, Write };
    struct TExchange {
        TOp Op;
        uint8_t Object;
        uint16_t Property;
        int32_t Value;
        bool operator==(const TExchange&) const = default;
    };

    TPropertyDevice() { SetTryCount(1); }

    void Set(uint8_t object, uint16_t property, int32_t value) { FValues[{object, property}] = value; }
    int32_t Get(uint8_t object, uint16_t property) const;
    void SetList(uint8_t object, uint16_t cursor, uint16_t item, std::vector<int32_t> entries);
    std::vector<int32_t> List(uint8_t object, uint16_t item) const;
    // The matching exchange after `skip` successful ones, and every later one, gets no reply.
    void FailOn(TOp op, uint8_t object, uint16_t property, int skip = 0);
    // The matching exchange is answered, but as from the module at address from: a stray reply.
    void StrayOn(TOp op, uint8_t object, uint16_t property, uint8_t from) { FStrays[{op, object, property}] = from; }
    void ClearStrays() { FStrays.clear(); }
    // The matching exchange throws from inside the transport.
    void ThrowOn(TOp op, uint8_t object, uint16_t property);

    // Every request that arrived, failed ones included, in order.
    std::vector<TExchange> Log;
    // The requests that wrote, in order.
    std::vector<TExchange> Writes() const;

    bool Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply) override;
    void SetTimeout(int value) override { FTimeout = value; }
    int GetTimeout() override { return FTimeout; }

private:
    using TKey = std::tuple<TOp, uint8_t, uint16_t>;
    struct TList {
        uint16_t Cursor;
        std::vector<int32_t> Entries;
        int32_t Position = 0;
    };

    std::map<std::pair<uint8_t, uint16_t>, int32_t> FValues;
    std::map<std::pair<uint8_t, uint16_t>, TList> FLists;  // by (object, item property)
    std::map<TKey, int> FFailures;                          // successes left before failing
    std::map<TKey, bool> FThrows;
    std::map<TKey, uint8_t> FStrays;  // the address a stray answer comes from
    int FTimeout = 50;
};

}  // namespace zevo::test
