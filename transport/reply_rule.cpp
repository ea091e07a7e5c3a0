#include "transport/reply_rule.h"

#include <algorithm>
#include <cstring>

namespace zevo {

void TExchangeResult::Keep(const uint8_t* frame, size_t length)
{
    LastLength = static_cast<uint16_t>(std::min(length, KeptBytes));
    if (LastLength > 0) std::memcpy(Last, frame, LastLength);
}

bool MayRepeat(const TExchangeResult& attempt, const TReplyRule* rule)
{
    switch (attempt.Failure) {
        case TExchangeFailure::efNone:
        case TExchangeFailure::efException:
        case TExchangeFailure::efUnmapped:
        case TExchangeFailure::efNoProtocol:
        case TExchangeFailure::efConnection:
        case TExchangeFailure::efLineLost:
            return false;
        case TExchangeFailure::efBadChecksum:
        case TExchangeFailure::efIncomplete:
        case TExchangeFailure::efWrongLength:
            // Something of ours came back: the module heard the request.
            return rule == nullptr || rule->Repeatable;
        case TExchangeFailure::efNotSent:
        case TExchangeFailure::efNoReply:
        case TExchangeFailure::efStrayReply:
            return true;
    }
    return true;
}

const char* FailureName(TExchangeFailure failure)
{
    switch (failure) {
        case TExchangeFailure::efNone: return "done";
        case TExchangeFailure::efNotSent: return "request not sent";
        case TExchangeFailure::efNoReply: return "no reply";
        case TExchangeFailure::efIncomplete: return "incomplete reply";
        case TExchangeFailure::efWrongLength: return "reply of the wrong length";
        case TExchangeFailure::efBadChecksum: return "bad checksum";
        case TExchangeFailure::efStrayReply: return "stray reply";
        case TExchangeFailure::efException: return "exception";
        case TExchangeFailure::efUnmapped: return "no Modbus register";
        case TExchangeFailure::efNoProtocol: return "protocol not spoken";
        case TExchangeFailure::efConnection: return "connection failed";
        case TExchangeFailure::efLineLost: return "line lost";
    }
    return "unknown";
}

const char* FaultName(TReplyFault fault)
{
    switch (fault) {
        case TReplyFault::rfNone: return "answer";
        case TReplyFault::rfChecksum: return "bad checksum";
        case TReplyFault::rfAddress: return "wrong address";
        case TReplyFault::rfOperation: return "wrong operation";
        case TReplyFault::rfFunction: return "wrong function";
        case TReplyFault::rfObject: return "wrong object";
        case TReplyFault::rfProperty: return "wrong property";
        case TReplyFault::rfByteCount: return "wrong byte count";
        case TReplyFault::rfEcho: return "wrong start or quantity";
        case TReplyFault::rfLate: return "late reply to an earlier request";
        case TReplyFault::rfException: return "exception";
    }
    return "unknown";
}

size_t TFrameCutter::Wanted() const
{
    const size_t total = std::min(FRule.FrameLength(FBuffer, FHave), FCapacity);
    return total > FHave ? total - FHave : 0;
}

size_t TFrameCutter::FrameSize() const { return std::min(FRule.FrameLength(FBuffer, FHave), FCapacity); }

TReplyFault TFrameCutter::Judge() const { return FRule.Judge(FBuffer, FrameSize()); }

void TFrameCutter::Drop()
{
    const size_t size = std::min(FrameSize(), FHave);
    std::memmove(FBuffer, FBuffer + size, FHave - size);
    FHave -= size;
}

}  // namespace zevo
