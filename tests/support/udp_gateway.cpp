/*
 * A UDP gateway on loopback for tests. The constructor binds a socket to a port the system
 * chooses. Serve drains waiting datagrams and hands each one to the module bus. StartThread runs
 * the same loop from a thread, waking on poll. Atomic flags shape the replies and can change while
 * the thread runs. FreeUdpPort uses the same binding to find a port free at that moment.
 */
#include "tests/support/udp_gateway.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace zevo::test {

namespace {

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Binds fd to a system-chosen loopback port; returns the port, 0 on failure.
uint16_t BindEphemeral(int fd)
{
    sockaddr_in self = Loopback(0);
    // Port 0 lets the kernel choose; getsockname reads back the port it chose.
    if (bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) return 0;
    socklen_t length = sizeof self;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length) != 0) return 0;
    return ntohs(self.sin_port);
}

}  // namespace

TUdpGateway::TUdpGateway(TModuleBus& bus) : FBus(bus)
{
    FFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (FFd < 0) return;
    FPort = BindEphemeral(FFd);
    // On failure the socket is closed and FFd stays -1, which Ok reports.
    if (FPort == 0) {
        close(FFd);
        FFd = -1;
    }
}

TUdpGateway::~TUdpGateway()
{
    // The thread notices FStop within one 20 ms poll. The socket is closed only after join, so the
    // thread is not left polling a closed descriptor.
    FStop = true;
    if (FThread.joinable()) FThread.join();
    if (FFd >= 0) close(FFd);
}

void TUdpGateway::Serve()
{
    uint8_t request[4096];
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            recvfrom(FFd, request, sizeof request, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) return;
        // Closing sets FFd to -1, which also ends the thread's loop.
        if (GoneFromAddress != 0 && n > 0 && request[0] >= GoneFromAddress) {
            close(FFd);
            FFd = -1;
            return;
        }
        const std::vector<uint8_t> reply = FBus.Answer(request, static_cast<size_t>(n), 0);
        if (reply.empty()) continue;
        if (ReplyPort != 0) from = Loopback(ReplyPort);
        if (EmptyDatagramFirst) sendto(FFd, reply.data(), 0, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        // E.g. an 11-byte reply is split into 5 and 6 bytes. Unsplit, the second piece has size 0
        // and is skipped.
        const size_t first = SplitReplies ? reply.size() / 2 : reply.size();
        for (int copy = RepeatReplies ? 2 : 1; copy > 0; --copy)
            for (const auto& [offset, size] : {std::pair{size_t{0}, first}, std::pair{first, reply.size() - first}})
                if (size > 0)
                    sendto(FFd, reply.data() + offset, size, 0, reinterpret_cast<const sockaddr*>(&from),
                           sizeof from);
    }
}

void TUdpGateway::StartThread()
{
    // Does nothing without a socket or when a thread already runs.
    if (FFd < 0 || FThread.joinable()) return;
    FThread = std::thread([this] {
        while (!FStop && FFd >= 0) {
            pollfd p{FFd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) Serve();
        }
    });
}

uint16_t FreeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    const uint16_t port = BindEphemeral(fd);
    // The port is freed on close, so the caller can bind it next.
    close(fd);
    return port;
}

}  // namespace zevo::test
