#include "transport/port_frame_of_data.h"

#include <algorithm>
#include <cstring>

namespace zevo {

TPortFrameOfData::TPortFrameOfData(std::unique_ptr<TSerialPort> port, TClock& clock, TTimerService& timers)
    : FClock(&clock), FLastChunk(clock.TickMs()), FDriver(std::make_unique<TCommPortDriver>(std::move(port), clock, timers))
{
    // A request on a line that waits for its answerer should be read back quickly; the frame's own
    // end is found by silence, not by this time-out.
    FDriver->SetInputTimeout(10);
    FDriver->OnReceiveData = [this](TCommPortDriver* sender, const uint8_t* data, uint32_t size) {
        Append(sender, data, size);
    };
}

TPortFrameOfData::~TPortFrameOfData()
{
    // Closing polls nothing more, but the handler must not outlive the frame it fills.
    FDriver->OnReceiveData = nullptr;
    FDriver->ClosePort();
}

void TPortFrameOfData::Append(TCommPortDriver*, const uint8_t* data, uint32_t size)
{
    while (size > 0) {
        if (FLength == FrameCapacity) Flush();
        const size_t n = std::min<size_t>(size, FrameCapacity - FLength);
        std::memcpy(FFrame + FLength, data, n);
        FLength = static_cast<uint16_t>(FLength + n);
        data += n;
        size -= static_cast<uint32_t>(n);
    }
    FLastChunk = FClock->TickMs();
}

void TPortFrameOfData::Flush()
{
    const uint16_t length = FLength;
    FLength = 0;
    if (length > 0 && OnFrame) OnFrame(FFrame, length);
}

void TPortFrameOfData::CheckSilence()
{
    if (FLength > 0 && FClock->TickMs() - FLastChunk > FSilenceLimit) Flush();
}

}  // namespace zevo
