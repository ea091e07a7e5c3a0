// A line listened to from the traffic window: the port opened and read without a byte written,
// what it hears handed to the traffic monitor as paired exchanges with their problems, and a port
// that cannot be opened or goes away named.
#include <gtest/gtest.h>
#include <poll.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/virtual_line.h"
#include "protocol/buffer.h"
#include "registry/line_listening.h"
#include "registry/package_container.h"
#include "transport/access_point.h"

using namespace zevo;

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Rtu(TBytes bytes)
{
    const std::size_t n = bytes.size();
    bytes.resize(n + 2);
    PutCrc16(bytes.data(), n);
    return bytes;
}

TSniffedFrame Frame(TBytes bytes, TFrameKind kind, uint64_t firstUs, uint64_t lastUs,
                    TTrafficMode protocol = TTrafficMode::tmModbus, bool checksumOk = true)
{
    TSniffedFrame frame;
    frame.Bytes = std::move(bytes);
    frame.Kind = kind;
    frame.FirstUs = firstUs;
    frame.LastUs = lastUs;
    frame.Protocol = protocol;
    frame.ChecksumOk = checksumOk;
    return frame;
}

const TBytes kRead = Rtu({0x01, 0x03, 0x00, 0x02, 0x00, 0x02});
const TBytes kReply = Rtu({0x01, 0x03, 0x04, 0x00, 0x00, 0x04, 0xDE});

struct TListenedCase {
    const char* Name;
    TSniffExchange Exchange;
    // Per frame listed: direction, note, reply time.
    std::vector<uint8_t> Directions;
    std::vector<std::string> Notes;
    std::vector<std::string> ReplyMs;
};

TSniffExchange Exchange(std::optional<TSniffedFrame> request, std::optional<TSniffedFrame> reply)
{
    TSniffExchange e;
    e.Request = std::move(request);
    e.Reply = std::move(reply);
    return e;
}

std::vector<TListenedCase> ListenedCases()
{
    std::vector<TListenedCase> cases;
    // The reply time runs from the request's last byte to the reply's first: 8.3 ms here.
    cases.push_back({"Answered", Exchange(Frame(kRead, TFrameKind::fkRequest, 1000, 9000),
                                          Frame(kReply, TFrameKind::fkReply, 17300, 26000)),
                     {tdRequest, tdReply}, {"", "Reply to #0"}, {"8.3", ""}});
    TSniffExchange silent = Exchange(Frame(kRead, TFrameKind::fkRequest, 1000, 9000), std::nullopt);
    silent.NoReply = true;
    cases.push_back({"NoReply", silent, {tdRequest}, {"No reply"}, {""}});
    TBytes damaged = kReply;
    damaged.back() ^= 0x01;
    cases.push_back({"BadChecksum", Exchange(Frame(kRead, TFrameKind::fkRequest, 1000, 9000),
                                             Frame(damaged, TFrameKind::fkReply, 20000, 29000,
                                                   TTrafficMode::tmModbus, false)),
                     {tdRequest, tdReply}, {"Bad checksum", "Reply to #0; Bad checksum"}, {"11.0", ""}});
    cases.push_back({"Exception", Exchange(Frame(kRead, TFrameKind::fkRequest, 1000, 9000),
                                           Frame(Rtu({0x01, 0x83, 0x02}), TFrameKind::fkReply, 10000, 15000)),
                     {tdRequest, tdReply}, {"Exception 2", "Reply to #0; Exception 2"}, {"1.0", ""}});
    TSniffExchange stray = Exchange(std::nullopt, Frame(kReply, TFrameKind::fkReply, 1000, 9000));
    stray.Stray = true;
    cases.push_back({"Stray", stray, {tdStrayReply}, {"Stray reply"}, {""}});
    TSniffExchange damagedStray = Exchange(std::nullopt, Frame(damaged, TFrameKind::fkReply, 1000, 9000,
                                                               TTrafficMode::tmModbus, false));
    damagedStray.Stray = true;
    cases.push_back({"DamagedStray", damagedStray, {tdStrayReply}, {"Stray reply; Bad checksum"}, {""}});
    TSniffExchange garbage = Exchange(Frame({0x55, 0xAA, 0x13}, TFrameKind::fkGarbage, 1000, 2000, TTrafficMode::tmModbus, false),
                                      std::nullopt);
    garbage.IsGarbage = true;
    cases.push_back({"Garbage", garbage, {tdReply}, {"Garbage"}, {""}});
    TSniffExchange broadcast =
        Exchange(Frame(Rtu({0x00, 0x06, 0x00, 0x01, 0x00, 0x07}), TFrameKind::fkRequest, 1000, 9000), std::nullopt);
    broadcast.Broadcast = true;
    cases.push_back({"Broadcast", broadcast, {tdRequest}, {"Broadcast"}, {""}});
    // Tarkal: a read of object 2, property 0x20, answered.
    TBytes tRead = {0x01, 0x00, 0x02, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0, 0};
    PutCrc16(tRead.data(), 9);
    TBytes tReply = {0x01, 0x00, 0x02, 0x00, 0x20, 0x00, 0x00, 0x01, 0x02, 0, 0};
    PutCrc16(tReply.data(), 9);
    cases.push_back({"TarkalAnswered",
                     Exchange(Frame(tRead, TFrameKind::fkRequest, 1000, 12000, TTrafficMode::tmTarkal),
                              Frame(tReply, TFrameKind::fkReply, 14500, 26000, TTrafficMode::tmTarkal)),
                     {tdRequest, tdReply}, {"", "Reply to #0"}, {"2.5", ""}});
    return cases;
}

}  // namespace

