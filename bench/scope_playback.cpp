// Playback of a large data file in the oscilloscope window: how long the window's event loop stands
// still while the file is read into the chart, and how much memory that takes beside the file's size.
//
// It writes a data file (8 channels, a sine on each, rounds a tenth of a second apart, one channel
// with a run of values not measured every 100 000 rounds), then shows the oscilloscope window as the
// application makes it (offscreen when no display is set) and plays the file back through the
// window's own "Load" button. A 2 ms heartbeat QTimer records the intervals between its ticks: the
// longest is the longest the window could not answer. The resident set is taken when the window is
// shown, its peak reset there (/proc/self/clear_refs), and read again (VmHWM) when the whole file is
// in and drawn. Peers from the same run, the same heartbeat for as long: the same window shown idle
// (no file), and a bare QMainWindow of the same size.
//
//   scope_playback [DIRECTORY] [MEGABYTES]   (default: a scratch folder beside this program, 256 MB)
//   scope_playback /tmp 1024                 (the 1 GB case)
//
// The file's pages are dropped from the page cache after writing (posix_fadvise), so the playback
// reads it from the disk.
//
// Then the file played back is exported from the window, as text ("Export") and as CSV ("Export to
// CSV"), each through its button, with the same heartbeat going and the data file dropped from the
// page cache again before each; the peak resident set counts from the click. The peer is the export
// the window ran inside the click before (ExportAdfText, the command line's export, in one call):
// the whole of its time was one stall. Its text must be the window's, byte for byte.
//
// Exits non-zero when the playback or an export reports an error, the rounds or gaps shown are not
// the file's, or the two text exports differ, never because of a figure. The files are removed at
// the end.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "app/dm.h"
#include "app/qt_platform.h"
#include "app/scope/osc_main_form.h"
#include "app/scope/osc_panel.h"
#include "bench/bench_common.h"
#include "bench/heartbeat.h"
#include "experiments/adf_file.h"
#include "options/admin_options.h"

namespace {

using namespace zevo;
using namespace zevo::bench;

constexpr uint32_t kChannels = 8;
constexpr uint64_t kGapEvery = 100000;  // rounds between two runs of values not measured
constexpr uint64_t kGapLength = 50;     // rounds in such a run, on channel 3
constexpr int kBeatMs = 2;
constexpr int kPeerMs = 3000;
constexpr double kTargetMs = 50.0;

long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::strtol(line.c_str() + length, nullptr, 10);
    return -1;
}

// The peak resident set counts from here on (Linux 4.0 and later).
bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}


struct TFile {
    uint64_t Rounds = 0;
    uint64_t Gaps = 0;
    uint64_t Bytes = 0;
    bool Dropped = false;
};

// The pages of a file leave the page cache, so that the next reader takes it from the disk.
bool DropFromCache(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool dropped = fd >= 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    if (fd >= 0) ::close(fd);
    return dropped;
}

// Written in blocks of a few hundred kilobytes, so that writing leaves no large buffer behind.
bool WriteFile(const std::string& path, uint64_t megabytes, TFile& file)
{
    TAdfHeader header;
    header.SamplingRate = 10;
    header.ChannelCount = kChannels;
    for (uint32_t c = 0; c < kChannels; ++c) header.Channels.push_back({fmt::format("Input {}", c + 1), static_cast<int32_t>(c)});
    TAdfWriter writer;
    std::string error;
    if (!writer.Create(path, header, error)) {
        fmt::print(stderr, "{}\n", error);
        return false;
    }
    file.Rounds = megabytes * 1024 * 1024 / (kChannels * AdfRowSize);
    std::vector<TDataRow> rows;
    rows.reserve(8192 * kChannels);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (uint64_t r = 0; r < file.Rounds; ++r) {
        const double t = static_cast<double>(r) * 0.1;
        for (uint32_t c = 0; c < kChannels; ++c) {
            float value = static_cast<float>(std::sin(t / (5.0 + c)) * (c + 1));
            if (c == 3 && r % kGapEvery >= kGapEvery - kGapLength) {
                value = nan;
                ++file.Gaps;
            }
            rows.push_back({45000.0 + t / 86400.0, value});
        }
        if (rows.size() >= 8192 * kChannels) {
            if (!writer.Append(rows, error)) break;
            rows.clear();
        }
    }
    if (error.empty() && !rows.empty()) writer.Append(rows, error);
    writer.Close();
    if (!error.empty()) {
        fmt::print(stderr, "{}\n", error);
        return false;
    }
    file.Bytes = std::filesystem::file_size(path);
    // Read back from the disk, as a recording made another day would be: the pages just written
    // (flushed block by block) leave the cache.
    file.Dropped = DropFromCache(path);
    return true;
}

