#pragma once
#include <vector>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/responders.h"
#include "experiments/data_store.h"
#include "experiments/experiment_settings.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/timers.h"

namespace zevo {

// Samples the experiment's channels at the sampling rate: one round over the profile list per timer
// tick, each value read through the responder and appended to the data store. A read that fails
// stores a row that says so (NaN, with the cause as its fault), never the value read before.
//
// When a read fails because the line itself is gone, the round is completed with rows that say so,
// every whole round is handed over at once (to reach the file), and sampling rests until the owner has
// opened the line again and calls LineRestored.
class TMeasurer {
public:
    // The sampling timer never runs faster than this.
    static constexpr uint32_t MinIntervalMs = 10;
    // Quiet time on the bus before a request to another module than the one asked last.
    static constexpr uint32_t AddressPauseMs = 20;

    TMeasurer(TExperimentSettings& settings, TTimerService& timers, TClock& clock, TEventPump& pump);
    ~TMeasurer();
    TMeasurer(const TMeasurer&) = delete;
    TMeasurer& operator=(const TMeasurer&) = delete;

    // Normally a TModbusResponder on the application's bus and current access point.
    void SetResponder(std::unique_ptr<TCustomResponder> responder) { FResponder = std::move(responder); }
    TCustomResponder* Responder() const { return FResponder.get(); }

    // After the wizard: takes the sampling interval from the rate and resets the store. Does nothing
    // (and says false) while there is no channel.
    bool Configure();
    // Learns every channel's range, then samples until Stop. False (nothing started) without a
    // channel or a responder, or while already running.
    bool Start();
    // Ends sampling, also from inside a round. The whole rounds in the store are handed over first,
    // so that what was measured reaches the chart and the file.
    void Stop();

    bool Running() const { return FRunning; }
    bool Busy() const { return FBusy; }
    uint32_t IntervalMs() const { return FInterval; }
    TDataStore& Store() { return FStore; }
    const TDataStore& Store() const { return FStore; }
    TClock& Clock() const { return *FClock; }

    // Hands the store's whole rounds over as soon as the oldest of them is ms old (on the monotonic
    // tick), full block or not. A block is sized for the rate asked; when the line cannot keep that
    // rate, a full block takes far longer than it should, and a recording must not hold that much
    // unwritten. 0 (the default): blocks go by size alone.
    void SetBlockAgeLimit(uint32_t ms) { FBlockAgeLimit = ms; }
    uint32_t BlockAgeLimit() const { return FBlockAgeLimit; }

    // Tells the chart a new display period.
    void NotifyDisplayPeriod(uint32_t ms);
    std::function<void(uint32_t ms)> OnDisplayPeriod;

    // The line was lost in the middle of a round (the cause names it: "port lost: COM3: device
    // removed"). Called once per loss, after the round in progress; sampling rests from then on.
    std::function<void(const std::string& cause)> OnLineLost;
    // The owner opened the line again: sampling goes on at the next tick.
    void LineRestored();
    bool LineLost() const { return FLineLost; }
    // When the line was last lost and why (meaningful once LineLosses() > 0).
    TDateTime LineLostAt() const { return FLineLostAt; }
    const std::string& LineLostCause() const { return FLineLostCause; }
    // Since the last Start: how often the line was lost.
    uint64_t LineLosses() const { return FLineLosses; }

    // The words for a row's fault (TDataRow::Fault); empty for 0 or a fault it never gave.
    const std::string& FailureCause(uint16_t fault) const;

    // Since the last Start: reads done and reads that failed (their rows hold NaN: nothing was measured;
    // the rest of a round cut short by a lost line counts as failed too).
    uint64_t Reads() const { return FReads; }
    uint64_t FailedReads() const { return FFailedReads; }
    uint64_t Rounds() const { return FRounds; }
    uint64_t SkippedTicks() const { return FSkipped; }
    // Channels whose range could not be read at the last Start.
    int FailedRangeReads() const { return FFailedRanges; }
    // Of the round read last, by profile: 1 where the read failed (its row repeats the previous
    // value, which a chart should not draw as measured).
    const std::vector<uint8_t>& RoundFailures() const { return FRoundFailures; }

    // The timer interval for a rate: the whole part of 1000 / rate ms, never below MinIntervalMs.
    static uint32_t IntervalForRate(uint32_t samplingRate);

private:
    void Tick();
    // The fault number for a cause, new causes numbered as they come.
    uint16_t FaultOf(const std::string& cause);
    // True while the run that started this round goes on.
    bool Alive(uint64_t run) const { return FRunning && FRun == run; }
    // Waits ms through the pump (events served, no periodic wake-ups); false when the run ended.
    bool Pause(uint32_t ms, uint64_t run);

    TExperimentSettings* FSettings;
    TTimerService* FTimers;
    TClock* FClock;
    TEventPump* FPump;
    std::unique_ptr<TCustomResponder> FResponder;
    TDataStore FStore;
    uint32_t FInterval = 500;
    TTimerId FTimer = 0;
    bool FTimerOn = false;
    bool FRunning = false;
    bool FBusy = false;
    // Counts runs, so that a round interrupted by Stop and a quick Start never carries on into the new run.
    uint64_t FRun = 0;
    int FLastAddress = -1;
    uint32_t FBlockAgeLimit = 0;
    // When the oldest row in the store was taken.
    uint64_t FOldestRowTick = 0;
    uint64_t FReads = 0;
    uint64_t FFailedReads = 0;
    uint64_t FRounds = 0;
    uint64_t FSkipped = 0;
    int FFailedRanges = 0;
    std::vector<uint8_t> FRoundFailures;
    // Causes of failed reads, fault k at k - 1. A line has few ways to fail: the list stays short.
    std::vector<std::string> FCauses;
    bool FLineLost = false;
    TDateTime FLineLostAt = 0;
    std::string FLineLostCause;
    uint64_t FLineLosses = 0;
};

}  // namespace zevo
