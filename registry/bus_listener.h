#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "registry/traffic_decoder.h"

// Listening to a line that another master drives: the byte stream cut into frames, each frame told
// as a request, a reply or garbage, and each request paired with its reply. Nothing here reads a
// port or a clock: the bytes come with the times they were read, and time passing without bytes is
// told by Idle(), so every rule runs the same in a unit test and on a line.

namespace zevo {

enum class TListenProtocol : uint8_t { lpTarkal, lpModbus, lpAuto };

enum class TFrameKind : uint8_t { fkRequest, fkReply, fkGarbage };

struct TSniffedFrame {
    std::vector<uint8_t> Bytes;
    // The frame's place in the stream: 1 for the first frame cut.
    uint32_t Number = 0;
    // When the first and the last byte were read, in microseconds of the caller's monotonic clock.
    uint64_t FirstUs = 0;
    uint64_t LastUs = 0;
    // Garbage carries the protocol the splitter was listening for (Modbus when listening for both).
    TTrafficMode Protocol = TTrafficMode::tmModbus;
    TFrameKind Kind = TFrameKind::fkGarbage;
    bool ChecksumOk = false;
};

// What the first bytes of a frame say about its length.
struct TFrameLength {
    enum class TState : uint8_t { Known, NeedMore, Unknown };
    TState State = TState::Unknown;
    // Known: the whole frame with its CRC. NeedMore: how many bytes must be in to know it.
    std::size_t Bytes = 0;

    bool operator==(const TFrameLength&) const = default;
};

// The length of a Modbus RTU request or reply from its first bytes (address, function, then the
// fields that fix the rest). Unknown for function codes whose frames this tool cannot size.
TFrameLength ModbusRequestLength(std::span<const uint8_t> head);
TFrameLength ModbusReplyLength(std::span<const uint8_t> head);

// Whether reply answers request as a master would check it. Modbus: address, function or its
// exception form, and the byte count (reads) or the echoed fields (writes). Tarkal: address, object
// and property.
bool ReplyAnswers(const TSniffedFrame& request, std::span<const uint8_t> reply, TTrafficMode protocol);

// Cuts a byte stream into frames. A frame whose length follows from its first bytes ends when
// that many bytes are in; its checksum says whether it is sound. Bytes that cannot become a sound
// frame end at a silence: the 3.5-character gap of Modbus RTU when no frame can still complete
// them, or 20 ms when one could (a USB adapter delivers a frame in bursts up to its latency timer
// apart, so a shorter gap would cut healthy frames in two).
class TFrameSplitter {
public:
    // The silence after which a frame that could still complete is given up.
    static constexpr uint64_t SilenceUs = 20000;

    // bitsPerCharacter: start, data, parity and stop bits (10 for 8N1, 11 for 8E1).
    // replyTimeoutUs: how long a request waits for its reply; after it a frame like the request's
    // reply is taken for a new request (a master's retry), not for the reply.
    TFrameSplitter(TListenProtocol protocol, uint32_t baud, uint8_t bitsPerCharacter, uint64_t replyTimeoutUs);

    // Bytes as read from the line at nowUs.
    void Feed(std::span<const uint8_t> bytes, uint64_t nowUs);
    // No bytes until nowUs: ends what that silence ends.
    void Idle(uint64_t nowUs);
    // The capture ends: what is held becomes frames (a partial frame is garbage).
    void Finish();
    // When Idle would end something; empty while nothing is held.
    std::optional<uint64_t> NextDeadlineUs() const;
    // The frames cut so far, oldest first; they are handed over once.
    std::vector<TSniffedFrame> Take();

