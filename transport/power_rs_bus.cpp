#include "transport/power_rs_bus.h"

#include <cstring>

namespace zevo {

namespace {

constexpr uint32_t RateValues[BaudRateCount] = {0,      110,    300,    600,    1200,   2400,   4800,
                                               9600,   14400,  19200,  38400,  56000,  57600,  115200,
                                               153600, 230400, 345600, 460800, 576000, 691200, 921600};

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
    : TSerialPortComponent(std::move(port), clock, MaxPortNumber), FPump(&pump)
{
}

TPowerRsBus::~TPowerRsBus()
{
    // No status notification from a destructor: the listeners may already be gone.
    OnChangeStatus = nullptr;
    ClosePort();
}

void TPowerRsBus::SetBaudRate(TBaudRate rate)
{
    if (static_cast<size_t>(rate) >= BaudRateCount) return;
    FBaudRate = rate;
    if (rate != TBaudRate::brCustom)
        SetRateValue(BaudRateToValue(rate));
    else
        SettingChanged();
}

void TPowerRsBus::SetBaudRateValue(uint32_t value)
{
    FBaudRate = TBaudRate::brCustom;
    SetRateValue(value);
}

void TPowerRsBus::SetTryCount(uint16_t value)
{
    if (value <= 10) FTryCount = value;
}

bool TPowerRsBus::OpenPort()
{
    if (PortOpened()) return true;
    // The bus never queues more than one short exchange; the driver queues stay small.
    SetInBufSize(300);
    SetOutBufSize(300);
    if (!OpenSerial()) return false;
    if (OnChangeStatus) OnChangeStatus();
    return true;
}

void TPowerRsBus::ClosePort()
{
    if (!PortOpened()) return;
    CloseSerial();
    if (OnChangeStatus) OnChangeStatus();
}

bool TPowerRsBus::Attempt(uint8_t* buffer, size_t n, size_t m)
{
    size_t received = 0;
    bool ok = false;
    Purge(true, true);
    SerialPort().BeginTransmit();
    const size_t sent = WriteBlock(FRequest, n, OutputTimeout());
    SerialPort().EndTransmit();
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
    // Asking a line that is gone again only costs the time-out of every try.
    if (PortLost()) return false;
    FInExchange = true;
    std::memcpy(FRequest, buffer, requestLength);
    bool ok = false;
    for (int attempt = 0; attempt <= FTryCount && !ok && !PortLost(); ++attempt)
        ok = Attempt(buffer, requestLength, replyLength);
    FInExchange = false;
    return ok;
}

void TPowerRsBus::SetRtsLine(int index)
{
    if (!PortOpened()) return;
    SerialPort().SetRts(index == 1);
}

std::string TPowerRsBus::BaudRateText(TBaudRate rate)
{
    if (rate == TBaudRate::brCustom) return "Custom";
    return std::to_string(BaudRateToValue(rate));
}

}  // namespace zevo
