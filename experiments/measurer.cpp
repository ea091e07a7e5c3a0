#include "experiments/measurer.h"

#include <algorithm>

namespace zevo {

namespace {
// The pause is slept in slices this long so that the front end stays responsive meanwhile.
constexpr uint32_t PauseSliceMs = 2;
}  // namespace

TMeasurer::TMeasurer(TExperimentSettings& settings, TTimerService& timers, TClock& clock, TEventPump& pump)
    : FSettings(&settings), FTimers(&timers), FClock(&clock), FPump(&pump), FStore(settings)
{
    FInterval = IntervalForRate(settings.SamplingRate);
}

TMeasurer::~TMeasurer()
{
    if (FTimerOn) FTimers->RemoveTimer(FTimer);
}

uint32_t TMeasurer::IntervalForRate(uint32_t samplingRate)
{
    const uint32_t interval = samplingRate == 0 ? MinIntervalMs : 1000 / samplingRate;
    return std::max(interval, MinIntervalMs);
}

bool TMeasurer::Configure()
{
    if (FSettings->Profiles.Empty()) return false;
    FInterval = IntervalForRate(FSettings->SamplingRate);
    FStore.Reset();
    return true;
}

bool TMeasurer::Start()
{
    if (FRunning || !FResponder || FSettings->Profiles.Empty()) return false;
    FInterval = IntervalForRate(FSettings->SamplingRate);
    FRunning = true;
    const uint64_t run = ++FRun;
    FStore.Reset();
    FBusy = false;
    FLastAddress = -1;
    FReads = FFailedReads = FRounds = FSkipped = 0;
    FFailedRanges = 0;
    for (int i = 0; i < FSettings->Profiles.Count() && Alive(run); ++i) {
        TChannelProfile& p = *FSettings->Profiles.Items(i);
        if (!FResponder->ReadRaw(p.Address, p.ChannelIndex, p.RangeCode)) ++FFailedRanges;
    }
    if (!Alive(run)) return false;
    FTimer = FTimers->AddTimer(FInterval, true, [this] { Tick(); });
    FTimerOn = true;
    return true;
}

void TMeasurer::Stop()
{
    if (!FRunning) return;
    FRunning = false;
    if (FTimerOn) FTimers->RemoveTimer(FTimer);
    FTimerOn = false;
    FStore.Flush();
    // A round cut short cannot be stored: the rows of a block come in whole rounds.
    FStore.Reset();
}

void TMeasurer::NotifyDisplayPeriod(uint32_t ms)
{
    if (OnDisplayPeriod) OnDisplayPeriod(ms);
}

bool TMeasurer::Pause(uint32_t ms, uint64_t run)
{
    const uint64_t start = FClock->TickMs();
    for (;;) {
        if (!Alive(run)) return false;
        const uint64_t waited = FClock->TickMs() - start;
        if (waited >= ms) return true;
        FClock->SleepMs(static_cast<uint32_t>(std::min<uint64_t>(ms - waited, PauseSliceMs)));
        FPump->ProcessMessages();
    }
}

void TMeasurer::Tick()
{
    if (!FRunning) return;
    // The front end's loop runs while a round waits, and so does this timer: a round is never
    // entered twice, the tick that finds one running is dropped.
    if (FBusy) {
        ++FSkipped;
        return;
    }
    FBusy = true;
    const uint64_t run = FRun;
    FRoundFailures.assign(static_cast<size_t>(FSettings->Profiles.Count()), 0);
    for (int i = 0; i < FSettings->Profiles.Count(); ++i) {
        TChannelProfile* p = FSettings->Profiles.Items(i);
        if (p == nullptr) break;
        if (FLastAddress >= 0 && FLastAddress != p->Address && !Pause(AddressPauseMs, run)) break;
        const bool ok = FResponder->ReadValue(p->Address, p->ChannelIndex, p->LastValue);
        FLastAddress = p->Address;
        // Stopped while the request waited: the store has been handed over and emptied already.
        if (!Alive(run)) break;
        ++FReads;
        if (!ok) ++FFailedReads;
        FRoundFailures[static_cast<size_t>(i)] = ok ? 0 : 1;
        // The last row completes the round in the store, which shows it to the chart at once and
        // hands it over on Stop even if the run ends right after: it is counted before it is stored.
        const bool roundDone = i + 1 == FSettings->Profiles.Count();
        if (roundDone) ++FRounds;
        if (FStore.RowCount() == 0) FOldestRowTick = FClock->TickMs();
        FStore.Append(FClock->Now(), p->LastValue);
        if (roundDone && FBlockAgeLimit > 0 && Alive(run) && FStore.RowCount() > 0 &&
            FClock->TickMs() - FOldestRowTick >= FBlockAgeLimit)
            FStore.Flush();
        FPump->ProcessMessages();
        if (!Alive(run)) break;
    }
    // A Start from inside this round began a new run with its own flag; leave that one alone.
    if (FRun == run) FBusy = false;
}

}  // namespace zevo
