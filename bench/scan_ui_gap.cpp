// How long the user interface goes unserved while the application scans a silent line.
//
// The scan runs on the UI thread and waits through the Qt event pump, as in the application: the
// serial scan by addresses 1..255 at 9600 bit/s on a virtual line nobody answers, input time-out
// 20 ms, one try, the 20 ms pause after each attempt. A 1 ms heartbeat QTimer stands for the
// window system's events; the longest interval between two of its ticks is the longest the
// interface stood still. Peer: the same heartbeat in an idle event loop for a few seconds, no scan
// (the floor the platform's timers set). Target: at most 50 ms.
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fmt/core.h>
#include <thread>
#include <vector>

#include "app/qt_platform.h"
#include "bench/bench_common.h"
#include "bench/heartbeat.h"
#include "platform/virtual_line.h"
#include "registry/bus_scan.h"

namespace {

using namespace zevo;
using namespace zevo::bench;

constexpr uint32_t kTimeoutMs = 20;
constexpr int kTries = 1;
constexpr int kIdleMs = 3000;
constexpr double kTargetMs = 50.0;

// Takes every request off the master side, so that the pty's buffer never fills.
class TDrain {
public:
    explicit TDrain(TVirtualLine& line) : FLine(line), FThread([this] { Run(); }) {}
    ~TDrain()
    {
        FStop = true;
        FThread.join();
    }

private:
    void Run()
    {
        uint8_t chunk[256];
        while (!FStop) {
            if (!FLine.WaitReadable(10))
                continue;
            (void)FLine.Read(chunk, sizeof chunk);
        }
    }

    TVirtualLine& FLine;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};


}  // namespace

int main(int argc, char* argv[])
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    TVirtualLine line;
    if (!line.Ok()) {
        fmt::print(stderr, "{}\n", line.LastError());
        return 1;
    }
    TDrain drain(line);
    TQtEventPump pump;
    TPowerRsBus bus(nullptr, SystemClock(), pump);
    TComPortAccessPoint ap;
    TTarkalModule module;
    bus.SetPortName(line.SlavePath());
    bus.SetInputTimeout(kTimeoutMs);
    bus.SetTryCount(0);
    ap.SetBus(&bus);
    ap.SetTryCount(kTries);
    module.AP = &ap;
    module.TransferProtocol = TTransferProtocol::tpModbus;
    if (!ap.Open()) {
        fmt::print(stderr, "cannot open {}: {}\n", line.SlavePath(), bus.LastError());
        return 1;
    }

    fmt::print("scan_ui_gap: scan by addresses 1..255 at 9600 bit/s on a silent line through the Qt event pump, "
               "time-out {} ms, {} try; a 1 ms heartbeat timer\n",
               kTimeoutMs, kTries);
    THeartbeat heartbeat;
    int found = 0;
    bool scanned = false;
    double scanSeconds = 0;
    TBusScan scan(bus, ap, module, pump);
    scan.Prepare();
    scan.CheckRate(TRateSet::FallbackCode - 4, true);  // 9600 bit/s alone
    scan.OnDeviceFound = [&found](const TFoundDevice&) { ++found; };
    QTimer::singleShot(0, [&] {
        heartbeat.Start();
        const double start = WallSeconds();
        scanned = scan.Start(false);
        scanSeconds = WallSeconds() - start;
        heartbeat.Stop();
        QApplication::quit();
    });
    QApplication::exec();
    ap.Close();
    const double scanMax = heartbeat.MaxMs();
    const double scanP99 = heartbeat.PercentileMs(0.99);
    const size_t scanTicks = heartbeat.Ticks();

    // The peer: the heartbeat alone.
    QTimer::singleShot(0, [&] { heartbeat.Start(); });
    QTimer::singleShot(kIdleMs, [&] {
        heartbeat.Stop();
        QApplication::quit();
    });
    QApplication::exec();

    int status = 0;
    if (!scanned || found != 0) {
        fmt::print(stderr, "unexpected scan: started {}, {} found on a silent line\n", scanned, found);
        status = 1;
    }
    fmt::print("scan       {:7.3f} s, {} ticks   longest gap {:6.2f} ms   99th percentile {:5.2f} ms   "
               "(target <= {:.0f} ms)\n",
               scanSeconds, scanTicks, scanMax, scanP99, kTargetMs);
    // What the scan itself took against what it must: 255 x (T x N + 20 ms), the heartbeat's
    // thousand wake-ups a second included (the window system's events would cost their own).
    const double bound = 255 * (kTimeoutMs * kTries + TBusScan::AttemptPauseMs) / 1000.0;
    fmt::print("scan time  {:7.3f} s against the bound {:.3f} s: ratio {:.4f}\n", scanSeconds, bound,
               scanSeconds / bound);
    fmt::print("idle loop  {:7.3f} s, {} ticks   longest gap {:6.2f} ms   99th percentile {:5.2f} ms\n",
               kIdleMs / 1000.0, heartbeat.Ticks(), heartbeat.MaxMs(), heartbeat.PercentileMs(0.99));
    return status;
}
