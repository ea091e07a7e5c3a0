#include "platform/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/port_names.h"
#include "platform/termios2_linux.h"

namespace zevo {

namespace {

using TSteady = std::chrono::steady_clock;

// Unix98 pty slaves (/dev/pts/N) use majors 136..143.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

// After the kernel has taken the last byte, the UART still shifts out its holding and shift registers.
// Looking once per character time, 20 looks cover any FIFO-less UART and a stuck transmitter alike.
constexpr int kMaxLineStatusLooks = 20;

std::string ErrorText(int error)
{
    return std::generic_category().message(error);
}

// A driver without modem lines (a pty) or without RS-485 support answers ENOTTY or EINVAL.
bool IsUnsupported(int error)
{
    return error == ENOTTY || error == EINVAL;
}

std::string OpenErrorText(const std::string& name, const std::string& path, int error)
{
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return path == name ? "no such port: " + name : "no such port: " + name + " (" + path + ")";
    case EACCES:
    case EPERM:
        return "permission denied on " + name + ": add the user to the 'dialout' group";
    case EBUSY:
        return "port " + name + " is busy (in use by another program)";
    default:
        return "cannot open " + name + ": " + ErrorText(error);
    }
}

const char* ParityName(TSerialParity parity)
{
    switch (parity) {
    case TSerialParity::None: return "no";
    case TSerialParity::Odd: return "odd";
    case TSerialParity::Even: return "even";
    case TSerialParity::Mark: return "mark";
    case TSerialParity::Space: return "space";
    }
    return "?";
}

// Bits on the wire per character: start + data + parity + stop. 1.5 stop bits count as 2 here because
// that is what the line gets on Linux (see Configure).
uint32_t FrameBits(const TSerialLineSettings& settings)
{
    return 1u + settings.DataBits + (settings.Parity == TSerialParity::None ? 0u : 1u) +
           (settings.StopBits == TSerialStopBits::One ? 1u : 2u);
}

void SleepMicroseconds(uint32_t us)
{
    timespec rest{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

int RemainingMs(TSteady::time_point deadline)
{
    const auto left = deadline - TSteady::now();
    if (left <= TSteady::duration::zero()) return 0;
    // Rounded up: poll() must not wake before the deadline and leave a zero-length wait to spin on.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

TPosixSerialPort::~TPosixSerialPort()
{
    Close();
}

bool TPosixSerialPort::Fail(std::string text)
{
    FLastError = std::move(text);
    return false;
}

bool TPosixSerialPort::FailErrno(const std::string& what, int error)
{
    return Fail(what + " " + FName + ": " + ErrorText(error));
}

bool TPosixSerialPort::NotOpen()
{
    return Fail(FName.empty() ? "port is not open" : "port " + FName + " is not open");
}

bool TPosixSerialPort::Open(const std::string& name)
{
    Close();
    FName = name;
    const std::string path = ResolvePortName(name);
    // The pty a dead emulator's link names may by now be another program's line: opening it would
    // talk to whoever holds it.
    long publisher = 0;
    if (PublishedLinkState(path, &publisher) == TLinkState::lsStale) return Fail(StaleLinkText(name, path, publisher));
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fail(OpenErrorText(name, path, errno));

    tty::TLineBlock current;
    if (const int error = tty::ReadLine(fd, current)) {
        ::close(fd);
        if (IsUnsupported(error)) return Fail(name + " is not a serial port");
        return Fail("cannot open " + name + ": " + ErrorText(error));
    }
    // TIOCEXCL refuses further opens, but not to root, and CI runs as root: the flock on the device node
    // is what keeps two of our own programs apart. The lock comes first so that a refused open never
    // touches the exclusive flag of a port another program holds.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return Fail(OpenErrorText(name, path, error == EWOULDBLOCK ? EBUSY : error));
    }
    ioctl(fd, TIOCEXCL);

    struct stat info {};
    FIsPty = fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) >= kPtySlaveMajorFirst &&
             major(info.st_rdev) <= kPtySlaveMajorLast;
    FFd = fd;
    FLost = false;
    FKernelRs485 = false;
    FManualToggle = false;
    FLineStatusWorks = true;
    return true;
}

void TPosixSerialPort::Close()
{
    if (FFd < 0) return;
    if (FKernelRs485) tty::SetKernelRs485(FFd, false);
    // The exclusive flag belongs to the tty, not to our descriptor: it is cleared only by the last close.
    // A virtual line keeps its slave open, so without this a non-root program could never open it again.
    ioctl(FFd, TIOCNXCL);
    flock(FFd, LOCK_UN);
    ::close(FFd);
    FFd = -1;
    FLost = false;
    FKernelRs485 = false;
    FManualToggle = false;
}

bool TPosixSerialPort::Configure(const TSerialLineSettings& settings)
{
    if (FFd < 0) return NotOpen();
    if (FLost) return false;
    if (settings.BaudRate == 0) return Fail("port " + FName + " does not support 0 baud");
    if (settings.DataBits < 5 || settings.DataBits > 8) {
        return Fail("port " + FName + " does not support " + std::to_string(settings.DataBits) + " data bits");
    }

    if (FKernelRs485 && settings.Flow != TSerialFlow::RtsToggle) {
        tty::SetKernelRs485(FFd, false);
        FKernelRs485 = false;
    }
    FManualToggle = false;

    tty::TLineBlock line;
    line.BaudRate = settings.BaudRate;
    line.DataBits = settings.DataBits;
    line.Parity = settings.Parity;
    // Linux has no 1.5 stop bits. CSTOPB is the closest: a 16550 itself sends 1.5 stop bits when CSTOPB
    // meets a 5-bit word, and 2 with any longer word.
    line.TwoStopBits = settings.StopBits != TSerialStopBits::One;
    line.RtsCts = settings.Flow == TSerialFlow::RtsCts;
    line.XonXoff = settings.XonXoff;
    if (const int error = tty::WriteLine(FFd, line)) return LostBy(error) ? false : FailErrno("cannot configure", error);
    if (!CheckReadBack(settings)) return false;

    if (const int error = ChangeModemLines(settings.DtrOnOpen ? TIOCMBIS : TIOCMBIC, TIOCM_DTR);
        error != 0 && !IsUnsupported(error)) {
        return FailErrno("cannot set DTR on", error);
    }

    int rtsError = 0;
    switch (settings.Flow) {
    case TSerialFlow::None: rtsError = ChangeModemLines(TIOCMBIC, TIOCM_RTS); break;
    case TSerialFlow::RtsOn: rtsError = ChangeModemLines(TIOCMBIS, TIOCM_RTS); break;
    case TSerialFlow::RtsCts: break;  // the UART drives RTS itself
    case TSerialFlow::RtsToggle:
        if (FKernelRs485 || tty::SetKernelRs485(FFd, true) == 0) {
            FKernelRs485 = true;
        } else {
            // No RS-485 mode in this driver: the transceiver listens until BeginTransmit raises RTS.
            FManualToggle = true;
            rtsError = ChangeModemLines(TIOCMBIC, TIOCM_RTS);
        }
        break;
    }
    if (rtsError != 0 && !IsUnsupported(rtsError)) return FailErrno("cannot set RTS on", rtsError);

    // 9600 baud, 10 bits per character -> 1042 us per character.
    FCharTimeUs = (FrameBits(settings) * 1000000u + settings.BaudRate - 1) / settings.BaudRate;
    FLineStatusWorks = true;
    return true;
}

bool TPosixSerialPort::CheckReadBack(const TSerialLineSettings& wanted)
{
    tty::TLineBlock actual;
    if (const int error = tty::ReadLine(FFd, actual))
        return LostBy(error) ? false : FailErrno("cannot read the settings of", error);

    // A driver may round to the nearest divisor of its clock and report that (an FTDI chip at 921600 says
    // 923076); a rate that did not take at all falls back to the old one or to 9600, far outside 2 %.
    const uint64_t asked = wanted.BaudRate;
    const uint64_t got = actual.BaudRate;
    const uint64_t difference = got > asked ? got - asked : asked - got;
    if (got == 0 || difference * 50 > asked) {
        return Fail("port " + FName + " does not support " + std::to_string(wanted.BaudRate) + " baud");
    }

    // A pty has no parity and no character size: the kernel clears PARENB and forces CS8. Nothing is lost,
    // there is no wire to frame.
    if (FIsPty) return true;
    if (actual.Parity != wanted.Parity) {
        return Fail("port " + FName + " does not support " + ParityName(wanted.Parity) + " parity");
    }
    if (actual.DataBits != wanted.DataBits) {
        return Fail("port " + FName + " does not support " + std::to_string(wanted.DataBits) + " data bits");
    }
    if (actual.TwoStopBits != (wanted.StopBits != TSerialStopBits::One)) {
        return Fail("port " + FName + " does not support " +
                    (wanted.StopBits == TSerialStopBits::One ? "1 stop bit" : "2 stop bits"));
    }
    return true;
}

int TPosixSerialPort::ChangeModemLines(unsigned long request, int bits)
{
    return ioctl(FFd, request, &bits) == 0 ? 0 : errno;
}

bool TPosixSerialPort::Purge(bool input, bool output)
{
    if (FFd < 0) return NotOpen();
    if (FLost) return false;
    if (const int error = tty::Flush(FFd, input, output)) return LostBy(error) ? false : FailErrno("cannot purge", error);
    return true;
}

size_t TPosixSerialPort::InQueueCount()
{
    if (FFd < 0) {
        NotOpen();
        return 0;
    }
    if (FLost) return 0;
    int count = 0;
    if (ioctl(FFd, FIONREAD, &count) != 0) {
        // A pty whose other end closed answers EIO here, before any read could tell.
        if (const int error = errno; !LostBy(error)) FailErrno("cannot query", error);
        return 0;
    }
    return count > 0 ? static_cast<size_t>(count) : 0;
}

size_t TPosixSerialPort::OutQueueCount()
{
    if (FFd < 0) {
        NotOpen();
        return 0;
    }
    if (FLost) return 0;
    int count = 0;
    if (ioctl(FFd, TIOCOUTQ, &count) != 0) return 0;
    return count > 0 ? static_cast<size_t>(count) : 0;
}

uint8_t TPosixSerialPort::ModemStatus()
{
    if (FFd < 0) {
        NotOpen();
        return 0;
    }
    if (FLost) return 0;
    int lines = 0;
    if (ioctl(FFd, TIOCMGET, &lines) != 0) return 0;
    uint8_t status = 0;
    if (lines & TIOCM_CTS) status |= msCTS;
    if (lines & TIOCM_DSR) status |= msDSR;
    if (lines & TIOCM_RI) status |= msRING;
    if (lines & TIOCM_CD) status |= msRLSD;
    return status;
}

bool TPosixSerialPort::SetRts(bool on)
{
    if (FFd < 0) return NotOpen();
    if (FLost) return false;
    const int error = ChangeModemLines(on ? TIOCMBIS : TIOCMBIC, TIOCM_RTS);
    if (error == 0) return true;
    if (IsUnsupported(error)) return Fail("port " + FName + " has no modem lines");
    return FailErrno("cannot set RTS on", error);
}

void TPosixSerialPort::Drain()
{
    if (FFd < 0 || FLost) return;
    // TCSBRK with a non-zero argument is tcdrain(): it waits for the output queue even on a
    // non-blocking descriptor, and sends no break.
    while (ioctl(FFd, TCSBRK, 1) != 0 && errno == EINTR) {
    }
}

void TPosixSerialPort::BeginTransmit()
{
    if (FFd < 0 || FLost || !FManualToggle) return;
    ChangeModemLines(TIOCMBIS, TIOCM_RTS);
}

void TPosixSerialPort::EndTransmit()
{
    if (FFd < 0 || FLost || !FManualToggle) return;
    Drain();
    // Drain returns once the driver's queue is empty; some drivers (USB adapters in particular) do not
    // wait for the UART's shift register. Dropping RTS then would cut off the last character, so ask the
    // line status where the driver can tell, once per character time.
    for (int look = 0; FLineStatusWorks && look < kMaxLineStatusLooks; ++look) {
        unsigned int status = 0;
        if (ioctl(FFd, TIOCSERGETLSR, &status) != 0) {
            if (errno == EINTR) continue;
            FLineStatusWorks = false;
            break;
        }
        if (status & TIOCSER_TEMT) break;
        SleepMicroseconds(FCharTimeUs);
    }
    ChangeModemLines(TIOCMBIC, TIOCM_RTS);
}

void TPosixSerialPort::NoteHangUp()
{
    // With VMIN = VTIME = 0 an empty line and a hung-up one both read 0 bytes; only poll() tells them apart.
    pollfd entry{FFd, POLLIN, 0};
    if (poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLNVAL))) MarkLost(LossCause(0));
}

