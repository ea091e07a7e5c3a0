#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/serial_port.h"

namespace zevo {

// Rates of the bus; the ordinals are the rate codes stored in the device registry and options.
enum class TBaudRate : uint8_t {
    brCustom, br110, br300, br600, br1200, br2400, br4800, br9600, br14400, br19200, br38400,
    br56000, br57600, br115200, br153600, br230400, br345600, br460800, br576000, br691200, br921600
};
constexpr int BaudRateCount = 21;

enum class TDataBits : uint8_t { db5BITS, db6BITS, db7BITS, db8BITS };
enum class TStopBits : uint8_t { sb1BITS, sb1HALFBITS, sb2BITS };
enum class TParity : uint8_t { ptNONE, ptODD, ptEVEN, ptMARK, ptSPACE };
enum class THwFlowControl : uint8_t { hfNONE, hfNONERTSON, hfRTSCTS, hfRTSTOGGLE };
enum class TSwFlowControl : uint8_t { sfNONE, sfXONXOFF };

// Bits per second of a rate value; 0 for brCustom.
uint32_t BaudRateToValue(TBaudRate rate);
// The rate value whose speed is exactly bps, or brCustom.
TBaudRate BaudRateFromValue(uint32_t bps);

// The serial port as the master of an RS-485 bus uses it: one request out, exactly the expected
// number of reply bytes back or the attempt fails, with purging, time-outs and retries.
// While it waits it pumps the front end's events; it never starts a second exchange from inside one.
class TPowerRsBus {
public:
    static constexpr size_t MaxRequest = 1000;
    using TDataTransferEvent =
        std::function<void(const uint8_t* tx, uint16_t txSize, const uint8_t* rx, uint16_t rxSize)>;

    // Without a port the bus opens real serial ports; tests pass an in-memory line.
    explicit TPowerRsBus(std::unique_ptr<TSerialPort> port = nullptr, TClock& clock = SystemClock(),
                         TEventPump& pump = NullPump());
    TPowerRsBus(const TPowerRsBus&) = delete;
    TPowerRsBus& operator=(const TPowerRsBus&) = delete;
    ~TPowerRsBus();

    void SetPump(TEventPump& pump) { FPump = &pump; }

    // --- port identity (ignored while open) ---
    int Port() const { return FPortNumber; }
    void SetPort(int number);  // 0 = custom, 1..16 = COMn
    const std::string& PortName() const { return FPortName; }
    void SetPortName(const std::string& name);

    // --- line settings (take effect at once when open) ---
    TBaudRate BaudRate() const { return FBaudRate; }
    void SetBaudRate(TBaudRate rate);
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

    uint32_t InBufSize() const { return FInBufSize; }
    void SetInBufSize(uint32_t value);
    uint32_t OutBufSize() const { return FOutBufSize; }
    void SetOutBufSize(uint32_t value);
    uint16_t OutputTimeout() const { return FOutputTimeout; }
    void SetOutputTimeout(uint16_t ms) { FOutputTimeout = ms; }
    uint32_t InputTimeout() const { return FInputTimeout; }
    void SetInputTimeout(uint32_t ms) { FInputTimeout = ms; }
    uint16_t TryCount() const { return FTryCount; }
    void SetTryCount(uint16_t value);

    std::function<void()> OnChangeStatus;
    TDataTransferEvent OnDataTransfer;

    // --- operations ---
    bool OpenPort();
    void ClosePort();
    bool PortOpened() const;
    bool ApplySettings();
    bool Purge(bool input, bool output);
    uint32_t InQueueCount();
    int32_t OutQueueFree();
    size_t WriteBlock(const uint8_t* data, size_t count, uint32_t timeoutMs);
    size_t ReadBlock(uint8_t* buffer, size_t count);
    // One request/reply with TryCount extra attempts; the reply lands in buffer, which must hold
    // max(requestLength, replyLength) bytes.
    bool Exchange(uint8_t* buffer, size_t requestLength, size_t replyLength);
    void SetRtsLine(int index);
    static std::string BaudRateText(TBaudRate rate);

    // Why the last OpenPort or ApplySettings failed, naming the cause.
    const std::string& LastError() const { return FLastError; }
    TSerialPort& SerialPort() { return *FSerial; }

private:
    TSerialLineSettings LineSettings() const;
    void SettingChanged();
    bool Attempt(uint8_t* buffer, size_t n, size_t m);

    std::unique_ptr<TSerialPort> FSerial;
    TClock* FClock;
    TEventPump* FPump;

    int FPortNumber = 2;
    std::string FPortName = "\\\\.\\COM2";
    TBaudRate FBaudRate = TBaudRate::br9600;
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
    uint16_t FTryCount = 0;

    uint8_t FRequest[MaxRequest] = {};
    bool FInExchange = false;
    std::string FLastError;
};

}  // namespace zevo
