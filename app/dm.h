#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/exchange_watch.h"
#include "app/qt_platform.h"
#include "devices/models.h"
#include "devices/pr_tbl.h"
#include "emulator/virtual_device_manager.h"
#include "localization/dm_unit_language.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/udp_socket.h"
#include "protocol/brevis_channel.h"
#include "protocol/general_modbus_channel.h"
#include "protocol/tarkal_module.h"
#include "registry/connection_config.h"
#include "registry/device_props.h"
#include "registry/device_register.h"
#include "registry/launcher.h"
#include "transport/com_port_access_point.h"
#include "transport/power_rs_bus.h"
#include "transport/udp_port_access_point.h"

namespace zevo {

class TAdminOptions;

// The application data module: everything the windows share for the whole run. The RS bus, the
// serial and the UDP access point, one module object of every model, the protocol module and
// channel for system-object requests, the found devices, the model register and the range table
// in the current language, and the virtual devices. Windows only refer to these; nothing here is
// created or freed while the application runs.
class TDm {
public:
    // busPort: the line behind the RS bus; without one the bus opens real serial ports.
    TDm(TAdminOptions& options, TQtEventPump& pump, TTimerService& timers, TClock& clock = SystemClock(),
        std::unique_ptr<TSerialPort> busPort = nullptr);
    ~TDm();
    TDm(const TDm&) = delete;
    TDm& operator=(const TDm&) = delete;

    // --- components ---
    TPowerRsBus& Bus() { return *FBus; }
    TModuleSet& Modules() { return *FModules; }
    // Types 0, 20 and 31 share it.
    TBrevisModule& AIK() { return *FModules->ForType(0); }
    TTarkalModule& Module() { return *FModule; }
    TLauncher& Launcher() { return *FLauncher; }
    TPlugAdLink& PlugAdLink() { return *FPlugAdLink; }
    TTarkalChannel& cnl() { return *FCnl; }
    TUdpClientSocket& UdpClient() { return *FUdpClient; }
    TUdpServerSocket& UdpServer() { return *FUdpServer; }
    TVirtualDeviceManager& VDMgr() { return *FVDMgr; }

    TComPortAccessPoint& ComAccessPoint() { return *FComAccessPoint; }
    TUdpPortAccessPoint& UdpAccessPoint() { return *FUdpAccessPoint; }
    TModbus& Modbus() { return *FModbus; }
    TDeviceRegister& DeviceRegister() { return *FDeviceRegister; }
    TPrTbl& PrTbl() { return *FPrTbl; }
    TDevicePropsList& DevicePropsList() { return *FDevicePropsList; }
    TChannelMask& ChannelMask() { return *FChannelMask; }

    TAdminOptions& Options() { return *FOptions; }
    TQtEventPump& Pump() { return *FPump; }
    TTimerService& Timers() { return *FTimers; }
    TClock& Clock() { return *FClock; }

    // Why the last exchange failed on the line; windows put it beside the channel's failure text.
    TExchangeWatch& ExchangeWatch() { return FExchangeWatch; }
    // "<failure> (<cause on the line>)", or the failure alone when the line knows no cause.
    std::string Explain(const std::string& failure) const { return FExchangeWatch.Explain(failure); }

    // --- the line's state ---
    // The line in use is down (its port lost, or waited for): windows that poll stop and say so.
    bool LineDown() const { return !FExchangeWatch.LineDown().empty(); }
    // "Stopped: the line is down (port lost: COM3: device removed)", in the current language.
    std::string LineStoppedText() const;
    // Told on the GUI thread, never from inside an exchange, when the line in use may have changed
    // state: the serial port turned up lost (under an exchange or while nothing was asked), a gateway
    // refused or answered again. The main window decides what it means.
    std::function<void()> OnLineEvent;
    // Watches the serial port between exchanges while it is open, so that a line that goes away while
    // nothing is asked of it is noticed at once; call after the port opened or closed.
    void WatchBusLine();

    // What a connection variant sets up: the protocol module, the found devices, the register and
    // the access point in use.
    TConnectionTargets& Targets() { return FTargets; }

