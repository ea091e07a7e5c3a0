#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "devices/custom_brevis_channel.h"

namespace zevo {

// The analog-family channels that have no selectors: one operation per property. Every
// operation is one exchange (lists one per element) whose success lands in ExchangeOk; a
// successful write sets Modified; a read caches only what arrived, a setter only what landed.

// Temperature-signalling channel of the TC modules.
class TTermoChannel : public TCustomBrevisChannel {
public:
    TTermoChannel(TBrevisModule& owner, uint8_t objectNumber, int index);

    // -1 when the read fails.
    int32_t ReadRawValue();
    float ReadTemperature();

    bool SetConnected(bool value) { return WriteSetting(1, value, Connected); }
    bool SetAlarmEnabled(bool value) { return WriteSetting(3, value, AlarmEnabled); }
    bool SetAlarmMinimum(float value) { return WriteSetting(4, value, AlarmMinimum); }
    bool SetAlarmMaximum(float value) { return WriteSetting(5, value, AlarmMaximum); }
    bool SetRelayEnabled(bool value) { return WriteSetting(6, value, RelayEnabled); }
    bool SetRelayMinimum(float value) { return WriteSetting(7, value, RelayMinimum); }
    bool SetRelayMaximum(float value) { return WriteSetting(8, value, RelayMaximum); }
    bool SetProperty9(bool value) { return WriteSetting(9, value, Property9); }
    bool SetProperty10(float value) { return WriteSetting(10, value, Property10); }

    // Properties 1, 3, 4, 5, 6, 7, 8, 9, 10 in this order; false at the first failure.
    bool ReadAllSettings();
    bool WriteAllSettings();

    // The settings ReadAllSettings brings in; the live values have reads of their own.
    std::vector<TParameterView> Describe() const;

    int32_t RawValue = 0;
    float Temperature = 0;
    bool Connected = false;
    bool AlarmEnabled = false;
    float AlarmMinimum = 0;
    float AlarmMaximum = 0;
    bool RelayEnabled = false;
    float RelayMinimum = 0;
    float RelayMaximum = 0;
    bool Property9 = false;
    float Property10 = 0;
};

// Flowmeter channel of the RS modules.
class TFlowChannel : public TCustomBrevisChannel {
public:
    TFlowChannel(TBrevisModule& owner, uint8_t objectNumber, int index);

    // -1 when the read fails.
    int32_t ReadRawValue();

    bool SetConnected(bool value) { return WriteSetting(1, value, Connected); }
    bool SetProperty3(bool value) { return WriteSetting(3, value, Property3); }
    // true counts on the front edge, false on the rear edge.
    bool SetCountingFront(bool value) { return WriteSetting(9, value, CountingFront); }
    bool SetChannelType(uint16_t value) { return WriteSetting(10, value, ChannelType); }
    bool SetResponseTime(float value) { return WriteSetting(11, value, ResponseTime); }
    bool SetImpulseWeight(float value) { return WriteSetting(12, value, ImpulseWeight); }
    bool SetAlarmSource(uint16_t value) { return WriteSetting(15, value, AlarmSource); }
    bool SetAlarmMinimum(float value) { return WriteSetting(16, value, AlarmMinimum); }
    bool SetAlarmMaximum(float value) { return WriteSetting(17, value, AlarmMaximum); }
    bool SetRelaySource(uint16_t value) { return WriteSetting(18, value, RelaySource); }
    bool SetRelayMinimum(float value) { return WriteSetting(19, value, RelayMinimum); }
    bool SetRelayMaximum(float value) { return WriteSetting(20, value, RelayMaximum); }
    bool SetProperty21(bool value) { return WriteSetting(21, value, Property21); }
    bool SetProperty22(float value) { return WriteSetting(22, value, Property22); }

    // Six floats behind the rewind property 13; each element read lands in the cache at once.
    bool ReadPolynomial();
    bool WritePolynomial();

    // Writes 0 to property 5.
    bool ResetChannel();

    // 1, 9, 10, 11, 12, 15-22; the polynomial has its own read.
    bool ReadAllSettings();
    // 1, 10, then 3 only for channel type 0, 9, 11, 12, 21, 22, 15-20 and the polynomial.
    bool WriteAllSettings();
    // 2, 3, the impulse count from 4 and 5, then 6, 7, 8; stops at the first failure.
    bool ReadLiveData();

