// The traffic window under a flood: 1000 frames a second for ten seconds reach it the way captured
// frames do (an access point's exchanges, reported through its traffic notification to the capture
// hook, into the monitor and the window's list), while a 1 ms heartbeat timer measures the longest
// time the event loop was not there to run it. The same loop with the window hidden and without any
// traffic are the peers, measured in the same run. Memory: the resident set after 3000 and after
// 10000 frames; the list keeps at most 2000 rows, so it must not grow between the two.
//
//   traffic_capture [seconds]        (default 10; needs no display: offscreen when none is set)
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "app/monitor/traffic_dlg.h"
#include "platform/clock.h"
#include "transport/access_point.h"

using namespace zevo;

namespace {

// A module that always answers at once: the reply to a Modbus read of two registers.
class TEchoAccessPoint final : public TAccessPoint {
public:
    bool Transfer(const uint8_t*, size_t, size_t replyLength, uint8_t* reply) override
    {
        static constexpr uint8_t Reply[] = {0x01, 0x03, 0x04, 0x00, 0x00, 0x04, 0x11, 0x38, 0xFF};
        std::memcpy(reply, Reply, std::min(replyLength, sizeof Reply));
        return replyLength == sizeof Reply;
    }
    void SetTimeout(int) override {}
    int GetTimeout() override { return 50; }
};

double ResidentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct TRun {
    long Frames = 0;
    double LongestStallMs = 0;
    long Beats = 0;
    double RssAt3000 = 0;
    double RssAtEnd = 0;
};

// Runs the event loop for the given time; feeds frames at the rate (0: none) through the access
// point while a 1 ms heartbeat records the longest gap between two of its ticks.
TRun Run(TTrafficDlg& window, TEchoAccessPoint& ap, double seconds, int framesPerSecond)
{
    TRun run;
    // A fresh list for every case, capturing.
    window.actDeletePackagesExecute();
    QElapsedTimer clock;
    clock.start();
    qint64 lastBeat = -1;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastBeat >= 0)
            run.LongestStallMs = std::max(run.LongestStallMs, static_cast<double>(now - lastBeat) / 1e6);
        lastBeat = now;
        ++run.Beats;
    });
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(1);
    static constexpr uint8_t Request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
    uint8_t reply[16] = {};
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        // Keep to the rate whatever the timer's jitter: every tick sends what is due by now.
        const long due = std::min(static_cast<long>(seconds * framesPerSecond),
                                  static_cast<long>(static_cast<double>(clock.nsecsElapsed()) / 1e9 * framesPerSecond));
        while (run.Frames + 2 <= due) {
            if (!ap.SendReceive(Request, sizeof Request, 9, reply)) {
                std::fputs("traffic_capture: the exchange failed\n", stderr);
                std::exit(1);
            }
            run.Frames += 2;
            if (run.Frames == 3000)
                run.RssAt3000 = ResidentMiB();
        }
    });
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, [&] { QApplication::exit(0); });
    heartbeat.start();
    if (framesPerSecond > 0)
        feeder.start();
    // A little past the last frame's time, so that every frame of the run is sent.
    stop.start(static_cast<int>(seconds * 1000) + 100);
    QApplication::exec();
    window.FlushRows();
    run.RssAtEnd = ResidentMiB();
    return run;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;
    constexpr int Rate = 1000;

    QApplication app(argc, argv);
    // The access point outlives the window, whose capture gives it back its handler on the way out.
    TEchoAccessPoint ap;
    TTrafficDlg window;
    auto dock = std::make_unique<TTrafficAttachDockDM>(window.Monitor());
    dock->Attach(ap);
    window.SetAttachDock(std::move(dock));
    window.SetCapturePermitted(true);
    window.actCaptureExecute();

    window.show();
    const TRun quiet = Run(window, ap, 2.0, 0);
    window.hide();
    const TRun hidden = Run(window, ap, seconds, Rate);
    window.show();
    const double rssBefore = ResidentMiB();
    const TRun shown = Run(window, ap, seconds, Rate);

    const int listed = window.ListedRows();
    const int counter = window.Monitor().RowCounter();
    if (!window.AttachDock()->Recording() || listed != counter || listed > TTrafficMonitor::RowLimit ||
        listed == 0) {
        std::fprintf(stderr, "traffic_capture: the list went wrong (%d rows listed, counter %d)\n", listed, counter);
        return 1;
    }

    fmt::print("traffic_capture: {} frames/s into the traffic window through an access point's traffic "
               "notification; 1 ms heartbeat\n",
               Rate);
    fmt::print("  {:<30} {:>8} {:>20} {:>10}\n", "case", "frames", "longest stall (ms)", "beats");
    fmt::print("  {:<30} {:>8} {:>20.1f} {:>10}\n", "no traffic, window shown", quiet.Frames, quiet.LongestStallMs,
               quiet.Beats);
    fmt::print("  {:<30} {:>8} {:>20.1f} {:>10}\n", "flood, window hidden", hidden.Frames, hidden.LongestStallMs,
               hidden.Beats);
    fmt::print("  {:<30} {:>8} {:>20.1f} {:>10}\n", "flood, window shown", shown.Frames, shown.LongestStallMs,
               shown.Beats);
    fmt::print("  resident set (window shown): {:.1f} MiB before, {:.1f} MiB after 3000 frames, {:.1f} MiB after "
               "{} frames ({:+.1f} MiB from 3000 on); {} rows listed at the end\n",
               rssBefore, shown.RssAt3000, shown.RssAtEnd, shown.Frames, shown.RssAtEnd - shown.RssAt3000, listed);
    fmt::print("  targets: longest stall <= 50 ms; no growth from 3000 to 10000 frames (the list keeps {} rows)\n",
               TTrafficMonitor::RowLimit);
    return 0;
}
