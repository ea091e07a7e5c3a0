#include "transport/power_rs_bus.h"

#include <algorithm>
#include <cstring>

namespace zevo {

namespace {

constexpr uint32_t RateValues[BaudRateCount] = {0,      110,    300,    600,    1200,   2400,   4800,
                                               9600,   14400,  19200,  38400,  56000,  57600,  115200,
                                               153600, 230400, 345600, 460800, 576000, 691200, 921600};

}  // namespace

uint32_t BaudRateToValue(TBaudRate rate)
{
    const auto i = static_cast<size_t>(rate);
    return i < BaudRateCount ? RateValues[i] : 0;
}

TBaudRate BaudRateFromValue(uint32_t bps)
{
    for (int i = 1; i < BaudRateCount; ++i)
        if (RateValues[i] == bps) return static_cast<TBaudRate>(i);
    return TBaudRate::brCustom;
}

TPowerRsBus::TPowerRsBus(std::unique_ptr<TSerialPort> port, TClock& clock, TEventPump& pump)
    : TSerialPortComponent(std::move(port), clock, MaxPortNumber), FPump(&pump)
{
}

TPowerRsBus::~TPowerRsBus()
{
    // No status notification from a destructor: the listeners may already be gone.
    OnChangeStatus = nullptr;
    ClosePort();
}

void TPowerRsBus::SetBaudRate(TBaudRate rate)
{
    if (static_cast<size_t>(rate) >= BaudRateCount) return;
    FBaudRate = rate;
    if (rate != TBaudRate::brCustom)
        SetRateValue(BaudRateToValue(rate));
    else
        SettingChanged();
}

void TPowerRsBus::SetBaudRateValue(uint32_t value)
{
    FBaudRate = TBaudRate::brCustom;
    SetRateValue(value);
}

void TPowerRsBus::SetTryCount(uint16_t value)
{
    if (value <= 10) FTryCount = value;
}

bool TPowerRsBus::OpenPort()
{
    if (PortOpened()) return true;
    // The bus never queues more than one short exchange; the driver queues stay small.
    SetInBufSize(300);
    SetOutBufSize(300);
    if (!OpenSerial()) return false;
    FOpenedUs = FClock->TickUs();
    FFreshLine = true;
    if (OnChangeStatus) OnChangeStatus();
    return true;
}

void TPowerRsBus::ClosePort()
{
    if (!PortOpened()) return;
    CloseSerial();
    if (OnChangeStatus) OnChangeStatus();
}

TExchangeResult TPowerRsBus::Attempt(uint8_t* buffer, size_t capacity, size_t n, const TReplyRule& rule,
                                     TStrayListener* strays)
{
    TExchangeResult result;
    // Whatever is still on its way from an earlier request must not be read as this one's reply.
    Purge(true, true);
    SerialPort().BeginTransmit();
    const size_t sent = WriteBlock(FRequest, n, OutputTimeout());
    SerialPort().EndTransmit();
    FLastSentUs = FClock->TickUs();
    TFrameCutter cutter(rule, buffer, capacity);
    bool silent = false;
    if (sent < n) {
        Purge(false, true);
        result.Failure = TExchangeFailure::efNotSent;
    } else {
        for (;;) {
            if (!ReadFrame(cutter)) {
                silent = true;
                // Silence: nothing, or a frame cut short.
                if (cutter.Have() > 0) {
                    result.Failure = TExchangeFailure::efIncomplete;
                    result.Fault = TReplyFault::rfNone;
                    result.Keep(cutter.Frame(), cutter.Have());
                } else {
                    result.Failure =
                        result.StrayCount > 0 ? TExchangeFailure::efStrayReply : TExchangeFailure::efNoReply;
                }
                result.Received = static_cast<uint16_t>(cutter.Have());
                Purge(true, false);
                break;
            }
            const TReplyFault fault = cutter.Judge();
            result.Fault = fault;
            result.Keep(cutter.Frame(), cutter.FrameSize());
            if (IsStray(fault)) {
                ++result.StrayCount;
                if (strays) strays->StrayReply(cutter.Frame(), cutter.FrameSize(), fault);
                cutter.Drop();
                if (result.StrayCount >= MaxStrayFrames) {
                    result.Failure = TExchangeFailure::efStrayReply;
                    Purge(true, false);
                    break;
                }
                continue;
            }
            result.Received = static_cast<uint16_t>(cutter.FrameSize());
            if (fault == TReplyFault::rfChecksum) {
                result.Failure = TExchangeFailure::efBadChecksum;
                Purge(true, false);
            } else if (fault == TReplyFault::rfException) {
                result.Failure = TExchangeFailure::efException;
                result.ExceptionCode = cutter.FrameSize() > 2 ? cutter.Frame()[2] : 0;
            }
            break;
        }
    }
    const uint64_t seen = FClock->TickUs();
    FAttemptEndUs = silent ? std::min(FSilenceEndUs, seen) : seen;
    if (OnDataTransfer)
        OnDataTransfer(FRequest, static_cast<uint16_t>(n), buffer, static_cast<uint16_t>(result.Received));
    return result;
}

bool TPowerRsBus::Exchange(uint8_t* buffer, size_t requestLength, size_t replyLength)
{
    const TLengthRule rule(replyLength);
    return Exchange(buffer, std::max(requestLength, replyLength), requestLength, rule, nullptr).Ok();
}

TExchangeResult TPowerRsBus::Exchange(uint8_t* buffer, size_t capacity, size_t requestLength, const TReplyRule& rule,
                                      TStrayListener* strays)
{
    FLastResult = Run(buffer, capacity, requestLength, rule, strays);
    return FLastResult;
}

TExchangeResult TPowerRsBus::Run(uint8_t* buffer, size_t capacity, size_t requestLength, const TReplyRule& rule,
                                 TStrayListener* strays)
{
    TExchangeResult result;
    result.Failure = TExchangeFailure::efNotSent;
    if (requestLength > MaxRequest) return result;
    // An event handled while we wait must not start a second exchange on the same line.
    if (FInExchange) return result;
    // Asking a line that is gone again only costs the time-out of every try.
    if (PortLost()) {
        result.Failure = TExchangeFailure::efLineLost;
        return result;
    }
    FInExchange = true;
    std::memcpy(FRequest, buffer, requestLength);
    // A reply that does not name its request cannot be told from the late reply to an earlier,
    // different request of the same module. When such a reply is owed, the line is first listened
    // to for one more time-out (as a strict Modbus master recovers after a time-out) and whatever
    // comes is dropped as late. Requests to another module need no wait (the address tells them
    // apart), nor does the same request again (its late reply is as good an answer as the new one).
    const bool owed = FOwedLength > 0 && requestLength > 0 && FOwed[0] == FRequest[0] &&
                      (FOwedLength != requestLength || std::memcmp(FOwed, FRequest, requestLength) != 0);
    const uint64_t timeoutUs = static_cast<uint64_t>(InputTimeout()) * 1000;
    if (owed && !rule.IdentifiesRequest()) {
        // The owed reply is expected within twice the longest answer seen, counted from when its
        // request went out, and at least three time-outs after it: a module that answers past the
        // time-out wanders (its own load, a busy line), and a reply just past the wait must not slip
        // through.
        FOwedLength = 0;
        AwaitLateReply(buffer, capacity, rule, strays, FOwedSentUs + std::max(3 * timeoutUs, 2 * FLongestReplyUs));
    } else if (FFreshLine && FQuietAfterOpen && !rule.IdentifiesRequest()) {
        AwaitLateReply(buffer, capacity, rule, strays, FOpenedUs + timeoutUs);
    }
    FFreshLine = false;
    bool unanswered = FOwedLength > 0 && !owed;
    uint16_t strayCount = 0;
    uint64_t firstSentUs = 0;
    for (int attempt = 0; attempt <= FTryCount; ++attempt) {
        result = Attempt(buffer, capacity, requestLength, rule, strays);
        if (attempt == 0) firstSentUs = FLastSentUs;
        strayCount = static_cast<uint16_t>(strayCount + result.StrayCount);
        result.StrayCount = strayCount;
        if (!result.Ok() && result.Failure != TExchangeFailure::efNotSent &&
            result.Failure != TExchangeFailure::efException)
            unanswered = true;
        if (!result.Ok() && PortLost()) result.Failure = TExchangeFailure::efLineLost;
        if (result.Ok() || !MayRepeat(result, &rule)) break;
    }
    // After an unanswered attempt a reply to this request may still be on its way, even when a
    // later attempt got one: the next different request to this module waits it out.
    if (result.Ok()) {
        // Counted from the first request: the answer may be that one's, come late.
        const uint64_t took = FClock->TickUs() - firstSentUs;
        const uint64_t cap = 10ull * InputTimeout() * 1000;
        FLongestReplyUs = std::max(FLongestReplyUs, std::min(took, cap));
    }
    if (unanswered && requestLength <= sizeof FOwed) {
        std::memcpy(FOwed, FRequest, requestLength);
        FOwedLength = requestLength;
        FOwedSentUs = FLastSentUs;
    } else {
        FOwedLength = 0;
    }
    FInExchange = false;
    return result;
}

void TPowerRsBus::AwaitLateReply(uint8_t* buffer, size_t capacity, const TReplyRule& rule, TStrayListener* strays,
                                 uint64_t deadlineUs)
{
    TFrameCutter cutter(rule, buffer, capacity);
    for (int frames = 0; frames < MaxStrayFrames; ++frames) {
        const uint64_t now = FClock->TickUs();
        if (now >= deadlineUs) break;
        if (!ReadFrame(cutter, static_cast<uint32_t>((deadlineUs - now) / 1000 + 1))) break;
        if (strays) strays->StrayReply(cutter.Frame(), cutter.FrameSize(), TReplyFault::rfLate);
        cutter.Drop();
    }
}

void TPowerRsBus::SetRtsLine(int index)
{
    if (!PortOpened()) return;
    SerialPort().SetRts(index == 1);
}

std::string TPowerRsBus::BaudRateText(TBaudRate rate)
{
    if (rate == TBaudRate::brCustom) return "Custom";
    return std::to_string(BaudRateToValue(rate));
}

}  // namespace zevo
