#include "registry/bus_listener.h"

#include <algorithm>

#include "helper/helper.h"
#include "protocol/buffer.h"
#include "registry/device_profiles.h"
#include "registry/device_register.h"

namespace zevo {

namespace {

using TState = TFrameLength::TState;

// A Tarkal frame: address, operation, object, property (2), value (4), CRC (2).
constexpr std::size_t kTarkalLength = 11;
// Address, function, CRC: nothing shorter is a Modbus RTU frame.
constexpr std::size_t kModbusMinLength = 4;
// The longest frame the length rules can give: function 23's request, 13 bytes and 255 written.
// A "length" beyond it comes from garbage, not from a frame.
constexpr std::size_t kLongestFrame = 13 + 255;

constexpr TFrameLength Known(std::size_t bytes) { return {TState::Known, bytes}; }
constexpr TFrameLength NeedMore(std::size_t bytes) { return {TState::NeedMore, bytes}; }
constexpr TFrameLength Unknown() { return {TState::Unknown, 0}; }

uint16_t Word(std::span<const uint8_t> b, std::size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b, std::size_t from, std::size_t to)
{
    if (a.size() < to || b.size() < to) return false;
    return std::equal(a.begin() + static_cast<std::ptrdiff_t>(from), a.begin() + static_cast<std::ptrdiff_t>(to),
                      b.begin() + static_cast<std::ptrdiff_t>(from));
}

const char* FunctionName(uint8_t function)
{
    switch (function) {
    case 1: return "read coils";
    case 2: return "read discrete inputs";
    case 3: return "read holding registers";
    case 4: return "read input registers";
    case 5: return "write single coil";
    case 6: return "write single register";
    case 7: return "read exception status";
    case 8: return "diagnostics";
    case 11: return "get comm event counter";
    case 12: return "get comm event log";
    case 15: return "write multiple coils";
    case 16: return "write multiple registers";
    case 17: return "report server ID";
    case 20: return "read file record";
    case 21: return "write file record";
    case 22: return "mask write register";
    case 23: return "read/write multiple registers";
    case 24: return "read FIFO queue";
    case 43: return "encapsulated interface transport";
    default: return nullptr;
    }
}

std::string FunctionText(uint8_t function)
{
    const char* name = FunctionName(function);
    return name ? std::string(name) : "function " + IntToStr(function);
}

std::string ExceptionText(uint8_t code)
{
    const char* name = nullptr;
    switch (code) {
    case 1: name = "illegal function"; break;
    case 2: name = "illegal data address"; break;
    case 3: name = "illegal data value"; break;
    case 4: name = "server device failure"; break;
    case 5: name = "acknowledge"; break;
    case 6: name = "server device busy"; break;
    case 8: name = "memory parity error"; break;
    case 10: name = "gateway path unavailable"; break;
    case 11: name = "gateway target device failed to respond"; break;
    default: break;
    }
    std::string text = "exception " + IntToStr(code);
    if (name) text += std::string(" (") + name + ")";
    return text;
}

bool IsException(const TSniffedFrame& frame)
{
    return frame.Protocol == TTrafficMode::tmModbus && frame.Kind == TFrameKind::fkReply && frame.Bytes.size() >= 5 &&
           (frame.Bytes[1] & 0x80) != 0;
}

// "Initial register:  [0x0000]" -> "Initial register: 0x0000".
std::string Clean(const std::string& label)
{
    std::string out;
    bool blank = false;
    for (const char c : label) {
        if (c == '[' || c == ']') continue;
        if (c == ' ' || c == '\t') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// "Function:[READ - Request]" -> "READ - Request".
std::string FunctionWords(const std::string& label)
{
    const std::size_t open = label.find('[');
    const std::size_t close = label.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return Clean(label);
    return Clean(label.substr(open + 1, close - open - 1));
}

// The value after the label of a data line: "AsInteger: 10" -> "10".
std::string ValuePart(const std::string& label)
{
    const std::size_t colon = label.find(':');
    return Clean(colon == std::string::npos ? label : label.substr(colon + 1));
}

std::string ModbusMeaning(const TSniffedFrame& frame)
{
    const auto& b = frame.Bytes;
    const uint8_t function = b[1] & 0x7F;
    if (IsException(frame)) return FunctionText(function) + ": " + ExceptionText(b[2]);
    const std::string name = FunctionText(function);
    const bool reply = frame.Kind == TFrameKind::fkReply;
    auto range = [&] { return ", start 0x" + IntToHex(Word(b, 2), 4) + ", count " + IntToStr(Word(b, 4)); };
    switch (function) {
    case 1:
    case 2:
    case 3:
    case 4:
        if (!reply) return b.size() >= 8 ? name + range() : name;
        if (function >= 3 && b.size() >= 5 + std::size_t{b[2]}) {
            std::string text = name + ":";
            for (std::size_t at = 3; at + 1 < 3 + std::size_t{b[2]}; at += 2) text += " 0x" + IntToHex(Word(b, at), 4);
            return text;
        }
        return name + ": " + IntToStr(b.size() >= 3 ? b[2] : 0) + " bytes";
    case 5:
        if (b.size() < 8) return name;
        return name + " 0x" + IntToHex(Word(b, 2), 4) + " = " + (Word(b, 4) == 0xFF00 ? "ON" : "OFF");
    case 6:
        if (b.size() < 8) return name;
        return name + " 0x" + IntToHex(Word(b, 2), 4) + " = 0x" + IntToHex(Word(b, 4), 4);
    case 15:
    case 16: return b.size() >= 8 ? name + range() : name;
    default: return name;
    }
}

}  // namespace

// ---- lengths and matching ----

TFrameLength ModbusRequestLength(std::span<const uint8_t> head)
{
    if (head.size() < 2) return NeedMore(2);
    switch (head[1]) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8: return Known(8);  // address, function, two words, CRC
    case 7:
    case 11:
    case 12:
    case 17: return Known(4);  // address, function, CRC
    case 15:
    case 16:
        // address, function, start, quantity, byte count, data, CRC
        if (head.size() < 7) return NeedMore(7);
        return Known(9 + std::size_t{head[6]});
    case 20:
    case 21:
        if (head.size() < 3) return NeedMore(3);
        return Known(5 + std::size_t{head[2]});
    case 22: return Known(10);  // address, function, register, AND mask, OR mask, CRC
    case 23:
        // address, function, read start, read quantity, write start, write quantity, byte count, data, CRC
        if (head.size() < 11) return NeedMore(11);
        return Known(13 + std::size_t{head[10]});
    case 24: return Known(6);  // address, function, FIFO pointer, CRC
    default: return Unknown();
    }
}

TFrameLength ModbusReplyLength(std::span<const uint8_t> head)
{
    if (head.size() < 2) return NeedMore(2);
    if (head[1] & 0x80) return Known(5);  // address, function | 0x80, exception code, CRC
    switch (head[1]) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 23:
        // address, function, byte count, data, CRC. A read returns at least one bit or register, and
        // registers come whole: a count of 0 (or an odd one for registers) is no reply.
        if (head.size() < 3) return NeedMore(3);
        if (head[2] == 0 || (head[1] >= 3 && head[2] % 2 != 0)) return Unknown();
        return Known(5 + std::size_t{head[2]});
    case 12:
    case 17:
    case 20:
    case 21:
        if (head.size() < 3) return NeedMore(3);
        return Known(5 + std::size_t{head[2]});
    case 5:
    case 6:
    case 8:
    case 11:
    case 15:
    case 16: return Known(8);
    case 7: return Known(5);
    case 22: return Known(10);
    case 24:
        // address, function, byte count (2), FIFO count (2), values, CRC
        if (head.size() < 4) return NeedMore(4);
        return Known(6 + std::size_t{Word(head, 2)});
    default: return Unknown();
    }
}

bool ReplyAnswers(const TSniffedFrame& request, std::span<const uint8_t> reply, TTrafficMode protocol)
{
    const std::span<const uint8_t> q = request.Bytes;
    if (protocol != request.Protocol || q.empty() || reply.empty() || q[0] != reply[0]) return false;
    if (protocol == TTrafficMode::tmTarkal)
        return q.size() == kTarkalLength && reply.size() == kTarkalLength && SameBytes(q, reply, 2, 5);
    if (q.size() < kModbusMinLength || reply.size() < kModbusMinLength) return false;
    if (reply[1] == (q[1] | 0x80)) return true;
    if (reply[1] != q[1]) return false;
    switch (q[1]) {
    case 1:
    case 2:
        return q.size() >= 8 && reply.size() >= 3 && reply[2] == (Word(q, 4) + 7) / 8;
    case 3:
    case 4:
    case 23:
        return q.size() >= 8 && reply.size() >= 3 && reply[2] == 2 * Word(q, 4);
    case 5:
    case 6:
    case 15:
    case 16: return SameBytes(q, reply, 2, 6);
    case 22: return SameBytes(q, reply, 2, 8);
    default: return true;
    }
}

// ---- splitter ----

TFrameSplitter::TFrameSplitter(TListenProtocol protocol, uint32_t baud, uint8_t bitsPerCharacter,
                               uint64_t replyTimeoutUs)
    : FProtocol(protocol), FReplyTimeoutUs(replyTimeoutUs)
{
    if (baud == 0) baud = 9600;
    // 3.5 characters: 35 tenths of bitsPerCharacter bit times, rounded up.
    FGapUs = baud > 19200 ? 1750 : (uint64_t{35} * bitsPerCharacter * 1000000 + 10ull * baud - 1) / (10ull * baud);
    if (protocol == TListenProtocol::lpTarkal) FLastProtocol = TTrafficMode::tmTarkal;
}

std::vector<TFrameSplitter::TCandidate> TFrameSplitter::Candidates(std::size_t at) const
{
    std::vector<TCandidate> out;
    const std::span<const uint8_t> head(FBuffer.data() + at, FBuffer.size() - at);
    if (FProtocol != TListenProtocol::lpModbus) {
        out.push_back({TTrafficMode::tmTarkal, TFrameKind::fkRequest, Known(kTarkalLength)});
        out.push_back({TTrafficMode::tmTarkal, TFrameKind::fkReply, Known(kTarkalLength)});
    }
    if (FProtocol != TListenProtocol::lpTarkal) {
        auto add = [&](TFrameKind kind, TFrameLength length) {
            if (length.State == TState::Unknown) return;
            // Garbage read as a byte count can ask for more than any frame holds.
            if (length.State == TState::Known && (length.Bytes > kLongestFrame || length.Bytes < kModbusMinLength))
                return;
            out.push_back({TTrafficMode::tmModbus, kind, length});
        };
        add(TFrameKind::fkRequest, ModbusRequestLength(head));
        add(TFrameKind::fkReply, ModbusReplyLength(head));
    }
    return out;
}

bool TFrameSplitter::Sound(const TCandidate& c, std::size_t at) const
{
    if (c.Length.State != TState::Known || at + c.Length.Bytes > FBuffer.size()) return false;
    const uint8_t* frame = FBuffer.data() + at;
    if (Crc16(frame, c.Length.Bytes) != 0) return false;
    // Listening for both, a Tarkal frame must carry one of its two operations: an 11-byte Modbus
    // frame may check as well.
    if (c.Protocol == TTrafficMode::tmTarkal && FProtocol == TListenProtocol::lpAuto && frame[1] > 1) return false;
    return true;
}

bool TFrameSplitter::ExpectsReplyFrom(uint8_t address, TTrafficMode protocol) const
{
    return FExpecting && FExpecting->Protocol == protocol && FExpecting->Bytes[0] == address;
}

int TFrameSplitter::Preference(const TCandidate& c, std::size_t at) const
{
    int score = 0;
    const std::span<const uint8_t> frame(FBuffer.data() + at, c.Length.Bytes);
    if (c.Kind == TFrameKind::fkReply && FExpecting && ReplyAnswers(*FExpecting, frame, c.Protocol))
        score = 30;
    else if (c.Kind == TFrameKind::fkRequest)
        score = 20;  // a Tarkal reply looks like a request: it is one unless it answers the one waiting
    else
        score = 10;
    if (c.Protocol == FLastProtocol) ++score;
    return score;
}

std::optional<TFrameSplitter::TCandidate> TFrameSplitter::SoundFrameAt(std::size_t at) const
{
    std::optional<TCandidate> best;
    int bestScore = -1;
    for (const TCandidate& c : Candidates(at)) {
        if (!Sound(c, at)) continue;
        const int score = Preference(c, at);
        if (score > bestScore) {
            best = c;
            bestScore = score;
        }
    }
    return best;
}

void TFrameSplitter::Emit(std::size_t count, TTrafficMode protocol, TFrameKind kind, bool sound)
{
    TSniffedFrame frame;
    frame.Bytes.assign(FBuffer.begin(), FBuffer.begin() + static_cast<std::ptrdiff_t>(count));
    frame.FirstUs = FStamps.front();
    frame.LastUs = FStamps[count - 1];
    frame.Protocol = protocol;
    frame.Kind = kind;
    frame.ChecksumOk = sound;
    frame.Number = ++FCount;
    FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<std::ptrdiff_t>(count));
    FStamps.erase(FStamps.begin(), FStamps.begin() + static_cast<std::ptrdiff_t>(count));
    if (sound) FLastProtocol = protocol;
    if (kind == TFrameKind::fkRequest) {
        // No module answers a Modbus broadcast, nor a request it could not read.
        const bool answered = sound && !(protocol == TTrafficMode::tmModbus && frame.Bytes[0] == 0);
        if (answered)
            FExpecting = frame;
        else
            FExpecting.reset();
    } else if (kind == TFrameKind::fkReply && FExpecting && FExpecting->Protocol == protocol &&
               FExpecting->Bytes[0] == frame.Bytes[0]) {
        // Answered (or answered with a damaged reply): what follows is the master's next request.
        if (!sound || ReplyAnswers(*FExpecting, frame.Bytes, protocol)) FExpecting.reset();
    }
    FOut.push_back(std::move(frame));
}

