#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/custom_brevis_channel.h"

namespace zevo {

// The selector-driven members of the analog family with tables of their own. Each read and write
// returns the failure text of the first parameter that failed ("" on success) and keeps the
// module's ExchangeOk up to date; every write sets the module's Modified at its start. A read
// that throws gives "Channel data reading error!".

// Output stage of the A-Peak module, always on protocol object 2 whatever number it is given.
class TGMaxChannel : public TCustomBrevisChannel {
public:
    static constexpr uint8_t kObjectNumber = 2;
    TGMaxChannel(TBrevisModule& owner, uint8_t objectNumber, int index);

    // Read: 0 normalizing status, 3 output range, 4 transformation list, 6 all.
    std::string ReadParameters(uint8_t selector);
    // Write: 1 normalizing coefficients, 0 normalizing status, 2 output value, 3 output range,
    // 4 transformation list, 6 all of these; 5 the command (never part of 6).
    std::string WriteParameters(uint8_t selector);

    // What a read brings in: the coefficients and the output value are only ever written.
    std::vector<TParameterView> Describe() const;

    std::array<float, 2> NormalizingCoefficients{};
    float OutputValue = 0;
    uint16_t OutputRange = 0;
    std::array<float, 4> TransformationList{};
};

// Flame channel of the flame modules. Selector 16 = all, in table order: the read-only
// parameters are skipped by a write and the write-only ones by a read. The MCU reset (7) and the
// zero correction (12) are commands, not settings: only their own selector runs them.
class TFlameChannel : public TCustomBrevisChannel {
public:
    TFlameChannel(TBrevisModule& owner, uint8_t objectNumber, int index);

    std::string ReadParameters(uint8_t selector);
    std::string WriteParameters(uint8_t selector);

    std::vector<TParameterView> Describe() const;

    float AcLevel = 0;
    float Temperature = 0;
    float DcLevel = 0;
    int32_t AlgorithmCode = 0;
    int32_t DoMask = 0;
    int32_t VersionIndex = 0;
    std::array<int32_t, 4> RelayLags{};
    int32_t Status = 0;
    float Ac = 0;
    float Dc = 0;
    std::array<float, 6> Levels{};
    int32_t LedActiveMode = 0;
    int32_t ChannelEnabled = 0;
    int32_t AoSourceId = 0;
    std::array<float, 4> AoLevels{};
};

// Photo-sensor channel of the flame detector. Selector 14 = all, in table order.
class TFotoSensorChannel : public TCustomBrevisChannel {
public:
    TFotoSensorChannel(TBrevisModule& owner, uint8_t objectNumber, int index);

    std::string ReadParameters(uint8_t selector);
    std::string WriteParameters(uint8_t selector);

    // The normalizing coefficients are only ever written, so they are not shown.
    std::vector<TParameterView> Describe() const;

    float FilterFrequency = 0;
    float SecondFilterFrequency = 0;
    float DetectorTime = 0;
    float LeapLevel = 0;
    float DacCode = 0;
    float Temperature = 0;
    int32_t RegulatorMode = 0;
    float CurrentVoltage = 0;
    float HighPassFrequency = 0;
    float AdcCode = 0;
    std::array<float, 2> NormalizingCoefficients{};
    int32_t PolynomEnabled = 0;
    int32_t RecoveryCycles = 0;
    // Index i is coefficient i; on the wire coefficient 5 comes first.
    std::array<float, 6> PolynomCoefficients{};
};

}  // namespace zevo
