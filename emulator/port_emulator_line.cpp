#include "emulator/port_emulator_line.h"

#include <string>

namespace zevo {

TPortEmulatorLine::TPortEmulatorLine(std::unique_ptr<TSerialPort> port, TClock& clock, TTimerService& timers)
    : FAssembler(std::move(port), clock, timers)
{
    FAssembler.OnFrame = [this](const uint8_t* frame, uint16_t length) {
        if (OnFrame) OnFrame(frame, length);
    };
}

bool TPortEmulatorLine::Open(uint16_t portNumber, uint32_t baudRate)
{
    TCommPortDriver& driver = FAssembler.Driver();
    if (driver.PortOpened()) return true;
    // The driver numbers COM1..COM100 itself; the emulator offers up to COM255.
    if (portNumber >= 1 && portNumber <= TCommPortDriver::MaxPortNumber)
        driver.SetPort(portNumber);
    else
        driver.SetPortName("\\\\.\\COM" + std::to_string(portNumber));
    driver.SetBaudRateValue(baudRate);
    return driver.OpenPort();
}

void TPortEmulatorLine::Close() { FAssembler.Driver().ClosePort(); }

bool TPortEmulatorLine::IsOpen() { return FAssembler.Driver().PortOpened(); }

void TPortEmulatorLine::Write(const uint8_t* data, size_t length) { FAssembler.Driver().SendData(data, length); }

void TPortEmulatorLine::CheckSilence() { FAssembler.CheckSilence(); }

}  // namespace zevo
