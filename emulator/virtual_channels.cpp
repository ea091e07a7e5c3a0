#include "emulator/virtual_channels.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>

#include "devices/comm_settings.h"
#include "emulator/virtual_device_manager.h"
#include "emulator/virtual_devices.h"

namespace zevo {

namespace {

uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }
float Single(uint32_t value) { return std::bit_cast<float>(value); }

// Every range of a virtual channel is described alike: item 1 = 1, limits 0..1.
void AddRanges(TRangeList& list, std::initializer_list<int16_t> codes)
{
    for (int16_t code : codes) list.Add(code, 1, 0.0f, 1.0f);
}

// Property 48: range index in bits 8..15, sub-index (0..3) in bits 0..7.
bool SelectRangeField(TRangeSelector& selector, const TRangeList& ranges, uint32_t value)
{
    const uint32_t subIndex = value & 0xFF;
    const uint32_t rangeIndex = (value >> 8) & 0xFF;
    if (rangeIndex >= static_cast<uint32_t>(ranges.Count()) || subIndex >= 4) return false;
    selector.SubIndex = static_cast<uint8_t>(subIndex);
    selector.RangeIndex = static_cast<uint8_t>(rangeIndex);
    return true;
}

// Property 1: a code the channel lists, given as a 16-bit signed number.
bool SelectRangeCode(int16_t& code, const TRangeList& ranges, uint32_t value)
{
    const auto v = static_cast<int32_t>(value);
    if (v < INT16_MIN || v > INT16_MAX || !ranges.ContainsCode(static_cast<int16_t>(v))) return false;
    code = static_cast<int16_t>(v);
    return true;
}

bool IsFlag(uint32_t value) { return value <= 1; }

// The cut-off frequencies an analog input's filter takes (property 3), in Hz.
constexpr float MinCutOffHz = 0.5f;
constexpr float MaxCutOffHz = 50.0f;

// Rate codes 1..20: 110 .. 921600 bit/s.
constexpr uint8_t MaxRateCode = 20;

}  // namespace

// ---------------------------------------------------------------------------------------------

TCustomVirtualChannel::TCustomVirtualChannel(TVirtualDevice* device, uint8_t objectNumber, TVirtualChannelKind kind)
    : FDevice(device), FObjectNumber(objectNumber), FKind(kind)
{
}

bool TCustomVirtualChannel::HandleRequest(TVirtualRequest&) { return false; }

void TCustomVirtualChannel::SetInput(float value)
{
    FInput = value;
    InputChanged();
    if (OnInputChanged) OnInputChanged(this);
}

float TCustomVirtualChannel::OutputAsFloat() const { return Single(Output()); }

// ---------------------------------------------------------------------------------------------

TVirtualSystemChannel::TVirtualSystemChannel(TVirtualDevice* device, uint32_t modelCode, uint32_t objectWord)
    : TCustomVirtualChannel(device, 0, TVirtualChannelKind::vkNone), FModelCode(modelCode), FObjectWord(objectWord)
{
    const TVirtualDeviceManager* manager = device ? device->Manager() : nullptr;
    FTimeOrigin = static_cast<int64_t>(manager ? manager->StartTick() : Clock().TickMs());
}

TClock& TVirtualSystemChannel::Clock() const
{
    const TVirtualDeviceManager* manager = FDevice ? FDevice->Manager() : nullptr;
    return manager ? manager->Clock() : SystemClock();
}

bool TVirtualSystemChannel::TakeKey()
{
    const bool ok = FPendingKey == WriteEnableKey;
    FPendingKey = 0;
    return ok;
}

uint8_t TVirtualSystemChannel::Protocol() const
{
    if (FComm.Protocol) return *FComm.Protocol;
    const TVirtualDeviceManager* manager = FDevice ? FDevice->Manager() : nullptr;
    return manager ? manager->Protocol : 0;
}

uint32_t TVirtualSystemChannel::BaudRate() const
{
    if (FComm.RateCode) return RateOfCode(*FComm.RateCode);
    const TVirtualDeviceManager* manager = FDevice ? FDevice->Manager() : nullptr;
    return manager ? manager->LineBaud() : 9600;
}

