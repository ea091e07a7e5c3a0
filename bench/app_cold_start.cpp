// Cold start of the desktop application: the time from starting the process to its main window
// exposed and painted, and its resident memory at that moment, beside a bare Qt program that shows
// an empty main window (the floor any Qt Widgets application stands on).
//
// Each program runs with ZEVO_STARTUP_MARK set: it prints "startup-mark rss_kb=N" once its window
// has been exposed and quits. The time is taken here, from just before posix_spawn to the arrival
// of that line, so it holds the dynamic loading too. Runs on the offscreen platform, and also on
// X11 when DISPLAY is set (run_all.sh runs it under xvfb-run). Median of kRuns after one warm-up
// run each. Targets: at most 0.5 s and 80 MB.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/core.h>
#include <string>
#include <vector>

#include "bench/bench_common.h"

extern char** environ;

namespace {

using zevo::bench::WallSeconds;

constexpr int kRuns = 10;
constexpr double kTargetSeconds = 0.5;
constexpr double kTargetMegabytes = 80.0;
constexpr int kGiveUpMs = 30000;

struct TRun {
    bool Ok = false;
    double Seconds = 0;
    long RssKb = 0;
};

// Starts program in dir with the platform given, waits for its mark and for its exit.
TRun RunOnce(const std::string& program, const std::string& dir, const std::string& platform)
{
    TRun run;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return run;

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) == 0 || std::strncmp(*e, "ZEVO_", 5) == 0 ||
            std::strncmp(*e, "XDG_CONFIG_HOME=", 16) == 0)
            continue;
        env.emplace_back(*e);
    }
    env.push_back("QT_QPA_PLATFORM=" + platform);
    env.push_back("ZEVO_STARTUP_MARK=1");
    // The options it writes on exit stay in the scratch folder, not in the user's configuration.
    env.push_back("XDG_CONFIG_HOME=" + dir + "/config");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    const double start = WallSeconds();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return run;
    }

    std::string output;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int remaining = kGiveUpMs - static_cast<int>((WallSeconds() - start) * 1000);
        if (remaining <= 0 || poll(&p, 1, remaining) <= 0)
            break;
        char chunk[256];
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        output.append(chunk, static_cast<size_t>(n));
        const size_t at = output.find("startup-mark rss_kb=");
        if (at != std::string::npos && output.find('\n', at) != std::string::npos) {
            run.Seconds = WallSeconds() - start;
            run.RssKb = std::strtol(output.c_str() + at + 20, nullptr, 10);
            run.Ok = true;
            break;
        }
    }
    close(fds[0]);
    if (!run.Ok)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return run;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct TFigure {
    bool Ok = false;
    double Seconds = 0;
    double Megabytes = 0;
};

TFigure Measure(const std::string& program, const std::string& dir, const std::string& platform)
{
    TFigure figure;
    if (!RunOnce(program, dir, platform).Ok)  // warm-up: the page cache, the font cache
        return figure;
    std::vector<double> seconds;
    std::vector<double> megabytes;
    for (int i = 0; i < kRuns; ++i) {
        const TRun run = RunOnce(program, dir, platform);
        if (!run.Ok)
            return figure;
        seconds.push_back(run.Seconds);
        megabytes.push_back(static_cast<double>(run.RssKb) / 1024.0);
    }
    figure.Ok = true;
    figure.Seconds = Median(seconds);
    figure.Megabytes = Median(megabytes);
    return figure;
}

}  // namespace

int main()
{
    // A scratch working directory: the application reads and writes its options there.
    char dirTemplate[] = "/tmp/zevo-cold-start-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) {
        std::perror("mkdtemp");
        return 1;
    }
    std::vector<std::string> platforms = {"offscreen"};
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        platforms.push_back("xcb");
    else
        fmt::print("app_cold_start: DISPLAY is not set, so X11 is skipped (run it under xvfb-run -a)\n");

    int status = 0;
    fmt::print("app_cold_start: process start to main window exposed, median of {} runs; resident memory then\n",
               kRuns);
    for (const std::string& platform : platforms) {
        const TFigure app = Measure(ZEVO_APP_BIN, dir, platform);
        const TFigure peer = Measure(ZEVO_BARE_QT_BIN, dir, platform);
        if (!app.Ok || !peer.Ok) {
            fmt::print(stderr, "{}: a program did not mark its window (app {}, bare Qt {})\n", platform,
                       app.Ok ? "ok" : "failed", peer.Ok ? "ok" : "failed");
            status = 1;
            continue;
        }
        fmt::print("{:<9}  application {:6.3f} s {:6.1f} MB   bare Qt window {:6.3f} s {:6.1f} MB   "
                   "ratio {:.2f}   (targets <= {:.1f} s, <= {:.0f} MB)\n",
                   platform, app.Seconds, app.Megabytes, peer.Seconds, peer.Megabytes, app.Seconds / peer.Seconds,
                   kTargetSeconds, kTargetMegabytes);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
