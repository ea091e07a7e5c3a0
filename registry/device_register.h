#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/range_catalogue.h"  // TLanguageId

// The catalogue of known module models: per model code, the name shown for a found device, its
// icon and the ordered list of the module's objects (channels, managers, controllers). Object
// names are localised, so the application rebuilds the register on every language switch.

namespace zevo {

// One object of a model.
class TChannelRecord {
public:
    TChannelRecord(uint8_t objectType, std::string typeName, std::string note)
        : ObjectType(objectType), TypeName(std::move(typeName)), Note(std::move(note))
    {
    }

    uint8_t ObjectType;
    std::string TypeName;
    // May be empty.
    std::string Note;
};

// The ordered objects of one model: position = object number - 1 = bit in a device's object mask.
class TChannel {
public:
    // The count travels as a byte, so the list holds at most 255 objects; further records are dropped.
    static constexpr int kMaxObjects = 255;

    TChannel() = default;
    TChannel(const TChannel&) = delete;
    TChannel& operator=(const TChannel&) = delete;

    uint8_t Count() const { return static_cast<uint8_t>(FItems.size()); }
    // nullptr outside 0..Count()-1.
    const TChannelRecord* Items(int index) const;
    // A null record is ignored.
    void Add(std::unique_ptr<TChannelRecord> record);
    int CountOfType(uint8_t objectType) const;

private:
    std::vector<std::unique_ptr<TChannelRecord>> FItems;
};

// One known model.
class TDeviceRegisterRecord {
public:
    TDeviceRegisterRecord(uint8_t code, std::string name, int imageIndex)
        : Code(code), Name(std::move(name)), ImageIndex(imageIndex)
    {
    }
    TDeviceRegisterRecord(const TDeviceRegisterRecord&) = delete;
    TDeviceRegisterRecord& operator=(const TDeviceRegisterRecord&) = delete;

    TChannel Objects;
    // The low byte of the code a module reports.
    uint8_t Code;
    std::string Name;
    // 0 unknown device, 1 analog input, 2 analog output, 3 discrete input and input/output,
    // flowmeters, 4 discrete output, mixed and others.
    int ImageIndex;
};

// The last record is the fallback for devices the register does not know.
class TDeviceRegister {
public:
    TDeviceRegister() = default;
    TDeviceRegister(const TDeviceRegister&) = delete;
    TDeviceRegister& operator=(const TDeviceRegister&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    // nullptr outside 0..Count()-1.
    const TDeviceRegisterRecord* Items(int index) const;
    // A null record is ignored.
    void Add(std::unique_ptr<TDeviceRegisterRecord> record);
    void Clear() { FItems.clear(); }

    // The first record before the fallback whose Code is the low byte of code, else the fallback
    // (the last record). nullptr only while the register is empty.
    const TDeviceRegisterRecord* FindByCode(uint16_t code) const;
    // Position of the first record, the fallback included, whose Code is the low byte of code;
    // Count() - 1 when none is.
    int IndexOfCode(uint16_t code) const;
    // ObjectType of object index of FindByCode(code); 0 (no object type) when there is no such object.
    uint8_t ObjectTypeOf(uint16_t code, int index) const;

private:
    std::vector<std::unique_ptr<TDeviceRegisterRecord>> FItems;
};

// Empties the register and fills it with the built-in models, names in the given language
// (34 Ukrainian; every other identifier gets English). Run at start-up and on every language switch.
void FillDeviceRegister(TDeviceRegister& reg, TLanguageId language);

// The localised name of the fallback record.
std::string DeviceNotSupportedText(TLanguageId language);

// The model name of a 16-bit type code, used by the scans to decide whether an answering module is
// one of ours; empty for a code that names no model. This is not always the name the register
// shows for the code (20, 27, 30, 31, 43 differ) and some named codes have no register record.
std::string ModelName(uint16_t code);

}  // namespace zevo
