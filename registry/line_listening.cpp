#include "registry/line_listening.h"

#include <algorithm>

#include "platform/posix_serial_port.h"
#include "registry/package_container.h"
#include "transport/access_point.h"

namespace zevo {

namespace {

constexpr double kUsPerDay = 86400.0e6;

uint16_t LengthOf(const TSniffedFrame& frame)
{
    return static_cast<uint16_t>(std::min<std::size_t>(frame.Bytes.size(), 0xFFFF));
}

bool ModbusException(const TSniffedFrame& frame)
{
    return frame.Protocol == TTrafficMode::tmModbus && frame.Bytes.size() >= 3 && (frame.Bytes[1] & 0x80) != 0;
}

}  // namespace

TLineListening::TLineListening(TClock& clock) : FClock(clock) {}

TLineListening::~TLineListening() = default;

bool TLineListening::Open(const TListenSettings& settings)
{
    Close();
    FError.clear();
    FReady.clear();
    FSettings = settings;
    TSerialLineSettings line;
    line.BaudRate = settings.Baud;
    line.Parity = settings.Parity;
    line.StopBits = settings.StopBits;
    // A listener keeps its transceiver receiving: RTS and DTR low, as they also switch direction on
    // adapters without automatic control.
    line.Flow = TSerialFlow::None;
    line.DtrOnOpen = false;
    auto port = std::make_unique<TPosixSerialPort>();
    if (!port->Open(settings.Port) || !port->Configure(line)) {
        FError = port->LastError();
        return false;
    }
    // Start, eight data bits, parity, stop bits: 10 for 8N1, 11 for 8E1 or 8N2.
    const auto bits = static_cast<uint8_t>(1 + 8 + (settings.Parity == TSerialParity::None ? 0 : 1) +
                                           (settings.StopBits == TSerialStopBits::One ? 1 : 2));
    const uint64_t timeoutUs = uint64_t{settings.TimeoutMs} * 1000;
    FSplitter = std::make_unique<TFrameSplitter>(settings.Protocol, settings.Baud, bits, timeoutUs);
    FTracker = std::make_unique<TExchangeTracker>(timeoutUs);
    FModels = TListenedModels();
    FPort = std::move(port);
    FStartUs = FClock.TickUs();
    FStartWall = FClock.Now();
    return true;
}

void TLineListening::Close()
{
    if (!FPort) return;
    Settle(true);
    FPort.reset();
    FSplitter.reset();
    FTracker.reset();
}

bool TLineListening::IsOpen() const { return FPort != nullptr; }

int TLineListening::Fd() const { return FPort ? FPort->Fd() : -1; }

bool TLineListening::Readable()
{
    if (!FPort) return false;
    for (;;) {
        uint8_t chunk[4096];
        const long n = FPort->Read(chunk, sizeof chunk);
        if (n < 0) {
            FError = FPort->LastError();
            break;
        }
        if (n == 0) break;
        FSplitter->Feed(std::span<const uint8_t>(chunk, static_cast<std::size_t>(n)), FClock.TickUs());
    }
    // A readable line that gives nothing has hung up (a pty whose other side closed reads 0).
    if (FError.empty() && FPort->HungUp()) FError = "port " + FSettings.Port + " hung up";
    Settle(false);
    return FError.empty();
}

void TLineListening::Idle()
{
    if (FPort) Settle(false);
}

std::optional<uint64_t> TLineListening::NextDeadlineUs() const
{
    if (!FPort) return std::nullopt;
    std::optional<uint64_t> deadline;
    for (const auto& d : {FSplitter->NextDeadlineUs(), FTracker->NextDeadlineUs()})
        if (d && (!deadline || *d < *deadline)) deadline = d;
    return deadline;
}

void TLineListening::Settle(bool final)
{
    const uint64_t nowUs = FClock.TickUs();
    if (final)
        FSplitter->Finish();
    else
        FSplitter->Idle(nowUs);
    for (TSniffedFrame& frame : FSplitter->Take()) FTracker->Add(std::move(frame));
    if (final)
        FTracker->Finish();
    else
        FTracker->Idle(nowUs);
    for (TSniffExchange& exchange : FTracker->Take()) {
        FModels.Learn(exchange);
        FReady.push_back(std::move(exchange));
    }
}

std::vector<TSniffExchange> TLineListening::Take()
{
    std::vector<TSniffExchange> out;
    out.swap(FReady);
    return out;
}

TDateTime TLineListening::WallOf(uint64_t us) const
{
    return FStartWall + static_cast<double>(us >= FStartUs ? us - FStartUs : 0) / kUsPerDay;
}

void AddListenedExchange(TTrafficMonitor& monitor, const TSniffExchange& exchange, const TLineListening& line)
{
    if (exchange.IsGarbage) {
        const TSniffedFrame& frame = exchange.Single();
        monitor.AddLooseFrame(tdReply, frame.Bytes.data(), LengthOf(frame), line.WallOf(frame.FirstUs),
                              monitor.Texts->Garbage);
        return;
    }
    if (exchange.Stray) {
        const TSniffedFrame& frame = *exchange.Reply;
        if (frame.ChecksumOk)
            monitor.AddFrame(tdStrayReply, frame.Bytes.data(), LengthOf(frame), line.WallOf(frame.FirstUs),
                             frame.FirstUs);
        else
            monitor.AddLooseFrame(tdStrayReply, frame.Bytes.data(), LengthOf(frame), line.WallOf(frame.FirstUs),
                                  monitor.Texts->StrayReply + "; " +
                                      monitor.Texts->FailureText(TExchangeFailure::efBadChecksum));
        return;
    }
    if (!exchange.Request) return;
    const TSniffedFrame& request = *exchange.Request;
    // The reply time runs from the request's last byte, as `zevo sniff` counts it.
    monitor.AddFrame(tdRequest, request.Bytes.data(), LengthOf(request), line.WallOf(request.FirstUs),
                     request.LastUs);
    TExchangeResult result;
    if (exchange.Reply) {
        const TSniffedFrame& reply = *exchange.Reply;
        monitor.AddFrame(tdReply, reply.Bytes.data(), LengthOf(reply), line.WallOf(reply.FirstUs), reply.FirstUs);
        if (!reply.ChecksumOk) {
            result.Failure = TExchangeFailure::efBadChecksum;
        } else if (ModbusException(reply)) {
            result.Failure = TExchangeFailure::efException;
            result.ExceptionCode = reply.Bytes[2];
        }
    } else if (exchange.NoReply) {
        // A request damaged on the way is one no module could answer: that is what is wrong with it.
        result.Failure = request.ChecksumOk ? TExchangeFailure::efNoReply : TExchangeFailure::efBadChecksum;
    }
    monitor.AttemptEnded(result);
}

}  // namespace zevo
