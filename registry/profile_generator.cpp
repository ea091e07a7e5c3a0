#include "registry/profile_generator.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>

#include "devices/brevis_module.h"
#include "devices/models.h"
#include "registry/device_profiles.h"
#include "registry/device_register.h"

namespace zevo {

namespace {

using K = TObjectKind;
constexpr TPropertyAccess R = TPropertyAccess::Read;
constexpr TPropertyAccess W = TPropertyAccess::Write;
constexpr TPropertyAccess RW = TPropertyAccess::ReadWrite;

// The kinds that share one list of names, and that list. Cursor properties (a list index written
// before each item access) are write-only: the tool never reads them back.
struct TKindNames {
    std::vector<std::optional<K>> Kinds;
    std::vector<TPropertyName> Properties;
};

const std::vector<TKindNames>& NameTable()
{
    static const std::vector<TKindNames> table = [] {
        const std::optional<K> system;
        std::vector<TKindNames> t = {
            {{system},
             {{0, "Model word", R},
              {1, "Serial number", RW},
              {2, "Object word", RW},
              {3, "Communication settings", RW},
              {5, "Save to flash", W},
              {6, "Restore from flash", W},
              {15, "Write-enable key", W},
              {100, "Firmware version", R},
              {101, "Response-timeout index", RW},
              {102, "Machine time", RW},
              {160, "Byte order", RW}}},
            {{K::Simple},
             {{0, "Result value", RW},
              {1, "Current range", RW},
              {2, "Normalizing status", RW},
              {3, "Filter frequency", RW},
              {4, "Channel flags", RW},
              {5, "Time response", RW},
              {14, "Ranges list length", RW},
              {15, "Write-enable key", W},
              {16, "Accuracy", RW},
              {37, "User polynomial coefficient 1", RW},
              {38, "User polynomial coefficient 2", RW},
              {39, "User polynomial coefficient 3", RW},
              {40, "Lower LED indication level", RW},
              {41, "Upper LED indication level", RW},
              {48, "Ranges list index", W},
              {49, "Ranges list item", RW},
              {50, "Measured value", R}}},
            {{K::AO},
             {{0, "Output value", RW},
              {1, "Current range", RW},
              {14, "Ranges list length", RW},
              {15, "Write-enable key", W},
              {16, "Accuracy", RW},
              {48, "Ranges list index", W},
              {49, "Ranges list item", RW}}},
            // The sensor-bus channels answer the common analog selectors as they are.
            {{K::TermoMultiSensor, K::TermoMultiSensorAlarm},
             {{1, "Current range", RW},
              {2, "Normalizing status", RW},
              {14, "Ranges list length", RW},
              {15, "Write-enable key", W},
              {16, "Accuracy", RW},
              {48, "Ranges list index", W},
              {49, "Ranges list item", RW},
              {51, "Command code", RW},
              {52, "Command execution status", R}}},
            {{K::GMax},
             {{1, "Normalizing coefficient 1", W},
              {2, "Normalizing coefficient 2", W},
              {3, "Output value", W},
              {4, "Normalizing status", RW},
              {5, "Output range", RW},
              {6, "Transformation ranges list index", W},
              {7, "Transformation ranges list item", RW},
              {8, "Command", W}}},
            {{K::Flame},
             {{0, "DC level", RW},
              {1, "Algorithm code", RW},
              {2, "AC level", RW},
              {3, "Temperature", R},
              {4, "DO mask", RW},
              {5, "Version index", R},
              {6, "MCU reset", W},
              {7, "Status", R},
              {8, "Zero correction", W},
              {9, "LED active mode", RW},
              {10, "AC", R},
              {11, "DC", R},
              {12, "Levels index", W},
              {13, "Levels", RW},
              {14, "Relay lags index", W},
              {15, "Relay lags", RW},
              {16, "Channel enabled", RW},
              {19, "AO source ID", RW},
              {20, "AO levels index", W},
              {21, "AO levels", RW}}},
            {{K::FotoSensor},
             {{2, "Filter frequency", RW},
              {3, "Detector time", RW},
              {4, "DAC code", RW},
              {5, "Temperature", R},
              {6, "Regulator mode", RW},
              {7, "Current voltage", R},
              {8, "High-pass filter frequency", RW},
              {9, "Polynomial enabled", RW},
              {10, "Polynomial coefficients index", W},
              {11, "Polynomial coefficients", RW},
              {14, "ADC code", R},
              {15, "Normalizing coefficient 1", W},
              {16, "Normalizing coefficient 2", W},
              {17, "Leap level", RW},
              {19, "Second filter frequency", RW},
              {20, "Recovery cycles count", RW}}},
            {{K::Termo},
             {{0, "Raw reading", R},
              {1, "Connected", RW},
              {2, "Temperature", R},
              {3, "Alarm enabled", RW},
              {4, "Alarm minimum", RW},
              {5, "Alarm maximum", RW},
              {6, "Relay enabled", RW},
              {7, "Relay minimum", RW},
              {8, "Relay maximum", RW}}},
            {{K::Flow},
             {{0, "Raw reading", R},
              {1, "Connected", RW},
              {4, "Impulse count, first term", R},
              // Read as the second term of the count; writing 0 resets the channel.
              {5, "Impulse count, second term", RW},
              {9, "Counting front", RW},
              {10, "Channel type", RW},
              {11, "Response time", RW},
              {12, "Impulse weight", RW},
              {13, "Polynomial index", W},
              {14, "Polynomial", RW},
              {15, "Alarm source", RW},
              {16, "Alarm minimum", RW},
              {17, "Alarm maximum", RW},
              {18, "Relay source", RW},
              {19, "Relay minimum", RW},
              {20, "Relay maximum", RW}}},
            {{K::AlarmSystem},
             {{0, "Global enable", RW},
              {2, "Entry index", W},
              {3, "First table flag", RW},
              {4, "First table value 1", RW},
              {5, "First table value 2", RW},
              {6, "Second table flag", RW},
              {7, "Second table value 1", RW},
              {8, "Second table value 2", RW}}},
            {{K::DI},
             {{0, "State", R},
              {2, "Break-line level", RW},
              {3, "True level", RW},
              {5, "Divisor", R},
              {6, "Temperature", R},
              {7, "Write-enable key", W},
              {8, "Break-line control", RW},
              {9, "Hardware range", RW},
              {10, "Time response", RW},
              {11, "Threshold", RW},
              {12, "Hardware channel number", RW}}},
            {{K::DO},
             {{0, "Output state", RW},
              {1, "Sum, first term", RW},
              {2, "Safe-state mask", R},
              {3, "Safe mode", RW},
              {4, "Safe state", W},
              {5, "Start level", RW},
              {6, "Periods list length", RW},
              {7, "Periods list index", W},
              {8, "Periods list item", RW}}},
            {{K::DIOManager},
             {{0, "Input states", R},
              {1, "Outputs", W},
              {2, "Safe-state mask", R},
              {3, "Safe mode", RW},
              {4, "Second states", R}}},
            {{K::DIOManagerExt},
             {{0, "Input word 0", R},
              {1, "Input word 1", R},
              {2, "Input word 2", R},
              {3, "Input word 3", R},
              {4, "Output word 0", RW},
              {5, "Output word 1", RW},
              {6, "Output word 2", RW},
              {7, "Output word 3", RW},
              {8, "Safe-state mask", R},
              {9, "Safe mode", RW}}},
            {{K::DOS12Integrity, K::DOFIntegrity, K::AOIntegrity, K::W720Integrity, K::ICDIO24Terra, K::ICDIOApex,
              K::ICMIOApex},
             {{0, "Status", RW},
              {1, "Enabled", RW},
              {2, "Slot 0", RW},
              {3, "Slot 1", RW},
              {4, "Slot 2", RW},
              {5, "Slot 3", RW}}},
        };
        for (TKindNames& entry : t)
            std::sort(entry.Properties.begin(), entry.Properties.end(),
                      [](const TPropertyName& a, const TPropertyName& b) { return a.Property < b.Property; });
        return t;
    }();
    return table;
}

bool IsNumberedKind(K kind)
{
    switch (kind) {
        case K::Simple:
        case K::AO:
        case K::Termo:
        case K::TermoMultiSensor:
        case K::Flow:
        case K::FotoSensor:
        case K::DI:
        case K::DO:
            return true;
        default:
            return false;
    }
}

std::string_view KindDisplayName(K kind)
{
    switch (kind) {
        case K::Simple: return "Analog input";
        case K::AO: return "Analog output";
        case K::Termo: return "Temperature channel";
        case K::TermoMultiSensor: return "Sensor-bus temperature channel";
        case K::TermoMultiSensorAlarm: return "Sensor-bus temperature alarm";
        case K::Flow: return "Flowmeter channel";
        case K::GMax: return "GMax channel";
        case K::Flame: return "Flame channel";
        case K::FotoSensor: return "Photo sensor channel";
        case K::AlarmSystem: return "Signalling system";
        case K::DI: return "Discrete input";
        case K::DO: return "Discrete output";
        case K::DIOManager:
        case K::DIOManagerExt: return "DIO manager";
        case K::DOS12Integrity:
        case K::DOFIntegrity:
        case K::AOIntegrity:
        case K::W720Integrity:
        case K::ICDIO24Terra:
        case K::ICDIOApex:
        case K::ICMIOApex: return "Line-integrity controller";
        case K::FileManager: return "File manager";
        case K::DataStream: return "Data stream controller";
    }
    return "Object";
}

std::string Decimal(int64_t value)
{
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The loader reads ids and registers as hexadecimal without a prefix.
std::string Hex(uint32_t value)
{
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value, 16);
    std::string hex(text, result.ptr);
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
    return hex;
}

// Tarkal operation byte: 0 reads, 1 writes. Modbus: function 3 reads, 16 (0x10) writes.
constexpr uint16_t kTarkalRead = 0;
constexpr uint16_t kTarkalWrite = 1;
constexpr uint16_t kModbusRead = 3;
constexpr uint16_t kModbusWrite = 16;

// The profile text: one line per leaf record (a property, a parameter) so that the files stay
// small and a change of the model data shows as a readable diff.
class TXmlText {
public:
    void Open(std::string_view tag)
    {
        Indent();
        FText += '<';
        FText += tag;
        FText += ">\n";
        ++FDepth;
    }
    void Close(std::string_view tag)
    {
        --FDepth;
        Indent();
        FText += "</";
        FText += tag;
        FText += ">\n";
    }
    // A whole element on its own line.
    void Line(std::string_view element)
    {
        Indent();
        FText += element;
        FText += '\n';
    }
    void Raw(std::string_view text) { FText += text; }
    const std::string& Text() const { return FText; }

private:
    void Indent() { FText.append(static_cast<std::size_t>(2 * FDepth), ' '); }
    std::string FText;
    int FDepth = 0;
};

std::string Escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Element(std::string_view tag, std::string_view text)
{
    return "<" + std::string(tag) + ">" + Escaped(text) + "</" + std::string(tag) + ">";
}

std::string Functions(TPropertyAccess access, uint16_t read, uint16_t write)
{
    std::string ids;
    if (access != TPropertyAccess::Write) ids += Element("id", Hex(read));
    if (access != TPropertyAccess::Read) ids += Element("id", Hex(write));
    return "<functions>" + ids + "</functions>";
}

struct TProfileObject {
    uint8_t Number = 0;
    bool System = false;
    std::optional<K> Kind;  // none for the system object and for an object only the map knows
    std::string Name;
    // By property number; an empty name stands for a property no table names.
    std::map<uint16_t, TPropertyName> Properties;
};

// The map lets the tool both read and write a register pair, so both functions apply.
TPropertyName Unnamed(uint16_t property)
{
    return {property, {}, TPropertyAccess::ReadWrite};
}

std::string PropertyText(const TPropertyName& property)
{
    return property.Name.empty() ? "Property " + Decimal(property.Property) : std::string(property.Name);
}

std::vector<TProfileObject> CollectObjects(TBrevisModule& module)
{
    std::vector<TProfileObject> objects;
    TProfileObject system;
    system.System = true;
    system.Name = ObjectDisplayName(std::nullopt, 0);
    objects.push_back(std::move(system));

    std::vector<std::size_t> order(module.Objects().size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // By object number; objects sharing a number (the A-Peak output stage on the second analog
    // input) keep their creation order, so look-ups find the first-created one first.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return module.Objects()[a]->ObjectNumber() < module.Objects()[b]->ObjectNumber();
    });
    for (std::size_t i : order) {
        const TModuleObject& source = *module.Objects()[i];
        TProfileObject object;
        object.Number = source.ObjectNumber();
        object.Kind = module.ObjectKinds()[i];
        object.Name = ObjectDisplayName(object.Kind, source.Index());
        objects.push_back(std::move(object));
    }
    for (TProfileObject& object : objects) {
        if (!object.System && !object.Kind) continue;
        for (const TPropertyName& named : NamedProperties(object.System ? std::nullopt : object.Kind))
            object.Properties.emplace(named.Property, named);
    }
    return objects;
}

TProfileObject& ObjectFor(std::vector<TProfileObject>& objects, uint8_t number)
{
    for (TProfileObject& object : objects)
        if (object.Number == number) return object;
    // A register for an object the model does not create: still listed, so that the profile shows
    // every register the tool may address.
    TProfileObject object;
    object.Number = number;
    object.Name = "Object " + Decimal(number);
    const auto at = std::find_if(objects.begin(), objects.end(),
                                 [&](const TProfileObject& o) { return o.Number > number; });
    return *objects.insert(at, std::move(object));
}

std::string SafeFileName(std::string_view modelName)
{
    std::string name;
    for (char c : modelName) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        name += plain ? c : '_';
    }
    if (name.empty() || name.front() == '.') name.insert(name.begin(), '_');
    return name + ".xml";
}

}  // namespace

