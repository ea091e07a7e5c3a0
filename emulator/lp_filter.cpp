#include "emulator/lp_filter.h"

#include <cmath>

namespace zevo {

void TLPFilter::SetFilterOrder(int value)
{
    if (value >= 1 && value <= MaxOrder) FFilterOrder = value;
}

void TLPFilter::SetAlfa(double value)
{
    if (value > 0.1 && value <= 0.999) FAlfa = value;
}

bool TLPFilter::SetJumpThresholdPercent(double percent, double low, double high)
{
    if (!(high >= low) || !(percent > 0.0 && percent <= 100.0)) return false;
    FJumpThreshold = static_cast<float>(percent * (high - low) / 100.0);
    return true;
}

float TLPFilter::Next(float x)
{
    if (FTimeResponse != 0 && std::fabs(FResult - x) > FJumpThreshold) {
        if (FJumpState == 0) {
            // The very first jump (or one held long enough): take the new level at once.
            FStages.fill(x);
            FResult = x;
            FJumpState = kSettled;
        } else if (FJumpState == kSettled) {
            FJumpState = FTimeResponse;
        } else {
            // Hold back for TimeResponse more samples; a level that stays away is then taken
            // (above). Without this count-down a lasting step would be held for ever.
            --FJumpState;
        }
        return FResult;
    }
    FJumpState = kSettled;
    double in = x;
    for (int i = 0; i < FFilterOrder; ++i) {
        FStages[i] = FAlfa * FStages[i] + (1.0 - FAlfa) * in;
        in = FStages[i];
    }
    FResult = static_cast<float>(in);
    return FResult;
}

}  // namespace zevo
