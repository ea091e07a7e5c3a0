#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace zevo {

struct TModelLayout;

// The holding registers of one window: object `index` lies at First..Last and its property at byte
// distance 2k from First is entry k of table `Table`.
struct TRegisterWindow {
    uint16_t First = 0;
    uint16_t Last = 0;
    uint8_t Table = 0;
};

// One register pair outside every window: the system object's properties above 15 lie where a
// master's Modbus translator puts them (firmware 32, time-out index 34, machine time 36, byte order 160).
struct TRegisterEntry {
    uint16_t Address = 0;
    uint8_t ObjectNumber = 0;
    uint16_t PropertyNumber = 0;
};

// Which holding register stands for which object and property on one model. Every property is a
// 32-bit value on two registers, the first at an even address carrying the high 16 bits; object 0
// always lies at 0..15, its later properties at single entries the windows leave free.
class TDeviceRegisterMap {
public:
    // A code that is not emulated gives a map without windows.
    explicit TDeviceRegisterMap(int16_t modelCode);
    // The map a master's model class registers for a model of the model table: object 0 as for
    // every model, every other object's properties at single entries.
    TDeviceRegisterMap(int16_t modelCode, const TModelLayout& layout);

    // False for an odd address, an address outside every window or past the window's table.
    bool Lookup(uint16_t address, uint8_t& objectNumber, uint16_t& propertyNumber) const;

    int16_t ModelCode() const { return FModelCode; }
    uint8_t WindowCount() const { return FWindowCount; }
    // nullptr outside 0..WindowCount()-1.
    const TRegisterWindow* Windows(int objectNumber) const;
    const std::vector<std::vector<uint16_t>>& Tables() const { return FTables; }
    const std::vector<TRegisterEntry>& Entries() const { return FEntries; }

private:
    void SetWindow(int objectNumber, uint16_t first, uint16_t last, uint8_t table);
    void AddEntry(uint16_t address, uint8_t objectNumber, uint16_t propertyNumber);
    // Properties 0..count-1 of an object on consecutive register pairs from first.
    void AddSequence(uint16_t first, uint8_t objectNumber, uint16_t count);

    int16_t FModelCode;
    uint8_t FWindowCount = 0;
    std::vector<TRegisterWindow> FWindows;
    std::vector<std::vector<uint16_t>> FTables;
    std::vector<TRegisterEntry> FEntries;
};

// The maps of every emulated model, looked up by model code.
class TModbusMapManager {
public:
    TModbusMapManager();

    bool Lookup(int16_t modelCode, uint16_t address, uint8_t& objectNumber, uint16_t& propertyNumber) const;

    int Count() const { return static_cast<int>(FMaps.size()); }
    // nullptr outside 0..Count()-1.
    const TDeviceRegisterMap* Maps(int index) const;

private:
    std::vector<std::unique_ptr<TDeviceRegisterMap>> FMaps;
};

}  // namespace zevo