const std::vector<TPropertyName>& NamedProperties(std::optional<TObjectKind> kind)
{
    static const std::vector<TPropertyName> none;
    for (const TKindNames& entry : NameTable())
        if (std::find(entry.Kinds.begin(), entry.Kinds.end(), kind) != entry.Kinds.end()) return entry.Properties;
    return none;
}

std::optional<TPropertyName> NamedProperty(std::optional<TObjectKind> kind, uint16_t property)
{
    for (const TPropertyName& named : NamedProperties(kind))
        if (named.Property == property) return named;
    return std::nullopt;
}

std::string ObjectDisplayName(std::optional<TObjectKind> kind, int index)
{
    if (!kind) return "System";
    std::string name(KindDisplayName(*kind));
    if (IsNumberedKind(*kind)) name += " " + Decimal(index + 1);
    return name;
}

std::string ModbusParameterName(uint8_t object, uint16_t property, std::string_view name)
{
    return "Object " + Decimal(object) + ", property " + Decimal(property) + ": " + std::string(name);
}

bool ParseModbusParameterName(std::string_view text, uint8_t& object, uint16_t& property, std::string& name)
{
    auto number = [&text](std::string_view prefix, uint32_t maximum, uint32_t& value) {
        if (text.substr(0, prefix.size()) != prefix) return false;
        text.remove_prefix(prefix.size());
        if (text.empty() || text.front() < '0' || text.front() > '9') return false;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
        if (error != std::errc{} || value > maximum) return false;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        return true;
    };
    uint32_t o = 0;
    uint32_t p = 0;
    if (!number("Object ", 0xFF, o) || !number(", property ", 0xFFFF, p)) return false;
    constexpr std::string_view separator = ": ";
    if (text.substr(0, separator.size()) != separator) return false;
    object = static_cast<uint8_t>(o);
    property = static_cast<uint16_t>(p);
    name = std::string(text.substr(separator.size()));
    return true;
}

