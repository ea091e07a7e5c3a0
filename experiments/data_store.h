#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "experiments/experiment_settings.h"
#include "platform/clock.h"

namespace zevo {

// One sample: when it was taken and its value (raw while in the store, normalized once handed over).
// A read that failed measured nothing: its row keeps the moment it was tried, NaN as its value (never
// the value read before, which would pass for a measurement) and a non-zero Fault that the measurer
// turns into words (TMeasurer::FailureCause). Rows read back from a data file carry no fault; their
// NaN values tell the same.
struct TDataRow {
    TDateTime DateTime = 0;
    float Value = 0;
    uint16_t Fault = 0;
    bool operator==(const TDataRow&) const = default;
};

// A block never holds more rows than this, however short the sampling period.
constexpr int MaxBlockRows = 200;
// What the display period is before the chart sets one.
constexpr uint32_t DefaultDisplayPeriodMs = 10000;

// Rows per block for n channels: enough whole sampling rounds to fill the display period plus one,
// cut down to whole rounds within MaxBlockRows. No channels, no block.
int ComputeBlockSize(int channels, uint32_t samplingRate, uint32_t displayPeriodMs);

// Collects the rows of the running experiment and hands them over a block at a time, normalized
// with the slope and offset of the channel each row belongs to (row i of a block belongs to
// profile i mod n, since a block starts at a round's beginning). Each round is also shown as soon
// as it is complete, for a display that follows the measurement between blocks.
class TDataStore {
public:
    using TBlockEvent = std::function<void(std::span<const TDataRow> rows)>;

    explicit TDataStore(const TExperimentSettings& settings) : FSettings(&settings) {}

    // Recomputes the block size from the settings and empties the store.
    void Reset();
    // Stores a row; a row that completes a round shows the round, and one that fills the block then
    // hands the block over.
    void Append(TDateTime dateTime, float value, uint16_t fault = 0);
    // Hands the whole rounds held so far over as a short block, keeping the rows of a round still
    // being sampled at the front. Nothing happens when no round is complete.
    void Flush();
    // Changes the block size for the new period. Rows already stored are handed over first, so that
    // a change of the chart's time scale in the middle of a recording loses nothing.
    void SetDisplayPeriod(uint32_t ms);

    uint32_t DisplayPeriod() const { return FDisplayPeriod; }
    int BlockSize() const { return FBlockSize; }
    int RowCount() const { return FRowCount; }
    std::span<const TDataRow> Rows() const { return {FRows.data(), static_cast<size_t>(FRowCount)}; }

    // Set by the oscilloscope: the recording panel writes the block, then the chart draws it.
    TBlockEvent OnBlock;
    // A round just completed: its n rows, normalized as the block will hold them, row i for
    // profile i. Comes before the block that holds the round; the rows stay in the store until then.
    TBlockEvent OnRound;

private:
    int Channels() const { return FSettings->Profiles.Count(); }
    // Normalizes and hands over the first count rows (whole rounds), then moves the rest to the front.
    void Deliver(int count);

    const TExperimentSettings* FSettings;
    std::vector<TDataRow> FRows;
    int FBlockSize = 0;
    int FRowCount = 0;
    uint32_t FDisplayPeriod = DefaultDisplayPeriodMs;
};

}  // namespace zevo
