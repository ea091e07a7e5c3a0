#pragma once
// The soak of the late-reply rule: reads of two properties of one module in turn, on a line whose
// module answers late, drops requests or damages replies, counted by outcome. Shared by the bench
// program and its short version among the tests.
#include <cstdint>
#include <map>
#include <string>

#include "protocol/tarkal_module.h"
#include "transport/com_port_access_point.h"
#include "transport/power_rs_bus.h"

namespace zevo::bench {

struct TSoakCounts {
    int Right = 0;        // success with the property's own value
    int WrongValue = 0;   // success with any other value: must stay 0
    int Failed = 0;       // a named failure
    std::map<std::string, int> Failures;  // by name
    int Strays = 0;       // frames dropped as stray replies

    int Reads() const { return Right + WrongValue + Failed; }
};

// One master on the line at portPath (already served by a module whose object 0 properties 0 and
// 3 hold value0 and value3), reading them in turn.
class TLateReplySoak {
public:
    TLateReplySoak(const std::string& portPath, TTransferProtocol protocol, uint32_t timeoutMs, int tries)
    {
        FBus.SetPortName(portPath);
        FBus.SetInputTimeout(timeoutMs);
        FBus.SetTryCount(0);
        FAP.SetBus(&FBus);
        FAP.SetTryCount(tries);
        FAP.OnTraffic = [this](const uint8_t*, uint16_t, uint8_t direction) {
            if (direction == tdStrayReply) ++FStrays;
        };
        FModule.AP = &FAP;
        FModule.Address = 1;
        FModule.TransferProtocol = protocol;
    }
    bool Open() { return FAP.Open(); }
    const std::string& LastError() const { return FBus.LastError(); }
    TTarkalModule& Module() { return FModule; }

    TSoakCounts Run(int reads, int32_t value0, int32_t value3)
    {
        TSoakCounts counts;
        FStrays = 0;
        for (int i = 0; i < reads; ++i) {
            const uint16_t property = i % 2 == 0 ? 0 : 3;
            const int32_t expected = property == 0 ? value0 : value3;
            int32_t value = 0;
            if (!FModule.ReadInteger(property, 0, value)) {
                ++counts.Failed;
                ++counts.Failures[FailureName(FModule.LastResult().Failure)];
            } else if (value == expected) {
                ++counts.Right;
            } else {
                ++counts.WrongValue;
            }
        }
        counts.Strays = FStrays;
        return counts;
    }

private:
    TPowerRsBus FBus;
    TComPortAccessPoint FAP;
    TTarkalModule FModule;
    int FStrays = 0;
};

}  // namespace zevo::bench