uint32_t TVirtualSystemChannel::CommWord() const
{
    const TVirtualDeviceManager* manager = FDevice ? FDevice->Manager() : nullptr;
    // A line at a rate no code names reports the field as 0xFF.
    uint8_t rateCode = FComm.RateCode.value_or(0);
    if (!FComm.RateCode)
        for (uint8_t code = 1; code <= MaxRateCode; ++code)
            if (RateOfCode(code) == BaudRate()) rateCode = code;
    const uint8_t parity = FComm.Parity.value_or(manager ? manager->LineParity : 0);
    const uint8_t stopBits = FComm.StopBits.value_or(manager ? manager->LineStopBits : 0);
    return FComm.Address | static_cast<uint32_t>(static_cast<uint8_t>(rateCode - 1)) << 8 |
           static_cast<uint32_t>(Protocol()) << 16 | static_cast<uint32_t>(parity & 0x0F) << 24 |
           static_cast<uint32_t>(stopBits & 0x0F) << 28;
}

bool TVirtualSystemChannel::WriteCommWord(uint32_t value)
{
    const auto address = static_cast<uint8_t>(value);
    const auto rateField = static_cast<uint8_t>(value >> 8);
    const auto protocol = static_cast<uint8_t>(value >> 16);
    const auto parity = static_cast<uint8_t>(value >> 24 & 0x0F);
    const auto stopBits = static_cast<uint8_t>(value >> 28);
    // Address 0 is nobody's on a Modbus line; the emulator speaks Tarkal and Modbus RTU only, and a
    // module set to a protocol it cannot answer would be lost to the master. A UART sends one and a
    // half stop bits only with 5-bit characters, never with the module's 8-bit ones (stop code 1).
    if (address == 0 || rateField >= MaxRateCode || protocol > 1 || parity > 4 || (stopBits != 0 && stopBits != 2))
        return false;
    FComm.Address = address;
    FComm.RateCode = static_cast<uint8_t>(rateField + 1);
    FComm.Protocol = protocol;
    FComm.Parity = parity;
    FComm.StopBits = stopBits;
    return true;
}

uint32_t TVirtualSystemChannel::MachineTime() const
{
    const int64_t ms = static_cast<int64_t>(Clock().TickMs()) - FTimeOrigin;
    return static_cast<uint32_t>(ms / 1000);
}