void TFrameSplitter::Cut(bool final)
{
    FStuckFlag = false;
    while (!FBuffer.empty()) {
        if (const auto sound = SoundFrameAt(0)) {
            Emit(sound->Length.Bytes, sound->Protocol, sound->Kind, true);
            continue;
        }
        const std::vector<TCandidate> candidates = Candidates(0);
        if (!final) {
            const bool open = std::any_of(candidates.begin(), candidates.end(), [&](const TCandidate& c) {
                return c.Length.State == TState::NeedMore ||
                       (c.Length.State == TState::Known && c.Length.Bytes > FBuffer.size());
            });
            if (open) return;
        }
        // Nothing at the start can become sound. A sound frame further on shows where the bad one
        // ends; a frame of exactly that length is a frame with a bad checksum, anything else garbage.
        std::size_t end = 0;
        for (std::size_t at = 1; at < FBuffer.size() && end == 0; ++at)
            if (SoundFrameAt(at)) end = at;
        if (end == 0) {
            // The reply the waiting request asked for, damaged on the way.
            for (const TCandidate& c : candidates) {
                if (c.Kind != TFrameKind::fkReply || c.Length.State != TState::Known ||
                    c.Length.Bytes > FBuffer.size() || !ExpectsReplyFrom(FBuffer[0], c.Protocol))
                    continue;
                if (c.Protocol == TTrafficMode::tmModbus && (FBuffer[1] & 0x7F) != FExpecting->Bytes[1]) continue;
                end = c.Length.Bytes;
                break;
            }
        }
        if (end == 0 && !final) {
            // Wait for the gap that ends it, but hold no more than a frame's worth of noise.
            if (FBuffer.size() <= 2 * kLongestFrame) {
                FStuckFlag = true;
                return;
            }
            end = FBuffer.size() - kLongestFrame;
        }
        if (end == 0) end = FBuffer.size();
        std::optional<TCandidate> shaped;
        int bestScore = -1;
        for (const TCandidate& c : candidates) {
            if (c.Length.State != TState::Known || c.Length.Bytes != end) continue;
            const int score = Preference(c, 0);
            if (score > bestScore) {
                shaped = c;
                bestScore = score;
            }
        }
        if (shaped)
            Emit(end, shaped->Protocol, shaped->Kind, false);
        else
            Emit(end, FProtocol == TListenProtocol::lpTarkal ? TTrafficMode::tmTarkal : FLastProtocol,
                 TFrameKind::fkGarbage, false);
    }
}

