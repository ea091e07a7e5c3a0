// A full scan of a silent line against its physical bound.
//
// TBusScan by addresses, 1..255 at one rate (9600 bit/s, Modbus RTU), on a virtual line nobody
// answers: every address costs its tries, each waiting out the input time-out, and the 20 ms pause
// after the attempt. The floor no scan can beat is therefore 255 x (T x N + 20 ms); with T = 20 ms
// and N = 2 that is 15.3 s. Prints the wall time beside that bound and their ratio (target <= 1.03),
// then splits the overhead: the same 255 x N reads without the scan around them (what the waits
// cost beyond T) and the rest (the pauses and the scan's own work).
//
// A pty moves bytes without wire time, so nothing here is the line's: it is all the master's.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fmt/core.h>
#include <thread>

#include "bench/bench_common.h"
#include "platform/event_pump.h"
#include "platform/virtual_line.h"
#include "registry/bus_scan.h"

namespace {

using namespace zevo;
using namespace zevo::bench;

constexpr int kAddresses = 255;
constexpr uint32_t kTimeoutMs = 20;
constexpr int kTries = 2;
constexpr size_t kRequestBytes = 8;  // Modbus read of holding registers: address, 3, start, count, CRC
constexpr double kTarget = 1.03;

// Takes every request off the master side, so that the pty's buffer never fills, and counts the bytes.
class TDrain {
public:
    explicit TDrain(TVirtualLine& line) : FLine(line), FThread([this] { Run(); }) {}
    ~TDrain()
    {
        FStop = true;
        FThread.join();
    }
    size_t Bytes() const { return FBytes; }
    void Reset() { FBytes = 0; }

private:
    void Run()
    {
        uint8_t chunk[256];
        while (!FStop) {
            if (!FLine.WaitReadable(10)) continue;
            const long n = FLine.Read(chunk, sizeof chunk);
            if (n > 0) FBytes += static_cast<size_t>(n);
        }
    }

    TVirtualLine& FLine;
    std::atomic<bool> FStop{false};
    std::atomic<size_t> FBytes{0};
    std::thread FThread;
};

struct TStack {
    TPowerRsBus Bus;
    TComPortAccessPoint AP;
    TTarkalModule Module;

    explicit TStack(const std::string& path)
    {
        Bus.SetPortName(path);
        Bus.SetInputTimeout(kTimeoutMs);
        Bus.SetTryCount(0);
        AP.SetBus(&Bus);
        AP.SetTryCount(kTries);
        Module.AP = &AP;
        Module.TransferProtocol = TTransferProtocol::tpModbus;
    }
};

}  // namespace

int main()
{
    TVirtualLine line;
    if (!line.Ok()) {
        fmt::print(stderr, "{}\n", line.LastError());
        return 1;
    }
    TDrain drain(line);
    fmt::print("scan_bound: scan by addresses 1..{} at 9600 bit/s on a silent line, time-out {} ms, {} tries, "
               "{} ms pause\n",
               kAddresses, kTimeoutMs, kTries, TBusScan::AttemptPauseMs);

    int status = 0;
    double scanSeconds = 0;
    int found = 0;
    {
        TStack stack(line.SlavePath());
        if (!stack.AP.Open()) {
            fmt::print(stderr, "cannot open {}: {}\n", line.SlavePath(), stack.Bus.LastError());
            return 1;
        }
        TBusScan scan(stack.Bus, stack.AP, stack.Module, NullPump());
        scan.Prepare();
        // Prepare leaves the window's own range, "1" to "255": the whole bus.
        static_assert(kAddresses == 255);
        scan.CheckRate(TRateSet::FallbackCode - 4, true);  // 9600 bit/s alone
        scan.OnDeviceFound = [&found](const TFoundDevice&) { ++found; };
        const double wall0 = WallSeconds();
        if (!scan.Start(false)) status = 1;
        scanSeconds = WallSeconds() - wall0;
        stack.AP.Close();
    }
    usleep(50 * 1000);  // the drain takes the last request
    const size_t scanBytes = drain.Bytes();
    drain.Reset();

    // The same requests without the scan: only the waits.
    double readSeconds = 0;
    {
        TStack stack(line.SlavePath());
        if (!stack.AP.Open()) return 1;
        const double wall0 = WallSeconds();
        for (int a = 1; a <= kAddresses; ++a) {
            stack.Module.Address = static_cast<uint8_t>(a);
            int32_t value = 0;
            if (stack.Module.ReadInteger(0, 0, value)) ++found;
        }
        readSeconds = WallSeconds() - wall0;
        stack.AP.Close();
    }
    usleep(50 * 1000);
    const size_t readBytes = drain.Bytes();

    const size_t expectedBytes = static_cast<size_t>(kAddresses) * kTries * kRequestBytes;
    if (found != 0 || scanBytes != expectedBytes || readBytes != expectedBytes) {
        fmt::print(stderr, "unexpected exchange: {} found, {} and {} request bytes sent (expected {} each)\n", found,
                   scanBytes, readBytes, expectedBytes);
        status = 1;
    }

    const double bound = kAddresses * (kTimeoutMs * kTries + TBusScan::AttemptPauseMs) / 1000.0;
    const double waitBound = kAddresses * kTimeoutMs * kTries / 1000.0;
    const double pauseBound = kAddresses * TBusScan::AttemptPauseMs / 1000.0;
    const double attempts = kAddresses * kTries;
    fmt::print("scan       wall {:7.3f} s   bound {:7.3f} s   ratio {:.4f} (target <= {:.2f})\n", scanSeconds, bound,
               scanSeconds / bound, kTarget);
    fmt::print("overhead   {:7.3f} s in all, {:.2f} ms per address\n", scanSeconds - bound,
               (scanSeconds - bound) * 1000.0 / kAddresses);
    fmt::print("  waits    {:7.3f} s for {} reads against {:.3f} s of time-outs: {:.3f} ms per attempt beyond {} ms\n",
               readSeconds, kAddresses, waitBound, (readSeconds - waitBound) * 1000.0 / attempts, kTimeoutMs);
    fmt::print("  the rest {:7.3f} s against {:.3f} s of pauses: {:.3f} ms per address (pause, pump, scan)\n",
               scanSeconds - readSeconds, pauseBound, (scanSeconds - readSeconds - pauseBound) * 1000.0 / kAddresses);
    return status;
}
