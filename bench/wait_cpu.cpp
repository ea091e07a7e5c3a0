// CPU while waiting: how much processor a master burns while a module stays silent.
//
// 50 reads against a virtual line whose far side nobody answers, each waiting out a 200 ms time-out
// (10 s of waiting per side). The figure is process CPU time / wall time over those waits, for our
// bus under the CLI's own loop (one poll() over the line and the loop's timers for the whole wait)
// and, in the same run and on the same line, for libmodbus (one select() for the whole response
// time-out).
//
// A third line is what the bus paid before it waited in one piece: a bare poll() loop on the same
// descriptor in 2 ms slices, nothing else. What a sleeping thread costs per wake-up depends on the
// machine (a virtual machine pays for every timer it arms), so ours is best read against that floor.
#include <fcntl.h>
#include <modbus.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fmt/core.h>

#include "bench/bench_common.h"
#include "platform/event_loop.h"
#include "platform/virtual_line.h"

namespace {

using namespace zevo;
using namespace zevo::bench;

constexpr int kWaits = 50;
constexpr uint32_t kTimeoutMs = 200;

struct TFigure {
    double CpuSeconds = 0;
    double WallSeconds = 0;
    int Failed = 0;  // waits that ended in a time-out, as they all should
    double Percent() const { return WallSeconds > 0 ? 100.0 * CpuSeconds / WallSeconds : 0; }
};

bool RunOurs(const std::string& path, TFigure& figure)
{
    // The CLI's loop, with a timer as a recording or a scan's progress would have.
    TEventLoop loop;
    loop.AddTimer(1000, true, [] {});
    TMasterStack stack(path, kTimeoutMs, TTransferProtocol::tpTarkal, loop);
    if (!stack.Open()) {
        fmt::print(stderr, "ours: cannot open {}: {}\n", path, stack.Bus.LastError());
        return false;
    }
    const double cpu0 = ProcessCpuSeconds();
    const double wall0 = WallSeconds();
    for (int i = 0; i < kWaits; ++i) {
        int32_t value = 0;
        if (!stack.Module.ReadInteger(0, 0, value)) ++figure.Failed;
    }
    figure.WallSeconds = WallSeconds() - wall0;
    figure.CpuSeconds = ProcessCpuSeconds() - cpu0;
    stack.Close();
    return true;
}

bool RunLibmodbus(const std::string& path, TFigure& figure)
{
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
    const double cpu0 = ProcessCpuSeconds();
    const double wall0 = WallSeconds();
    for (int i = 0; i < kWaits; ++i) {
        uint16_t registers[2] = {};
        if (modbus_read_registers(ctx, 0, 2, registers) != 2) ++figure.Failed;
    }
    figure.WallSeconds = WallSeconds() - wall0;
    figure.CpuSeconds = ProcessCpuSeconds() - cpu0;
    modbus_close(ctx);
    modbus_free(ctx);
    return true;
}

// The slice the bus used to wait in between two looks at the queue.
constexpr int kSliceMs = 2;

bool RunBarePoll(const std::string& path, TFigure& figure)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fmt::print(stderr, "bare poll: cannot open {}\n", path);
        return false;
    }
    const double cpu0 = ProcessCpuSeconds();
    const double wall0 = WallSeconds();
    for (int i = 0; i < kWaits; ++i) {
        const double until = WallSeconds() + kTimeoutMs / 1000.0;
        while (WallSeconds() < until) {
            pollfd entry{fd, POLLIN, 0};
            poll(&entry, 1, kSliceMs);
        }
        ++figure.Failed;
    }
    figure.WallSeconds = WallSeconds() - wall0;
    figure.CpuSeconds = ProcessCpuSeconds() - cpu0;
    ::close(fd);
    return true;
}

void Print(const char* who, const TFigure& figure)
{
    fmt::print("{:<10} cpu {:8.4f} s  wall {:7.3f} s  cpu/wall {:6.3f} %  ({} of {} waits timed out)\n", who,
               figure.CpuSeconds, figure.WallSeconds, figure.Percent(), figure.Failed, kWaits);
}

}  // namespace

int main()
{
    // Nobody reads the master side: every request vanishes and every wait runs to its time-out.
    TVirtualLine line;
    if (!line.Ok()) {
        fmt::print(stderr, "{}\n", line.LastError());
        return 1;
    }
    fmt::print("wait_cpu: {} reads against a silent line, input time-out {} ms, one attempt each\n", kWaits,
               kTimeoutMs);
    TFigure ours;
    TFigure peer;
    TFigure floor;
    // Our port holds an exclusive lock on the line while open: the runs never overlap.
    if (!RunOurs(line.SlavePath(), ours)) return 1;
    if (!RunLibmodbus(line.SlavePath(), peer)) return 1;
    if (!RunBarePoll(line.SlavePath(), floor)) return 1;
    Print("ours", ours);
    Print("libmodbus", peer);
    Print("2 ms slices", floor);
    const double ratio = peer.Percent() > 0 ? ours.Percent() / peer.Percent() : 0;
    fmt::print("ours cpu while waiting: {:.3f} % ({:.2f} x libmodbus; target <= 1.5 x)\n", ours.Percent(), ratio);
    fmt::print("libmodbus cpu while waiting: {:.3f} %\n", peer.Percent());
    fmt::print("old {} ms slice loop cpu while waiting: {:.3f} %\n", kSliceMs, floor.Percent());
    return ours.Failed == kWaits && peer.Failed == kWaits ? 0 : 1;
}