void TFrameSplitter::Expire(uint64_t nowUs)
{
    if (FExpecting && nowUs > FExpecting->LastUs + FReplyTimeoutUs) FExpecting.reset();
}

void TFrameSplitter::Feed(std::span<const uint8_t> bytes, uint64_t nowUs)
{
    if (bytes.empty()) return;
    if (!FBuffer.empty()) {
        const uint64_t quiet = nowUs > FStamps.back() ? nowUs - FStamps.back() : 0;
        if (quiet >= SilenceUs || (FStuckFlag && quiet >= FGapUs)) Cut(true);
    }
    Expire(nowUs);
    FBuffer.insert(FBuffer.end(), bytes.begin(), bytes.end());
    FStamps.insert(FStamps.end(), bytes.size(), nowUs);
    Cut(false);
}

void TFrameSplitter::Idle(uint64_t nowUs)
{
    if (FBuffer.empty()) return;
    const uint64_t quiet = nowUs > FStamps.back() ? nowUs - FStamps.back() : 0;
    if (quiet >= SilenceUs || (FStuckFlag && quiet >= FGapUs)) Cut(true);
}

void TFrameSplitter::Finish()
{
    if (!FBuffer.empty()) Cut(true);
}

std::optional<uint64_t> TFrameSplitter::NextDeadlineUs() const
{
    if (FBuffer.empty()) return std::nullopt;
    return FStamps.back() + (FStuckFlag ? FGapUs : SilenceUs);
}

