#include "registry/bus_scan.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "devices/comm_settings.h"
#include "localization/find_unit_language.h"
#include "localization/main_unit_language.h"
#include "options/admin_options.h"

namespace zevo {

const char* const ComPortConnectionErrorText = "COM port connection error";

namespace {

constexpr uint8_t FirstRateCode = 4;      // 1200 bit/s, entry 0 of the rate set
constexpr uint8_t LastNamedRateCode = 13; // 115200 bit/s
// Rate codes 4..15 (1200 ... 230400 bit/s): what the speed method tries.
constexpr uint32_t SpeedMethodMask = 4095;

// An address edit's text: decimal, or hex after "0x"; blanks around it are allowed.
std::optional<long> ParseEditInteger(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    long value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

// ---------------------------------------------------------------- rate set

TRateSet::TRateSet()
{
    for (int i = 0; i < Count; ++i) Codes[i] = static_cast<uint8_t>(i + FirstRateCode);
}

int TRateSet::EnabledCount() const
{
    int n = 0;
    for (const bool on : Enabled) n += on ? 1 : 0;
    return n;
}

uint8_t TRateSet::CodeAt(int n) const
{
    if (n < 0) return FallbackCode;
    for (int i = 0; i < Count; ++i)
        if (Enabled[i] && n-- == 0) return Codes[i];
    return FallbackCode;
}

std::string TRateSet::NameOf(uint8_t code)
{
    if (code < FirstRateCode || code > LastNamedRateCode) return {};
    return "br" + std::to_string(RateOfCode(code));
}

void TRateSet::SetMask(uint32_t mask)
{
    mask &= 0xFFFFF;
    for (int i = 0; i < Count; ++i) Enabled[i] = ((mask >> i) & 1u) != 0;
}

// ---------------------------------------------------------------- address range

std::optional<TAddressRange> ParseAddressRange(const std::string& start, const std::string& stop, uint8_t protocol)
{
    const std::optional<long> first = ParseEditInteger(start);
    const std::optional<long> last = ParseEditInteger(stop);
    if (!first || !last || *last < *first) return std::nullopt;
    if (protocol <= 1 && *first == 0) return std::nullopt;
    // An address travels as one byte: anything outside would wrap onto other modules (or onto
    // address 0, which every Modbus module obeys).
    if (*first < 0 || *last > 255) return std::nullopt;
    return TAddressRange{static_cast<int>(*first), static_cast<int>(*last)};
}

std::string AddressRangeProblem(const std::string& start, const std::string& stop, uint8_t protocol,
                                std::string_view startName, std::string_view stopName)
{
    if (ParseAddressRange(start, stop, protocol)) return {};
    const long lowest = protocol <= 1 ? 1 : 0;
    const std::string allowed = "from " + std::to_string(lowest) + " to 255";
    auto bound = [&](std::string_view name, const std::string& text, const char* which) -> std::string {
        const std::optional<long> value = ParseEditInteger(text);
        if (!value) return std::string(name) + " '" + text + "' is not a number (decimal, or hex after 0x)";
        if (*value < lowest || *value > 255) {
            std::string why = std::string(name) + " " + text + ": the " + which + " address must be " + allowed;
            if (*value == 0) why += " (address 0 reaches every module at once)";
            return why;
        }
        return {};
    };
    if (std::string why = bound(startName, start, "first"); !why.empty()) return why;
    if (std::string why = bound(stopName, stop, "last"); !why.empty()) return why;
    return std::string(stopName) + " " + stop + " is below " + std::string(startName) + " " + start;
}

// ---------------------------------------------------------------- scan

TBusScan::TBusScan(TPowerRsBus& bus, TComPortAccessPoint& ap, TTarkalModule& module, TEventPump& pump)
    : FBus(&bus), FAP(&ap), FModule(&module), FPump(&pump), FChannel(module.Clock())
{
    FChannel.Module = FModule;
    FChannel.ObjectNumber = 0;
    FChannel.DataType = TBrevisDataType::dtInteger;
    FChannel.ChannelDirection = TChannelDirection::cdInput;
}

void TBusScan::Prepare()
{
    SetProtocol(1);
    SetMethod(TScanMethod::smByAddresses);
    // The speeds the user ticked stay ticked; the line's own rate, ticked by the last scan because
    // none was, is not kept: the line may run at another rate by now.
    if (FAutoCheckedTag >= 0) CheckRate(FAutoCheckedTag, false);
    FAutoCheckedTag = -1;
    StartText = "1";
    StopText = "255";
    FFoundAny = false;
    ShowAddress(0);
}

bool TBusScan::SetProtocol(uint8_t code)
{
    if (code > 3) return false;
    FProtocol = code;
    FModule->TransferProtocol = static_cast<TTransferProtocol>(code);
    if (code >= 2) FMethod = TScanMethod::smByAddresses;
    return true;
}

bool TBusScan::SetMethod(TScanMethod method)
{
    if (!MethodEnabled() && method != TScanMethod::smByAddresses) return false;
    FMethod = method;
    return true;
}

void TBusScan::SetParity(uint8_t parity)
{
    if (parity <= 4) FBus->SetParity(static_cast<TParity>(parity));
}

uint8_t TBusScan::Parity() const { return static_cast<uint8_t>(FBus->Parity()); }

void TBusScan::CheckRate(int tag, bool checked)
{
    if (tag < 0 || tag >= RateBoxCount) return;
    if (checked)
        FCheckedRates |= 1u << tag;
    else
        FCheckedRates &= ~(1u << tag);
}

bool TBusScan::RateChecked(int tag) const { return tag >= 0 && tag < RateBoxCount && ((FCheckedRates >> tag) & 1u); }

namespace {

std::string HexAddress(int address)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    text += digits[(address >> 4) & 0xF];
    text += digits[address & 0xF];
    return text;
}

}  // namespace

std::string ScanSummaryLine(const TScanReport& report)
{
    if (!report.Ran) return {};
    const TMainUnitTexts& t = MainUnitLanguage().Current();
    std::string line;
    if (report.Found.empty()) {
        line = t.ScanNothingFound;
    } else {
        line = t.ScanFound + " " + std::to_string(report.Found.size()) + ":";
        for (size_t i = 0; i < report.Found.size(); ++i) line += (i ? ", " : " ") + HexAddress(report.Found[i]);
    }
    line += "; " + t.ScanAsked + " ";
    if (report.Method == TScanMethod::smByAddresses) {
        if (report.Last >= report.First)
            line += HexAddress(report.First) + (report.Last > report.First ? ".." + HexAddress(report.Last) : "") + ", ";
    } else {
        line += HexAddress(0) + ", ";
    }
    std::string rates;
    for (uint8_t code : report.RateCodes) rates += (rates.empty() ? "" : ", ") + std::to_string(RateOfCode(code));
    if (!rates.empty()) line += rates + " " + t.BitsPerSecond + ", ";
    static const char* const protocols[] = {"Tarkal", "Modbus RTU", "AdLink", "AdLink CS"};
    line += report.Protocol < std::size(protocols) ? protocols[report.Protocol] : "?";
    if (!report.Complete && report.Method == TScanMethod::smByAddresses && report.Last >= report.First)
        line += "; " + t.ScanStoppedAfter + " " + HexAddress(report.Last);
    return line;
}

std::string ScanHint(const TScanReport& report) { return report.Ran ? MainUnitLanguage().Current().ScanMissedHint : std::string(); }

bool TBusScan::Start(bool firstOnly)
{
    // The buttons are disabled while scanning; an event handled between attempts must not nest a scan.
    if (FScanActive) return false;
    FFoundAny = false;
    const std::optional<TAddressRange> range = ParseAddressRange(StartText, StopText, FProtocol);
    if (!range) {
        Message(find_unitLanguage().Current().AddressRangeError);
        return false;
    }
    FScanActive = true;
    FStopAfterFirst = firstOnly;
    FReport = TScanReport{};
    FReport.Ran = true;
    FReport.Method = FMethod;
    FReport.Protocol = FProtocol;
    FReport.First = range->First;
    FReport.Last = range->First - 1;
    if (OnStateChange) OnStateChange(true);
    FModule->AP = FAP;
    FModule->TransferProtocol = static_cast<TTransferProtocol>(FProtocol);
    if (OnScanStart) OnScanStart(*this);
    if (FMethod == TScanMethod::smByAddresses) {
        ScanAddresses(*range);
        FReport.Complete = FScanActive && FReport.Last == range->Last;
    } else {
        ScanSpeeds();
        FReport.Complete = FScanActive;
    }
    FScanActive = false;
    if (OnScanEnd) OnScanEnd(FReport);
    if (OnStateChange) OnStateChange(false);
    return true;
}

void TBusScan::ScanAddresses(const TAddressRange& range)
{
    uint32_t enabledBoxes = (1u << EnabledRateBoxes) - 1;
    uint32_t mask = FCheckedRates & enabledBoxes;
    if (mask == 0) {
        // Nothing checked: the line's own rate, or 9600 bit/s when the line runs at a rate that has
        // no box (above 115200 bit/s, or below 1200 bit/s, which no scan could try).
        uint8_t code = CurrentRateCode();
        if (code < FirstRateCode || code > LastNamedRateCode) {
            if (!SwitchRate(RateOfCode(TRateSet::FallbackCode))) return;
            code = TRateSet::FallbackCode;
        }
        CheckRate(code - FirstRateCode, true);
        FAutoCheckedTag = code - FirstRateCode;
        mask = FCheckedRates & enabledBoxes;
    }
    FRates.SetMask(mask);
    for (int n = 0; n < FRates.EnabledCount(); ++n) FReport.RateCodes.push_back(FRates.CodeAt(n));

    for (int a = range.First; a <= range.Last && FScanActive; ++a) {
        const auto address = static_cast<uint8_t>(a);
        ShowAddress(address);
        int asked = 0;
        for (int n = 0; n < FRates.EnabledCount(); ++n) {
            const uint8_t rate = FRates.CodeAt(n);
            ShowRate(rate);
            if (!FScanActive) break;
            ++asked;
            TFoundDevice found;
            if (Identify(address, rate, FProtocol, found)) {
                FReport.Found.push_back(found.Address);
                if (OnDeviceFound) OnDeviceFound(found);
                if (FStopAfterFirst) {
                    FScanActive = false;
                    FFoundAny = true;
                    break;
                }
            }
            if (FBus->PortLost()) {
                // Going on would report every address left as silent, which nobody could know.
                FScanActive = false;
                const std::string from = ScanAddressText(address);
                const std::string to = ScanAddressText(static_cast<uint8_t>(range.Last));
                Message("line lost: " + FBus->LastError() + "; addresses not asked: " +
                        (from == to ? from : from + " to " + to));
                break;
            }
            Pause(AttemptPauseMs);
        }
        // An address counts as asked once every rate was tried on it.
        if (asked == FRates.EnabledCount()) FReport.Last = a;
    }
}

void TBusScan::ScanSpeeds()
{
    FRates.SetMask(SpeedMethodMask);
    FModule->Address = 0;
    ShowAddress(0);
    for (int n = 0; n < FRates.EnabledCount(); ++n) {
        const uint8_t rate = FRates.CodeAt(n);
        ShowRate(rate);
        if (!FScanActive) break;
        FReport.RateCodes.push_back(rate);
        // Every rate is asked at address 0, also after a module answered the probe of an earlier
        // rate but could not be identified at its own address.
        FModule->Address = 0;
        const int64_t settings = ProbeRate(rate);
        if (FBus->PortLost()) {
            FScanActive = false;
            std::string left;
            for (int m = n; m < FRates.EnabledCount(); ++m)
                left += (left.empty() ? "" : ", ") + std::to_string(RateOfCode(FRates.CodeAt(m)));
            Message("line lost: " + FBus->LastError() + "; rates not tried: " + left);
            break;
        }
        if (settings != -1) {
            TFoundDevice found;
            if (Identify(static_cast<uint8_t>(settings & 0xFF), rate, FProtocol, found)) {
                FReport.Found.push_back(found.Address);
                if (OnDeviceFound) OnDeviceFound(found);
                FFoundAny = true;
                break;
            }
        }
        FPump->ProcessMessages();
    }
}

int64_t TBusScan::ProbeRate(uint8_t rateCode)
{
    FModule->AP = FAP;
    const uint32_t before = FBus->BaudRateValue();
    int64_t result = -1;
    if (SwitchRate(RateOfCode(rateCode)) && FChannel.ReadProperty(3, TBrevisDataType::dtInteger))
        result = static_cast<int64_t>(static_cast<uint32_t>(FChannel.GetAsInteger()));
    if (FBus->BaudRateValue() != before) SwitchRate(before);
    return result;
}

bool TBusScan::Identify(uint8_t address, uint8_t rateCode, uint8_t protocol, TFoundDevice& found)
{
    FModule->Address = address;
    FModule->TransferProtocol = static_cast<TTransferProtocol>(protocol);
    FModule->AP = FAP;
    const uint32_t remembered = FBus->BaudRateValue();
    bool ok = false;
    if (SwitchRate(RateOfCode(rateCode)) && protocol <= 3) {
        const bool modelRead = FChannel.ReadProperty(0, TBrevisDataType::dtInteger);
        const uint32_t modelWord = modelRead ? static_cast<uint32_t>(FChannel.GetAsInteger()) : 0xFFFF;
        if (modelRead && !ModelName(static_cast<uint16_t>(modelWord)).empty()) {
            found = TFoundDevice{};
            found.Address = address;
            found.RateCode = rateCode;
            found.Parity = static_cast<uint8_t>(FBus->Parity());
            found.Protocol = protocol;
            found.ModelWord = modelWord;
            ok = FChannel.ReadProperty(1, TBrevisDataType::dtInteger);
            if (ok) found.SerialNumber = FChannel.GetAsInteger();
            ok = ok && FChannel.ReadProperty(2, TBrevisDataType::dtInteger);
            if (ok) found.ObjectWord = static_cast<uint32_t>(FChannel.GetAsInteger());
            ok = ok && FChannel.ReadProperty(3, TBrevisDataType::dtInteger);
            if (ok) {
                const uint32_t stop = static_cast<uint32_t>(FChannel.GetAsInteger()) >> 28;
                found.StopBits = stop <= 2 ? static_cast<uint8_t>(stop) : 0;
                found.ResponseTimeout = 0;
                found.ByteOrder = 0;
            }
        }
    }
    if (FBus->BaudRateValue() != remembered) SwitchRate(remembered);
    return ok;
}

uint8_t TBusScan::CurrentRateCode() const { return static_cast<uint8_t>(BaudRateFromValue(FBus->BaudRateValue())); }

bool TBusScan::SwitchRate(uint32_t bitsPerSecond)
{
    if (FBus->BaudRateValue() == bitsPerSecond) return true;
    FBus->ClosePort();
    const TBaudRate rate = BaudRateFromValue(bitsPerSecond);
    if (rate != TBaudRate::brCustom)
        FBus->SetBaudRate(rate);
    else
        FBus->SetBaudRateValue(bitsPerSecond);
    if (FBus->OpenPort()) return true;
    // Without its port the scan would only report every address as silent.
    const bool wasActive = FScanActive;
    FScanActive = false;
    if (wasActive) {
        const std::string cause = FBus->LastError();
        Message(cause.empty() ? std::string(ComPortConnectionErrorText)
                              : std::string(ComPortConnectionErrorText) + ": " + cause);
    }
    return false;
}

void TBusScan::Pause(uint32_t ms)
{
    // A 20 ms sleep per address would freeze the window 255 times over: the pause serves it. It is
    // quiet time on the line after the attempt, so it counts from when the attempt ended there (a
    // silent module's time-out deadline); an attempt on another clock gets the whole pause.
    TClock& clock = FModule->Clock();
    const uint64_t ended = &clock == &FBus->Clock() ? FBus->AttemptEndUs() : clock.TickUs();
    PumpPauseAfter(*FPump, clock, ended, ms);
}

void TBusScan::ShowAddress(uint8_t address)
{
    if (OnAddressText) OnAddressText(ScanAddressText(address));
}

void TBusScan::ShowRate(uint8_t code)
{
    if (OnRateText) OnRateText(TRateSet::NameOf(code));
}

void TBusScan::Message(const std::string& text)
{
    if (OnMessage) OnMessage(text);
}

// ---------------------------------------------------------------- serial connection

TComPortConnection::TComPortConnection(TConnectionView& view, TConnectionTargets& targets,
                                       TComPortAPOptions& options, TPowerRsBus& bus, TComPortAccessPoint& ap,
                                       TEventPump& pump)
    : TCustomConnectionConfig(view, targets), FOptions(&options), FBus(&bus), FAP(&ap), FPump(&pump)
{
}

TComPortConnection::~TComPortConnection() = default;

void TComPortConnection::Activate()
{
    TCustomConnectionConfig::Activate();
    ShowColumns({{"Address", 100}, {"Baud rate", 150}, {"Protocol", 140}, {"Device type", 10}, {"Serial number", 120}});
    using enum TPanelAlignment;
    FView->SetStatusPanels({{40, paLeft, "Port"},
                            {70, paCenter, ""},
                            {100, paLeft, "Baud rate"},
                            {90, paCenter, ""},
                            {70, paLeft, "State"},
                            {100, paCenter, ""},
                            {150, paLeft, ""}});
    ArrangeColumns();
    UpdateLanguage();
}

void TComPortConnection::ArrangeColumns() { StretchColumn(3); }

void TComPortConnection::UpdateLanguage()
{
    const TMainUnitLanguage& t = MainUnitLanguage().Current();
    if (FColumns.size() == 5) {
        FColumns[0].Caption = t.Address;
        FColumns[1].Caption = t.BaudRate;
        FColumns[2].Caption = t.Protocol;
        FColumns[3].Caption = t.DeviceType;
        FColumns[4].Caption = t.SerialNumber;
        FView->SetColumns(FColumns);
        ArrangeColumns();
    }
    FView->SetStatusText(0, t.Port);
    FView->SetStatusText(2, t.BaudRate);
    FView->SetStatusText(4, t.State);
    // The line the next Connect opens, and whether it is open, are visible before connecting too.
    if (!IsConnected()) ShowSettings();
    ShowState();
}

void TComPortConnection::ShowState()
{
    const TMainUnitLanguage& t = MainUnitLanguage().Current();
    if (AwaitingLine())
        FView->SetStatusText(5, t.WaitingForPort);
    else if (FLineDown)
        FView->SetStatusText(5, t.PortLost);
    else
        FView->SetStatusText(5, IsConnected() ? t.Connected : t.Disconnected);
    // The State panel says that the port is lost; beside it, which one and why.
    if (FLineDown) FView->SetStatusText(6, LossText(FLossCause, false));
}

void TComPortConnection::ShowSettings()
{
    FView->SetStatusText(1, PortText());
    FView->SetStatusText(3, "br" + std::to_string(RateOfCode(static_cast<uint8_t>(FOptions->RateID() + 1))));
}

std::string TComPortConnection::PortText() const
{
    return PortName.empty() ? "COM" + std::to_string(FOptions->Port() + 1) : PortName;
}

bool TComPortConnection::OpenLine()
{
    const int number = FOptions->Port() + 1;
    if (!PortName.empty())
        FBus->SetPortName(PortName);
    else if (number >= 1 && number <= TPowerRsBus::MaxPortNumber)
        FBus->SetPort(number);
    else
        FBus->SetPortName("COM" + std::to_string(number));
    FBus->SetBaudRate(static_cast<TBaudRate>(FOptions->RateID() + 1));
    if (FOptions->ParityID() >= 0 && FOptions->ParityID() <= 4) FBus->SetParity(static_cast<TParity>(FOptions->ParityID()));
    if (FOptions->StopBitsID() >= 0 && FOptions->StopBitsID() <= 2)
        FBus->SetStopBits(static_cast<TStopBits>(FOptions->StopBitsID()));
    FBus->SetInputTimeout(static_cast<uint32_t>(FOptions->Timeout()));
    FBus->SetHwFlow(FOptions->RTSMode() == 2 ? THwFlowControl::hfRTSTOGGLE : THwFlowControl::hfNONERTSON);
    if (!FBus->OpenPort()) return false;
    if (FOptions->RTSMode() == 0) FBus->SetRtsLine(0);
    if (FOptions->RTSMode() == 1) FBus->SetRtsLine(1);
    return true;
}

bool TComPortConnection::Connect()
{
    if (FBus->PortOpened()) return true;
    // A new connection ends whatever became of the last one.
    if (FRecovery) FRecovery->Stop();
    FLineDown = false;
    FLossCause.clear();
    FView->SetStatusText(6, "");
    if (!OpenLine()) {
        // Which port, and why: no such port, permission denied (dialout), port busy.
        std::string message = MainUnitLanguage().Current().ComPortConnectionError + ": " + PortText();
        if (!FBus->LastError().empty()) message += "\n" + FBus->LastError();
        FView->ShowMessage(message);
        ShowSettings();
        FView->SetStatusText(5, MainUnitLanguage().Current().Disconnected);
        return false;
    }

    SetAccessPoint(FAP);
    if (FTargets->Devices) FTargets->Devices->Clear();
    FView->SetTrafficCapture(true, PortText());
    FView->SetStatusText(1, PortText());
    FView->SetStatusText(3, "br" + std::to_string(RateOfCode(static_cast<uint8_t>(FOptions->RateID() + 1))));
    FView->SetStatusText(5, MainUnitLanguage().Current().Connected);
    return true;
}

void TComPortConnection::Disconnect()
{
    const bool held = FBus->PortOpened() || AwaitingLine();
    if (FRecovery) FRecovery->Stop();
    if (held) FView->SetTrafficCapture(false, PortText());
    FBus->ClosePort();
    FLineDown = false;
    FLossCause.clear();
    FView->SetStatusText(5, MainUnitLanguage().Current().Disconnected);
    FView->SetStatusText(6, "");
}

bool TComPortConnection::IsConnected() { return FBus->PortOpened(); }

bool TComPortConnection::AwaitingLine() const { return FRecovery && FRecovery->Waiting(); }

void TComPortConnection::SetRecoveryTimers(TTimerService& timers) { FRecovery = std::make_unique<TLineRecovery>(timers); }

void TComPortConnection::LineLost(const std::string& cause)
{
    if (FLineDown || !FBus->PortOpened()) return;
    FLineDown = true;
    FLossCause = cause.empty() ? FBus->LastError() : cause;
    // The lost descriptor is let go at once: a USB adapter plugged in again gets its old name back
    // only when nobody holds the old one.
    FBus->ClosePort();
    if (FRecovery && FOptions->Reconnect()) {
        const std::string port = FBus->PortName();
        FRecovery->Wait(port, [this] { return OpenLine(); }, [this] { LineBack(); });
    } else {
        FView->SetTrafficCapture(false, PortText());
    }
    ShowState();
    if (OnLineChanged) OnLineChanged();
}

void TComPortConnection::LineBack()
{
    if (!FLineDown || !FBus->PortOpened()) return;
    FLineDown = false;
    FLossCause.clear();
    FView->SetStatusText(6, "");
    ShowState();
    if (OnLineChanged) OnLineChanged();
}

TBusScan& TComPortConnection::Scan()
{
    if (!FScan) {
        FScan = std::make_unique<TBusScan>(*FBus, *FAP, *FTargets->Module, *FPump);
        FScan->OnScanStart = [this](TBusScan&) { ScanStarted(); };
        FScan->OnDeviceFound = [this](const TFoundDevice& found) { DeviceFound(found); };
        FScan->OnScanEnd = [this](const TScanReport& report) { ScanEnded(report); };
    }
    return *FScan;
}

void TComPortConnection::FindDevices()
{
    Scan().Prepare();
    if (ExecuteScan) ExecuteScan(Scan());
}

void TComPortConnection::ScanStarted()
{
    if (FTargets->Devices) FTargets->Devices->Clear();
    FView->ClearRows();
}

void TComPortConnection::ScanEnded(const TScanReport& report) { FView->SetStatusText(6, ScanSummaryLine(report)); }

void TComPortConnection::DeviceFound(const TFoundDevice& found)
{
    const TDeviceRegisterRecord* record = nullptr;
    const TDeviceProps* props = AddFoundDevice(found, record);
    if (props == nullptr) return;
    FView->AddRow(record ? record->ImageIndex : 0,
                  {ScanAddressText(found.Address), "br" + std::to_string(RateOfCode(found.RateCode)),
                   ProtocolName(found.Protocol), props->Name, std::to_string(found.SerialNumber)});
}

}  // namespace zevo
