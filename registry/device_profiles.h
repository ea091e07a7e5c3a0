#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Device profiles: XML files that describe one module type for people and for the traffic
// monitor (which objects and properties it has in Tarkal, which registers carry which parameters
// in Modbus). They are read-only input; nothing here writes them.

namespace zevo {

// Every list of a profile owns its children; Items is nullptr outside 0..Count()-1 and Add creates,
// appends and returns the new child.
template <class T>
class TProfileList {
public:
    TProfileList() = default;
    TProfileList(const TProfileList&) = delete;
    TProfileList& operator=(const TProfileList&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    T* Items(int index) const
    {
        return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
    }
    void Clear() { FItems.clear(); }

protected:
    T* Append(std::unique_ptr<T> item)
    {
        FItems.push_back(std::move(item));
        return FItems.back().get();
    }

private:
    std::vector<std::unique_ptr<T>> FItems;
};

class TBaseDeviceDesc;
class TDeviceDesc;
class TDeviceObject;
class TAddressSpace;

// The protocol functions that apply to one property or parameter. A profile names at most eleven;
// further numbers are dropped so that a hostile file cannot grow the list.
class TFunctionList {
public:
    static constexpr int kCapacity = 11;

    uint8_t Count() const { return FCount; }
    // 0 outside 0..Count()-1.
    uint16_t Items(int index) const
    {
        return index >= 0 && index < FCount ? FItems[static_cast<std::size_t>(index)] : 0;
    }
    bool Contains(uint16_t number) const;
    // Ignores a number already present and any number beyond the eleventh.
    void Add(uint16_t number);
    void Clear() { FCount = 0; }

private:
    std::array<uint16_t, kCapacity> FItems{};
    uint8_t FCount = 0;
};

class TDeviceNode {
public:
    std::string Name;
};

class TDeviceNodes : public TProfileList<TDeviceNode> {
public:
    TDeviceNode* Add() { return Append(std::make_unique<TDeviceNode>()); }
};

class TDeviceHeader {
public:
    std::string Name;
    // The description lines, in file order.
    std::vector<std::string> Lines;
};

class TVendorList;

class TVendorItem {
public:
    explicit TVendorItem(TVendorList* owner) : FOwner(owner) {}
    TVendorList* Owner() const { return FOwner; }

    std::string Tag;
    std::string Value;

private:
    TVendorList* FOwner;
};

class TVendorList : public TProfileList<TVendorItem> {
public:
    explicit TVendorList(TBaseDeviceDesc* owner) : FOwner(owner) {}
    TBaseDeviceDesc* Owner() const { return FOwner; }
    TVendorItem* Add() { return Append(std::make_unique<TVendorItem>(this)); }

private:
    TBaseDeviceDesc* FOwner;
};

class TBaseDeviceDesc {
public:
    TBaseDeviceDesc() : Vendors(this) {}
    TBaseDeviceDesc(const TBaseDeviceDesc&) = delete;
    TBaseDeviceDesc& operator=(const TBaseDeviceDesc&) = delete;
    virtual ~TBaseDeviceDesc() = default;

    TDeviceNodes Nodes;
    TDeviceHeader Header;
    TVendorList Vendors;
};

// ---- Tarkal map ----

class TTarkalsPropertyItem;

struct TTarkalsPropertyHeader {
    std::string Name;
    uint16_t PropertyId = 0;
};

class TTarkalsProperties : public TProfileList<TTarkalsPropertyItem> {
public:
    explicit TTarkalsProperties(TDeviceObject* owner) : FOwner(owner) {}
    TDeviceObject* Owner() const { return FOwner; }
    TTarkalsPropertyItem* Add(const TTarkalsPropertyHeader& header);

private:
    TDeviceObject* FOwner;
};

class TTarkalsPropertyItem {
public:
    TTarkalsPropertyItem(TDeviceObject* owner, const TTarkalsPropertyHeader& header)
        : Name(header.Name), PropertyId(header.PropertyId), FOwner(owner)
    {
    }
    TDeviceObject* Owner() const { return FOwner; }

    TFunctionList Functions;
    std::string Name;
    uint16_t PropertyId;

private:
    TDeviceObject* FOwner;
};

struct TDeviceObjectHeader {
    int32_t ObjectId = 0;
    std::string Name;
};

class TDeviceObject {
public:
    TDeviceObject(TDeviceDesc* owner, const TDeviceObjectHeader& header)
        : Properties(this), ObjectId(header.ObjectId), Name(header.Name), FOwner(owner)
    {
    }
    TDeviceObject(const TDeviceObject&) = delete;
    TDeviceObject& operator=(const TDeviceObject&) = delete;
    TDeviceDesc* Owner() const { return FOwner; }

    TTarkalsProperties Properties;
    // Frames carry the object number in one byte, so look-ups compare the low byte only.
    int32_t ObjectId;
    std::string Name;

private:
    TDeviceDesc* FOwner;
};

class TDeviceObjects : public TProfileList<TDeviceObject> {
public:
    explicit TDeviceObjects(TDeviceDesc* owner) : FOwner(owner) {}
    TDeviceDesc* Owner() const { return FOwner; }
    TDeviceObject* Add(const TDeviceObjectHeader& header) { return Append(std::make_unique<TDeviceObject>(FOwner, header)); }

private:
    TDeviceDesc* FOwner;
};

class TTarkalsDeviceMap {
public:
    explicit TTarkalsDeviceMap(TDeviceDesc* owner) : Objects(owner) {}
    TDeviceObjects Objects;
};

// ---- Modbus map ----

class TParameter;

struct TParameterHeader {
    uint16_t StartReg = 0;
    uint8_t RegCount = 0;
    std::string Name;
};

class TParameters : public TProfileList<TParameter> {
public:
    explicit TParameters(TAddressSpace* owner) : FOwner(owner) {}
    TAddressSpace* Owner() const { return FOwner; }
    TParameter* Add(const TParameterHeader& header);

private:
    TAddressSpace* FOwner;
};

class TParameter {
public:
    TParameter(TAddressSpace* owner, const TParameterHeader& header)
        : StartReg(header.StartReg), RegCount(header.RegCount), Name(header.Name), FOwner(owner)
    {
    }
    TAddressSpace* Owner() const { return FOwner; }
    // StartReg <= reg < StartReg + RegCount, counted without 16-bit wrap-around: a parameter at
    // 0xFFFF with two registers does not cover register 0.
    bool Covers(uint16_t reg) const;

