// Late replies and damaged replies, soaked: `zevo emulate` serves one ORN-AIK-BUS on a virtual line
// with its replies held back just past the master's time-out (every reply then lands while the next
// request waits), and the master reads object 0 properties 0 and 3 in turn, thousands of times, in
// Tarkal and in Modbus RTU. Then the same reads on a line that drops and damages frames. Prints, per
// run, the reads with the right value, the named failures by name, the stray frames dropped, and the
// reads that succeeded with a wrong value, which must be 0 (the program exits 1 otherwise).
//
//     late_reply_soak [--reads N] [--timeout MS] [--delay MS] [--tries N]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fmt/core.h>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/late_reply_soak.h"

namespace {

using namespace zevo;
using namespace zevo::bench;

struct TOptions {
    int Reads = 2000;
    uint32_t Timeout = 50;
    uint32_t Delay = 60;
    int Tries = 2;
};

std::string FailureText(const TSoakCounts& c)
{
    std::string text;
    for (const auto& [name, count] : c.Failures) text += fmt::format("{}{} {}", text.empty() ? "" : ", ", count, name);
    return text.empty() ? "none" : text;
}

// One run: an emulator with the given faults, the two values learnt with a patient read, then the soak.
bool Soak(const std::string& zevo, const std::string& dir, TTransferProtocol protocol, const TOptions& o,
          const std::vector<std::string>& faults, const char* title)
{
    const std::string line = dir + "/line";
    std::vector<std::string> args{zevo,          "emulate",     "--virtual", line,
                                  "--protocol",  protocol == TTransferProtocol::tpModbus ? "modbus" : "tarkal",
                                  "--devices",   "ORN-AIK-BUS"};
    args.insert(args.end(), faults.begin(), faults.end());
    TChild emulator(args);
    if (!emulator.WaitFor("emulating on")) {
        fmt::print(stderr, "the emulator did not start ({})\n", zevo);
        return false;
    }
    int32_t value0 = 0;
    int32_t value3 = 0;
    {
        // The values, read with time to spare and as many tries as it takes; its port closes with it.
        TLateReplySoak patient(line, protocol, 1000, 10);
        if (!patient.Open()) {
            fmt::print(stderr, "cannot open {}: {}\n", line, patient.LastError());
            return false;
        }
        if (!patient.Module().ReadInteger(0, 0, value0) || !patient.Module().ReadInteger(3, 0, value3) ||
            value0 == value3) {
            fmt::print(stderr, "cannot learn two distinct values of properties 0 and 3\n");
            return false;
        }
    }
    TLateReplySoak soak(line, protocol, o.Timeout, o.Tries);
    if (!soak.Open()) return false;
    const TSoakCounts c = soak.Run(o.Reads, value0, value3);
    fmt::print("{:<46} {:<6}  reads {:>5}  right {:>5}  failed {:>5} ({})  strays dropped {:>5}  wrong values {}\n",
               title, protocol == TTransferProtocol::tpModbus ? "Modbus" : "Tarkal", c.Reads(), c.Right, c.Failed,
               FailureText(c), c.Strays, c.WrongValue);
    std::fflush(stdout);
    return c.WrongValue == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    TOptions o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (key == "--reads") o.Reads = value;
        else if (key == "--timeout") o.Timeout = static_cast<uint32_t>(value);
        else if (key == "--delay") o.Delay = static_cast<uint32_t>(value);
        else if (key == "--tries") o.Tries = value;
        else {
            fmt::print(stderr, "usage: late_reply_soak [--reads N] [--timeout MS] [--delay MS] [--tries N]\n");
            return 2;
        }
    }
    const char* bin = getenv("ZEVO_BIN");
    const std::string zevo = bin ? bin : ZEVO_DEFAULT_BIN;
    char pattern[] = "/tmp/late_reply_soakXXXXXX";
    if (mkdtemp(pattern) == nullptr) return 2;
    const std::string dir = pattern;

    fmt::print("master: time-out {} ms, {} tries; {} reads of properties 0 and 3 in turn per run\n", o.Timeout, o.Tries,
               o.Reads);
    bool sound = true;
    const std::string late = fmt::format("late replies (--delay {})", o.Delay);
    for (TTransferProtocol p : {TTransferProtocol::tpTarkal, TTransferProtocol::tpModbus}) {
        sound = Soak(zevo, dir, p, o, {"--delay", std::to_string(o.Delay)}, late.c_str()) && sound;
        sound = Soak(zevo, dir, p, o, {"--corrupt", "20", "--drop", "10"}, "lossy line (--corrupt 20 --drop 10)") &&
                sound;
    }
    std::filesystem::remove_all(dir);
    return sound ? 0 : 1;
}
