// The UDP access point gathers a reply from whatever datagrams reach it: in the use-local way from
// a listening socket that may get a reply in pieces, repeated, glued to other bytes or mixed with
// other senders' datagrams; in the not-local way from a socket connected to the gateway. Both ways
// run here over real loopback sockets (a scripted gateway and a foreign sender bound next to them)
// with a fake clock, so a time-out costs nothing: the pump sends the next datagram of the input
// each time the access point waits, and lets the time-out pass once the input is used up.
//
// Input: byte 0 picks the way (bit 0: not-local), the protocol (bit 1: Modbus RTU), for Modbus a
// write of registers instead of a read (bit 2), and in the use-local way whether replies are taken
// from the gateway's own port only (bit 3; otherwise the foreign sender, another port of the same
// address, is heard as the gateway); then the address, object or start register,
// property or quantity and the answer's value. Then one record per datagram: a flags byte (bit 0
// from the foreign sender, bit 1 the exact answer to the request instead of the frame that
// follows) and a frame as fuzz_support.h reads it.
//
// Besides crashes it stops when an exchange succeeds with a reply that does not answer the request
// (its checksum, address, operation or function, object and property, byte count or echo), or with
// bytes the gateway never sent; and when the exact answer, sent as one datagram after nothing but
// empty datagrams, whole frames that answer other requests and foreign datagrams, is not taken.

#include <algorithm>
#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/udp_socket.h"
#include "protocol/reply_rules.h"
#include "transport/udp_port_access_point.h"

namespace {

using zevo::fuzz::CrcHolds;
using zevo::fuzz::TInput;

int BoundLoopbackSocket(uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    socklen_t length = sizeof address;
    FUZZ_CHECK(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    port = ntohs(address.sin_port);
    return fd;
}

void SendTo(int fd, uint16_t port, const std::vector<uint8_t>& datagram)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // Loopback hands the datagram to the receiving socket before sendto returns.
    FUZZ_CHECK(sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
                      sizeof address) == static_cast<ssize_t>(datagram.size()));
}

// The sockets live for the whole run: binding per input would cost more than the exchange.
struct TSetup {
    uint16_t GatewayPort = 0;
    uint16_t ForeignPort = 0;
    int Gateway = BoundLoopbackSocket(GatewayPort);
    int Foreign = BoundLoopbackSocket(ForeignPort);
    zevo::TUdpClientSocket Client;
    zevo::TUdpServerSocket Server;

    TSetup()
    {
        Client.SetHost("127.0.0.1");
        Client.SetPort(GatewayPort);
        Server.SetBindAddress("127.0.0.1");
        Server.SetDefaultPort(0);
    }
};

TSetup& Setup()
{
    static TSetup setup;
    return setup;
}

// Every wait of the access point sends the next datagram of the input; with none left, the wait
// lasts its whole time-out.
class TScriptedGateway final : public zevo::TEventPump {
public:
    TScriptedGateway(TInput& in, zevo::TFakeClock& clock, const std::vector<uint8_t>& answer,
                     const zevo::TReplyRule& rule)
        : FIn(in), FClock(clock), FAnswer(answer), FRule(rule)
    {
    }

    uint16_t ReplyPort = 0;
    // The foreign sender shares the gateway's address: unless its port is pinned, it is the gateway.
    bool ForeignHeard = false;
    // Every byte the gateway sent, in order.
    std::vector<uint8_t> Sent;
    // The exact answer went out while only harmless datagrams had gone before it.
    bool CleanAnswer = false;

    void ProcessMessages() override {}
    bool WaitReadable(int, uint64_t timeoutUs) override
    {
        uint8_t request[512];
        while (recv(Setup().Gateway, request, sizeof request, 0) >= 0) {
        }
        if (FIn.Empty()) {
            FClock.Advance((timeoutUs + 999) / 1000);
            return false;
        }
        const uint8_t flags = FIn.Byte();
        const std::vector<uint8_t> datagram = (flags & 2) != 0 ? FAnswer : FIn.Frame();
        const bool foreign = (flags & 1) != 0;
        SendTo(foreign ? Setup().Foreign : Setup().Gateway, ReplyPort, datagram);
        if (!foreign || ForeignHeard) {
            Sent.insert(Sent.end(), datagram.begin(), datagram.end());
            if (datagram == FAnswer && FClean) CleanAnswer = true;
            if (!Harmless(datagram)) FClean = false;
        }
        FClock.Advance(1);
        return true;
    }

private:
    // Empty, or one whole frame with a sound checksum that answers another request.
    bool Harmless(const std::vector<uint8_t>& datagram) const
    {
        if (datagram.empty()) return true;
        return FRule.FrameLength(datagram.data(), datagram.size()) == datagram.size() &&
               zevo::IsStray(FRule.Judge(datagram.data(), datagram.size()));
    }

