#include "tests/support/module_bus.h"

namespace zevo::test {

TScriptedModule& TModuleBus::Add(uint8_t address, uint32_t rate)
{
    std::lock_guard lock(FLock);
    FModules.push_back({std::make_unique<TScriptedModule>(), address, rate, {}});
    FModules.back().Module->SetAddress(address);
    return *FModules.back().Module;
}

void TModuleBus::Silence(uint8_t address, uint16_t property)
{
    std::lock_guard lock(FLock);
    for (TEntry& e : FModules)
        if (e.Address == address) e.Silent.push_back(property);
}

std::vector<uint8_t> TModuleBus::Answer(const uint8_t* frame, size_t count, uint32_t rate)
{
    std::lock_guard lock(FLock);
    FRequests.push_back({std::vector<uint8_t>(frame, frame + count), rate});
    std::vector<uint8_t> line;
    for (TEntry& e : FModules) {
        if (e.Rate != 0 && e.Rate != rate) continue;
        const std::vector<uint8_t> request(frame, frame + count);
        bool silent = false;
        for (const uint16_t property : e.Silent) silent = silent || Addresses(request, property, false);
        if (silent) continue;
        const std::vector<uint8_t> reply =
            FModbus ? e.Module->HandleModbus(frame, count)
                    : (count == 11 ? e.Module->HandleTarkal(frame) : std::vector<uint8_t>{});
        line.insert(line.end(), reply.begin(), reply.end());
    }
    return line;
}

std::vector<TModuleBus::TRequest> TModuleBus::Requests() const
{
    std::lock_guard lock(FLock);
    return FRequests;
}

size_t TModuleBus::FrameLength(const uint8_t* pending, size_t count) const
{
    if (!FModbus) return count >= 11 ? 11 : 0;
    if (count < 2) return 0;
    if (pending[1] != 16) return count >= 8 ? 8 : 0;
    if (count < 7) return 0;
    const size_t length = 9u + pending[6];
    return count >= length ? length : 0;
}

bool TModuleBus::Addresses(const std::vector<uint8_t>& frame, uint16_t property, bool write) const
{
    if (!FModbus) {
        return frame.size() == 11 && frame[1] == (write ? 1 : 0) && frame[2] == 0 &&
               (frame[3] << 8 | frame[4]) == property;
    }
    // The system object's registers, as every model maps them: {property, register}.
    static constexpr uint16_t registers[][2] = {{0, 0},    {1, 2},    {2, 4},     {3, 6},    {5, 8},   {6, 10},
                                                {15, 12}, {16, 14}, {160, 160}, {100, 32}, {101, 34}, {102, 36}};
    if (frame.size() < 8 || frame[1] != (write ? 16 : 3)) return false;
    const uint16_t reg = static_cast<uint16_t>(frame[2] << 8 | frame[3]);
    for (const auto& row : registers)
        if (row[0] == property) return row[1] == reg;
    return false;
}

}  // namespace zevo::test
