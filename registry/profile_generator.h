#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/model_table.h"

// The shipped device profiles are not written by hand: they are generated from the model classes
// (their objects and their Modbus register maps), so that a profile can never disagree with what
// the tool itself sends. The generator writes exactly the format TXMLProfileLoader reads.

namespace zevo {

class TBaseDeviceDesc;

// Which protocol operations apply to a property.
enum class TPropertyAccess : uint8_t { Read, Write, ReadWrite };

struct TPropertyName {
    uint16_t Property = 0;
    std::string_view Name;
    TPropertyAccess Access = TPropertyAccess::ReadWrite;
};

// The properties of an object kind that have a known English name, by rising property number.
// kind nullopt is the system object (object 0 of every module).
const std::vector<TPropertyName>& NamedProperties(std::optional<TObjectKind> kind);
// One of them; nullopt when the kind has no name for the property.
std::optional<TPropertyName> NamedProperty(std::optional<TObjectKind> kind, uint16_t property);

// The English name of an object: "System", "Analog input 3" (channels are numbered by their
// channel index + 1), "DIO manager".
std::string ObjectDisplayName(std::optional<TObjectKind> kind, int index);

// A Modbus parameter carries its Tarkal address in its name, so a register found in a profile
// leads back to the object and property: "Object 1, property 1: Current range".
std::string ModbusParameterName(uint8_t object, uint16_t property, std::string_view name);
// False for a name not of that form (profiles written by hand may name registers freely).
bool ParseModbusParameterName(std::string_view text, uint8_t& object, uint16_t& property, std::string& name);

// The vendor item that carries the device type code of a profile.
inline constexpr std::string_view kTypeCodeTag = "Type code";
// The type code a profile states; nullopt when it states none or not a number 0..65535.
std::optional<uint16_t> ProfileTypeCode(const TBaseDeviceDesc& desc);

struct TGeneratedProfile {
    uint16_t TypeCode = 0;
    std::string FileName;  // "ORN-AIK-BUS.xml"
    std::string Text;      // the whole file, UTF-8
};

// The profile of one device type code; nullopt for a code without a model class. One profile per
// code, not per class: the format names one device per file, and the codes that share a class
// (0, 20 and 31; 4 and 10) are sold under different names.
std::optional<TGeneratedProfile> GenerateProfile(uint16_t typeCode);
// Every profile, by rising type code.
std::vector<TGeneratedProfile> GenerateProfiles();

// Writes every profile into folder (created when missing). Each file is written beside its final
// name first and then renamed, so a reader never sees half a profile. False with a message naming
// the file on the first failure.
bool WriteProfiles(const std::string& folder, std::string& error);

}  // namespace zevo
