#include "emulator/device_register_map.h"

#include "devices/model_table.h"

namespace zevo {

namespace {

// Property numbers in entry order; entry k sits 2k registers into a window.
const std::vector<uint16_t> kSystemTable = {0, 1, 2, 3, 5, 6, 15};
const std::vector<uint16_t> kAITable = {0, 1, 2, 3, 4, 5, 16, 14, 15, 37, 38, 39, 40, 41, 48, 49, 50};
const std::vector<uint16_t> kAOTable = {0, 1, 2, 16, 14, 15, 48, 49};
const std::vector<uint16_t> kD9Table = {0, 1, 2, 3, 4, 5, 6, 7, 8};
const std::vector<uint16_t> kD11Table = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const std::vector<uint16_t> kD5Table = {0, 1, 2, 3, 4};

uint16_t Reg(int value) { return static_cast<uint16_t>(value); }

}  // namespace

TDeviceRegisterMap::TDeviceRegisterMap(int16_t modelCode) : FModelCode(modelCode)
{
    int windows = 0;
    switch (modelCode) {
        case 0: windows = 5; break;
        case 1: windows = 9; break;
        case 2: windows = 5; break;
        case 3: windows = 7; break;
        case 4:
        case 10:
        case 5: windows = 18; break;
        case 6: windows = 17; break;
        case 7: windows = 16; break;
        case 8: windows = 6; break;
        case 17: windows = 20; break;
        default: return;
    }
    FWindowCount = static_cast<uint8_t>(windows);
    FWindows.resize(windows);
    FTables.push_back(kSystemTable);
    SetWindow(0, 0, 15, 0);
    FEntries = {{32, 0, 100}, {34, 0, 101}, {36, 0, 102}, {160, 0, 160}};

    switch (modelCode) {
        case 0:
        case 1:
            FTables.push_back(kAITable);
            for (int n = 1; n <= (modelCode == 0 ? 4 : 8); ++n) SetWindow(n, Reg(256 * n), Reg(256 * n + 32), 1);
            break;
        case 2:
        case 3:
            FTables.push_back(kAOTable);
            for (int n = 1; n <= (modelCode == 2 ? 4 : 6); ++n)
                SetWindow(n, Reg(16 + 32 * (n - 1)), Reg(30 + 32 * (n - 1)), 1);
            break;
        case 4:
        case 10:
            FTables = {kSystemTable, kD11Table, kD9Table, kD5Table};
            for (int n = 1; n <= 8; ++n) SetWindow(n, Reg(256 * n + 16), Reg(256 * n + (modelCode == 4 ? 38 : 36)), 1);
            SetWindow(9, 2320, 2338, 2);
            SetWindow(10, 2576, 2594, 2);
            SetWindow(11, 2832, 2840, 3);
            break;
        case 5:
            FTables = {kSystemTable, kD9Table, kD11Table, kD5Table};
            for (int n = 1; n <= 8; ++n) SetWindow(n, Reg(256 * n + 16), Reg(256 * n + 34), 1);
            SetWindow(9, 2320, 2340, 2);
            SetWindow(10, 2576, 2596, 2);
            SetWindow(11, 2832, 2840, 3);
            break;
        case 6:
            // The D5 table is there but no window of this model uses it.
            FTables = {kSystemTable, kD11Table, kD9Table, kD5Table};
            for (int n = 1; n <= 4; ++n) SetWindow(n, Reg(256 * n + 16), Reg(256 * n + 36), 1);
            for (int n = 13; n <= 16; ++n) SetWindow(n, Reg(256 * n + 16), Reg(256 * n + 36), 2);
            // The DIO manager (object 17) where the master's model class looks for it.
            AddSequence(4368, 17, 5);
            break;
        case 7:
            FTables = {kSystemTable, kD9Table, kD5Table};
            for (int n = 1; n <= 8; ++n) SetWindow(n, Reg(256 * n + 16), Reg(256 * n + 34), 1);
            SetWindow(9, 2832, 2838, 2);
            // The master's model class has the DIO manager (object 9) at 2320, like the ORN-DO-BUS.
            AddSequence(2320, 9, 5);
            break;
        case 8:
            FTables = {kSystemTable, kD9Table, kD5Table};
            for (int n = 1; n <= 4; ++n) SetWindow(n, Reg(256 * n + 16), Reg(256 * n + 34), 1);
            SetWindow(5, 1296, 1304, 2);
            break;
        case 17:
            FTables = {kSystemTable, kD9Table, kD5Table};
            for (int n = 1; n <= 12; ++n) SetWindow(n, Reg(256 * n + 16), Reg(256 * n + 34), 1);
            SetWindow(13, 3344, 3352, 2);
            break;
        default: break;
    }
}

TDeviceRegisterMap::TDeviceRegisterMap(int16_t modelCode, const TModelLayout& layout) : FModelCode(modelCode)
{
    FWindowCount = 1;
    FWindows.resize(1);
    FTables.push_back(kSystemTable);
    SetWindow(0, 0, 15, 0);
    FEntries = {{32, 0, 100}, {34, 0, 101}, {36, 0, 102}, {160, 0, 160}};
    // As the master's translator registers them: in row order, an address or an (object, property)
    // pair taken already is skipped.
    for (const TMapRow& row : layout.Map)
        for (int n = row.From; n <= row.To; ++n) {
            const int base = row.Mult * n + row.Add;
            for (const auto& [offset, property] : PropertySetEntries(row.Set, row.SeqCount))
                AddEntry(Reg(base + offset), static_cast<uint8_t>(n), property);
        }
}

void TDeviceRegisterMap::AddEntry(uint16_t address, uint8_t objectNumber, uint16_t propertyNumber)
{
    uint8_t object = 0;
    uint16_t property = 0;
    if ((address & 1) || Lookup(address, object, property)) return;
    for (const TRegisterEntry& e : FEntries)
        if (e.ObjectNumber == objectNumber && e.PropertyNumber == propertyNumber) return;
    FEntries.push_back({address, objectNumber, propertyNumber});
}

void TDeviceRegisterMap::AddSequence(uint16_t first, uint8_t objectNumber, uint16_t count)
{
    for (uint16_t k = 0; k < count; ++k) AddEntry(static_cast<uint16_t>(first + 2 * k), objectNumber, k);
}

void TDeviceRegisterMap::SetWindow(int objectNumber, uint16_t first, uint16_t last, uint8_t table)
{
    FWindows[objectNumber] = TRegisterWindow{first, last, table};
}

const TRegisterWindow* TDeviceRegisterMap::Windows(int objectNumber) const
{
    if (objectNumber < 0 || objectNumber >= static_cast<int>(FWindows.size())) return nullptr;
    return &FWindows[objectNumber];
}

bool TDeviceRegisterMap::Lookup(uint16_t address, uint8_t& objectNumber, uint16_t& propertyNumber) const
{
    if (address & 1) return false;
    // Unused windows are 0..0: window 0 (0..15) always catches address 0 first.
    for (size_t n = 0; n < FWindows.size(); ++n) {
        const TRegisterWindow& w = FWindows[n];
        if (address < w.First || address > w.Last) continue;
        // Every window is narrower than 256 addresses.
        const size_t index = ((address - w.First) % 256) / 2;
        if (w.Table >= FTables.size()) return false;
        const std::vector<uint16_t>& table = FTables[w.Table];
        if (index >= table.size()) return false;
        objectNumber = static_cast<uint8_t>(n);
        propertyNumber = table[index];
        return true;
    }
    for (const TRegisterEntry& e : FEntries)
        if (e.Address == address) {
            objectNumber = e.ObjectNumber;
            propertyNumber = e.PropertyNumber;
            return true;
        }
    return false;
}

TModbusMapManager::TModbusMapManager()
{
    for (int16_t code : {0, 1, 2, 3, 4, 10, 5, 6, 7, 8, 17}) FMaps.push_back(std::make_unique<TDeviceRegisterMap>(code));
}

const TDeviceRegisterMap* TModbusMapManager::Maps(int index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return FMaps[index].get();
}

bool TModbusMapManager::Lookup(int16_t modelCode, uint16_t address, uint8_t& objectNumber,
                               uint16_t& propertyNumber) const
{
    for (const auto& map : FMaps)
        if (map->ModelCode() == modelCode && map->Lookup(address, objectNumber, propertyNumber)) return true;
    return false;
}

}  // namespace zevo
