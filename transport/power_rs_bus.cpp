#include "transport/power_rs_bus.h"

#include <algorithm>
#include <cstring>

#include "platform/posix_serial_port.h"

namespace zevo {

namespace {

constexpr uint32_t RateValues[BaudRateCount] = {0,      110,    300,    600,    1200,   2400,   4800,
                                               9600,   14400,  19200,  38400,  56000,  57600,  115200,
                                               153600, 230400, 345600, 460800, 576000, 691200, 921600};

// Longest single wait between two looks at the input queue. Short enough that a reply is seen
// about a millisecond after its last byte and the front end stays responsive, long enough that
// a silent line costs next to no CPU.
constexpr uint32_t WaitSliceMs = 2;

}  // namespace

uint32_t BaudRateToValue(TBaudRate rate)
{
    const auto i = static_cast<size_t>(rate);
    return i < BaudRateCount ? RateValues[i] : 0;
}

TBaudRate BaudRateFromValue(uint32_t bps)
{
    for (int i = 1; i < BaudRateCount; ++i)
        if (RateValues[i] == bps) return static_cast<TBaudRate>(i);
    return TBaudRate::brCustom;
}

TPowerRsBus::TPowerRsBus(std::unique_ptr<TSerialPort> port, TClock& clock, TEventPump& pump)
    : FSerial(port ? std::move(port) : std::make_unique<TPosixSerialPort>()), FClock(&clock), FPump(&pump)
{
}

TPowerRsBus::~TPowerRsBus()
{
    // No status notification from a destructor: the listeners may already be gone.
    OnChangeStatus = nullptr;
    ClosePort();
}

void TPowerRsBus::SetPort(int number)
{
    if (PortOpened() || number < 0 || number > 16) return;
    FPortNumber = number;
    if (number != 0) FPortName = "\\\\.\\COM" + std::to_string(number);
}

void TPowerRsBus::SetPortName(const std::string& name)
{
    if (PortOpened()) return;
    FPortName = name;
    FPortNumber = 0;
}

void TPowerRsBus::SettingChanged()
{
    if (PortOpened()) ApplySettings();
}

void TPowerRsBus::SetBaudRate(TBaudRate rate)
{
    FBaudRate = rate;
    if (rate != TBaudRate::brCustom) FBaudRateValue = BaudRateToValue(rate);
    SettingChanged();
}

void TPowerRsBus::SetBaudRateValue(uint32_t value)
{
    FBaudRateValue = value;
    FBaudRate = TBaudRate::brCustom;
    SettingChanged();
}

void TPowerRsBus::SetDataBits(TDataBits value)
{
    FDataBits = value;
    SettingChanged();
}

void TPowerRsBus::SetStopBits(TStopBits value)
{
    FStopBits = value;
    SettingChanged();
}

void TPowerRsBus::SetParity(TParity value)
{
    FParity = value;
    SettingChanged();
}

void TPowerRsBus::SetHwFlow(THwFlowControl value)
{
    FHwFlow = value;
    SettingChanged();
}

void TPowerRsBus::SetSwFlow(TSwFlowControl value)
{
    FSwFlow = value;
    SettingChanged();
}

void TPowerRsBus::SetInBufSize(uint32_t value)
{
    if (!PortOpened()) FInBufSize = std::clamp<uint32_t>(value, 128, 8192);
}

void TPowerRsBus::SetOutBufSize(uint32_t value)
{
    if (!PortOpened()) FOutBufSize = std::clamp<uint32_t>(value, 128, 8192);
}

void TPowerRsBus::SetTryCount(uint16_t value)
{
    if (value <= 10) FTryCount = value;
}

bool TPowerRsBus::PortOpened() const { return FSerial->IsOpen(); }

TSerialLineSettings TPowerRsBus::LineSettings() const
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

bool TPowerRsBus::OpenPort()
{
    if (PortOpened()) return true;
    // The bus never queues more than one short exchange; the driver queues stay small.
    FInBufSize = 300;
    FOutBufSize = 300;
    if (!FSerial->Open(FPortName)) {
        FLastError = FSerial->LastError();
        return false;
    }
    if (!ApplySettings()) {
        FSerial->Close();
        return false;
    }
    FLastError.clear();
    if (OnChangeStatus) OnChangeStatus();
    return true;
}

void TPowerRsBus::ClosePort()
{
    if (!PortOpened()) return;
    FSerial->Close();
    if (OnChangeStatus) OnChangeStatus();
}

bool TPowerRsBus::ApplySettings()
{
    if (!PortOpened()) return false;
    if (!FSerial->Configure(LineSettings())) {
        FLastError = FSerial->LastError();
        return false;
    }
    return FSerial->Purge(true, true);
}

bool TPowerRsBus::Purge(bool input, bool output)
{
    if (!PortOpened()) return false;
    return FSerial->Purge(input, output);
}

uint32_t TPowerRsBus::InQueueCount()
{
    if (!PortOpened()) return 65535;
    return static_cast<uint32_t>(FSerial->InQueueCount());
}

int32_t TPowerRsBus::OutQueueFree()
{
    if (!PortOpened()) return -1;
    return static_cast<int32_t>(FOutBufSize) - static_cast<int32_t>(FSerial->OutQueueCount());
}

size_t TPowerRsBus::WriteBlock(const uint8_t* data, size_t count, uint32_t timeoutMs)
{
    if (!PortOpened()) return 0;
    size_t done = 0;
    uint64_t start = FClock->TickMs();
    while (done < count) {
        FPump->ProcessMessages();
        const int32_t room = OutQueueFree();
        long written = 0;
        if (room > 0) {
            written = FSerial->Write(data + done, std::min<size_t>(count - done, static_cast<size_t>(room)));
            if (written < 0) written = -written;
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

size_t TPowerRsBus::ReadBlock(uint8_t* buffer, size_t count)
{
    if (!PortOpened()) return 0;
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
        FPump->ProcessMessages();
        const uint64_t elapsed = FClock->TickMs() - start;
        if (elapsed > FInputTimeout) break;
        FSerial->WaitReadable(static_cast<uint32_t>(std::min<uint64_t>(WaitSliceMs, FInputTimeout - elapsed + 1)));
    }
    return done;
}

bool TPowerRsBus::Attempt(uint8_t* buffer, size_t n, size_t m)
{
    size_t received = 0;
    bool ok = false;
    Purge(true, true);
    FSerial->BeginTransmit();
    const size_t sent = WriteBlock(FRequest, n, FOutputTimeout);
    FSerial->EndTransmit();
    if (sent < n) {
        Purge(false, true);
    } else {
        received = ReadBlock(buffer, m);
        ok = received == m;
        if (!ok) Purge(true, false);
    }
    if (OnDataTransfer) OnDataTransfer(FRequest, static_cast<uint16_t>(n), buffer, static_cast<uint16_t>(received));
    return ok;
}

bool TPowerRsBus::Exchange(uint8_t* buffer, size_t requestLength, size_t replyLength)
{
    if (requestLength > MaxRequest) return false;
    // An event handled while we wait must not start a second exchange on the same line.
    if (FInExchange) return false;
    FInExchange = true;
    std::memcpy(FRequest, buffer, requestLength);
    bool ok = false;
    for (int attempt = 0; attempt <= FTryCount && !ok; ++attempt) ok = Attempt(buffer, requestLength, replyLength);
    FInExchange = false;
    return ok;
}

void TPowerRsBus::SetRtsLine(int index)
{
    if (!PortOpened()) return;
    FSerial->SetRts(index == 1);
}

std::string TPowerRsBus::BaudRateText(TBaudRate rate)
{
    if (rate == TBaudRate::brCustom) return "Custom";
    return std::to_string(BaudRateToValue(rate));
}

}  // namespace zevo
