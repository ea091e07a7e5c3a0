#include "devices/alarm_system_channel.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "devices/custom_brevis_channel.h"

namespace zevo {

namespace {

constexpr uint16_t kGlobalEnableProperty = 0;
constexpr uint16_t kEntryIndexProperty = 2;
constexpr uint16_t kTableProperty[2] = {3, 6};  // flag, then the two floats

}  // namespace

TAlarmSystemChannel::TAlarmSystemChannel(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TModuleObject(owner, objectNumber, index), FChannel(std::make_unique<TTarkalChannel>(owner.Clock()))
{
    FChannel->Module = &owner.Protocol();
    FChannel->ObjectNumber = objectNumber;
}

TAlarmSystemChannel::~TAlarmSystemChannel() = default;

void TAlarmSystemChannel::Settle(TEventPump& pump) { PumpPause(pump, FOwner.Clock(), kEntrySettleMs); }

bool TAlarmSystemChannel::ReadEntry(uint16_t firstProperty, TAlarmSystemEntry& entry)
{
    if (!FChannel->ReadProperty(firstProperty, TBrevisDataType::dtInteger)) return false;
    entry.Flag = FChannel->GetAsBoolean() ? 1 : 0;
    for (uint16_t i = 1; i <= 2; ++i) {
        if (!FChannel->ReadProperty(static_cast<uint16_t>(firstProperty + i), TBrevisDataType::dtSingle)) return false;
        (i == 1 ? entry.Value1 : entry.Value2) = static_cast<float>(FChannel->GetAsFloat());
    }
    return true;
}

bool TAlarmSystemChannel::WriteEntry(uint16_t firstProperty, const TAlarmSystemEntry& entry)
{
    return FChannel->WriteIntegerProperty(firstProperty, entry.Flag != 0 ? 1 : 0) &&
           FChannel->WriteFloatProperty(static_cast<uint16_t>(firstProperty + 1), entry.Value1) &&
           FChannel->WriteFloatProperty(static_cast<uint16_t>(firstProperty + 2), entry.Value2);
}

bool TAlarmSystemChannel::ReadConfig(TEventPump& pump)
{
    TAlarmSystemConfig read;
    bool ok = false;
    try {
        ok = FChannel->ReadProperty(kGlobalEnableProperty, TBrevisDataType::dtInteger);
        if (ok) read.GlobalEnable = FChannel->GetAsBoolean() ? 1 : 0;
        for (int i = 0; ok && i < TAlarmSystemConfig::kEntries; ++i) {
            ok = FChannel->WriteIntegerProperty(kEntryIndexProperty, i);
            if (!ok) break;
            Settle(pump);
            for (size_t t = 0; ok && t < 2; ++t) ok = ReadEntry(kTableProperty[t], read.Tables[t][static_cast<size_t>(i)]);
        }
    } catch (const std::exception&) {
        ok = false;
    }
    FOwner.ExchangeOk = ok;
    if (ok) Config = read;
    return ok;
}

bool TAlarmSystemChannel::WriteConfig()
{
    FOwner.Modified = true;
    bool ok = false;
    try {
        ok = FChannel->WriteIntegerProperty(kGlobalEnableProperty, Config.GlobalEnable != 0 ? 1 : 0);
        for (int i = 0; ok && i < TAlarmSystemConfig::kEntries; ++i) {
            ok = FChannel->WriteIntegerProperty(kEntryIndexProperty, i);
            for (size_t t = 0; ok && t < 2; ++t) ok = WriteEntry(kTableProperty[t], Config.Tables[t][static_cast<size_t>(i)]);
        }
    } catch (const std::exception&) {
        ok = false;
    }
    FOwner.ExchangeOk = ok;
    return ok;
}

std::vector<TParameterView> TAlarmSystemChannel::Describe() const
{
    std::vector<TParameterView> views{{"Global enable", Config.GlobalEnable != 0 ? "on" : "off", ""}};
    for (size_t t = 0; t < Config.Tables.size(); ++t)
        for (size_t i = 0; i < Config.Tables[t].size(); ++i) {
            const TAlarmSystemEntry& entry = Config.Tables[t][i];
            views.push_back({fmt::format("Table {} entry #{}", t + 1, i),
                             fmt::format("{} [{} .. {}]", entry.Flag != 0 ? "on" : "off", FloatViewText(entry.Value1),
                                         FloatViewText(entry.Value2)),
                             ""});
        }
    return views;
}

}  // namespace zevo
