#pragma once
// `zevo` as a child of a benchmark: started with its standard output on a pipe, stopped with
// SIGTERM when this goes, or run to its end with what it printed.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zevo::bench {

class TChild {
public:
    explicit TChild(std::vector<std::string> args)
    {
        int out[2];
        if (pipe(out) != 0) return;
        FPid = fork();
        if (FPid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        FOut = out[0];
    }
    ~TChild()
    {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
        if (FOut >= 0) close(FOut);
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    // Waits until a whole line of the output holds the text.
    bool WaitFor(const std::string& text, int timeoutMs = 10000)
    {
        for (int waited = 0; waited < timeoutMs && FOut >= 0; waited += 50) {
            const size_t found = FText.find(text);
            if (found != std::string::npos && FText.find('\n', found) != std::string::npos) return true;
            pollfd p{FOut, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            if (!ReadSome()) return false;
        }
        return false;
    }

    // Reads the output to its end and returns the exit code (-1 when it did not exit normally).
    int Finish()
    {
        while (FOut >= 0 && ReadSome()) {
        }
        int status = 0;
        if (FPid <= 0 || waitpid(FPid, &status, 0) != FPid) return -1;
        FPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& Output() const { return FText; }

private:
    bool ReadSome()
    {
        char buf[512];
        const ssize_t n = read(FOut, buf, sizeof buf);
        if (n <= 0) return false;
        FText.append(buf, static_cast<size_t>(n));
        return true;
    }

    pid_t FPid = -1;
    int FOut = -1;
    std::string FText;
};

}  // namespace zevo::bench