bool TPosixSerialPort::LostBy(int error)
{
    // EIO: the tty was hung up (a pty's master closed, a USB adapter's driver let go of it); ENODEV and
    // ENXIO: the device is gone; EBADF: the descriptor no longer stands for anything.
    if (error != EIO && error != ENODEV && error != ENXIO && error != EBADF) return false;
    MarkLost(LossCause(error));
    return true;
}

bool TPosixSerialPort::MarkLost(const std::string& cause)
{
    if (FLost) return false;
    FLost = true;
    FLastError = "port lost: " + FName + ": " + cause;
    return false;
}

std::string TPosixSerialPort::LossCause(int error)
{
    pollfd entry{FFd, POLLIN, 0};
    if (FFd < 0 || poll(&entry, 1, 0) < 0) entry.revents = 0;
    if (error == EBADF || (entry.revents & POLLNVAL)) return "the descriptor is no longer valid";
    // The device node goes with the device: a pulled adapter's /dev/ttyUSBn, a closed pty's /dev/pts/N.
    struct stat info {};
    const bool nodeGone = stat(ResolvePortName(FName).c_str(), &info) != 0 && errno == ENOENT;
    if (FIsPty && (nodeGone || (entry.revents & POLLHUP))) return "hung up (the other end closed the line)";
    if (nodeGone || error == ENODEV || error == ENXIO) return "device removed";
    if (entry.revents & POLLHUP) return "hung up";
    if (error != 0) return ErrorText(error);
    return "line error";
}

