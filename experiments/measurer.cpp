#include "experiments/measurer.h"

#include <algorithm>
#include <limits>

namespace zevo {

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
    FLineLost = false;
    FLineLosses = 0;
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

void TMeasurer::LineRestored() { FLineLost = false; }

const std::string& TMeasurer::FailureCause(uint16_t fault) const
{
    static const std::string none;
    return fault == 0 || fault > FCauses.size() ? none : FCauses[fault - 1u];
}

uint16_t TMeasurer::FaultOf(const std::string& cause)
{
    for (size_t i = 0; i < FCauses.size(); ++i)
        if (FCauses[i] == cause) return static_cast<uint16_t>(i + 1);
    // Should a line ever find that many ways to fail, the last number stands for the rest.
    if (FCauses.size() >= std::numeric_limits<uint16_t>::max()) return static_cast<uint16_t>(FCauses.size());
    FCauses.push_back(cause);
    return static_cast<uint16_t>(FCauses.size());
}

void TMeasurer::NotifyDisplayPeriod(uint32_t ms)
{
    if (OnDisplayPeriod) OnDisplayPeriod(ms);
}

bool TMeasurer::Pause(uint32_t ms, uint64_t run)
{
    if (!Alive(run)) return false;
    // The bus's own wait: the front end is served throughout and nothing wakes before the pause is
    // over. A stop handed in meanwhile ends the round once it is.
    PumpPause(*FPump, *FClock, ms);
    return Alive(run);
}

void TMeasurer::Tick()
{
    if (!FRunning || FLineLost) return;
    // The front end's loop runs while a round waits, and so does this timer: a round is never
    // entered twice, the tick that finds one running is dropped.
    if (FBusy) {
        ++FSkipped;
        return;
    }
    FBusy = true;
    const uint64_t run = FRun;
    const float notMeasured = std::numeric_limits<float>::quiet_NaN();
    bool lostNow = false;
    const int count = FSettings->Profiles.Count();
    FRoundFailures.assign(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        TChannelProfile* p = FSettings->Profiles.Items(i);
        if (p == nullptr) break;
        uint16_t fault = 0;
        float value = notMeasured;
        if (FLineLost) {
            // The rest of a round the line was lost in: asked of nobody, stored as not measured so
            // that the round keeps its shape and the values measured before the loss are kept.
            fault = FaultOf(FLineLostCause);
        } else {
            if (FLastAddress >= 0 && FLastAddress != p->Address && !Pause(AddressPauseMs, run)) break;
            float read = 0;
            const bool ok = FResponder->ReadValue(p->Address, p->ChannelIndex, read);
            FLastAddress = p->Address;
            // Stopped while the request waited: the store has been handed over and emptied already.
            if (!Alive(run)) break;
            if (ok) {
                p->LastValue = read;
                value = read;
            } else {
                fault = FaultOf(FResponder->LastFailure());
                if (FResponder->LineLost()) {
                    FLineLost = lostNow = true;
                    FLineLostAt = FClock->Now();
                    FLineLostCause = FResponder->LastFailure();
                    ++FLineLosses;
                    // Nothing of this round was measured: the loss itself says all there is to say.
                    if (i == 0) {
                        ++FReads;
                        ++FFailedReads;
                        break;
                    }
                }
            }
        }
        ++FReads;
        if (fault != 0) ++FFailedReads;
        FRoundFailures[static_cast<size_t>(i)] = fault != 0 ? 1 : 0;
        // The last row completes the round in the store, which shows it to the chart at once and
        // hands it over on Stop even if the run ends right after: it is counted before it is stored.
        const bool roundDone = i + 1 == count;
        if (roundDone) ++FRounds;
        if (FStore.RowCount() == 0) FOldestRowTick = FClock->TickMs();
        FStore.Append(FClock->Now(), value, fault);
        if (roundDone && FBlockAgeLimit > 0 && Alive(run) && FStore.RowCount() > 0 &&
            FClock->TickMs() - FOldestRowTick >= FBlockAgeLimit)
            FStore.Flush();
        if (FLineLost) continue;
        FPump->ProcessMessages();
        if (!Alive(run)) break;
    }
    // What was measured up to the loss goes to the file now: the line may not come back.
    if (lostNow && Alive(run)) FStore.Flush();
    // A Start from inside this round began a new run with its own flag; leave that one alone.
    if (FRun == run) FBusy = false;
    if (lostNow && Alive(run) && OnLineLost) OnLineLost(FLineLostCause);
}

}  // namespace zevo