    TInput& FIn;
    zevo::TFakeClock& FClock;
    const std::vector<uint8_t>& FAnswer;
    const zevo::TReplyRule& FRule;
    bool FClean = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    TInput in(data, size);
    const uint8_t selector = in.Byte();
    const bool notLocal = (selector & 1) != 0;
    const bool modbus = (selector & 2) != 0;
    const bool write = (selector & 4) != 0;
    const bool pinned = (selector & 8) != 0;
    const uint8_t address = static_cast<uint8_t>(1 + in.Byte() % 254);
    const uint16_t first = in.Word();
    const uint16_t second = in.Word();
    const uint32_t value = static_cast<uint32_t>(in.Word()) << 16 | in.Word();

    // The request and the answer a sound module gives it.
    std::vector<uint8_t> request;
    std::vector<uint8_t> answer;
    if (!modbus) {
        zevo::TBuffer frame;
        frame.SetAddress(address);
        frame.SetOperation(write ? 1 : 0);
        frame.SetObjectNumber(static_cast<uint8_t>(first));
        frame.SetPropertyNumber(second);
        frame.SetValue(static_cast<int32_t>(value));
        zevo::PutCrc16(frame.Frame, 9);
        request.assign(frame.Frame, frame.Frame + zevo::TBuffer::FrameSize);
        answer = request;
        answer[5] ^= static_cast<uint8_t>(value);
        zevo::PutCrc16(answer.data(), 9);
    } else {
        const uint8_t quantity = static_cast<uint8_t>(1 + second % 4);
        request = {address, static_cast<uint8_t>(write ? 16 : 3), static_cast<uint8_t>(first >> 8),
                   static_cast<uint8_t>(first), 0, quantity};
        if (write) {
            request.push_back(static_cast<uint8_t>(2 * quantity));
            for (uint8_t i = 0; i < 2 * quantity; ++i) request.push_back(static_cast<uint8_t>(value >> (i % 4 * 8)));
            request.resize(request.size() + 2);
            zevo::PutCrc16(request.data(), request.size() - 2);
            answer.assign(request.begin(), request.begin() + 6);
        } else {
            request.resize(8);
            zevo::PutCrc16(request.data(), 6);
            answer = {address, 3, static_cast<uint8_t>(2 * quantity)};
            for (uint8_t i = 0; i < 2 * quantity; ++i) answer.push_back(static_cast<uint8_t>(value >> (i % 4 * 8)));
        }
        answer.resize(answer.size() + 2);
        zevo::PutCrc16(answer.data(), answer.size() - 2);
    }
    const zevo::TTarkalReplyRule tarkalRule(request.data());
    const zevo::TModbusReplyRule modbusRule(request.data(), request.size(), answer.size());
    const zevo::TReplyRule& rule = modbus ? static_cast<const zevo::TReplyRule&>(modbusRule) : tarkalRule;

    zevo::TFakeClock clock;
    TScriptedGateway gateway(in, clock, answer, rule);
    zevo::TUdpPortAccessPoint ap(clock, gateway);
    TSetup& setup = Setup();
    ap.SetUDPClient(&setup.Client);
    FUZZ_CHECK(ap.SetUDPServer(&setup.Server));
    ap.SetUseLocalPort(!notLocal);
    ap.SetReplySourcePort(pinned ? setup.GatewayPort : 0);
    gateway.ForeignHeard = !notLocal && !pinned;
    FUZZ_CHECK(ap.Open());
    gateway.ReplyPort = notLocal ? setup.Client.LocalPort() : setup.Server.BoundPort();

    uint8_t reply[zevo::TUdpPortAccessPointState::BufferSize];
    zevo::TUdpPortAccessPointState& state =
        notLocal ? static_cast<zevo::TUdpPortAccessPointState&>(ap.NotLocalState()) : ap.UseLocalState();
    const zevo::TExchangeResult result =
        state.Exchange(request.data(), request.size(), 50, answer.size(), rule, nullptr, reply);
    ap.Close();
    // The access point must not leave the sockets to the next input with its handlers in them.
    FUZZ_CHECK(ap.SetUDPServer(nullptr));

    if (result.Ok()) {
        const std::vector<uint8_t> got(reply, reply + answer.size());
        FUZZ_CHECK(CrcHolds(got));
        FUZZ_CHECK(rule.Judge(got.data(), got.size()) == zevo::TReplyFault::rfNone);
        FUZZ_CHECK(got[0] == request[0] && got[1] == request[1]);
        if (!modbus) FUZZ_CHECK(std::equal(got.begin() + 2, got.begin() + 5, request.begin() + 2));
        if (modbus && write) FUZZ_CHECK(std::equal(got.begin() + 2, got.begin() + 6, request.begin() + 2));
        if (modbus && !write) FUZZ_CHECK(got[2] == 2 * request[5]);
        FUZZ_CHECK(std::search(gateway.Sent.begin(), gateway.Sent.end(), got.begin(), got.end()) != gateway.Sent.end());
    }
    if (gateway.CleanAnswer) {
        FUZZ_CHECK(result.Ok());
        FUZZ_CHECK(std::equal(answer.begin(), answer.end(), reply));
    }
    return 0;
}
