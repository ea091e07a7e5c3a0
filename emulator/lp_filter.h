#pragma once
#include <array>
#include <cstdint>

namespace zevo {

// A cascade of first-order low-pass stages smoothing a virtual analog input, with an optional jump
// catcher: a sample farther than the threshold from the last result is held back instead of
// dragging the smoothed curve along.
class TLPFilter {
public:
    static constexpr int MaxOrder = 10;

    int FilterOrder() const { return FFilterOrder; }
    // 1..10; anything else is ignored.
    void SetFilterOrder(int value);

    double Alfa() const { return FAlfa; }
    // Accepted only when 0.1 < value <= 0.999; 0 (the start value) lets every sample through.
    void SetAlfa(double value);

    uint8_t TimeResponse() const { return FTimeResponse; }
    void SetTimeResponse(uint8_t value) { FTimeResponse = value; }

    float JumpThreshold() const { return FJumpThreshold; }
    void SetJumpThreshold(float value) { FJumpThreshold = value; }
    // threshold = percent of the span high - low; false (and nothing changed) unless high >= low
    // and 0 < percent <= 100.
    bool SetJumpThresholdPercent(double percent, double low, double high);
    uint8_t JumpState() const { return FJumpState; }

    // One sample in, the smoothed value out.
    float Next(float x);
    float Result() const { return FResult; }

private:
    static constexpr uint8_t kSettled = 255;

    int FFilterOrder = 2;
    double FAlfa = 0.0;
    uint8_t FTimeResponse = 0;
    float FJumpThreshold = 100.0f;
    uint8_t FJumpState = 0;
    std::array<double, MaxOrder> FStages{};
    float FResult = 0.0f;
};

}  // namespace zevo
