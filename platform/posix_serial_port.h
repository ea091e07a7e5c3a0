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

    // True once the other end has gone (pty master closed, USB adapter pulled); stays so until Close.
    bool HungUp() const { return FHungUp; }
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
    void NoteHangUp();

    int FFd = -1;
    std::string FName;
    std::string FLastError;
    bool FIsPty = false;
    bool FHungUp = false;
    // RS-485 direction control: by the driver, or by hand around each request.
    bool FKernelRs485 = false;
    bool FManualToggle = false;
    bool FLineStatusWorks = true;
    uint32_t FCharTimeUs = 0;
};

}  // namespace zevo
