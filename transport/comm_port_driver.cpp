#include "transport/comm_port_driver.h"

#include <algorithm>
#include <cstring>

#include "platform/posix_serial_port.h"

namespace zevo {

namespace {

constexpr uint32_t RateValues[CommBaudRateCount] = {0,    110,   300,   600,   1200,  2400,   4800,   9600,
                                                    14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

// Longest single wait between two looks at the input queue during a synchronous read: a reply is
// seen about a millisecond after its last byte, and a silent line costs next to no CPU.
constexpr uint32_t WaitSliceMs = 2;

constexpr uint16_t MinPollingDelay = 5;
constexpr uint32_t MinBufSize = 128;
constexpr uint32_t MaxBufSize = 8192;

}  // namespace

uint32_t CommBaudRateToValue(TCommBaudRate rate)
{
    const auto i = static_cast<size_t>(rate);
    return i < CommBaudRateCount ? RateValues[i] : 0;
}

TCommPortDriver::TCommPortDriver(std::unique_ptr<TSerialPort> port, TClock& clock, TTimerService& timers)
    : FSerial(port ? std::move(port) : std::make_unique<TPosixSerialPort>()),
      FClock(&clock),
      FTimers(&timers),
      FReceiveBuffer(FInBufSize)
{
}

TCommPortDriver::~TCommPortDriver()
{
    OnReceiveData = nullptr;
    ClosePort();
}

void TCommPortDriver::SetPort(int number)
{
    if (PortOpened() || number < 0 || number > MaxPortNumber) return;
    FPort = number;
    if (number != 0) FPortName = "\\\\.\\COM" + std::to_string(number);
}

void TCommPortDriver::SetPortName(const std::string& name)
{
    if (PortOpened()) return;
    FPortName = name;
    FPort = 0;
}

void TCommPortDriver::SettingChanged()
{
    if (PortOpened()) ApplySettings();
}

void TCommPortDriver::SetBaudRate(TCommBaudRate rate)
{
    if (static_cast<size_t>(rate) >= CommBaudRateCount) return;
    FBaudRate = rate;
    if (rate != TCommBaudRate::brCustom) FBaudRateValue = CommBaudRateToValue(rate);
    SettingChanged();
}

void TCommPortDriver::SetBaudRateValue(uint32_t value)
{
    FBaudRateValue = value;
    FBaudRate = TCommBaudRate::brCustom;
    SettingChanged();
}

void TCommPortDriver::SetDataBits(TDataBits value)
{
    FDataBits = value;
    SettingChanged();
}

void TCommPortDriver::SetStopBits(TStopBits value)
{
    FStopBits = value;
    SettingChanged();
}

void TCommPortDriver::SetParity(TParity value)
{
    FParity = value;
    SettingChanged();
}

void TCommPortDriver::SetHwFlow(THwFlowControl value)
{
    FHwFlow = value;
    SettingChanged();
}

void TCommPortDriver::SetSwFlow(TSwFlowControl value)
{
    FSwFlow = value;
    SettingChanged();
}

void TCommPortDriver::SetInBufSize(uint32_t value)
{
    if (PortOpened()) return;
    FInBufSize = std::clamp(value, MinBufSize, MaxBufSize);
    FReceiveBuffer.assign(FInBufSize, 0);
}

void TCommPortDriver::SetOutBufSize(uint32_t value)
{
    if (!PortOpened()) FOutBufSize = std::clamp(value, MinBufSize, MaxBufSize);
}

void TCommPortDriver::SetPollingDelay(uint16_t ms)
{
    FPollingDelay = std::max(ms, MinPollingDelay);
    if (PortOpened()) {
        StopPolling();
        StartPolling();
    }
}

bool TCommPortDriver::PortOpened() const { return FSerial->IsOpen(); }

TSerialLineSettings TCommPortDriver::LineSettings() const
{
    TSerialLineSettings s;
    s.BaudRate = FBaudRateValue;
    s.DataBits = static_cast<uint8_t>(static_cast<int>(FDataBits) + 5);
    s.Parity = static_cast<TSerialParity>(FParity);
    s.StopBits = static_cast<TSerialStopBits>(FStopBits);
    switch (FHwFlow) {
        case THwFlowControl::hfNONE: s.Flow = TSerialFlow::None; break;
        case THwFlowControl::hfNONERTSON: s.Flow = TSerialFlow::RtsOn; break;
        case THwFlowControl::hfRTSCTS: s.Flow = TSerialFlow::RtsCts; break;
        case THwFlowControl::hfRTSTOGGLE: s.Flow = TSerialFlow::RtsToggle; break;
    }
    s.XonXoff = FSwFlow == TSwFlowControl::sfXONXOFF;
    s.DtrOnOpen = FEnableDTROnOpen;
    return s;
}

bool TCommPortDriver::OpenPort()
{
    if (PortOpened()) return true;
    if (!FSerial->Open(FPortName)) {
        FLastError = FSerial->LastError();
        return false;
    }
    if (!ApplySettings()) {
        FSerial->Close();
        return false;
    }
    FLastError.clear();
    StartPolling();
    return true;
}

void TCommPortDriver::ClosePort()
{
    if (!PortOpened()) return;
    StopPolling();
    FSerial->Close();
}

bool TCommPortDriver::ApplySettings()
{
    if (!PortOpened()) return false;
    if (!FSerial->Configure(LineSettings())) {
        FLastError = FSerial->LastError();
        return false;
    }
    return FSerial->Purge(true, true);
}

bool TCommPortDriver::Purge(bool input, bool output)
{
    if (!PortOpened()) return false;
    return FSerial->Purge(input, output);
}

uint32_t TCommPortDriver::InQueueCount()
{
    if (!PortOpened()) return 65535;
    return static_cast<uint32_t>(FSerial->InQueueCount());
}

int16_t TCommPortDriver::OutQueueFree()
{
    if (!PortOpened()) return -1;
    const auto waiting = static_cast<int64_t>(std::min<size_t>(FSerial->OutQueueCount(), FOutBufSize));
    return static_cast<int16_t>(static_cast<int64_t>(FOutBufSize) - waiting);
}

uint8_t TCommPortDriver::LineStatus()
{
    if (!PortOpened()) return 0;
    return FSerial->ModemStatus() & (msCTS | msDSR | msRING | msRLSD);
}

size_t TCommPortDriver::WriteBlock(const uint8_t* data, size_t count, uint32_t timeoutMs)
{
    if (!PortOpened()) return 0;
    size_t done = 0;
    uint64_t start = FClock->TickMs();
    while (done < count) {
        const int16_t room = OutQueueFree();
        long written = 0;
        if (room > 0) {
            if (FCheckLineStatus && LineStatus() == 0) break;
            // An error (-1) moves nothing: counting it as a byte written would skip a byte of the frame.
            written = FSerial->Write(data + done, std::min<size_t>(count - done, static_cast<size_t>(room)));
        }
        if (written > 0) {
            done += static_cast<size_t>(written);
            start = FClock->TickMs();
            continue;
        }
        if (FClock->TickMs() - start > timeoutMs) break;
        // The driver's queue is full: give the line a millisecond to drain.
        FClock->SleepMs(1);
    }
    return done;
}

size_t TCommPortDriver::SendData(const uint8_t* data, size_t count) { return WriteBlock(data, count, FOutputTimeout); }

size_t TCommPortDriver::ReadData(uint8_t* buffer, size_t count)
{
    if (!PortOpened()) return 0;
    ++FPause;
    size_t done = 0;
    uint64_t start = FClock->TickMs();
    while (done < count) {
        const size_t available = FSerial->InQueueCount();
        if (available > 0) {
            const long n = FSerial->Read(buffer + done, std::min(count - done, available));
            if (n > 0) {
                done += static_cast<size_t>(n);
                start = FClock->TickMs();
                continue;
            }
        }
        const uint64_t elapsed = FClock->TickMs() - start;
        if (elapsed > FInputTimeout) break;
        FSerial->WaitReadable(static_cast<uint32_t>(std::min<uint64_t>(WaitSliceMs, FInputTimeout - elapsed + 1)));
    }
    --FPause;
    return done;
}

void TCommPortDriver::StartPolling()
{
    FTimer = FTimers->AddTimer(FPollingDelay, true, [this] { Poll(); });
    FPolling = true;
}

void TCommPortDriver::StopPolling()
{
    if (!FPolling) return;
    FTimers->RemoveTimer(FTimer);
    FPolling = false;
}

void TCommPortDriver::Poll()
{
    if (!PortOpened() || FPause > 0) return;
    // Only what waits now: a sender that never pauses must not keep the front end's thread here.
    size_t waiting = FSerial->InQueueCount();
    while (waiting > 0 && PortOpened()) {
        const long n = FSerial->Read(FReceiveBuffer.data(), std::min(waiting, FReceiveBuffer.size()));
        if (n <= 0) break;
        waiting -= std::min(waiting, static_cast<size_t>(n));
        if (OnReceiveData) OnReceiveData(this, FReceiveBuffer.data(), static_cast<uint32_t>(n));
    }
}

std::vector<std::string> ProbeCommPorts(TCommPortDriver& driver, int first, int last)
{
    std::vector<std::string> found;
    driver.ClosePort();
    for (int number = std::max(first, 1); number <= std::min(last, TCommPortDriver::MaxPortNumber); ++number) {
        driver.SetPort(number);
        if (driver.OpenPort()) found.push_back("COM" + std::to_string(number));
        driver.ClosePort();
    }
    return found;
}

}  // namespace zevo
