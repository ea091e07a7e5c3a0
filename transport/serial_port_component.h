#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "transport/reply_rule.h"

namespace zevo {

enum class TDataBits : uint8_t { db5BITS, db6BITS, db7BITS, db8BITS };
enum class TStopBits : uint8_t { sb1BITS, sb1HALFBITS, sb2BITS };
enum class TParity : uint8_t { ptNONE, ptODD, ptEVEN, ptMARK, ptSPACE };
enum class THwFlowControl : uint8_t { hfNONE, hfNONERTSON, hfRTSCTS, hfRTSTOGGLE };
enum class TSwFlowControl : uint8_t { sfNONE, sfXONXOFF };

// The serial port operations shared by the master's RS bus and the answering side's polled driver:
// port identity, line settings, queue sizes, purge and queue counts, and the write and read loops
// with their time-outs. The two differ only in what they do while they wait (the bus lets the
// front end process its events) and in what surrounds opening and closing.
class TSerialPortComponent {
public:
    TSerialPortComponent(const TSerialPortComponent&) = delete;
    TSerialPortComponent& operator=(const TSerialPortComponent&) = delete;
    virtual ~TSerialPortComponent() = default;

    // --- port identity (ignored while open) ---
    // 0 = custom (PortName as set), 1..MaxPortNumber = COMn.
    int Port() const { return FPortNumber; }
    void SetPort(int number);
    const std::string& PortName() const { return FPortName; }
    void SetPortName(const std::string& name);

    // --- line settings (take effect at once when open) ---
    uint32_t BaudRateValue() const { return FBaudRateValue; }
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

    // --- queues and timing ---
    // Clamped to 128..8192; ignored while open.
    uint32_t InBufSize() const { return FInBufSize; }
    void SetInBufSize(uint32_t value);
    uint32_t OutBufSize() const { return FOutBufSize; }
    void SetOutBufSize(uint32_t value);
    // Longest stall while writing.
    uint16_t OutputTimeout() const { return FOutputTimeout; }
    void SetOutputTimeout(uint16_t ms) { FOutputTimeout = ms; }
    // Longest silence while reading: the wait for the first byte and the gap between bytes.
    uint32_t InputTimeout() const { return FInputTimeout; }
    void SetInputTimeout(uint32_t ms) { FInputTimeout = ms; }

    // --- operations ---
    bool PortOpened() const { return FSerial->IsOpen(); }
    // Pushes the line settings to the open port and purges both directions.
    bool ApplySettings();
    bool Purge(bool input, bool output);
    // Bytes waiting to be read; 65535 when closed.
    uint32_t InQueueCount();
    // OutBufSize minus the bytes still waiting to go out; -1 when closed.
    int32_t OutQueueFree();
    // Modem status lines as msCTS | msDSR | msRING | msRLSD; empty when closed.
    uint8_t LineStatus();
    // Writes until done, or until nothing could be written for more than timeoutMs.
    size_t WriteBlock(const uint8_t* data, size_t count, uint32_t timeoutMs);
    // Reads until count bytes came or the line stayed silent for more than InputTimeout.
    size_t ReadBlock(uint8_t* buffer, size_t count);
    // Reads until the cutter's front frame is whole or the line stayed silent for more than
    // InputTimeout; False on silence. Bytes that came with the frame stay behind it in the cutter's
    // buffer, as far as it holds them.
    bool ReadFrame(TFrameCutter& cutter) { return ReadFrame(cutter, FInputTimeout); }
    // The same with another silence limit.
    bool ReadFrame(TFrameCutter& cutter, uint32_t silenceMs);

    // Why the last open or ApplySettings failed, naming the cause; once the line is lost, that loss.
    const std::string& LastError() const { return FSerial->Lost() ? FSerial->LastError() : FLastError; }
    // The line is gone (hang-up, vanished device), not merely silent: see TSerialPort::Lost.
    bool PortLost() const { return FSerial->Lost(); }
    TSerialPort& SerialPort() { return *FSerial; }
    TClock& Clock() const { return *FClock; }

protected:
    // Without a port the component opens real serial ports; tests pass an in-memory line.
    TSerialPortComponent(std::unique_ptr<TSerialPort> port, TClock& clock, int maxPortNumber);

    // Opens PortName and applies the settings; false (port closed, LastError set) on failure.
    bool OpenSerial();
    void CloseSerial()
    {
        FSerial->Close();
        FOutputEmpty = false;
    }
    void SetRateValue(uint32_t value);
    // A line setting changed: reaches an open port at once.
    void SettingChanged();
    TSerialLineSettings LineSettings() const;

    // Called between two looks at the line while a write or a read waits.
    virtual void Idle() {}
    // Waits until the line may have bytes for us or timeoutUs passed; true when the port says it
    // is readable (or hung up). On a port with a descriptor it is one block in the kernel; an
    // in-memory test port is asked in slices of at most 2 ms, since it moves its own clock. A
    // component with a front end serves the front end's events while it waits.
    virtual bool WaitForLine(uint64_t timeoutUs);
    // Called when InBufSize took a new value.
    virtual void InBufSizeChanged() {}

    // When the last ReadFrame that ended in silence had waited out its limit: the moment the
    // silence rule was met, which the thread itself notices a wake-up later.
    uint64_t FSilenceEndUs = 0;
    // When set, writing stops as soon as no modem status line is active.
    bool FCheckLineStatus = false;
    TClock* FClock;

private:
    std::unique_ptr<TSerialPort> FSerial;
    int FMaxPortNumber;
    int FPortNumber = 2;
    std::string FPortName = "\\\\.\\COM2";
    uint32_t FBaudRateValue = 9600;
    TDataBits FDataBits = TDataBits::db8BITS;
    TStopBits FStopBits = TStopBits::sb1BITS;
    TParity FParity = TParity::ptNONE;
    THwFlowControl FHwFlow = THwFlowControl::hfNONERTSON;
    TSwFlowControl FSwFlow = TSwFlowControl::sfNONE;
    bool FEnableDTROnOpen = true;
    uint32_t FInBufSize = 2048;
    uint32_t FOutBufSize = 2048;
    uint16_t FOutputTimeout = 500;
    uint32_t FInputTimeout = 200;
    // The output queue was purged and nothing written since: its free room is known.
    bool FOutputEmpty = false;
    std::string FLastError;
};

}  // namespace zevo