long TPosixSerialPort::Read(uint8_t* buffer, size_t count)
{
    if (FFd < 0) {
        NotOpen();
        return -1;
    }
    if (FLost) return -1;
    if (count == 0) return 0;
    for (;;) {
        const ssize_t done = ::read(FFd, buffer, count);
        if (done > 0) return static_cast<long>(done);
        if (done == 0) {
            NoteHangUp();
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        if (const int error = errno; !LostBy(error)) FailErrno("cannot read from", error);
        return -1;
    }
}

long TPosixSerialPort::Write(const uint8_t* data, size_t count)
{
    if (FFd < 0) {
        NotOpen();
        return -1;
    }
    if (FLost) return -1;
    if (count == 0) return 0;
    for (;;) {
        const ssize_t done = ::write(FFd, data, count);
        if (done >= 0) return static_cast<long>(done);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        if (const int error = errno; !LostBy(error)) FailErrno("cannot write to", error);
        return -1;
    }
}

bool TPosixSerialPort::WaitReadable(uint32_t timeoutMs)
{
    const auto deadline = TSteady::now() + std::chrono::milliseconds(timeoutMs);
    if (FFd < 0) {
        NotOpen();
        std::this_thread::sleep_until(deadline);
        return false;
    }
    while (!FLost) {
        pollfd entry{FFd, POLLIN, 0};
        const int ready = poll(&entry, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return false;
        if (ready < 0) {
            FailErrno("cannot wait on", errno);
            break;
        }
        if (!(entry.revents & (POLLHUP | POLLERR | POLLNVAL))) return (entry.revents & POLLIN) != 0;
        // Bytes that arrived before the hang-up are still there to be read.
        if ((entry.revents & POLLIN) && InQueueCount() > 0) return true;
        MarkLost(LossCause(0));
    }
    // A dead line stays "readable" for poll() forever. Waiting out the time-out keeps a caller that loops
    // on WaitReadable at its normal pace instead of spinning.
    std::this_thread::sleep_until(deadline);
    return false;
}

}  // namespace zevo
