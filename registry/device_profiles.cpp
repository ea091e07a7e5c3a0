#include "registry/device_profiles.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <system_error>

namespace zevo {

// ---- lists ----

bool TFunctionList::Contains(uint16_t number) const
{
    return std::find(FItems.begin(), FItems.begin() + FCount, number) != FItems.begin() + FCount;
}

void TFunctionList::Add(uint16_t number)
{
    if (FCount >= kCapacity || Contains(number)) return;
    FItems[FCount++] = number;
}

TTarkalsPropertyItem* TTarkalsProperties::Add(const TTarkalsPropertyHeader& header)
{
    return Append(std::make_unique<TTarkalsPropertyItem>(FOwner, header));
}

TParameter* TParameters::Add(const TParameterHeader& header)
{
    return Append(std::make_unique<TParameter>(FOwner, header));
}

bool TParameter::Covers(uint16_t reg) const
{
    // Widened so that StartReg + RegCount cannot wrap past 0xFFFF.
    const uint32_t start = StartReg;
    return start <= reg && reg < start + RegCount;
}

int TDeviceList::FindTarkalProperties(uint8_t objectId, uint16_t propertyId,
                                      std::vector<const TTarkalsPropertyItem*>& result) const
{
    result.clear();
    for (int d = 0; d < Count(); ++d) {
        const TDeviceObjects& objects = Items(d)->TarkalMap.Objects;
        const TTarkalsPropertyItem* found = nullptr;
        for (int o = 0; o < objects.Count() && !found; ++o) {
            const TDeviceObject* object = objects.Items(o);
            if ((static_cast<uint32_t>(object->ObjectId) & 0xFFu) != objectId) continue;
            for (int p = 0; p < object->Properties.Count(); ++p) {
                const TTarkalsPropertyItem* property = object->Properties.Items(p);
                if (property->PropertyId == propertyId) {
                    found = property;
                    break;
                }
            }
        }
        if (found) result.push_back(found);
    }
    return static_cast<int>(result.size());
}

int TDeviceList::FindModbusParameters(uint16_t reg, std::vector<const TParameter*>& result) const
{
    result.clear();
    for (int d = 0; d < Count(); ++d) {
        const TAddressSpaces& spaces = Items(d)->ModbusMap.Spaces;
        const TParameter* found = nullptr;
        for (int s = 0; s < spaces.Count() && !found; ++s) {
            const TParameters& parameters = spaces.Items(s)->Parameters;
            for (int p = 0; p < parameters.Count(); ++p) {
                if (parameters.Items(p)->Covers(reg)) {
                    found = parameters.Items(p);
                    break;
                }
            }
        }
        if (found) result.push_back(found);
    }
    return static_cast<int>(result.size());
}

// ---- numbers ----

namespace {

std::string_view TrimBlanks(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

bool ParseProfileDecimal(std::string_view text, int64_t minimum, int64_t maximum, int64_t& value)
{
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would take a second sign ("--1"); digits only from here.
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, 10);
    if (error != std::errc{} || end != text.data() + text.size()) return false;
    // Anything beyond 2^62 is far outside every profile field; this keeps the negation safe.
    if (magnitude > (uint64_t{1} << 62)) return false;
    const int64_t signedValue = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (signedValue < minimum || signedValue > maximum) return false;
    value = signedValue;
    return true;
}

bool ParseProfileHex(std::string_view text, uint32_t maximum, uint32_t& value)
{
    text = TrimBlanks(text);
    if (text.empty()) return false;
    for (char c : text) {
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit) return false;
    }
    uint64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, 16);
    if (error != std::errc{} || end != text.data() + text.size() || parsed > maximum) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// ---- folder listing ----

namespace {

char FoldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string WithForwardSlashes(std::string_view path)
{
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

}  // namespace

bool WildcardMatch(std::string_view mask, std::string_view name)
{
    // "*.*" is the traditional "every file", names without an extension included.
    if (mask == "*.*") mask = "*";
    // Greedy match with one back-track point: the last '*' seen absorbs one more character
    // whenever the rest fails. Linear in practice, never exponential.
    std::size_t m = 0;
    std::size_t n = 0;
    std::size_t starMask = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || FoldCase(mask[m]) == FoldCase(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

std::string JoinProfilePath(std::string_view folder, std::string_view name)
{
    std::string path = WithForwardSlashes(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string ProfileFolder(std::string_view baseDirectory)
{
    return JoinProfilePath(JoinProfilePath(baseDirectory, "DB"), "DevicesXMLProfiles");
}

void TDirFileList::SetActive(bool value)
{
    if (value == FActive) return;
    FActive = value;
    if (FActive)
        List(Folder, Mask);
    else
        FFiles.clear();
}

bool TDirFileList::List(const std::string& folder, const std::string& mask)
{
    Folder = folder;
    Mask = mask;
    FFiles.clear();
    namespace fs = std::filesystem;
    std::error_code error;
    const std::string path = WithForwardSlashes(folder);
    fs::directory_iterator it(path.empty() ? "." : path, error);
    if (error) return false;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        std::error_code statusError;
        if (!it->is_regular_file(statusError) || statusError) continue;
        std::string name = it->path().filename().string();
        if (WildcardMatch(mask, name)) FFiles.push_back(std::move(name));
    }
    return !FFiles.empty();
}

// ---- loading ----

namespace {

// A repeated element is read from its first occurrence through every element sibling after it,
// whatever that sibling is called, as the profiles written by the original tools expect.
template <class F>
bool ForEachFrom(pugi::xml_node parent, const char* name, F&& visit)
{
    for (pugi::xml_node node = parent.child(name); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        if (!visit(node)) return false;
    }
    return true;
}

// A missing child reads as empty text.
std::string ChildText(pugi::xml_node parent, const char* name)
{
    return parent.child(name).text().get();
}

bool ReadFunctions(pugi::xml_node owner, TFunctionList& functions)
{
    return ForEachFrom(owner.child("functions"), "id", [&](pugi::xml_node id) {
        uint32_t number = 0;
        if (!ParseProfileHex(id.text().get(), 0xFFFF, number)) return false;
        functions.Add(static_cast<uint16_t>(number));
        return true;
    });
}

void ReadHeader(pugi::xml_node root, TDeviceDesc& desc)
{
    const pugi::xml_node device = root.child("device");
    if (!device || !device.first_child()) return;
    desc.Header.Name = ChildText(device, "name");
    ForEachFrom(device.child("descriptor"), "desc", [&](pugi::xml_node line) {
        desc.Header.Lines.emplace_back(line.text().get());
        return true;
    });
    ForEachFrom(device.child("vendor"), "item", [&](pugi::xml_node item) {
        TVendorItem* vendor = desc.Vendors.Add();
        vendor->Tag = ChildText(item, "tag");
        vendor->Value = ChildText(item, "value");
        return true;
    });
    ForEachFrom(device.child("struct").child("items"), "item", [&](pugi::xml_node item) {
        desc.Nodes.Add()->Name = ChildText(item, "name");
        return true;
    });
}

bool ReadTarkal(pugi::xml_node protocol, TDeviceDesc& desc)
{
    return ForEachFrom(protocol.child("objects"), "object", [&](pugi::xml_node objectNode) {
        int64_t objectId = 0;
        if (!ParseProfileDecimal(ChildText(objectNode, "id"), std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max(), objectId)) return false;
        TDeviceObject* object =
            desc.TarkalMap.Objects.Add({static_cast<int32_t>(objectId), ChildText(objectNode, "name")});
        return ForEachFrom(objectNode.child("properties"), "property", [&](pugi::xml_node propertyNode) {
            uint32_t propertyId = 0;
            if (!ParseProfileHex(ChildText(propertyNode, "id"), 0xFFFF, propertyId)) return false;
            TTarkalsPropertyItem* property =
                object->Properties.Add({ChildText(propertyNode, "name"), static_cast<uint16_t>(propertyId)});
            return ReadFunctions(propertyNode, property->Functions);
        });
    });
}

bool ReadModbus(pugi::xml_node protocol, TDeviceDesc& desc)
{
    return ForEachFrom(protocol.child("spaces"), "space", [&](pugi::xml_node spaceNode) {
        TAddressSpace* space = desc.ModbusMap.Spaces.Add(ChildText(spaceNode, "name"));
        return ForEachFrom(spaceNode.child("parameters"), "parameter", [&](pugi::xml_node parameterNode) {
            uint32_t startReg = 0;
            int64_t regCount = 0;
            if (!ParseProfileHex(ChildText(parameterNode, "start_reg"), 0xFFFF, startReg)) return false;
            if (!ParseProfileDecimal(ChildText(parameterNode, "count_reg"), 0, 255, regCount)) return false;
            TParameter* parameter = space->Parameters.Add(
                {static_cast<uint16_t>(startReg), static_cast<uint8_t>(regCount), ChildText(parameterNode, "name")});
            return ReadFunctions(parameterNode, parameter->Functions);
        });
    });
}

bool ReadProtocols(pugi::xml_node root, TDeviceDesc& desc)
{
    const pugi::xml_node protocols = root.child("protocols");
    if (!protocols || !protocols.first_child()) return true;
    return ForEachFrom(protocols, "protocol", [&](pugi::xml_node protocol) {
        const std::string name = ChildText(protocol, "name");
        if (name == "Tarkal") return ReadTarkal(protocol, desc);
        if (name == "Modbus") return ReadModbus(protocol, desc);
        return true;
    });
}

bool ReadDocument(const pugi::xml_document& document, TDeviceList& devices)
{
    const pugi::xml_node root = document.document_element();
    if (!root) return false;
    TDeviceDesc& desc = *devices.Add();
    ReadHeader(root, desc);
    return ReadProtocols(root, desc);
}

bool LoadPath(const std::string& path, TDeviceList& devices)
{
    pugi::xml_document document;
    if (!document.load_file(path.c_str())) return false;
    return ReadDocument(document, devices);
}

}  // namespace

TXMLProfileLoader::TXMLProfileLoader()
    : FDevices(std::make_unique<TDeviceList>()), FFiles(std::make_unique<TDirFileList>())
{
    FFiles->Mask = "*.xml";
}

bool TXMLProfileLoader::LoadAll()
{
    FFiles->List(Folder, "*.xml");
    FDevices->Clear();
    for (const std::string& name : FFiles->Files()) {
        // The listed name is used as the file system gave it; only the folder may carry '\'.
        if (!LoadPath(JoinProfilePath(Folder, name), *FDevices)) return false;
    }
    return true;
}

bool TXMLProfileLoader::Load(const std::string& fileName)
{
    return LoadPath(WithForwardSlashes(fileName), *FDevices);
}

bool TXMLProfileLoader::LoadFromMemory(const void* data, std::size_t size)
{
    pugi::xml_document document;
    if (size == 0 || !document.load_buffer(data, size)) return false;
    return ReadDocument(document, *FDevices);
}

}  // namespace zevo
