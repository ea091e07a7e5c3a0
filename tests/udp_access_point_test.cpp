// The UDP access point against a gateway stand-in on the loopback interface. Everything runs on
// one thread: the gateway answers from the event pump that the waiting access point calls, and a
// fake clock moves one millisecond per pump call, so time-outs are counted, never slept.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "platform/udp_socket.h"
#include "protocol/buffer.h"
#include "protocol/tarkal_module.h"
#include "tests/support/scripted_module.h"
#include "transport/udp_port_access_point.h"

namespace zevo {
namespace {

using TBytes = std::vector<uint8_t>;
using TDatagrams = std::vector<TBytes>;

TBytes Pattern(size_t count, uint8_t first)
{
    TBytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

TBytes Join(const TDatagrams& parts)
{
    TBytes all;
    for (const TBytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// An Ethernet gateway reduced to a loopback socket on an ephemeral port. For every request it sends
// the datagrams Answer gives, back to the sender or, when ReplyPort is set, to that local port.
// Written on plain POSIX calls so that it shares nothing with the sockets under test.
class TGateway {
public:
    TGateway()
    {
        FFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in self = Loopback(0);
        if (FFd < 0 || bind(FFd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) ADD_FAILURE() << "gateway";
        socklen_t length = sizeof self;
        getsockname(FFd, reinterpret_cast<sockaddr*>(&self), &length);
        FPort = ntohs(self.sin_port);
    }
    ~TGateway() { close(FFd); }

    uint16_t Port() const { return FPort; }

    // Takes every waiting request and answers it.
    void Serve()
    {
        uint8_t request[4096];
        for (;;) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n =
                recvfrom(FFd, request, sizeof request, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0) return;
            Requests.emplace_back(request, request + n);
            if (ReplyPort != 0) from = Loopback(ReplyPort);
            for (const TBytes& datagram : Answer(Requests.back())) SendTo(from, datagram);
        }
    }

    void SendToPort(uint16_t port, const TBytes& datagram) { SendTo(Loopback(port), datagram); }

    std::function<TDatagrams(const TBytes& request)> Answer = [](const TBytes&) { return TDatagrams{}; };
    uint16_t ReplyPort = 0;
    std::vector<TBytes> Requests;

private:
    static sockaddr_in Loopback(uint16_t port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    void SendTo(const sockaddr_in& to, const TBytes& datagram)
    {
        sendto(FFd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    int FFd = -1;
    uint16_t FPort = 0;
};

// What the front end's loop does while an exchange waits, here: let the gateway answer, let a
// millisecond pass.
class TGatewayPump final : public TEventPump {
public:
    TGatewayPump(TGateway& gateway, TFakeClock& clock) : FGateway(gateway), FClock(clock) {}
    void ProcessMessages() override
    {
        FGateway.Serve();
        FClock.Advance(1);
    }

private:
    TGateway& FGateway;
    TFakeClock& FClock;
};

class UdpAccessPointTest : public ::testing::Test {
protected:
    static constexpr int Timeout = 20;

    void SetUp() override
    {
        Client.SetHost("127.0.0.1");
        Client.SetPort(Gateway.Port());
        Server.SetBindAddress("127.0.0.1");
        Server.SetDefaultPort(0);
        AP.SetUDPClient(&Client);
        AP.SetUDPServer(&Server);
        AP.SetTimeout(Timeout);
        AP.OnTraffic = [this](const uint8_t* buffer, uint16_t length, uint8_t direction) {
            Traffic.push_back({direction, TBytes(buffer, buffer + length)});
        };
    }

    void OpenIn(bool useLocal)
    {
        AP.SetUseLocalPort(useLocal);
        ASSERT_TRUE(AP.Open()) << AP.LastError();
        Gateway.ReplyPort = useLocal ? Server.BoundPort() : 0;
    }

    void Answer(TDatagrams datagrams)
    {
        Gateway.Answer = [datagrams](const TBytes&) { return datagrams; };
    }

    uint64_t Elapsed() { return Clock.TickMs() - Start; }

    TFakeClock Clock;
    uint64_t Start = Clock.TickMs();
    TGateway Gateway;
    TGatewayPump Pump{Gateway, Clock};
    TUdpClientSocket Client;
    TUdpServerSocket Server;
    TUdpPortAccessPoint AP{Clock, Pump};
    struct TTraffic {
        uint8_t Direction;
        TBytes Bytes;
    };
    std::vector<TTraffic> Traffic;
};

TEST_F(UdpAccessPointTest, TimeoutTakesTenAndMoreBaudrateIsNone)
{
    TUdpPortAccessPoint fresh;
    EXPECT_EQ(fresh.GetTimeout(), TUdpPortAccessPoint::DefaultTimeout);
    fresh.SetTimeout(9);
    EXPECT_EQ(fresh.Timeout(), 100);
    fresh.SetTimeout(10);
    EXPECT_EQ(fresh.Timeout(), 10);
    fresh.SetTimeout(0);
    EXPECT_EQ(fresh.Timeout(), 10);
    fresh.SetBaudrate(9600);
    EXPECT_EQ(fresh.Baudrate(), 0);
    EXPECT_TRUE(fresh.UseLocalPort()) << "the use-local way is current until chosen";
}

TEST_F(UdpAccessPointTest, RefusedLengthsSendNothing)
{
    struct TCase {
        const char* Name;
        size_t Request;
        size_t Reply;
    };
    const TCase cases[] = {
        {"empty request", 0, 11},
        {"request of 2049 bytes", 2049, 11},
        {"reply of 2049 bytes", 11, 2049},
    };
    TBytes request = Pattern(2049, 1);
    TBytes reply(2049);
    Answer({Pattern(11, 0)});
    for (const bool useLocal : {false, true}) {
        AP.Close();
        OpenIn(useLocal);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (useLocal ? " (use-local)" : " (not-local)"));
            EXPECT_FALSE(AP.Transfer(request.data(), c.Request, c.Reply, reply.data()));
            Gateway.Serve();
            EXPECT_TRUE(Gateway.Requests.empty());
        }
    }
    // The largest allowed sizes do go out.
    Answer({Pattern(2048, 0)});
    EXPECT_TRUE(AP.Transfer(request.data(), 2048, 2048, reply.data())) << AP.LastError();
    ASSERT_EQ(Gateway.Requests.size(), 1u);
    EXPECT_EQ(Gateway.Requests[0].size(), 2048u);
}

// The reply expected is 11 bytes (one Tarkal frame); the gateway answers with the datagrams given.
TEST_F(UdpAccessPointTest, RepliesByWayAndShape)
{
    struct TCase {
        const char* Name;
        bool UseLocal;
        TDatagrams Datagrams;
        bool Ok;
        bool WaitsFullTimeout;
    };
    const TCase cases[] = {
        {"use-local, one datagram", true, {Pattern(11, 0x40)}, true, false},
        {"use-local, 5 + 6 reassembled", true, {Pattern(5, 0x40), Pattern(6, 0x45)}, true, false},
        {"use-local, 12 bytes at once", true, {Pattern(12, 0x40)}, false, true},
        {"use-local, silent", true, {}, false, true},
        {"not-local, one datagram", false, {Pattern(11, 0x40)}, true, false},
        {"not-local, short datagram fails at once", false, {Pattern(5, 0x40)}, false, false},
        {"not-local, 5 + 6 is no reply", false, {Pattern(5, 0x40), Pattern(6, 0x45)}, false, false},
        {"not-local, 12 bytes are not cut to 11", false, {Pattern(12, 0x40)}, false, false},
        {"not-local, silent", false, {}, false, true},
    };
    const TBytes request = Pattern(11, 0x10);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        AP.Close();
        Gateway.Requests.clear();
        OpenIn(c.UseLocal);
        Answer(c.Datagrams);
        TBytes reply(11, 0xEE);
        Start = Clock.TickMs();
        EXPECT_EQ(AP.Transfer(request.data(), request.size(), 11, reply.data()), c.Ok) << AP.LastError();
        ASSERT_EQ(Gateway.Requests.size(), 1u);
        EXPECT_EQ(Gateway.Requests[0], request);
        if (c.Ok) {
            EXPECT_EQ(reply, Join(c.Datagrams));
        }
        if (c.WaitsFullTimeout) {
            EXPECT_GE(Elapsed(), uint64_t{Timeout});
        } else {
            EXPECT_LT(Elapsed(), uint64_t{Timeout});
        }
    }
}

// A gateway that answers late leaves a datagram behind; the next exchange must not take it for
// its own reply.
TEST_F(UdpAccessPointTest, LeftoverDatagramIsNotTheNextReply)
{
    const TBytes reply11 = Pattern(11, 0x60);
    for (const bool useLocal : {false, true}) {
        SCOPED_TRACE(useLocal ? "use-local" : "not-local");
        AP.Close();
        OpenIn(useLocal);
        Gateway.SendToPort(useLocal ? Server.BoundPort() : Client.LocalPort(), Pattern(11, 0xA0));
        Answer({reply11});
        TBytes reply(11);
        const TBytes request = Pattern(11, 0);
        ASSERT_TRUE(AP.Transfer(request.data(), request.size(), 11, reply.data())) << AP.LastError();
        EXPECT_EQ(reply, reply11);
    }
}

TEST_F(UdpAccessPointTest, SilentGatewayCostsOneTimeoutPerTry)
{
    for (const bool useLocal : {false, true}) {
        SCOPED_TRACE(useLocal ? "use-local" : "not-local");
        AP.Close();
        OpenIn(useLocal);
        Gateway.Requests.clear();
        Traffic.clear();
        AP.SetTryCount(2);
        const TBytes request = Pattern(11, 0);
        TBytes reply(11);
        Start = Clock.TickMs();
        EXPECT_FALSE(AP.SendReceive(request.data(), request.size(), 11, reply.data()));
        EXPECT_EQ(Gateway.Requests.size(), 2u);
        EXPECT_GE(Elapsed(), uint64_t{2 * Timeout});
        EXPECT_LT(Elapsed(), uint64_t{3 * Timeout});
        ASSERT_EQ(Traffic.size(), 2u);
        for (const TTraffic& t : Traffic) EXPECT_EQ(t.Direction, tdRequest);
    }
}

TEST_F(UdpAccessPointTest, OpenAndCloseTheSocketsOfTheWayInUse)
{
    OpenIn(true);
    EXPECT_TRUE(Client.Active());
    EXPECT_TRUE(Server.Active());
    EXPECT_TRUE(AP.Active());

    AP.SetUseLocalPort(false);
    EXPECT_TRUE(AP.UseLocalPort()) << "the way cannot change while open";
    EXPECT_FALSE(AP.SetUDPServer(nullptr)) << "the listening socket cannot change while open";

    AP.SetActive(false);
    EXPECT_FALSE(Client.Active());
    EXPECT_FALSE(Server.Active());

    AP.SetUseLocalPort(false);
    EXPECT_FALSE(AP.UseLocalPort());
    AP.SetActive(true);
    EXPECT_TRUE(Client.Active());
    EXPECT_FALSE(Server.Active()) << "the not-local way listens on the client socket only";
    EXPECT_FALSE(AP.Open()) << "an active client is not opened twice";
    AP.Close();
    EXPECT_FALSE(AP.IsOpen());

    TUdpPortAccessPoint bare(Clock, Pump);
    EXPECT_FALSE(bare.Open());
    const uint8_t request[11] = {};
    uint8_t reply[11];
    EXPECT_FALSE(bare.Transfer(request, 11, 11, reply));
}

TEST_F(UdpAccessPointTest, TakenListeningPortFailsTheOpenAndLeavesBothClosed)
{
    TUdpServerSocket first;
    first.SetBindAddress("127.0.0.1");
    first.SetDefaultPort(0);
    ASSERT_TRUE(first.Activate()) << first.LastError();
    const uint16_t taken = first.BoundPort();
    Server.SetDefaultPort(taken);

    EXPECT_FALSE(AP.Open());
    EXPECT_EQ(AP.LastError(), "UDP port " + std::to_string(taken) + " is already in use");
    EXPECT_FALSE(Client.Active());
    EXPECT_FALSE(Server.Active());
}

TEST_F(UdpAccessPointTest, HostIsResolvedOnEverySend)
{
    OpenIn(false);
    Answer({Pattern(11, 0)});
    const TBytes request = Pattern(11, 0);
    TBytes reply(11);

    Client.SetHost("no-such-host.invalid");
    EXPECT_FALSE(AP.Transfer(request.data(), request.size(), 11, reply.data()));
    EXPECT_EQ(AP.LastError(), "cannot resolve host no-such-host.invalid");

    Client.SetHost("localhost");
    EXPECT_TRUE(AP.Transfer(request.data(), request.size(), 11, reply.data())) << AP.LastError();
    Gateway.Serve();
    EXPECT_EQ(Gateway.Requests.size(), 1u);
}

TEST_F(UdpAccessPointTest, ListeningSocketHandlerFollowsTheState)
{
    auto& state = AP.UseLocalState();
    ASSERT_TRUE(Server.OnDatagram);

    TUdpServerSocket other;
    ASSERT_TRUE(AP.SetUDPServer(&other));
    EXPECT_FALSE(Server.OnDatagram) << "the previous socket's handler is cleared";
    ASSERT_TRUE(other.OnDatagram);

    // What does not fit the 2048-byte working buffer is cut.
    const TBytes big = Pattern(2000, 0);
    other.OnDatagram(big.data(), big.size());
    other.OnDatagram(big.data(), big.size());
    EXPECT_EQ(state.ReceivedCount(), 2048u);

    {
        TUdpPortAccessPoint shortLived;
        shortLived.SetUDPServer(&Server);
        ASSERT_TRUE(Server.OnDatagram);
    }
    EXPECT_FALSE(Server.OnDatagram) << "a destroyed access point leaves no handler behind";
}

TEST_F(UdpAccessPointTest, ListeningSocketDeliversEveryDatagramWithItsSize)
{
    ASSERT_TRUE(Server.Activate()) << Server.LastError();
    std::vector<size_t> sizes;
    Server.OnDatagram = [&](const uint8_t* data, size_t size) {
        sizes.push_back(size);
        if (size > 0) {
            EXPECT_EQ(data[0], 7);
        }
    };
    TBytes large = Pattern(3000, 7);
    Gateway.SendToPort(Server.BoundPort(), Pattern(5, 7));
    Gateway.SendToPort(Server.BoundPort(), large);
    Gateway.SendToPort(Server.BoundPort(), {});
    EXPECT_TRUE(Server.WaitReadable(1000));
    EXPECT_EQ(Server.DrainPending(), 3u);
    EXPECT_EQ(sizes, (std::vector<size_t>{5, 3000, 0}));
    EXPECT_EQ(Server.DrainPending(), 0u);
}

// The CLI's loop watches the listening socket; datagrams it hands over while the exchange waits
// count as reply just like those the exchange drains itself.
TEST_F(UdpAccessPointTest, UseLocalUnderTheFrontEndLoop)
{
    TEventLoop loop(Clock);
    struct TLoopPump final : TEventPump {
        TGateway* Gateway;
        TEventLoop* Loop;
        TFakeClock* Clock;
        void ProcessMessages() override
        {
            Gateway->Serve();
            Loop->ProcessMessages();
            Clock->Advance(1);
        }
    } pump;
    pump.Gateway = &Gateway;
    pump.Loop = &loop;
    pump.Clock = &Clock;
    AP.SetPump(pump);
    OpenIn(true);
    size_t delivered = 0;
    loop.WatchFd(Server.Fd(), [&] { delivered += Server.DrainPending(); });
    Answer({Pattern(5, 1), Pattern(6, 6)});

    const TBytes request = Pattern(11, 0);
    TBytes reply(11);
    ASSERT_TRUE(AP.SendReceive(request.data(), request.size(), 11, reply.data())) << AP.LastError();
    EXPECT_EQ(reply, Pattern(11, 1));
    EXPECT_EQ(delivered, 2u);
    ASSERT_EQ(Traffic.size(), 2u);
    EXPECT_EQ(Traffic[1].Direction, tdReply);
    EXPECT_EQ(Traffic[1].Bytes, reply);
}

// A module object reads and writes a property through the gateway, the gateway answering with a
// scripted module's Tarkal frames.
TEST_F(UdpAccessPointTest, TarkalModuleThroughTheGateway)
{
    test::TScriptedModule module;
    module.SetValue(3, 0x0105, 123456);
    Gateway.Answer = [&](const TBytes& request) {
        if (request.size() != 11) return TDatagrams{};
        return TDatagrams{module.HandleTarkal(request.data())};
    };
    TTarkalModule tarkal(Clock);
    tarkal.AP = &AP;
    tarkal.Address = 1;
    for (const bool useLocal : {false, true}) {
        SCOPED_TRACE(useLocal ? "use-local" : "not-local");
        AP.Close();
        OpenIn(useLocal);
        int32_t value = 0;
        ASSERT_TRUE(tarkal.ReadInteger(0x0105, 3, value)) << AP.LastError();
        EXPECT_EQ(value, module.Value(3, 0x0105));
        ASSERT_TRUE(tarkal.WriteInteger(0x0105, 3, value + 1)) << AP.LastError();
        EXPECT_EQ(module.Value(3, 0x0105), value + 1);
    }
    module.SetFault(test::TScriptedModule::TFault::BadCrc);
    int32_t value = 0;
    EXPECT_FALSE(tarkal.ReadInteger(0x0105, 3, value));
}


// Through a gateway as on a serial line: a frame that answers another request (another property,
// a late reply) is dropped and shown as stray while the wait for the real one goes on, in either
// way of receiving; without the real one the read fails naming the stray reply.
TEST_F(UdpAccessPointTest, StrayFrameIsDroppedAndTheWaitGoesOn)
{
    test::TScriptedModule module;
    module.SetValue(0, 1, 1262);
    module.SetValue(0, 2, 77);
    TTarkalModule tarkal(Clock);
    tarkal.AP = &AP;
    for (const bool useLocal : {false, true}) {
        SCOPED_TRACE(useLocal ? "use-local" : "not-local");
        AP.Close();
        OpenIn(useLocal);
        // The answer to property 2 first, then the one to the request.
        Gateway.Answer = [&module](const TBytes& request) {
            TBytes other = request;
            other[4] = 2;
            PutCrc16(other.data(), 9);
            return TDatagrams{module.HandleTarkal(other.data()), module.HandleTarkal(request.data())};
        };
        Traffic.clear();
        int32_t value = 0;
        ASSERT_TRUE(tarkal.ReadInteger(1, 0, value)) << AP.LastError();
        EXPECT_EQ(value, 1262);
        ASSERT_EQ(Traffic.size(), 3u);
        EXPECT_EQ(Traffic[1].Direction, tdStrayReply);
        EXPECT_EQ(Traffic[2].Direction, tdReply);

        Gateway.Answer = [&module](const TBytes& request) {
            TBytes other = request;
            other[4] = 2;
            PutCrc16(other.data(), 9);
            return TDatagrams{module.HandleTarkal(other.data())};
        };
        EXPECT_FALSE(tarkal.ReadInteger(1, 0, value));
        EXPECT_EQ(tarkal.LastResult().Failure, TExchangeFailure::efStrayReply);
        EXPECT_EQ(tarkal.LastResult().Fault, TReplyFault::rfProperty);
    }
}

}  // namespace
}  // namespace zevo
