// Listening to a line: the frame splitter fed byte streams as a line delivers them (whole, glued,
// split, with noise, cut short), the pairing of requests and replies, and the words an exchange is
// shown with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/buffer.h"
#include "registry/bus_listener.h"
#include "registry/device_profiles.h"
#include "tests/support/process.h"

using namespace zevo;

namespace {

using TBytes = std::vector<uint8_t>;

// A Modbus RTU frame: the given bytes and their CRC, low byte first.
TBytes Rtu(TBytes bytes)
{
    const std::size_t n = bytes.size();
    bytes.resize(n + 2);
    PutCrc16(bytes.data(), n);
    return bytes;
}

// A Tarkal frame: nine bytes and the same CRC.
TBytes Tarkal(TBytes nine) { return Rtu(std::move(nine)); }

TBytes Join(std::initializer_list<TBytes> parts)
{
    TBytes out;
    for (const TBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TBytes Flip(TBytes bytes, std::size_t at)
{
    bytes[at] ^= 0x10;
    return bytes;
}

TBytes Part(const TBytes& bytes, std::size_t from, std::size_t count)
{
    return TBytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                  bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// Read holding registers 0-1 at address 1 and its answer; write 0x01020304 to registers 0x20-0x21.
const TBytes ReadReq = Rtu({0x01, 0x03, 0x00, 0x00, 0x00, 0x02});
const TBytes ReadRep = Rtu({0x01, 0x03, 0x04, 0x00, 0x00, 0x00, 0x07});
const TBytes WriteReq = Rtu({0x01, 0x10, 0x00, 0x20, 0x00, 0x02, 0x04, 0x01, 0x02, 0x03, 0x04});
const TBytes WriteRep = Rtu({0x01, 0x10, 0x00, 0x20, 0x00, 0x02});
const TBytes Exception = Rtu({0x01, 0x83, 0x02});
const TBytes SetReg = Rtu({0x01, 0x06, 0x00, 0x01, 0x00, 0x05});
const TBytes Broadcast = Rtu({0x00, 0x06, 0x00, 0x01, 0x00, 0x05});
// Tarkal: read object 0 property 1 at address 1, and the reply carrying 42.
const TBytes TarkalReq = Tarkal({0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00});
const TBytes TarkalRep = Tarkal({0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x2A});

constexpr uint64_t kTimeoutUs = 1000000;

struct TChunk {
    TBytes Bytes;
    uint64_t AtUs;
};

// What a frame should come out as: kind, protocol, bytes, sound.
struct TExpect {
    TFrameKind Kind;
    TTrafficMode Protocol;
    TBytes Bytes;
    bool Sound;
};

constexpr auto Req = TFrameKind::fkRequest;
constexpr auto Rep = TFrameKind::fkReply;
constexpr auto Junk = TFrameKind::fkGarbage;
constexpr auto MB = TTrafficMode::tmModbus;
constexpr auto TK = TTrafficMode::tmTarkal;

struct TSplitCase {
    const char* Name;
    TListenProtocol Protocol;
    std::vector<TChunk> Chunks;
    // Idle() is called at this time after the last chunk (0: not at all), then Finish().
    uint64_t IdleAtUs;
    std::vector<TExpect> Frames;
};

std::string Hex(const TBytes& bytes)
{
    std::string s;
    for (const uint8_t b : bytes) s += (s.empty() ? "" : " ") + std::to_string(b);
    return s;
}

}  // namespace

TEST(FrameSplitter, CutsByteStreamsIntoFrames)
{
    const TBytes badReply = Flip(ReadRep, 4);  // a data bit flipped: length intact, CRC wrong
    const TBytes badRequest = Flip(ReadReq, 3);
    const std::vector<TSplitCase> cases = {
        {"modbus request and reply, each in one read",
         TListenProtocol::lpModbus,
         {{ReadReq, 0}, {ReadRep, 5000}},
         0,
         {{Req, MB, ReadReq, true}, {Rep, MB, ReadRep, true}}},
        {"request and reply glued into one read",
         TListenProtocol::lpModbus,
         {{Join({ReadReq, ReadRep}), 0}},
         0,
         {{Req, MB, ReadReq, true}, {Rep, MB, ReadRep, true}}},
        {"frames split across reads at odd places",
         TListenProtocol::lpModbus,
         {{Part(ReadReq, 0, 3), 0}, {Join({Part(ReadReq, 3, 5), Part(ReadRep, 0, 2)}), 800}, {Part(ReadRep, 2, 7), 9000}},
         0,
         {{Req, MB, ReadReq, true}, {Rep, MB, ReadRep, true}}},
        {"a pause inside a frame longer than 3.5 characters does not cut it (adapter latency)",
         TListenProtocol::lpModbus,
         {{Part(ReadReq, 0, 3), 0}, {Part(ReadReq, 3, 5), 16000}},
         0,
         {{Req, MB, ReadReq, true}}},
        {"function 16 request and reply",
         TListenProtocol::lpModbus,
         {{Join({WriteReq, WriteRep}), 0}},
         0,
         {{Req, MB, WriteReq, true}, {Rep, MB, WriteRep, true}}},
        {"exception reply",
         TListenProtocol::lpModbus,
         {{ReadReq, 0}, {Exception, 3000}},
         0,
         {{Req, MB, ReadReq, true}, {Rep, MB, Exception, true}}},
        {"one noise byte before a frame is garbage of its own",
         TListenProtocol::lpModbus,
         {{Join({{0x55}, ReadReq}), 0}},
         0,
         {{Junk, MB, {0x55}, false}, {Req, MB, ReadReq, true}}},
        {"noise between request and reply",
         TListenProtocol::lpModbus,
         {{Join({ReadReq, {0xFF, 0xFF}, ReadRep}), 0}},
         0,
         {{Req, MB, ReadReq, true}, {Junk, MB, {0xFF, 0xFF}, false}, {Rep, MB, ReadRep, true}}},
        {"a damaged reply to the waiting request ends at its length",
         TListenProtocol::lpModbus,
         {{ReadReq, 0}, {Join({badReply, ReadReq}), 4000}},
         0,
         {{Req, MB, ReadReq, true}, {Rep, MB, badReply, false}, {Req, MB, ReadReq, true}}},
        {"a damaged request ends at the 3.5-character gap",
         TListenProtocol::lpModbus,
         {{badRequest, 0}},
         5000,
         {{Req, MB, badRequest, false}}},
        {"a frame cut short is garbage after 20 ms of silence",
         TListenProtocol::lpModbus,
         {{Part(ReadReq, 0, 5), 0}},
         25000,
         {{Junk, MB, Part(ReadReq, 0, 5), false}}},
        {"a frame cut short and not yet silent is still held",
         TListenProtocol::lpModbus,
         {{Part(ReadReq, 0, 5), 0}},
         10000,
         {{Junk, MB, Part(ReadReq, 0, 5), false}}},  // only by Finish()
        {"an echoed write is the reply of the identical request",
         TListenProtocol::lpModbus,
         {{SetReg, 0}, {SetReg, 2000}},
         0,
         {{Req, MB, SetReg, true}, {Rep, MB, SetReg, true}}},
        {"the same write after the reply time-out is a retry, not a reply",
         TListenProtocol::lpModbus,
         {{SetReg, 0}, {SetReg, 2 * kTimeoutUs}},
         0,
         {{Req, MB, SetReg, true}, {Req, MB, SetReg, true}}},
        {"nobody answers a broadcast: its echo is a request",
         TListenProtocol::lpModbus,
         {{Broadcast, 0}, {Broadcast, 3000}},
         0,
         {{Req, MB, Broadcast, true}, {Req, MB, Broadcast, true}}},
        {"a reply without a request is still a reply",
         TListenProtocol::lpModbus,
         {{ReadRep, 0}},
         0,
         {{Rep, MB, ReadRep, true}}},
        {"tarkal request and reply",
         TListenProtocol::lpTarkal,
         {{TarkalReq, 0}, {TarkalRep, 6000}},
         0,
         {{Req, TK, TarkalReq, true}, {Rep, TK, TarkalRep, true}}},
        {"tarkal frames glued with a noise byte between",
         TListenProtocol::lpTarkal,
         {{Join({TarkalReq, {0x00}, TarkalRep}), 0}},
         0,
         {{Req, TK, TarkalReq, true}, {Junk, TK, {0x00}, false}, {Rep, TK, TarkalRep, true}}},
        {"tarkal damaged reply",
         TListenProtocol::lpTarkal,
         {{TarkalReq, 0}, {Flip(TarkalRep, 8), 6000}},
         0,
         {{Req, TK, TarkalReq, true}, {Rep, TK, Flip(TarkalRep, 8), false}}},
        {"both protocols on one line",
         TListenProtocol::lpAuto,
         {{Join({TarkalReq, TarkalRep}), 0}, {Join({ReadReq, ReadRep}), 50000}},
         0,
         {{Req, TK, TarkalReq, true}, {Rep, TK, TarkalRep, true}, {Req, MB, ReadReq, true}, {Rep, MB, ReadRep, true}}},
    };
    for (const TSplitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFrameSplitter splitter(c.Protocol, 9600, 10, kTimeoutUs);
        uint64_t last = 0;
        for (const TChunk& chunk : c.Chunks) {
            splitter.Feed(chunk.Bytes, chunk.AtUs);
            last = chunk.AtUs;
        }
        if (c.IdleAtUs) splitter.Idle(last + c.IdleAtUs);
        std::vector<TSniffedFrame> frames = splitter.Take();
        splitter.Finish();
        for (TSniffedFrame& f : splitter.Take()) frames.push_back(std::move(f));
        ASSERT_EQ(frames.size(), c.Frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            EXPECT_EQ(Hex(frames[i].Bytes), Hex(c.Frames[i].Bytes));
            EXPECT_EQ(frames[i].Kind, c.Frames[i].Kind);
            EXPECT_EQ(frames[i].Protocol, c.Frames[i].Protocol);
            EXPECT_EQ(frames[i].ChecksumOk, c.Frames[i].Sound);
            EXPECT_EQ(frames[i].Number, i + 1);
        }
    }
}

TEST(FrameSplitter, SilenceRulesAndTimes)
{
    // 3.5 characters: 10 bits at 9600 -> 3.65 ms, 11 bits -> 4.01 ms; fixed 1.75 ms above 19200.
    EXPECT_EQ(TFrameSplitter(TListenProtocol::lpModbus, 9600, 10, kTimeoutUs).GapUs(), 3646u);
    EXPECT_EQ(TFrameSplitter(TListenProtocol::lpModbus, 9600, 11, kTimeoutUs).GapUs(), 4011u);
    EXPECT_EQ(TFrameSplitter(TListenProtocol::lpModbus, 19200, 11, kTimeoutUs).GapUs(), 2006u);
    EXPECT_EQ(TFrameSplitter(TListenProtocol::lpModbus, 38400, 11, kTimeoutUs).GapUs(), 1750u);

    TFrameSplitter splitter(TListenProtocol::lpModbus, 9600, 10, kTimeoutUs);
    EXPECT_FALSE(splitter.NextDeadlineUs());
    // Part of a frame that can still complete waits for 20 ms of silence, not for the gap.
    splitter.Feed(Part(ReadReq, 0, 4), 100000);
    ASSERT_TRUE(splitter.NextDeadlineUs());
    EXPECT_EQ(*splitter.NextDeadlineUs(), 100000 + TFrameSplitter::SilenceUs);
    splitter.Idle(100000 + TFrameSplitter::SilenceUs - 1);
    EXPECT_TRUE(splitter.Take().empty());
    splitter.Feed(Part(ReadReq, 4, 4), 110000);
    const auto whole = splitter.Take();
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].FirstUs, 100000u);
    EXPECT_EQ(whole[0].LastUs, 110000u);
    EXPECT_FALSE(splitter.NextDeadlineUs());

    // Bytes that can no longer become a sound frame end at the gap.
    const TBytes bad = Flip(ReadReq, 6);
    splitter.Feed(bad, 200000);
    ASSERT_TRUE(splitter.NextDeadlineUs());
    EXPECT_EQ(*splitter.NextDeadlineUs(), 200000 + splitter.GapUs());
    splitter.Idle(200000 + splitter.GapUs());
    const auto cut = splitter.Take();
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_FALSE(cut[0].ChecksumOk);
    EXPECT_EQ(cut[0].Bytes, bad);

    // A damaged reply of the length the waiting request asked for is known at once: no gap needed.
    splitter.Feed(ReadReq, 250000);
    splitter.Feed(Flip(ReadRep, 4), 255000);
    const auto answered = splitter.Take();
    ASSERT_EQ(answered.size(), 2u);
    EXPECT_EQ(answered[1].Kind, TFrameKind::fkReply);
    EXPECT_FALSE(answered[1].ChecksumOk);
    EXPECT_FALSE(splitter.NextDeadlineUs());

    // A new frame after the gap is not glued to the bad bytes before it.
    splitter.Feed(Flip(ReadReq, 6), 300000);
    splitter.Feed(ReadReq, 300000 + splitter.GapUs() + 1);
    const auto two = splitter.Take();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_FALSE(two[0].ChecksumOk);
    EXPECT_TRUE(two[1].ChecksumOk);
    EXPECT_EQ(two[1].Bytes, ReadReq);
}

TEST(FrameSplitter, NoiseNeverGrowsWithoutBound)
{
    // A stream of noise that never falls silent is handed out as garbage as it comes, and every
    // byte fed comes out once.
    TFrameSplitter splitter(TListenProtocol::lpAuto, 9600, 10, kTimeoutUs);
    std::size_t out = 0;
    uint32_t seed = 12345;
    for (int i = 0; i < 200; ++i) {
        TBytes chunk(37);
        for (uint8_t& b : chunk) {
            seed = seed * 1103515245 + 12345;
            b = static_cast<uint8_t>(seed >> 16);
        }
        splitter.Feed(chunk, static_cast<uint64_t>(i) * 500);
        for (const auto& f : splitter.Take()) out += f.Bytes.size();
        EXPECT_LE(splitter.Held(), 2u * 268u);
    }
    splitter.Finish();
    for (const auto& f : splitter.Take()) out += f.Bytes.size();
    EXPECT_EQ(out, 200u * 37u);
}

TEST(ModbusLengths, FollowFunctionAndCounts)
{
    struct TCase {
        TBytes Head;
        TFrameLength Request;
        TFrameLength Reply;
    };
    using S = TFrameLength::TState;
    const std::vector<TCase> cases = {
        {{0x01}, {S::NeedMore, 2}, {S::NeedMore, 2}},
        {{0x01, 0x03}, {S::Known, 8}, {S::NeedMore, 3}},
        {{0x01, 0x03, 0x04}, {S::Known, 8}, {S::Known, 9}},
        {{0x01, 0x10, 0x00, 0x20, 0x00}, {S::NeedMore, 7}, {S::Known, 8}},
        {{0x01, 0x10, 0x00, 0x20, 0x00, 0x02, 0x04}, {S::Known, 13}, {S::Known, 8}},
        {{0x01, 0x06}, {S::Known, 8}, {S::Known, 8}},
        {{0x01, 0x83}, {S::Unknown, 0}, {S::Known, 5}},
        {{0x01, 0x07}, {S::Known, 4}, {S::Known, 5}},
        {{0x01, 0x17, 0, 0, 0, 1, 0, 2, 0, 1, 2}, {S::Known, 15}, {S::Unknown, 0}},  // a reply of 0 bytes
        {{0x01, 0x03, 0x03}, {S::Known, 8}, {S::Unknown, 0}},                        // half a register
        {{0x01, 0x41}, {S::Unknown, 0}, {S::Unknown, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(Hex(c.Head));
        EXPECT_EQ(ModbusRequestLength(c.Head), c.Request);
        EXPECT_EQ(ModbusReplyLength(c.Head), c.Reply);
    }
}

namespace {

TSniffedFrame Frame(TFrameKind kind, const TBytes& bytes, uint64_t first, uint64_t last, bool sound = true,
                    TTrafficMode protocol = MB)
{
    TSniffedFrame f;
    f.Kind = kind;
    f.Bytes = bytes;
    f.FirstUs = first;
    f.LastUs = last;
    f.ChecksumOk = sound;
    f.Protocol = protocol;
    return f;
}

}  // namespace

TEST(ExchangeTracker, PairsRepliesAndNamesWhatWentWrong)
{
    TExchangeTracker tracker(kTimeoutUs);
    // A request answered after 12.5 ms.
    tracker.Add(Frame(Req, ReadReq, 0, 1000));
    EXPECT_TRUE(tracker.Take().empty());  // still waiting
    tracker.Add(Frame(Rep, ReadRep, 13500, 14000));
    auto out = tracker.Take();
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(out[0].Request && out[0].Reply);
    EXPECT_DOUBLE_EQ(out[0].ReplyMs, 12.5);
    EXPECT_TRUE(ExchangeProblems(out[0]).empty());

    // A request the master gives up on: the next request settles it as unanswered.
    tracker.Add(Frame(Req, ReadReq, 100000, 100000));
    tracker.Add(Frame(Req, WriteReq, 150000, 150000));
    tracker.Add(Frame(Rep, WriteRep, 160000, 160000));
    out = tracker.Take();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].NoReply);
    EXPECT_EQ(ExchangeProblems(out[0]), std::vector<std::string>{"no reply"});
    EXPECT_TRUE(out[1].Reply);

    // Silence past the time-out settles it too, and the late reply is then a stray one.
    tracker.Add(Frame(Req, ReadReq, 200000, 200000));
    ASSERT_TRUE(tracker.NextDeadlineUs());
    EXPECT_EQ(*tracker.NextDeadlineUs(), 200000 + kTimeoutUs);
    tracker.Idle(200000 + kTimeoutUs - 1);
    EXPECT_TRUE(tracker.Take().empty());
    tracker.Idle(200000 + kTimeoutUs);
    tracker.Add(Frame(Rep, ReadRep, 1300000, 1300000));
    out = tracker.Take();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].NoReply);
    EXPECT_TRUE(out[1].Stray);
    EXPECT_EQ(ExchangeProblems(out[1]), std::vector<std::string>{"stray reply"});

    // A reply from another module than the one asked is stray, and the request keeps waiting.
    tracker.Add(Frame(Req, ReadReq, 2000000, 2000000));
    tracker.Add(Frame(Rep, Rtu({0x02, 0x03, 0x04, 0, 0, 0, 1}), 2001000, 2001000));
    tracker.Add(Frame(Junk, {0xAA}, 2002000, 2002000, false));
    tracker.Add(Frame(Rep, Flip(ReadRep, 4), 2005000, 2005000, false));
    out = tracker.Take();
    // Entries keep the order of their first frames: the exchange first, its reply came last.
    ASSERT_EQ(out.size(), 3u);
    ASSERT_TRUE(out[0].Reply);
    EXPECT_EQ(ExchangeProblems(out[0]), std::vector<std::string>{"bad checksum"});
    EXPECT_TRUE(out[1].Stray);
    EXPECT_TRUE(out[2].IsGarbage);

    // An exception answers; a broadcast waits for nothing; the end of the capture settles the rest.
    tracker.Add(Frame(Req, ReadReq, 3000000, 3000000));
    tracker.Add(Frame(Rep, Exception, 3002000, 3002000));
    tracker.Add(Frame(Req, Broadcast, 3100000, 3100000));
    tracker.Add(Frame(Req, WriteReq, 3200000, 3200000));
    tracker.Finish();
    out = tracker.Take();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(ExchangeProblems(out[0]), std::vector<std::string>{"exception 2 (illegal data address)"});
    EXPECT_TRUE(out[1].Broadcast);
    EXPECT_FALSE(out[1].NoReply);
    EXPECT_TRUE(out[2].NoReply);
}

