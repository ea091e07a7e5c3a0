#include "transport/serial_port_component.h"

#include "platform/event_pump.h"

#include <algorithm>

#include "platform/posix_serial_port.h"

namespace zevo {

namespace {

// A port without a descriptor (a test's in-memory line, which moves its own clock) is looked at in
// waits this long, and so is a hung-up line, which stays "readable" for good: short enough that
// the time-out ends close to its limit, long enough not to spin.
constexpr uint32_t WaitSliceMs = 2;

constexpr uint32_t MinBufSize = 128;
constexpr uint32_t MaxBufSize = 8192;

}  // namespace

TSerialPortComponent::TSerialPortComponent(std::unique_ptr<TSerialPort> port, TClock& clock, int maxPortNumber)
    : FClock(&clock),
      FSerial(port ? std::move(port) : std::make_unique<TPosixSerialPort>()),
      FMaxPortNumber(maxPortNumber)
{
}

void TSerialPortComponent::SetPort(int number)
{
    if (PortOpened() || number < 0 || number > FMaxPortNumber) return;
    FPortNumber = number;
    if (number != 0) FPortName = "\\\\.\\COM" + std::to_string(number);
}

void TSerialPortComponent::SetPortName(const std::string& name)
{
    if (PortOpened()) return;
    FPortName = name;
    FPortNumber = 0;
}

void TSerialPortComponent::SettingChanged()
{
    if (PortOpened()) ApplySettings();
}

void TSerialPortComponent::SetRateValue(uint32_t value)
{
    FBaudRateValue = value;
    SettingChanged();
}

void TSerialPortComponent::SetDataBits(TDataBits value)
{
    FDataBits = value;
    SettingChanged();
}

void TSerialPortComponent::SetStopBits(TStopBits value)
{
    FStopBits = value;
    SettingChanged();
}

void TSerialPortComponent::SetParity(TParity value)
{
    FParity = value;
    SettingChanged();
}

void TSerialPortComponent::SetHwFlow(THwFlowControl value)
{
    FHwFlow = value;
    SettingChanged();
}

void TSerialPortComponent::SetSwFlow(TSwFlowControl value)
{
    FSwFlow = value;
    SettingChanged();
}

void TSerialPortComponent::SetInBufSize(uint32_t value)
{
    if (PortOpened()) return;
    FInBufSize = std::clamp(value, MinBufSize, MaxBufSize);
    InBufSizeChanged();
}

void TSerialPortComponent::SetOutBufSize(uint32_t value)
{
    if (!PortOpened()) FOutBufSize = std::clamp(value, MinBufSize, MaxBufSize);
}

TSerialLineSettings TSerialPortComponent::LineSettings() const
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

bool TSerialPortComponent::OpenSerial()
{
    FOutputEmpty = false;
    if (!FSerial->Open(FPortName)) {
        FLastError = FSerial->LastError();
        return false;
    }
    if (!ApplySettings()) {
        FSerial->Close();
        return false;
    }
    FLastError.clear();
    return true;
}

bool TSerialPortComponent::ApplySettings()
{
    if (!PortOpened()) return false;
    if (!FSerial->Configure(LineSettings())) {
        FLastError = FSerial->LastError();
        return false;
    }
    return FSerial->Purge(true, true);
}

bool TSerialPortComponent::Purge(bool input, bool output)
{
    if (!PortOpened()) return false;
    const bool done = FSerial->Purge(input, output);
    if (output) FOutputEmpty = done;
    return done;
}

uint32_t TSerialPortComponent::InQueueCount()
{
    if (!PortOpened()) return 65535;
    return static_cast<uint32_t>(FSerial->InQueueCount());
}

int32_t TSerialPortComponent::OutQueueFree()
{
    if (!PortOpened()) return -1;
    const auto waiting = static_cast<int64_t>(std::min<size_t>(FSerial->OutQueueCount(), FOutBufSize));
    return static_cast<int32_t>(static_cast<int64_t>(FOutBufSize) - waiting);
}

uint8_t TSerialPortComponent::LineStatus()
{
    if (!PortOpened()) return 0;
    return FSerial->ModemStatus() & (msCTS | msDSR | msRING | msRLSD);
}

size_t TSerialPortComponent::WriteBlock(const uint8_t* data, size_t count, uint32_t timeoutMs)
{
    if (!PortOpened()) return 0;
    size_t done = 0;
    uint64_t start = FClock->TickMs();
    while (done < count) {
        Idle();
        // Just purged, the driver's queue holds nothing: asking it again would cost a call per request.
        const int32_t room = FOutputEmpty ? static_cast<int32_t>(FOutBufSize) : OutQueueFree();
        long written = 0;
        if (room > 0) {
            if (FCheckLineStatus && LineStatus() == 0) break;
            // An error (-1) moves nothing: counting it as a byte written would skip a byte of the frame.
            written = FSerial->Write(data + done, std::min<size_t>(count - done, static_cast<size_t>(room)));
        }
        if (written > 0) {
            FOutputEmpty = false;
            done += static_cast<size_t>(written);
            start = FClock->TickMs();
            continue;
        }
        // Waiting for room on a line that is gone would only spend the time-out.
        if (written < 0 && FSerial->Lost()) break;
        if (FClock->TickMs() - start > timeoutMs) break;
        // The driver's queue is full: give the line a millisecond to drain.
        FClock->SleepMs(1);
    }
    return done;
}

bool TSerialPortComponent::WaitForLine(uint64_t timeoutUs)
{
    Idle();
    if (const int fd = FSerial->Descriptor(); fd >= 0) return PollReadableUs(fd, timeoutUs);
    // Round up to whole milliseconds: the wait then ends just past the limit.
    const uint64_t restMs = (timeoutUs + 999) / 1000;
    return FSerial->WaitReadable(static_cast<uint32_t>(std::min<uint64_t>(WaitSliceMs, restMs)));
}

size_t TSerialPortComponent::ReadBlock(uint8_t* buffer, size_t count)
{
    const TLengthRule rule(count);
    TFrameCutter cutter(rule, buffer, count);
    ReadFrame(cutter);
    return cutter.Have();
}

bool TSerialPortComponent::ReadFrame(TFrameCutter& cutter, uint32_t silenceMs)
{
    if (!PortOpened()) return cutter.Wanted() == 0;
    // Measured in microseconds: with a millisecond tick the wait would end up to a millisecond past
    // its limit on every attempt, which a scan of 255 silent addresses pays 510 times.
    const uint64_t limitUs = static_cast<uint64_t>(silenceMs) * 1000;
    uint64_t start = FClock->TickUs();
    while (cutter.Wanted() > 0) {
        const uint64_t elapsedUs = FClock->TickUs() - start;
        if (elapsedUs > limitUs) {
            FSilenceEndUs = start + limitUs + 1;
            return false;
        }
        // Just past the limit: the rule is more than the time-out of silence.
        const uint64_t restUs = limitUs - elapsedUs + 1;
        // Waiting comes first: right after a request nothing is there yet, and a wait on a line
        // that already holds bytes returns at once. Then one read takes whatever came, as far as
        // the buffer goes; bytes past the frame are the cutter's (a stray frame is followed by the
        // next one), and an attempt purges the line before its request anyway. Two system calls
        // per burst of bytes instead of asking the queue's size before every read.
        const bool readable = WaitForLine(restUs);
        // Nothing came in the time left (or the wait was cut short): the loop looks at the clock
        // again; a read now would only find the line empty.
        if (!readable) continue;
        const long n = FSerial->Read(cutter.Tail(), cutter.Room());
        if (n > 0) {
            cutter.Added(static_cast<size_t>(n));
            start = FClock->TickUs();
            continue;
        }
        // Readable with nothing to read: the line hung up, and stays "readable" for good. The
        // port's own wait names that and keeps the pace of a silent line instead of spinning.
        FSerial->WaitReadable(static_cast<uint32_t>(std::min<uint64_t>(WaitSliceMs, (restUs + 999) / 1000)));
    }
    return true;
}

}  // namespace zevo
