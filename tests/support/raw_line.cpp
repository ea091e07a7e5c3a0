#include "tests/support/raw_line.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace zevo::test {

namespace {

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool TRawLine::Open(const std::string& path, uint32_t baud)
{
    TSerialLineSettings settings;
    settings.BaudRate = baud;
    settings.Flow = TSerialFlow::None;
    return FPort.Open(path) && FPort.Configure(settings);
}

bool TRawLine::Send(const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    const int64_t deadline = NowMs() + 2000;
    while (done < bytes.size() && NowMs() < deadline) {
        const long n = FPort.Write(bytes.data() + done, bytes.size() - done);
        if (n < 0) return false;
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        done += static_cast<size_t>(n);
    }
    return done == bytes.size();
}

std::vector<uint8_t> TRawLine::Collect(size_t count, int timeoutMs)
{
    std::vector<uint8_t> bytes;
    const int64_t deadline = NowMs() + timeoutMs;
    while (bytes.size() < count) {
        const int64_t left = deadline - NowMs();
        if (left <= 0 || !FPort.WaitReadable(static_cast<uint32_t>(left))) break;
        uint8_t chunk[256];
        const long n = FPort.Read(chunk, std::min(sizeof chunk, count - bytes.size()));
        if (n < 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

std::vector<uint8_t> TRawLine::Ask(const std::vector<uint8_t>& request, size_t count, int timeoutMs)
{
    FPort.Purge(true, false);
    if (!Send(request)) return {};
    return Collect(count, timeoutMs);
}

}  // namespace zevo::test
