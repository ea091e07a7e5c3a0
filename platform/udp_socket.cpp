#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "helper/helper.h"

namespace zevo {

namespace {

using TSteady = std::chrono::steady_clock;

// Room for the largest UDP payload: 65535 - 8 (UDP header), less the IP header over IPv4.
constexpr size_t MaxDatagram = 65536;
// A flood of datagrams must not keep DrainPending from returning to its caller.
constexpr size_t MaxDatagramsPerDrain = 256;

std::string ErrorText(int error) { return std::generic_category().message(error); }

int RemainingMs(TSteady::time_point deadline)
{
    const auto left = deadline - TSteady::now();
    if (left <= TSteady::duration::zero()) return 0;
    // Rounded up: poll() must not wake before the deadline and leave a zero-length wait to spin on.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

bool WaitFd(int fd, uint32_t timeoutMs)
{
    const auto deadline = TSteady::now() + std::chrono::milliseconds(timeoutMs);
    if (fd < 0) {
        // Nothing can arrive; waiting out the time keeps a caller that loops on us from spinning.
        std::this_thread::sleep_until(deadline);
        return false;
    }
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = poll(&entry, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // POLLERR on a datagram socket is a pending ICMP error; reading clears it, so report it
        // as readable and let the receive take it.
        return (entry.revents & (POLLIN | POLLERR)) != 0;
    }
}

// recv() of one datagram without blocking; -1 when none waits. MSG_TRUNC makes the result the
// datagram's real size even when it did not fit.
long ReceiveOne(int fd, uint8_t* buffer, size_t capacity)
{
    if (fd < 0) return -1;
    for (;;) {
        const ssize_t n = recv(fd, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        // EAGAIN: nothing waits. ECONNREFUSED and the like: an ICMP error from an earlier send,
        // now consumed; there is still no datagram.
        return -1;
    }
}

uint16_t LocalPortOf(int fd)
{
    if (fd < 0) return 0;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

struct TAddrInfoDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using TAddrInfoList = std::unique_ptr<addrinfo, TAddrInfoDeleter>;

}  // namespace

// ---------------------------------------------------------------- client

TUdpClientSocket::~TUdpClientSocket() { Deactivate(); }

bool TUdpClientSocket::Fail(std::string text)
{
    FLastError = std::move(text);
    return false;
}

bool TUdpClientSocket::Activate()
{
    if (FFd >= 0) return true;
    // One dual-stack socket reaches IPv4 gateways (as mapped addresses) and IPv6 ones alike; a
    // system without IPv6 gets a plain IPv4 socket.
    int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        const int off = 0;
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_any;
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0 ||
            bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
            close(fd);
            fd = -1;
        } else {
            FFamily = AF_INET6;
        }
    }
    if (fd < 0) {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return Fail("cannot open a UDP socket: " + ErrorText(errno));
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
            const int error = errno;
            close(fd);
            return Fail("cannot open a UDP socket: " + ErrorText(error));
        }
        FFamily = AF_INET;
    }
    FFd = fd;
    FLastError.clear();
    return true;
}

void TUdpClientSocket::Deactivate()
{
    if (FFd < 0) return;
    close(FFd);
    FFd = -1;
}

void TUdpClientSocket::SetActive(bool value)
{
    if (value)
        Activate();
    else
        Deactivate();
}

uint16_t TUdpClientSocket::LocalPort() const { return LocalPortOf(FFd); }

bool TUdpClientSocket::Send(const uint8_t* data, size_t length)
{
    if (FFd < 0) return Fail("the UDP client is not active");
    if (FHost.empty()) return Fail("no gateway host is set");
    if (FPort == 0) return Fail("no gateway port is set");

    addrinfo hints{};
    hints.ai_family = FFamily == AF_INET6 ? AF_UNSPEC : AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(FHost.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return Fail("cannot resolve host " + FHost);
    const TAddrInfoList list(found);

    // Gateways are IPv4 devices as a rule: a name with both kinds of address goes to the IPv4 one.
    const addrinfo* chosen = nullptr;
    for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            chosen = a;
            break;
        }
        if (a->ai_family == AF_INET6 && chosen == nullptr) chosen = a;
    }
    if (chosen == nullptr) return Fail("cannot resolve host " + FHost);

