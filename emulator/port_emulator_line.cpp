#include "emulator/port_emulator_line.h"

#include <string>

namespace zevo {

TPortEmulatorLine::TPortEmulatorLine(std::unique_ptr<TSerialPort> port, TClock& clock, TTimerService& timers)
    : FAssembler(clock), FDriver(std::make_unique<TCommPortDriver>(std::move(port), clock, timers))
{
    // A request on a line that waits for its answerer should be read back quickly; the frame's own
    // end is found by its length or by silence, not by this time-out.
    FDriver->SetInputTimeout(10);
    FDriver->OnReceiveData = [this](TCommPortDriver*, const uint8_t* data, uint32_t size) {
        // The poll reads all that waits: a run that is one whole request is complete now.
        FAssembler.Append(data, size);
        FAssembler.TakeComplete();
    };
    FAssembler.OnFrame = [this](const uint8_t* frame, size_t length) {
        if (OnFrame) OnFrame(frame, length);
    };
}

TPortEmulatorLine::~TPortEmulatorLine()
{
    // Closing polls nothing more, but the handler must not outlive the assembler it fills.
    FDriver->OnReceiveData = nullptr;
    FDriver->ClosePort();
}

bool TPortEmulatorLine::Open(uint16_t portNumber, uint32_t baudRate)
{
    if (FDriver->PortOpened()) return true;
    // The driver numbers COM1..COM100 itself; the emulator offers up to COM255.
    if (portNumber >= 1 && portNumber <= TCommPortDriver::MaxPortNumber)
        FDriver->SetPort(portNumber);
    else
        FDriver->SetPortName("\\\\.\\COM" + std::to_string(portNumber));
    FDriver->SetBaudRateValue(baudRate);
    return FDriver->OpenPort();
}

void TPortEmulatorLine::Close()
{
    FDriver->ClosePort();
    FAssembler.Clear();
}

bool TPortEmulatorLine::IsOpen() { return FDriver->PortOpened(); }

void TPortEmulatorLine::Write(const uint8_t* data, size_t length) { FDriver->SendData(data, length); }

void TPortEmulatorLine::CheckSilence() { FAssembler.CheckSilence(); }

void TPortEmulatorLine::SetSilenceFramingOnly(bool on)
{
    TEmulatorLine::SetSilenceFramingOnly(on);
    FAssembler.SilenceFramingOnly = on;
}

}  // namespace zevo
