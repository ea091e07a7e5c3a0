#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/event_pump.h"
#include "protocol/brevis_channel.h"
#include "protocol/tarkal_module.h"
#include "registry/bus_scan.h"
#include "registry/connection_config.h"
#include "transport/udp_port_access_point.h"

// Finding the modules behind an Ethernet gateway: there is no broadcast, so every bus address of a
// range is polled through the gateway, in Tarkal or Modbus RTU. The gateway owns the serial line,
// so there are no rate or parity trials; each module reports its own settings instead.

namespace zevo {

class TUdpPortAPOptions;

// The scan engine behind the UDP "Device detection" window.
class TUdpDiscovery {
public:
    static constexpr uint32_t AddressPauseMs = 20;
    // Byte order recorded for a module without one (property 160 silent or out of range).
    static constexpr uint8_t NoByteOrder = 8;

    // The scan borrows module (its address, protocol and access point change) and talks
    // through ap; the pump is the front end's, the pauses go by the module's clock.
    TUdpDiscovery(TAccessPoint& ap, TTarkalModule& module, TEventPump& pump);
    TUdpDiscovery(const TUdpDiscovery&) = delete;
    TUdpDiscovery& operator=(const TUdpDiscovery&) = delete;

    // As the window opens: Modbus RTU, "1" to "255", current address "0x00".
    void Prepare();

    // 0 Tarkal or 1 Modbus RTU; another code is refused.
    bool SetProtocol(uint8_t code);
    uint8_t Protocol() const { return FProtocol; }

    std::string StartText = "1";
    std::string StopText = "255";

    // A start button: firstOnly is "Search first device". Runs the whole scan before returning;
    // false, with the message told and nothing else done, when the address range is refused.
    bool Start(bool firstOnly);
    void Stop() { FScanActive = false; }
    bool ScanActive() const { return FScanActive; }
    bool FoundAny() const { return FFoundAny; }
    // The last scan ended because the gateway could not be reached (the message named why): it
    // says nothing of the modules behind it.
    bool LinkFailed() const { return FLinkFailed; }

    // Properties 0, 1, 2, 3, 160 and 101 of the module at address; true for any module that
    // answers 0 to 3 (no model check: the gateway may front models this tool does not know).
    bool Identify(uint8_t address, uint8_t protocol, TFoundDevice& found);

    std::function<void(TUdpDiscovery&)> OnScanStart;
    std::function<void(const TFoundDevice&)> OnDeviceFound;
    // The current-address label ("0x11").
    std::function<void(const std::string&)> OnAddressText;
    std::function<void(const std::string&)> OnMessage;
    std::function<void(bool scanning)> OnStateChange;

private:
    bool Read(uint16_t property, int32_t& value);
    void Pause();

    TAccessPoint* FAP;
    TTarkalModule* FModule;
    TEventPump* FPump;
    TTarkalChannel FChannel;
    uint8_t FProtocol = 1;
    bool FScanActive = false;
    bool FStopAfterFirst = false;
    bool FFoundAny = false;
    bool FLinkFailed = false;
};

// The UDP connection variant: the gateway's address and ports from the UDP options, the state in
// the status bar, and the found-device list and device list filled from its scan.
class TUdpPortConnection final : public TCustomConnectionConfig {
public:
    TUdpPortConnection(TConnectionView& view, TConnectionTargets& targets, TUdpPortAPOptions& options,
                       TUdpPortAccessPoint& ap, TUdpClientSocket& client, TUdpServerSocket& server, TEventPump& pump);
    ~TUdpPortConnection() override;

    std::string GetTitle() const override { return "Udp Port"; }
    void Activate() override;
    void ArrangeColumns() override;
    void UpdateLanguage() override;
    bool Connect() override;
    void Disconnect() override;
    void FindDevices() override;
    bool IsConnected() override;
    // The gateway refused (or cannot be reached): said in the State panel until it answers again.
    // The socket stays open, since the next datagram may well be answered.
    void LineLost(const std::string& cause) override;
    bool LineDown() const override { return FLineDown; }
    void LineBack() override;
    const std::string& LossCause() const { return FLossCause; }

    TUdpDiscovery& Scan();
    std::function<void(TUdpDiscovery&)> ExecuteScan;
    // The address the local port listens on; empty: the one the route to the gateway leaves from.
    std::string LocalAddress;

private:
    void ScanStarted();
    void DeviceFound(const TFoundDevice& found);

    TUdpPortAPOptions* FOptions;
    TUdpPortAccessPoint* FAP;
    TUdpClientSocket* FClient;
    TUdpServerSocket* FServer;
    TEventPump* FPump;
    std::unique_ptr<TUdpDiscovery> FScan;
    bool FLineDown = false;
    std::string FLossCause;
};

// "Error connection"
extern const char* const UdpConnectionErrorText;
// "Error connection: " and the cause, when there is one to name.
std::string UdpConnectionError(const std::string& why);

}  // namespace zevo
