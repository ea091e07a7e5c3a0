#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "devices/range_catalogue.h"
#include "emulator/lp_filter.h"
#include "platform/clock.h"

namespace zevo {

class TVirtualDevice;

// One Tarkal request as the emulator parsed it. A channel reads the request from here and leaves its
// answer here (a read puts the value; a write leaves the value it accepted, which is echoed).
struct TVirtualRequest {
    uint8_t Address = 0;
    uint8_t Operation = 0;  // 0 read, anything else write
    uint8_t ObjectNumber = 0;
    uint16_t PropertyNumber = 0;
    uint32_t Value = 0;
    uint16_t Checksum = 0;
};

enum class TVirtualChannelKind : uint8_t {
    vkNone = 0, vkAnalogInput = 1, vkAnalogOutput = 2, vkDiscreteInput = 3, vkDiscreteOutput = 4, vkDIOManager = 5
};

// Base of every object of a virtual device. The output word is read and written whole: a discrete
// output's sequence thread writes it while the UI thread answers reads of it.
class TCustomVirtualChannel {
public:
    using TInputChanged = std::function<void(TCustomVirtualChannel* channel)>;

    TCustomVirtualChannel(TVirtualDevice* device, uint8_t objectNumber, TVirtualChannelKind kind);
    TCustomVirtualChannel(const TCustomVirtualChannel&) = delete;
    TCustomVirtualChannel& operator=(const TCustomVirtualChannel&) = delete;
    virtual ~TCustomVirtualChannel() = default;

    // Working settings to the stored copy and back (system properties 5 and 6).
    virtual void SaveSettings() {}
    virtual void RestoreSettings() {}
    // True when the channel answers; false means no answer at all.
    virtual bool HandleRequest(TVirtualRequest& request);

    // The simulated input from a virtual tool (signal generator, remote contact).
    void SetInput(float value);
    float Input() const { return FInput; }
    // IEEE single bits for analog channels, the state for discrete ones.
    uint32_t Output() const { return FOutput.load(); }
    float OutputAsFloat() const;

    TVirtualDevice* Device() const { return FDevice; }
    uint8_t ObjectNumber() const { return FObjectNumber; }
    TVirtualChannelKind Kind() const { return FKind; }

    TInputChanged OnInputChanged;

protected:
    // The channel's own reaction to a new input, before OnInputChanged.
    virtual void InputChanged() {}
    void SetOutput(uint32_t value) { FOutput.store(value); }

    TVirtualDevice* FDevice;
    uint8_t FObjectNumber;
    float FInput = 0.0f;
    std::atomic<uint32_t> FOutput{0};
    TVirtualChannelKind FKind;
};

// Object 0: identification, the guarded writes of serial number and object word, and the module's
// communication settings. Until a master writes them, rate, protocol, parity and stop bits are the
// line's (the manager's); a written setting is the device's own from then on and moves it, as a
// module listens at its new address, rate and protocol once it has answered the write.
class TVirtualSystemChannel final : public TCustomVirtualChannel {
public:
    // Written to property 15 right before each write of property 1 or 2.
    static constexpr uint32_t WriteEnableKey = 0x3C5E91A7;
    // Property 100: built 2023-05-17, revision 1.3 (bytes 0 and 1, bits 16-20; bits 24-31, 21-23).
    static constexpr uint32_t FirmwareVersion = 23u | 5u << 8 | 17u << 16 | 3u << 21 | 1u << 24;
    // Property 101 takes the indices the device window offers.
    static constexpr uint32_t MaxResponseTimeoutIndex = 50;

    // The settings a device keeps in its flash beside its channels'.
    struct TCommState {
        uint8_t Address = 0;
        std::optional<uint8_t> RateCode;  // 1 = 110 ... 7 = 9600 ... 20 = 921600 bit/s
        std::optional<uint8_t> Protocol;  // 0 Tarkal, 1 Modbus RTU
        std::optional<uint8_t> Parity;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
        std::optional<uint8_t> StopBits;  // 0 one, 1 one and a half, 2 two
        uint8_t ResponseTimeoutIndex = 0;
        uint8_t ByteOrder = 0;  // most significant byte first, as the emulator sends its values
        bool operator==(const TCommState&) const = default;
    };

    TVirtualSystemChannel(TVirtualDevice* device, uint32_t modelCode, uint32_t objectWord);

    bool HandleRequest(TVirtualRequest& request) override;
    void SaveSettings() override { FStored = FComm; }
    void RestoreSettings() override { FComm = FStored; }

    uint32_t ModelCode() const { return FModelCode; }
    uint32_t SerialNumber() const { return FSerialNumber; }
    void SetSerialNumber(uint32_t value) { FSerialNumber = value; }
    uint32_t ObjectWord() const { return FObjectWord; }
    void SetObjectWord(uint32_t value) { FObjectWord = value; }
    uint8_t Address() const { return FComm.Address; }
    // The factory address: the working and the stored one.
    void SetAddress(uint8_t value) { FComm.Address = FStored.Address = value; }
    uint32_t PendingKey() const { return FPendingKey; }
    const TCommState& Comm() const { return FComm; }