TEST(ExchangeTracker, ReplyMustMatchWhatWasAsked)
{
    const TSniffedFrame read = Frame(Req, ReadReq, 0, 0);
    // Byte count of two registers, exception form, wrong function, wrong count.
    EXPECT_TRUE(ReplyAnswers(read, ReadRep, MB));
    EXPECT_TRUE(ReplyAnswers(read, Exception, MB));
    EXPECT_FALSE(ReplyAnswers(read, WriteRep, MB));
    EXPECT_FALSE(ReplyAnswers(read, Rtu({0x01, 0x03, 0x02, 0x00, 0x07}), MB));
    // Writes echo start and quantity.
    const TSniffedFrame write = Frame(Req, WriteReq, 0, 0);
    EXPECT_TRUE(ReplyAnswers(write, WriteRep, MB));
    EXPECT_FALSE(ReplyAnswers(write, Rtu({0x01, 0x10, 0x00, 0x22, 0x00, 0x02}), MB));
    // Tarkal: address, object and property.
    const TSniffedFrame tarkal = Frame(Req, TarkalReq, 0, 0, true, TK);
    EXPECT_TRUE(ReplyAnswers(tarkal, TarkalRep, TK));
    EXPECT_FALSE(ReplyAnswers(tarkal, Tarkal({0x01, 0x00, 0x00, 0x00, 0x02, 0, 0, 0, 0}), TK));
    EXPECT_FALSE(ReplyAnswers(tarkal, TarkalRep, MB));
}

