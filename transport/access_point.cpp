#include "transport/access_point.h"

#include <cstring>

namespace zevo {

void TAccessPoint::SetTryCount(int value)
{
    if (value >= 1 && value <= 10) FTryCount = value;
}

void TAccessPoint::SetActive(bool value)
{
    if (value == IsOpen()) return;
    if (value)
        Open();
    else
        Close();
}

void TAccessPoint::NotifyTraffic(const uint8_t* buffer, size_t length, uint8_t direction)
{
    if (OnTraffic) OnTraffic(buffer, static_cast<uint16_t>(length), direction);
}

bool TAccessPoint::Transfer(const uint8_t*, size_t, size_t, uint8_t*) { return false; }

bool TAccessPoint::SendReceive(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply)
{
    if (replyLength > MaxReply) return false;
    std::memset(FReplyBuffer, 0, replyLength);
    for (int attempt = 0; attempt < FTryCount; ++attempt) {
        NotifyTraffic(request, requestLength, tdRequest);
        if (!Transfer(request, requestLength, replyLength, FReplyBuffer)) continue;
        NotifyTraffic(FReplyBuffer, replyLength, tdReply);
        if (reply != nullptr && replyLength > 0) std::memcpy(reply, FReplyBuffer, replyLength);
        return true;
    }
    return false;
}

}  // namespace zevo
