#include "registry/device_props.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace zevo {

namespace {

// Bits first .. first+count-1.
uint64_t BitRun(int first, int count)
{
    uint64_t bits = 0;
    for (int i = 0; i < count; ++i)
        bits |= uint64_t{1} << (first + i);
    return bits;
}

uint64_t Bit(int n)
{
    return uint64_t{1} << n;
}

// DIO-Apex / DIO4-Terra (4 terminals) and DIO24-Terra (24): each terminal is an input or an output.
// The object word counts inputs in bits 0-4 and outputs in bits 5-9; terminal k is input k or output
// k, so the outputs follow the inputs inside the output block. Bits 0x400 and 0x800 report the DIO
// manager and the line-integrity controller, which sit right after the two blocks.
uint64_t TerminalMask(uint32_t w, int terminals)
{
    const int inputs = std::min(static_cast<int>(w & 0x1F), terminals);
    int outputs = static_cast<int>((w >> 5) & 0x1F);
    if (inputs + outputs > terminals) outputs = terminals - inputs;
    uint64_t mask = BitRun(0, inputs) | BitRun(inputs + terminals, outputs);
    if (w & 0x400) mask |= Bit(2 * terminals);
    if (w & 0x800) mask |= Bit(2 * terminals + 1);
    return mask;
}

// MIO-Terra: 8 analog inputs and 6 analog outputs (bits 0-13 as reported), the analog-output
// integrity controller (0x8000 -> bit 14), then 8 discrete inputs from bit 15 and 8 discrete outputs
// from bit 23 sharing 8 terminals, the DIO manager (0x40000000 -> bit 31) and the second integrity
// controller (0x80000000 -> bit 32).
uint64_t MioTerraMask(uint32_t w)
{
    int inputs = static_cast<int>((w >> 16) & 0xF);
    int outputs = static_cast<int>((w >> 20) & 0xF);
    if (inputs >= 8) {
        inputs = 8;
        outputs = std::min(outputs, 8);
    } else if (inputs + outputs > 8) {
        outputs = 8 - inputs;
    }
    uint64_t mask = w & 0x3FFF;
    if (w & 0x8000) mask |= Bit(14);
    mask |= BitRun(15, inputs);
    mask |= BitRun(inputs == 8 ? 23 : inputs + 23, outputs);
    if (w & 0x40000000) mask |= Bit(31);
    if (w & 0x80000000) mask |= Bit(32);
    return mask;
}

// The object every module of the model has, whatever its object word says; -1 for none.
int AlwaysPresentBit(uint16_t deviceType)
{
    switch (deviceType) {
    case 7: case 38: case 39: case 67: return 10;
    case 10: return 11;
    case 21: case 65: return 25;
    case 33: return 28;
    case 35: case 37: case 40: return 4;
    case 42: return 7;
    case 43: return 12;
    case 64: return 50;
    case 66: return 17;
    case 68: return 8;
    case 69: return 33;
    case 72: return 2;
    case 25: return 13;
    default: return -1;
    }
}

}  // namespace

uint64_t ComputeObjectMask(uint16_t deviceType, uint32_t objectWord)
{
    uint64_t mask = objectWord;
    switch (deviceType) {
    case 39:
    case 67: mask = TerminalMask(objectWord, 4); break;
    case 64: mask = TerminalMask(objectWord, 24); break;
    case 69: mask = MioTerraMask(objectWord); break;
    default: break;
    }
    if (const int bit = AlwaysPresentBit(deviceType); bit >= 0) mask |= Bit(bit);
    return mask;
}

TDeviceProps::TDeviceProps(uint8_t address, uint8_t baudRate, uint8_t parity, uint8_t protocol,
                           uint32_t identification0, std::string name, int32_t serialNumber, uint32_t objectWord,
                           int32_t listIndex, int32_t responseTimeout, uint8_t stopBits, uint8_t byteOrder)
    : Address(address),
      BaudRate(baudRate),
      Protocol(protocol),
      Parity(parity),
      ResponseTimeout(responseTimeout),
      StopBits(stopBits),
      ByteOrder(byteOrder),
      DeviceType(static_cast<uint16_t>(identification0 & 0xFFFF)),
      TypeExtension(static_cast<int32_t>(identification0 >> 16)),
      Name(std::move(name)),
      SerialNumber(serialNumber),
      ObjectMask(ComputeObjectMask(DeviceType, objectWord)),
      ListIndex(listIndex)
{
}

TDeviceProps* TDevicePropsList::Items(int index) const
{
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

bool TDevicePropsList::Add(std::unique_ptr<TDeviceProps> record)
{
    if (!record) return false;
    const int32_t serial = record->SerialNumber;
    if (serial != 1 && std::any_of(FItems.begin(), FItems.end(),
                                   [&](const auto& listed) { return listed->SerialNumber == serial; }))
        return false;
    FItems.push_back(std::move(record));
    if (OnAdd) OnAdd(*this, *FItems.back());
    return true;
}

void TDevicePropsList::Clear()
{
    if (OnClear) OnClear(*this);
    FItems.clear();
}

bool TDevicePropsList::ContainsAddress(uint8_t address) const
{
    return std::any_of(FItems.begin(), FItems.end(), [&](const auto& record) { return record->Address == address; });
}

int TDevicePropsList::SelectedCount() const
{
    return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [](const auto& record) { return record->Selected; }));
}

bool TDevicePropsList::HasObject(int index, int bit) const
{
    const TDeviceProps* record = Items(index);
    return record && record->HasObject(bit);
}

void TChannelMask::Include(int n)
{
    if (n >= 0 && n < 32) FMask |= uint32_t{1} << n;
}

bool TChannelMask::Contains(int n) const
{
    return n >= 0 && n < 32 && ((FMask >> n) & 1u) != 0;
}

int TChannelMask::Count() const
{
    return std::popcount(FMask);
}

}  // namespace zevo
