#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace zevo::test {

namespace {

pid_t Spawn(const std::vector<std::string>& argv, int outFd, int errFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string ZevoBinary()
{
    const char* bin = std::getenv("ZEVO_BIN");
    return bin ? bin : ZEVO_DEFAULT_BIN;
}

std::string SourceDir()
{
    const char* dir = std::getenv("ZEVO_SOURCE");
    return dir ? dir : ZEVO_DEFAULT_SOURCE;
}

TProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutMs)
{
    TProcessResult result;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    const pid_t pid = Spawn(argv, out[1], err[1]);
    close(out[1]);
    close(err[1]);
    const int64_t deadline = NowMs() + timeoutMs;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    bool killed = false;
    while (open > 0 && pid > 0) {
        const int64_t left = deadline - NowMs();
        if (left <= 0 && !killed) {
            kill(pid, SIGKILL);
            killed = true;
        }
        if (poll(fds, 2, left > 0 ? static_cast<int>(left) : 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                (i == 0 ? result.Out : result.Err).append(chunk, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

TBackgroundProcess::TBackgroundProcess(const std::vector<std::string>& argv, bool captureStderr)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    int err[2] = {-1, -1};
    if (captureStderr && pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    FPid = Spawn(argv, out[1], err[1]);
    close(out[1]);
    FOut = out[0];
    if (captureStderr) {
        close(err[1]);
        FErr = err[0];
    }
}

TBackgroundProcess::~TBackgroundProcess() { Stop(); }

bool TBackgroundProcess::ReadUntil(int& fd, std::string& buffer,
                                   bool (*done)(const std::string&, const std::string&), const std::string& what,
                                   int timeoutMs)
{
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        if (done(buffer, what)) return true;
        const int64_t left = deadline - NowMs();
        if (left <= 0 || fd < 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char chunk[1024];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            close(fd);
            fd = -1;
            return done(buffer, what);
        }
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

namespace {

bool HasLine(const std::string& text, const std::string& line, bool prefixOnly)
{
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        if (end == std::string::npos) break;
        const size_t length = prefixOnly ? line.size() : end - pos;
        if ((prefixOnly || end - pos == line.size()) && end - pos >= line.size() &&
            text.compare(pos, length, line) == 0)
            return true;
        pos = end + 1;
    }
    return false;
}

}  // namespace

bool TBackgroundProcess::WaitForLine(const std::string& line, int timeoutMs)
{
    return ReadUntil(
        FOut, FOutput, [](const std::string& text, const std::string& l) { return HasLine(text, l, false); }, line,
        timeoutMs);
}

bool TBackgroundProcess::WaitForErrLine(const std::string& prefix, int timeoutMs)
{
    return ReadUntil(
        FErr, FErrOutput, [](const std::string& text, const std::string& p) { return HasLine(text, p, true); },
        prefix, timeoutMs);
}

TProcessResult TBackgroundProcess::Finish(int signal, int timeoutMs)
{
    TProcessResult result;
    if (FPid <= 0) return result;
    if (signal != 0) kill(FPid, signal);
    const int64_t deadline = NowMs() + timeoutMs;
    bool killed = false;
    while (FOut >= 0 || FErr >= 0) {
        const int64_t left = deadline - NowMs();
        if (left <= 0 && !killed) {
            kill(FPid, SIGKILL);
            killed = true;
        }
        pollfd fds[2] = {{FOut, POLLIN, 0}, {FErr, POLLIN, 0}};
        if (poll(fds, 2, left > 0 ? static_cast<int>(left) : 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                (i == 0 ? FOutput : FErrOutput).append(chunk, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                (i == 0 ? FOut : FErr) = -1;
            }
        }
    }
    int status = 0;
    waitpid(FPid, &status, 0);
    FPid = -1;
    result.ExitCode = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Out = FOutput;
    result.Err = FErrOutput;
    return result;
}

void TBackgroundProcess::Stop()
{
    if (FPid > 0) {
        kill(FPid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
            FPid = -1;
        }
    }
    if (FOut >= 0) {
        close(FOut);
        FOut = -1;
    }
    if (FErr >= 0) {
        close(FErr);
        FErr = -1;
    }
}

}  // namespace zevo::test
