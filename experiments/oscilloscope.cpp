#include "experiments/oscilloscope.h"

namespace zevo {

TOscilloscope::TOscilloscope(TTimerService& timers, TClock& clock, TEventPump& pump)
    : FMeasurer(std::make_unique<TMeasurer>(FSettings, timers, clock, pump)),
      FPanel(std::make_unique<TSerializerPanel>(FSettings, *FMeasurer, timers, clock))
{
    FMeasurer->Store().OnBlock = [this](std::span<const TDataRow> rows) {
        FPanel->WriteBlock(rows);
        if (OnBlock) OnBlock(rows);
    };
    FMeasurer->Store().OnRound = [this](std::span<const TDataRow> rows) {
        if (OnRound) OnRound(rows);
    };
    FMeasurer->OnLineLost = [this](const std::string& cause) {
        FPanel->NoteLineLost(FMeasurer->LineLostAt(), cause);
        if (OnLineLost) {
            OnLineLost(cause);
            return;
        }
        Stop();
        if (FPanel->OnError) FPanel->OnError(cause);
    };
}

void TOscilloscope::LineRestored()
{
    if (!FMeasurer->Running() || !FMeasurer->LineLost()) return;
    FPanel->NoteLineBack(FMeasurer->Clock().Now());
    FMeasurer->LineRestored();
}

bool TOscilloscope::Configure() { return FMeasurer->Configure(); }

bool TOscilloscope::StartEnabled() const
{
    return !FMeasurer->Running() && !FSettings.Profiles.Empty() && !FPanel->PlayingBack();
}

bool TOscilloscope::Start()
{
    if (!StartEnabled() || !FMeasurer->Start()) return false;
    FPanel->MeasurerStarted();
    return true;
}

void TOscilloscope::Stop()
{
    if (!FMeasurer->Running()) return;
    FMeasurer->Stop();
    FPanel->MeasurerStopped();
}

bool TOscilloscope::CloseQuery()
{
    if (!FMeasurer->Running()) return true;
    Stop();
    return false;
}

}  // namespace zevo
