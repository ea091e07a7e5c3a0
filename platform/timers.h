#pragma once
#include <cstdint>
#include <functional>

namespace zevo {

using TTimerId = uint32_t;

// Periodic or one-shot callbacks on the front end's thread (QTimer in the GUI, the CLI loop,
// a manual clock in tests). A callback may add or remove timers, itself included.
class TTimerService {
public:
    virtual ~TTimerService() = default;
    virtual TTimerId AddTimer(uint32_t intervalMs, bool periodic, std::function<void()> callback) = 0;
    virtual void RemoveTimer(TTimerId id) = 0;
};

}  // namespace zevo
