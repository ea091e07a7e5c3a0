#pragma once
#include <cstddef>
#include <cstdint>
#include <random>

namespace zevo {

struct TFaultSettings {
    // Shares in per cent, 0..100.
    double DropPercent = 0;
    double CorruptPercent = 0;
    // How long every reply is held back.
    uint32_t DelayMs = 0;
    uint32_t Seed = 1;
};

// Line faults for testing a master against the emulator: requests ignored, replies with one bit
// flipped, replies late. The draws come from a seeded generator, so a run can be repeated exactly.
class TFaultInjector {
public:
    explicit TFaultInjector(const TFaultSettings& settings = {});

    // True for the share of requests to leave unanswered.
    bool DropRequest();
    // Flips one bit of the reply for the share of replies to spoil; true when it did.
    bool Corrupt(uint8_t* reply, size_t length);
    uint32_t DelayMs() const { return FSettings.DelayMs; }
    const TFaultSettings& Settings() const { return FSettings; }

private:
    // True with the given chance in per cent; draws nothing for 0 and 100.
    bool Chance(double percent);

    TFaultSettings FSettings;
    std::mt19937 FRandom;
};

}  // namespace zevo
