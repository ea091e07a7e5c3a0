#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zevo {

// The sending side of a UDP exchange with a gateway. The host is resolved on every send, so a
// gateway whose name moves to another address is followed without reopening. The socket is
// bound to an ephemeral local port while active; replies sent back to that port are read here.
// Nothing blocks except WaitReadable, which blocks for at most its argument. Failures return
// false / -1 and leave a text naming the cause in LastError().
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

    bool Activate();
    void Deactivate();
    bool Active() const { return FFd >= 0; }
    void SetActive(bool value);
    // The descriptor while active (for a front end loop to watch), -1 otherwise.
    int Fd() const { return FFd; }
    // The local port the system gave the socket; 0 while inactive.
    uint16_t LocalPort() const;

    // One datagram to Host:Port; false (and nothing sent) when inactive, the host does not
    // resolve or the system refuses the datagram.
    bool Send(const uint8_t* data, size_t length);
    // True as soon as a datagram waits to be read; false after timeoutMs without one.
    bool WaitReadable(uint32_t timeoutMs);
    // Takes one waiting datagram without blocking. At most capacity bytes are copied; the result
    // is the datagram's real size (so a longer datagram is recognised as such), or -1 when none waits.
    long Receive(uint8_t* buffer, size_t capacity);
    // Drops every datagram waiting; returns how many there were.
    size_t DiscardPending();

    const std::string& LastError() const { return FLastError; }

private:
    bool Fail(std::string text);

    std::string FHost;
    uint16_t FPort = 0;
    int FFd = -1;
    int FFamily = 0;
    std::string FLastError;
};

// A socket listening on a fixed local port on all addresses, for gateways that send their replies
// to a known port. Single-threaded: a front end loop watches Fd() and calls DrainPending() when it
// is readable, and a waiting exchange does the same between its looks; every datagram is handed to
// OnDatagram on the caller's thread, never from a thread of its own.
class TUdpServerSocket {
public:
    static constexpr uint16_t DefaultListenPort = 8080;
    static constexpr const char* AllAddresses = "0.0.0.0";
    using TDatagramEvent = std::function<void(const uint8_t* data, size_t size)>;

    TUdpServerSocket();
    TUdpServerSocket(const TUdpServerSocket&) = delete;
    TUdpServerSocket& operator=(const TUdpServerSocket&) = delete;
    ~TUdpServerSocket();

    // Port bound at the next activation; 0 lets the system choose (read it back with BoundPort).
    uint16_t DefaultPort() const { return FDefaultPort; }
    void SetDefaultPort(uint16_t port) { FDefaultPort = port; }
    // Local address bound at the next activation: "0.0.0.0" (every IPv4 address) unless set;
    // "::" listens on every IPv6 and IPv4 address.
    const std::string& BindAddress() const { return FBindAddress; }
    void SetBindAddress(std::string address) { FBindAddress = std::move(address); }
    // Back to the one binding on all addresses.
    void ClearBindings() { FBindAddress = AllAddresses; }

    bool Activate();
    void Deactivate();
    bool Active() const { return FFd >= 0; }
    void SetActive(bool value);
    int Fd() const { return FFd; }
    // The port actually bound while active, 0 otherwise.
    uint16_t BoundPort() const;

    // Receives every datagram that waits (from any sender) and hands each, with its size, to
    // OnDatagram; datagrams that arrive while nobody listens are read and dropped. Returns the
    // number of datagrams taken.
    size_t DrainPending();
    // True as soon as a datagram waits; false after timeoutMs without one.
    bool WaitReadable(uint32_t timeoutMs);

    TDatagramEvent OnDatagram;

    const std::string& LastError() const { return FLastError; }

private:
    bool Fail(std::string text);

    uint16_t FDefaultPort = DefaultListenPort;
    std::string FBindAddress = AllAddresses;
    int FFd = -1;
    // Big enough for the largest UDP payload, so that a handler always sees the whole datagram.
    std::unique_ptr<uint8_t[]> FBuffer;
    std::string FLastError;
};

}  // namespace zevo
