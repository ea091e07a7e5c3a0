// Whether `zevo adf info` and `zevo adf export` read a large data file as a stream: their peak resident
// memory beside the file's size, and their time, beside peers reading the same bytes in the same run.
//
// It writes a data file of some hundreds of megabytes (8 channels, a sine on each, rounds a tenth of
// a second apart), then runs as child processes, one after the other:
//   - `cat FILE` into /dev/null: the floor for reading the file at all;
//   - `zevo adf info` on a file of a thousand rounds: zevo's own start-up, for scale;
//   - `zevo adf info FILE`, `zevo adf export FILE OUT.txt`, `zevo adf export FILE --csv OUT.csv`;
//   - Python's csv module reading OUT.csv record by record and counting the records: a script's way
//     into the export, and a check that every round arrived.
// Each child's peak resident set is its own VmHWM, read at its exit stop under ptrace; its time is
// the monotonic clock's around it. The files are removed at the end.
//
//   adf_stream [DIRECTORY] [MEGABYTES]   (default: a scratch folder beside this program, 300 MB)
//
// Exits non-zero when a child fails or the export's record count is not the file's round count,
// never because of a figure.
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fmt/core.h>
#include <string>
#include <vector>

#include "experiments/adf_file.h"

namespace {

using namespace zevo;

constexpr uint32_t kChannels = 8;

double WallSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct TRun {
    int ExitCode = -1;
    double Seconds = 0;
    long PeakKb = 0;
    std::string Out;
};

// The peak resident set of a traced process stopped at its exit, its memory still in place.
long PeakKbOf(pid_t pid)
{
    std::FILE* f = std::fopen(fmt::format("/proc/{}/status", pid).c_str(), "r");
    if (!f) return -1;
    long kb = -1;
    char line[256];
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
    return kb;
}

// Runs argv with stdin from /dev/null and stdout into a pipe (or /dev/null). The child is traced to
// its exit stop, where /proc still shows its own VmHWM: ru_maxrss would not do, since a child
// started by vfork or fork takes over the high-water mark of the program that started it (this one,
// with its megabyte of write buffer), which then hides the child's own figure.
TRun Run(const std::vector<std::string>& argv, bool keepOut)
{
    TRun run;
    int pipeFds[2] = {-1, -1};
    if (keepOut && pipe2(pipeFds, O_CLOEXEC) != 0) return run;
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    const double start = WallSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only what is safe between fork and exec.
        const int in = open("/dev/null", O_RDONLY);
        const int out = keepOut ? pipeFds[1] : open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(126);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
        raise(SIGSTOP);
        execv(args[0], args.data());
        _exit(127);
    }
    if (keepOut) close(pipeFds[1]);
    if (pid < 0) {
        if (keepOut) close(pipeFds[0]);
        fmt::print(stderr, "cannot start {}\n", argv[0]);
        return run;
    }
    int status = 0;
    bool optionsSet = false;
    while (waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (!WIFSTOPPED(status)) continue;
        int signal = WSTOPSIG(status);
        const int event = status >> 16;
        if (!optionsSet) {
            // The first stop is the child's own SIGSTOP before exec.
            ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                   reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL));
            optionsSet = true;
            signal = 0;
        } else if (event == PTRACE_EVENT_EXIT) {
            run.PeakKb = PeakKbOf(pid);
            signal = 0;
        } else if (event != 0) {
            signal = 0;
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal)));
    }
    run.Seconds = WallSeconds() - start;
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (keepOut) {
        char buffer[4096];
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) run.Out.append(buffer, static_cast<size_t>(n));
        close(pipeFds[0]);
    }
    return run;
}

// The data file: rounds of kChannels rows a tenth of a second apart, written a megabyte at a time.
bool WriteDataFile(const std::string& path, uint64_t rounds)
{
    TAdfHeader header;
    header.SamplingRate = 10;
    header.ChannelCount = kChannels;
    for (uint32_t k = 0; k < kChannels; ++k) header.Channels.push_back({"Channel " + std::to_string(k + 1), static_cast<int32_t>(k)});
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<uint8_t> bytes(AdfHeaderSize);
    EncodeAdfHeader(header, bytes.data());
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const double start = 45000.0;
    bytes.clear();
    for (uint64_t r = 0; r < rounds && ok; ++r) {
        const double dateTime = start + static_cast<double>(r) * 0.1 / 86400.0;
        for (uint32_t k = 0; k < kChannels; ++k) {
            uint8_t row[AdfRowSize];
            EncodeAdfRow({dateTime, static_cast<float>(10.0 * std::sin(static_cast<double>(r) * 0.01 + k))}, row);
            bytes.insert(bytes.end(), row, row + AdfRowSize);
        }
        if (bytes.size() >= (1u << 20)) {
            ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
            bytes.clear();
        }
    }
    ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string Folder(const char* argv0)
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::path(argv0) : self).parent_path().string();
}

