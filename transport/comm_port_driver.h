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
#include "protocol/modbus_space.h"
#include "transport/power_rs_bus.h"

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
// The line settings, their defaults and the open/purge/queue operations mirror the RS bus; both
// reach the line through the same TSerialPort.
class TCommPortDriver final : public TModbusLink {
public:
    static constexpr int MaxPortNumber = 100;
    using TReceiveDataEvent = std::function<void(TCommPortDriver* sender, const uint8_t* data, uint32_t size)>;

    // Without a port the driver opens real serial ports; tests pass an in-memory line.
    TCommPortDriver(std::unique_ptr<TSerialPort> port, TClock& clock, TTimerService& timers);
    TCommPortDriver(const TCommPortDriver&) = delete;
    TCommPortDriver& operator=(const TCommPortDriver&) = delete;
    ~TCommPortDriver() override;

    // --- port identity (ignored while open) ---
    // 0 = custom (PortName as set), 1..100 = COMn.
    int Port() const { return FPort; }
    void SetPort(int number);
    const std::string& PortName() const { return FPortName; }
    void SetPortName(const std::string& name);

    // --- line settings (take effect at once when open) ---
    TCommBaudRate BaudRate() const { return FBaudRate; }
    void SetBaudRate(TCommBaudRate rate);
    uint32_t BaudRateValue() const { return FBaudRateValue; }
    void SetBaudRateValue(uint32_t value);
    TDataBits DataBits() const { return FDataBits; }
    void SetDataBits(TDataBits value);
    TStopBits StopBits() const { return FStopBits; }
    void SetStopBits(TStopBits value);
    TParity Parity() const { return FParity; }
    void SetParity(TParity value);
    THwFlowControl HwFlow() const { return FHwFlow; }
    void SetHwFlow(THwFlowControl value);
    TSwFlowControl SwFlow() const { return FSwFlow; }
    void SetSwFlow(TSwFlowControl value);
    bool EnableDTROnOpen() const { return FEnableDTROnOpen; }
    void SetEnableDTROnOpen(bool value) { FEnableDTROnOpen = value; }

    // --- buffers and timing ---
    // Clamped to 128..8192; ignored while open.
    uint32_t InBufSize() const { return FInBufSize; }
    void SetInBufSize(uint32_t value);
    uint32_t OutBufSize() const { return FOutBufSize; }
    void SetOutBufSize(uint32_t value);
    // Poll period in ms, at least 5.
    uint16_t PollingDelay() const { return FPollingDelay; }
    void SetPollingDelay(uint16_t ms);
    uint16_t OutputTimeout() const { return FOutputTimeout; }
    void SetOutputTimeout(uint16_t ms) { FOutputTimeout = ms; }
    uint32_t InputTimeout() const { return FInputTimeout; }
    void SetInputTimeout(uint32_t ms) { FInputTimeout = ms; }
    // When set, writing stops as soon as no modem status line is active.
    bool CheckLineStatus() const { return FCheckLineStatus; }
    void SetCheckLineStatus(bool value) { FCheckLineStatus = value; }

    // Every chunk the poll reads. Bytes read while nothing is assigned are dropped.
    TReceiveDataEvent OnReceiveData;

    // --- operations ---
    bool OpenPort();
    void ClosePort();
    bool PortOpened() const;
    bool ApplySettings();
    bool Purge(bool input, bool output);
    // Bytes waiting to be read; 65535 when closed.
    uint32_t InQueueCount();
    // OutBufSize minus the bytes still waiting to go out; -1 when closed.
    int16_t OutQueueFree();
    // Modem status lines as msCTS | msDSR | msRING | msRLSD; empty when closed.
    uint8_t LineStatus();
    // Writes until done, or until nothing could be written for more than timeoutMs.
    size_t WriteBlock(const uint8_t* data, size_t count, uint32_t timeoutMs);
    // WriteBlock with OutputTimeout.
    size_t SendData(const uint8_t* data, size_t count) override;
    // Reads until count bytes came or the line stayed silent for more than InputTimeout.
    // Blocks the calling thread; the poll is paused meanwhile.
    size_t ReadData(uint8_t* buffer, size_t count) override;

    // Why the last OpenPort or ApplySettings failed, naming the cause.
    const std::string& LastError() const { return FLastError; }
    TSerialPort& SerialPort() { return *FSerial; }

private:
    TSerialLineSettings LineSettings() const;
    void SettingChanged();
    void StartPolling();
    void StopPolling();
    void Poll();

    std::unique_ptr<TSerialPort> FSerial;
    TClock* FClock;
    TTimerService* FTimers;

    int FPort = 2;
    std::string FPortName = "\\\\.\\COM2";
    TCommBaudRate FBaudRate = TCommBaudRate::br9600;
    uint32_t FBaudRateValue = 9600;
    TDataBits FDataBits = TDataBits::db8BITS;
    TStopBits FStopBits = TStopBits::sb1BITS;
    TParity FParity = TParity::ptNONE;
    THwFlowControl FHwFlow = THwFlowControl::hfNONERTSON;
    TSwFlowControl FSwFlow = TSwFlowControl::sfNONE;
    bool FEnableDTROnOpen = true;
    uint32_t FInBufSize = 2048;
    uint32_t FOutBufSize = 2048;
    uint16_t FPollingDelay = 50;
    uint16_t FOutputTimeout = 500;
    uint32_t FInputTimeout = 200;
    bool FCheckLineStatus = false;

    // Sized to InBufSize, which cannot change while the port is open: the poll never allocates.
    std::vector<uint8_t> FReceiveBuffer;
    TTimerId FTimer = 0;
    bool FPolling = false;
    // Above 0 while a synchronous read runs.
    int32_t FPause = 0;
    std::string FLastError;
};

// Names "COMn" of the ports first..last that open through the driver. The driver is closed first
// (an open driver ignores SetPort and would answer for every number) and is left closed, its Port
// at the last number tried.
std::vector<std::string> ProbeCommPorts(TCommPortDriver& driver, int first = 1,
                                        int last = TCommPortDriver::MaxPortNumber);

}  // namespace zevo
