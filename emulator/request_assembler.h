#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/clock.h"

namespace zevo {

// True when the bytes are exactly one whole request with a checksum that holds: an 11-byte Tarkal
// frame, or a Modbus RTU request whose length its function code gives (read holding registers: 8
// bytes; write multiple registers: 9 + its byte count). Both end in the same CRC-16, low byte
// first, so a whole frame checks to 0 over all its bytes.
bool IsCompleteRequest(const uint8_t* data, size_t length);

// Gathers the bytes a line delivers into frames for the emulator. A run that is exactly one whole
// request goes on as soon as its last byte is in, the way a module that counts bytes answers;
// everything else (garbage, a torn frame, a frame with bytes after it, back-to-back frames) still
// ends with the silence that ends an RTU frame, so it reaches the devices as one run they refuse.
// The owner calls TakeComplete once it has read what waits, and CheckSilence from a timer.
class TRequestAssembler {
public:
    static constexpr size_t Capacity = 1024;
    static constexpr uint32_t SilenceLimitMs = 20;
    using TFrameEvent = std::function<void(const uint8_t* frame, size_t length)>;

    explicit TRequestAssembler(TClock& clock);
    TRequestAssembler(const TRequestAssembler&) = delete;
    TRequestAssembler& operator=(const TRequestAssembler&) = delete;

    // Every completed frame; the bytes are valid only during the call.
    TFrameEvent OnFrame;
    // Only silence ends a frame, as before requests were recognised by their length.
    bool SilenceFramingOnly = false;

    // Gathers a chunk; a full buffer goes on as a frame first, so nothing overflows.
    void Append(const uint8_t* data, size_t size);
    // Hands the gathered run on at once when it is exactly one whole request; true when it did.
    bool TakeComplete();
    // Hands the gathered bytes on as one frame; nothing gathered, no frame.
    void Flush();
    // Flushes when more than the silence limit has passed since the last chunk.
    void CheckSilence();
    // Drops what is gathered without handing it on.
    void Clear() { FLength = 0; }

    size_t Length() const { return FLength; }
    uint64_t LastChunkMs() const { return FLastChunk; }

private:
    TClock* FClock;
    uint64_t FLastChunk;
    uint8_t FFrame[Capacity] = {};
    size_t FLength = 0;
};

}  // namespace zevo