// Two files hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || std::memcmp(p.data(), q.data(), static_cast<size_t>(x.gcount())) != 0) return false;
    }
    return !x && !y && x.eof() && y.eof();
}

struct TExportRun {
    const char* Name;
    double Seconds = 0;
    double MaxMs = 0;
    double P99Ms = 0;
    size_t Ticks = 0;
    long PeakKb = 0;
    uint64_t Bytes = 0;
};

// Runs the event loop for ms with the heartbeat going.
void Idle(THeartbeat& heartbeat, int ms)
{
    QTimer::singleShot(0, [&] { heartbeat.Start(); });
    QTimer::singleShot(ms, [&] {
        heartbeat.Stop();
        QApplication::quit();
    });
    QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[])
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::filesystem::path self = std::filesystem::absolute(argv[0]).parent_path();
    const std::filesystem::path folder = argc > 1 ? std::filesystem::path(argv[1]) : self;
    const uint64_t megabytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 256;
    if (megabytes == 0) {
        fmt::print(stderr, "usage: scope_playback [DIRECTORY] [MEGABYTES]\n");
        return 2;
    }
    const std::string path = (folder / fmt::format("scope_playback_{}.adf", getpid())).string();
    const std::string textPath = (folder / fmt::format("scope_playback_{}.txt", getpid())).string();
    const std::string csvPath = (folder / fmt::format("scope_playback_{}.csv", getpid())).string();
    const std::string corePath = (folder / fmt::format("scope_playback_{}_core.txt", getpid())).string();
    TExportRun exports[] = {{"export text"}, {"export CSV"}};
    double coreSeconds = 0;

    fmt::print("scope_playback: writing {} MiB ({} channels) to {}\n", megabytes, kChannels, path);
    TFile file;
    const double writeStart = WallSeconds();
    if (!WriteFile(path, megabytes, file)) {
        std::filesystem::remove(path);
        return 1;
    }
    fmt::print("  {} rounds, {} values not measured, written in {:.1f} s{}\n", file.Rounds, file.Gaps,
               WallSeconds() - writeStart, file.Dropped ? ", dropped from the page cache" : ", still in the page cache");

    QApplication app(argc, argv);
    TAdminOptions options;
    TQtEventPump pump;
    TQtTimerService timers;
    int status = 0;
    double playSeconds = 0;
    double playMax = 0;
    double playP99 = 0;
    size_t playTicks = 0;
    long rssShownKb = 0;
    long peakKb = 0;
    bool peakReset = false;
    double idleMax = 0;
    double idleP99 = 0;
    size_t idleTicks = 0;
    THeartbeat heartbeat(kBeatMs);
    {
        TDm dm(options, pump, timers);
        TOscMainForm window(dm);
        QStringList messages;
        window.ShowMessage = [&messages](const QString& text) { messages << text; };
        window.Panel().ShowMessage = [&messages](const QString& text) { messages << text; };
        window.Panel().OpenFileName = [&path](const QString&) { return QString::fromStdString(path); };
        window.resize(1000, 640);
        window.show();

        // Peer 1: the same window, shown and idle.
        Idle(heartbeat, kPeerMs);
        idleMax = heartbeat.MaxMs();
        idleP99 = heartbeat.PercentileMs(0.99);
        idleTicks = heartbeat.Ticks();

        rssShownKb = StatusKb("VmRSS:");
        peakReset = ResetPeak();
        double start = 0;
        double loaded = 0;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (window.Osc().Panel().PlaybackLoading() || loaded > 0) return;
            loaded = WallSeconds();
            // The last redraw of the whole file is part of it: a little longer with the heartbeat.
            QTimer::singleShot(500, [&] {
                heartbeat.Stop();
                watch.stop();
                QApplication::quit();
            });
        });
        QTimer::singleShot(0, [&] {
            heartbeat.Start();
            QTimer::singleShot(20, [&] {
                start = WallSeconds();
                window.Panel().LoadBtn->click();
                watch.start();
            });
        });
        QApplication::exec();
        playSeconds = loaded - start;
        playMax = heartbeat.MaxMs();
        playP99 = heartbeat.PercentileMs(0.99);
        playTicks = heartbeat.Ticks();
        peakKb = StatusKb("VmHWM:");

        const TSerializerPanel& engine = window.Osc().Panel();
        const QString shown = window.StatusLabel->text();
        const QString expected = QStringLiteral("Rounds: %1    Failed reads: %2").arg(file.Rounds).arg(file.Gaps);
        if (!messages.isEmpty() || !engine.PlayingBack() || engine.PlaybackRoundsRead() != file.Rounds ||
            !shown.endsWith(expected)) {
            fmt::print(stderr, "unexpected playback: {} rounds read of {}; status \"{}\"; messages: {}\n",
                       engine.PlaybackRoundsRead(), file.Rounds, shown.toStdString(),
                       messages.join(QStringLiteral(" | ")).toStdString());
            status = 1;
        }
        fmt::print("  {} points a curve at most ({} rounds a bucket)\n", 2 * TOscMainForm::PlaybackBuckets,
                   window.PlaybackBucket());

        // The exports from the window, each through its own button.
        for (TExportRun& run : exports) {
            const bool csv = &run == &exports[1];
            const std::string& out = csv ? csvPath : textPath;
            window.Panel().ExportFileName = [&out](const QString&) { return QString::fromStdString(out); };
            DropFromCache(path);
            peakReset = ResetPeak() && peakReset;
            double begun = 0;
            double ended = 0;
            QTimer done;
            done.setInterval(10);
            QObject::connect(&done, &QTimer::timeout, [&] {
                if (engine.Exporting() || ended > 0) return;
                ended = WallSeconds();
                heartbeat.Stop();
                done.stop();
                QApplication::quit();
            });
            QTimer::singleShot(0, [&] {
                heartbeat.Start();
                QTimer::singleShot(20, [&] {
                    begun = WallSeconds();
                    (csv ? window.Panel().ExportCsvBtn : window.Panel().ExportBtn)->click();
                    done.start();
                });
            });
            QApplication::exec();
            run.Seconds = ended - begun;
            run.MaxMs = heartbeat.MaxMs();
            run.P99Ms = heartbeat.PercentileMs(0.99);
            run.Ticks = heartbeat.Ticks();
            run.PeakKb = StatusKb("VmHWM:");
            std::error_code ignored;
            run.Bytes = std::filesystem::file_size(out, ignored);
            if (!messages.isEmpty() || !engine.ExportFinished() || engine.ExportRoundsWritten() != file.Rounds) {
                fmt::print(stderr, "unexpected export to {}: {} rounds of {}; messages: {}\n", out,
                           engine.ExportRoundsWritten(), file.Rounds, messages.join(QStringLiteral(" | ")).toStdString());
                status = 1;
            }
        }
    }
    // The peer: the export as the window ran it inside the click before, in one call.
    {
        DropFromCache(path);
        std::string error;
        const double begun = WallSeconds();
        if (ExportAdfText(path, corePath, error) != TAdfStatus::asOk) {
            fmt::print(stderr, "{}\n", error);
            status = 1;
        }
        coreSeconds = WallSeconds() - begun;
        if (status == 0 && !SameBytes(textPath, corePath)) {
            fmt::print(stderr, "the window's text export differs from the command line's\n");
            status = 1;
        }
    }
    for (const std::string& made : {path, textPath, csvPath, corePath}) std::filesystem::remove(made);

    // Peer 2: a bare Qt window of the same size.
    QMainWindow bare;
    bare.resize(1000, 640);
    bare.show();
    Idle(heartbeat, kPeerMs);
    fmt::print("bare QMainWindow, idle   {:7.3f} s, {:6} ticks   longest gap {:7.2f} ms   99th percentile {:5.2f} ms\n",
               kPeerMs / 1000.0, heartbeat.Ticks(), heartbeat.MaxMs(), heartbeat.PercentileMs(0.99));
    fmt::print("oscilloscope, idle       {:7.3f} s, {:6} ticks   longest gap {:7.2f} ms   99th percentile {:5.2f} ms\n",
               kPeerMs / 1000.0, idleTicks, idleMax, idleP99);
    fmt::print("oscilloscope, playback   {:7.3f} s, {:6} ticks   longest gap {:7.2f} ms   99th percentile {:5.2f} ms   "
               "(target <= {:.0f} ms)\n",
               playSeconds, playTicks, playMax, playP99, kTargetMs);
    for (const TExportRun& run : exports)
        fmt::print("oscilloscope, {:<11}{:7.3f} s, {:6} ticks   longest gap {:7.2f} ms   99th percentile {:5.2f} ms   "
                   "(target <= {:.0f} ms); {:.1f} MiB written, resident peak {:.1f} MiB\n",
                   run.Name, run.Seconds, run.Ticks, run.MaxMs, run.P99Ms, kTargetMs,
                   static_cast<double>(run.Bytes) / (1024.0 * 1024.0), run.PeakKb / 1024.0);
    fmt::print("export (text) in one call, as the window ran it before: {:.3f} s, all of it one stall\n", coreSeconds);
    fmt::print("memory: file {:.1f} MiB; resident {:.1f} MiB with the window shown, peak {:.1f} MiB while playing it "
               "back{}\n",
               static_cast<double>(file.Bytes) / (1024.0 * 1024.0), rssShownKb / 1024.0, peakKb / 1024.0,
               peakReset ? "" : " (the peak could not be reset: it counts from the program's start)");
    return status;
}
