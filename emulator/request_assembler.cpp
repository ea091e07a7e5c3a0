#include "emulator/request_assembler.h"

#include <algorithm>
#include <cstring>

#include "protocol/buffer.h"

namespace zevo {

bool IsCompleteRequest(const uint8_t* data, size_t length)
{
    if (length < 8) return false;
    // addr fn startHi startLo qtyHi qtyLo [count data...] crcLo crcHi
    const bool modbusRead = length == 8 && data[1] == 3;
    const bool modbusWrite = length >= 9 && data[1] == 16 && length == data[6] + 9u;
    // addr op object propHi propLo v3 v2 v1 v0 crcLo crcHi
    const bool tarkal = length == TBuffer::FrameSize;
    return (modbusRead || modbusWrite || tarkal) && Crc16(data, length) == 0;
}

TRequestAssembler::TRequestAssembler(TClock& clock) : FClock(&clock), FLastChunk(clock.TickMs()) {}

void TRequestAssembler::Append(const uint8_t* data, size_t size)
{
    while (size > 0) {
        if (FLength == Capacity) Flush();
        const size_t n = std::min(size, Capacity - FLength);
        std::memcpy(FFrame + FLength, data, n);
        FLength += n;
        data += n;
        size -= n;
    }
    FLastChunk = FClock->TickMs();
}

bool TRequestAssembler::TakeComplete()
{
    if (SilenceFramingOnly || !IsCompleteRequest(FFrame, FLength)) return false;
    Flush();
    return true;
}

void TRequestAssembler::Flush()
{
    const size_t length = FLength;
    FLength = 0;
    if (length > 0 && OnFrame) OnFrame(FFrame, length);
}

void TRequestAssembler::CheckSilence()
{
    if (FLength > 0 && FClock->TickMs() - FLastChunk > SilenceLimitMs) Flush();
}

}  // namespace zevo
