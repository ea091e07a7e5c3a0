#include "platform/memory_serial_port.h"

#include <algorithm>
#include <cstring>

namespace zevo {

bool TMemorySerialPort::Open(const std::string& name)
{
    if (FailOpen) {
        FError = OpenError;
        return false;
    }
    OpenedName = name;
    FOpen = true;
    FLost = false;
    FError.clear();
    return true;
}

void TMemorySerialPort::LoseLine(const std::string& cause)
{
    FLost = true;
    FPending.clear();
    FError = "port lost: " + OpenedName + ": " + cause;
}

bool TMemorySerialPort::Configure(const TSerialLineSettings& settings)
{
    if (!FOpen || FLost) return false;
    Settings = settings;
    ++ConfigureCount;
    return true;
}

bool TMemorySerialPort::Purge(bool input, bool output)
{
    if (!FOpen || FLost) return false;
    if (input) {
        ++PurgeInputCount;
        const uint64_t now = Tick();
        while (!FPending.empty() && FPending.front().Due <= now) {
            BytesPurged += FPending.front().Bytes.size();
            FPending.pop_front();
        }
    }
    if (output) ++PurgeOutputCount;
    return true;
}

size_t TMemorySerialPort::InQueueCount()
{
    const uint64_t now = Tick();
    size_t n = 0;
    for (const TChunk& c : FPending) {
        if (c.Due > now) break;
        n += c.Bytes.size();
    }
    return n;
}

bool TMemorySerialPort::SetRts(bool on)
{
    Rts = on;
    return true;
}

long TMemorySerialPort::Read(uint8_t* buffer, size_t count)
{
    if (!FOpen || FLost) return -1;
    const uint64_t now = Tick();
    size_t done = 0;
    while (done < count && !FPending.empty() && FPending.front().Due <= now) {
        TChunk& c = FPending.front();
        const size_t n = std::min(count - done, c.Bytes.size());
        std::memcpy(buffer + done, c.Bytes.data(), n);
        c.Bytes.erase(c.Bytes.begin(), c.Bytes.begin() + static_cast<long>(n));
        done += n;
        if (c.Bytes.empty()) FPending.pop_front();
    }
    return static_cast<long>(done);
}

long TMemorySerialPort::Write(const uint8_t* data, size_t count)
{
    if (!FOpen || FLost) return -1;
    size_t n = count;
    if (WriteRoom >= 0) n = std::min(n, static_cast<size_t>(WriteRoom));
    if (n == 0) return 0;
    std::vector<uint8_t> block(data, data + n);
    Written.insert(Written.end(), block.begin(), block.end());
    Writes.push_back(block);
    if (OnWrite) OnWrite(block);
    return static_cast<long>(n);
}

bool TMemorySerialPort::WaitReadable(uint32_t timeoutMs)
{
    if (FLost) {
        // A dead line is never readable; the wait takes its time, as on a real port.
        if (FClock) FClock->Advance(timeoutMs);
        return false;
    }
    if (InQueueCount() > 0) return true;
    if (!FClock) return false;
    const uint64_t now = FClock->TickMs();
    uint64_t step = timeoutMs;
    if (!FPending.empty() && FPending.front().Due > now) step = std::min<uint64_t>(step, FPending.front().Due - now);
    FClock->Advance(step);
    return InQueueCount() > 0;
}

void TMemorySerialPort::Inject(const std::vector<uint8_t>& bytes, uint32_t delayMs)
{
    if (bytes.empty()) return;
    const uint64_t due = Tick() + delayMs;
    auto it = std::upper_bound(FPending.begin(), FPending.end(), due,
                               [](uint64_t d, const TChunk& c) { return d < c.Due; });
    FPending.insert(it, TChunk{due, bytes});
}

}  // namespace zevo
