#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "tests/support/module_bus.h"

namespace zevo::test {

// An Ethernet gateway on the loopback interface in front of the modules of a TModuleBus: each
// request datagram goes to the modules, and what they answer goes back to the sender or, when
// ReplyPort is set, to that local port. Written on plain POSIX sockets, so that it shares nothing
// with the sockets under test.
class TUdpGateway {
public:
    explicit TUdpGateway(TModuleBus& bus);
    ~TUdpGateway();
    TUdpGateway(const TUdpGateway&) = delete;
    TUdpGateway& operator=(const TUdpGateway&) = delete;

    bool Ok() const { return FFd >= 0; }
    uint16_t Port() const { return FPort; }
    // Answers every request waiting now (from a test's event pump).
    void Serve();
    // Serves from a thread of its own until destroyed (for a tool running in another process).
    void StartThread();

    std::atomic<uint16_t> ReplyPort{0};
    // Replies go out cut in two datagrams, as some gateways send them to a fixed port.
    std::atomic<bool> SplitReplies{false};
    // An empty datagram goes out before every reply, and every reply is sent twice.
    std::atomic<bool> EmptyDatagramFirst{false};
    std::atomic<bool> RepeatReplies{false};
    // When not 0: the first request for this address or a higher one finds the gateway gone (its
    // socket closed, so that later datagrams are refused), as if it were unplugged mid-way.
    std::atomic<uint8_t> GoneFromAddress{0};

private:
    TModuleBus& FBus;
    int FFd = -1;
    uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// A UDP port of the loopback interface that is free right now.
uint16_t FreeUdpPort();

}  // namespace zevo::test
