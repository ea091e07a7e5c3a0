// Round trips per second: how many Modbus reads a master completes against a module that answers at
// once, so that the figure is the master's own overhead per exchange (a pty has no wire time).
//
// Ours: TTarkalModule in Modbus mode, ReadInteger of object 0 property 0 -> function 3 on holding
// registers 0..1. Peer: libmodbus's RTU client reading the same register pair. Both talk to the same
// responder thread on the same virtual line, in alternating blocks so that both see the same noise
// from the rest of the machine. Only the reads are timed; opening and closing the port are not.
//
// A round trip on a pty is four thread wake-ups (master, the kernel worker that moves the bytes,
// responder, worker again), so one block can be off by tens of per cent when something else runs on
// the machine. Besides the totals, each pair of neighbouring blocks gives a ratio, and the median of
// those ratios is the figure least moved by such bursts.
//
// By default the whole process (both threads, and with them the kernel work they queue) stays on one
// CPU: a wake-up then is a plain switch on that CPU instead of an interrupt to another one that may be
// asleep, whose cost swings by a factor of several on a virtual machine. --no-pin lets it run free.
#include <modbus.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fmt/core.h>
#include <vector>

#include "bench/bench_common.h"
#include "bench/bench_responder.h"

namespace {

using namespace zevo;
using namespace zevo::bench;

constexpr int32_t kValue = 0x12345678;
constexpr int kBlocks = 40;
constexpr int kReadsPerBlock = 50;
constexpr int kWarmUp = 20;
constexpr uint32_t kTimeoutMs = 200;

struct TBlock {
    double Seconds = 0;
    double CpuSeconds = 0;  // of the calling thread
    long Failed = 0;
};

struct TFigure {
    double Seconds = 0;
    double CpuSeconds = 0;
    long Reads = 0;
    long Failed = 0;
    std::vector<double> BlockRates;  // reads per second of each block, in run order

    void Add(const TBlock& block, int reads)
    {
        Seconds += block.Seconds;
        CpuSeconds += block.CpuSeconds;
        Reads += reads;
        Failed += block.Failed;
        BlockRates.push_back(block.Seconds > 0 ? reads / block.Seconds : 0);
    }
    double PerSecond() const { return Seconds > 0 ? static_cast<double>(Reads) / Seconds : 0; }
};

bool BlockOurs(const std::string& path, int reads, TBlock& block)
{
    TMasterStack stack(path, kTimeoutMs, TTransferProtocol::tpModbus);
    if (!stack.Open()) {
        fmt::print(stderr, "ours: cannot open {}: {}\n", path, stack.Bus.LastError());
        return false;
    }
    const double cpu0 = ThreadCpuSeconds();
    const double wall0 = WallSeconds();
    for (int i = 0; i < reads; ++i) {
        int32_t value = 0;
        if (!stack.Module.ReadInteger(0, 0, value) || value != kValue) ++block.Failed;
    }
    block.Seconds = WallSeconds() - wall0;
    block.CpuSeconds = ThreadCpuSeconds() - cpu0;
    stack.Close();
    return true;
}

bool BlockLibmodbus(const std::string& path, int reads, TBlock& block)
{
    // The line settings mean nothing on a pty; they are what a module at its defaults would use.
    modbus_t* ctx = modbus_new_rtu(path.c_str(), 9600, 'N', 8, 1);
    if (ctx == nullptr) {
        fmt::print(stderr, "libmodbus: modbus_new_rtu failed\n");
        return false;
    }
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 0, kTimeoutMs * 1000);
    if (modbus_connect(ctx) != 0) {
        fmt::print(stderr, "libmodbus: cannot connect to {}: {}\n", path, modbus_strerror(errno));
        modbus_free(ctx);
        return false;
    }
    const double cpu0 = ThreadCpuSeconds();
    const double wall0 = WallSeconds();
    for (int i = 0; i < reads; ++i) {
        uint16_t registers[2] = {};
        if (modbus_read_registers(ctx, 0, 2, registers) != 2 || registers[0] != 0x1234 || registers[1] != 0x5678)
            ++block.Failed;
    }
    block.Seconds = WallSeconds() - wall0;
    block.CpuSeconds = ThreadCpuSeconds() - cpu0;
    modbus_close(ctx);
    modbus_free(ctx);
    return true;
}

