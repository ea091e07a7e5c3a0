#include "tests/support/line_responder.h"

#include <chrono>
#include <vector>

#include "protocol/buffer.h"

namespace zevo::test {

TLineResponder::TLineResponder(TModuleBus& bus) : FBus(bus)
{
    if (FLine.Ok()) FThread = std::thread([this] { Run(); });
}

TLineResponder::~TLineResponder()
{
    FStop = true;
    if (FThread.joinable()) FThread.join();
}

void TLineResponder::Run()
{
    std::vector<uint8_t> pending;
    uint8_t chunk[512];
    while (!FStop) {
        if (!FLine.WaitReadable(20)) {
            // Silence ends whatever partial request was on the line.
            pending.clear();
            continue;
        }
        const long n = FLine.Read(chunk, sizeof chunk);
        if (n <= 0) continue;
        pending.insert(pending.end(), chunk, chunk + n);
        for (;;) {
            const size_t length = FBus.FrameLength(pending.data(), pending.size());
            if (length == 0) break;
            if (Crc16(pending.data(), length) != 0) {
                // Not the start of a request: resynchronise one byte further, as a module does.
                pending.erase(pending.begin());
                continue;
            }
            const std::vector<uint8_t> reply = FBus.Answer(pending.data(), length, FLine.MasterSideBaud());
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(length));
            size_t done = 0;
            while (done < reply.size() && !FStop) {
                const long w = FLine.Write(reply.data() + done, reply.size() - done);
                if (w > 0)
                    done += static_cast<size_t>(w);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
}

}  // namespace zevo::test
