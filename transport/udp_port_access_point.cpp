#include "transport/udp_port_access_point.h"

#include <algorithm>
#include <cstring>

#include "helper/helper.h"

namespace zevo {

namespace {

// Without a descriptor to block on (a socket a test replaced), the wait goes in slices this long.
constexpr uint64_t FallbackSliceUs = 2000;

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

bool TUdpPortAccessPointState::WaitOn(int fd, uint64_t startUs, int timeoutMs)
{
    const uint64_t limitUs = timeoutMs > 0 ? static_cast<uint64_t>(timeoutMs) * 1000 : 0;
    const uint64_t elapsed = FClock->TickUs() - startUs;
    if (elapsed >= limitUs) return false;
    const uint64_t left = limitUs - elapsed;
    if (fd >= 0) {
        FPump->WaitReadable(fd, left);
    } else {
        FPump->ProcessMessages();
        FPump->WaitReadable(-1, std::min(left, FallbackSliceUs));
    }
    return true;
}

TExchangeResult TUdpPortAccessPointState::Unreachable(const std::string& why, TExchangeResult& result)
{
    Fail(why);
    result.Failure = TExchangeFailure::efConnection;
    return result;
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
    // The socket is connected to the gateway: the kernel hands us the gateway's datagrams only,
    // and a closed gateway port comes back as a refusal on a later send or receive.
    if (!client->Send(FBuffer, requestLength)) return Unreachable(client->LastError(), result);
    // Nothing is expected back: a wait could only end in the same success later.
    if (replyLength == 0) return Ended(TExchangeFailure::efNone, TReplyFault::rfNone, 0, reply, result);

    const uint64_t start = FClock->TickUs();
    for (;;) {
        const long size = client->Receive(FBuffer, BufferSize);
        if (size == TUdpClientSocket::ReceiveFailed) return Unreachable(client->LastError(), result);
        // An empty datagram carries no frame and no verdict: it is no answer, and no failure.
        if (size == 0) continue;
        if (size > 0) {
            const auto got = static_cast<size_t>(size);
            // One datagram is one frame; one of any other size is not this module's reply (a
            // longer one is not cut to fit) and ends the attempt at once.
            if (rule.FrameLength(FBuffer, got) != got) {
                Fail("reply of " + IntToStr(size) + " bytes where " + IntToStr(replyLength) + " were expected");
                return Ended(TExchangeFailure::efWrongLength, TReplyFault::rfNone, std::min(got, BufferSize), reply,
                             result);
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
        if (!WaitOn(client->Fd(), start, timeoutMs)) break;
    }
    Fail("no reply within " + IntToStr(timeoutMs) + " ms");
    result.Failure = result.StrayCount > 0 ? TExchangeFailure::efStrayReply : TExchangeFailure::efNoReply;
    return result;
}

// ---------------------------------------------------------------- use-local state

TUdpPortAccessPointUseLocalState::~TUdpPortAccessPointUseLocalState()
{
    // The socket outlives us; its handlers must not point into a destroyed state.
    if (FServer) {
        FServer->OnDatagram = nullptr;
        FServer->OnForeign = nullptr;
    }
}

bool TUdpPortAccessPointUseLocalState::SetUDPServer(TUdpServerSocket* server)
{
    if (IsOpen()) return false;
    if (FServer) {
        FServer->OnDatagram = nullptr;
        FServer->OnForeign = nullptr;
    }
    FServer = server;
    if (FServer) {
        FServer->OnDatagram = [this](const uint8_t* data, size_t size) { DatagramReceived(data, size); };
        FServer->OnForeign = [this](const uint8_t* data, size_t size, const std::string& sender) {
            if (OnForeign) OnForeign(data, size, sender);
        };
    }
    return true;
}

void TUdpPortAccessPointUseLocalState::DatagramReceived(const uint8_t* data, size_t size)
{
    const size_t room = BufferSize - FReceived;
    const size_t n = std::min(size, room);
    if (FRule == nullptr) {
        if (n == 0) return;
        std::memcpy(FBuffer + FReceived, data, n);
        FReceived += static_cast<uint32_t>(n);
        return;
    }
    // The answer is in: whatever follows (a repeated reply) waits for the next reset.
    if (size == 0 || FDone) return;
    const size_t start = FReceived;
    if (n < size) {
        // Cannot be the rest of any reply the buffer holds; alone it may still be whole.
        FReceived = 0;
        const size_t alone = std::min(size, BufferSize);
        std::memcpy(FBuffer, data, alone);
        FReceived = static_cast<uint32_t>(alone);
        Cut(0);
        return;
    }
    std::memcpy(FBuffer + start, data, n);
    FReceived += static_cast<uint32_t>(n);
    Cut(start);
}

void TUdpPortAccessPointUseLocalState::Cut(size_t datagramStart)
{
    const TReplyRule& rule = *FRule;
    for (;;) {
        const size_t frame = std::min(rule.FrameLength(FBuffer, FReceived), BufferSize);
        if (frame > FReceived) return;
        const TReplyFault fault = rule.Judge(FBuffer, frame);
        if (IsStray(fault)) {
            // A frame that answers another request is dropped; the bytes after it make the next.
            ++FResult->StrayCount;
            FResult->Fault = fault;
            FResult->Keep(FBuffer, frame);
            if (FStrays) FStrays->StrayReply(FBuffer, frame, fault);
            std::memmove(FBuffer, FBuffer + frame, FReceived - frame);
            FReceived -= static_cast<uint32_t>(frame);
            datagramStart = datagramStart > frame ? datagramStart - frame : 0;
            continue;
        }
        const size_t extra = FReceived - frame;
        // A gateway that sends a reply twice sends the same frame twice: the first one is the answer.
        if (extra == 0 || (extra == frame && std::memcmp(FBuffer, FBuffer + frame, frame) == 0)) {
            FReceived = static_cast<uint32_t>(frame);
            FFrame = frame;
            FDone = true;
            return;
        }
        if (datagramStart > 0) {
            // This datagram carries the gathered bytes past the frame they began: it cannot be their
            // continuation. What came before it is given up, and it is judged alone.
            std::memmove(FBuffer, FBuffer + datagramStart, FReceived - datagramStart);
            FReceived -= static_cast<uint32_t>(datagramStart);
            datagramStart = 0;
            continue;
        }
        // One datagram with bytes glued to a whole frame is no exact reply: it is refused, and an
        // exact reply may still come before the time-out.
        FRefusedDatagram = true;
        FRefusedSize = FReceived;
        FResult->Keep(FBuffer, FReceived);
        FReceived = 0;
        return;
    }
}

bool TUdpPortAccessPointUseLocalState::Open()
{
    if (FClient == nullptr) return Fail("no UDP client socket");
    if (FServer == nullptr) return Fail("no UDP listening socket");
    if (FClient->Active()) return Fail("the UDP client is already active");
    if (!FClient->Activate()) {
        const std::string why = FClient->LastError();
        Close();
        return Fail(why);
    }
    // Listen where the gateway can reach us (the address the route to it leaves from) unless an
    // address was given, and take the gateway's datagrams only.
    FServer->SetRouteAddress(FClient->LocalAddress());
    FServer->AcceptOnlyFrom(FClient->Gateway(), FReplySourcePort);
    if (!FServer->Activate()) {
        const std::string why = FServer->LastError();
        Close();
        return Fail(why);
    }
    FReady.Close();
    // Without the set the wait watches the listening socket alone and a refusal is seen when it ends.
    if (!FReady.Add(FServer->Fd()) || !FReady.Add(FClient->Fd())) FReady.Close();
    return true;
}

void TUdpPortAccessPointUseLocalState::Close()
{
    FReady.Close();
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
    // end's loop) is taken now, so that the reset below drops it instead of it counting as reply;
    // a refusal left by an earlier request is dropped with it.
    server->DrainPending();
    client->DiscardPending();
    client->TakePendingError();
    std::memcpy(FBuffer, request, requestLength);
    FReceived = 0;
    if (!client->Send(FBuffer, requestLength)) return Unreachable(client->LastError(), result);
    // The resolved address may have moved since the last request.
    server->AcceptOnlyFrom(client->Gateway(), FReplySourcePort);

    // From here the listening socket's handler judges every datagram as it comes, whoever hands it
    // over (this wait or the front end's loop).
    FRule = &rule;
    FStrays = strays;
    FResult = &result;
    FDone = false;
    FRefusedDatagram = false;
    FRefusedSize = 0;
    FFrame = 0;
    struct TEnd {
        TUdpPortAccessPointUseLocalState& S;
        ~TEnd()
        {
            S.FRule = nullptr;
            S.FStrays = nullptr;
            S.FResult = nullptr;
        }
    } end{*this};

    const int waitFd = FReady.Fd() >= 0 ? FReady.Fd() : server->Fd();
    const uint64_t start = FClock->TickUs();
    bool unreachable = false;
    for (;;) {
        server->DrainPending();
        if (FDone) break;
        // The request went out through the client socket: a closed gateway port answers there.
        if (client->TakePendingError()) {
            unreachable = true;
            break;
        }
        if (!WaitOn(waitFd, start, timeoutMs)) break;
    }
    if (FDone) {
        const TReplyFault fault = rule.Judge(FBuffer, FFrame);
        if (fault == TReplyFault::rfNone) return Ended(TExchangeFailure::efNone, fault, FFrame, reply, result);
        Fail(fault == TReplyFault::rfChecksum ? "reply failed its checksum" : "exception reply");
        return Ended(fault == TReplyFault::rfChecksum ? TExchangeFailure::efBadChecksum : TExchangeFailure::efException,
                     fault, FFrame, reply, result);
    }
    if (unreachable) return Unreachable(client->LastError(), result);
    if (FReceived > 0) {
        Fail("reply of " + IntToStr(FReceived) + " bytes where " + IntToStr(replyLength) + " were expected");
        return Ended(TExchangeFailure::efIncomplete, TReplyFault::rfNone, std::min<size_t>(FReceived, BufferSize),
                     reply, result);
    }
    if (FRefusedDatagram) {
        Fail("reply of " + IntToStr(FRefusedSize) + " bytes where " + IntToStr(replyLength) + " were expected");
        result.Failure = TExchangeFailure::efWrongLength;
        result.Received = static_cast<uint16_t>(std::min(FRefusedSize, BufferSize));
        return result;
    }
    Fail("no reply within " + IntToStr(timeoutMs) + " ms");
    result.Failure = result.StrayCount > 0 ? TExchangeFailure::efStrayReply : TExchangeFailure::efNoReply;
    return result;
}

// ---------------------------------------------------------------- access point

TUdpPortAccessPoint::TUdpPortAccessPoint(TClock& clock, TEventPump& pump)
    : FClock(&clock),
      FNotLocalState(std::make_unique<TUdpPortAccessPointNotLocalState>(clock, pump)),
      FUseLocalState(std::make_unique<TUdpPortAccessPointUseLocalState>(clock, pump))
{
    FCurrentState = FUseLocalState.get();
    FUseLocalState->OnForeign = [this](const uint8_t* data, size_t size, const std::string& sender) {
        FLastForeignSender = sender;
        NotifyTraffic(data, size, tdForeign);
    };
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
    const uint64_t start = FClock->TickUs();
    result = FCurrentState->Exchange(request, requestLength, FTimeout, replyLength, rule, this, reply);
    // A silent gateway's attempt ended on the line at its deadline, however late this thread woke.
    FAttemptEndUs = std::min(FClock->TickUs(), start + static_cast<uint64_t>(FTimeout) * 1000);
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
