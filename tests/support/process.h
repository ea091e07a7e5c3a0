#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace zevo::test {

struct TProcessResult {
    int ExitCode = -1;  // -1 when killed or not started
    std::string Out;
    std::string Err;
};

// Runs a program to its end (killed after timeoutMs) and collects both output streams.
TProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutMs = 20000);

// The zevo binary under test (ZEVO_BIN overrides the one this build made).
std::string ZevoBinary();
// The source tree (ZEVO_SOURCE overrides).
std::string SourceDir();

// A helper program running beside a test; stopped (SIGTERM, then SIGKILL) when destroyed.
class TBackgroundProcess {
public:
    explicit TBackgroundProcess(const std::vector<std::string>& argv);
    ~TBackgroundProcess();
    TBackgroundProcess(const TBackgroundProcess&) = delete;
    TBackgroundProcess& operator=(const TBackgroundProcess&) = delete;

    bool Started() const { return FPid > 0; }
    // Reads its stdout until a line equal to line appears; false on time-out or exit.
    bool WaitForLine(const std::string& line, int timeoutMs = 10000);
    // Everything it printed on stdout so far.
    const std::string& Output() const { return FOutput; }
    void Stop();

private:
    pid_t FPid = -1;
    int FOut = -1;
    std::string FOutput;
};

}  // namespace zevo::test