    TFunctionList Functions;
    uint16_t StartReg;
    uint8_t RegCount;
    std::string Name;

private:
    TAddressSpace* FOwner;
};

class TAddressSpace {
public:
    TAddressSpace(TDeviceDesc* owner, std::string name) : Name(std::move(name)), Parameters(this), FOwner(owner) {}
    TAddressSpace(const TAddressSpace&) = delete;
    TAddressSpace& operator=(const TAddressSpace&) = delete;
    TDeviceDesc* Owner() const { return FOwner; }

    std::string Name;
    TParameters Parameters;

private:
    TDeviceDesc* FOwner;
};

class TAddressSpaces : public TProfileList<TAddressSpace> {
public:
    explicit TAddressSpaces(TDeviceDesc* owner) : FOwner(owner) {}
    TDeviceDesc* Owner() const { return FOwner; }
    TAddressSpace* Add(std::string name) { return Append(std::make_unique<TAddressSpace>(FOwner, std::move(name))); }

private:
    TDeviceDesc* FOwner;
};

class TModbusDeviceMap {
public:
    explicit TModbusDeviceMap(TDeviceDesc* owner) : Spaces(owner) {}
    TAddressSpaces Spaces;
};

class TDeviceDesc : public TBaseDeviceDesc {
public:
    TDeviceDesc() : TarkalMap(this), ModbusMap(this) {}

    TTarkalsDeviceMap TarkalMap;
    TModbusDeviceMap ModbusMap;
};

// The loaded profiles, in load order.
class TDeviceList : public TProfileList<TDeviceDesc> {
public:
    TDeviceDesc* Add() { return Append(std::make_unique<TDeviceDesc>()); }

    // At most one hit per description, in load order: the first property with this id on the
    // first object (by order) whose id has objectId as its low byte and that has such a property.
    // result is emptied first; returns its size.
    int FindTarkalProperties(uint8_t objectId, uint16_t propertyId,
                             std::vector<const TTarkalsPropertyItem*>& result) const;
    // At most one hit per description: the first parameter, over its spaces in order, that covers
    // reg. result is emptied first; returns its size.
    int FindModbusParameters(uint16_t reg, std::vector<const TParameter*>& result) const;
};

// The names of the files of one folder that match a wildcard ('*' and '?', letters compared
// without regard to case, as profile folders often come from systems that ignore case; "*.*" takes
// every file).
class TDirFileList {
public:
    bool Active() const { return FActive; }
    // Switching on lists Folder with Mask; switching off empties the names.
    void SetActive(bool value);
    std::string Folder = "c:";
    std::string Mask = "*.*";

    // Regular files only, in the order the file system enumerates them. True when at least one
    // name matched. A missing or unreadable folder lists nothing.
    bool List(const std::string& folder, const std::string& mask);
    const std::vector<std::string>& Files() const { return FFiles; }

private:
    bool FActive = true;
    std::vector<std::string> FFiles;
};

bool WildcardMatch(std::string_view mask, std::string_view name);

// Folder names may be written with '\' as on the systems the profiles come from; both separators
// work. The folder and name are joined with a single '/'.
std::string JoinProfilePath(std::string_view folder, std::string_view name);

// Where the profiles live under a base directory (the working directory): "DB/DevicesXMLProfiles".
std::string ProfileFolder(std::string_view baseDirectory);

class TXMLProfileLoader {
public:
    TXMLProfileLoader();

    // The folder of the profiles, e.g. the working directory followed by "DB/DevicesXMLProfiles".
    std::string Folder;

    // Empties the list, then loads every "*.xml" of Folder in listing order. Stops at the first file
    // that fails and returns false; whatever was appended until then (including the failed file's
    // partly read description) stays in the list. An empty or missing folder loads nothing and
    // succeeds.
    bool LoadAll();
    // Appends the file's description. A file that does not parse appends nothing; a file that parses
    // but holds an empty or malformed number keeps its partly read description and fails.
    bool Load(const std::string& fileName);
    // The same from a buffer already in memory.
    bool LoadFromMemory(const void* data, std::size_t size);

    TDeviceList& Devices() { return *FDevices; }
    const TDeviceList& Devices() const { return *FDevices; }
    TDirFileList& Files() { return *FFiles; }

private:
    std::unique_ptr<TDeviceList> FDevices;
    std::unique_ptr<TDirFileList> FFiles;
};

// Profile numbers: decimal (optionally signed) or hexadecimal without prefix, surrounding blanks
// allowed; empty text, stray characters or a value beyond the field's width is malformed.
bool ParseProfileDecimal(std::string_view text, int64_t minimum, int64_t maximum, int64_t& value);
bool ParseProfileHex(std::string_view text, uint32_t maximum, uint32_t& value);

}  // namespace zevo
