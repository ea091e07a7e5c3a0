#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event_pump.h"
#include "protocol/brevis_channel.h"
#include "protocol/tarkal_module.h"
#include "registry/connection_config.h"
#include "transport/com_port_access_point.h"
#include "transport/line_recovery.h"
#include "transport/power_rs_bus.h"

// Finding the modules on a serial RS-485 line: the rate set, the scan engine behind the
// "Device detection" window, and the serial connection variant that owns them.

namespace zevo {

class TComPortAPOptions;

// The rates a scan may try. Entry i is serial rate code i + 4: 1200 bit/s (code 4) up to
// 921600 bit/s (code 20).
class TRateSet {
public:
    static constexpr int Count = 17;
    // 9600 bit/s: what CodeAt gives outside the enabled entries.
    static constexpr uint8_t FallbackCode = 7;

    TRateSet();

    uint8_t Codes[Count];
    bool Enabled[Count] = {};

    int EnabledCount() const;
    // Code of the n-th enabled entry counting from 0; FallbackCode when n is negative or not
    // below EnabledCount().
    uint8_t CodeAt(int n) const;
    // "br1200" ... "br115200" for codes 4..13; empty for every other code.
    static std::string NameOf(uint8_t code);
    // Enabled[i] := bit i of the mask, i = 0..16.
    void SetMask(uint32_t mask);
};

enum class TScanMethod : uint8_t { smByAddresses, smBySpeeds };

struct TAddressRange {
    int First = 1;
    int Last = 255;
};

// The scan windows' check of their two address edits: both integers (decimal, or hex after
// "0x"), within 0..255, last not below first, and first not 0 for Tarkal and Modbus RTU
// (protocol codes 0 and 1), where address 0 reaches every module at once.
std::optional<TAddressRange> ParseAddressRange(const std::string& start, const std::string& stop, uint8_t protocol);
// Why ParseAddressRange refuses two edits, in words that name the bound at fault (by the names the
// edits have where they were typed) and the range it may take; empty when it accepts them.
std::string AddressRangeProblem(const std::string& start, const std::string& stop, uint8_t protocol,
                                std::string_view startName, std::string_view stopName);

// What a scan covered, for its summary: which addresses were asked, at which rates, in which
// protocol, and whether it ran to its end.
struct TScanReport {
    bool Ran = false;
    TScanMethod Method = TScanMethod::smByAddresses;
    uint8_t Protocol = 0;
    // The address range asked in full at every rate (by addresses); Last < First when none was.
    int First = 0;
    int Last = -1;
    // The rate codes tried.
    std::vector<uint8_t> RateCodes;
    // The whole range at every rate, not stopped by the user, a lost port or the first find.
    bool Complete = false;
    // The addresses of the modules found, in finding order.
    std::vector<uint8_t> Found;
};

// The report in words, in the current language: a one-line summary ("2 found at 0x01, 0x03;
// asked 0x01..0xFF at 9600 bit/s, Tarkal") and the hint for what a scan may have missed.
std::string ScanSummaryLine(const TScanReport& report);
std::string ScanHint(const TScanReport& report);

// The scan of a serial line, by addresses (every address of a range at every chosen rate) or by
// speeds (one module alone on its line, asked at address 0 at each rate). Runs on the caller's
// thread; between attempts it lets the front end process its events, so a stop request (Stop())
// made from an event ends it. The settings are the scan window's controls.
class TBusScan {
public:
    // Rate boxes from 153600 bit/s up (tags 10..16) are shown disabled and never take part.
    static constexpr int RateBoxCount = TRateSet::Count;
    static constexpr int EnabledRateBoxes = 10;
    // Pause after each attempt of the address method.
    static constexpr uint32_t AttemptPauseMs = 20;

    // module is the protocol module the scan borrows (its address and protocol change); the
    // pump is the front end's; the pauses go by the module's clock.
    TBusScan(TPowerRsBus& bus, TComPortAccessPoint& ap, TTarkalModule& module, TEventPump& pump);
    TBusScan(const TBusScan&) = delete;
    TBusScan& operator=(const TBusScan&) = delete;

    // As the window opens: Modbus RTU, by addresses, the rate boxes the user ticked last (none at
    // the first opening), the parity the bus has, "1" to "255", current address "0x00 (0)".
    void Prepare();

    // 0 Tarkal, 1 Modbus RTU, 2 AdLink, 3 AdLink with checksum; another code is refused. AdLink
    // fixes the method to by addresses.
    bool SetProtocol(uint8_t code);
    uint8_t Protocol() const { return FProtocol; }
    // Refused (false) while the protocol is an AdLink one.
    bool SetMethod(TScanMethod method);
    TScanMethod Method() const { return FMethod; }
    bool MethodEnabled() const { return FProtocol < 2; }
    // "Search all devices" is offered only by addresses.
    bool StartAllEnabled() const { return FMethod == TScanMethod::smByAddresses; }
    // Sets the bus's parity at once (0 none ... 4 space); another value is ignored.
    void SetParity(uint8_t parity);
    uint8_t Parity() const;

    // The address edits, as texts.
    std::string StartText = "1";
    std::string StopText = "255";

    // Rate boxes by tag (0 = 1200 ... 16 = 921600 bit/s).
    void CheckRate(int tag, bool checked);
    bool RateChecked(int tag) const;
    static bool RateBoxEnabled(int tag) { return tag >= 0 && tag < EnabledRateBoxes; }
    const TRateSet& RateSet() const { return FRates; }

