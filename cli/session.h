#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/exchange_report.h"
#include "cli/line_options.h"
#include "devices/brevis_module.h"
#include "platform/event_loop.h"
#include "transport/com_port_access_point.h"
#include "transport/power_rs_bus.h"
#include "transport/udp_port_access_point.h"

namespace zevo {
class TTrafficCapture;
class TTrafficMonitor;
}  // namespace zevo

namespace zevo::cli {

// One command's connection to a serial line or a UDP gateway: the loop, the bus, the access point and the report
// that turns failures into sentences. Open() prints the cause and gives the exit code on failure.
// With a --record file, every frame from Open() on is recorded and the file is written when the
// session ends, whatever the command's outcome.
class TLineSession {
public:
    explicit TLineSession(const TLineOptions& options);
    ~TLineSession();

    // ExitOk, or ExitUsage after printing why the port cannot be used, or ExitExchangeFailed
    // after naming why the gateway cannot be reached.
    int Open();
    // The serial line's access point, or the gateway's with --udp.
    TAccessPoint& AP() { return FUdpAP ? static_cast<TAccessPoint&>(*FUdpAP) : FAP; }
    // After the line was lost: closes the port and tries once to open it again, with the line settings
    // and RTS as Open sets them. False (LastError says why) while the port is not back.
    bool Reopen();
    // The serial line's own access point (reopened after a loss).
    TComPortAccessPoint& SerialAP() { return FAP; }
    TPowerRsBus& Bus() { return FBus; }
    TExchangeReport& Report() { return *FReport; }
    TEventLoop& Loop() { return FLoop; }
    const TLineOptions& Options() const { return FOptions; }

    // Prints the reason for the last failed exchange with the module at address; returns ExitExchangeFailed.
    int Fail(uint8_t address);
    // Why the last module operation with the module at address failed, in the report's words.
    std::string FailureText(uint8_t address);

    // The module object for the module at address: of its model class when the type is known or
    // was given, learned by reading its model word otherwise. On failure prints why and sets exitCode.
    std::unique_ptr<TBrevisModule> Module(uint8_t address, std::optional<uint16_t> typeCode, bool identify,
                                          int& exitCode, uint16_t* typeOut = nullptr);

private:
    int StartRecording();
    void FinishRecording();
    int OpenGateway();

    TLineOptions FOptions;
    TEventLoop FLoop;
    TPowerRsBus FBus;
    TComPortAccessPoint FAP;
    std::unique_ptr<TUdpClientSocket> FUdpClient;
    std::unique_ptr<TUdpServerSocket> FUdpServer;
    std::unique_ptr<TUdpPortAccessPoint> FUdpAP;
    std::unique_ptr<TExchangeReport> FReport;
    std::unique_ptr<TTrafficMonitor> FTraffic;
    std::unique_ptr<TTrafficCapture> FCapture;
};

// The serial port number a recording names its line by (0 = COM1): COMn counts from 1, /dev/ttySn
// (what COMn stands for) from 0; any other device has no number and records 0.
uint8_t MasterPortOf(const std::string& port);

// A bare module object (only the system object's registers) for types without a model class.
std::unique_ptr<TBrevisModule> CreateBareModule();

}  // namespace zevo::cli
