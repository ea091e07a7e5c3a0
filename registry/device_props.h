#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The modules found on the line now: one TDeviceProps per module a scan identified, in the order
// of discovery (which is the row order of the device list).

namespace zevo {

// Bit n set = object n+1 of the model's object list is present on this module. Models whose
// terminals are configurable as inputs or outputs (DIO-Apex, DIO4-Terra, DIO24-Terra, MIO-Terra)
// derive it from the object word; every other model reports it as is. Models with an object that
// every module has (the Modbus map constructor and the like) get its bit set in any case.
uint64_t ComputeObjectMask(uint16_t deviceType, uint32_t objectWord);

class TDeviceProps {
public:
    // identification0 is property 0 of object 0 (type code in bits 0-15, type extension in bits
    // 16-31); objectWord is property 2.
    TDeviceProps(uint8_t address, uint8_t baudRate, uint8_t parity, uint8_t protocol, uint32_t identification0,
                 std::string name, int32_t serialNumber, uint32_t objectWord, int32_t listIndex,
                 int32_t responseTimeout, uint8_t stopBits, uint8_t byteOrder);

    // Object present on this module; bits 64 and above are absent.
    bool HasObject(int bit) const { return bit >= 0 && bit < 64 && ((ObjectMask >> bit) & 1u) != 0; }

    uint8_t Address;
    // Serial rate code (4 = 1200 ... 20 = 921600).
    uint8_t BaudRate;
    // 0 Tarkal, 1 Modbus RTU, 2 AdLink, 3 AdLink with checksum.
    uint8_t Protocol;
    // 0 none, 1 odd, 2 even, 3 mark, 4 space.
    uint8_t Parity;
    int32_t ResponseTimeout;
    uint8_t StopBits;
    // A TByteOrder value; 8 (boNAN) means the module has no choice of byte order.
    uint8_t ByteOrder;
    // 0xFFFF: the module could not be identified and cannot be configured.
    uint16_t DeviceType;
    int32_t TypeExtension;
    std::string Name;
    int32_t SerialNumber;
    uint64_t ObjectMask;
    // How many records the found-device list held when this one was made.
    int32_t ListIndex;
    // Marked for group adjustment.
    bool Selected = false;
};

class TDevicePropsList {
public:
    TDevicePropsList() = default;
    TDevicePropsList(const TDevicePropsList&) = delete;
    TDevicePropsList& operator=(const TDevicePropsList&) = delete;

    // Called before the records go, while they are still readable.
    std::function<void(TDevicePropsList&)> OnClear;
    // Called after a record was accepted, with the new record.
    std::function<void(TDevicePropsList&, TDeviceProps&)> OnAdd;

    int Count() const { return static_cast<int>(FItems.size()); }
    // nullptr outside 0..Count()-1.
    TDeviceProps* Items(int index) const;

    // Takes a record found by a scan. Refused (and destroyed) when it is null or duplicates the
    // serial number of a listed module; serial number 1 is what unprogrammed modules report, so it
    // never counts as a duplicate.
    bool Add(std::unique_ptr<TDeviceProps> record);
    // Calls OnClear, then destroys every record; pointers into the list become invalid.
    void Clear();

    bool ContainsAddress(uint8_t address) const;
    int SelectedCount() const;
    // False for a record index outside the list.
    bool HasObject(int index, int bit) const;

private:
    std::vector<std::unique_ptr<TDeviceProps>> FItems;
};

// The channels chosen for group adjustment: bit n = channel n, n = 0..31.
class TChannelMask {
public:
    void Clear() { FMask = 0; }
    // Ignored for n outside 0..31.
    void Include(int n);
    // False for n outside 0..31.
    bool Contains(int n) const;
    int Count() const;
    uint32_t Mask() const { return FMask; }

private:
    uint32_t FMask = 0;
};

}  // namespace zevo