    // What the device listens at: its own settings, else the line's.
    uint8_t Protocol() const;
    uint32_t BaudRate() const;
    // Property 3: bits 0-7 address, 8-15 rate code - 1, 16-23 protocol, 24-27 parity, 28-31 stop bits.
    uint32_t CommWord() const;
    // Property 102: seconds since the emulator started, or since the time a master set.
    uint32_t MachineTime() const;

    std::function<void()> OnSave;
    std::function<void()> OnRestore;

private:
    // Every guarded write spends the key, right or wrong.
    bool TakeKey();
    bool WriteCommWord(uint32_t value);
    TClock& Clock() const;

    uint32_t FModelCode;
    uint32_t FSerialNumber = 0;
    uint32_t FObjectWord;
    uint32_t FPendingKey = 0;
    TCommState FComm;
    TCommState FStored;
    // Where the machine time counts from, on the clock's millisecond tick.
    int64_t FTimeOrigin = 0;
};

// The range selector of properties 48/49: which field of which range property 49 shows.
struct TRangeSelector {
    uint8_t SubIndex = 0;
    uint8_t RangeIndex = 0;
};

class TCustomVirtualChannelAI : public TCustomVirtualChannel {
public:
    static constexpr float SampleRate = 170.0f;

    TCustomVirtualChannelAI(TVirtualDevice* device, uint8_t objectNumber);

    void SaveSettings() override;
    void RestoreSettings() override;
    bool HandleRequest(TVirtualRequest& request) override;

    const TRangeList& Ranges() const { return FRanges; }
    TLPFilter& Filter() { return FFilter; }
    uint8_t Enabled() const { return FEnabled; }
    int16_t RangeCode() const { return FSettings.RangeCode; }

protected:
    struct TSettings {
        float A0 = 0.0f;
        float A1 = 1.0f;
        float A2 = 0.0f;
        float Reserve = 10.0f;
        float Setting40 = 1.0f;
        float Setting41 = 1.0f;
        uint8_t PolynomialEnabled = 0;
        int16_t RangeCode = 0;
    };

    void InputChanged() override;

    uint8_t FEnabled = 1;
    TRangeSelector FSelector;
    TRangeList FRanges;
    TLPFilter FFilter;
    TSettings FSettings;
    TSettings FStored;
    std::minstd_rand FRandom;
};

// The LED indication levels (properties 40 and 41) are kept by every analog input: the master's
// channel window reads and writes them on the eight-channel model as on the four-channel one.
class TVirtualAIChannel final : public TCustomVirtualChannelAI {
public:
    TVirtualAIChannel(TVirtualDevice* device, uint8_t objectNumber);
};

class TVirtualAI8Channel final : public TCustomVirtualChannelAI {
public:
    TVirtualAI8Channel(TVirtualDevice* device, uint8_t objectNumber);
};

class TCustomVirtualChannelAO : public TCustomVirtualChannel {
public:
    TCustomVirtualChannelAO(TVirtualDevice* device, uint8_t objectNumber);

    void SaveSettings() override { FStoredRangeCode = FRangeCode; }
    void RestoreSettings() override { FRangeCode = FStoredRangeCode; }
    bool HandleRequest(TVirtualRequest& request) override;

    const TRangeList& Ranges() const { return FRanges; }
    int16_t RangeCode() const { return FRangeCode; }

protected:
    uint8_t FEnabled = 1;
    TRangeSelector FSelector;
    TRangeList FRanges;
    int16_t FRangeCode = 0;
    int16_t FStoredRangeCode = 0;
    uint8_t FProperty16 = 0;
};

class TVirtualAOChannel final : public TCustomVirtualChannelAO {
public:
    using TCustomVirtualChannelAO::TCustomVirtualChannelAO;
};

// State 0 open, 1 closed, 2 line break. The contact's voltage is compared with the true level
// (closed at or below it) and the break-line level (a broken line floats above it).
class TVirtualDIChannel final : public TCustomVirtualChannel {
public:
    static constexpr uint32_t WriteEnableKey = 0x3C5E91A7;
    static constexpr uint32_t MaxHardwareRange = 3;

    TVirtualDIChannel(TVirtualDevice* device, uint8_t objectNumber);

    void SaveSettings() override { FStored = FSettings; }
    void RestoreSettings() override { FSettings = FStored; }
    bool HandleRequest(TVirtualRequest& request) override;

    bool LineBreakDetection() const { return FSettings.LineBreakDetection != 0; }

protected:
    void InputChanged() override;

private:
    struct TSettings {
        uint8_t LineBreakDetection = 1;
        uint16_t TimeResponse = 0;       // property 10, ms
        float TrueLevel = 0.21f;         // property 3
        float BreakLineLevel = 2.0f;     // property 2
        uint32_t Threshold = 0x3F800000;  // property 11, read as a float (1.0) or an integer
        uint32_t HardwareRange = 0;      // property 9, written right after the key
        uint32_t HardwareChannel = 0;    // property 12
    };

