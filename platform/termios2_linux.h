#pragma once
// Thin wrappers around the Linux termios2 and RS-485 ioctls.
//
// The kernel's <asm/termbits.h> (needed for termios2 and BOTHER, the only way to ask for a rate such as
// 153600 or 345600) declares its own struct termios and clashes with glibc's <termios.h>. So the kernel
// structures live in termios2_linux.cpp alone and this header speaks only in plain values.
#include <cstdint>

#include "platform/serial_port.h"

namespace zevo::tty {

// The part of a line's control block that the rest of the system cares about.
struct TLineBlock {
    uint32_t BaudRate = 0;
    uint8_t DataBits = 8;
    TSerialParity Parity = TSerialParity::None;
    bool TwoStopBits = false;
    bool RtsCts = false;
    bool XonXoff = false;
};

// Each returns 0 on success or the errno of the ioctl that failed.

// Writes the whole control block of the line in raw mode (no echo, no line editing, no signals, no
// character translation either way, reads that return at once) with the given framing and rate.
int WriteLine(int fd, const TLineBlock& line);
// Reads the framing and rate the driver actually holds.
int ReadLine(int fd, TLineBlock& line);
// Puts the line in raw mode and leaves its rate and framing as they are.
int MakeRaw(int fd);
// Discards what waits in the input and/or the output queue.
int Flush(int fd, bool input, bool output);
// Switches the driver's own RS-485 direction control (RTS high while sending, low after) on or off.
// ENOTTY means the driver has none.
int SetKernelRs485(int fd, bool enable);

}  // namespace zevo::tty
