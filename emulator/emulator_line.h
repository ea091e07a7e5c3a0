#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zevo {

// The emulator's serial line as the virtual device manager needs it: open by port number and rate,
// write a reply, and hand over each frame: a whole request as soon as its last byte is in, anything
// else once the line has been quiet for 20 ms (checked every 10 ms). A serial port with the request
// assembler implements it; tests use a fake.
class TEmulatorLine {
public:
    using TFrameEvent = std::function<void(const uint8_t* data, size_t length)>;
    using TRateFilter = std::function<bool(uint32_t baudRate)>;

    virtual ~TEmulatorLine() = default;

    // portNumber 1..255 names "COMn"; baudRate in bit/s.
    virtual bool Open(uint16_t portNumber, uint32_t baudRate) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    virtual void Write(const uint8_t* data, size_t length) = 0;
    // Called every 10 ms while open: delivers a frame ended by silence through OnFrame.
    virtual void CheckSilence() = 0;
    // The rate the frame being delivered came at, during OnFrame; 0: the line's own rate (a serial
    // port hears only that one).
    virtual uint32_t FrameBaudRate() const { return 0; }
    // Only silence ends a frame (how the line worked before it knew requests by their length).
    virtual void SetSilenceFramingOnly(bool on) { FSilenceFramingOnly = on; }
    bool SilenceFramingOnly() const { return FSilenceFramingOnly; }

    TFrameEvent OnFrame;
    // The rates somebody on the line listens at, where the line can tell a sender's rate (a virtual
    // line); unset: only the rate the line was opened at.
    TRateFilter ListensAt;

protected:
    bool FSilenceFramingOnly = false;
};

}  // namespace zevo