void Print(const char* who, const TFigure& figure)
{
    const double reads = static_cast<double>(figure.Reads);
    fmt::print("{:<10} {:6} reads in {:7.3f} s  {:8.0f} reads/s  {:6.1f} us/read  {:5.1f} us cpu/read  ({} failed)\n",
               who, figure.Reads, figure.Seconds, figure.PerSecond(), 1e6 * figure.Seconds / reads,
               1e6 * figure.CpuSeconds / reads, figure.Failed);
}

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Keeps the process on the highest CPU it may use (CPU 0 usually takes most device interrupts).
// Returns that CPU, or -1 when it could not be done.
int PinToOneCpu()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
    }
    return -1;
}

int Usage()
{
    fmt::print(stderr, "usage: round_trip [--blocks N] [--reads N] [--only ours|libmodbus] [--no-pin]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int blocks = kBlocks;
    int perBlock = kReadsPerBlock;
    // One side alone is for a profiler run (perf record, valgrind --tool=callgrind) of that side only.
    std::string only;
    bool pin = true;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--blocks") == 0 && hasValue)
            blocks = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--reads") == 0 && hasValue)
            perBlock = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--only") == 0 && hasValue)
            only = argv[++i];
        else if (std::strcmp(argv[i], "--no-pin") == 0)
            pin = false;
        else
            return Usage();
    }
    const bool runOurs = only.empty() || only == "ours";
    const bool runPeer = only.empty() || only == "libmodbus";
    if (blocks <= 0 || perBlock <= 0 || (!runOurs && !runPeer)) return Usage();

    // Before the responder's thread exists, so that it inherits the mask.
    const int cpu = pin ? PinToOneCpu() : -1;

    TBenchResponder responder(kValue);
    if (!responder.Ok()) {
        fmt::print(stderr, "{}\n", responder.LastError());
        return 1;
    }
    responder.SetMode(TBenchResponder::TMode::Modbus);
    const std::string& path = responder.PortPath();
    fmt::print("round_trip: Modbus read of registers 0..1 on {}, {} blocks of {} reads per side, alternating, {}\n",
               path, blocks, perBlock, cpu >= 0 ? fmt::format("all on cpu {}", cpu) : std::string("cpus free"));

    // Both sides once untimed: first-touch costs (page faults, the responder's first wake-up) stay out.
    TBlock warmUp;
    if (runOurs && !BlockOurs(path, kWarmUp, warmUp)) return 1;
    if (runPeer && !BlockLibmodbus(path, kWarmUp, warmUp)) return 1;

    TFigure ours;
    TFigure peer;
    for (int block = 0; block < blocks; ++block) {
        // Each port is closed before the other opens: ours holds an exclusive lock while open.
        // Who goes first alternates too, so neither always follows the other's close.
        for (int turn = 0; turn < 2; ++turn) {
            TBlock result;
            if ((block + turn) % 2 == 0) {
                if (!runOurs) continue;
                if (!BlockOurs(path, perBlock, result)) return 1;
                ours.Add(result, perBlock);
            } else {
                if (!runPeer) continue;
                if (!BlockLibmodbus(path, perBlock, result)) return 1;
                peer.Add(result, perBlock);
            }
        }
    }
    if (runOurs) Print("ours", ours);
    if (runPeer) Print("libmodbus", peer);
    if (!runOurs || !runPeer) return ours.Failed == 0 && peer.Failed == 0 ? 0 : 1;

    std::vector<double> ratios;
    for (size_t i = 0; i < ours.BlockRates.size() && i < peer.BlockRates.size(); ++i)
        if (peer.BlockRates[i] > 0) ratios.push_back(ours.BlockRates[i] / peer.BlockRates[i]);
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    fmt::print("ours reads/s: {:.0f}\n", ours.PerSecond());
    fmt::print("libmodbus reads/s: {:.0f}\n", peer.PerSecond());
    fmt::print("ratio ours/libmodbus: {:.3f} (target >= 1.0)\n",
               peer.PerSecond() > 0 ? ours.PerSecond() / peer.PerSecond() : 0.0);
    fmt::print("ratio ours/libmodbus, median of {} block pairs: {:.3f} (pairs range {:.3f} .. {:.3f})\n",
               ratios.size(), Median(ratios), ratios.empty() ? 0.0 : *low, ratios.empty() ? 0.0 : *high);
    return ours.Failed == 0 && peer.Failed == 0 ? 0 : 1;
}