    // The 3.5-character gap: 3.5 x 11 bits / 9600 bit/s = 4.01 ms; the standard fixes 1.75 ms
    // above 19200 bit/s.
    uint64_t GapUs() const { return FGapUs; }
    std::size_t Held() const { return FBuffer.size(); }

private:
    struct TCandidate {
        TTrafficMode Protocol;
        TFrameKind Kind;
        TFrameLength Length;
    };
    std::vector<TCandidate> Candidates(std::size_t at) const;
    // The best sound frame that starts at offset at and lies wholly in the buffer.
    std::optional<TCandidate> SoundFrameAt(std::size_t at) const;
    bool Sound(const TCandidate& c, std::size_t at) const;
    int Preference(const TCandidate& c, std::size_t at) const;
    bool ExpectsReplyFrom(uint8_t address, TTrafficMode protocol) const;
    // Cuts what can be cut; final: no more bytes will join the held ones.
    void Cut(bool final);
    void Emit(std::size_t count, TTrafficMode protocol, TFrameKind kind, bool sound);
    void Expire(uint64_t nowUs);

    TListenProtocol FProtocol;
    uint64_t FGapUs;
    uint64_t FReplyTimeoutUs;
    std::vector<uint8_t> FBuffer;
    std::vector<uint64_t> FStamps;
    std::optional<TSniffedFrame> FExpecting;
    TTrafficMode FLastProtocol = TTrafficMode::tmModbus;
    // What is held can no longer become a sound frame: it ends at the 3.5-character gap.
    bool FStuckFlag = false;
    uint32_t FCount = 0;
    std::vector<TSniffedFrame> FOut;
};

// One line of a listening session: a request with its reply, a request left without one, a reply
// that answers no request, or garbage.
struct TSniffExchange {
    std::optional<TSniffedFrame> Request;
    std::optional<TSniffedFrame> Reply;
    // Reply time: from the request's last byte to the reply's first, ms.
    double ReplyMs = 0;
    bool NoReply = false;
    // A Modbus request to address 0: no module answers it.
    bool Broadcast = false;
    // A reply that answers no pending request (the frame is in Reply).
    bool Stray = false;
    // Bytes that are no frame (held in Request).
    bool IsGarbage = false;

    // The frame a one-frame entry (stray reply, garbage) holds.
    const TSniffedFrame& Single() const { return Request ? *Request : *Reply; }
};

// Pairs requests with replies, in the order the first frame of each entry arrived.
class TExchangeTracker {
public:
    explicit TExchangeTracker(uint64_t replyTimeoutUs) : FReplyTimeoutUs(replyTimeoutUs) {}

    void Add(TSniffedFrame frame);
    // A request waiting longer than the time-out has no reply.
    void Idle(uint64_t nowUs);
    // The capture ends: a request still waiting has no reply.
    void Finish();
    std::optional<uint64_t> NextDeadlineUs() const;
    // The entries settled so far, in arrival order; an entry behind a waiting request waits with it.
    std::vector<TSniffExchange> Take();

private:
    uint64_t FReplyTimeoutUs;
    std::deque<TSniffExchange> FQueue;
    // Index into FQueue of the request waiting for its reply.
    std::optional<std::size_t> FWaiting;
};

// ---- what an exchange means ----

// The problems of a frame or an entry, in words: "no reply", "bad checksum", "exception 2 (illegal
// data address)", "stray reply", "garbage".
std::vector<std::string> FrameProblems(const TSniffedFrame& frame);
std::vector<std::string> ExchangeProblems(const TSniffExchange& exchange);

// One line of what a frame says, built from the traffic decoder's tree (without the address and the
// checksum, shown apart); frames the decoder cannot read are described by their function.
std::string FrameMeaning(const TSniffedFrame& frame, const TTrafficTexts& texts = EnglishTrafficTexts());

// The model word a sound exchange reads (Tarkal object 0, property 0; Modbus registers 0-1), if it
// reads it.
std::optional<uint16_t> ModelWordOf(const TSniffExchange& exchange);

// The module models learned from the traffic, by address, for naming what a frame touches.
class TListenedModels {
public:
    void Learn(const TSniffExchange& exchange);
    // The model name of the module at address; empty when not known.
    std::string ModelAt(uint8_t address) const;

private:
    std::map<uint8_t, std::string> FNames;
};

// The device-context rows of a request in the profile of the model known at its address; none
// when the model is not known.
std::vector<TDeviceContextRow> ListenedContext(const TDeviceList& profiles, const TListenedModels& models,
                                               const TSniffedFrame& request);

}  // namespace zevo
