#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/serial_port.h"
#include "transport/serial_port_component.h"

namespace zevo {

// Rates of the bus; the ordinals are the rate codes stored in the device registry and options.
enum class TBaudRate : uint8_t {
    brCustom, br110, br300, br600, br1200, br2400, br4800, br9600, br14400, br19200, br38400,
    br56000, br57600, br115200, br153600, br230400, br345600, br460800, br576000, br691200, br921600
};
constexpr int BaudRateCount = 21;

// Bits per second of a rate value; 0 for brCustom.
uint32_t BaudRateToValue(TBaudRate rate);
// The rate value whose speed is exactly bps, or brCustom.
TBaudRate BaudRateFromValue(uint32_t bps);

// The serial port as the master of an RS-485 bus uses it: one request out, exactly the expected
// number of reply bytes back or the attempt fails, with purging, time-outs and retries.
// While it waits it pumps the front end's events; it never starts a second exchange from inside one.
class TPowerRsBus final : public TSerialPortComponent {
public:
    static constexpr size_t MaxRequest = 1000;
    static constexpr int MaxPortNumber = 16;
    using TDataTransferEvent =
        std::function<void(const uint8_t* tx, uint16_t txSize, const uint8_t* rx, uint16_t rxSize)>;

    // Without a port the bus opens real serial ports; tests pass an in-memory line.
    explicit TPowerRsBus(std::unique_ptr<TSerialPort> port = nullptr, TClock& clock = SystemClock(),
                         TEventPump& pump = NullPump());
    ~TPowerRsBus() override;

    void SetPump(TEventPump& pump) { FPump = &pump; }

    TBaudRate BaudRate() const { return FBaudRate; }
    void SetBaudRate(TBaudRate rate);
    // Selects brCustom.
    void SetBaudRateValue(uint32_t value);
    // Extra attempts per exchange; only 0..10 are taken.
    uint16_t TryCount() const { return FTryCount; }
    void SetTryCount(uint16_t value);

    std::function<void()> OnChangeStatus;
    TDataTransferEvent OnDataTransfer;

    bool OpenPort();
    void ClosePort();
    // One request/reply with TryCount extra attempts; the reply lands in buffer, which must hold
    // max(requestLength, replyLength) bytes. A lost port (PortLost) ends it at once, and LastError
    // then names the loss.
    bool Exchange(uint8_t* buffer, size_t requestLength, size_t replyLength);
    // The same under a reply rule: buffer holds capacity bytes, and the frame that ended the last
    // attempt is left in it. Frames that answer other requests go to strays (may be null) and the
    // wait goes on; after a damaged reply another attempt follows only when the rule allows it.
    TExchangeResult Exchange(uint8_t* buffer, size_t capacity, size_t requestLength, const TReplyRule& rule,
                             TStrayListener* strays);
    // How the last Exchange ended (an access point keeps its own, over all its attempts).
    const TExchangeResult& LastResult() const { return FLastResult; }

    // Whoever had the line before this program (an earlier run that gave up on a module) may have
    // left a reply on its way; it would pass for the answer to a first request that does not name
    // itself. When set, such a request waits until one time-out has passed since the port was
    // opened, and drops what comes meanwhile as late. Off by default: a long-lived owner of the line
    // pays nothing, and every time-out rule stays as it is.
    void SetQuietAfterOpen(bool value) { FQuietAfterOpen = value; }

    // When the last attempt ended on the line (system clock of the bus, microseconds): the moment
    // its time-out of silence ran out, or the moment its reply or its failure was seen. The line
    // has been quiet since, but for what the caller sent itself.
    uint64_t AttemptEndUs() const { return FAttemptEndUs; }

    // A line that keeps bringing frames of other requests ends the attempt after this many.
    static constexpr int MaxStrayFrames = 8;
    void SetRtsLine(int index);
    static std::string BaudRateText(TBaudRate rate);

protected:
    void Idle() override { FPump->ProcessMessages(); }
    // The window or the CLI's loop goes on while the module is silent, with no periodic wake-up.
    bool WaitForLine(uint64_t timeoutUs) override
    {
        const int fd = SerialPort().Descriptor();
        if (fd < 0) return TSerialPortComponent::WaitForLine(timeoutUs);
        return FPump->WaitReadable(fd, timeoutUs);
    }

private:
    TExchangeResult Run(uint8_t* buffer, size_t capacity, size_t requestLength, const TReplyRule& rule,
                        TStrayListener* strays);
    TExchangeResult Attempt(uint8_t* buffer, size_t capacity, size_t n, const TReplyRule& rule,
                            TStrayListener* strays);
    // Waits out a late reply before a request it could be taken for, until deadlineUs: see Exchange.
    void AwaitLateReply(uint8_t* buffer, size_t capacity, const TReplyRule& rule, TStrayListener* strays,
                        uint64_t deadlineUs);

    TEventPump* FPump;
    TExchangeResult FLastResult;
    TBaudRate FBaudRate = TBaudRate::br9600;
    uint16_t FTryCount = 0;
    uint8_t FRequest[MaxRequest] = {};
    bool FInExchange = false;
    // The last request whose reply did not come in time (it may still come), while one is owed.
    uint8_t FOwed[MaxRequest] = {};
    size_t FOwedLength = 0;
    uint64_t FOwedSentUs = 0;
    // When the last attempt's request went out, and the longest a module took to answer, from the
    // first request of an exchange to its answer: how late a reply can come.
    uint64_t FLastSentUs = 0;
    uint64_t FLongestReplyUs = 0;
    // When the port was last opened, and whether no exchange has run on it since.
    uint64_t FOpenedUs = 0;
    bool FFreshLine = false;
    bool FQuietAfterOpen = false;
    uint64_t FAttemptEndUs = 0;
};

}  // namespace zevo
