#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace zevo {

// The holding registers of one window: object `index` lies at First..Last and its property at byte
// distance 2k from First is entry k of table `Table`.
struct TRegisterWindow {
    uint16_t First = 0;
    uint16_t Last = 0;
    uint8_t Table = 0;
};

// Which holding register stands for which object and property on one model. Every property is a
// 32-bit value on two registers, the first at an even address carrying the high 16 bits; object 0
// always lies at 0..15.
class TDeviceRegisterMap {
public:
    // A code that is not emulated gives a map without windows.
    explicit TDeviceRegisterMap(int16_t modelCode);

    // False for an odd address, an address outside every window or past the window's table.
    bool Lookup(uint16_t address, uint8_t& objectNumber, uint16_t& propertyNumber) const;

    int16_t ModelCode() const { return FModelCode; }
    uint8_t WindowCount() const { return FWindowCount; }
    // nullptr outside 0..WindowCount()-1.
    const TRegisterWindow* Windows(int objectNumber) const;
    const std::vector<std::vector<uint16_t>>& Tables() const { return FTables; }

private:
    void SetWindow(int objectNumber, uint16_t first, uint16_t last, uint8_t table);

    int16_t FModelCode;
    uint8_t FWindowCount = 0;
    std::vector<TRegisterWindow> FWindows;
    std::vector<std::vector<uint16_t>> FTables;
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
