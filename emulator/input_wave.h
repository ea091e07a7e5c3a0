#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "emulator/virtual_channels.h"

namespace zevo {

// A simulated input over time, as the signal generator (analog inputs) and the remote contact
// (discrete inputs) feed it to a virtual channel.
class TInputWave {
public:
    enum class TShape : uint8_t { Constant, Sine, Ramp };

    // Contact voltages of the remote contact: a discrete input reads them as closed, open and line break.
    static constexpr float ContactClosed = 0.1f;
    static constexpr float ContactOpen = 1.1f;
    static constexpr float ContactBreak = 2.1f;

    // Analog: "const:V", "sine:AMPLITUDE:PERIOD_S[:OFFSET]", "ramp:FROM:TO:PERIOD_S".
    // Discrete: "closed", "open", "break". Numbers use '.' as the decimal point; periods are above 0.
    // Nothing on a malformed text, with the reason in error.
    static std::optional<TInputWave> Parse(std::string_view text, std::string& error);
    // The analog shapes from numbers (the signal generator's fields). A period that is not above 0
    // takes 1 s, so a wave made here always has a valid period.
    static TInputWave Constant(double value);
    static TInputWave Sine(double amplitude, double periodSeconds, double offset);
    static TInputWave Ramp(double from, double to, double periodSeconds);

    // The input at this many seconds after the start.
    float ValueAt(double seconds) const;
    // The kind of channel the wave is meant for: analog or discrete input.
    TVirtualChannelKind ChannelKind() const { return FDiscrete ? TVirtualChannelKind::vkDiscreteInput
                                                               : TVirtualChannelKind::vkAnalogInput; }
    TShape Shape() const { return FShape; }

private:
    TShape FShape = TShape::Constant;
    bool FDiscrete = false;
    // Constant: A. Sine: amplitude A, period P, offset B. Ramp: from A to B over P.
    double FA = 0;
    double FB = 0;
    double FPeriod = 1;
};

}  // namespace zevo
