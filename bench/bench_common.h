#pragma once
// What the benchmarks share: our master stack on a serial line, and the clocks they read.
#include <time.h>

#include <cstdint>
#include <string>

#include "protocol/tarkal_module.h"
#include "transport/com_port_access_point.h"
#include "transport/power_rs_bus.h"

namespace zevo::bench {

// The path a real tool takes for one property: module -> access point -> bus -> POSIX port.
// One attempt per exchange, so that a benchmark sees exactly one request per call.
struct TMasterStack {
    TPowerRsBus Bus;
    TComPortAccessPoint AP;
    TTarkalModule Module;

    TMasterStack(const std::string& portPath, uint32_t inputTimeoutMs, TTransferProtocol protocol,
                 TEventPump& pump = NullPump())
        : Bus(nullptr, SystemClock(), pump)
    {
        Bus.SetPortName(portPath);
        Bus.SetInputTimeout(inputTimeoutMs);
        Bus.SetTryCount(0);
        AP.SetBus(&Bus);
        AP.SetTryCount(1);
        Module.AP = &AP;
        Module.Address = 1;
        Module.TransferProtocol = protocol;
    }
    bool Open() { return AP.Open(); }
    void Close() { AP.Close(); }
};

inline double Seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double WallSeconds() { return Seconds(CLOCK_MONOTONIC); }
inline double ProcessCpuSeconds() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }
inline double ThreadCpuSeconds() { return Seconds(CLOCK_THREAD_CPUTIME_ID); }

}  // namespace zevo::bench
