#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zevo {

// The emulator's serial line as the virtual device manager needs it: open by port number and rate,
// write a reply, and every 10 ms hand over the bytes gathered so far as one frame once the line has
// been quiet for 20 ms. A serial port with a silence-framing assembler implements it; tests use a fake.
class TEmulatorLine {
public:
    using TFrameEvent = std::function<void(const uint8_t* data, size_t length)>;

    virtual ~TEmulatorLine() = default;

    // portNumber 1..255 names "COMn"; baudRate in bit/s.
    virtual bool Open(uint16_t portNumber, uint32_t baudRate) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    virtual void Write(const uint8_t* data, size_t length) = 0;
    // Called every 10 ms while open: delivers a completed frame through OnFrame.
    virtual void CheckSilence() = 0;

    TFrameEvent OnFrame;
};

}  // namespace zevo
