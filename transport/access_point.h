#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zevo {

// Direction of a traffic notification.
enum : uint8_t { tdRequest = 0, tdReply = 1 };

// The one object through which module requests leave the tool: send, wait, retry, and hand back
// exactly the reply length the caller expects. Implementations supply Transfer (one attempt).
class TAccessPoint {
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

    virtual bool Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply);
    virtual int GetBaudrate() { return 0; }
    virtual void SetBaudrate(int) {}
    virtual void SetTimeout(int value) = 0;
    virtual int GetTimeout() = 0;
    virtual bool Open() { return false; }
    virtual void Close() {}
    virtual bool IsOpen() { return false; }

protected:
    uint8_t FReplyBuffer[MaxReply] = {};
    int FTryCount = 2;
};

}  // namespace zevo