    // The settings ReadAllSettings and ReadPolynomial bring in.
    std::vector<TParameterView> Describe() const;

    int32_t RawValue = 0;
    bool Connected = false;
    bool Property3 = false;
    bool CountingFront = false;
    uint16_t ChannelType = 0;
    float ResponseTime = 0;
    float ImpulseWeight = 0;
    uint16_t AlarmSource = 0;
    float AlarmMinimum = 0;
    float AlarmMaximum = 0;
    uint16_t RelaySource = 0;
    float RelayMinimum = 0;
    float RelayMaximum = 0;
    bool Property21 = false;
    float Property22 = 0;
    std::array<float, 6> Polynomial{};
    bool Property2 = false;
    int64_t ImpulseCount = 0;
    float Property6 = 0;
    float Property7 = 0;
    float Property8 = 0;
};

// Sensor-bus temperature channel. Its range and accuracy parameters are those of
// TCustomBrevisChannel::ReadParameters/WriteParameters; the per-property operations follow.
class TTermoMultiSensorChannel : public TCustomBrevisChannel {
public:
    static constexpr int32_t kProperty0Command = 0x5A17C3E9;
    static constexpr int32_t kProperty11Command = 0x2B6D04F1;
    // The module answers a cleared property 11 only after it has gone over its sensor bus.
    static constexpr int kProperty11ClearTimeoutMs = 2000;
    static constexpr int32_t kKindWithExtra = 34;

    TTermoMultiSensorChannel(TBrevisModule& owner, uint8_t objectNumber, int index);

    bool WriteProperty0Command() { return WriteCommand(0, kProperty0Command); }
    bool WriteProperty11Command() { return WriteCommand(11, kProperty11Command); }
    // Raises the access point's reply timeout for this one exchange.
    bool ClearProperty11();

    // Integer properties: 1, 4, 5, 8, 9 and 20 are read, 1, 2, 8, 9 and 20 written.
    bool ReadIntegerProperty(uint16_t property, int32_t& value) { return ReadSetting(property, value); }
    bool WriteIntegerProperty(uint16_t property, int32_t value) { return WriteCommand(property, value); }

    // Property 3; for kind 34 property 15 carries an extra integer (0 otherwise).
    bool ReadKind(int32_t& kind, int32_t& extra);
    // Properties 12 and 13.
    bool ReadPair(int32_t& first, int32_t& second);
    bool WritePair(int32_t first, int32_t second);
    // Property 6 holds (high × 256) | low.
    bool WriteProperty6(int32_t high, uint8_t low);

    // The readable integer settings into the fields below: the kind (3, and 15 for kind 34), 4, 5,
    // 8, 9, the pair 12 and 13, then 20. Property 1 is the current range of the range parameters.
    // False at the first failure; each value is cached as it arrives.
    bool ReadSettings();
    // The range parameters of the family's selector 14, then the settings of ReadSettings.
    std::vector<TParameterView> Describe() const;

    int32_t Kind = 0;
    int32_t KindExtra = 0;
    int32_t Property4 = 0;
    int32_t Property5 = 0;
    int32_t Property8 = 0;
    int32_t Property9 = 0;
    int32_t Property12 = 0;
    int32_t Property13 = 0;
    int32_t Property20 = 0;
};

// Alarm channel of the sensor-bus modules. Range parameters as TCustomBrevisChannel.
class TTermoMultiSensorAlarmChannel : public TCustomBrevisChannel {
public:
    TTermoMultiSensorAlarmChannel(TBrevisModule& owner, uint8_t objectNumber, int index);

    bool ReadProperty0(int32_t& value) { return ReadSetting(0, value); }
    bool WriteProperty0(int32_t value) { return WriteCommand(0, value); }
    // Properties 1 and 2, written together.
    bool WritePair(int32_t first, int32_t second);
    // Properties 3-7; the record is handed out only when all five arrived.
    bool ReadRecord(std::array<int32_t, 5>& record);

    // Property 0, then the record, into the fields below; false at the first failure.
    bool ReadSettings();
    // The range parameters of the family's selector 14, then property 0 and the record.
    std::vector<TParameterView> Describe() const;

    int32_t Property0 = 0;
    std::array<int32_t, 5> Record{};
};

}  // namespace zevo
