#pragma once
#include <cstdint>

namespace zevo {

// Days since 1899-12-30, fraction = time of day. The one date-time format of the system.
using TDateTime = double;

// The time source of everything that waits or stamps. Production code uses SystemClock();
// tests hand a TFakeClock to the object under test so that every time-out rule can be run
// without sleeping.
class TClock {
public:
    virtual ~TClock() = default;
    // Monotonic millisecond tick (never jumps with the wall clock).
    virtual uint64_t TickMs() = 0;
    // The same clock in microseconds, for waits that must end close to their limit.
    virtual uint64_t TickUs() { return TickMs() * 1000; }
    // Local wall-clock date-time.
    virtual TDateTime Now() = 0;
    // Blocks the calling thread for at least ms milliseconds.
    virtual void SleepMs(uint32_t ms) = 0;
};

TClock& SystemClock();

// A clock that moves only when told to. SleepMs advances it instead of blocking.
class TFakeClock final : public TClock {
public:
    explicit TFakeClock(uint64_t startTick = 1000, TDateTime startNow = 46000.5)
        : FTick(startTick), FStartTick(startTick), FStartNow(startNow) {}
    uint64_t TickMs() override { return FTick; }
    TDateTime Now() override;
    void SleepMs(uint32_t ms) override { Advance(ms); }
    void Advance(uint64_t ms) { FTick += ms; }

private:
    uint64_t FTick;
    uint64_t FStartTick;
    TDateTime FStartNow;
};

}  // namespace zevo
