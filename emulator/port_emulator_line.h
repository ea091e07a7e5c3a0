#pragma once
#include <memory>

#include "emulator/emulator_line.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/timers.h"
#include "transport/port_frame_of_data.h"

namespace zevo {

// The emulator's line on a serial port: the polled driver gathers the bytes, the frame assembler
// cuts them into frames by 20 ms of silence.
class TPortEmulatorLine final : public TEmulatorLine {
public:
    // Without a port the line opens real serial ports.
    TPortEmulatorLine(std::unique_ptr<TSerialPort> port, TClock& clock, TTimerService& timers);

    bool Open(uint16_t portNumber, uint32_t baudRate) override;
    void Close() override;
    bool IsOpen() override;
    void Write(const uint8_t* data, size_t length) override;
    void CheckSilence() override;

    TPortFrameOfData& Assembler() { return FAssembler; }
    const std::string& LastError() { return FAssembler.Driver().LastError(); }

private:
    TPortFrameOfData FAssembler;
};

}  // namespace zevo
