#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/timers.h"
#include "transport/modbus_link.h"
#include "transport/serial_port_component.h"

namespace zevo {

// Rates of the answering side's port. Not the bus's set: this one ends at 128000 and 256000,
// rates a PC UART offers, while the bus follows what the modules can be set to.
enum class TCommBaudRate : uint8_t {
    brCustom, br110, br300, br600, br1200, br2400, br4800, br9600, br14400, br19200, br38400,
    br56000, br57600, br115200, br128000, br256000
};
constexpr int CommBaudRateCount = 16;

// Bits per second of a rate value; 0 for brCustom.
uint32_t CommBaudRateToValue(TCommBaudRate rate);

// A serial port for the side where the tool itself answers (virtual devices, Modbus map tools):
// bytes are noticed as they arrive by a periodic poll on the front end's thread and handed to
// OnReceiveData in chunks. A synchronous ReadData is there too, for request/reply use as a Modbus
// link; the poll stands aside while it runs so that it does not take the bytes ReadData waits for.
//
// The line settings, their defaults and the open/purge/queue operations are the RS bus's own
// (TSerialPortComponent).
class TCommPortDriver final : public TSerialPortComponent, public TModbusLink {
public:
    static constexpr int MaxPortNumber = 100;
    using TReceiveDataEvent = std::function<void(TCommPortDriver* sender, const uint8_t* data, uint32_t size)>;

    // Without a port the driver opens real serial ports; tests pass an in-memory line.
    TCommPortDriver(std::unique_ptr<TSerialPort> port, TClock& clock, TTimerService& timers);
    ~TCommPortDriver() override;

    TCommBaudRate BaudRate() const { return FBaudRate; }
    void SetBaudRate(TCommBaudRate rate);
    // Selects brCustom.
    void SetBaudRateValue(uint32_t value);

    // Poll period in ms, at least 5.
    uint16_t PollingDelay() const { return FPollingDelay; }
    void SetPollingDelay(uint16_t ms);
    // When set, writing stops as soon as no modem status line is active.
    bool CheckLineStatus() const { return FCheckLineStatus; }
    void SetCheckLineStatus(bool value) { FCheckLineStatus = value; }

    // Every chunk the poll reads. Bytes read while nothing is assigned are dropped.
    TReceiveDataEvent OnReceiveData;
    // The poll found the line lost (LastError names the loss); told once per opening. The port stays
    // open and polls nothing more until it is closed and opened again.
    std::function<void(TCommPortDriver* sender)> OnLineLost;

    bool OpenPort();
    void ClosePort();
    // WriteBlock with OutputTimeout.
    size_t SendData(const uint8_t* data, size_t count) override;
    // Reads until count bytes came or the line stayed silent for more than InputTimeout.
    // Blocks the calling thread; the poll is paused meanwhile.
    size_t ReadData(uint8_t* buffer, size_t count) override;

protected:
    void InBufSizeChanged() override { FReceiveBuffer.assign(InBufSize(), 0); }

private:
    void StartPolling();
    void StopPolling();
    void Poll();

    TTimerService* FTimers;
    TCommBaudRate FBaudRate = TCommBaudRate::br9600;
    uint16_t FPollingDelay = 50;
    // Sized to InBufSize, which cannot change while the port is open: the poll never allocates.
    std::vector<uint8_t> FReceiveBuffer;
    TTimerId FTimer = 0;
    bool FPolling = false;
    // Above 0 while a synchronous read runs.
    int32_t FPause = 0;
    bool FLostTold = false;
};

// Names "COMn" of the ports first..last that open through the driver. The driver is closed first
// (an open driver ignores SetPort and would answer for every number) and is left closed, its Port
// at the last number tried.
std::vector<std::string> ProbeCommPorts(TCommPortDriver& driver, int first = 1,
                                        int last = TCommPortDriver::MaxPortNumber);

}  // namespace zevo
