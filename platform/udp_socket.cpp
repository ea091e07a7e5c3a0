#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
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

// recv() of one datagram without blocking; -1 when none waits, with the system's error in *error
// when it held one (an ICMP error from an earlier send, now consumed). MSG_TRUNC makes the result
// the datagram's real size even when it did not fit.
long ReceiveOne(int fd, uint8_t* buffer, size_t capacity, int* error = nullptr,
                TUdpEndpoint* from = nullptr)
{
    if (error) *error = 0;
    if (fd < 0) return -1;
    for (;;) {
        sockaddr_storage sender{};
        socklen_t senderLength = sizeof sender;
        const ssize_t n = recvfrom(fd, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (n >= 0) {
            if (from) *from = TUdpEndpoint::From(reinterpret_cast<const sockaddr*>(&sender), senderLength);
            return static_cast<long>(n);
        }
        if (errno == EINTR) continue;
        if (error && errno != EAGAIN && errno != EWOULDBLOCK) *error = errno;
        return -1;
    }
}

// Errors of a datagram socket that mean the gateway cannot be reached, as opposed to a
// datagram that merely was not answered.
bool IsUnreachable(int error)
{
    return error == ECONNREFUSED || error == ENETUNREACH || error == EHOSTUNREACH || error == EHOSTDOWN ||
           error == ENETDOWN;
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

// What the system says when a datagram cannot reach its gateway, in the user's words.
std::string UnreachableText(int error)
{
    switch (error) {
        case ECONNREFUSED: return "connection refused (no program listens on that port)";
        case ENETUNREACH: return "network is unreachable";
        case EHOSTUNREACH: return "no route to host";
        default: return ErrorText(error);
    }
}

}  // namespace

// ---------------------------------------------------------------- endpoint

TUdpEndpoint TUdpEndpoint::From(const sockaddr* address, socklen_t length)
{
    TUdpEndpoint e;
    if (address == nullptr || length == 0 || length > sizeof e.Storage) return e;
    if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
            auto* in = reinterpret_cast<sockaddr_in*>(&e.Storage);
            in->sin_family = AF_INET;
            in->sin_port = in6->sin6_port;
            std::memcpy(&in->sin_addr, &in6->sin6_addr.s6_addr[12], 4);
            e.Length = sizeof(sockaddr_in);
            return e;
        }
    }
    if (address->sa_family != AF_INET && address->sa_family != AF_INET6) return e;
    std::memcpy(&e.Storage, address, length);
    e.Length = length;
    return e;
}

uint16_t TUdpEndpoint::Port() const
{
    if (Storage.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&Storage)->sin_port);
    if (Storage.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&Storage)->sin6_port);
    return 0;
}

std::string TUdpEndpoint::HostText() const
{
    char text[INET6_ADDRSTRLEN] = {};
    if (!Valid()) return {};
    if (Storage.ss_family == AF_INET &&
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&Storage)->sin_addr, text, sizeof text))
        return text;
    if (Storage.ss_family == AF_INET6 &&
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&Storage)->sin6_addr, text, sizeof text))
        return text;
    return {};
}

std::string TUdpEndpoint::Text() const
{
    const std::string host = HostText();
    if (host.empty()) return {};
    const std::string port = IntToStr(Port());
    return Storage.ss_family == AF_INET6 ? "[" + host + "]:" + port : host + ":" + port;
}

bool TUdpEndpoint::SameHost(const TUdpEndpoint& other) const
{
    if (!Valid() || !other.Valid() || Storage.ss_family != other.Storage.ss_family) return false;
    if (Storage.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(&Storage)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(&other.Storage)->sin_addr.s_addr;
    return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(&Storage)->sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(&other.Storage)->sin6_addr, sizeof(in6_addr)) == 0;
}

// ---------------------------------------------------------------- readiness set

bool TReadinessSet::Add(int fd)
{
    if (fd < 0) return false;
    if (FFd < 0) FFd = epoll_create1(EPOLL_CLOEXEC);
    if (FFd < 0) return false;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    return epoll_ctl(FFd, EPOLL_CTL_ADD, fd, &event) == 0;
}

void TReadinessSet::Close()
{
    if (FFd < 0) return;
    close(FFd);
    FFd = -1;
}

// ---------------------------------------------------------------- client

TUdpClientSocket::~TUdpClientSocket() { Deactivate(); }

bool TUdpClientSocket::Fail(std::string text)
{
    FLastError = std::move(text);
    return false;
}

bool TUdpClientSocket::FailErrno(int error)
{
    const std::string where = FGateway.Valid() ? FGateway.Text() : FHost + ":" + IntToStr(FPort);
    if (IsUnreachable(error)) return Fail("cannot reach " + where + ": " + UnreachableText(error));
    return Fail("cannot send to " + where + ": " + ErrorText(error));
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
    FConnected = false;
    FGateway = TUdpEndpoint{};
    FLastError.clear();
    // A gateway that cannot be reached is named now, before anything is sent.
    if (!FHost.empty() && FPort != 0 && !ConnectToGateway()) {
        const std::string why = FLastError;
        Deactivate();
        return Fail(why);
    }
    return true;
}

void TUdpClientSocket::Deactivate()
{
    if (FFd < 0) return;
    close(FFd);
    FFd = -1;
    FConnected = false;
}

void TUdpClientSocket::SetActive(bool value)
{
    if (value)
        Activate();
    else
        Deactivate();
}

uint16_t TUdpClientSocket::LocalPort() const { return LocalPortOf(FFd); }

