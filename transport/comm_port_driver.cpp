#include "transport/comm_port_driver.h"

#include <algorithm>
#include <cstring>


namespace zevo {

namespace {

constexpr uint32_t RateValues[CommBaudRateCount] = {0,    110,   300,   600,   1200,  2400,   4800,   9600,
                                                    14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

constexpr uint16_t MinPollingDelay = 5;

}  // namespace

uint32_t CommBaudRateToValue(TCommBaudRate rate)
{
    const auto i = static_cast<size_t>(rate);
    return i < CommBaudRateCount ? RateValues[i] : 0;
}

TCommPortDriver::TCommPortDriver(std::unique_ptr<TSerialPort> port, TClock& clock, TTimerService& timers)
    : TSerialPortComponent(std::move(port), clock, MaxPortNumber), FTimers(&timers), FReceiveBuffer(InBufSize())
{
}

TCommPortDriver::~TCommPortDriver()
{
    OnReceiveData = nullptr;
    ClosePort();
}

void TCommPortDriver::SetBaudRate(TCommBaudRate rate)
{
    if (static_cast<size_t>(rate) >= CommBaudRateCount) return;
    FBaudRate = rate;
    if (rate != TCommBaudRate::brCustom)
        SetRateValue(CommBaudRateToValue(rate));
    else
        SettingChanged();
}

void TCommPortDriver::SetBaudRateValue(uint32_t value)
{
    FBaudRate = TCommBaudRate::brCustom;
    SetRateValue(value);
}

void TCommPortDriver::SetPollingDelay(uint16_t ms)
{
    FPollingDelay = std::max(ms, MinPollingDelay);
    if (PortOpened()) {
        StopPolling();
        StartPolling();
    }
}

bool TCommPortDriver::OpenPort()
{
    if (PortOpened()) return true;
    if (!OpenSerial()) return false;
    FLostTold = false;
    StartPolling();
    return true;
}

void TCommPortDriver::ClosePort()
{
    if (!PortOpened()) return;
    StopPolling();
    CloseSerial();
}

size_t TCommPortDriver::SendData(const uint8_t* data, size_t count) { return WriteBlock(data, count, OutputTimeout()); }

size_t TCommPortDriver::ReadData(uint8_t* buffer, size_t count)
{
    if (!PortOpened()) return 0;
    ++FPause;
    const size_t done = ReadBlock(buffer, count);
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
    if (!PortOpened() || FPause > 0 || FLostTold) return;
    // Only what waits now: a sender that never pauses must not keep the front end's thread here.
    size_t waiting = SerialPort().InQueueCount();
    // An idle line and a hung-up one both hold nothing to read; a look that does not wait tells them apart.
    if (waiting == 0 && !SerialPort().Lost()) SerialPort().WaitReadable(0);
    if (SerialPort().Lost()) {
        FLostTold = true;
        if (OnLineLost) OnLineLost(this);
        return;
    }
    while (waiting > 0 && PortOpened()) {
        const long n = SerialPort().Read(FReceiveBuffer.data(), std::min(waiting, FReceiveBuffer.size()));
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
