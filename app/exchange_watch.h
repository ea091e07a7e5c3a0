#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zevo {

class TAccessPoint;
class TPowerRsBus;

// Why the last exchange on the line failed, in the words an engineer checks a line with: "no
// reply from address 0x06 after 2 tries", "reply from address 0x06 failed its checksum", "stray
// reply from address 0x07". It listens to the access points (every request and every accepted
// reply) and to the serial bus (what each attempt received, complete or not), so that a window
// can put the cause beside the channel's own failure text. An accepted reply forgets the cause.
class TExchangeWatch {
public:
    // Both keep the handler the access point or bus had before and call it first. bus: the serial
    // bus behind the access point, whose closed port is then the cause of its failures.
    void Watch(TAccessPoint& ap, TPowerRsBus* bus = nullptr);
    void Watch(TPowerRsBus& bus);

    // The cause of the failure since the last accepted reply; empty when the last exchange
    // succeeded or nothing was sent.
    std::string Cause() const;
    // "<failure> (<cause>)", or the failure alone when the line knows no cause.
    std::string Explain(const std::string& failure) const;

    // What the watched objects report; public so that the rules are testable without a line.
    // tries: how many attempts the access point makes per exchange (a new exchange of the same
    // request starts counting again).
    void Request(const uint8_t* frame, size_t length, int tries, TPowerRsBus* bus = nullptr);
    void Reply();
    void Attempt(const uint8_t* tx, size_t txSize, const uint8_t* rx, size_t rxSize);

private:
    std::vector<uint8_t> FRequest;  // the request of the exchange now failing
    int FTries = 0;                 // how many times it went out without an accepted reply
    bool FSawAttempt = false;       // the bus told what came back
    std::vector<uint8_t> FReceived; // what its last attempt received
    TPowerRsBus* FBus = nullptr;  // the bus the failing request went to, if any
};

}  // namespace zevo
