#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/udp_socket.h"
#include "transport/access_point.h"

namespace zevo {

// One way of getting a gateway's reply back. The access point keeps one object per way and
// switches between them only while closed.
class TUdpPortAccessPointState {
public:
    static constexpr size_t BufferSize = 2048;

    TUdpPortAccessPointState(TClock& clock, TEventPump& pump) : FClock(&clock), FPump(&pump) {}
    TUdpPortAccessPointState(const TUdpPortAccessPointState&) = delete;
    TUdpPortAccessPointState& operator=(const TUdpPortAccessPointState&) = delete;
    virtual ~TUdpPortAccessPointState() = default;

    // One attempt: send the request as one datagram and wait up to timeoutMs for its reply, judged
    // frame by frame under the rule: a frame that answers another request goes to strays (may be
    // null) and the wait goes on until timeoutMs after sending; the frame that ended the attempt is
    // left at reply (room for BufferSize bytes).
    virtual TExchangeResult Exchange(const uint8_t* request, size_t requestLength, int timeoutMs, size_t replyLength,
                                     const TReplyRule& rule, TStrayListener* strays, uint8_t* reply);
    virtual bool Open() { return false; }
    virtual void Close() {}
    virtual bool IsOpen() { return false; }

    void SetPump(TEventPump& pump) { FPump = &pump; }
    // Why the last Open or Transfer failed.
    const std::string& LastError() const { return FLastError; }

protected:
    bool Fail(std::string text);
    // An empty request or anything beyond the working buffer is refused before sending.
    bool LengthsOk(size_t requestLength, size_t replyLength);
    // Blocks on fd (through the front end's pump, which serves its events meanwhile) for what is
    // left of timeoutMs since startUs; false once nothing is left.
    bool WaitOn(int fd, uint64_t startUs, int timeoutMs);
    // The attempt ends because the gateway cannot be reached: the cause is named, no retry follows.
    TExchangeResult Unreachable(const std::string& why, TExchangeResult& result);
    // Ends an attempt with the frame at the front of the working buffer copied to reply.
    TExchangeResult Ended(TExchangeFailure failure, TReplyFault fault, size_t frame, uint8_t* reply,
                          TExchangeResult& result);

    uint8_t FBuffer[BufferSize] = {};
    TClock* FClock;
    TEventPump* FPump;
    std::string FLastError;
};

// The gateway answers to the address and port the request came from: the reply is the first
// datagram on the client socket.
class TUdpPortAccessPointNotLocalState final : public TUdpPortAccessPointState {
public:
    using TUdpPortAccessPointState::TUdpPortAccessPointState;

    TUdpClientSocket* UDPClient() const { return FClient; }
    void SetUDPClient(TUdpClientSocket* client) { FClient = client; }

    TExchangeResult Exchange(const uint8_t* request, size_t requestLength, int timeoutMs, size_t replyLength,
                             const TReplyRule& rule, TStrayListener* strays, uint8_t* reply) override;
    bool Open() override;
    void Close() override;
    bool IsOpen() override;

private:
    TUdpClientSocket* FClient = nullptr;
};

// The gateway sends its replies to a fixed local port, possibly cut into several datagrams:
// the listening socket gathers them until the expected length is there.
class TUdpPortAccessPointUseLocalState final : public TUdpPortAccessPointState {
public:
    using TUdpPortAccessPointState::TUdpPortAccessPointState;
    ~TUdpPortAccessPointUseLocalState() override;

    TUdpClientSocket* UDPClient() const { return FClient; }
    void SetUDPClient(TUdpClientSocket* client) { FClient = client; }
    TUdpServerSocket* UDPServer() const { return FServer; }
    // Refused (false) while open. Takes the new socket's datagram handler and clears the old one's.
    bool SetUDPServer(TUdpServerSocket* server);
    // The gateway's port its replies must come from; 0 (the default) takes any port of its address.
    void SetReplySourcePort(uint16_t port) { FReplySourcePort = port; }
    uint16_t ReplySourcePort() const { return FReplySourcePort; }

