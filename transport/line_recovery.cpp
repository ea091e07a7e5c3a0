#include "transport/line_recovery.h"

#include "platform/port_names.h"

namespace zevo {

void TLineRecovery::Wait(const std::string& port, std::function<bool()> reopen, std::function<void()> back)
{
    Stop();
    FPort = port;
    FReopen = std::move(reopen);
    FBack = std::move(back);
    FLooks = 0;
    FTimer = FTimers->AddTimer(FPollMs, false, [this] { Look(); });
}

void TLineRecovery::Stop()
{
    if (FTimer != 0) FTimers->RemoveTimer(FTimer);
    FTimer = 0;
}

void TLineRecovery::Look()
{
    FTimer = 0;
    ++FLooks;
    const bool present = Present ? Present(FPort) : PortPresent(FPort);
    if (!present || !FReopen || !FReopen()) {
        FTimer = FTimers->AddTimer(FPollMs, false, [this] { Look(); });
        return;
    }
    // The handler may start another wait (a line lost again at once); it gets a clean slate.
    const std::function<void()> back = std::move(FBack);
    FBack = nullptr;
    if (back) back();
}

}  // namespace zevo
