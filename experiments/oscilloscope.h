#pragma once
#include <functional>
#include <memory>
#include <span>

#include "experiments/data_store.h"
#include "experiments/experiment_settings.h"
#include "experiments/measurer.h"
#include "experiments/serializer_panel.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/timers.h"

namespace zevo {

// The engine of the oscilloscope window: the experiment settings, the measurer and the recording
// panel, wired as the window needs them. Every block the store hands over is written by the panel
// (while recording) and then given to OnBlock for the chart; each round is given to OnRound as soon
// as it is complete.
class TOscilloscope {
public:
    TOscilloscope(TTimerService& timers, TClock& clock, TEventPump& pump);
    TOscilloscope(const TOscilloscope&) = delete;
    TOscilloscope& operator=(const TOscilloscope&) = delete;

    TExperimentSettings& Settings() { return FSettings; }
    TMeasurer& Measurer() { return *FMeasurer; }
    TSerializerPanel& Panel() { return *FPanel; }

    // The wizard closed with confirmation.
    bool Configure();
    // "Start": enabled while stopped, with channels, and no file played back.
    bool StartEnabled() const;
    bool Start();
    // "Stop": whole rounds still in the store reach the file before it closes.
    void Stop();
    // Closing the window while measuring acts as "Stop" and keeps the window open (false).
    bool CloseQuery();

    // The line was lost while measuring: the rounds up to the loss are in the file, the loss is in its
    // list of gaps, and sampling rests. With OnLineLost set its owner decides (stop, or open the line
    // again and call LineRestored); without, the measurement stops and the panel reports the cause as
    // an error, so that a window shows it rather than curves that merely stop moving.
    std::function<void(const std::string& cause)> OnLineLost;
    // The line is open again: noted in the list of gaps, and sampling goes on.
    void LineRestored();

    // The chart draws the block.
    std::function<void(std::span<const TDataRow> rows)> OnBlock;
    // The chart may draw each round as it completes, ahead of the block that later holds it.
    std::function<void(std::span<const TDataRow> rows)> OnRound;

private:
    TExperimentSettings FSettings;
    std::unique_ptr<TMeasurer> FMeasurer;
    std::unique_ptr<TSerializerPanel> FPanel;
};

}  // namespace zevo