    // Handler of the listening socket for the gateway's datagrams. Outside an exchange it appends
    // what fits; during one it takes the datagram as the next piece of the reply: an empty one is
    // nothing, and one that would carry the gathered bytes past the reply's frame cannot continue
    // it (it is taken alone when it is a whole frame, refused otherwise).
    void DatagramReceived(const uint8_t* data, size_t size);
    uint32_t ReceivedCount() const { return FReceived; }

    // A datagram from another sender than the gateway, dropped.
    std::function<void(const uint8_t* data, size_t size, const std::string& sender)> OnForeign;

    TExchangeResult Exchange(const uint8_t* request, size_t requestLength, int timeoutMs, size_t replyLength,
                             const TReplyRule& rule, TStrayListener* strays, uint8_t* reply) override;
    bool Open() override;
    void Close() override;
    bool IsOpen() override;

private:
    // Cuts and judges what has been gathered since the current datagram began at datagramStart.
    void Cut(size_t datagramStart);

    TUdpClientSocket* FClient = nullptr;
    TUdpServerSocket* FServer = nullptr;
    uint32_t FReceived = 0;
    uint16_t FReplySourcePort = 0;
    // One descriptor for the wait: readable for a reply datagram or a refusal of the request.
    TReadinessSet FReady;
    // The exchange under way: its rule, where strays go, what it has seen.
    const TReplyRule* FRule = nullptr;
    TStrayListener* FStrays = nullptr;
    TExchangeResult* FResult = nullptr;
    size_t FFrame = 0;
    bool FDone = false;
    bool FRefusedDatagram = false;
    size_t FRefusedSize = 0;
};

// Module frames, unchanged and without any header, in UDP datagrams to an Ethernet gateway that
// forwards them to its RS-485 bus. The sockets belong to the application; while a reply is awaited
// the front end's events are pumped, one exchange at a time.
class TUdpPortAccessPoint final : public TAccessPoint {
public:
    static constexpr int DefaultTimeout = 100;
    static constexpr int MinTimeout = 10;

    explicit TUdpPortAccessPoint(TClock& clock = SystemClock(), TEventPump& pump = NullPump());

    void SetPump(TEventPump& pump);

    // Reading gives the use-local state's client; writing sets the client of both states.
    TUdpClientSocket* UDPClient() const;
    void SetUDPClient(TUdpClientSocket* client);
    TUdpServerSocket* UDPServer() const;
    // Refused (false) while the use-local state is open.
    bool SetUDPServer(TUdpServerSocket* server);

    // Ignored while open; until it is first called the use-local way is in use.
    void SetUseLocalPort(bool value);
    // Use-local way: replies are taken from this port of the gateway only (0: any of its ports).
    void SetReplySourcePort(uint16_t port) { FUseLocalState->SetReplySourcePort(port); }
    // Who sent the last datagram dropped as foreign ("127.0.0.2:4000").
    const std::string& LastForeignSender() const { return FLastForeignSender; }
    bool UseLocalPort() const { return FCurrentState == FUseLocalState.get(); }

    bool Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply) override;
    // Values below 10 ms are ignored.
    void SetTimeout(int value) override;
    int GetTimeout() override { return FTimeout; }
    bool Open() override;
    void Close() override;
    bool IsOpen() override;

    const std::string& LastError() const;

    // When the last attempt ended on the line (the access point's clock, microseconds): the moment
    // its time-out ran out, or the moment it ended earlier. A pause after it counts from there.
    uint64_t AttemptEndUs() const { return FAttemptEndUs; }
    TClock& Clock() const { return *FClock; }

protected:
    TExchangeResult Attempt(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply,
                            const TReplyRule& rule) override;

public:
    TUdpPortAccessPointNotLocalState& NotLocalState() { return *FNotLocalState; }
    TUdpPortAccessPointUseLocalState& UseLocalState() { return *FUseLocalState; }

private:
    TClock* FClock;
    uint64_t FAttemptEndUs = 0;
    TUdpPortAccessPointState* FCurrentState = nullptr;
    std::unique_ptr<TUdpPortAccessPointNotLocalState> FNotLocalState;
    std::unique_ptr<TUdpPortAccessPointUseLocalState> FUseLocalState;
    int FTimeout = DefaultTimeout;
    bool FInTransfer = false;
    std::string FLastForeignSender;
};

}  // namespace zevo
