/*
 * Searches the bus addresses behind an Ethernet gateway one by one and connects that search to the
 * UDP connection's view. TUdpDiscovery::Start parses the address range, then for each address
 * points the borrowed module at it, reads properties 0 to 3 (then 160 and 101) through its
 * channel, reports each answer through OnDeviceFound, and pauses between addresses while pumping
 * events; a connection failure ends the scan at once. TUdpPortConnection sets up the client,
 * server and access point from the options on Connect and shows the host, ports and state in
 * status panels. It also creates one TUdpDiscovery on first use, whose start and found callbacks
 * clear and fill the device list and the rows.
 */
#include "registry/udp_discovery.h"

#include <fmt/format.h>

#include "devices/comm_settings.h"
#include "localization/find_unit_language.h"
#include "localization/udp_port_language.h"
#include "options/admin_options.h"

#include "transport/exchange_text.h"

namespace zevo {

// The same text as the generic connection error, exported under a UDP name.
const char* const UdpConnectionErrorText = ConnectionErrorText;

std::string UdpConnectionError(const std::string& why)
{
    // An empty cause gives the error text alone; otherwise ": " and the cause are appended.
    return why.empty() ? std::string(UdpConnectionErrorText) : std::string(UdpConnectionErrorText) + ": " + why;
}

// ---------------------------------------------------------------- scan

TUdpDiscovery::TUdpDiscovery(TAccessPoint& ap, TTarkalModule& module, TEventPump& pump)
    : FAP(&ap), FModule(&module), FPump(&pump), FChannel(module.Clock())
{
    // Object number 0 on the channel: the identity properties are read from object 0 of whichever
    // module address is current.
    FChannel.Module = FModule;
    FChannel.ObjectNumber = 0;
}

void TUdpDiscovery::Prepare()
{
    // Code 1 selects Modbus RTU and, through SetProtocol, also sets the module's transfer protocol
    // at once.
    SetProtocol(1);
    StartText = "1";
    StopText = "255";
    // Cleared so that nothing from an earlier scan is reported as found.
    FFoundAny = false;
    if (OnAddressText) OnAddressText(ShortAddressText(0));
}

bool TUdpDiscovery::SetProtocol(uint8_t code)
{
    // Only 0 and 1 are accepted; on a refusal neither FProtocol nor the module changes.
    if (code > 1) return false;
    FProtocol = code;
    FModule->TransferProtocol = static_cast<TTransferProtocol>(code);
    return true;
}

bool TUdpDiscovery::Start(bool firstOnly)
{
    // Start does not nest: a call made while a scan runs, for example from an event pumped during
    // Pause, returns false.
    if (FScanActive) return false;
    FFoundAny = false;
    FLinkFailed = false;
    // The protocol is passed along, so the allowed range can depend on it. A refused range returns
    // before OnStateChange, OnScanStart or any exchange.
    const std::optional<TAddressRange> range = ParseAddressRange(StartText, StopText, FProtocol);
    if (!range) {
        if (OnMessage) OnMessage(find_unitLanguage().Current().AddressRangeError);
        return false;
    }
    FScanActive = true;
    FStopAfterFirst = firstOnly;
    if (OnStateChange) OnStateChange(true);
    if (OnScanStart) OnScanStart(*this);
    // FScanActive is checked on every address so that Stop() from a callback ends the loop. The
    // int counter cannot wrap: with Last at 255, a uint8_t would roll over to 0 and never pass it.
    for (int a = range->First; a <= range->Last && FScanActive; ++a) {
        const auto address = static_cast<uint8_t>(a);
        if (OnAddressText) OnAddressText(ShortAddressText(address));
        // OnAddressText may pump events and call Stop, so the flag is checked again before this
        // address is polled.
        if (!FScanActive) break;
        TFoundDevice found;
        const bool answered = Identify(address, FProtocol, found);
        // Only a connection failure ends the scan; silence or any other failure at one address
        // just moves on to the next.
        if (!answered && FAP->LastResult().Failure == TExchangeFailure::efConnection) {
            // A gateway that refuses or cannot be reached answers for no address: polling the rest
            // of the range would only report silence that is not there.
            FLinkFailed = true;
            // The cause text is available only from a UDP access point; any other kind gives the
            // bare error text.
            const auto* udp = dynamic_cast<const TUdpPortAccessPoint*>(FAP);
            std::string message = UdpConnectionError(udp ? udp->LastError() : std::string());
            // Lost mid-way, as the serial scan says of a lost line: the rest of the range is unknown.
            if (a > range->First) {
                const std::string from = ScanAddressText(address);
                const std::string to = ScanAddressText(static_cast<uint8_t>(range->Last));
                message += from == to ? fmt::format("; addresses not asked: {}", from)
                                      : fmt::format("; addresses not asked: {} to {}", from, to);
            }
            if (OnMessage) OnMessage(message);
            break;
        }
        if (answered) {
            if (OnDeviceFound) OnDeviceFound(found);
            // FFoundAny becomes true only here, in first-only mode; a full scan leaves it false
            // even after finds.
            if (FStopAfterFirst) {
                FScanActive = false;
                FFoundAny = true;
                break;
            }
        }
        // The pause follows every address that did not end the scan, whether it answered or not.
        Pause();
    }
    // Reached by every exit except a refused range, so a normal finish, Stop, the first find and a
    // link failure all report OnStateChange(false).
    FScanActive = false;
    if (OnStateChange) OnStateChange(false);
    return true;
}

void TUdpDiscovery::Pause()
{
    // Serves the window through the pause, as the serial scan does (a bare sleep froze it 20 ms per
    // address), and counts it from when the attempt ended on the line, as the serial scan does.
    TClock& clock = FModule->Clock();
    const auto* udp = dynamic_cast<const TUdpPortAccessPoint*>(FAP);
    // The access point's end-of-attempt tick is used only when that access point runs on the
    // module's own clock, since ticks from different clocks cannot be compared; otherwise the
    // pause counts from now.
    const uint64_t ended = udp != nullptr && &udp->Clock() == &clock ? udp->AttemptEndUs() : clock.TickUs();
    // AddressPauseMs (20 ms) from that moment, with the pump served in the meantime.
    PumpPauseAfter(*FPump, clock, ended, AddressPauseMs);
}

bool TUdpDiscovery::Read(uint16_t property, int32_t& value)
{
    // Every property is read as an integer. A failed read leaves value unchanged and returns
    // false.
    if (!FChannel.ReadProperty(property, TBrevisDataType::dtInteger)) return false;
    value = FChannel.GetAsInteger();
    return true;
}

bool TUdpDiscovery::Identify(uint8_t address, uint8_t protocol, TFoundDevice& found)
{
    // The module is set before the protocol check, so even a refused code leaves it pointed at
    // this address and access point.
    FModule->Address = address;
    FModule->TransferProtocol = static_cast<TTransferProtocol>(protocol);
    FModule->AP = FAP;
    // A code above 3 returns false without any exchange.
    if (protocol > 3) return false;

    int32_t model = 0, serial = 0, objects = 0, settings = 0;
    // Stops at the first unanswered property, with found left untouched when any of 0 to 3 fails.
    if (!Read(0, model) || !Read(1, serial) || !Read(2, objects) || !Read(3, settings)) return false;
    // Property 3 is a packed word of the module's line settings, split up by DecodeCommSettings.
    const TCommSettings comm = DecodeCommSettings(static_cast<uint32_t>(settings));

    // Reset so that fields from an earlier call do not carry over.
    found = TFoundDevice{};
    found.Address = address;
    found.Protocol = protocol;
    found.ModelWord = static_cast<uint32_t>(model);
    found.SerialNumber = serial;
    found.ObjectWord = static_cast<uint32_t>(objects);
    found.RateCode = comm.RateCode;
    found.Parity = comm.Parity;
    found.StopBits = comm.StopBits;

    // A module without a choice of byte order does not answer 160; a value beyond the eight
    // orders is taken the same way.
    int32_t order = 0;
    // For example, a value of 9 and an unanswered 160 both record NoByteOrder (8).
    found.ByteOrder = Read(160, order) && order >= 0 && order <= 7 ? static_cast<uint8_t>(order) : NoByteOrder;
    int32_t timeout = 0;
    // An unanswered 101 records 0 and does not fail the identification.
    found.ResponseTimeout = Read(101, timeout) ? timeout : 0;
    return true;
}

// ---------------------------------------------------------------- UDP connection

TUdpPortConnection::TUdpPortConnection(TConnectionView& view, TConnectionTargets& targets,
                                       TUdpPortAPOptions& options, TUdpPortAccessPoint& ap, TUdpClientSocket& client,
                                       TUdpServerSocket& server, TEventPump& pump)
    : TCustomConnectionConfig(view, targets), FOptions(&options), FAP(&ap), FClient(&client), FServer(&server),
      FPump(&pump)
{
}

TUdpPortConnection::~TUdpPortConnection() = default;

void TUdpPortConnection::Activate()
{
    // Base activation first, then four columns and eight status panels. Panels 1, 3, 5 and 6 start
    // blank; Connect fills them with the host, remote port, local port and state.
    TCustomConnectionConfig::Activate();
    ShowColumns({{"Address", 70}, {"Protocol", 140}, {"Device type", 10}, {"Serial number", 120}});
    using enum TPanelAlignment;
    FView->SetStatusPanels({{100, paLeft, "Host"},
                            {100, paCenter, ""},
                            {100, paLeft, "Remote port"},
                            {50, paCenter, ""},
                            {100, paLeft, "Local port"},
                            {50, paCenter, ""},
                            {100, paCenter, ""},
                            {140, paLeft, ""}});
    ArrangeColumns();
    UpdateLanguage();
}

// Column 2, the device type, takes the spare width.
void TUdpPortConnection::ArrangeColumns() { StretchColumn(2); }

void TUdpPortConnection::UpdateLanguage()
{
    const TUdpPortTexts& texts = UdpPortLanguage().Current();
    // Captions are set only when exactly four columns exist; the status captions are set either
    // way.
    if (FColumns.size() == 4) {
        FColumns[0].Caption = texts.Address;
        FColumns[1].Caption = texts.Protocol;
        FColumns[2].Caption = texts.DeviceType;
        FColumns[3].Caption = texts.SerialNumber;
        FView->SetColumns(FColumns);
    }
    FView->SetStatusText(0, texts.Host);
    FView->SetStatusText(2, texts.RemotePort);
    FView->SetStatusText(4, texts.LocalPort);
}

bool TUdpPortConnection::Connect()
{
    // When already active nothing is reconfigured, so changed options take effect only after
    // Disconnect.
    if (FAP->Active()) return true;
    FClient->SetHost(FOptions->Host());
    FClient->SetPort(FOptions->RemoutePort());
    // Old bindings are dropped before the optional local address is applied, so an empty
    // LocalAddress adds no bind address of its own.
    FServer->ClearBindings();
    if (!LocalAddress.empty()) FServer->SetBindAddress(LocalAddress);
    FAP->SetUseLocalPort(FOptions->UseLocalPort());
    FServer->SetDefaultPort(FOptions->LocalPort());
    FAP->SetTimeout(FOptions->Timeout());

    // Reset before opening so that a loss from the previous session is not shown.
    FLineDown = false;
    FLossCause.clear();
    FAP->Open();
    if (!FAP->Active()) {
        FView->ShowMessage(UdpConnectionError(FAP->LastError()));
        // A failed open blanks the value panels and leaves the captions in 0, 2 and 4.
        for (const int panel : {1, 3, 5, 6}) FView->SetStatusText(panel, "");
        return false;
    }
    // Only after a successful open is the access point handed to the base and the device list
    // cleared.
    SetAccessPoint(FAP);
    if (FTargets->Devices) FTargets->Devices->Clear();
    FView->SetTrafficCapture(true, std::to_string(FOptions->RemoutePort()));
    FView->SetStatusText(1, FOptions->Host());
    FView->SetStatusText(3, std::to_string(FOptions->RemoutePort()));
    // Port 0 in the options lets the system choose; show the one it chose.
    const uint16_t local = FServer->Active() ? FServer->BoundPort() : FServer->DefaultPort();
    FView->SetStatusText(5, std::to_string(local));
    FView->SetStatusText(6, UdpPortLanguage().Current().Connected);
    return true;
}

// Capture stops before the close. The line state and the State panel are reset, but the host and
// port panels keep their last values.
void TUdpPortConnection::Disconnect()
{
    FView->SetTrafficCapture(false, std::to_string(FOptions->RemoutePort()));
    FAP->Close();
    FLineDown = false;
    FLossCause.clear();
    FView->SetStatusText(6, "");
}

bool TUdpPortConnection::IsConnected() { return FAP->Active(); }

void TUdpPortConnection::LineLost(const std::string& cause)
{
    // Ignored when the line is already down, which keeps the first cause, or when not connected.
    if (FLineDown || !FAP->Active()) return;
    FLineDown = true;
    FLossCause = cause;
    FView->SetStatusText(6, cause);
    if (OnLineChanged) OnLineChanged();
}

void TUdpPortConnection::LineBack()
{
    // Does nothing unless a loss was recorded, so OnLineChanged fires once per loss and once per
    // recovery.
    if (!FLineDown) return;
    FLineDown = false;
    FLossCause.clear();
    FView->SetStatusText(6, UdpPortLanguage().Current().Connected);
    if (OnLineChanged) OnLineChanged();
}

TUdpDiscovery& TUdpPortConnection::Scan()
{
    // Created on first use and kept, so StartText, StopText and the callbacks survive between
    // scans. FScan owns it, so it cannot outlive the this its callbacks capture.
    if (!FScan) {
        FScan = std::make_unique<TUdpDiscovery>(*FAP, *FTargets->Module, *FPump);
        FScan->OnScanStart = [this](TUdpDiscovery&) { ScanStarted(); };
        FScan->OnDeviceFound = [this](const TFoundDevice& found) { DeviceFound(found); };
    }
    return *FScan;
}

void TUdpPortConnection::FindDevices()
{
    // Prepare resets the protocol, range and label each time; ExecuteScan, when set, then runs the
    // window.
    Scan().Prepare();
    if (ExecuteScan) ExecuteScan(Scan());
}

void TUdpPortConnection::ScanStarted()
{
    // Each scan starts from an empty device list and an empty table.
    if (FTargets->Devices) FTargets->Devices->Clear();
    FView->ClearRows();
}

void TUdpPortConnection::DeviceFound(const TFoundDevice& found)
{
    const TDeviceRegisterRecord* record = nullptr;
    const TDeviceProps* props = AddFoundDevice(found, record);
    // AddFoundDevice may decline a device by returning null, and then no row is added; a null
    // record gives image 0.
    if (props == nullptr) return;
    FView->AddRow(record ? record->ImageIndex : 0, {ShortAddressText(found.Address), ProtocolName(found.Protocol),
                                                    props->Name, std::to_string(found.SerialNumber)});
}

}  // namespace zevo
