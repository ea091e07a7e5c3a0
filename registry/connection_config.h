#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/tarkal_module.h"
#include "registry/device_props.h"
#include "registry/device_register.h"
#include "transport/access_point.h"

// The two ways the tool reaches the modules (a serial RS-485 line or an Ethernet gateway) share
// one shape: connect, disconnect, scan, and fill the device list and the status bar. The engines
// below know nothing of widgets; the main window and the CLI each implement TConnectionView.

namespace zevo {

// What the identification learned about one module: the arguments of the found-device notification.
struct TFoundDevice {
    uint8_t Address = 0;
    // The rate code the module answered at (UDP: the one its settings word names).
    uint8_t RateCode = 7;  // 9600 bit/s
    uint8_t Parity = 0;
    uint8_t Protocol = 1;
    // Property 0: model code in bits 0..15, extension in bits 16..31.
    uint32_t ModelWord = 0xFFFF;
    int32_t SerialNumber = 0;
    uint32_t ObjectWord = 0;
    int32_t ResponseTimeout = 0;
    uint8_t StopBits = 0;
    uint8_t ByteOrder = 0;
};

struct TListColumn {
    std::string Caption;
    int Width = 0;
};

enum class TPanelAlignment : uint8_t { paLeft, paCenter };

struct TStatusPanel {
    int Width = 0;
    TPanelAlignment Alignment = TPanelAlignment::paLeft;
    std::string Text;
};

// The device list and the status bar as a connection variant drives them.
class TConnectionView {
public:
    virtual ~TConnectionView() = default;

    virtual void SetColumns(const std::vector<TListColumn>& columns) = 0;
    virtual void SetColumnWidth(int index, int width) = 0;
    // Width of the list's client area; 0 where there is no list on screen.
    virtual int ListClientWidth() const { return 0; }
    virtual void ClearRows() = 0;
    // icon: the register record's image index; cells: caption first, then the sub-items.
    virtual void AddRow(int icon, const std::vector<std::string>& cells) = 0;

    virtual void SetStatusPanels(const std::vector<TStatusPanel>& panels) = 0;
    virtual void SetStatusText(int panel, const std::string& text) = 0;

    // A message box (error or information).
    virtual void ShowMessage(const std::string& text) = 0;
    // The traffic monitor, when there is one: capture on (with the port's name) or off.
    virtual void SetTrafficCapture(bool on, const std::string& port)
    {
        (void)on;
        (void)port;
    }
};

// What the application owns and a connection variant sets up: the protocol module used for
// system-object requests, the found-device list, the model register, and the access point
// in use. None of them is owned here.
struct TConnectionTargets {
    TTarkalModule* Module = nullptr;
    TDevicePropsList* Devices = nullptr;
    const TDeviceRegister* Register = nullptr;
    TAccessPoint* CurrentAccessPoint = nullptr;
};

// Base of the serial and the UDP connection variants.
class TCustomConnectionConfig {
public:
    TCustomConnectionConfig(TConnectionView& view, TConnectionTargets& targets) : FView(&view), FTargets(&targets) {}
    TCustomConnectionConfig(const TCustomConnectionConfig&) = delete;
    TCustomConnectionConfig& operator=(const TCustomConnectionConfig&) = delete;
    virtual ~TCustomConnectionConfig() = default;

    // Caption of the access-point button.
    virtual std::string GetTitle() const { return {}; }
    // Base: empties the found-device list, the columns and the rows. Variants then add their
    // columns and status panels.
    virtual void Activate();
    virtual void ArrangeColumns() {}
    virtual void UpdateLanguage() {}
    // True when the line is open afterwards.
    virtual bool Connect() { return false; }
    virtual void Disconnect() {}
    virtual void FindDevices() {}
    virtual bool IsConnected() { return false; }

    // The line went away under the open connection (a serial port lost, a gateway that refuses);
    // cause names it. The variant shows it in its State panel; a serial line is closed, and waited
    // for when the options ask to reconnect.
    virtual void LineLost(const std::string& cause) { (void)cause; }
    // Lost, and not working again yet (Connect and Disconnect end it).
    virtual bool LineDown() const { return false; }
    // Waiting for a lost port to come back, to open it again: the connection is held, not open.
    virtual bool AwaitingLine() const { return false; }
    // The line works again: a lost port is open again (the variant calls it itself), a gateway answered.
    virtual void LineBack() {}
    // Told after the line was lost or came back, for whoever shows more of the state than the panels.
    std::function<void()> OnLineChanged;

    // Makes point the one in use, for the application and for the protocol module.
    void SetAccessPoint(TAccessPoint* point);

protected:
    // The found-device handler's first half: a record named after the register's entry for the
    // model word, offered to the found-device list. Null when the list refused it (a serial
    // number already listed); record is the register entry (null while the register is empty).
    TDeviceProps* AddFoundDevice(const TFoundDevice& found, const TDeviceRegisterRecord*& record);
    // Puts the columns on the view and remembers their widths for ArrangeColumns.
    void ShowColumns(std::vector<TListColumn> columns);
    // Gives the column at stretch what is left of the list's width once the others and a margin are taken.
    void StretchColumn(int stretch);

    TConnectionView* FView;
    TConnectionTargets* FTargets;
    std::vector<TListColumn> FColumns;
};

// "0x11 (17)": how the serial scan and the device list show an address.
std::string ScanAddressText(uint8_t address);
// "0x11": how the UDP scan and its device list show an address.
std::string ShortAddressText(uint8_t address);

}  // namespace zevo
