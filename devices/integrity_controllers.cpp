/*
 * Implements the integrity-controller object. Each instance owns one transport channel bound to
 * its module and object number, and every read or write goes through the non-throwing guarded
 * exchanges. Each exchange stores its success in the owner's ExchangeOk, and a successful write
 * also sets the owner's Modified. Slot operations range-check the slot first and then map it to a
 * property. ReadAll chains the status, the enable flag and the model's display slots, and
 * publishes the rows only when every read succeeded; subclasses contribute only static slot
 * tables.
 */
#include "devices/integrity_controllers.h"

#include "devices/guarded_exchange.h"
#include "helper/helper.h"
#include "helper/number_format.h"

namespace zevo {

namespace {

// Slot 0 is property 2 and slot 3 is property 5, which keeps the slots clear of the status (0) and
// enable (1) properties.
constexpr uint16_t SlotProperty(int slot) { return static_cast<uint16_t>(slot + 2); }

}  // namespace

// The transport channel takes the owner's clock and is pointed at the owner's protocol and this
// object number, so every exchange below addresses this object.
TIntachnessCtrlChannel::TIntachnessCtrlChannel(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TModuleObject(owner, objectNumber, index), FChannel(std::make_unique<TTarkalChannel>(owner.Clock()))
{
    FChannel->Module = &owner.Protocol();
    FChannel->ObjectNumber = objectNumber;
}

TIntachnessCtrlChannel::~TIntachnessCtrlChannel() = default;

int32_t TIntachnessCtrlChannel::ReadStatus()
{
    // Cleared first so ExchangeOk never keeps a stale success from an earlier call; a returned 0
    // is a real value only when ExchangeOk is true afterwards.
    FOwner.ExchangeOk = false;
    int32_t value = 0;
    FOwner.ExchangeOk = guarded::ReadInteger(*FChannel, 0, value);
    return FOwner.ExchangeOk ? value : 0;
}

bool TIntachnessCtrlChannel::WriteStatus(uint32_t value)
{
    FOwner.ExchangeOk = false;
    FOwner.ExchangeOk = guarded::WriteCardinal(*FChannel, 0, value);
    // Modified is raised only after a confirmed write, so a failed write leaves the module
    // unmarked.
    if (FOwner.ExchangeOk) FOwner.Modified = true;
    return FOwner.ExchangeOk;
}

bool TIntachnessCtrlChannel::ReadEnabled()
{
    FOwner.ExchangeOk = false;
    int32_t value = 0;
    FOwner.ExchangeOk = guarded::ReadInteger(*FChannel, 1, value);
    // Any nonzero value counts as enabled; false comes back both for a disabled flag and for a
    // failed read, so callers tell them apart by ExchangeOk.
    return FOwner.ExchangeOk && value != 0;
}

bool TIntachnessCtrlChannel::WriteEnabled(bool value)
{
    FOwner.ExchangeOk = false;
    FOwner.ExchangeOk = guarded::WriteBoolean(*FChannel, 1, value);
    if (FOwner.ExchangeOk) FOwner.Modified = true;
    return FOwner.ExchangeOk;
}

bool TIntachnessCtrlChannel::SlotOk(int slot)
{
    // ExchangeOk is cleared before the range check so a rejected slot reports failure; for a valid
    // slot the exchange that follows overwrites it.
    FOwner.ExchangeOk = false;
    return slot >= 0 && slot < SlotCount;
}

int32_t TIntachnessCtrlChannel::ReadSlotInteger(int slot)
{
    if (!SlotOk(slot)) return 0;
    int32_t value = 0;
    FOwner.ExchangeOk = guarded::ReadInteger(*FChannel, SlotProperty(slot), value);
    return FOwner.ExchangeOk ? value : 0;
}

float TIntachnessCtrlChannel::ReadSlotFloat(int slot)
{
    if (!SlotOk(slot)) return 0;
    float value = 0;
    FOwner.ExchangeOk = guarded::ReadFloat(*FChannel, SlotProperty(slot), value);
    return FOwner.ExchangeOk ? value : 0;
}

bool TIntachnessCtrlChannel::WriteSlotInteger(int slot, int32_t value)
{
    if (!SlotOk(slot)) return false;
    FOwner.ExchangeOk = guarded::WriteInteger(*FChannel, SlotProperty(slot), value);
    if (FOwner.ExchangeOk) FOwner.Modified = true;
    return FOwner.ExchangeOk;
}

bool TIntachnessCtrlChannel::WriteSlotFloat(int slot, float value)
{
    if (!SlotOk(slot)) return false;
    FOwner.ExchangeOk = guarded::WriteFloat(*FChannel, SlotProperty(slot), value);
    if (FOwner.ExchangeOk) FOwner.Modified = true;
    return FOwner.ExchangeOk;
}

bool TIntachnessCtrlChannel::WriteSlotCardinal(int slot, uint32_t value)
{
    if (!SlotOk(slot)) return false;
    FOwner.ExchangeOk = guarded::WriteCardinal(*FChannel, SlotProperty(slot), value);
    if (FOwner.ExchangeOk) FOwner.Modified = true;
    return FOwner.ExchangeOk;
}

bool TIntachnessCtrlChannel::WriteSlotBoolean(int slot, bool value)
{
    if (!SlotOk(slot)) return false;
    FOwner.ExchangeOk = guarded::WriteBoolean(*FChannel, SlotProperty(slot), value);
    if (FOwner.ExchangeOk) FOwner.Modified = true;
    return FOwner.ExchangeOk;
}

bool TIntachnessCtrlChannel::ReadAll()
{
    std::vector<TParameterView> rows;
    // Every read returns 0 or false on failure, so ExchangeOk is checked after each one; rows
    // collect in a local vector and replace FView only at the end.
    const int32_t status = ReadStatus();
    if (!FOwner.ExchangeOk) return false;
    rows.push_back({"status", "0x" + IntToHex(status, 8), ""});
    const bool enabled = ReadEnabled();
    if (!FOwner.ExchangeOk) return false;
    rows.push_back({"enabled", enabled ? "yes" : "no", ""});
    for (const TSlotView& view : DisplaySlots()) {
        std::string text;
        switch (view.Type) {
            // Unsigned slots reinterpret the int32 read, so -1 shows as 4294967295; word slots
            // keep the low 16 bits, so 70000 shows as 4464.
            case TSlotType::stUnsigned: text = IntToStr(ReadSlotCardinal(view.Slot)); break;
            case TSlotType::stInteger: text = IntToStr(ReadSlotInteger(view.Slot)); break;
            case TSlotType::stWord: text = IntToStr(static_cast<uint16_t>(ReadSlotInteger(view.Slot))); break;
            case TSlotType::stFloat: text = FloatToValueText("0.######", ReadSlotFloat(view.Slot)); break;
        }
        if (!FOwner.ExchangeOk) return false;
        rows.push_back({"slot " + IntToStr(view.Slot), std::move(text), ""});
    }
    FView = std::move(rows);
    return true;
}

std::span<const TIntachnessCtrlChannel::TSlotView> TDOS12IntachnessCtrlChannel::DisplaySlots() const
{
    // A static array keeps the returned span valid after the call ends; this model shows only slot
    // 0, as unsigned.
    static constexpr TSlotView slots[] = {{0, TSlotType::stUnsigned}};
    return slots;
}

std::span<const TIntachnessCtrlChannel::TSlotView> TDOFIntachnessCtrlChannel::DisplaySlots() const
{
    static constexpr TSlotView slots[] = {
        {0, TSlotType::stInteger}, {1, TSlotType::stFloat}, {2, TSlotType::stFloat}, {3, TSlotType::stInteger}};
    return slots;
}

std::span<const TIntachnessCtrlChannel::TSlotView> TW720IntachnessCtrlChannel::DisplaySlots() const
{
    static constexpr TSlotView slots[] = {{0, TSlotType::stInteger}, {1, TSlotType::stFloat}, {2, TSlotType::stFloat}};
    return slots;
}

std::span<const TIntachnessCtrlChannel::TSlotView> TICDIO24Terra::DisplaySlots() const
{
    static constexpr TSlotView slots[] = {{0, TSlotType::stUnsigned}, {1, TSlotType::stUnsigned}};
    return slots;
}

std::span<const TIntachnessCtrlChannel::TSlotView> TICMIOApex::DisplaySlots() const
{
    static constexpr TSlotView slots[] = {{0, TSlotType::stInteger}, {1, TSlotType::stFloat}, {2, TSlotType::stWord}};
    return slots;
}

std::span<const TIntachnessCtrlChannel::TSlotView> TAOIntachnessCtrlChannel::DisplaySlots() const
{
    static constexpr TSlotView slots[] = {{2, TSlotType::stWord}};
    return slots;
}

float TAOIntachnessCtrlChannel::ReadIndexedFloat(int32_t index)
{
    // The index write to slot 0 (property 2) must come first, because slot 1 (property 3) then
    // exchanges the entry that index selected.
    if (!WriteSlotInteger(0, index)) return 0;
    return ReadSlotFloat(1);
}

bool TAOIntachnessCtrlChannel::WriteIndexedFloat(int32_t index, float value)
{
    // The && skips the value write after a failed index write, so the value never goes to a
    // previously selected entry; ExchangeOk reflects whichever exchange ran last.
    return WriteSlotInteger(0, index) && WriteSlotFloat(1, value);
}

}  // namespace zevo
