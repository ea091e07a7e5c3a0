#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/timers.h"
#include "transport/comm_port_driver.h"

namespace zevo {

// Cuts the bytes its driver polls off the line into frames by silence, the way Modbus RTU
// delimits them: a frame is every run of bytes followed by more than SilenceLimitMs of quiet.
// Long runs are cut into pieces of FrameCapacity bytes, so the assembler never overflows.
// The owner calls CheckSilence from a timer of its own (every 10 ms); silence is only seen
// at the resolution of that timer and of the driver's poll.
class TPortFrameOfData {
public:
    static constexpr size_t FrameCapacity = 1024;
    static constexpr uint16_t SilenceLimitMs = 20;
    using TFrameEvent = std::function<void(const uint8_t* frame, uint16_t length)>;

    // Creates and owns the driver (InputTimeout 10 ms) with its OnReceiveData on Append.
    // Without a port the driver opens real serial ports.
    TPortFrameOfData(std::unique_ptr<TSerialPort> port, TClock& clock, TTimerService& timers);
    TPortFrameOfData(const TPortFrameOfData&) = delete;
    TPortFrameOfData& operator=(const TPortFrameOfData&) = delete;
    ~TPortFrameOfData();

    TCommPortDriver& Driver() { return *FDriver; }
    // Bytes gathered towards the next frame.
    uint16_t Length() const { return FLength; }

    // Every completed frame. The bytes are valid only during the call.
    TFrameEvent OnFrame;

    // The driver's OnReceiveData.
    void Append(TCommPortDriver* sender, const uint8_t* data, uint32_t size);
    // Hands the gathered bytes on as one frame and starts the next. Nothing gathered, no frame.
    void Flush();
    // Flushes when bytes are gathered and more than the silence limit has passed since the last chunk.
    void CheckSilence();

private:
    TClock* FClock;
    uint16_t FSilenceLimit = SilenceLimitMs;
    // Monotonic tick of the last chunk, not the wall clock: a clock set back (daylight saving,
    // a time sync) would otherwise hold a gathered frame back for as long as it was set back.
    uint64_t FLastChunk;
    // Three zeroed bytes past the frame, so a reader that looks a little past a full frame
    // (a CRC's width) reads zeros and never foreign memory.
    uint8_t FFrame[FrameCapacity + 3] = {};
    uint16_t FLength = 0;
    std::unique_ptr<TCommPortDriver> FDriver;
};

}  // namespace zevo
