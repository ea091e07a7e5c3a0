#include "transport/udp_port_access_point.h"

#include <algorithm>
#include <cstring>

#include "helper/helper.h"

namespace zevo {

namespace {

// Between two looks at the socket we block in poll() this long: a silent gateway costs next to
// no CPU, and a reply is seen within a couple of milliseconds of its arrival.
constexpr uint32_t WaitSliceMs = 2;

}  // namespace

// ---------------------------------------------------------------- state base

TExchangeResult TUdpPortAccessPointState::Exchange(const uint8_t*, size_t, int, size_t, const TReplyRule&,
                                                   TStrayListener*, uint8_t*)
{
    TExchangeResult result;
    result.Failure = TExchangeFailure::efNotSent;
    return result;
}

bool TUdpPortAccessPointState::Fail(std::string text)
{
    FLastError = std::move(text);
    return false;
}

bool TUdpPortAccessPointState::LengthsOk(size_t requestLength, size_t replyLength)
{
    if (requestLength == 0) return Fail("empty request");
    if (requestLength > BufferSize) return Fail("request longer than " + IntToStr(BufferSize) + " bytes");
    if (replyLength > BufferSize) return Fail("reply longer than " + IntToStr(BufferSize) + " bytes");
    return true;
}

bool TUdpPortAccessPointState::TimedOut(uint64_t start, int timeoutMs, uint32_t& sliceMs) const
{
    const uint64_t elapsed = FClock->TickMs() - start;
    const uint64_t limit = timeoutMs > 0 ? static_cast<uint64_t>(timeoutMs) : 0;
    if (elapsed >= limit) return true;
    sliceMs = static_cast<uint32_t>(std::min<uint64_t>(WaitSliceMs, limit - elapsed));
    return false;
}

TExchangeResult TUdpPortAccessPointState::Ended(TExchangeFailure failure, TReplyFault fault, size_t frame,
                                                uint8_t* reply, TExchangeResult& result)
{
    result.Failure = failure;
    result.Fault = fault;
    result.Received = static_cast<uint16_t>(frame);
    result.Keep(FBuffer, frame);
    if (failure == TExchangeFailure::efException) result.ExceptionCode = frame > 2 ? FBuffer[2] : 0;
    if (frame > 0) std::memcpy(reply, FBuffer, frame);
    return result;
}

// ---------------------------------------------------------------- not-local state

bool TUdpPortAccessPointNotLocalState::Open()
{
    if (FClient == nullptr) return Fail("no UDP client socket");
    if (FClient->Active()) return Fail("the UDP client is already active");
    if (!FClient->Activate()) return Fail(FClient->LastError());
    return FClient->Active();
}

void TUdpPortAccessPointNotLocalState::Close()
{
    if (FClient) FClient->Deactivate();
}

bool TUdpPortAccessPointNotLocalState::IsOpen() { return FClient != nullptr && FClient->Active(); }

TExchangeResult TUdpPortAccessPointNotLocalState::Exchange(const uint8_t* request, size_t requestLength,
                                                           int timeoutMs, size_t replyLength,
                                                           const TReplyRule& rule, TStrayListener* strays,
                                                           uint8_t* reply)
{
    TExchangeResult result;
    result.Failure = TExchangeFailure::efNotSent;
    if (!LengthsOk(requestLength, replyLength)) return result;
    // The pump may run a handler that swaps the socket; this attempt keeps the one it started with.
    TUdpClientSocket* const client = FClient;
    if (client == nullptr) {
        Fail("no UDP client socket");
        return result;
    }
    std::memcpy(FBuffer, request, requestLength);
    // A late reply to an earlier attempt would otherwise be taken for the reply to this one.
    client->DiscardPending();
    if (!client->Send(FBuffer, requestLength)) {
        Fail(client->LastError());
        return result;
    }
    // Nothing is expected back: a wait could only end in the same success later.
    if (replyLength == 0) return Ended(TExchangeFailure::efNone, TReplyFault::rfNone, 0, reply, result);

    const uint64_t start = FClock->TickMs();
    for (;;) {
        const long size = client->Receive(FBuffer, BufferSize);
        if (size >= 0) {
            const auto got = static_cast<size_t>(size);
            // One datagram is one frame; one of any other size is not this module's reply (a
            // longer one is not cut to fit) and ends the attempt at once.
            if (rule.FrameLength(FBuffer, got) != got) {
                Fail("reply of " + IntToStr(size) + " bytes where " + IntToStr(replyLength) + " were expected");
                return Ended(TExchangeFailure::efWrongLength, TReplyFault::rfNone, got, reply, result);
            }
            const TReplyFault fault = rule.Judge(FBuffer, got);
            if (!IsStray(fault)) {
                if (fault == TReplyFault::rfNone) return Ended(TExchangeFailure::efNone, fault, got, reply, result);
                Fail(fault == TReplyFault::rfChecksum ? "reply failed its checksum" : "exception reply");
                return Ended(fault == TReplyFault::rfChecksum ? TExchangeFailure::efBadChecksum
                                                                : TExchangeFailure::efException,
                             fault, got, reply, result);
            }
            ++result.StrayCount;
            result.Fault = fault;
            result.Keep(FBuffer, got);
            if (strays) strays->StrayReply(FBuffer, got, fault);
            continue;
        }
        FPump->ProcessMessages();
        uint32_t slice = 0;
        if (TimedOut(start, timeoutMs, slice)) break;
        client->WaitReadable(slice);
    }
    Fail("no reply within " + IntToStr(timeoutMs) + " ms");
    result.Failure = result.StrayCount > 0 ? TExchangeFailure::efStrayReply : TExchangeFailure::efNoReply;
    return result;
}

// ---------------------------------------------------------------- use-local state

TUdpPortAccessPointUseLocalState::~TUdpPortAccessPointUseLocalState()
{
    // The socket outlives us; its handler must not point into a destroyed state.
    if (FServer) FServer->OnDatagram = nullptr;
}

bool TUdpPortAccessPointUseLocalState::SetUDPServer(TUdpServerSocket* server)
{
    if (IsOpen()) return false;
    if (FServer) FServer->OnDatagram = nullptr;
    FServer = server;
    if (FServer) FServer->OnDatagram = [this](const uint8_t* data, size_t size) { DatagramReceived(data, size); };
    return true;
}

void TUdpPortAccessPointUseLocalState::DatagramReceived(const uint8_t* data, size_t size)
{
    const size_t room = BufferSize - FReceived;
    const size_t n = std::min(size, room);
    if (n == 0) return;
    std::memcpy(FBuffer + FReceived, data, n);
    FReceived += static_cast<uint32_t>(n);
}

bool TUdpPortAccessPointUseLocalState::Open()
{
    if (FClient == nullptr) return Fail("no UDP client socket");
    if (FServer == nullptr) return Fail("no UDP listening socket");
    if (FClient->Active()) return Fail("the UDP client is already active");
    const bool client = FClient->Activate();
    const bool server = FServer->Activate();
    if (client && server) return true;
    const std::string why = !server ? FServer->LastError() : FClient->LastError();
    Close();
    return Fail(why);
}

void TUdpPortAccessPointUseLocalState::Close()
{
    if (FClient) FClient->Deactivate();
    if (FServer) FServer->Deactivate();
}

bool TUdpPortAccessPointUseLocalState::IsOpen()
{
    return FClient != nullptr && FClient->Active() && FServer != nullptr && FServer->Active();
}

TExchangeResult TUdpPortAccessPointUseLocalState::Exchange(const uint8_t* request, size_t requestLength,
                                                           int timeoutMs, size_t replyLength,
                                                           const TReplyRule& rule, TStrayListener* strays,
                                                           uint8_t* reply)
{
    TExchangeResult result;
    result.Failure = TExchangeFailure::efNotSent;
    if (!LengthsOk(requestLength, replyLength)) return result;
    TUdpClientSocket* const client = FClient;
    TUdpServerSocket* const server = FServer;
    if (client == nullptr || server == nullptr) {
        Fail("no UDP sockets");
        return result;
    }
    // Whatever arrived after the last attempt gave up (and was not yet handed over by the front
    // end's loop) is taken now, so that the reset below drops it instead of it counting as reply.
    server->DrainPending();
    std::memcpy(FBuffer, request, requestLength);
    FReceived = 0;
    if (!client->Send(FBuffer, requestLength)) {
        Fail(client->LastError());
        return result;
    }

    const uint64_t start = FClock->TickMs();
    bool overlong = false;
    for (bool first = true;; first = false) {
        if (!first) {
            FPump->ProcessMessages();
            server->DrainPending();
        }
        // Judge every whole frame gathered so far; a stray one is dropped and the bytes after it
        // make the next.
        while (!overlong) {
            const size_t frame = std::min(rule.FrameLength(FBuffer, FReceived), BufferSize);
            if (frame > FReceived) break;
            const TReplyFault fault = rule.Judge(FBuffer, frame);
            if (IsStray(fault)) {
                ++result.StrayCount;
                result.Fault = fault;
                result.Keep(FBuffer, frame);
                if (strays) strays->StrayReply(FBuffer, frame, fault);
                std::memmove(FBuffer, FBuffer + frame, FReceived - frame);
                FReceived -= static_cast<uint32_t>(frame);
                continue;
            }
            // A reply with bytes beyond its frame is no clean reply: such a reply fails after the
            // time-out, as more bytes never make it right again.
            if (FReceived > frame) {
                overlong = true;
                break;
            }
            if (fault == TReplyFault::rfNone) return Ended(TExchangeFailure::efNone, fault, frame, reply, result);
            Fail(fault == TReplyFault::rfChecksum ? "reply failed its checksum" : "exception reply");
            return Ended(fault == TReplyFault::rfChecksum ? TExchangeFailure::efBadChecksum
                                                            : TExchangeFailure::efException,
                         fault, frame, reply, result);
        }
        uint32_t slice = 0;
        if (TimedOut(start, timeoutMs, slice)) break;
        server->WaitReadable(slice);
    }
    if (FReceived == 0) {
        Fail("no reply within " + IntToStr(timeoutMs) + " ms");
        result.Failure = result.StrayCount > 0 ? TExchangeFailure::efStrayReply : TExchangeFailure::efNoReply;
        return result;
    }
    Fail("reply of " + IntToStr(FReceived) + " bytes where " + IntToStr(replyLength) + " were expected");
    return Ended(overlong ? TExchangeFailure::efWrongLength : TExchangeFailure::efIncomplete, TReplyFault::rfNone,
                 std::min<size_t>(FReceived, BufferSize), reply, result);
}

// ---------------------------------------------------------------- access point

TUdpPortAccessPoint::TUdpPortAccessPoint(TClock& clock, TEventPump& pump)
    : FNotLocalState(std::make_unique<TUdpPortAccessPointNotLocalState>(clock, pump)),
      FUseLocalState(std::make_unique<TUdpPortAccessPointUseLocalState>(clock, pump))
{
    FCurrentState = FUseLocalState.get();
}

void TUdpPortAccessPoint::SetPump(TEventPump& pump)
{
    FNotLocalState->SetPump(pump);
    FUseLocalState->SetPump(pump);
}

TUdpClientSocket* TUdpPortAccessPoint::UDPClient() const { return FUseLocalState->UDPClient(); }

void TUdpPortAccessPoint::SetUDPClient(TUdpClientSocket* client)
{
    FNotLocalState->SetUDPClient(client);
    FUseLocalState->SetUDPClient(client);
}

TUdpServerSocket* TUdpPortAccessPoint::UDPServer() const { return FUseLocalState->UDPServer(); }

bool TUdpPortAccessPoint::SetUDPServer(TUdpServerSocket* server) { return FUseLocalState->SetUDPServer(server); }

void TUdpPortAccessPoint::SetUseLocalPort(bool value)
{
    if (FCurrentState->IsOpen()) return;
    if (value)
        FCurrentState = FUseLocalState.get();
    else
        FCurrentState = FNotLocalState.get();
}

bool TUdpPortAccessPoint::Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply)
{
    if (replyLength > MaxReply) return false;
    const TLengthRule rule(replyLength);
    // The attempt may leave a frame longer than the caller's reply: it lands in our own buffer.
    if (!Attempt(request, requestLength, replyLength, FReplyBuffer, rule).Ok()) return false;
    if (replyLength > 0) std::memcpy(reply, FReplyBuffer, replyLength);
    return true;
}

TExchangeResult TUdpPortAccessPoint::Attempt(const uint8_t* request, size_t requestLength, size_t replyLength,
                                             uint8_t* reply, const TReplyRule& rule)
{
    TExchangeResult result;
    result.Failure = TExchangeFailure::efNotSent;
    // An event handled while we wait must not start a second exchange through the same sockets.
    if (!FCurrentState->IsOpen() || FInTransfer) return result;
    FInTransfer = true;
    result = FCurrentState->Exchange(request, requestLength, FTimeout, replyLength, rule, this, reply);
    FInTransfer = false;
    return result;
}

void TUdpPortAccessPoint::SetTimeout(int value)
{
    if (value >= MinTimeout) FTimeout = value;
}

bool TUdpPortAccessPoint::Open() { return FCurrentState->Open(); }

void TUdpPortAccessPoint::Close() { FCurrentState->Close(); }

bool TUdpPortAccessPoint::IsOpen() { return FCurrentState->IsOpen(); }

const std::string& TUdpPortAccessPoint::LastError() const { return FCurrentState->LastError(); }

}  // namespace zevo
