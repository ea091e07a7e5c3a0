#pragma once
#include <cstring>
#include <vector>

#include "tests/support/scripted_module.h"
#include "transport/access_point.h"

namespace zevo::test {

// An access point wired straight to a scripted module: no line, no time. Each Transfer hands the
// request to the module and succeeds when the reply has exactly the expected length.
class TLoopbackAccessPoint final : public TAccessPoint {
public:
    explicit TLoopbackAccessPoint(TScriptedModule& module, bool modbus) : FModule(module), FModbus(modbus) {}

    bool Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply) override
    {
        ++Transfers;
        Sent.emplace_back(request, request + requestLength);
        const std::vector<uint8_t> r =
            FModbus ? FModule.HandleModbus(request, requestLength)
                    : (requestLength == 11 ? FModule.HandleTarkal(request) : std::vector<uint8_t>{});
        if (r.size() != replyLength) return false;
        if (replyLength) std::memcpy(reply, r.data(), replyLength);
        return true;
    }
    void SetTimeout(int value) override { FTimeout = value; }
    int GetTimeout() override { return FTimeout; }
    bool Open() override { return FOpen = true; }
    void Close() override { FOpen = false; }
    bool IsOpen() override { return FOpen; }

    int Transfers = 0;
    std::vector<std::vector<uint8_t>> Sent;

private:
    TScriptedModule& FModule;
    bool FModbus;
    int FTimeout = 50;
    bool FOpen = false;
};

}  // namespace zevo::test
