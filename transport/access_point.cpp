/*
 * Runs one request/reply exchange with retries. SendReceive resets FLastResult, reports traffic
 * through OnTraffic and calls Attempt up to FTryCount times, stopping early when MayRepeat
 * refuses. Attempt calls Transfer, judges the bytes with a TReplyRule and turns the fault into a
 * failure code. FReplyBuffer is reused across attempts, and FLastResult ends up holding the last
 * attempt's result with the stray count summed over all attempts.
 */
#include "transport/access_point.h"

#include <algorithm>
#include <cstring>

namespace zevo {

void TAccessPoint::SetTryCount(int value)
{
    // Out-of-range values such as 0 or 11 are ignored and the previous count stays.
    if (value >= 1 && value <= 10) FTryCount = value;
}

void TAccessPoint::SetActive(bool value)
{
    // Already in the requested state means no call, so Open or Close is never repeated.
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

void TAccessPoint::StrayReply(const uint8_t* frame, size_t length, TReplyFault)
{
    ++FLastResult.StrayCount;
    NotifyTraffic(frame, length, tdStrayReply);
}

// This Transfer sends nothing, so Attempt reports efNoReply.
bool TAccessPoint::Transfer(const uint8_t*, size_t, size_t, uint8_t*) { return false; }

TExchangeResult TAccessPoint::Attempt(const uint8_t* request, size_t requestLength, size_t replyLength,
                                      uint8_t* reply, const TReplyRule& rule)
{
    TExchangeResult result;
    if (!Transfer(request, requestLength, replyLength, reply)) {
        result.Failure = TExchangeFailure::efNoReply;
        return result;
    }
    result.Keep(reply, replyLength);
    result.Received = static_cast<uint16_t>(replyLength);
    const TReplyFault fault = rule.Judge(reply, replyLength);
    result.Fault = fault;
    if (fault == TReplyFault::rfNone) return result;
    if (fault == TReplyFault::rfChecksum) {
        result.Failure = TExchangeFailure::efBadChecksum;
    } else if (fault == TReplyFault::rfException) {
        result.Failure = TExchangeFailure::efException;
        // The exception code is the third byte: a reply {1, 0x83, 2, ...} gives 2, and a reply of
        // two bytes or fewer gives 0.
        result.ExceptionCode = replyLength > 2 ? reply[2] : 0;
    } else {
        // This transport hands over one frame per attempt: there is no waiting on past a stray.
        StrayReply(reply, replyLength, fault);
        result.Failure = TExchangeFailure::efStrayReply;
    }
    return result;
}

bool TAccessPoint::SendReceive(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply)
{
    const TLengthRule rule(replyLength);
    return SendReceive(request, requestLength, replyLength, reply, rule);
}

bool TAccessPoint::SendReceive(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply,
                               const TReplyRule& rule)
{
    FLastResult = TExchangeResult{};
    // An oversized reply is refused before any request traffic is reported.
    if (replyLength > MaxReply) {
        FLastResult.Failure = TExchangeFailure::efNotSent;
        return false;
    }
    // Clears the reply area so bytes from an earlier exchange cannot pass as this reply.
    std::memset(FReplyBuffer, 0, replyLength);
    uint16_t strays = 0;
    for (int attempt = 0; attempt < FTryCount; ++attempt) {
        NotifyTraffic(request, requestLength, tdRequest);
        // Zeroed per attempt so StrayReply counts only this attempt; strays then sum, e.g. 1 then
        // 2 gives StrayCount 3.
        FLastResult.StrayCount = 0;
        TExchangeResult result = Attempt(request, requestLength, replyLength, FReplyBuffer, rule);
        // Stray frames were counted as they were reported.
        strays = static_cast<uint16_t>(strays + FLastResult.StrayCount);
        result.StrayCount = strays;
        FLastResult = result;
        if (result.Ok()) {
            NotifyTraffic(FReplyBuffer, replyLength, tdReply);
            if (OnAttemptEnded) OnAttemptEnded(result);
            // The caller's buffer is written only on success, and a null reply is allowed.
            if (reply != nullptr && replyLength > 0) std::memcpy(reply, FReplyBuffer, replyLength);
            return true;
        }
        // A whole frame that is no value still came from the line: the monitor shows it (a damaged
        // one with its checksum marked), a frame cut short is not shown.
        if (result.Failure == TExchangeFailure::efBadChecksum || result.Failure == TExchangeFailure::efException)
            NotifyTraffic(FReplyBuffer, std::min<size_t>(result.Received, MaxReply), tdReply);
        if (OnAttemptEnded) OnAttemptEnded(result);
        if (!MayRepeat(result, &rule)) break;
    }
    return false;
}

}  // namespace zevo