std::optional<uint16_t> ProfileTypeCode(const TBaseDeviceDesc& desc)
{
    for (int i = 0; i < desc.Vendors.Count(); ++i) {
        const TVendorItem* item = desc.Vendors.Items(i);
        if (item->Tag != kTypeCodeTag) continue;
        int64_t code = 0;
        if (!ParseProfileDecimal(item->Value, 0, 0xFFFF, code)) return std::nullopt;
        return static_cast<uint16_t>(code);
    }
    return std::nullopt;
}

std::optional<TGeneratedProfile> GenerateProfile(uint16_t typeCode)
{
    const std::string_view className = ModelClassOfType(typeCode);
    const std::string modelName = ModelName(typeCode);
    if (className.empty() || modelName.empty()) return std::nullopt;
    std::unique_ptr<TBrevisModule> module = CreateModel(className);
    if (!module) return std::nullopt;

    std::vector<TProfileObject> objects = CollectObjects(*module);
    // The register map as the model registers it; a pair the names do not cover still goes in.
    std::vector<TRecordPOD> rows = module->ModbusMap().Rows();
    for (const TRecordPOD& row : rows) {
        TProfileObject& object = ObjectFor(objects, row.ObjectNumber);
        if (!object.Properties.count(row.PropertyNumber))
            object.Properties.emplace(row.PropertyNumber, Unnamed(row.PropertyNumber));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TRecordPOD& a, const TRecordPOD& b) { return a.Register < b.Register; });

    TXmlText xml;
    xml.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!-- Generated by zevo-profiles from the model table; regenerate instead of editing. -->\n");
    xml.Open("device_profile");
    xml.Open("device");
    xml.Line(Element("name", modelName));
    xml.Open("descriptor");
    xml.Line(Element("desc", modelName + ", device type code " + Decimal(typeCode)));
    xml.Line(Element("desc", "Objects and properties in the Tarkal protocol; holding registers in Modbus RTU"));
    xml.Close("descriptor");
    xml.Open("vendor");
    xml.Line("<item>" + Element("tag", kTypeCodeTag) + Element("value", Decimal(typeCode)) + "</item>");
    xml.Close("vendor");
    xml.Open("struct");
    xml.Open("items");
    for (const TProfileObject& object : objects)
        xml.Line("<item>" + Element("name", object.Name) + "</item>");
    xml.Close("items");
    xml.Close("struct");
    xml.Close("device");

    xml.Open("protocols");
    xml.Open("protocol");
    xml.Line(Element("name", "Tarkal"));
    xml.Open("objects");
    for (const TProfileObject& object : objects) {
        xml.Open("object");
        xml.Line(Element("id", Decimal(object.Number)));
        xml.Line(Element("name", object.Name));
        xml.Open("properties");
        for (const auto& [number, property] : object.Properties)
            xml.Line("<property>" + Element("id", Hex(number)) + Element("name", PropertyText(property)) +
                     Functions(property.Access, kTarkalRead, kTarkalWrite) + "</property>");
        xml.Close("properties");
        xml.Close("object");
    }
    xml.Close("objects");
    xml.Close("protocol");

    xml.Open("protocol");
    xml.Line(Element("name", "Modbus"));
    xml.Open("spaces");
    xml.Open("space");
    xml.Line(Element("name", "Holding registers"));
    xml.Open("parameters");
    for (const TRecordPOD& row : rows) {
        // The first object on the number is the one the translator's frames reach.
        const TProfileObject& object = ObjectFor(objects, row.ObjectNumber);
        const TPropertyName& property = object.Properties.at(row.PropertyNumber);
        // Every property is one 32-bit value in two holding registers.
        xml.Line("<parameter>" + Element("start_reg", Hex(row.Register)) + Element("count_reg", "2") +
                 Element("name", ModbusParameterName(row.ObjectNumber, row.PropertyNumber, PropertyText(property))) +
                 Functions(property.Access, kModbusRead, kModbusWrite) + "</parameter>");
    }
    xml.Close("parameters");
    xml.Close("space");
    xml.Close("spaces");
    xml.Close("protocol");
    xml.Close("protocols");
    xml.Close("device_profile");

    return TGeneratedProfile{typeCode, SafeFileName(modelName), xml.Text()};
}

std::vector<TGeneratedProfile> GenerateProfiles()
{
    std::vector<TGeneratedProfile> profiles;
    for (uint32_t code = 0; code <= 0xFFFF; ++code)
        if (auto profile = GenerateProfile(static_cast<uint16_t>(code))) profiles.push_back(std::move(*profile));
    return profiles;
}

bool WriteProfiles(const std::string& folder, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code code;
    fs::create_directories(folder, code);
    if (code) {
        error = "cannot create " + folder + ": " + code.message();
        return false;
    }
    for (const TGeneratedProfile& profile : GenerateProfiles()) {
        const fs::path target = fs::path(folder) / profile.FileName;
        const fs::path temporary = fs::path(folder) / (profile.FileName + ".tmp");
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(profile.Text.data(), static_cast<std::streamsize>(profile.Text.size()));
            out.close();
            if (!out) {
                fs::remove(temporary, code);
                error = "cannot write " + target.string();
                return false;
            }
        }
        fs::rename(temporary, target, code);
        if (code) {
            error = "cannot write " + target.string() + ": " + code.message();
            fs::remove(temporary, code);
            return false;
        }
    }
    return true;
}

}  // namespace zevo