double Mb(uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

}  // namespace

int main(int argc, char** argv)
{
    std::filesystem::path folder = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(Folder(argv[0]));
    const uint64_t megabytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 300;
    std::string pattern = (folder / "adf_stream-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        fmt::print(stderr, "cannot make a scratch folder in {}\n", folder.string());
        return 1;
    }
    const std::filesystem::path scratch = pattern;
    const std::string adf = (scratch / "large.adf").string();
    const std::string text = (scratch / "large.txt").string();
    const std::string csv = (scratch / "large.csv").string();
    const std::string small = (scratch / "small.adf").string();
    const uint64_t rounds = megabytes * 1000000 / (kChannels * AdfRowSize);

    fmt::print("adf_stream: {} rounds of {} channels\n", rounds, kChannels);
    double t = WallSeconds();
    if (!WriteDataFile(adf, rounds)) {
        fmt::print(stderr, "cannot write {}\n", adf);
        std::filesystem::remove_all(scratch);
        return 1;
    }
    // zevo's own start-up, for scale: the same command on a file of a thousand rounds.
    if (!WriteDataFile(small, 1000)) {
        fmt::print(stderr, "cannot write {}\n", small);
        std::filesystem::remove_all(scratch);
        return 1;
    }
    const uint64_t adfSize = std::filesystem::file_size(adf);
    fmt::print("data file written: {:.1f} MB in {:.1f} s\n\n", Mb(adfSize), WallSeconds() - t);

    const std::string zevo = ZEVO_BIN;
    const std::string python = "/usr/bin/python3";
    const char* countRecords =
        "import csv, sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
        "    print(sum(1 for _ in csv.reader(f)))\n";
    struct TCase {
        std::string Name;
        std::vector<std::string> Argv;
        std::string Input;
        bool KeepOut = false;
    };
    std::vector<TCase> cases = {
        {"peer: cat > /dev/null", {"/bin/cat", adf}, adf},
        {"zevo adf info, small file", {zevo, "adf", "info", small}, small},
        {"zevo adf info", {zevo, "adf", "info", adf}, adf},
        {"zevo adf export (text)", {zevo, "adf", "export", adf, text, "--force"}, adf},
        {"zevo adf export --csv", {zevo, "adf", "export", adf, "--csv", csv, "--force"}, adf},
    };
    const bool havePython = access(python.c_str(), X_OK) == 0;
    if (havePython) cases.push_back({"peer: python3 csv.reader", {python, "-c", countRecords, csv}, csv, true});

    int status = 0;
    fmt::print("{:<28} {:>10} {:>14} {:>10} {:>10}\n", "program", "input MB", "peak RSS MiB", "time s", "MB/s");
    for (const TCase& c : cases) {
        std::fflush(stdout);
        const TRun run = Run(c.Argv, c.KeepOut);
        const uint64_t size = std::filesystem::exists(c.Input) ? std::filesystem::file_size(c.Input) : 0;
        fmt::print("{:<28} {:>10.1f} {:>14.1f} {:>10.2f} {:>10.1f}\n", c.Name, Mb(size),
                   static_cast<double>(run.PeakKb) / 1024.0, run.Seconds,
                   run.Seconds > 0 ? Mb(size) / run.Seconds : 0.0);
        if (run.ExitCode != 0) {
            fmt::print(stderr, "{} exited with {}\n", c.Name, run.ExitCode);
            status = 1;
        }
        if (c.KeepOut) {
            // The names, the units, then one record per round.
            const std::string expected = std::to_string(rounds + 2) + "\n";
            if (run.Out != expected) {
                fmt::print(stderr, "python read {} records where {} were expected\n", run.Out, expected);
                status = 1;
            }
        }
    }
    if (!havePython) fmt::print("(no /usr/bin/python3: the csv module's figure is missing)\n");
    const uint64_t textSize = std::filesystem::exists(text) ? std::filesystem::file_size(text) : 0;
    fmt::print("\nexports: text {:.1f} MB, CSV {:.1f} MB. Target: zevo's peak RSS a few MB whatever the file's size.\n",
               Mb(textSize), std::filesystem::exists(csv) ? Mb(std::filesystem::file_size(csv)) : 0.0);
    std::filesystem::remove_all(scratch);
    return status;
}
