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

bool TUdpPortAccessPointState::Transfer(const uint8_t*, size_t, int, size_t, uint8_t*) { return false; }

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

bool TUdpPortAccessPointNotLocalState::Transfer(const uint8_t* request, size_t requestLength, int timeoutMs,
                                                size_t replyLength, uint8_t* reply)
{
    if (!LengthsOk(requestLength, replyLength)) return false;
    // The pump may run a handler that swaps the socket; this attempt keeps the one it started with.
    TUdpClientSocket* const client = FClient;
    if (client == nullptr) return Fail("no UDP client socket");
    std::memcpy(FBuffer, request, requestLength);
    // A late reply to an earlier attempt would otherwise be taken for the reply to this one.
    client->DiscardPending();
    if (!client->Send(FBuffer, requestLength)) return Fail(client->LastError());
    // Nothing is expected back: a wait could only end in the same success later.
    if (replyLength == 0) return true;

    const uint64_t start = FClock->TickMs();
    long size = -1;
    for (;;) {
        size = client->Receive(FBuffer, replyLength);
        if (size >= 0) break;
        FPump->ProcessMessages();
        uint32_t slice = 0;
        if (TimedOut(start, timeoutMs, slice)) break;
        client->WaitReadable(slice);
    }
    if (size < 0) return Fail("no reply within " + IntToStr(timeoutMs) + " ms");
    // Only the first datagram counts; one of any other size is not this module's reply (a longer
    // one is not cut to fit).
    if (static_cast<size_t>(size) != replyLength)
        return Fail("reply of " + IntToStr(size) + " bytes where " + IntToStr(replyLength) + " were expected");
    std::memcpy(reply, FBuffer, replyLength);
    return true;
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

bool TUdpPortAccessPointUseLocalState::Transfer(const uint8_t* request, size_t requestLength, int timeoutMs,
                                                size_t replyLength, uint8_t* reply)
{
    if (!LengthsOk(requestLength, replyLength)) return false;
    TUdpClientSocket* const client = FClient;
    TUdpServerSocket* const server = FServer;
    if (client == nullptr || server == nullptr) return Fail("no UDP sockets");
    // Whatever arrived after the last attempt gave up (and was not yet handed over by the front
    // end's loop) is taken now, so that the reset below drops it instead of it counting as reply.
    server->DrainPending();
    std::memcpy(FBuffer, request, requestLength);
    FReceived = 0;
    if (!client->Send(FBuffer, requestLength)) return Fail(client->LastError());

    const uint64_t start = FClock->TickMs();
    while (FReceived != replyLength) {
        FPump->ProcessMessages();
        server->DrainPending();
        if (FReceived == replyLength) break;
        uint32_t slice = 0;
        if (TimedOut(start, timeoutMs, slice)) break;
        server->WaitReadable(slice);
    }
    // More bytes than expected never become equal again: such a reply fails after the time-out.
    if (FReceived != replyLength) {
        if (FReceived == 0) return Fail("no reply within " + IntToStr(timeoutMs) + " ms");
        return Fail("reply of " + IntToStr(FReceived) + " bytes where " + IntToStr(replyLength) +
                    " were expected");
    }
    if (replyLength > 0) std::memcpy(reply, FBuffer, replyLength);
    return true;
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
    if (!FCurrentState->IsOpen()) return false;
    // An event handled while we wait must not start a second exchange through the same sockets.
    if (FInTransfer) return false;
    FInTransfer = true;
    const bool ok = FCurrentState->Transfer(request, requestLength, FTimeout, replyLength, reply);
    FInTransfer = false;
    return ok;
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
