#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "transport/access_point.h"

namespace zevo::test {

// One Tarkal request as the module decoded it (value field most significant byte first, the
// default byte order of the frame).
struct TPropertyRequest {
    bool Write = false;
    uint8_t Object = 0;
    uint16_t Property = 0;
    int32_t Value = 0;
    uint64_t Tick = 0;  // the module's clock when the request arrived
};

// A module reduced to a property table plus the two list mechanisms of the analog objects:
//   cursor lists  - a write to the cursor property selects element `value` of the element
//                   property, which then reads or writes that element;
//   rewind lists  - a write to the rewind property sets the position, and every access of the
//                   element property uses the position and moves it on.
// A request matching the fault predicate goes unanswered (the exchange fails); it is still logged.
class TCursorModule {
public:
    explicit TCursorModule(TClock* clock = nullptr) : FClock(clock) {}

    void SetValue(uint8_t object, uint16_t property, int32_t value) { FValues[{object, property}] = value; }
    void SetFloat(uint8_t object, uint16_t property, float value);
    int32_t Value(uint8_t object, uint16_t property) const;
    float FloatValue(uint8_t object, uint16_t property) const;

    void AddCursorList(uint8_t object, uint16_t cursorProperty, uint16_t elementProperty);
    void AddRewindList(uint8_t object, uint16_t rewindProperty, uint16_t elementProperty);
    void SetElement(uint8_t object, uint16_t elementProperty, int32_t index, int32_t value);
    void SetFloatElement(uint8_t object, uint16_t elementProperty, int32_t index, float value);
    int32_t Element(uint8_t object, uint16_t elementProperty, int32_t index) const;
    float FloatElement(uint8_t object, uint16_t elementProperty, int32_t index) const;

    void FailWhen(std::function<bool(const TPropertyRequest&)> fault) { FFault = std::move(fault); }

    const std::vector<TPropertyRequest>& Requests() const { return FRequests; }
    void ClearRequests() { FRequests.clear(); }

    // The 11-byte reply, or nothing when the module stays silent.
    std::vector<uint8_t> Handle(const uint8_t* frame);

private:
    struct TList {
        uint16_t Element;
        bool Rewind;
    };
    using TKey = std::pair<uint8_t, uint16_t>;

    TClock* FClock;
    std::map<TKey, int32_t> FValues;
    std::map<TKey, TList> FSelectors;          // cursor or rewind property -> its list
    std::map<TKey, uint16_t> FElementSelector;  // element property -> its cursor or rewind property
    std::map<std::tuple<uint8_t, uint16_t, int32_t>, int32_t> FElements;
    std::function<bool(const TPropertyRequest&)> FFault;
    std::vector<TPropertyRequest> FRequests;
};

// An access point wired straight to a TCursorModule; it remembers the reply timeout each transfer
// ran with.
class TCursorAccessPoint final : public TAccessPoint {
public:
    explicit TCursorAccessPoint(TCursorModule& module) : FModule(module) {}

    bool Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply) override;
    void SetTimeout(int value) override { FTimeout = value; }
    int GetTimeout() override { return FTimeout; }

    std::vector<int> TimeoutPerTransfer;

private:
    TCursorModule& FModule;
    int FTimeout = 50;
};

}  // namespace zevo::test
