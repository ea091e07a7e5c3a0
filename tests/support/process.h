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
    // captureStderr: collect stderr too (WaitForErrLine, Finish); otherwise it goes to the test's.
    explicit TBackgroundProcess(const std::vector<std::string>& argv, bool captureStderr = false);
    ~TBackgroundProcess();
    TBackgroundProcess(const TBackgroundProcess&) = delete;
    TBackgroundProcess& operator=(const TBackgroundProcess&) = delete;

    bool Started() const { return FPid > 0; }
    // Reads its stdout until a line equal to line appears; false on time-out or exit.
    bool WaitForLine(const std::string& line, int timeoutMs = 10000);
    // Reads its stderr (when captured) until a line that starts with prefix appears.
    bool WaitForErrLine(const std::string& prefix, int timeoutMs = 10000);
    // Everything it printed on stdout so far.
    const std::string& Output() const { return FOutput; }
    // Sends signal (none when 0), then collects the rest of its output until it exits (killed after
    // timeoutMs). Out and Err hold everything it printed.
    TProcessResult Finish(int signal, int timeoutMs = 10000);
    void Stop();

private:
    // Reads from fd into buffer until done(buffer) holds; false on time-out or end of stream.
    bool ReadUntil(int& fd, std::string& buffer, bool (*done)(const std::string&, const std::string&),
                   const std::string& what, int timeoutMs);

    pid_t FPid = -1;
    int FOut = -1;
    int FErr = -1;
    std::string FOutput;
    std::string FErrOutput;
};

}  // namespace zevo::test