    // A start button: firstOnly is "Search first device". Runs the whole scan before returning.
    // False, with the message told and nothing else done, when the address range is refused.
    bool Start(bool firstOnly);
    // The "Stop" button: the scan ends after the attempt in progress.
    void Stop() { FScanActive = false; }
    bool ScanActive() const { return FScanActive; }
    // The scan ended because a module was found (the window then closes with OK).
    bool FoundAny() const { return FFoundAny; }
    bool StopAfterFirst() const { return FStopAfterFirst; }
    // What the last scan covered.
    const TScanReport& Report() const { return FReport; }

    // Asks address at rateCode for properties 0..3; true (and found filled) for a module whose
    // model word names a known model. The bus is back at its rate afterwards.
    bool Identify(uint8_t address, uint8_t rateCode, uint8_t protocol, TFoundDevice& found);
    // Property 3 as the module at the protocol module's current address answers it at rateCode
    // (0..0xFFFFFFFF), or -1 when nobody answers. The bus is back at its rate afterwards.
    int64_t ProbeRate(uint8_t rateCode);

    // Notifications; each may be left empty.
    std::function<void(TBusScan&)> OnScanStart;
    std::function<void(const TFoundDevice&)> OnDeviceFound;
    // The current-address and current-speed labels.
    std::function<void(const std::string&)> OnAddressText;
    std::function<void(const std::string&)> OnRateText;
    // A message box.
    std::function<void(const std::string&)> OnMessage;
    // Scanning began (controls disabled, "Stop") or ended (controls back, "Close").
    std::function<void(bool scanning)> OnStateChange;
    // A scan ended; Report() tells what it covered.
    std::function<void(const TScanReport&)> OnScanEnd;

private:
    void ScanAddresses(const TAddressRange& range);
    void ScanSpeeds();
    // The bus's rate code now; 0 when its rate is not one of the codes.
    uint8_t CurrentRateCode() const;
    // Closes the port, sets the rate and opens it again, only when the rate really changes.
    // A port that does not open again ends the scan with a message.
    bool SwitchRate(uint32_t bitsPerSecond);
    void Pause(uint32_t ms);
    void ShowAddress(uint8_t address);
    void ShowRate(uint8_t code);
    void Message(const std::string& text);

    TPowerRsBus* FBus;
    TComPortAccessPoint* FAP;
    TTarkalModule* FModule;
    TEventPump* FPump;
    TTarkalChannel FChannel;
    TRateSet FRates;
    uint8_t FProtocol = 1;
    TScanMethod FMethod = TScanMethod::smByAddresses;
    uint32_t FCheckedRates = 0;
    // The box a scan ticked itself (nothing was ticked): the line's rate then; -1 for none.
    int FAutoCheckedTag = -1;
    bool FScanActive = false;
    bool FStopAfterFirst = false;
    bool FFoundAny = false;
    TScanReport FReport;
};

// The serial connection variant: opens the line from the serial options, shows its state in
// the status bar, and fills the found-device list and the device list from its scan.
class TComPortConnection final : public TCustomConnectionConfig {
public:
    TComPortConnection(TConnectionView& view, TConnectionTargets& targets, TComPortAPOptions& options,
                       TPowerRsBus& bus, TComPortAccessPoint& ap, TEventPump& pump);
    ~TComPortConnection() override;

    std::string GetTitle() const override { return "Com Port"; }
    void Activate() override;
    void ArrangeColumns() override;
    // Column captions, panel captions and the state text in the current language.
    void UpdateLanguage() override;
    bool Connect() override;
    void Disconnect() override;
    // Prepares the scan as its window opens and hands it to ExecuteScan.
    void FindDevices() override;
    bool IsConnected() override;
    // Closes the lost port and says so ("Port lost" and the cause); with the options' Reconnect and
    // timers given, looks for the port and opens it again when it returns ("Waiting for ...").
    void LineLost(const std::string& cause) override;
    bool LineDown() const override { return FLineDown; }
    bool AwaitingLine() const override;
    void LineBack() override;
    // The timers the wait for a lost port runs on; without them a lost line stays closed.
    void SetRecoveryTimers(TTimerService& timers);
    // The wait for a lost port, once there are timers for it.
    TLineRecovery* Recovery() { return FRecovery.get(); }
    // Why the line is down, as the port said it.
    const std::string& LossCause() const { return FLossCause; }

    // The scan, made on first use with its notifications bound to this variant.
    TBusScan& Scan();
    // Shows the scan window (the CLI: runs the scan) once FindDevices has prepared it.
    std::function<void(TBusScan&)> ExecuteScan;

    // A port named by path (or "COMn") that stands in for the options' COM number.
    std::string PortName;

private:
    void ScanStarted();
    void ScanEnded(const TScanReport& report);
    void DeviceFound(const TFoundDevice& found);
    std::string PortText() const;
    // The configured port and rate in their status panels.
    void ShowSettings();
    // The State panel and the one after it from the line's state.
    void ShowState();
    // Opens the port with the options' settings and sets RTS as they say; false (LastError set) on failure.
    bool OpenLine();

    TComPortAPOptions* FOptions;
    TPowerRsBus* FBus;
    TComPortAccessPoint* FAP;
    TEventPump* FPump;
    std::unique_ptr<TBusScan> FScan;
    std::unique_ptr<TLineRecovery> FRecovery;
    bool FLineDown = false;
    std::string FLossCause;
};

// "COM port connection error"
extern const char* const ComPortConnectionErrorText;

}  // namespace zevo
