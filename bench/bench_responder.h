#pragma once
// A module stand-in for the benchmarks: answers on the master side of a virtual line from a thread of
// its own, as fast as a pty lets it. It never allocates after construction and does no bookkeeping, so
// whatever a benchmark measures on the calling side is the master's cost, not the responder's.
//
// It answers every address (the benchmark is alone on its line), the way a module does:
//   Tarkal:  11-byte frame in, 11-byte frame out; a read gets Value, a write is echoed.
//   Modbus:  function 3 on two registers -> addr 3 4 d0 d1 d2 d3 crcLo crcHi (Value, high byte first);
//            function 16 -> addr 16 regHi regLo 0 2 crcLo crcHi.
#include <poll.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/virtual_line.h"
#include "protocol/buffer.h"

namespace zevo::bench {

class TBenchResponder {
public:
    enum class TMode : uint8_t { Tarkal, Modbus };

    explicit TBenchResponder(int32_t value) : FValue(value)
    {
        if (FLine.Ok()) FThread = std::thread([this] { Run(); });
    }
    ~TBenchResponder()
    {
        FStop = true;
        if (FThread.joinable()) FThread.join();
    }
    TBenchResponder(const TBenchResponder&) = delete;
    TBenchResponder& operator=(const TBenchResponder&) = delete;

    bool Ok() const { return FLine.Ok(); }
    const std::string& LastError() const { return FLine.LastError(); }
    const std::string& PortPath() const { return FLine.SlavePath(); }
    // Switch only between runs, while the line is quiet.
    void SetMode(TMode mode) { FMode = mode; }
    uint64_t Answered() const { return FAnswered.load(std::memory_order_relaxed); }

private:
    // Length of the request at the front of FPending, 0 while too few bytes are there to tell.
    size_t RequestLength() const
    {
        if (FMode.load(std::memory_order_relaxed) == TMode::Tarkal) return TBuffer::FrameSize;
        if (FHave < 2) return 0;
        if (FPending[1] != 16) return 8;
        // addr 16 regHi regLo countHi countLo byteCount data... crcLo crcHi
        return FHave < 7 ? 0 : 9u + FPending[6];
    }

    // Builds the reply to a complete, CRC-checked request in FReply; returns its length.
    size_t BuildReply()
    {
        const auto value = static_cast<uint32_t>(FValue);
        if (FMode.load(std::memory_order_relaxed) == TMode::Tarkal) {
            TBuffer frame;
            std::memcpy(frame.Frame, FPending, TBuffer::FrameSize);
            if (frame.GetOperation() == 0) frame.SetValue(FValue);
            frame.SetChecksum(Crc16(frame.Frame, 9));
            std::memcpy(FReply, frame.Frame, TBuffer::FrameSize);
            return TBuffer::FrameSize;
        }
        if (FPending[1] == 3) {
            FReply[0] = FPending[0];
            FReply[1] = 3;
            FReply[2] = 4;
            FReply[3] = static_cast<uint8_t>(value >> 24);
            FReply[4] = static_cast<uint8_t>(value >> 16);
            FReply[5] = static_cast<uint8_t>(value >> 8);
            FReply[6] = static_cast<uint8_t>(value);
            PutCrc16(FReply, 7);
            return 9;
        }
        std::memcpy(FReply, FPending, 6);
        PutCrc16(FReply, 6);
        return 8;
    }

    void Send(size_t count)
    {
        size_t done = 0;
        while (done < count && !FStop) {
            const long n = FLine.Write(FReply + done, count - done);
            if (n > 0)
                done += static_cast<size_t>(n);
            else if (n < 0)
                return;
        }
    }

    void Run()
    {
        while (!FStop) {
            pollfd entry{FLine.MasterFd(), POLLIN, 0};
            if (poll(&entry, 1, 20) <= 0) {
                // A pause ends whatever partial request was on the line, as on a real bus.
                FHave = 0;
                continue;
            }
            const long n = FLine.Read(FPending + FHave, sizeof FPending - FHave);
            if (n <= 0) continue;
            FHave += static_cast<size_t>(n);
            for (;;) {
                const size_t length = RequestLength();
                if (length == 0 || FHave < length) break;
                // A byte that starts no valid frame is dropped; the next one may start one.
                const size_t used = Crc16(FPending, length) == 0 ? length : 1;
                if (used == length) {
                    Send(BuildReply());
                    FAnswered.fetch_add(1, std::memory_order_relaxed);
                }
                std::memmove(FPending, FPending + used, FHave - used);
                FHave -= used;
            }
            if (FHave == sizeof FPending) FHave = 0;
        }
    }

    TVirtualLine FLine;
    const int32_t FValue;
    std::atomic<TMode> FMode{TMode::Modbus};
    std::atomic<bool> FStop{false};
    std::atomic<uint64_t> FAnswered{0};
    uint8_t FPending[512] = {};
    size_t FHave = 0;
    uint8_t FReply[64] = {};
    std::thread FThread;
};

}  // namespace zevo::bench
