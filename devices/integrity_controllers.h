#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "devices/brevis_module.h"
#include "devices/parameter_view.h"
#include "protocol/brevis_channel.h"

namespace zevo {

// The line-integrity ("system health") controller object of modules with outputs: a status word
// (property 0), an enable flag (property 1) and four slots whose meaning depends on the model (properties 2-5).
// Every operation is one exchange whose success lands in ExchangeOk; a successful write sets
// Modified. The subclasses only give the slots their types.
class TIntachnessCtrlChannel : public TModuleObject {
public:
    static constexpr int SlotCount = 4;

    TIntachnessCtrlChannel(TBrevisModule& owner, uint8_t objectNumber, int index = 0);
    ~TIntachnessCtrlChannel() override;

    // 0 when the read fails.
    int32_t ReadStatus();
    bool WriteStatus(uint32_t value);
    // False when the read fails.
    bool ReadEnabled();
    bool WriteEnabled(bool value);

    // Slot k (0-3) is property k + 2. Any other slot performs no exchange: reads give 0, writes
    // false, and ExchangeOk is cleared.
    int32_t ReadSlotInteger(int slot);
    float ReadSlotFloat(int slot);
    bool WriteSlotInteger(int slot, int32_t value);
    bool WriteSlotFloat(int slot, float value);

    // Status, enabled flag and the typed slots of the model into the display rows of Describe;
    // false at the first failure, when the rows stay as they were.
    bool ReadAll();
    // The rows of the last complete ReadAll (empty before the first).
    std::vector<TParameterView> Describe() const { return FView; }
    TTarkalChannel& Channel() { return *FChannel; }

protected:
    enum class TSlotType : uint8_t { stUnsigned, stInteger, stFloat, stWord };
    struct TSlotView {
        int Slot;
        TSlotType Type;
    };
    // The slots ReadAll can read without side effects, with their types.
    virtual std::span<const TSlotView> DisplaySlots() const { return {}; }

    uint32_t ReadSlotCardinal(int slot) { return static_cast<uint32_t>(ReadSlotInteger(slot)); }
    bool WriteSlotCardinal(int slot, uint32_t value);
    bool WriteSlotBoolean(int slot, bool value);

private:
    // False (after clearing ExchangeOk) for a slot outside 0-3.
    bool SlotOk(int slot);

    std::unique_ptr<TTarkalChannel> FChannel;
    std::vector<TParameterView> FView;
};

class TDOS12IntachnessCtrlChannel : public TIntachnessCtrlChannel {
public:
    using TIntachnessCtrlChannel::TIntachnessCtrlChannel;
    uint32_t ReadSlot0() { return ReadSlotCardinal(0); }
    bool WriteSlot0(uint32_t value) { return WriteSlotCardinal(0, value); }

protected:
    std::span<const TSlotView> DisplaySlots() const override;
};

class TDOFIntachnessCtrlChannel : public TIntachnessCtrlChannel {
public:
    using TIntachnessCtrlChannel::TIntachnessCtrlChannel;
    int32_t ReadSlot0() { return ReadSlotInteger(0); }
    bool WriteSlot0(bool value) { return WriteSlotBoolean(0, value); }
    float ReadSlot1() { return ReadSlotFloat(1); }
    bool WriteSlot1(float value) { return WriteSlotFloat(1, value); }
    float ReadSlot2() { return ReadSlotFloat(2); }
    bool WriteSlot2(float value) { return WriteSlotFloat(2, value); }
    int32_t ReadSlot3() { return ReadSlotInteger(3); }
    bool WriteSlot3(bool value) { return WriteSlotBoolean(3, value); }

protected:
    std::span<const TSlotView> DisplaySlots() const override;
};

class TW720IntachnessCtrlChannel : public TIntachnessCtrlChannel {
public:
    using TIntachnessCtrlChannel::TIntachnessCtrlChannel;
    int32_t ReadSlot0() { return ReadSlotInteger(0); }
    bool WriteSlot0(bool value) { return WriteSlotBoolean(0, value); }
    float ReadSlot1() { return ReadSlotFloat(1); }
    bool WriteSlot1(float value) { return WriteSlotFloat(1, value); }
    float ReadSlot2() { return ReadSlotFloat(2); }
    bool WriteSlot2(float value) { return WriteSlotFloat(2, value); }

protected:
    std::span<const TSlotView> DisplaySlots() const override;
};

class TICDIO24Terra : public TIntachnessCtrlChannel {
public:
    using TIntachnessCtrlChannel::TIntachnessCtrlChannel;
    uint32_t ReadSlot0() { return ReadSlotCardinal(0); }
    bool WriteSlot0(uint32_t value) { return WriteSlotCardinal(0, value); }
    uint32_t ReadSlot1() { return ReadSlotCardinal(1); }
    bool WriteSlot1(uint32_t value) { return WriteSlotCardinal(1, value); }

protected:
    std::span<const TSlotView> DisplaySlots() const override;
};

class TICDIOApex : public TICDIO24Terra {
public:
    using TICDIO24Terra::TICDIO24Terra;
};

class TICMIOApex : public TIntachnessCtrlChannel {
public:
    using TIntachnessCtrlChannel::TIntachnessCtrlChannel;
    int32_t ReadSlot0() { return ReadSlotInteger(0); }
    bool WriteSlot0(uint8_t value) { return WriteSlotInteger(0, value); }
    float ReadSlot1() { return ReadSlotFloat(1); }
    bool WriteSlot1(float value) { return WriteSlotFloat(1, value); }
    uint16_t ReadSlot2() { return static_cast<uint16_t>(ReadSlotInteger(2)); }
    bool WriteSlot2(uint16_t value) { return WriteSlotInteger(2, value); }

protected:
    std::span<const TSlotView> DisplaySlots() const override;
};

// The controller of analog-output models: slot 0 selects an entry of an indexed table whose value
// slot 1 then reads or writes.
class TAOIntachnessCtrlChannel : public TIntachnessCtrlChannel {
public:
    using TIntachnessCtrlChannel::TIntachnessCtrlChannel;
    // 0 when either exchange fails; a failed index write sends no read.
    float ReadIndexedFloat(int32_t index);
    bool WriteIndexedFloat(int32_t index, float value);
    uint16_t ReadSlot2() { return static_cast<uint16_t>(ReadSlotInteger(2)); }
    bool WriteSlot2(uint16_t value) { return WriteSlotInteger(2, value); }

protected:
    // The indexed table is left out: reading it moves the module's cursor.
    std::span<const TSlotView> DisplaySlots() const override;
};

}  // namespace zevo