    sockaddr_storage target{};
    socklen_t targetLength = 0;
    if (chosen->ai_family == AF_INET6) {
        auto* to = reinterpret_cast<sockaddr_in6*>(&target);
        std::memcpy(to, chosen->ai_addr, sizeof(sockaddr_in6));
        to->sin6_port = htons(FPort);
        targetLength = sizeof(sockaddr_in6);
    } else if (FFamily == AF_INET6) {
        // IPv4 through the dual-stack socket: the address as ::ffff:a.b.c.d.
        auto* to = reinterpret_cast<sockaddr_in6*>(&target);
        const auto* from = reinterpret_cast<const sockaddr_in*>(chosen->ai_addr);
        to->sin6_family = AF_INET6;
        to->sin6_port = htons(FPort);
        to->sin6_addr.s6_addr[10] = 0xFF;
        to->sin6_addr.s6_addr[11] = 0xFF;
        std::memcpy(&to->sin6_addr.s6_addr[12], &from->sin_addr, 4);
        targetLength = sizeof(sockaddr_in6);
    } else {
        auto* to = reinterpret_cast<sockaddr_in*>(&target);
        std::memcpy(to, chosen->ai_addr, sizeof(sockaddr_in));
        to->sin_port = htons(FPort);
        targetLength = sizeof(sockaddr_in);
    }

    for (;;) {
        const ssize_t n = sendto(FFd, data, length, 0, reinterpret_cast<const sockaddr*>(&target), targetLength);
        if (n >= 0 && static_cast<size_t>(n) == length) return true;
        if (n < 0 && errno == EINTR) continue;
        const int error = n < 0 ? errno : EMSGSIZE;
        return Fail("cannot send to " + FHost + ":" + IntToStr(FPort) + ": " + ErrorText(error));
    }
}

bool TUdpClientSocket::WaitReadable(uint32_t timeoutMs) { return WaitFd(FFd, timeoutMs); }

long TUdpClientSocket::Receive(uint8_t* buffer, size_t capacity) { return ReceiveOne(FFd, buffer, capacity); }

size_t TUdpClientSocket::DiscardPending()
{
    size_t count = 0;
    while (count < MaxDatagramsPerDrain && ReceiveOne(FFd, nullptr, 0) >= 0) ++count;
    return count;
}

// ---------------------------------------------------------------- listening socket

TUdpServerSocket::TUdpServerSocket() : FBuffer(std::make_unique<uint8_t[]>(MaxDatagram)) {}

TUdpServerSocket::~TUdpServerSocket() { Deactivate(); }

bool TUdpServerSocket::Fail(std::string text)
{
    FLastError = std::move(text);
    return false;
}

bool TUdpServerSocket::Activate()
{
    if (FFd >= 0) return true;
    const std::string address = FBindAddress.empty() ? std::string(AllAddresses) : FBindAddress;
    const std::string port = IntToStr(FDefaultPort);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr)
        return Fail("cannot listen on " + address + ": not an IP address");
    const TAddrInfoList list(found);

    const int fd = socket(list->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Fail("cannot open a UDP socket: " + ErrorText(errno));
    if (list->ai_family == AF_INET6) {
        // "::" takes IPv4 senders too.
        const int off = 0;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
    // No SO_REUSEADDR: on Linux it would let a second program bind the same UDP port and steal
    // half of the replies, where the user must be told that the port is taken.
    if (bind(fd, list->ai_addr, list->ai_addrlen) != 0) {
        const int error = errno;
        close(fd);
        switch (error) {
        case EADDRINUSE: return Fail("UDP port " + port + " is already in use");
        case EACCES: return Fail("no permission to listen on UDP port " + port);
        case EADDRNOTAVAIL: return Fail("cannot listen on " + address + ": not an address of this computer");
        default: return Fail("cannot listen on UDP port " + port + ": " + ErrorText(error));
        }
    }
    FFd = fd;
    FLastError.clear();
    return true;
}

void TUdpServerSocket::Deactivate()
{
    if (FFd < 0) return;
    close(FFd);
    FFd = -1;
}

void TUdpServerSocket::SetActive(bool value)
{
    if (value)
        Activate();
    else
        Deactivate();
}

uint16_t TUdpServerSocket::BoundPort() const { return LocalPortOf(FFd); }

bool TUdpServerSocket::WaitReadable(uint32_t timeoutMs) { return WaitFd(FFd, timeoutMs); }

size_t TUdpServerSocket::DrainPending()
{
    size_t count = 0;
    // FFd is looked at on every turn: a handler may deactivate the socket.
    while (count < MaxDatagramsPerDrain && FFd >= 0) {
        const long n = ReceiveOne(FFd, FBuffer.get(), MaxDatagram);
        if (n < 0) break;
        ++count;
        // A copy: the handler may replace itself (a state handing the socket over).
        const TDatagramEvent handler = OnDatagram;
        if (handler) handler(FBuffer.get(), std::min(static_cast<size_t>(n), MaxDatagram));
    }
    return count;
}

}  // namespace zevo
