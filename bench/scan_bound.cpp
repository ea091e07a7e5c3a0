// A full scan of a silent line against its physical bound.
//
// TBusScan by addresses, 1..255 at one rate (9600 bit/s, Modbus RTU), on a virtual line nobody
// answers: every address costs its tries, each waiting out the input time-out, and the 20 ms pause
// after the attempt. The bound no scan can beat is therefore 255 x (T x N + 20 ms); with T = 20 ms
// and N = 2 that is 15.3 s. A pty moves bytes without wire time, so the requests add nothing to it
// (on a real line at 9600 bit/s each 8-byte request would add 8.3 ms) and everything above it is the
// master's own, or the machine's: a thread that sleeps until a deadline runs again some time after
// it, and on a busy machine that time is the scheduler's.
//
// So that the machine's share shows, the same run measures, on the same line and in turns with the
// scan (five rounds of 51 addresses each, so that all three see the same load):
//   - floor: the scan's bare skeleton, the same 8-byte writes, a ppoll() of T + 1 us on the line
//     per attempt and a ppoll() to 20 ms past the last one's deadline per pause, nothing else;
//   - peer: libmodbus, the same scan as a loop of modbus_read_registers with a 20 ms response
//     time-out, N per address, and usleep(20 ms) after each address (its pause counts from the
//     wake-up after the time-out, ours from the time-out's deadline);
//   - ours without the scan: the same 255 x N reads through TTarkalModule, no pauses (what the
//     waits cost beyond T).
// Prints each one's wall time and ratio to the bound, and ours against the floor. Target: ratio
// <= 1.01 to the bound (what remains on a quiet machine) and ours within 1 % of the floor.
#include <fcntl.h>
#include <modbus.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
constexpr int kRounds = 5;  // the addresses are taken in turns of 51
constexpr int kPerRound = kAddresses / kRounds;
static_assert(kPerRound * kRounds == kAddresses);
constexpr uint32_t kTimeoutMs = 20;
constexpr int kTries = 2;
constexpr size_t kRequestBytes = 8;  // Modbus read of holding registers: address, 3, start, count, CRC
constexpr double kTarget = 1.01;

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

