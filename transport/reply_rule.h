#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zevo {

// Why a received frame is not the answer to the request it was read for.
enum class TReplyFault : uint8_t {
    rfNone,        // the frame answers the request
    rfChecksum,    // its checksum does not hold: nothing in it can be trusted
    rfAddress,     // from another module
    rfOperation,   // Tarkal: answers a read where we wrote, or the other way round
    rfFunction,    // Modbus: another function code
    rfObject,      // Tarkal: another object
    rfProperty,    // Tarkal: another property
    rfByteCount,   // Modbus function 3: another number of registers
    rfEcho,        // Modbus function 16: another start register or quantity echoed
    rfLate,        // came after its request was given up, before the next request went out
    rfException,   // Modbus: the addressed module refused this function (an answer, but not a value)
};

// A frame whose checksum holds but which answers some other request: a late reply to an earlier
// request, a reply of another module, or another master's traffic.
constexpr bool IsStray(TReplyFault fault) { return fault >= TReplyFault::rfAddress && fault <= TReplyFault::rfLate; }

// What is known of a request's reply: where a frame that begins with the given bytes ends, and
// whether a whole frame answers this request. Built by the protocol layer from the request it
// sends; the transports read and judge frame by frame with it, so that a frame that does not
// belong is dropped while the wait for the real answer goes on.
class TReplyRule {
public:
    virtual ~TReplyRule() = default;

    // The total length of the frame that begins with these `have` bytes; while they are too few to
    // tell, the number of bytes needed to tell (always more than `have`).
    virtual size_t FrameLength(const uint8_t* frame, size_t have) const = 0;
    // The verdict on one whole frame of FrameLength bytes.
    virtual TReplyFault Judge(const uint8_t* frame, size_t length) const = 0;

    // Whether the request may go out again after its reply came back damaged (bad checksum, cut
    // short). A damaged reply proves that the module heard the request and acted on it: a read may
    // be asked again, and so may a write that leaves the module as one write would; a write that
    // makes the module act (a switching command, a sequence start, a file data word) may not.
    bool Repeatable = true;

    // Whether a reply names its request well enough to tell it from a late reply to another request
    // of the same module. A Modbus read reply carries no register: the late answer to a read of
    // register 0 looks exactly like the answer to a read of register 6.
    virtual bool IdentifiesRequest() const { return false; }
};

// A reply known only by its length, whatever its bytes: for callers that check the reply themselves.
class TLengthRule final : public TReplyRule {
public:
    explicit TLengthRule(size_t length) : FLength(length) {}
    size_t FrameLength(const uint8_t*, size_t) const override { return FLength; }
    TReplyFault Judge(const uint8_t*, size_t) const override { return TReplyFault::rfNone; }

private:
    size_t FLength;
};

// How an exchange ended, as the caller sees it.
enum class TExchangeFailure : uint8_t {
    efNone,          // the reply arrived and answers the request
    efNotSent,       // the request did not go out (port closed, write stalled, refused lengths)
    efNoReply,       // nothing came before the time-out
    efIncomplete,    // part of a frame came, then silence
    efWrongLength,   // a datagram that is not one whole frame
    efBadChecksum,   // a whole frame came with a checksum that does not hold
    efStrayReply,    // only frames that answer other requests came (Fault says why the last one did not belong)
    efException,     // the module answered with a Modbus exception (ExceptionCode)
    efUnmapped,      // the property has no Modbus register on this model: nothing was sent
    efNoProtocol,    // the module's protocol is not spoken by this tool: nothing was sent
    efConnection,    // the link itself failed: a gateway refused or out of reach, a name that does not resolve
    efLineLost,      // the line itself is gone (hang-up, vanished device): the transport's error names it
};
constexpr std::size_t ExchangeFailureCount = static_cast<std::size_t>(TExchangeFailure::efLineLost) + 1;

struct TExchangeResult {
    TExchangeFailure Failure = TExchangeFailure::efNone;
    // For a stray reply: which field did not match; for a bad checksum: rfChecksum.
    TReplyFault Fault = TReplyFault::rfNone;
    uint8_t ExceptionCode = 0;
    // Frames dropped as stray during the exchange.
    uint16_t StrayCount = 0;
    // Bytes of the frame that ended the attempt (the answer, a damaged frame, an exception reply,
    // or what came of a frame cut short).
    uint16_t Received = 0;
    // The last frame (or partial frame) received, as far as it fits.
    static constexpr size_t KeptBytes = 16;
    uint8_t Last[KeptBytes] = {};
    uint16_t LastLength = 0;

    bool Ok() const { return Failure == TExchangeFailure::efNone; }
    void Keep(const uint8_t* frame, size_t length);
};

// Whether another attempt may follow an attempt that ended so.
bool MayRepeat(const TExchangeResult& attempt, const TReplyRule* rule);

// Short English names, for messages and traces.
const char* FailureName(TExchangeFailure failure);
// "wrong address", "wrong property", "wrong byte count", ...
const char* FaultName(TReplyFault fault);

// Receives the stray frames a transport drops while it waits for the answer.
class TStrayListener {
public:
    virtual void StrayReply(const uint8_t* frame, size_t length, TReplyFault fault) = 0;

protected:
    ~TStrayListener() = default;
};

// Cuts a byte stream into frames by a rule and judges each: the one frame reader of the serial
// bus and of the UDP access point. Bytes go in at Tail(); once Wanted() is 0 the frame at the front
// is whole and Judge() tells what it is; a stray frame is then dropped with Drop() and the bytes
// after it make the next frame.
class TFrameCutter {
public:
    TFrameCutter(const TReplyRule& rule, uint8_t* buffer, size_t capacity)
        : FRule(rule), FBuffer(buffer), FCapacity(capacity)
    {
    }

    uint8_t* Tail() { return FBuffer + FHave; }
    size_t Room() const { return FCapacity - FHave; }
    void Added(size_t count) { FHave += count; }
    // Bytes still missing before the front frame can be judged; 0 when it is whole. A frame that
    // cannot fit the buffer is whole at the buffer's end (it then fails its checksum).
    size_t Wanted() const;

    // The front frame, FrameSize() bytes; call once Wanted() is 0.
    TReplyFault Judge() const;
    const uint8_t* Frame() const { return FBuffer; }
    size_t FrameSize() const;
    size_t Have() const { return FHave; }
    // Removes the front frame; the bytes after it move to the front.
    void Drop();

private:
    const TReplyRule& FRule;
    uint8_t* FBuffer;
    size_t FCapacity;
    size_t FHave = 0;
};

}  // namespace zevo