std::vector<TSniffedFrame> TFrameSplitter::Take()
{
    std::vector<TSniffedFrame> out;
    out.swap(FOut);
    return out;
}

// ---- pairing ----

void TExchangeTracker::Add(TSniffedFrame frame)
{
    switch (frame.Kind) {
    case TFrameKind::fkRequest: {
        if (FWaiting) FQueue[*FWaiting].NoReply = true;
        FWaiting.reset();
        TSniffExchange entry;
        entry.Broadcast = frame.Protocol == TTrafficMode::tmModbus && frame.Bytes[0] == 0;
        const bool waits = !entry.Broadcast;
        entry.Request = std::move(frame);
        FQueue.push_back(std::move(entry));
        if (waits) FWaiting = FQueue.size() - 1;
        break;
    }
    case TFrameKind::fkReply: {
        if (FWaiting) {
            TSniffExchange& waiting = FQueue[*FWaiting];
            const TSniffedFrame& request = *waiting.Request;
            // A damaged reply counts when it comes from the module asked and names the function asked.
            const bool damagedAnswer = !frame.ChecksumOk && frame.Protocol == request.Protocol &&
                                       frame.Bytes.size() >= 2 && frame.Bytes[0] == request.Bytes[0] &&
                                       (frame.Protocol == TTrafficMode::tmTarkal ||
                                        (frame.Bytes[1] & 0x7F) == request.Bytes[1]);
            if (ReplyAnswers(request, frame.Bytes, frame.Protocol) || damagedAnswer) {
                const uint64_t from = request.LastUs;
                waiting.ReplyMs = frame.FirstUs > from ? static_cast<double>(frame.FirstUs - from) / 1000.0 : 0.0;
                waiting.Reply = std::move(frame);
                FWaiting.reset();
                break;
            }
        }
        TSniffExchange entry;
        entry.Stray = true;
        entry.Reply = std::move(frame);
        FQueue.push_back(std::move(entry));
        break;
    }
    case TFrameKind::fkGarbage: {
        TSniffExchange entry;
        entry.IsGarbage = true;
        entry.Request = std::move(frame);
        FQueue.push_back(std::move(entry));
        break;
    }
    }
}

