#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix_serial_port.h"

namespace zevo::test {

// A master's side of a line reduced to bytes: writes frames as given and collects whatever comes
// back, for tests that must send what no well-behaved master would.
class TRawLine {
public:
    // Opens the port at the rate; LastError() says why not.
    bool Open(const std::string& path, uint32_t baud = 9600);
    const std::string& LastError() const { return FPort.LastError(); }

    // Writes every byte (a pty takes them at once).
    bool Send(const std::vector<uint8_t>& bytes);
    // Reads until count bytes came or timeoutMs passed since the call.
    std::vector<uint8_t> Collect(size_t count, int timeoutMs);
    // Everything that arrives within ms.
    std::vector<uint8_t> Listen(int ms) { return Collect(SIZE_MAX, ms); }
    // Request and reply: sends, then collects up to count bytes within timeoutMs.
    std::vector<uint8_t> Ask(const std::vector<uint8_t>& request, size_t count, int timeoutMs = 2000);

private:
    TPosixSerialPort FPort;
};

}  // namespace zevo::test
