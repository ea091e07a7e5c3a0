#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/posix_serial_port.h"
#include "platform/virtual_line.h"

namespace zevo::test {

// A master's line tapped on its way to the modules, like a listener clipped onto an RS-485 pair:
// the master opens MasterPath(); what it writes goes on to the module port (opened as a tool opens
// it, so an emulator's virtual line sees the rate), what comes back goes to the master, and every
// byte either way is copied, in the order it passed, to TapPath() for a listener.
class TLineTap {
public:
    TLineTap(const std::string& modulePort, uint32_t baud);
    ~TLineTap();
    TLineTap(const TLineTap&) = delete;
    TLineTap& operator=(const TLineTap&) = delete;

    bool Ok() const { return FOk; }
    const std::string& LastError() const { return FError; }
    const std::string& MasterPath() const { return FMaster.SlavePath(); }
    const std::string& TapPath() const { return FTapPath; }

    // Flips the lowest bit of the last byte of the next chunk the modules send (a reply's CRC):
    // the master and the listener both get the damaged frame.
    void DamageNextReply() { FDamage = true; }
    // Closes the listener's line for good: a listener on TapPath() sees it hang up.
    void HangUpTap();

private:
    void Run();
    void Pass(const uint8_t* data, long count, bool toMaster);

    TVirtualLine FMaster;
    std::unique_ptr<TVirtualLine> FTap;
    std::string FTapPath;
    TPosixSerialPort FModule;
    bool FOk = false;
    std::string FError;
    std::mutex FTapMutex;
    std::atomic<bool> FDamage{false};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

}  // namespace zevo::test
