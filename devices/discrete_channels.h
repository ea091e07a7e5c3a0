#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/brevis_module.h"
#include "devices/parameter_view.h"
#include "protocol/brevis_channel.h"

namespace zevo {

// One discrete input object. Read and write go one property per exchange through the owned
// protocol channel and stop at the first failure, whose English text is the message.
class TDIChannel : public TModuleObject {
public:
    // Selector of ReadParameters/WriteParameters that covers every parameter.
    static constexpr uint8_t AllParameters = 11;
    // The module refuses a hardware-range change unless this key was written just before.
    static constexpr int32_t WriteEnableKey = 0x3C5E91A7;

    TDIChannel(TBrevisModule& owner, uint8_t objectNumber, int index);
    ~TDIChannel() override;

    // Selectors: 0 hardware range, 1 true level, 2 break-line level, 3 break-line control,
    // 4 temperature, 6 divisor, 7 time response, 8 threshold as float, 9 hardware channel number,
    // 10 threshold as integer, 11 all. True when the message stays empty.
    bool ReadParameters(uint8_t selector, std::string& message);
    // The read-only selectors 4 and 6 write nothing.
    bool WriteParameters(uint8_t selector, std::string& message);
    bool ReadAll(std::string& message) { return ReadParameters(AllParameters, message); }
    // Property 0; 0 when the read fails (the stored state then stays).
    int32_t ReadState();

    int32_t HardwareRange() const { return FHardwareRange; }
    void SetHardwareRange(int32_t value) { FHardwareRange = value; }
    float TrueLevel() const { return FTrueLevel; }
    void SetTrueLevel(float value) { FTrueLevel = value; }
    float BreakLineLevel() const { return FBreakLineLevel; }
    void SetBreakLineLevel(float value) { FBreakLineLevel = value; }
    bool BreakLineControl() const { return FBreakLineControl; }
    void SetBreakLineControl(bool value) { FBreakLineControl = value; }
    float Temperature() const { return FTemperature; }
    int32_t State() const { return FState; }
    float Divisor() const { return FDivisor; }
    int32_t TimeResponse() const { return FTimeResponse; }
    void SetTimeResponse(int32_t value) { FTimeResponse = value; }
    int32_t ThresholdInt() const { return FThresholdInt; }
    void SetThresholdInt(int32_t value) { FThresholdInt = value; }
    float ThresholdFloat() const { return FThresholdFloat; }
    void SetThresholdFloat(float value) { FThresholdFloat = value; }
    int32_t HardwareChannel() const { return FHardwareChannel; }
    void SetHardwareChannel(int32_t value) { FHardwareChannel = value; }

    std::vector<TParameterView> Describe() const;
    TTarkalChannel& Channel() { return *FChannel; }

private:
    // One parameter; false (with its text in message) when it failed. Unknown selectors do nothing.
    bool ReadOne(uint8_t selector, std::string& message);
    bool WriteOne(uint8_t selector, std::string& message);

    std::unique_ptr<TTarkalChannel> FChannel;
    int32_t FHardwareRange = 0;
    float FTrueLevel = 0;
    float FBreakLineLevel = 0;
    bool FBreakLineControl = false;
    float FTemperature = 0;
    int32_t FState = 0;
    float FDivisor = 0;
    int32_t FTimeResponse = 0;
    int32_t FThresholdInt = 0;
    float FThresholdFloat = 0;
    int32_t FHardwareChannel = 0;
};

// One discrete output object: safe mode, start level and the pulse sequence (periods of 100 ms
// units) it plays back, plus the live output state.
class TDOChannel : public TModuleObject {
public:
    static constexpr uint8_t AllParameters = 3;
    static constexpr size_t MaxPeriods = 16;

    TDOChannel(TBrevisModule& owner, uint8_t objectNumber, int index);
    ~TDOChannel() override;

    // Selectors: 0 safe mode, 1 start level, 2 periods list, 3 all. True when the message stays empty.
    bool ReadParameters(uint8_t selector, std::string& message);
    bool WriteParameters(uint8_t selector, std::string& message);
    bool ReadAll(std::string& message) { return ReadParameters(AllParameters, message); }

    // Writes s (ORed with the module's safe-state mask in safe mode) to property 0.
    bool SetOutputState(uint8_t state);
    // Starts the playback of the stored sequence: property 4 := the safe-state mask (0 outside
    // safe mode).
    bool WriteSafeStateMask();
    // Property 0, nonzero = on; false when the read fails.
    bool ReadOutputState();
    bool WriteOutputValue(float value);
    // 0 when the read fails.
    float ReadOutputValue();
    // Property 1 + property 2.
    float ReadSum();
    // Property 1 := 0.
    bool ClearProperty1();

    float OutputValue() const { return FOutputValue; }
    uint8_t State() const { return FState; }
    bool SafeMode() const { return FSafeMode; }
    void SetSafeMode(bool value) { FSafeMode = value; }
    bool StartLevel() const { return FStartLevel; }
    void SetStartLevel(bool value) { FStartLevel = value; }

