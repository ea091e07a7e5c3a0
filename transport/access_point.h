#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "transport/reply_rule.h"

namespace zevo {

// Direction of a traffic notification. A stray reply is a frame received while a request waited
// that answers some other request: it was dropped, and the wait went on. A foreign datagram came
// from another sender than the gateway: it was never taken for anything.
enum : uint8_t { tdRequest = 0, tdReply = 1, tdStrayReply = 2, tdForeign = 3 };

// The one object through which module requests leave the tool: send, wait, retry, and hand back
// exactly the reply length the caller expects. Implementations supply Transfer (one attempt).
class TAccessPoint : protected TStrayListener {
public:
    static constexpr size_t MaxReply = 2048;
    using TTrafficEvent = std::function<void(const uint8_t* buffer, uint16_t length, uint8_t direction)>;

    TAccessPoint() = default;
    TAccessPoint(const TAccessPoint&) = delete;
    TAccessPoint& operator=(const TAccessPoint&) = delete;
    virtual ~TAccessPoint() = default;

    // Request and reply may be the same buffer. A reply length of 0 (reply may be null) sends the
    // request and expects nothing back.
    bool SendReceive(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply);
    // The same under a reply rule: a frame that does not answer this request is reported as a stray
    // reply and the wait goes on; a damaged reply ends the attempt, and another follows only when
    // the rule allows a repeat; an exception reply ends the exchange. replyLength is the length of
    // the answer.
    bool SendReceive(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply,
                     const TReplyRule& rule);
    // How the last SendReceive ended.
    const TExchangeResult& LastResult() const { return FLastResult; }
    void NotifyTraffic(const uint8_t* buffer, size_t length, uint8_t direction);

    int TryCount() const { return FTryCount; }
    // Only 1..10 attempts make sense; anything else is ignored.
    void SetTryCount(int value);

    bool Active() { return IsOpen(); }
    void SetActive(bool value);
    int Timeout() { return GetTimeout(); }
    int Baudrate() { return GetBaudrate(); }

    // Assigned at run time by whoever watches the traffic (the traffic monitor, the CLI's --trace).
    TTrafficEvent OnTraffic;
    // How each attempt of an exchange ended, told after the frames it brought (OnTraffic): the
    // traffic monitor pairs a request with its reply, or names why it got none, in the bus's words.
    std::function<void(const TExchangeResult& attempt)> OnAttemptEnded;

    virtual bool Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply);
    virtual int GetBaudrate() { return 0; }
    virtual void SetBaudrate(int) {}
    virtual void SetTimeout(int value) = 0;
    virtual int GetTimeout() = 0;
    virtual bool Open() { return false; }
    virtual void Close() {}
    virtual bool IsOpen() { return false; }

protected:
    // One attempt under a rule; the frame that ended it is left at reply (room for MaxReply bytes).
    // This default runs Transfer and judges the reply it returns as one frame; a transport that
    // reads frame by frame overrides it and goes on waiting after a stray.
    virtual TExchangeResult Attempt(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply,
                                    const TReplyRule& rule);
    void StrayReply(const uint8_t* frame, size_t length, TReplyFault fault) override;

    uint8_t FReplyBuffer[MaxReply] = {};
    TExchangeResult FLastResult;
    int FTryCount = 2;
};

}  // namespace zevo
