#include "transport/com_port_access_point.h"

#include <algorithm>
#include <cstring>

namespace zevo {

bool TComPortAccessPoint::Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply)
{
    if (FBus == nullptr || requestLength > sizeof(FWork) || replyLength > sizeof(FWork)) return false;
    std::memcpy(FWork, request, requestLength);
    if (!FBus->Exchange(FWork, requestLength, replyLength)) return false;
    if (replyLength > 0) std::memcpy(reply, FWork, replyLength);
    return true;
}

TExchangeResult TComPortAccessPoint::Attempt(const uint8_t* request, size_t requestLength, size_t replyLength,
                                             uint8_t* reply, const TReplyRule& rule)
{
    TExchangeResult result;
    result.Failure = TExchangeFailure::efNotSent;
    if (FBus == nullptr || requestLength > sizeof(FWork) || replyLength > sizeof(FWork)) return result;
    std::memcpy(FWork, request, requestLength);
    // The bus's own extra attempts follow the same rule; the access point's come on top.
    result = FBus->Exchange(FWork, sizeof(FWork), requestLength, rule, this);
    const size_t frame = std::min<size_t>(result.Received, MaxReply);
    if (frame > 0) std::memcpy(reply, FWork, frame);
    return result;
}

int TComPortAccessPoint::GetBaudrate() { return FBus ? static_cast<int>(FBus->BaudRateValue()) : 0; }

void TComPortAccessPoint::SetBaudrate(int value)
{
    if (FBus) FBus->SetBaudRateValue(static_cast<uint32_t>(value));
}

void TComPortAccessPoint::SetTimeout(int value)
{
    if (FBus) FBus->SetInputTimeout(static_cast<uint32_t>(value));
}

int TComPortAccessPoint::GetTimeout() { return FBus ? static_cast<int>(FBus->InputTimeout()) : 0; }

bool TComPortAccessPoint::Open()
{
    if (!FBus) return false;
    FBus->SetBaudRateValue(FBus->BaudRateValue());
    return FBus->OpenPort();
}

void TComPortAccessPoint::Close()
{
    if (FBus) FBus->ClosePort();
}

bool TComPortAccessPoint::IsOpen() { return FBus && FBus->PortOpened(); }

}  // namespace zevo
