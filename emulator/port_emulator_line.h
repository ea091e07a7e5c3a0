#pragma once
#include <memory>
#include <string>

#include "emulator/emulator_line.h"
#include "emulator/request_assembler.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/timers.h"
#include "transport/comm_port_driver.h"

namespace zevo {

// The emulator's line on a serial port: the polled driver gathers the bytes, the request assembler
// hands on a whole request at the poll that brings its last byte and anything else after 20 ms of
// silence.
class TPortEmulatorLine final : public TEmulatorLine {
public:
    // Without a port the line opens real serial ports.
    TPortEmulatorLine(std::unique_ptr<TSerialPort> port, TClock& clock, TTimerService& timers);
    ~TPortEmulatorLine() override;

    bool Open(uint16_t portNumber, uint32_t baudRate) override;
    void Close() override;
    bool IsOpen() override;
    void Write(const uint8_t* data, size_t length) override;
    void CheckSilence() override;
    void SetSilenceFramingOnly(bool on) override;

    TCommPortDriver& Driver() { return *FDriver; }
    const std::string& LastError() { return FDriver->LastError(); }

private:
    TRequestAssembler FAssembler;
    std::unique_ptr<TCommPortDriver> FDriver;
};

}  // namespace zevo