std::string TUdpClientSocket::LocalAddress() const
{
    if (FFd < 0 || !FConnected) return {};
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(FFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    return TUdpEndpoint::From(reinterpret_cast<const sockaddr*>(&address), length).HostText();
}

bool TUdpClientSocket::ConnectToGateway()
{
    if (FHost.empty()) return Fail("no gateway host is set");
    if (FPort == 0) return Fail("no gateway port is set");

    addrinfo hints{};
    hints.ai_family = FFamily == AF_INET6 ? AF_UNSPEC : AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(FHost.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        // The resolver's own words, except for the plain "no such name".
        const bool unknown = rc == EAI_NONAME || rc == EAI_NODATA || rc == 0;
        return Fail("cannot resolve host " + FHost + (unknown ? std::string() : std::string(": ") + gai_strerror(rc)));
    }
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

    TUdpEndpoint gateway = TUdpEndpoint::From(chosen->ai_addr, chosen->ai_addrlen);
    if (gateway.Storage.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&gateway.Storage)->sin_port = htons(FPort);
    else
        reinterpret_cast<sockaddr_in6*>(&gateway.Storage)->sin6_port = htons(FPort);
    if (FConnected && gateway.SameHost(FGateway) && gateway.Port() == FGateway.Port()) return true;

    sockaddr_storage target{};
    socklen_t targetLength = 0;
    if (gateway.Storage.ss_family == AF_INET && FFamily == AF_INET6) {
        // IPv4 through the dual-stack socket: the address as ::ffff:a.b.c.d.
        auto* to = reinterpret_cast<sockaddr_in6*>(&target);
        const auto* from = reinterpret_cast<const sockaddr_in*>(&gateway.Storage);
        to->sin6_family = AF_INET6;
        to->sin6_port = from->sin_port;
        to->sin6_addr.s6_addr[10] = 0xFF;
        to->sin6_addr.s6_addr[11] = 0xFF;
        std::memcpy(&to->sin6_addr.s6_addr[12], &from->sin_addr, 4);
        targetLength = sizeof(sockaddr_in6);
    } else {
        std::memcpy(&target, &gateway.Storage, gateway.Length);
        targetLength = gateway.Length;
    }
    FGateway = gateway;
    // A connected datagram socket hears its peer only, and learns of the peer's ICMP errors.
    if (connect(FFd, reinterpret_cast<const sockaddr*>(&target), targetLength) != 0) {
        FConnected = false;
        return FailErrno(errno);
    }
    FConnected = true;
    return true;
}

bool TUdpClientSocket::Send(const uint8_t* data, size_t length)
{
    if (FFd < 0) return Fail("the UDP client is not active");
    if (!ConnectToGateway()) return false;
    for (;;) {
        const ssize_t n = send(FFd, data, length, 0);
        if (n >= 0 && static_cast<size_t>(n) == length) return true;
        if (n < 0 && errno == EINTR) continue;
        return FailErrno(n < 0 ? errno : EMSGSIZE);
    }
}

bool TUdpClientSocket::WaitReadable(uint32_t timeoutMs) { return WaitFd(FFd, timeoutMs); }

long TUdpClientSocket::Receive(uint8_t* buffer, size_t capacity)
{
    int error = 0;
    const long n = ReceiveOne(FFd, buffer, capacity, &error);
    if (n >= 0) return n;
    if (error != 0 && IsUnreachable(error)) {
        FailErrno(error);
        return ReceiveFailed;
    }
    return -1;
}

size_t TUdpClientSocket::DiscardPending()
{
    // A refusal taken here answered a datagram of an earlier exchange: the next request, if the
    // port is still closed, earns its own.
    size_t count = 0;
    while (count < MaxDatagramsPerDrain && ReceiveOne(FFd, nullptr, 0) >= 0) ++count;
    return count;
}

bool TUdpClientSocket::TakePendingError()
{
    if (FFd < 0) return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(FFd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error == 0) return false;
    FailErrno(error);
    return true;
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
    const std::string address = EffectiveBindAddress();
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

std::string TUdpServerSocket::EffectiveBindAddress() const
{
    if (!FBindAddress.empty()) return FBindAddress;
    if (!FRouteAddress.empty()) return FRouteAddress;
    return AllAddresses;
}

void TUdpServerSocket::AcceptOnlyFrom(const TUdpEndpoint& gateway, uint16_t port)
{
    FAllowed = gateway;
    FAllowedPort = port;
    FSenderFilter = gateway.Valid();
}

bool TUdpServerSocket::Accepted(const TUdpEndpoint& sender) const
{
    if (!FSenderFilter) return true;
    return sender.SameHost(FAllowed) && (FAllowedPort == 0 || sender.Port() == FAllowedPort);
}

bool TUdpServerSocket::WaitReadable(uint32_t timeoutMs) { return WaitFd(FFd, timeoutMs); }

size_t TUdpServerSocket::DrainPending()
{
    size_t count = 0;
    // FFd is looked at on every turn: a handler may deactivate the socket.
    while (count < MaxDatagramsPerDrain && FFd >= 0) {
        TUdpEndpoint sender;
        const long n = ReceiveOne(FFd, FBuffer.get(), MaxDatagram, nullptr, &sender);
        if (n < 0) break;
        ++count;
        const size_t size = std::min(static_cast<size_t>(n), MaxDatagram);
        if (!Accepted(sender)) {
            const TForeignEvent foreign = OnForeign;
            if (foreign) foreign(FBuffer.get(), size, sender.Text());
            continue;
        }
        // A copy: the handler may replace itself (a state handing the socket over).
        const TDatagramEvent handler = OnDatagram;
        if (handler) handler(FBuffer.get(), size);
    }
    return count;
}

}  // namespace zevo
