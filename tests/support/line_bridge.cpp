/*
 * Joins two virtual lines by forwarding whatever arrives on either master to the other. The
 * forwarding runs on a background thread that starts only when Ok() is true.
 */
#include "tests/support/line_bridge.h"

#include <poll.h>

namespace zevo::test {

TLineBridge::TLineBridge()
{
    if (Ok()) FThread = std::thread([this] { Run(); });
}

TLineBridge::~TLineBridge()
{
    FStop = true;
    if (FThread.joinable()) FThread.join();
}

void TLineBridge::Run()
{
    uint8_t buffer[1024];
    while (!FStop) {
        pollfd fds[2] = {{FA.MasterFd(), POLLIN, 0}, {FB.MasterFd(), POLLIN, 0}};
        // The 20 ms poll timeout lets the loop notice FStop.
        if (poll(fds, 2, 20) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            TVirtualLine& from = i == 0 ? FA : FB;
            TVirtualLine& to = i == 0 ? FB : FA;
            const long n = from.Read(buffer, sizeof buffer);
            long done = 0;
            while (n > 0 && done < n && !FStop) {
                const long w = to.Write(buffer + done, static_cast<size_t>(n - done));
                // A refused write waits 1 ms and retries until the chunk is forwarded or the
                // bridge stops.
                if (w > 0) done += w;
                else poll(nullptr, 0, 1);
            }
        }
    }
}

}  // namespace zevo::test