private:
    void Run()
    {
        uint8_t chunk[256];
        while (!FStop) {
            if (!FLine.WaitReadable(100)) continue;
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

struct TFigure {
    double Seconds = 0;
    double CpuSeconds = 0;  // of the scanning thread
    size_t Bytes = 0;  // request bytes the line received
    int Answered = 0;  // reads that got an answer on a line where nobody answers
};

// Our scan over first..last, as the scan window runs it.
bool ScanOurs(const std::string& path, int first, int last, TFigure& figure)
{
    TStack stack(path);
    if (!stack.AP.Open()) {
        fmt::print(stderr, "cannot open {}: {}\n", path, stack.Bus.LastError());
        return false;
    }
    TBusScan scan(stack.Bus, stack.AP, stack.Module, NullPump());
    scan.Prepare();
    scan.StartText = std::to_string(first);
    scan.StopText = std::to_string(last);
    scan.CheckRate(TRateSet::FallbackCode - 4, true);  // 9600 bit/s alone
    scan.OnDeviceFound = [&figure](const TFoundDevice&) { ++figure.Answered; };
    const double wall0 = WallSeconds();
    const bool started = scan.Start(false);
    figure.Seconds += WallSeconds() - wall0;
    stack.AP.Close();
    return started;
}

// The same reads without the scan around them: only the waits.
bool ReadOurs(const std::string& path, int first, int last, TFigure& figure)
{
    TStack stack(path);
    if (!stack.AP.Open()) return false;
    const double wall0 = WallSeconds();
    for (int a = first; a <= last; ++a) {
        stack.Module.Address = static_cast<uint8_t>(a);
        int32_t value = 0;
        if (stack.Module.ReadInteger(0, 0, value)) ++figure.Answered;
    }
    figure.Seconds += WallSeconds() - wall0;
    stack.AP.Close();
    return true;
}

void PollUs(int fd, uint64_t us)
{
    pollfd p{fd, POLLIN, 0};
    const timespec wait{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    ppoll(fd >= 0 ? &p : nullptr, fd >= 0 ? 1 : 0, &wait, nullptr);
}

// The skeleton: the writes and the waits of the scan, nothing else.
bool Floor(const std::string& path, int first, int last, TFigure& figure)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const double wall0 = WallSeconds();
    for (int a = first; a <= last; ++a) {
        const uint8_t request[kRequestBytes] = {static_cast<uint8_t>(a), 3, 0, 0, 0, 2, 0, 0};
        double deadline = 0;
        for (int t = 0; t < kTries; ++t) {
            if (::write(fd, request, sizeof request) != static_cast<ssize_t>(sizeof request)) ++figure.Answered;
            deadline = WallSeconds() + (kTimeoutMs * 1000 + 1) * 1e-6;
            PollUs(fd, kTimeoutMs * 1000 + 1);
        }
        // As the scan counts it: from the time-out's deadline, not from the wake-up after it.
        const double rest = deadline + TBusScan::AttemptPauseMs * 1e-3 - WallSeconds();
        if (rest > 0) PollUs(-1, static_cast<uint64_t>(rest * 1e6));
    }
    figure.Seconds += WallSeconds() - wall0;
    ::close(fd);
    return true;
}

// libmodbus as a scan: N reads per address with a 20 ms response time-out, then the pause.
bool ScanLibmodbus(const std::string& path, int first, int last, TFigure& figure)
{
    modbus_t* ctx = modbus_new_rtu(path.c_str(), 9600, 'N', 8, 1);
    if (ctx == nullptr) return false;
    modbus_set_response_timeout(ctx, 0, kTimeoutMs * 1000);
    if (modbus_connect(ctx) != 0) {
        fmt::print(stderr, "libmodbus: cannot connect to {}: {}\n", path, modbus_strerror(errno));
        modbus_free(ctx);
        return false;
    }
    const double wall0 = WallSeconds();
    for (int a = first; a <= last; ++a) {
        modbus_set_slave(ctx, a);
        for (int t = 0; t < kTries; ++t) {
            uint16_t registers[2] = {};
            if (modbus_read_registers(ctx, 0, 2, registers) == 2) ++figure.Answered;
        }
        usleep(TBusScan::AttemptPauseMs * 1000);
    }
    figure.Seconds += WallSeconds() - wall0;
    modbus_close(ctx);
    modbus_free(ctx);
    return true;
}

}  // namespace

int main()
{
    TVirtualLine line;
    if (!line.Ok()) {
        fmt::print(stderr, "{}\n", line.LastError());
        return 1;
    }
    TDrain drain(line);
    const std::string& path = line.SlavePath();
    fmt::print("scan_bound: scan by addresses 1..{} at 9600 bit/s on a silent line, time-out {} ms, {} tries, "
               "{} ms pause; in {} turns beside the floor and libmodbus\n",
               kAddresses, kTimeoutMs, kTries, TBusScan::AttemptPauseMs, kRounds);

    TFigure scan, floor, peer, reads;
    using TRun = bool (*)(const std::string&, int, int, TFigure&);
    struct TSide {
        TRun Run;
        TFigure* Figure;
        const char* Name;
    } sides[] = {{ScanOurs, &scan, "ours"}, {Floor, &floor, "floor"}, {ScanLibmodbus, &peer, "libmodbus"},
                 {ReadOurs, &reads, "reads"}};
    for (int round = 0; round < kRounds; ++round) {
        const int first = 1 + round * kPerRound;
        const int last = first + kPerRound - 1;
        for (TSide& side : sides) {
            const size_t before = drain.Bytes();
            const double cpu0 = ThreadCpuSeconds();
            const bool ran = side.Run(path, first, last, *side.Figure);
            side.Figure->CpuSeconds += ThreadCpuSeconds() - cpu0;
            if (!ran) {
                fmt::print(stderr, "{}: could not run\n", side.Name);
                return 1;
            }
            usleep(50 * 1000);  // the drain takes the last request
            side.Figure->Bytes += drain.Bytes() - before;
        }
    }

    int status = 0;
    const size_t expectedBytes = static_cast<size_t>(kAddresses) * kTries * kRequestBytes;
    for (const TSide& side : sides) {
        if (side.Figure->Answered != 0 || side.Figure->Bytes != expectedBytes) {
            fmt::print(stderr, "{}: unexpected exchange: {} answered, {} request bytes sent (expected {})\n",
                       side.Name, side.Figure->Answered, side.Figure->Bytes, expectedBytes);
            status = 1;
        }
    }

    const double bound = kAddresses * (kTimeoutMs * kTries + TBusScan::AttemptPauseMs) / 1000.0;
    const double waitBound = kAddresses * kTimeoutMs * kTries / 1000.0;
    const double pauseBound = kAddresses * TBusScan::AttemptPauseMs / 1000.0;
    const double attempts = kAddresses * kTries;
    const auto line1 = [&](const char* name, const TFigure& f) {
        fmt::print("{:<10} wall {:7.3f} s   bound {:7.3f} s   ratio {:.4f}   {:+.3f} ms per address   cpu {:5.1f} us "
                   "per address\n",
                   name, f.Seconds, bound, f.Seconds / bound, (f.Seconds - bound) * 1000.0 / kAddresses,
                   f.CpuSeconds * 1e6 / kAddresses);
    };
    line1("scan", scan);
    line1("floor", floor);
    line1("libmodbus", peer);
    fmt::print("scan / bound {:.4f} (target <= {:.2f}); scan / floor {:.4f}; scan / libmodbus {:.4f}\n",
               scan.Seconds / bound, kTarget, scan.Seconds / floor.Seconds, scan.Seconds / peer.Seconds);
    fmt::print("  waits    {:7.3f} s for {} reads against {:.3f} s of time-outs: {:.3f} ms per attempt beyond {} ms\n",
               reads.Seconds, kAddresses, waitBound, (reads.Seconds - waitBound) * 1000.0 / attempts, kTimeoutMs);
    fmt::print("  the rest {:7.3f} s against {:.3f} s of pauses: {:.3f} ms per address (pause, pump, scan)\n",
               scan.Seconds - reads.Seconds, pauseBound,
               (scan.Seconds - reads.Seconds - pauseBound) * 1000.0 / kAddresses);
    return status;
}
