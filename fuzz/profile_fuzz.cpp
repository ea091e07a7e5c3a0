// Profiles come from a folder anyone can drop files into; the loader must survive any bytes.
// Property: never crashes, never reads or writes out of bounds, and what it keeps obeys the
// limits the rest of the tool relies on (at most 11 functions per entry, parents linked back).

#include "registry/device_profiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

void CheckFunctions(const zevo::TFunctionList& functions)
{
    Check(functions.Count() <= zevo::TFunctionList::kCapacity);
    for (int i = 0; i < functions.Count(); ++i)
        for (int j = i + 1; j < functions.Count(); ++j)
            Check(functions.Items(i) != functions.Items(j));
}

void CheckDescription(const zevo::TDeviceDesc& desc)
{
    const auto& objects = desc.TarkalMap.Objects;
    for (int o = 0; o < objects.Count(); ++o) {
        const zevo::TDeviceObject* object = objects.Items(o);
        Check(object->Owner() == &desc);
        for (int p = 0; p < object->Properties.Count(); ++p) {
            Check(object->Properties.Items(p)->Owner() == object);
            CheckFunctions(object->Properties.Items(p)->Functions);
        }
    }
    const auto& spaces = desc.ModbusMap.Spaces;
    for (int s = 0; s < spaces.Count(); ++s) {
        const zevo::TAddressSpace* space = spaces.Items(s);
        Check(space->Owner() == &desc);
        for (int p = 0; p < space->Parameters.Count(); ++p) {
            Check(space->Parameters.Items(p)->Owner() == space);
            CheckFunctions(space->Parameters.Items(p)->Functions);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    zevo::TXMLProfileLoader loader;
    // Load twice: the second description must not disturb the first one's links.
    loader.LoadFromMemory(data, size);
    loader.LoadFromMemory(data, size);
    const zevo::TDeviceList& devices = loader.Devices();
    for (int d = 0; d < devices.Count(); ++d)
        CheckDescription(*devices.Items(d));

    // Look-ups keyed by the input itself, so the fuzzer can steer them onto what it loaded.
    const uint8_t objectId = size > 0 ? data[0] : 0;
    const uint16_t key = size > 2 ? static_cast<uint16_t>(data[1] << 8 | data[2]) : 0;
    std::vector<const zevo::TTarkalsPropertyItem*> properties;
    std::vector<const zevo::TParameter*> parameters;
    const int propertyHits = devices.FindTarkalProperties(objectId, key, properties);
    const int parameterHits = devices.FindModbusParameters(key, parameters);
    Check(propertyHits <= devices.Count() && parameterHits <= devices.Count());
    for (const auto* property : properties)
        Check(property->PropertyId == key && (static_cast<uint32_t>(property->Owner()->ObjectId) & 0xFF) == objectId);
    for (const auto* parameter : parameters)
        Check(parameter->Covers(key));
    return 0;
}