    TSettings FSettings;
    TSettings FStored;
    uint32_t FPendingKey = 0;
    std::minstd_rand FRandom;
};

class TVirtualDOChannel;

// Plays one discrete output's switching sequence on its own thread. The plan is copied when the
// thread starts, so the channel's settings may change meanwhile; the thread touches nothing but the
// channel's output word.
class TDOSequenceThread {
public:
    // Starts at once.
    explicit TDOSequenceThread(TVirtualDOChannel* channel);
    // Stops and waits.
    ~TDOSequenceThread();
    TDOSequenceThread(const TDOSequenceThread&) = delete;
    TDOSequenceThread& operator=(const TDOSequenceThread&) = delete;

    // Tells the thread to stop and waits for it; returns at once when it has ended already.
    void Stop();

private:
    void Execute();

    TVirtualDOChannel* FChannel;
    uint8_t FInitialState;
    uint8_t FStepCount;
    std::array<uint16_t, 16> FSteps;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStopRequested = false;
    std::thread FThread;  // last: it starts once everything above exists
};

class TVirtualDOChannel final : public TCustomVirtualChannel {
public:
    static constexpr int MaxSteps = 16;
    // The secure-switching code: low byte always zero, advanced by a step whose low 16 bits are zero.
    static constexpr uint32_t SecureCodeStart = 0x5A3C0000;
    static constexpr uint32_t SecureCodeStep = 0x01370000;

    TVirtualDOChannel(TVirtualDevice* device, uint8_t objectNumber);
    ~TVirtualDOChannel() override;

    void SaveSettings() override;
    void RestoreSettings() override;
    bool HandleRequest(TVirtualRequest& request) override;

    // Sets the output as a write of property 0 does, without the secure check (the module's DIO
    // manager switches all outputs at once).
    void Switch(uint32_t state);
    bool SequenceRunning() const { return FSequenceRunning; }
    bool SecureSwitching() const { return FSecureSwitching; }
    // Set on every discrete output of the device at once (write of property 3 on any of them).
    void SetSecureSwitching(bool on) { FSecureSwitching = on; }
    uint32_t SecureCode() const { return FSecureCode; }
    uint8_t InitialState() const { return FInitialState; }
    uint8_t StepCount() const { return FStepCount; }
    uint16_t Step(int index) const { return index >= 0 && index < MaxSteps ? FSteps[index] : 0; }

private:
    friend class TDOSequenceThread;

    bool HandleWrite(TVirtualRequest& request);
    // The secure check of properties 0 and 4: false on a code mismatch; state gets the part of the
    // value that carries the state.
    bool CheckSecure(uint32_t value, uint32_t& state);
    void StopSequence();

    bool FSequenceRunning = false;
    bool FSecureSwitching = false;
    uint32_t FSecureCode = SecureCodeStart;
    uint8_t FInitialState = 1;
    uint8_t FStepCount = 0;
    uint8_t FStepIndex = 0;
    std::array<uint16_t, MaxSteps> FSteps{};
    std::unique_ptr<TDOSequenceThread> FSequence;

    bool FStoredSecureSwitching = false;
    uint8_t FStoredInitialState = 1;
    uint8_t FStoredStepCount = 0;
    uint8_t FStoredStepIndex = 0;
    std::array<uint16_t, MaxSteps> FStoredSteps{};
};

// The module's DIO manager: the states of all its discrete inputs and outputs in one word each.
// The basic one (TDIOManager on the master's side): property 0 inputs (bit n: input n closed),
// 1 outputs (a write switches them all), 2 the safe-state mask, 3 safe mode, 4 outputs. The extended
// one (TDIOManagerExt), for up to 64 channels of each kind: properties 0-3 input words of two bits
// per channel (its state), 4-7 output words of a bit per channel, 8 the mask, 9 safe mode.
class TVirtualDIOManager final : public TCustomVirtualChannel {
public:
    TVirtualDIOManager(TVirtualDevice* device, uint8_t objectNumber, bool extended);

    void SaveSettings() override { FStoredSafeMode = FSafeMode; }
    void RestoreSettings() override { FSafeMode = FStoredSafeMode; }
    bool HandleRequest(TVirtualRequest& request) override;

    bool Extended() const { return FExtended; }
    bool SafeMode() const { return FSafeMode != 0; }

private:
    // The states of the device's channels of one kind, in object order, as bits per channel.
    uint64_t Word(TVirtualChannelKind kind, int first, int count, int bitsPerChannel) const;
    void SwitchOutputs(int first, int count, uint32_t bits);

    bool FExtended;
    uint8_t FSafeMode = 0;
    uint8_t FStoredSafeMode = 0;
};

}  // namespace zevo
