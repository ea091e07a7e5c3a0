#include "platform/udp_peer_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

namespace zevo {

namespace {

std::string ErrorText(int error) { return std::generic_category().message(error); }

struct TAddrInfoDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

}  // namespace

std::string TUdpAddress::Text() const
{
    if (Length < sizeof(sockaddr_in) || Storage.ss_family != AF_INET) return {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(&Storage);
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) return {};
    return std::string(text) + ":" + std::to_string(ntohs(in->sin_port));
}

TUdpPeerSocket::~TUdpPeerSocket() { Close(); }

bool TUdpPeerSocket::Fail(std::string text)
{
    FLastError = std::move(text);
    return false;
}

bool TUdpPeerSocket::Resolve(const std::string& host, uint16_t port, TUdpAddress& address, std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    std::unique_ptr<addrinfo, TAddrInfoDeleter> list(found);
    if (rc != 0 || list == nullptr || list->ai_addrlen > sizeof address.Storage) {
        error = "cannot resolve " + host + (rc != 0 ? std::string(": ") + gai_strerror(rc) : std::string());
        return false;
    }
    address = TUdpAddress{};
    std::memcpy(&address.Storage, list->ai_addr, list->ai_addrlen);
    address.Length = list->ai_addrlen;
    return true;
}

bool TUdpPeerSocket::Bind(const std::string& host, uint16_t port)
{
    Close();
    TUdpAddress self;
    std::string error;
    if (!Resolve(host, port, self, error)) return Fail(error);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Fail("cannot open a UDP socket: " + ErrorText(errno));
    if (bind(fd, reinterpret_cast<const sockaddr*>(&self.Storage), self.Length) != 0) {
        const int bindError = errno;
        close(fd);
        return Fail("cannot listen on UDP " + self.Text() + ": " + ErrorText(bindError));
    }
    FFd = fd;
    FLastError.clear();
    return true;
}

void TUdpPeerSocket::Close()
{
    if (FFd < 0) return;
    close(FFd);
    FFd = -1;
}

uint16_t TUdpPeerSocket::BoundPort() const
{
    if (FFd < 0) return 0;
    sockaddr_in self{};
    socklen_t length = sizeof self;
    if (getsockname(FFd, reinterpret_cast<sockaddr*>(&self), &length) != 0) return 0;
    return ntohs(self.sin_port);
}

long TUdpPeerSocket::Receive(uint8_t* buffer, size_t capacity, TUdpAddress& from)
{
    if (FFd < 0) return -1;
    for (;;) {
        from = TUdpAddress{};
        from.Length = sizeof from.Storage;
        const ssize_t n = recvfrom(FFd, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from.Storage), &from.Length);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        // EAGAIN: nothing waits. An ICMP error left by an earlier send is consumed here; there is
        // still no datagram.
        from = TUdpAddress{};
        return -1;
    }
}

bool TUdpPeerSocket::SendTo(const TUdpAddress& to, const uint8_t* data, size_t length)
{
    if (FFd < 0) return Fail("the UDP socket is not open");
    if (!to.Valid()) return Fail("no address to send to");
    for (;;) {
        const ssize_t n = sendto(FFd, data, length, 0, reinterpret_cast<const sockaddr*>(&to.Storage), to.Length);
        if (n == static_cast<ssize_t>(length)) return true;
        if (n < 0 && errno == EINTR) continue;
        return Fail("cannot send to " + to.Text() + ": " + ErrorText(n < 0 ? errno : EMSGSIZE));
    }
}

}  // namespace zevo
