#pragma once
#include <cstdint>
#include <string>

#include "platform/serial_port.h"

namespace zevo {

// A serial line on Linux: a UART, a USB adapter or the slave side of a pty.
class TPosixSerialPort final : public TSerialPort {
public:
    TPosixSerialPort() = default;
    ~TPosixSerialPort() override;
    TPosixSerialPort(const TPosixSerialPort&) = delete;
    TPosixSerialPort& operator=(const TPosixSerialPort&) = delete;

    bool Open(const std::string& name) override;
    void Close() override;
    bool IsOpen() const override { return FFd >= 0; }
    bool Configure(const TSerialLineSettings& settings) override;

    bool Purge(bool input, bool output) override;
    size_t InQueueCount() override;
    size_t OutQueueCount() override;
    uint8_t ModemStatus() override;
    bool SetRts(bool on) override;
    void Drain() override;

    void BeginTransmit() override;
    void EndTransmit() override;

    long Read(uint8_t* buffer, size_t count) override;
    long Write(const uint8_t* data, size_t count) override;
    bool WaitReadable(uint32_t timeoutMs) override;

    const std::string& LastError() const override { return FLastError; }

    bool Lost() const override { return FLost; }
    // True once the other end has gone (pty master closed, USB adapter pulled); stays so until Close.
    bool HungUp() const { return FLost; }
    // The name the port was opened by.
    const std::string& Name() const { return FName; }
    // The open descriptor (-1 when closed), for a caller that waits on the line beside other
    // descriptors in one poll().
    int Fd() const { return FFd; }
    int Descriptor() const override { return FFd; }

private:
    bool Fail(std::string text);
    bool FailErrno(const std::string& what, int error);
    bool NotOpen();
    // TIOCMBIS / TIOCMBIC on the given TIOCM_ bits; returns 0 or the errno.
    int ChangeModemLines(unsigned long request, int bits);
    bool CheckReadBack(const TSerialLineSettings& wanted);
    // Whether a failed call's errno means the line is gone; if so the port is marked lost.
    bool LostBy(int error);
    // Marks the port lost for the cause given (once; the first cause stays); always false.
    bool MarkLost(const std::string& cause);
    // What became of the line, in words, after a call failed with error (0: none).
    std::string LossCause(int error);
    // After a read of 0 bytes: an empty line and a hung-up one look alike, only poll() tells them apart.
    void NoteHangUp();

    int FFd = -1;
    std::string FName;
    std::string FLastError;
    bool FIsPty = false;
    bool FLost = false;
    // RS-485 direction control: by the driver, or by hand around each request.
    bool FKernelRs485 = false;
    bool FManualToggle = false;
    bool FLineStatusWorks = true;
    uint32_t FCharTimeUs = 0;
};

}  // namespace zevo
