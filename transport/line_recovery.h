#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/timers.h"

namespace zevo {

// Brings a lost serial line back: nothing announces that an adapter was plugged in again or that an
// emulator published its line anew, so the port is looked for every PollMs on the front end's timers
// (the CLI's loop, the window's), and once its device is there it is opened again. Between two looks
// nothing runs. Used by `zevo record --reconnect`, `zevo emulate --reconnect` and the application's
// connection alike.
class TLineRecovery {
public:
    static constexpr uint32_t PollMs = 500;

    explicit TLineRecovery(TTimerService& timers, uint32_t pollMs = PollMs) : FTimers(&timers), FPollMs(pollMs) {}
    ~TLineRecovery() { Stop(); }
    TLineRecovery(const TLineRecovery&) = delete;
    TLineRecovery& operator=(const TLineRecovery&) = delete;

    // Starts waiting for port (a device path or COMn). reopen is tried once the port is present and
    // says whether the line is open again; back is then called once, and the wait ends. A wait
    // already running is replaced.
    void Wait(const std::string& port, std::function<bool()> reopen, std::function<void()> back);
    // Ends the wait without calling back.
    void Stop();
    bool Waiting() const { return FTimer != 0; }
    // How many times the port was looked for in this wait.
    int Looks() const { return FLooks; }

    // Whether the port is there; PortPresent unless a test gives its own.
    std::function<bool(const std::string& port)> Present;

private:
    void Look();

    TTimerService* FTimers;
    uint32_t FPollMs;
    TTimerId FTimer = 0;
    int FLooks = 0;
    std::string FPort;
    std::function<bool()> FReopen;
    std::function<void()> FBack;
};

}  // namespace zevo