void TExchangeTracker::Idle(uint64_t nowUs)
{
    if (!FWaiting) return;
    TSniffExchange& waiting = FQueue[*FWaiting];
    if (nowUs >= waiting.Request->LastUs + FReplyTimeoutUs) {
        waiting.NoReply = true;
        FWaiting.reset();
    }
}

void TExchangeTracker::Finish()
{
    if (FWaiting) FQueue[*FWaiting].NoReply = true;
    FWaiting.reset();
}

std::optional<uint64_t> TExchangeTracker::NextDeadlineUs() const
{
    if (!FWaiting) return std::nullopt;
    return FQueue[*FWaiting].Request->LastUs + FReplyTimeoutUs;
}

std::vector<TSniffExchange> TExchangeTracker::Take()
{
    std::vector<TSniffExchange> out;
    while (!FQueue.empty() && !(FWaiting && *FWaiting == 0)) {
        out.push_back(std::move(FQueue.front()));
        FQueue.pop_front();
        if (FWaiting) --*FWaiting;
    }
    return out;
}

// ---- meaning ----

std::vector<std::string> FrameProblems(const TSniffedFrame& frame)
{
    if (frame.Kind == TFrameKind::fkGarbage) return {"garbage"};
    std::vector<std::string> out;
    if (!frame.ChecksumOk) out.push_back("bad checksum");
    if (IsException(frame)) out.push_back(ExceptionText(frame.Bytes[2]));
    return out;
}

std::vector<std::string> ExchangeProblems(const TSniffExchange& exchange)
{
    if (exchange.IsGarbage) return {"garbage"};
    std::vector<std::string> out;
    if (exchange.Request && !exchange.Request->ChecksumOk) out.push_back("bad checksum in the request");
    if (exchange.NoReply) out.push_back("no reply");
    if (exchange.Stray) out.push_back("stray reply");
    if (exchange.Reply)
        for (std::string& problem : FrameProblems(*exchange.Reply)) out.push_back(std::move(problem));
    return out;
}

