#pragma once
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace zevo::cli {

// SIGINT and SIGTERM arrive as a readable descriptor that the command's loop watches, so whatever
// ends the command (closing a line, writing the last rounds) runs on the loop's own thread and not
// in a signal handler. Construct it before any thread starts, so the threads inherit the mask and
// the signals wait for the descriptor.
class TStopSignals {
public:
    TStopSignals()
    {
        sigemptyset(&FMask);
        sigaddset(&FMask, SIGINT);
        sigaddset(&FMask, SIGTERM);
        if (pthread_sigmask(SIG_BLOCK, &FMask, &FOld) != 0) return;
        FFd = signalfd(-1, &FMask, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    ~TStopSignals()
    {
        if (FFd >= 0) close(FFd);
        pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
    }
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    int Fd() const { return FFd; }
    // True when a stop signal came since the last look (all of them are taken).
    bool Take() const
    {
        signalfd_siginfo info;
        bool taken = false;
        while (read(FFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) taken = true;
        return taken;
    }
    void Drain() const
    {
        signalfd_siginfo info;
        while (read(FFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
    }

private:
    sigset_t FMask{};
    sigset_t FOld{};
    int FFd = -1;
};

}  // namespace zevo::cli
