#include "tests/support/scripted_responder.h"

#include <chrono>

#include "protocol/buffer.h"

namespace zevo::test {

TScriptedResponder::TScriptedResponder(TScriptedModule& module, bool modbus, const std::string& publishPath)
    : FModule(module), FModbus(modbus)
{
    if (!FLine.Ok()) return;
    if (!publishPath.empty() && !FLine.Publish(publishPath)) return;
    FThread = std::thread([this] { Run(); });
}

TScriptedResponder::~TScriptedResponder()
{
    FStop = true;
    if (FThread.joinable()) FThread.join();
}

std::string TScriptedResponder::PortPath() const
{
    return FLine.PublishedPath().empty() ? FLine.SlavePath() : FLine.PublishedPath();
}

void TScriptedResponder::Inject(const std::vector<uint8_t>& bytes) { FLine.Write(bytes.data(), bytes.size()); }

// Cuts one request off the front of pending and answers it. Returns bytes consumed (0: need more).
// A pty keeps no frame boundaries, so requests are found by length and CRC; a byte that starts
// no valid frame is dropped, as a module resynchronises on line noise.
size_t TScriptedResponder::TryFrame(std::vector<uint8_t>& pending)
{
    size_t length = 0;
    if (!FModbus) {
        length = 11;
    } else {
        if (pending.size() < 2) return 0;
        if (pending[1] == 16) {
            if (pending.size() < 7) return 0;
            length = 9u + pending[6];
        } else {
            length = 8;
        }
    }
    if (pending.size() < length) return 0;
    if (Crc16(pending.data(), length) != 0) return 1;
    const std::vector<uint8_t> reply =
        FModbus ? FModule.HandleModbus(pending.data(), length) : FModule.HandleTarkal(pending.data());
    if (!reply.empty()) {
        if (FDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(FDelayMs.load()));
        size_t done = 0;
        while (done < reply.size() && !FStop) {
            const long n = FLine.Write(reply.data() + done, reply.size() - done);
            if (n > 0) done += static_cast<size_t>(n);
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return length;
}

void TScriptedResponder::Run()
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
            const size_t used = TryFrame(pending);
            if (used == 0) break;
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(used));
        }
    }
}

}  // namespace zevo::test