TEST(ListenedExchanges, ListedAsTheCaptureListsThem)
{
    for (const TListenedCase& c : ListenedCases()) {
        SCOPED_TRACE(c.Name);
        TTrafficMonitor monitor;
        monitor.SetMode(c.Exchange.Single().Protocol);
        const TLineListening line;
        AddListenedExchange(monitor, c.Exchange, line);
        ASSERT_EQ(monitor.Container().Count(), static_cast<int>(c.Notes.size()));
        for (int i = 0; i < monitor.Container().Count(); ++i) {
            const auto n = static_cast<std::size_t>(i);
            EXPECT_EQ(monitor.Container().Items(i)->Direction(), c.Directions[n]) << i;
            EXPECT_EQ(monitor.RowOf(i)->Note, c.Notes[n]) << i;
            EXPECT_EQ(monitor.RowOf(i)->ReplyMs, c.ReplyMs[n]) << i;
        }
        // Nothing is left waiting: the next frame heard pairs with nothing before it.
        monitor.AddFrame(tdReply, kReply.data(), static_cast<uint16_t>(kReply.size()), 46000.5);
        EXPECT_EQ(monitor.PartnerOf(monitor.Container().Count() - 1), -1);
    }
}

namespace {

// Waits (poll, no spinning) until the line is readable or the deadline passes, then lets the
// listening read and settle; repeats until pred holds or ms passed.
template <class TPred>
bool ServeUntil(TLineListening& line, TPred pred, int ms)
{
    const uint64_t end = SystemClock().TickMs() + static_cast<uint64_t>(ms);
    while (!pred()) {
        const uint64_t now = SystemClock().TickMs();
        if (now >= end) return false;
        int wait = static_cast<int>(end - now);
        if (const auto deadline = line.NextDeadlineUs()) {
            const uint64_t nowUs = SystemClock().TickUs();
            wait = std::min(wait, *deadline > nowUs ? static_cast<int>((*deadline - nowUs + 999) / 1000) : 0);
        }
        pollfd fd{line.Fd(), POLLIN, 0};
        if (poll(&fd, 1, wait) > 0) {
            if (!line.Readable()) return pred();
        } else {
            line.Idle();
        }
    }
    return true;
}

}  // namespace

TEST(LineListening, HearsAPtyWithoutWritingAndNamesALostLine)
{
    auto master = std::make_unique<TVirtualLine>();
    ASSERT_TRUE(master->Ok()) << master->LastError();
    TLineListening line;
    TListenSettings settings;
    settings.Port = master->SlavePath();
    settings.Protocol = TListenProtocol::lpModbus;
    settings.TimeoutMs = 500;
    ASSERT_TRUE(line.Open(settings)) << line.Error();
    EXPECT_TRUE(line.IsOpen());

    std::vector<TSniffExchange> heard;
    auto take = [&] {
        for (TSniffExchange& e : line.Take()) heard.push_back(std::move(e));
        return heard.size();
    };
    // A read of module 1 and its reply, then a read nobody answers.
    master->Write(kRead.data(), kRead.size());
    master->Write(kReply.data(), kReply.size());
    const TBytes unanswered = Rtu({0x09, 0x03, 0x00, 0x00, 0x00, 0x02});
    master->Write(unanswered.data(), unanswered.size());
    ASSERT_TRUE(ServeUntil(line, [&] { return take() >= 2; }, 5000));
    ASSERT_EQ(heard.size(), 2u);
    ASSERT_TRUE(heard[0].Request && heard[0].Reply);
    EXPECT_EQ(heard[0].Request->Bytes, kRead);
    EXPECT_EQ(heard[0].Reply->Bytes, kReply);
    EXPECT_TRUE(heard[1].NoReply);
    // Listening wrote nothing to the line.
    uint8_t echo[16];
    EXPECT_EQ(master->Read(echo, sizeof echo), 0);
    // The wall clock of a frame is the opening's plus the time since.
    EXPECT_GE(line.WallOf(heard[0].Request->FirstUs), line.WallOf(0));

    // The line goes away: named, and what it heard stays to be taken.
    master.reset();
    pollfd fd{line.Fd(), POLLIN, 0};
    ASSERT_GT(poll(&fd, 1, 5000), 0);
    EXPECT_FALSE(line.Readable());
    EXPECT_NE(line.Error().find("hung up"), std::string::npos) << line.Error();
    line.Close();
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(line.Fd(), -1);
}

TEST(LineListening, APortThatCannotBeOpenedIsNamed)
{
    TLineListening line;
    TListenSettings settings;
    settings.Port = "/nonexistent/ttyZZ9";
    EXPECT_FALSE(line.Open(settings));
    EXPECT_FALSE(line.IsOpen());
    EXPECT_NE(line.Error().find("/nonexistent/ttyZZ9"), std::string::npos) << line.Error();
}