    uint8_t PeriodsCount() const { return FPeriodsCount; }
    // 0 outside the list.
    uint16_t Period(size_t i) const { return i < FPeriodsCount ? FPeriods[i] : 0; }
    // False (nothing changes) outside the list.
    bool SetPeriod(size_t i, uint16_t value);
    // False when the list is full.
    bool AddPeriod(uint16_t value);
    void ClearPeriods() { FPeriodsCount = 0; }
    // Later entries move down by one; nothing happens outside the list.
    void DeletePeriod(size_t i);

    std::vector<TParameterView> Describe() const;
    TTarkalChannel& Channel() { return *FChannel; }

private:
    bool ReadOne(uint8_t selector, std::string& message);
    bool WriteOne(uint8_t selector, std::string& message);
    bool ReadPeriods(std::string& message);
    bool WritePeriods(std::string& message);
    // The safe-state mask to OR into an output write: property 2 in safe mode, 0 otherwise.
    bool SafeStateMask(int32_t& mask);

    std::unique_ptr<TTarkalChannel> FChannel;
    float FOutputValue = 0;
    uint8_t FState = 0;
    bool FSafeMode = false;
    bool FStartLevel = false;
    uint8_t FPeriodsCount = 0;
    std::array<uint16_t, MaxPeriods> FPeriods{};
};

// The older manager object: the states of all channels of a module in one 32-bit property.
class TDIOManager : public TModuleObject {
public:
    TDIOManager(TBrevisModule& owner, uint8_t objectNumber, int index = 0);
    ~TDIOManager() override;

    // Property 3.
    bool WriteSafeMode(std::string& message);
    bool ReadSafeMode(std::string& message);
    // Property 0 into the input state bytes; they stay as they were when the read fails.
    bool ReadInputStates();
    // Property 4 into the second state bytes.
    bool ReadSecondStates();
    // Property 1 := v (ORed with the safe-state mask of property 2 in safe mode).
    bool WriteOutputs(int32_t value);
    // Safe mode, input states and second states; stops at the first failure.
    bool ReadAll();

    // The bytes as the module object keeps them: bits 8-15, 0-7, 24-31, 16-23 of the property.
    uint8_t InputByte(size_t i) const { return i < 4 ? FInputBytes[i] : 0; }
    uint8_t SecondByte(size_t i) const { return i < 4 ? FSecondBytes[i] : 0; }
    // The property value the bytes came from.
    uint32_t InputStates() const { return Assemble(FInputBytes); }
    uint32_t SecondStates() const { return Assemble(FSecondBytes); }
    bool SafeMode() const { return FSafeMode; }
    void SetSafeMode(bool value) { FSafeMode = value; }

    std::vector<TParameterView> Describe() const;
    TTarkalChannel& Channel() { return *FChannel; }

private:
    using TStateBytes = std::array<uint8_t, 4>;
    static TStateBytes Split(uint32_t word);
    static uint32_t Assemble(const TStateBytes& bytes);
    bool ReadStates(uint16_t property, TStateBytes& bytes);

    std::unique_ptr<TTarkalChannel> FChannel;
    TStateBytes FInputBytes{};
    TStateBytes FSecondBytes{};
    bool FSafeMode = false;
};

// The manager of models with up to 64 channels of each direction: inputs two bits per channel in
// properties 0-3, outputs one bit per channel in properties 4-7.
class TDIOManagerExt : public TModuleObject {
public:
    static constexpr int WordCount = 4;
    static constexpr int ChannelCount = 64;

    TDIOManagerExt(TBrevisModule& owner, uint8_t objectNumber, int index = 0);
    ~TDIOManagerExt() override;

    // Property 9.
    bool WriteSafeMode(std::string& message);
    bool ReadSafeMode(std::string& message);
    // Word i (0-3) from property i, resp. i + 4; an index above 3 does nothing and returns false.
    bool ReadInputWord(int i);
    bool ReadOutputWord(int i);
    // Property i + 4 := v (ORed with the safe-state mask of property 8 in safe mode).
    bool WriteOutputWord(int i, uint16_t value);
    // Safe mode and all eight words; stops at the first failure.
    bool ReadAll();

    // 0-3 for channel n (two bits per channel, 16 channels per word); 0 for n outside 0-63.
    uint8_t InputState(int n) const;
    // 0 or 1; 0 for n outside 0-63.
    uint8_t OutputState(int n) const;
    uint32_t InputWord(int i) const { return i >= 0 && i < WordCount ? FInputWords[i] : 0; }
    uint32_t OutputWord(int i) const { return i >= 0 && i < WordCount ? FOutputWords[i] : 0; }
    bool SafeMode() const { return FSafeMode; }
    void SetSafeMode(bool value) { FSafeMode = value; }

    std::vector<TParameterView> Describe() const;
    TTarkalChannel& Channel() { return *FChannel; }

private:
    std::unique_ptr<TTarkalChannel> FChannel;
    std::array<uint32_t, WordCount> FInputWords{};
    std::array<uint32_t, WordCount> FOutputWords{};
    bool FSafeMode = false;
};

}  // namespace zevo
