#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/socket.h>

namespace zevo {

// A gateway's address as the sockets compare it: IPv4 kept as IPv4 even when it was reached
// through a dual-stack socket (::ffff:a.b.c.d), so that one address has one form.
struct TUdpEndpoint {
    sockaddr_storage Storage{};
    socklen_t Length = 0;

    bool Valid() const { return Length > 0; }
    uint16_t Port() const;
    // The address alone, "127.0.0.1" or "::1"; empty when not valid.
    std::string HostText() const;
    // "127.0.0.1:5020", "[::1]:5020".
    std::string Text() const;
    bool SameHost(const TUdpEndpoint& other) const;
    // Any IPv4-mapped IPv6 address turned into plain IPv4.
    static TUdpEndpoint From(const sockaddr* address, socklen_t length);
};

// The sending side of a UDP exchange with a gateway. The host is resolved on every send, so a
// gateway whose name moves to another address is followed without reopening. The socket is
// bound to an ephemeral local port while active and connected to the gateway: the kernel then
// drops datagrams from every other sender, and a gateway port that is closed (ICMP port
// unreachable) shows as a refused receive instead of a silence. Nothing blocks except
// WaitReadable, which blocks for at most its argument. Failures return false / -1 and leave a
// text naming the cause in LastError().
class TUdpClientSocket {
public:
    TUdpClientSocket() = default;
    TUdpClientSocket(const TUdpClientSocket&) = delete;
    TUdpClientSocket& operator=(const TUdpClientSocket&) = delete;
    ~TUdpClientSocket();

    const std::string& Host() const { return FHost; }
    void SetHost(std::string host) { FHost = std::move(host); }
    // Remote port of the gateway; 0 until configured.
    uint16_t Port() const { return FPort; }
    void SetPort(uint16_t port) { FPort = port; }

    // Opens the socket and, when a host and port are set, resolves the host and connects to it:
    // a name that does not resolve or a network that cannot be reached fails the activation.
    bool Activate();
    void Deactivate();
    bool Active() const { return FFd >= 0; }
    void SetActive(bool value);
    // The descriptor while active (for a front end loop to watch), -1 otherwise.
    int Fd() const { return FFd; }
    // The local port the system gave the socket; 0 while inactive.
    uint16_t LocalPort() const;
    // The local address the route to the gateway leaves from ("127.0.0.1" for a gateway on the
    // loopback); empty before the socket is connected.
    std::string LocalAddress() const;
    // The gateway's address as last resolved; not valid before the first connection.
    const TUdpEndpoint& Gateway() const { return FGateway; }

    // One datagram to Host:Port; false (and nothing sent) when inactive, the host does not
    // resolve or the system refuses the datagram (a refusal from an earlier datagram included).
    bool Send(const uint8_t* data, size_t length);
    // True as soon as a datagram (or an error) waits to be read; false after timeoutMs without one.
    bool WaitReadable(uint32_t timeoutMs);
    // Result of Receive when the gateway refused an earlier datagram or cannot be reached: the
    // cause is in LastError().
    static constexpr long ReceiveFailed = -2;
    // Takes one waiting datagram without blocking. At most capacity bytes are copied; the result
    // is the datagram's real size (so a longer datagram is recognised as such), -1 when none
    // waits, ReceiveFailed when the system reports the gateway unreachable.
    long Receive(uint8_t* buffer, size_t capacity);
    // Drops every datagram waiting; returns how many there were. A pending refusal is kept.
    size_t DiscardPending();
    // An error the system holds for the socket (a refusal of an earlier datagram), taken and
    // named in LastError(); false when there is none.
    bool TakePendingError();

    const std::string& LastError() const { return FLastError; }

private:
    bool Fail(std::string text);
    bool FailErrno(int error);
    // Resolves the host and connects to it when it is another address than the one connected.
    bool ConnectToGateway();

