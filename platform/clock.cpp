#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace zevo {

namespace {

class TSystemClock final : public TClock {
public:
    uint64_t TickMs() override
    {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    uint64_t TickUs() override
    {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    }

    TDateTime Now() override
    {
        using namespace std::chrono;
        const auto now = system_clock::now();
        const auto us = duration_cast<microseconds>(now.time_since_epoch()).count();
        const std::time_t secs = static_cast<std::time_t>(us / 1000000);
        std::tm local{};
        localtime_r(&secs, &local);
        // Unix epoch 1970-01-01 is day 25569 of the 1899-12-30 calendar; tm_gmtoff turns UTC into local time.
        const double localSeconds = static_cast<double>(us) / 1e6 + static_cast<double>(local.tm_gmtoff);
        return 25569.0 + localSeconds / 86400.0;
    }

    void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

TClock& SystemClock()
{
    static TSystemClock clock;
    return clock;
}

TDateTime TFakeClock::Now()
{
    return FStartNow + static_cast<double>(FTick - FStartTick) / 86400000.0;
}

}  // namespace zevo
