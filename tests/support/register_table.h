#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "transport/access_point.h"

namespace zevo::test {

// A Modbus RTU device reduced to a table of holding registers: answers function 3 and 16 for any
// start and count (unset registers read 0), with an exception reply for any other function.
// Any slave address is answered with its own address.
class TRegisterTable {
public:
    std::map<uint16_t, uint16_t> Registers;

    // The reply to one complete request; empty for a frame whose CRC is wrong.
    std::vector<uint8_t> Handle(const uint8_t* frame, size_t count);
};

// An access point wired straight to a register table: no line, no time. A transfer succeeds when
// the reply has exactly the expected length.
class TRegisterAccessPoint final : public TAccessPoint {
public:
    explicit TRegisterAccessPoint(TRegisterTable& table) : FTable(table) {}

    bool Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply) override;
    void SetTimeout(int value) override { FTimeout = value; }
    int GetTimeout() override { return FTimeout; }

    // The device does not answer.
    bool Silent = false;
    // Every attempt, in order.
    std::vector<std::vector<uint8_t>> Sent;

private:
    TRegisterTable& FTable;
    int FTimeout = 50;
};

}  // namespace zevo::test