    std::string FHost;
    uint16_t FPort = 0;
    int FFd = -1;
    int FFamily = 0;
    TUdpEndpoint FGateway;
    bool FConnected = false;
    std::string FLastError;
};

// Readiness of several descriptors as one: an epoll set that is itself readable when any member
// is readable or holds an error. A wait that takes one descriptor watches a reply socket and the
// socket that learns of a refused request together.
class TReadinessSet {
public:
    TReadinessSet() = default;
    TReadinessSet(const TReadinessSet&) = delete;
    TReadinessSet& operator=(const TReadinessSet&) = delete;
    ~TReadinessSet() { Close(); }

    bool Add(int fd);
    void Close();
    // -1 while empty.
    int Fd() const { return FFd; }

private:
    int FFd = -1;
};

// A socket listening on a fixed local port, for gateways that send their replies to a known port.
// It binds to the address given, else to the address the route to the gateway leaves from, and
// to every address only when told so ("0.0.0.0"). Once told its gateway it takes datagrams from
// that address only (from one port of it when given); anything else is handed to OnForeign and
// never to OnDatagram. Single-threaded: a front end loop watches Fd() and calls DrainPending()
// when it is readable, and a waiting exchange does the same between its looks; every datagram is
// handed over on the caller's thread, never from a thread of its own.
class TUdpServerSocket {
public:
    static constexpr uint16_t DefaultListenPort = 8080;
    static constexpr const char* AllAddresses = "0.0.0.0";
    using TDatagramEvent = std::function<void(const uint8_t* data, size_t size)>;
    using TForeignEvent = std::function<void(const uint8_t* data, size_t size, const std::string& sender)>;

    TUdpServerSocket();
    TUdpServerSocket(const TUdpServerSocket&) = delete;
    TUdpServerSocket& operator=(const TUdpServerSocket&) = delete;
    ~TUdpServerSocket();

    // Port bound at the next activation; 0 lets the system choose (read it back with BoundPort).
    uint16_t DefaultPort() const { return FDefaultPort; }
    void SetDefaultPort(uint16_t port) { FDefaultPort = port; }
    // Local address bound at the next activation; empty (the default) binds the route address
    // below. "0.0.0.0" listens on every IPv4 address, "::" on every IPv6 and IPv4 address.
    const std::string& BindAddress() const { return FBindAddress; }
    void SetBindAddress(std::string address) { FBindAddress = std::move(address); }
    // Back to no address of one's own: the route address is bound.
    void ClearBindings() { FBindAddress.clear(); }
    // The address the route to the gateway leaves from, bound when no address is set; with
    // neither, every IPv4 address.
    void SetRouteAddress(std::string address) { FRouteAddress = std::move(address); }
    // The address the next activation binds.
    std::string EffectiveBindAddress() const;

    // Only datagrams from this address (and this port, unless port is 0) go to OnDatagram.
    void AcceptOnlyFrom(const TUdpEndpoint& gateway, uint16_t port);
    // Every sender is taken again.
    void AcceptAnySender() { FSenderFilter = false; }

    bool Activate();
    void Deactivate();
    bool Active() const { return FFd >= 0; }
    void SetActive(bool value);
    int Fd() const { return FFd; }
    // The port actually bound while active, 0 otherwise.
    uint16_t BoundPort() const;

    // Receives every datagram that waits and hands each, with its size, to OnDatagram (from the
    // gateway) or OnForeign (from anyone else); datagrams that arrive while nobody listens are
    // read and dropped. Returns the number of datagrams taken.
    size_t DrainPending();
    // True as soon as a datagram waits; false after timeoutMs without one.
    bool WaitReadable(uint32_t timeoutMs);

    TDatagramEvent OnDatagram;
    // A datagram from another sender than the gateway: dropped, shown.
    TForeignEvent OnForeign;

    const std::string& LastError() const { return FLastError; }

private:
    bool Fail(std::string text);
    bool Accepted(const TUdpEndpoint& sender) const;

    uint16_t FDefaultPort = DefaultListenPort;
    std::string FBindAddress;
    std::string FRouteAddress;
    bool FSenderFilter = false;
    TUdpEndpoint FAllowed;
    uint16_t FAllowedPort = 0;
    int FFd = -1;
    // Big enough for the largest UDP payload, so that a handler always sees the whole datagram.
    std::unique_ptr<uint8_t[]> FBuffer;
    std::string FLastError;
};

}  // namespace zevo
