#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "registry/bus_listener.h"

// A line that another master drives, listened to from a window: the port opened so that it never
// sends (RTS and DTR low), what it hears cut into frames and paired into exchanges by the listener
// engine, and each exchange handed to the traffic monitor as the tool's own capture hands it its
// frames. The owner waits on the descriptor and the deadline in its own event loop.

namespace zevo {

class TPosixSerialPort;
class TTrafficMonitor;

struct TListenSettings {
    std::string Port;
    uint32_t Baud = 9600;
    TSerialParity Parity = TSerialParity::None;
    TSerialStopBits StopBits = TSerialStopBits::One;
    TListenProtocol Protocol = TListenProtocol::lpAuto;
    // How long a request waits for its reply before it has none.
    uint32_t TimeoutMs = 1000;
};

class TLineListening {
public:
    explicit TLineListening(TClock& clock = SystemClock());
    ~TLineListening();
    TLineListening(const TLineListening&) = delete;
    TLineListening& operator=(const TLineListening&) = delete;

    // False when the port cannot be opened or set; Error() names why.
    bool Open(const TListenSettings& settings);
    // Ends listening: what is held becomes frames, a request still waiting has no reply.
    void Close();
    bool IsOpen() const;
    const TListenSettings& Settings() const { return FSettings; }
    // The descriptor to wait on for reading; -1 when closed.
    int Fd() const;

    // Reads everything the line has. False once the line is gone (Error() names it); what came
    // before stays to be taken, and the owner closes.
    bool Readable();
    // Time passed: ends what the silence ends.
    void Idle();
    // When Idle() has something to end, on the clock's microsecond tick.
    std::optional<uint64_t> NextDeadlineUs() const;

    // The exchanges settled since the last call, in the order they began.
    std::vector<TSniffExchange> Take();
    const std::string& Error() const { return FError; }
    // The module models learnt from what was heard (the model word a master reads).
    const TListenedModels& Models() const { return FModels; }
    // The wall-clock date-time of a moment on the clock's microsecond tick.
    TDateTime WallOf(uint64_t us) const;

private:
    void Settle(bool final);

    TClock& FClock;
    TListenSettings FSettings;
    std::unique_ptr<TPosixSerialPort> FPort;
    std::unique_ptr<TFrameSplitter> FSplitter;
    std::unique_ptr<TExchangeTracker> FTracker;
    TListenedModels FModels;
    std::vector<TSniffExchange> FReady;
    std::string FError;
    uint64_t FStartUs = 0;
    TDateTime FStartWall = 0;
};

// Hands one heard exchange to a monitor the way the capture hands it the tool's own: the request,
// its reply (paired; the reply time from the request's last byte to the reply's first), a stray
// reply as such, garbage noted so, then how the exchange ended in the bus's words (no reply, bad
// checksum, exception).
void AddListenedExchange(TTrafficMonitor& monitor, const TSniffExchange& exchange, const TLineListening& line);

}  // namespace zevo
