#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "localization/app_localization.h"
#include "transport/reply_rule.h"

namespace zevo {

class TAccessPoint;
class TPowerRsBus;

// Why the last exchange on the line failed, in the words the command line uses too ("no reply from
// address 0x06 after 2 tries", "stray reply to the request to address 0x06: it came from address
// 0x07 ...", "port lost: COM3: device removed"): the access point's (or, for a request that went
// to the bus directly, the bus's) last result, named by DescribeExchangeFailure. It listens to the
// access points for the request and the accepted reply, and to the bus for the frame each attempt
// received, so that a window can put the cause beside the channel's own failure text. An accepted
// reply forgets the cause.
class TExchangeWatch {
public:
    // Both keep the handler the access point or bus had before and call it first. bus: the serial
    // bus behind the access point, whose closed or lost port is then the cause of its failures.
    // connectionError: why the link failed, for an access point whose link can (a UDP gateway).
    void Watch(TAccessPoint& ap, TPowerRsBus* bus = nullptr, std::function<std::string()> connectionError = {});
    void Watch(TPowerRsBus& bus);

    // The cause of the failure since the last accepted reply; empty when the last exchange
    // succeeded or nothing was sent.
    std::string Cause() const { return CauseIn(lidEnglish); }
    // The same sentence in a language of the application (English is Cause() itself).
    std::string CauseIn(uint8_t languageId) const;
    // "<failure> (<cause>)", or the failure alone when the line knows no cause: both in the
    // application's language, the module layer's English failure text translated where it is known.
    std::string Explain(const std::string& failure) const;

    // While the line is down (its port lost, waiting for it to come back), every failure is that:
    // cause names it. Empty again once the line is back.
    void SetLineDown(const std::string& cause) { FLineDown = cause; }
    const std::string& LineDown() const { return FLineDown; }
    // Forgets the failure, as an accepted reply does.
    void Reply() { FPending = false; }

private:
    void Request(TAccessPoint& ap, TPowerRsBus* bus, const uint8_t* frame, size_t length,
                 const std::function<std::string()>* connectionError);
    void Attempt(TPowerRsBus& bus, const uint8_t* tx, size_t txSize, const uint8_t* rx, size_t rxSize);

    // The exchange the cause is about: through an access point, or straight on the bus.
    TAccessPoint* FAP = nullptr;
    TPowerRsBus* FBus = nullptr;
    bool FDirect = false;
    const std::function<std::string()>* FConnectionError = nullptr;
    bool FPending = false;           // a request went out, no reply was accepted since
    std::vector<uint8_t> FRequest;   // that request
    std::vector<uint8_t> FReceived;  // what its last attempt received, complete or not
    std::string FLineDown;
    // One per watched access point, kept where the handlers can point at them.
    std::vector<std::unique_ptr<std::function<std::string()>>> FConnectionErrors;
};

}  // namespace zevo