    // --- state ---
    // The current interface language (9 English, 34 Ukrainian).
    uint8_t LanguageID = lidEnglish;
    // Virtual devices answer in place of real ones.
    bool EmulatorActive = false;
    // Group settings stay off while it is set; nothing clears it yet.
    bool GroupLock = true;
    // The device of the selected list row, or nullptr.
    TDeviceProps* SelectedDevice = nullptr;
    // The module object chosen for SelectedDevice (nullptr until a device of a known model was chosen).
    TBrevisModule* CurrentModule = nullptr;
    // The object chosen in the device window.
    uint16_t SelectedChannel = 0;
    // The addresses the last scan by addresses asked (first, last): an address outside them was never
    // asked, so nothing says it is free. None before a scan or after another kind of search.
    std::optional<std::pair<uint8_t, uint8_t>> ScannedAddresses;

    // The access point in use, as the connection variant set it; nullptr before the first connection.
    TAccessPoint* CurrentAccessPoint() const { return FTargets.CurrentAccessPoint; }

    // Points the module object of SelectedDevice's type at the device: the bus's rate, the current
    // access point, the device's address and protocol, Modified cleared. A type without a model
    // class keeps (and re-points) the module object chosen before. Nothing happens without a device.
    void ChooseModule();

    // The language command: anything but 9 and 34 becomes 9. Stores the choice in the options and
    // here, rebuilds the model register and the range table in it, then switches every language set
    // and tells every window. Returns the identifier now in use.
    uint8_t SetLanguage(int requested);

    // Before the device window opens: asks the device which of the optional settings it has. Property
    // 160 (byte order) unless the device is known to have none: 0..7 is kept, any other answer and a
    // failed read give 8 (not applicable). Property 101 (response time-out index) unless the device is
    // known to have none (-1): the value, or -1 on failure.
    void ReadOptionalSettings(TDeviceProps& device);

    // Why the virtual devices' serial port last failed to open; empty when it did not fail.
    std::string EmulatorPortError() const;

    // The application's title in the given mode, in the current language.
    std::string ApplicationTitle(bool lite) const;

    // Keeps the UDP listening socket's datagrams flowing to the access point between two exchanges;
    // call after the UDP access point opened or closed.
    void WatchUdpServer();

private:
    // Tells OnLineEvent once the exchange that raised the question is over.
    void LineEvent();
    void BusLineEvent();

    TAdminOptions* FOptions;
    TQtEventPump* FPump;
    TTimerService* FTimers;
    TClock* FClock;
    // Declared before the bus and the access points whose handlers refer to it, so that it outlives them.
    TExchangeWatch FExchangeWatch;

    // Components, in the order the data module declares them.
    std::unique_ptr<TPowerRsBus> FBus;
    std::unique_ptr<TModuleSet> FModules;
    std::unique_ptr<TTarkalModule> FModule;
    std::unique_ptr<TLauncher> FLauncher;
    std::unique_ptr<TPlugAdLink> FPlugAdLink;
    std::unique_ptr<TTarkalChannel> FCnl;
    std::unique_ptr<TUdpClientSocket> FUdpClient;
    std::unique_ptr<TUdpServerSocket> FUdpServer;
    std::unique_ptr<TVirtualDeviceManager> FVDMgr;
    // The line VDMgr owns, for its failure text.
    class TPortEmulatorLine* FEmulatorPortLine = nullptr;

    // Made in the creation handler, in this order.
    std::unique_ptr<TComPortAccessPoint> FComAccessPoint;
    std::unique_ptr<TUdpPortAccessPoint> FUdpAccessPoint;
    std::unique_ptr<TModbus> FModbus;
    std::unique_ptr<TDeviceRegister> FDeviceRegister;
    std::unique_ptr<TPrTbl> FPrTbl;
    std::unique_ptr<TDevicePropsList> FDevicePropsList;
    std::unique_ptr<TChannelMask> FChannelMask;

    TConnectionTargets FTargets;
    TQtDescriptorWatch FUdpServerWatch;
    TTimerId FLineEventTimer = 0;
};

}  // namespace zevo
