#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "devices/brevis_module.h"
#include "devices/parameter_view.h"
#include "platform/event_pump.h"
#include "protocol/brevis_channel.h"

namespace zevo {

// One entry of an alarm table: a flag and two limits.
struct TAlarmSystemEntry {
    uint8_t Flag = 0;
    float Value1 = 0;
    float Value2 = 0;
};

// The whole configuration of the signalling system, read and written as one record.
struct TAlarmSystemConfig {
    static constexpr int kEntries = 13;
    uint8_t GlobalEnable = 0;
    // Table 0 travels in properties 3, 4, 5; table 1 in properties 6, 7, 8.
    std::array<std::array<TAlarmSystemEntry, kEntries>, 2> Tables{};
};

// Signalling system of the 12-channel analog input module.
class TAlarmSystemChannel : public TModuleObject {
public:
    // The module needs this long after an entry is selected before the entry's properties
    // answer with its values.
    static constexpr uint32_t kEntrySettleMs = 100;

    TAlarmSystemChannel(TBrevisModule& owner, uint8_t objectNumber, int index);
    ~TAlarmSystemChannel() override;

    // Reads the record; Config changes only when every exchange succeeded. While an entry settles
    // the pump keeps the front end responsive; the wait runs on the module's clock.
    bool ReadConfig(TEventPump& pump = NullPump());
    // Writes Config; stops and returns false at the first failure.
    bool WriteConfig();

    // The global flag, then one row per entry of each table: its flag and its two limits.
    std::vector<TParameterView> Describe() const;

    TTarkalChannel& Channel() { return *FChannel; }

    TAlarmSystemConfig Config;

private:
    bool ReadEntry(uint16_t firstProperty, TAlarmSystemEntry& entry);
    bool WriteEntry(uint16_t firstProperty, const TAlarmSystemEntry& entry);
    void Settle(TEventPump& pump);

    std::unique_ptr<TTarkalChannel> FChannel;
};

}  // namespace zevo
