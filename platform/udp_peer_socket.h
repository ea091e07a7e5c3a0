#pragma once
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zevo {

// Where a datagram came from or goes to.
struct TUdpAddress {
    sockaddr_storage Storage{};
    socklen_t Length = 0;

    bool Valid() const { return Length > 0; }
    // "127.0.0.1:5020"; empty when not valid.
    std::string Text() const;
};

// The answering side of a UDP exchange, as an Ethernet gateway has it: bound to one IPv4 address
// and port, it learns every datagram's sender and can send to any address. Nothing blocks; a
// front end loop watches Fd(). Failures return false / -1 and leave the cause in LastError().
class TUdpPeerSocket {
public:
    TUdpPeerSocket() = default;
    TUdpPeerSocket(const TUdpPeerSocket&) = delete;
    TUdpPeerSocket& operator=(const TUdpPeerSocket&) = delete;
    ~TUdpPeerSocket();

    // Port 0 lets the system choose (read it back with BoundPort).
    bool Bind(const std::string& host, uint16_t port);
    void Close();
    bool Active() const { return FFd >= 0; }
    int Fd() const { return FFd; }
    uint16_t BoundPort() const;

    // Takes one waiting datagram; at most capacity bytes are copied. The result is the datagram's
    // real size (a longer one is recognised as such), or -1 when none waits.
    long Receive(uint8_t* buffer, size_t capacity, TUdpAddress& from);
    bool SendTo(const TUdpAddress& to, const uint8_t* data, size_t length);

    // The IPv4 address of host (a name or dotted quad) and port; false with the cause in error.
    static bool Resolve(const std::string& host, uint16_t port, TUdpAddress& address, std::string& error);

    const std::string& LastError() const { return FLastError; }

private:
    bool Fail(std::string text);

    int FFd = -1;
    std::string FLastError;
};

}  // namespace zevo
