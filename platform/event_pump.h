#pragma once
#include <cstdint>

namespace zevo {

// What a waiting exchange uses so that the front end keeps handling its own events while a module
// is silent: Qt's event loop in the GUI, the small loop in the CLI, whatever a test needs.
class TEventPump {
public:
    virtual ~TEventPump() = default;
    // Handles whatever events are pending; returns promptly, never blocks.
    virtual void ProcessMessages() = 0;
    // Blocks until fd (ignored when negative) is readable or hung up, or timeoutUs has passed,
    // serving the front end's events meanwhile. Nothing wakes it but one of those: a silent line
    // costs no processor time. True when fd is readable (or hung up: the next read tells which).
    // The base serves pending events once, then blocks in the kernel without serving any.
    virtual bool WaitReadable(int fd, uint64_t timeoutUs);
};

// For code that runs without a front end loop.
class TNullPump final : public TEventPump {
public:
    void ProcessMessages() override {}
};

TEventPump& NullPump();

class TClock;

// A pause of ms milliseconds that keeps the front end served. On the system clock it is the pump's
// event-driven wait, timed in microseconds; a test's clock moves only when slept on, so there it
// sleeps in slices of at most 2 ms with the pump served in between.
void PumpPause(TEventPump& pump, TClock& clock, uint32_t ms);
// The same pause until the clock's TickUs reaches endUs; one already over serves pending events once.
void PumpPauseUntil(TEventPump& pump, TClock& clock, uint64_t endUs);
// A pause of quiet line after an attempt that ended on the line at endedUs (the clock's TickUs): it
// counts from then, not from when the thread that waited for the attempt woke (a busy machine's
// scheduler would add its delay to every pause). An end that lies in the future or longer ago than
// the pause gives the whole pause from now.
void PumpPauseAfter(TEventPump& pump, TClock& clock, uint64_t endedUs, uint32_t ms);

// One ppoll() on fd (or a plain sleep when fd is negative) for at most timeoutUs; true when fd is
// readable or hung up. Interrupted by a signal, it returns early with false.
bool PollReadableUs(int fd, uint64_t timeoutUs);

}  // namespace zevo
