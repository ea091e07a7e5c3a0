#include "experiments/data_store.h"

#include <algorithm>
#include <cmath>

namespace zevo {

namespace {
// One rule for the round shown early and the block handed over later, so both carry the same value.
float Normalized(const TChannelProfile& profile, float raw) { return profile.Slope * raw + profile.Offset; }
}  // namespace

int ComputeBlockSize(int channels, uint32_t samplingRate, uint32_t displayPeriodMs)
{
    if (channels <= 0) return 0;
    // At 0 Hz there is no sampling period to divide by: one round per block.
    const double periods = samplingRate == 0 ? 0.0 : displayPeriodMs / (1000.0 / samplingRate);
    // Ties go to the even neighbour; whole rounds are all that count afterwards anyway.
    const double rows = std::nearbyint(channels * (periods + 1.0));
    const double whole = std::floor(rows / channels) * channels;
    if (whole > MaxBlockRows) return channels * (MaxBlockRows / channels);
    return static_cast<int>(whole);
}

void TDataStore::Reset()
{
    FBlockSize = ComputeBlockSize(Channels(), FSettings->SamplingRate, FDisplayPeriod);
    FRows.assign(static_cast<size_t>(FBlockSize), TDataRow{});
    FRowCount = 0;
}

void TDataStore::Append(TDateTime dateTime, float value, uint16_t fault)
{
    if (FRowCount >= FBlockSize) return;  // no channels: nowhere to go
    FRows[static_cast<size_t>(FRowCount++)] = TDataRow{dateTime, value, fault};
    const int n = Channels();
    if (OnRound && n > 0 && FRowCount % n == 0) {
        // Normalized in a copy: the store keeps the raw values until the block is handed over.
        std::vector<TDataRow> round(FRows.begin() + (FRowCount - n), FRows.begin() + FRowCount);
        for (int i = 0; i < n; ++i) {
            TDataRow& row = round[static_cast<size_t>(i)];
            row.Value = Normalized(*FSettings->Profiles.Items(i), row.Value);
        }
        OnRound(round);
    }
    // The row that fills the block is part of it: handing the block over first would drop it.
    // (Checked after the round's handler, which may have reset the store.)
    if (FBlockSize > 0 && FRowCount == FBlockSize) Deliver(FRowCount);
}

void TDataStore::Flush()
{
    const int n = Channels();
    if (n <= 0) return;
    const int whole = FRowCount / n * n;
    if (whole > 0) Deliver(whole);
}

void TDataStore::SetDisplayPeriod(uint32_t ms)
{
    Flush();
    FDisplayPeriod = ms;
    // Keeps the rows of the round being sampled, so that the rest of it stays in step with the profiles.
    const std::vector<TDataRow> pending(FRows.begin(), FRows.begin() + FRowCount);
    Reset();
    for (const TDataRow& row : pending) Append(row.DateTime, row.Value, row.Fault);
}

void TDataStore::Deliver(int count)
{
    const int n = Channels();
    if (n <= 0 || count <= 0) return;
    for (int i = 0; i < count; ++i) {
        TDataRow& row = FRows[static_cast<size_t>(i)];
        row.Value = Normalized(*FSettings->Profiles.Items(i % n), row.Value);
    }
    // The handler sees a copy of its block: drawing or writing it may append or reset meanwhile.
    const std::vector<TDataRow> block(FRows.begin(), FRows.begin() + count);
    const int rest = FRowCount - count;
    std::copy(FRows.begin() + count, FRows.begin() + FRowCount, FRows.begin());
    FRowCount = rest;
    if (OnBlock) OnBlock(block);
}

}  // namespace zevo