TEST(ListenedMeaning, WordsOfFramesAndModels)
{
    struct TCase {
        TSniffedFrame Frame;
        std::string Meaning;
    };
    const std::vector<TCase> cases = {
        {Frame(Req, ReadReq, 0, 0), "READ - Request, Initial register: 0x0000, Number of registers: 2"},
        {Frame(Rep, ReadRep, 0, 0), "Data: 0x00000007 (7; 0.000000)"},
        {Frame(Req, WriteReq, 0, 0),
         "WRITE - Request, Initial register: 0x0020, Number of registers: 2, Data: 0x01020304 (16909060; 0.000000)"},
        {Frame(Rep, Exception, 0, 0), "read holding registers: exception 2 (illegal data address)"},
        {Frame(Req, Rtu({0x01, 0x04, 0x00, 0x10, 0x00, 0x03}), 0, 0), "read input registers, start 0x0010, count 3"},
        {Frame(Rep, Rtu({0x01, 0x03, 0x02, 0x12, 0x34}), 0, 0), "read holding registers: 0x1234"},
        {Frame(Req, SetReg, 0, 0), "write single register 0x0001 = 0x0005"},
        {Frame(Req, TarkalReq, 0, 0, true, TK), "READ - Request, Object: 0x00, Property: 0x0001"},
        {Frame(Rep, TarkalRep, 0, 0, true, TK), "Data: 0x0000002A (42; 0.000000)"},
        {Frame(Req, Tarkal({0x01, 0x01, 0x02, 0x00, 0x05, 0x00, 0x00, 0x03, 0xE8}), 0, 0, true, TK),
         "WRITE - Request, Object: 0x02, Property: 0x0005, Data: 0x000003E8 (1000; 0.000000)"},
        {Frame(Junk, {0x01, 0x02}, 0, 0, false), "garbage"},
    };
    for (const TCase& c : cases) EXPECT_EQ(FrameMeaning(c.Frame), c.Meaning);

    // The model word read teaches the model at that address, and names what later frames touch.
    TSniffExchange modelRead;
    modelRead.Request = Frame(Req, ReadReq, 0, 0);
    modelRead.Reply = Frame(Rep, Rtu({0x01, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00}), 0, 0);
    ASSERT_TRUE(ModelWordOf(modelRead));
    EXPECT_EQ(*ModelWordOf(modelRead), 0);
    TSniffExchange damaged = modelRead;
    damaged.Reply->ChecksumOk = false;
    EXPECT_FALSE(ModelWordOf(damaged));

    TXMLProfileLoader loader;
    loader.Folder = ProfileFolder(test::SourceDir());
    ASSERT_TRUE(loader.LoadAll());
    TListenedModels models;
    const TSniffedFrame serialRead = Frame(Req, Rtu({0x01, 0x03, 0x00, 0x02, 0x00, 0x02}), 0, 0);
    EXPECT_TRUE(ListenedContext(loader.Devices(), models, serialRead).empty());
    models.Learn(modelRead);
    EXPECT_EQ(models.ModelAt(1), "ORN-AIK-BUS");
    EXPECT_EQ(models.ModelAt(2), "");
    const auto rows = ListenedContext(loader.Devices(), models, serialRead);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Device, "ORN-AIK-BUS");
}