std::string FrameMeaning(const TSniffedFrame& frame, const TTrafficTexts& texts)
{
    if (frame.Kind == TFrameKind::fkGarbage) return "garbage";
    const bool reply = frame.Kind == TFrameKind::fkReply;
    if (frame.Protocol == TTrafficMode::tmModbus && (frame.Bytes.size() < kModbusMinLength || IsException(frame)))
        return frame.Bytes.size() < kModbusMinLength ? texts.UnknownFormat : ModbusMeaning(frame);
    const TTrafficDecoding decoding = DecodeTraffic(frame.Bytes, reply ? 1 : 0, frame.Protocol, texts);
    const auto& nodes = decoding.Nodes;
    const bool readable = nodes.size() > 2 && std::none_of(nodes.begin(), nodes.end(), [&](const TTrafficNode& n) {
        return n.Label == texts.UnknownFormat || n.Label.find(texts.FunctionError) != std::string::npos;
    });
    if (!readable) {
        if (frame.Protocol == TTrafficMode::tmModbus) return ModbusMeaning(frame);
        return frame.Bytes.size() == kTarkalLength ? "operation " + IntToStr(frame.Bytes[1]) : texts.UnknownFormat;
    }
    std::string text;
    auto add = [&](const std::string& part) {
        if (part.empty()) return;
        if (!text.empty()) text += ", ";
        text += part;
    };
    // The first node is the address and the last the checksum: both are shown apart.
    for (std::size_t i = 1; i + 1 < nodes.size(); ++i) {
        const TTrafficNode& node = nodes[i];
        // A reply's function (and a Tarkal reply's object and property) only repeat its request's.
        if (node.First == 1 && node.Count == 1) {
            if (!reply) add(FunctionWords(node.Label));
            continue;
        }
        const bool tarkal = frame.Protocol == TTrafficMode::tmTarkal;
        if (reply && tarkal && (node.First == 2 || node.First == 3)) continue;
        // A Tarkal read carries no value.
        if (!reply && tarkal && frame.Bytes[1] == 0 && !node.Children.empty()) continue;
        std::string part = Clean(node.Label);
        if (!node.Children.empty()) {
            part += ' ' + ValuePart(node.Children[0].Label);
            std::string rest;
            for (std::size_t c = 1; c < node.Children.size(); ++c)
                rest += (rest.empty() ? "" : "; ") + ValuePart(node.Children[c].Label);
            if (!rest.empty()) part += " (" + rest + ")";
        }
        add(part);
    }
    return text;
}

std::optional<uint16_t> ModelWordOf(const TSniffExchange& exchange)
{
    if (!exchange.Request || !exchange.Reply || !exchange.Request->ChecksumOk || !exchange.Reply->ChecksumOk)
        return std::nullopt;
    const auto& q = exchange.Request->Bytes;
    const auto& r = exchange.Reply->Bytes;
    if (exchange.Request->Protocol == TTrafficMode::tmTarkal) {
        // A read of object 0, property 0; the value travels most significant byte first.
        if (q.size() != kTarkalLength || r.size() != kTarkalLength || q[1] != 0 || q[2] != 0 || Word(q, 3) != 0)
            return std::nullopt;
        return Word(r, 7);
    }
    // Function 3 from register 0, at least two registers: the model word's low half is register 1.
    if (q.size() != 8 || q[1] != 3 || Word(q, 2) != 0 || Word(q, 4) < 2 || r.size() < 9 || r[1] != 3 || r[2] < 4)
        return std::nullopt;
    return Word(r, 5);
}

void TListenedModels::Learn(const TSniffExchange& exchange)
{
    const auto word = ModelWordOf(exchange);
    if (!word) return;
    std::string name = ModelName(*word);
    if (!name.empty()) FNames[exchange.Request->Bytes[0]] = std::move(name);
}

std::string TListenedModels::ModelAt(uint8_t address) const
{
    const auto found = FNames.find(address);
    return found == FNames.end() ? std::string() : found->second;
}

std::vector<TDeviceContextRow> ListenedContext(const TDeviceList& profiles, const TListenedModels& models,
                                               const TSniffedFrame& request)
{
    if (request.Bytes.empty()) return {};
    const std::string model = models.ModelAt(request.Bytes[0]);
    if (model.empty()) return {};
    const TTrafficDecoding decoding = DecodeTraffic(request.Bytes, 0, request.Protocol);
    std::vector<TDeviceContextRow> rows = DeviceContext(profiles, decoding.Target);
    std::erase_if(rows, [&](const TDeviceContextRow& row) { return row.Device != model; });
    return rows;
}

}  // namespace zevo
