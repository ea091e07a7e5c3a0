#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zevo {

enum class TSerialParity : uint8_t { None, Odd, Even, Mark, Space };
enum class TSerialStopBits : uint8_t { One, OneHalf, Two };
enum class TSerialFlow : uint8_t { None, RtsOn, RtsCts, RtsToggle };

struct TSerialLineSettings {
    uint32_t BaudRate = 9600;
    uint8_t DataBits = 8;  // 5..8
    TSerialParity Parity = TSerialParity::None;
    TSerialStopBits StopBits = TSerialStopBits::One;
    TSerialFlow Flow = TSerialFlow::RtsOn;
    bool XonXoff = false;
    bool DtrOnOpen = true;
};

// Modem status lines as bits 0..3.
enum : uint8_t { msCTS = 1, msDSR = 2, msRING = 4, msRLSD = 8 };

// One serial line seen from the master or the emulator: a real port, a pty, or an in-memory fake.
// No call blocks except WaitReadable, which blocks for at most its argument.
// Failures return false / a negative count and leave a text naming the cause in LastError().
class TSerialPort {
public:
    virtual ~TSerialPort() = default;

    // Opens the port by name (device path or COMn, see ResolvePortName) for exclusive access.
    virtual bool Open(const std::string& name) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Applies the line settings to the open port and reads them back. A setting that the device
    // cannot have at all (parity on a pty) is accepted; a rate that did not take is an error.
    virtual bool Configure(const TSerialLineSettings& settings) = 0;

    virtual bool Purge(bool input, bool output) = 0;
    // Bytes waiting to be read; 0 on error.
    virtual size_t InQueueCount() = 0;
    // Bytes still waiting to go out (0 where the device cannot tell).
    virtual size_t OutQueueCount() = 0;
    // Modem status lines (msCTS...); 0 where the device has none.
    virtual uint8_t ModemStatus() = 0;
    // Sets or clears RTS by hand. False where the device has no modem lines.
    virtual bool SetRts(bool on) = 0;
    // Blocks until the output has physically left the port (a no-op where there is no wire time).
    virtual void Drain() = 0;

    // Around every request the master writes: with RtsToggle flow and no kernel RS-485 mode the
    // port raises RTS here and drops it once the last bit has left the transmitter.
    virtual void BeginTransmit() {}
    virtual void EndTransmit() {}

    // Non-blocking; return the count transferred (0 when nothing could be), -1 on an error.
    virtual long Read(uint8_t* buffer, size_t count) = 0;
    virtual long Write(const uint8_t* data, size_t count) = 0;

    // Blocks until bytes are readable, the peer hung up, or timeoutMs passed; true if readable. A lost
    // line is never readable: the wait then lasts its time-out, so that a caller looping on it does not
    // spin. WaitReadable(0) looks at the line without waiting, and notices a hang-up.
    virtual bool WaitReadable(uint32_t timeoutMs) = 0;
    // The descriptor a front end loop can wait on while the port is open; -1 where there is none
    // (an in-memory line), and callers then wait through WaitReadable.
    virtual int Descriptor() const { return -1; }

    virtual const std::string& LastError() const = 0;

    // The line itself is gone, not merely silent: the other end hung up (a pty whose master closed,
    // a gateway's link dropped), the device vanished (a USB adapter pulled) or the descriptor went bad.
    // LastError() then says "port lost: NAME: CAUSE", and every transfer fails until the port is
    // opened again. A silent module never makes a port lost.
    virtual bool Lost() const { return false; }
};

}  // namespace zevo