bool TVirtualSystemChannel::HandleRequest(TVirtualRequest& request)
{
    // The answer leaves from the address the request reached, also when it moves the device.
    request.Address = FComm.Address;
    uint32_t& v = request.Value;
    if (request.Operation == 0) {
        switch (request.PropertyNumber) {
            case 0: v = FModelCode; return true;
            case 1: v = FSerialNumber; return true;
            case 2: v = FObjectWord; return true;
            case 3: v = CommWord(); return true;
            case 100: v = FirmwareVersion; return true;
            case 101: v = FComm.ResponseTimeoutIndex; return true;
            case 102: v = MachineTime(); return true;
            case 160: v = FComm.ByteOrder; return true;
            default: return false;
        }
    }
    switch (request.PropertyNumber) {
        case 1:
            if (!TakeKey()) return false;
            FSerialNumber = v;
            return true;
        case 2:
            if (!TakeKey()) return false;
            FObjectWord = v;
            return true;
        case 3: return WriteCommWord(v);
        case 5:
            if (OnSave) OnSave();
            return true;
        case 6:
            if (OnRestore) OnRestore();
            return true;
        case 15:
            FPendingKey = v;
            return true;
        case 101:
            if (v > MaxResponseTimeoutIndex) return false;
            FComm.ResponseTimeoutIndex = static_cast<uint8_t>(v);
            return true;
        case 102:
            FTimeOrigin = static_cast<int64_t>(Clock().TickMs()) - static_cast<int64_t>(v) * 1000;
            return true;
        case 160:
            // 0..7; 8 means "no choice" and is what a module without the setting reports.
            if (v > 7) return false;
            FComm.ByteOrder = static_cast<uint8_t>(v);
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------

TCustomVirtualChannelAI::TCustomVirtualChannelAI(TVirtualDevice* device, uint8_t objectNumber)
    : TCustomVirtualChannel(device, objectNumber, TVirtualChannelKind::vkAnalogInput), FRandom(objectNumber + 1u)
{
    AddRanges(FRanges, {0, 6, 9, 48, 51, 55});
    SetOutput(Bits(0.0f));
}

void TCustomVirtualChannelAI::SaveSettings() { FStored = FSettings; }
void TCustomVirtualChannelAI::RestoreSettings() { FSettings = FStored; }

void TCustomVirtualChannelAI::InputChanged()
{
    const float x = FInput;
    const float y = FSettings.PolynomialEnabled ? FSettings.A0 + FSettings.A1 * x + FSettings.A2 * x * x : x;
    SetOutput(Bits(FFilter.Next(y)));
}

bool TCustomVirtualChannelAI::HandleRequest(TVirtualRequest& request)
{
    uint32_t& v = request.Value;
    if (request.Operation == 0) {
        switch (request.PropertyNumber) {
            case 0: v = Output(); return true;
            case 1: v = static_cast<uint32_t>(static_cast<int32_t>(FSettings.RangeCode)); return true;
            case 2: v = FEnabled; return true;
            case 3: {
                // A transparent filter passes the whole band up to 85 Hz; the module reports the
                // top of the range it can be set to, so that what it reports can be written back.
                const double cutOff = (1.0 - FFilter.Alfa()) * (SampleRate / 2.0);
                v = Bits(static_cast<float>(std::min(cutOff, static_cast<double>(MaxCutOffHz))));
                return true;
            }
            case 4: v = FSettings.PolynomialEnabled; return true;
            case 5: v = FFilter.TimeResponse(); return true;
            case 14: v = static_cast<uint32_t>(FRanges.Count()); return true;
            case 16: v = 1; return true;
            case 37: v = Bits(FSettings.A0); return true;
            case 38: v = Bits(FSettings.A1); return true;
            case 39: v = Bits(FSettings.A2); return true;
            case 40: v = Bits(FSettings.Setting40); return true;
            case 41: v = Bits(FSettings.Setting41); return true;
            case 49: {
                const TRangeRec* range = FRanges.Items(FSelector.RangeIndex);
                if (range == nullptr) return false;
                switch (FSelector.SubIndex) {
                    case 0: v = static_cast<uint32_t>(static_cast<int32_t>(range->RangeCode)); break;
                    case 1: v = range->Item1; break;
                    case 2: v = Bits(range->LowerLimit); break;
                    default: v = Bits(range->UpperLimit); break;
                }
                return true;
            }
            case 50: {
                // The controller's own temperature: 25.00 .. 25.19.
                const auto r = static_cast<int>(FRandom() % 20);
                v = Bits(25.0f + static_cast<float>(r) / 100.0f);
                return true;
            }
            default: return false;
        }
    }
    switch (request.PropertyNumber) {
        case 1: return SelectRangeCode(FSettings.RangeCode, FRanges, v);
        case 2: FEnabled = v & 1; return true;
        case 3: {
            // Cut-off frequency in Hz against the Nyquist frequency of the 170 Hz sampling.
            const float f = Single(v);
            if (!(f >= MinCutOffHz && f <= MaxCutOffHz)) return false;
            FFilter.SetAlfa(1.0 - f / (SampleRate / 2.0));
            return true;
        }
        case 4: FSettings.PolynomialEnabled = v & 1; return true;
        case 5:
            if (v >= 255) return false;
            FFilter.SetTimeResponse(static_cast<uint8_t>(v));
            return true;
        case 14:
        case 15:
        case 16:
        case 49: return true;
        case 37: FSettings.A0 = Single(v); return true;
        case 38: FSettings.A1 = Single(v); return true;
        case 39: FSettings.A2 = Single(v); return true;
        case 40: FSettings.Setting40 = Single(v); return true;
        case 41: FSettings.Setting41 = Single(v); return true;
        case 48: return SelectRangeField(FSelector, FRanges, v);
        default: return false;
    }
}

TVirtualAIChannel::TVirtualAIChannel(TVirtualDevice* device, uint8_t objectNumber)
    : TCustomVirtualChannelAI(device, objectNumber)
{
}

TVirtualAI8Channel::TVirtualAI8Channel(TVirtualDevice* device, uint8_t objectNumber)
    : TCustomVirtualChannelAI(device, objectNumber)
{
}

// ---------------------------------------------------------------------------------------------

TCustomVirtualChannelAO::TCustomVirtualChannelAO(TVirtualDevice* device, uint8_t objectNumber)
    : TCustomVirtualChannel(device, objectNumber, TVirtualChannelKind::vkAnalogOutput)
{
    AddRanges(FRanges, {0, 6, 9, 149, 154, 157});
}

bool TCustomVirtualChannelAO::HandleRequest(TVirtualRequest& request)
{
    uint32_t& v = request.Value;
    if (request.Operation == 0) {
        switch (request.PropertyNumber) {
            case 0: v = Output(); return true;
            case 1: v = static_cast<uint32_t>(static_cast<int32_t>(FRangeCode)); return true;
            case 2: v = FEnabled; return true;
            case 14: v = static_cast<uint32_t>(FRanges.Count()); return true;
            case 16: v = FProperty16; return true;
            case 49: {
                const TRangeRec* range = FRanges.Items(FSelector.RangeIndex);
                if (range == nullptr) return false;
                switch (FSelector.SubIndex) {
                    case 0: v = static_cast<uint32_t>(static_cast<int32_t>(range->RangeCode)); break;
                    case 1: v = 0; break;
                    case 2: v = Bits(range->LowerLimit); break;
                    default: v = Bits(range->UpperLimit); break;
                }
                return true;
            }
            default: return false;
        }
    }
    switch (request.PropertyNumber) {
        case 0: SetOutput(v); return true;
        case 1: return SelectRangeCode(FRangeCode, FRanges, v);
        case 2: FEnabled = v & 1; return true;
        case 14:
        case 15:
        case 16:
        case 49: return true;
        case 48: return SelectRangeField(FSelector, FRanges, v);
        default: return false;
    }
}

// ---------------------------------------------------------------------------------------------

TVirtualDIChannel::TVirtualDIChannel(TVirtualDevice* device, uint8_t objectNumber)
    : TCustomVirtualChannel(device, objectNumber, TVirtualChannelKind::vkDiscreteInput), FRandom(objectNumber + 7u)
{
    FSettings.HardwareChannel = objectNumber;
    FStored = FSettings;
}

void TVirtualDIChannel::InputChanged()
{
    // The contact's voltage: closed pulls the line low, an open line floats above the break level.
    if (FInput <= FSettings.TrueLevel)
        SetOutput(1);
    else if (FInput > FSettings.BreakLineLevel && FSettings.LineBreakDetection)
        SetOutput(2);
    else
        SetOutput(0);
}

bool TVirtualDIChannel::HandleRequest(TVirtualRequest& request)
{
    uint32_t& v = request.Value;
    TSettings& s = FSettings;
    if (request.Operation == 0) {
        switch (request.PropertyNumber) {
            case 0: v = Output(); return true;
            case 2: v = Bits(s.BreakLineLevel); return true;
            case 3: v = Bits(s.TrueLevel); return true;
            // The divisor of the input's voltage divider: a factory constant.
            case 5: v = Bits(1.0f); return true;
            case 6: {
                // The controller's own temperature: 25.00 .. 25.19, as the analog inputs report it.
                const auto r = static_cast<int>(FRandom() % 20);
                v = Bits(25.0f + static_cast<float>(r) / 100.0f);
                return true;
            }
            case 8: v = s.LineBreakDetection; return true;
            case 9: v = s.HardwareRange; return true;
            case 10: v = s.TimeResponse; return true;
            case 11: v = s.Threshold; return true;
            case 12: v = s.HardwareChannel; return true;
            default: return false;
        }
    }
    // The key is spent by whatever write comes next.
    const bool keyed = FPendingKey == WriteEnableKey;
    FPendingKey = 0;
    switch (request.PropertyNumber) {
        case 2:
        case 3: {
            const float level = Single(v);
            if (!std::isfinite(level)) return false;
            (request.PropertyNumber == 2 ? s.BreakLineLevel : s.TrueLevel) = level;
            return true;
        }
        case 7:
            FPendingKey = v;
            return true;
        case 8:
            if (!IsFlag(v)) return false;
            s.LineBreakDetection = v == 1;
            return true;
        case 9:
            if (!keyed || v > MaxHardwareRange) return false;
            s.HardwareRange = v;
            return true;
        case 10:
            if (v > 5000) return false;
            s.TimeResponse = static_cast<uint16_t>(v);
            return true;
        case 11: s.Threshold = v; return true;
        case 12:
            if (v > 255) return false;
            s.HardwareChannel = v;
            return true;
        default: return false;
    }
}

// ---------------------------------------------------------------------------------------------

TDOSequenceThread::TDOSequenceThread(TVirtualDOChannel* channel)
    : FChannel(channel),
      FInitialState(channel->FInitialState),
      FStepCount(channel->FStepCount),
      FSteps(channel->FSteps),
      FThread([this] { Execute(); })
{
}

TDOSequenceThread::~TDOSequenceThread() { Stop(); }

void TDOSequenceThread::Stop()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStopRequested = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
}

void TDOSequenceThread::Execute()
{
    using namespace std::chrono;
    uint32_t state = FInitialState;
    FChannel->SetOutput(state);
    // Each step ends entry x 100 ms after the previous one was due, so the pattern does not drift
    // however late the thread is woken.
    auto due = steady_clock::now();
    std::unique_lock<std::mutex> lock(FLock);
    for (int i = 0; i < FStepCount; ++i) {
        due += milliseconds(100) * FSteps[i];
        if (FWake.wait_until(lock, due, [this] { return FStopRequested; })) return;
        state = state == 0 ? 1 : 0;
        FChannel->SetOutput(state);
    }
}

// ---------------------------------------------------------------------------------------------

TVirtualDOChannel::TVirtualDOChannel(TVirtualDevice* device, uint8_t objectNumber)
    : TCustomVirtualChannel(device, objectNumber, TVirtualChannelKind::vkDiscreteOutput)
{
}

TVirtualDOChannel::~TVirtualDOChannel() { StopSequence(); }

void TVirtualDOChannel::StopSequence()
{
    if (FSequence) FSequence->Stop();
    FSequence.reset();
}

void TVirtualDOChannel::Switch(uint32_t state)
{
    StopSequence();
    FSequenceRunning = false;
    SetOutput(state);
}

void TVirtualDOChannel::SaveSettings()
{
    FStoredSecureSwitching = FSecureSwitching;
    FStoredInitialState = FInitialState;
    FStoredStepCount = FStepCount;
    FStoredStepIndex = FStepIndex;
    FStoredSteps = FSteps;
}

void TVirtualDOChannel::RestoreSettings()
{
    // A running sequence plays its own copy of the plan; restoring changes only the next one.
    FSecureSwitching = FStoredSecureSwitching;
    FInitialState = FStoredInitialState;
    FStepCount = FStoredStepCount;
    FStepIndex = FStoredStepIndex;
    FSteps = FStoredSteps;
}

bool TVirtualDOChannel::CheckSecure(uint32_t value, uint32_t& state)
{
    if (!FSecureSwitching) {
        state = value;
        return true;
    }
    const bool match = (value & 0xFFFFFF00u) == (FSecureCode & 0xFFFFFF00u);
    FSecureCode += SecureCodeStep;  // a wrong guess costs the code as well
    state = value & 0xFF;
    return match;
}

bool TVirtualDOChannel::HandleRequest(TVirtualRequest& request)
{
    uint32_t& v = request.Value;
    if (request.Operation == 1) return HandleWrite(request);
    if (request.Operation != 0) return false;
    switch (request.PropertyNumber) {
        case 0: v = Output(); return true;
        case 1: v = 0; return true;
        case 2:
            FSecureCode += SecureCodeStep;
            v = FSecureCode;
            return true;
        case 3: v = FSecureSwitching; return true;
        case 4: v = FSequenceRunning; return true;
        case 5: v = FInitialState; return true;
        case 6: v = FStepCount; return true;
        case 8: v = FSteps[FStepIndex]; return true;
        default: return false;
    }
}

bool TVirtualDOChannel::HandleWrite(TVirtualRequest& request)
{
    const uint32_t v = request.Value;
    switch (request.PropertyNumber) {
        case 0: {
            uint32_t state = 0;
            if (!CheckSecure(v, state) || !IsFlag(state)) return false;
            Switch(state);
            return true;
        }
        case 3:
            if (!IsFlag(v)) return false;
            if (FDevice)
                FDevice->SetSecureSwitching(v == 1);
            else
                FSecureSwitching = v == 1;
            return true;
        case 4: {
            uint32_t start = 0;
            if (!CheckSecure(v, start) || start != 0) return false;
            // One sequence at a time: the one still playing ends before the new one begins.
            StopSequence();
            FSequenceRunning = true;
            FSequence = std::make_unique<TDOSequenceThread>(this);
            return true;
        }
        case 5:
            if (FSequenceRunning || !IsFlag(v)) return false;
            FInitialState = static_cast<uint8_t>(v);
            return true;
        case 6:
            if (FSequenceRunning || v >= MaxSteps) return false;
            FStepCount = static_cast<uint8_t>(v);
            return true;
        case 7:
            if (v >= MaxSteps) return false;
            FStepIndex = static_cast<uint8_t>(v);
            return true;
        case 8:
            // A duration that does not fit the 16-bit table would be stored cut short.
            if (FSequenceRunning || v > 0xFFFF) return false;
            FSteps[FStepIndex] = static_cast<uint16_t>(v);
            return true;
        default: return false;
    }
}

// ---------------------------------------------------------------------------------------------

TVirtualDIOManager::TVirtualDIOManager(TVirtualDevice* device, uint8_t objectNumber, bool extended)
    : TCustomVirtualChannel(device, objectNumber, TVirtualChannelKind::vkDIOManager), FExtended(extended)
{
}

uint64_t TVirtualDIOManager::Word(TVirtualChannelKind kind, int first, int count, int bitsPerChannel) const
{
    uint64_t word = 0;
    int index = 0;
    const uint32_t mask = (1u << bitsPerChannel) - 1;
    for (int i = 0; FDevice && i < FDevice->ChannelCount(); ++i) {
        const TCustomVirtualChannel* channel = FDevice->Channels(i);
        if (channel->Kind() != kind) continue;
        if (index >= first && index < first + count) {
            // A basic manager shows an input as closed or not; the extended one its whole state.
            uint32_t state = channel->Output();
            if (bitsPerChannel == 1) state = kind == TVirtualChannelKind::vkDiscreteInput ? state == 1 : state != 0;
            word |= static_cast<uint64_t>(state & mask) << ((index - first) * bitsPerChannel);
        }
        ++index;
    }
    return word;
}

void TVirtualDIOManager::SwitchOutputs(int first, int count, uint32_t bits)
{
    int index = 0;
    for (int i = 0; FDevice && i < FDevice->ChannelCount(); ++i) {
        TCustomVirtualChannel* channel = FDevice->Channels(i);
        if (channel->Kind() != TVirtualChannelKind::vkDiscreteOutput) continue;
        if (index >= first && index < first + count)
            static_cast<TVirtualDOChannel*>(channel)->Switch(bits >> (index - first) & 1u);
        ++index;
    }
}

bool TVirtualDIOManager::HandleRequest(TVirtualRequest& request)
{
    using K = TVirtualChannelKind;
    uint32_t& v = request.Value;
    const uint16_t p = request.PropertyNumber;
    // Outputs forced on in the safe state: none on an emulated module.
    constexpr uint32_t safeStateMask = 0;
    if (!FExtended) {
        if (request.Operation == 0) {
            switch (p) {
                case 0: v = static_cast<uint32_t>(Word(K::vkDiscreteInput, 0, 32, 1)); return true;
                case 1:
                case 4: v = static_cast<uint32_t>(Word(K::vkDiscreteOutput, 0, 32, 1)); return true;
                case 2: v = safeStateMask; return true;
                case 3: v = FSafeMode; return true;
                default: return false;
            }
        }
        switch (p) {
            case 1: SwitchOutputs(0, 32, v); return true;
            case 3:
                if (!IsFlag(v)) return false;
                FSafeMode = static_cast<uint8_t>(v);
                return true;
            default: return false;
        }
    }
    if (request.Operation == 0) {
        if (p <= 3) {
            v = static_cast<uint32_t>(Word(K::vkDiscreteInput, 16 * p, 16, 2));
            return true;
        }
        if (p <= 7) {
            v = static_cast<uint32_t>(Word(K::vkDiscreteOutput, 16 * (p - 4), 16, 1));
            return true;
        }
        if (p == 8) {
            v = safeStateMask;
            return true;
        }
        if (p == 9) {
            v = FSafeMode;
            return true;
        }
        return false;
    }
    if (p >= 4 && p <= 7) {
        if (v > 0xFFFF) return false;
        SwitchOutputs(16 * (p - 4), 16, v);
        return true;
    }
    if (p == 9) {
        if (!IsFlag(v)) return false;
        FSafeMode = static_cast<uint8_t>(v);
        return true;
    }
    return false;
}

}  // namespace zevo
