// Only kernel headers here: see termios2_linux.h for why <termios.h> must stay out.
#include "platform/termios2_linux.h"

#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace zevo::tty {

namespace {

constexpr cc_t kXon = 0x11;
constexpr cc_t kXoff = 0x13;

tcflag_t SizeFlag(uint8_t dataBits)
{
    switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

uint8_t DataBitsOf(tcflag_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
    }
}

tcflag_t ParityFlags(TSerialParity parity)
{
    // Mark and space are "stick" parity: CMSPAR makes the parity bit constant, PARODD chooses 1 (mark)
    // or 0 (space).
    switch (parity) {
    case TSerialParity::Odd: return PARENB | PARODD;
    case TSerialParity::Even: return PARENB;
    case TSerialParity::Mark: return PARENB | PARODD | CMSPAR;
    case TSerialParity::Space: return PARENB | CMSPAR;
    case TSerialParity::None: break;
    }
    return 0;
}

TSerialParity ParityOf(tcflag_t cflag)
{
    if (!(cflag & PARENB)) return TSerialParity::None;
    if (cflag & CMSPAR) return (cflag & PARODD) ? TSerialParity::Mark : TSerialParity::Space;
    return (cflag & PARODD) ? TSerialParity::Odd : TSerialParity::Even;
}

int Get(int fd, termios2& block)
{
    return ioctl(fd, TCGETS2, &block) == 0 ? 0 : errno;
}

int Set(int fd, const termios2& block)
{
    return ioctl(fd, TCSETS2, &block) == 0 ? 0 : errno;
}

}  // namespace

int WriteLine(int fd, const TLineBlock& line)
{
    termios2 block{};
    if (const int error = Get(fd, block)) return error;
    // The line discipline number is the only field we keep: everything else is written afresh, so that
    // nothing another program left on the port (echo, CR/LF mapping, a half-set flow control) survives.
    const cc_t discipline = block.c_line;
    block = termios2{};
    block.c_line = discipline;

    // Parity errors are not filtered here (no INPCK): a damaged reply fails its frame checksum anyway.
    block.c_iflag = line.XonXoff ? (IXON | IXOFF) : 0;
    block.c_oflag = 0;
    block.c_lflag = 0;
    // BOTHER takes the rate from c_ospeed as a plain number; the input rate field left at zero means
    // "same as output". HUPCL drops DTR and RTS on the last close, which leaves an RS-485 transceiver
    // wired to RTS in receive.
    block.c_cflag = CREAD | CLOCAL | HUPCL | BOTHER | SizeFlag(line.DataBits) | ParityFlags(line.Parity);
    if (line.TwoStopBits) block.c_cflag |= CSTOPB;
    if (line.RtsCts) block.c_cflag |= CRTSCTS;
    block.c_ospeed = line.BaudRate;
    block.c_ispeed = line.BaudRate;
    // VMIN = VTIME = 0: a read returns at once with whatever is there; waiting is done with poll().
    block.c_cc[VMIN] = 0;
    block.c_cc[VTIME] = 0;
    block.c_cc[VSTART] = kXon;
    block.c_cc[VSTOP] = kXoff;
    return Set(fd, block);
}

int ReadLine(int fd, TLineBlock& line)
{
    termios2 block{};
    if (const int error = Get(fd, block)) return error;
    // The kernel fills c_ospeed with the effective rate whether the block holds a Bnnn code or BOTHER.
    line.BaudRate = block.c_ospeed;
    line.DataBits = DataBitsOf(block.c_cflag);
    line.Parity = ParityOf(block.c_cflag);
    line.TwoStopBits = (block.c_cflag & CSTOPB) != 0;
    line.RtsCts = (block.c_cflag & CRTSCTS) != 0;
    line.XonXoff = (block.c_iflag & (IXON | IXOFF)) != 0;
    return 0;
}

int MakeRaw(int fd)
{
    termios2 block{};
    if (const int error = Get(fd, block)) return error;
    block.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                            IXOFF | IXANY);
    block.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    block.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    block.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    block.c_cflag |= CS8 | CREAD;
    block.c_cc[VMIN] = 1;
    block.c_cc[VTIME] = 0;
    return Set(fd, block);
}

int Flush(int fd, bool input, bool output)
{
    if (!input && !output) return 0;
    const int queue = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    return ioctl(fd, TCFLSH, queue) == 0 ? 0 : errno;
}

int SetKernelRs485(int fd, bool enable)
{
    serial_rs485 rs485{};
    if (ioctl(fd, TIOCGRS485, &rs485) != 0) return errno;
    if (enable) {
        rs485.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
        rs485.flags &= ~static_cast<__u32>(SER_RS485_RTS_AFTER_SEND);
    } else {
        rs485.flags &= ~static_cast<__u32>(SER_RS485_ENABLED);
    }
    if (ioctl(fd, TIOCSRS485, &rs485) != 0) return errno;
    // The driver writes back what it accepted; one that silently ignores the mode has none.
    if (enable && !(rs485.flags & SER_RS485_ENABLED)) return ENOTTY;
    return 0;
}

}  // namespace zevo::tty
