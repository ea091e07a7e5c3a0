#include "tests/support/cursor_responder.h"

#include <chrono>

#include "protocol/buffer.h"

namespace zevo::test {

TCursorResponder::TCursorResponder(TCursorModule& module) : FModule(module)
{
    if (FLine.Ok()) FThread = std::thread([this] { Run(); });
}

TCursorResponder::~TCursorResponder()
{
    FStop = true;
    if (FThread.joinable()) FThread.join();
}

// A pty keeps no frame boundaries: requests are cut out by their fixed length and CRC, and a byte
// that starts no valid frame is dropped, as a module resynchronises on line noise.
void TCursorResponder::Run()
{
    constexpr size_t kFrame = 11;
    std::vector<uint8_t> pending;
    uint8_t chunk[512];
    while (!FStop) {
        if (!FLine.WaitReadable(20)) {
            pending.clear();
            continue;
        }
        const long n = FLine.Read(chunk, sizeof chunk);
        if (n <= 0) continue;
        pending.insert(pending.end(), chunk, chunk + n);
        while (pending.size() >= kFrame) {
            if (Crc16(pending.data(), kFrame) != 0) {
                pending.erase(pending.begin());
                continue;
            }
            const std::vector<uint8_t> reply = With([&](TCursorModule& m) { return m.Handle(pending.data()); });
            pending.erase(pending.begin(), pending.begin() + kFrame);
            size_t done = 0;
            while (done < reply.size() && !FStop) {
                const long written = FLine.Write(reply.data() + done, reply.size() - done);
                if (written > 0)
                    done += static_cast<size_t>(written);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
}

}  // namespace zevo::test
