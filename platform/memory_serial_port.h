#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"

namespace zevo {

// An in-memory serial line for the timing and retry rules. Bytes a test injects become readable
// at a chosen tick of a fake clock; WaitReadable moves that clock forward instead of sleeping,
// so a 200 ms time-out costs no real time.
class TMemorySerialPort final : public TSerialPort {
public:
    explicit TMemorySerialPort(TFakeClock* clock = nullptr) : FClock(clock) {}

    bool Open(const std::string& name) override;
    void Close() override { FOpen = false; }
    bool IsOpen() const override { return FOpen; }
    bool Configure(const TSerialLineSettings& settings) override;
    bool Purge(bool input, bool output) override;
    size_t InQueueCount() override;
    size_t OutQueueCount() override { return 0; }
    uint8_t ModemStatus() override { return ModemLines; }
    bool SetRts(bool on) override;
    void Drain() override {}
    void BeginTransmit() override { ++TransmitCount; }
    void EndTransmit() override {}
    long Read(uint8_t* buffer, size_t count) override;
    long Write(const uint8_t* data, size_t count) override;
    bool WaitReadable(uint32_t timeoutMs) override;
    const std::string& LastError() const override { return FError; }
    bool Lost() const override { return FLost; }

    // --- the test's side of the line ---
    // Makes bytes readable delayMs after the current tick.
    void Inject(const std::vector<uint8_t>& bytes, uint32_t delayMs = 0);
    // The line goes away as a pulled adapter's does: the port says "port lost: NAME: cause", every
    // transfer fails, bytes not yet read are gone. Opening the port again brings it back.
    void LoseLine(const std::string& cause = "hung up");
    // Called with every block the master writes; a scripted module answers through Inject.
    std::function<void(const std::vector<uint8_t>& block)> OnWrite;

    std::string OpenedName;
    std::vector<uint8_t> Written;           // every byte written, in order
    std::vector<std::vector<uint8_t>> Writes;  // one entry per Write call
    TSerialLineSettings Settings;
    int ConfigureCount = 0;
    int PurgeInputCount = 0;
    int PurgeOutputCount = 0;
    int TransmitCount = 0;
    bool Rts = false;
    uint8_t ModemLines = 0;
    bool FailOpen = false;            // Open fails with OpenError
    std::string OpenError = "no such port";
    long WriteRoom = -1;              // bytes accepted per Write call; -1 = all
    size_t BytesPurged = 0;           // input bytes thrown away by purges

private:
    struct TChunk {
        uint64_t Due;
        std::vector<uint8_t> Bytes;
    };
    uint64_t Tick() const { return FClock ? FClock->TickMs() : 0; }

    TFakeClock* FClock;
    bool FOpen = false;
    bool FLost = false;
    std::deque<TChunk> FPending;  // in due order
    std::string FError;
};

}  // namespace zevo
