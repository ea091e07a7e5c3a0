// What one written block of a recording costs, at the most demanding setting a line allows.
//
// 100 channels (the most an experiment holds) give blocks of 200 rows: two sampling rounds, since a
// block never holds more than 200 rows. Each block is the data store's work (200 appends, the last
// one normalizing the block with every channel's slope and offset and handing it over) plus the
// data file's (encoding 200 rows of 12 bytes, one write of 2400 bytes, fdatasync). That is the
// whole path of a block in a recording but the chart; the chart is the window's and not here.
//
// The fastest sampling the line allows, for scale: at 921600 bit/s a Modbus read is an 8-byte request
// and a 9-byte reply (17 characters of 10 bits, 184 us on the wire) framed by two silences of at
// least 1.75 ms (Modbus RTU fixes the 3.5-character silence at 1750 us above 19200 bit/s); with at
// most eight analog inputs a module, 100 channels span 13 modules, and the measurer waits 20 ms
// before each change of address. A round therefore takes at least 100 x 3.68 ms + 13 x 20 ms, so the
// line allows about one round a second, a block every two seconds; the target (<= 1 ms of work per
// block) leaves the line's time almost all to the exchanges.
//
// Beside it, in the same run and on the same disk, interleaved block by block: the same 2400 bytes
// through stdio (fwrite + fflush + fdatasync: the same promise of the rows being on the disk), and
// the floor without that promise (fwrite + fflush only).
//
//   recording_block [DIRECTORY] [BLOCKS]     (default: a scratch folder in the current directory, 2000)
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fmt/core.h>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "experiments/adf_file.h"
#include "experiments/data_store.h"
#include "experiments/experiment_settings.h"

namespace {

using namespace zevo;
using namespace zevo::bench;

constexpr int kChannels = MaxChannelProfiles;
constexpr int kInputsPerModule = 8;
constexpr double kTargetUs = 1000.0;

struct TStats {
    std::vector<double> Us;
    double Median()
    {
        std::sort(Us.begin(), Us.end());
        return Us.empty() ? 0 : Us[Us.size() / 2];
    }
    double Max() const { return Us.empty() ? 0 : *std::max_element(Us.begin(), Us.end()); }
    double Percentile(double p)
    {
        std::sort(Us.begin(), Us.end());
        return Us.empty() ? 0 : Us[std::min(Us.size() - 1, static_cast<size_t>(p * static_cast<double>(Us.size())))];
    }
};

// The fastest sampling rate for 100 channels at 921600 bit/s, by the arithmetic above.
uint32_t LineSamplingRate(double& roundMs)
{
    const double charUs = 10.0 * 1e6 / 921600.0;
    const double readMs = (17 * charUs + 2 * 1750.0) / 1000.0;
    const int modules = (kChannels + kInputsPerModule - 1) / kInputsPerModule;
    roundMs = kChannels * readMs + modules * 20.0;
    return std::max<uint32_t>(1, static_cast<uint32_t>(1000.0 / roundMs));
}

}  // namespace

int main(int argc, char** argv)
{
    std::filesystem::path folder;
    std::filesystem::path scratch;
    if (argc > 1) {
        folder = argv[1];
    } else {
        std::string pattern = (std::filesystem::current_path() / "recording-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("recording_block: mkdtemp");
            return 1;
        }
        folder = scratch = pattern;
    }
    const int blocks = argc > 2 ? std::max(10, std::atoi(argv[2])) : 2000;

    double roundMs = 0;
    TExperimentSettings settings;
    settings.SamplingRate = LineSamplingRate(roundMs);
    for (int i = 0; i < kChannels; ++i) {
        TChannelProfile p;
        p.Address = static_cast<uint8_t>(1 + i / kInputsPerModule);
        p.ChannelIndex = i % kInputsPerModule;
        p.Name = fmt::format("Channel {}", i + 1);
        p.Slope = 1.0f + 0.001f * static_cast<float>(i);
        p.Offset = -0.5f;
        settings.Profiles.Add(std::move(p));
    }

    TDataStore store(settings);
    store.Reset();
    const int blockRows = store.BlockSize();
    const std::string ours = (folder / "ours.adf").string();
    const std::string peer = (folder / "peer.bin").string();
    const std::string plain = (folder / "plain.bin").string();

    TAdfWriter writer;
    std::string error;
    if (!writer.Create(ours, AdfHeaderOf(settings), error)) {
        std::fprintf(stderr, "recording_block: %s\n", error.c_str());
        return 1;
    }
    bool failed = false;
    store.OnBlock = [&](std::span<const TDataRow> rows) {
        if (!writer.Append(rows, error)) failed = true;
    };
    std::FILE* peerFile = std::fopen(peer.c_str(), "wb");
    std::FILE* plainFile = std::fopen(plain.c_str(), "wb");
    if (!peerFile || !plainFile) {
        std::perror("recording_block: fopen");
        return 1;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(blockRows) * AdfRowSize);
    std::vector<TDataRow> rows(static_cast<size_t>(blockRows));

    // The same store with the file left out: its share of the block's work.
    TDataStore bare(settings);
    bare.Reset();
    size_t handed = 0;
    bare.OnBlock = [&handed](std::span<const TDataRow> block) { handed += block.size(); };

    TStats oursUs, peerUs, plainUs, storeUs;
    const double dayPerRow = 1.0 / settings.SamplingRate / kChannels / 86400.0;
    TDateTime now = 46000.5;
    for (int b = 0; b < blocks && !failed; ++b) {
        // The rows a sampling loop would append, prepared first so only the store's and file's work is timed.
        for (int r = 0; r < blockRows; ++r) {
            now += dayPerRow;
            rows[static_cast<size_t>(r)] = {now, std::sin(static_cast<float>(b * blockRows + r) * 0.01f)};
        }
        double start = WallSeconds();
        for (const TDataRow& row : rows) store.Append(row.DateTime, row.Value);
        oursUs.Us.push_back((WallSeconds() - start) * 1e6);

        start = WallSeconds();
        for (const TDataRow& row : rows) bare.Append(row.DateTime, row.Value);
        storeUs.Us.push_back((WallSeconds() - start) * 1e6);

        for (int r = 0; r < blockRows; ++r)
            EncodeAdfRow(rows[static_cast<size_t>(r)], bytes.data() + static_cast<size_t>(r) * AdfRowSize);
        start = WallSeconds();
        const bool peerOk = std::fwrite(bytes.data(), 1, bytes.size(), peerFile) == bytes.size() &&
                            std::fflush(peerFile) == 0 && ::fdatasync(::fileno(peerFile)) == 0;
        peerUs.Us.push_back((WallSeconds() - start) * 1e6);

        start = WallSeconds();
        const bool plainOk = std::fwrite(bytes.data(), 1, bytes.size(), plainFile) == bytes.size() &&
                             std::fflush(plainFile) == 0;
        plainUs.Us.push_back((WallSeconds() - start) * 1e6);
        if (!peerOk || !plainOk) {
            std::perror("recording_block: peer write");
            failed = true;
        }
    }
    writer.Close();
    std::fclose(peerFile);
    std::fclose(plainFile);
    const uint64_t expected = static_cast<uint64_t>(blocks) * static_cast<uint64_t>(blockRows);
    if (failed || writer.RowsWritten() != expected || handed != expected) {
        std::fprintf(stderr, "recording_block: %s (rows written %llu of %llu)\n", error.c_str(),
                     static_cast<unsigned long long>(writer.RowsWritten()), static_cast<unsigned long long>(expected));
        return 1;
    }
    std::error_code ignored;
    if (!scratch.empty()) std::filesystem::remove_all(scratch, ignored);

    fmt::print("recording_block: {} channels, {} Hz (a round takes at least {:.0f} ms at 921600 bit/s), "
               "{} rows ({} bytes) a block, {} blocks in {}\n",
               kChannels, settings.SamplingRate, roundMs, blockRows, bytes.size(), blocks, folder.string());
    fmt::print("  {:<44} median {:8.1f} us   p99 {:8.1f} us   max {:8.1f} us\n",
               "store append + file write + fdatasync (ours)", oursUs.Median(), oursUs.Percentile(0.99), oursUs.Max());
    fmt::print("  {:<44} median {:8.1f} us   p99 {:8.1f} us   max {:8.1f} us\n",
               "  of it the store alone (200 appends)", storeUs.Median(), storeUs.Percentile(0.99), storeUs.Max());
    fmt::print("  {:<44} median {:8.1f} us   p99 {:8.1f} us   max {:8.1f} us\n",
               "peer: fwrite + fflush + fdatasync", peerUs.Median(), peerUs.Percentile(0.99), peerUs.Max());
    fmt::print("  {:<44} median {:8.1f} us   p99 {:8.1f} us   max {:8.1f} us\n",
               "floor: fwrite + fflush (not on the disk)", plainUs.Median(), plainUs.Percentile(0.99), plainUs.Max());
    fmt::print("  ours / peer (median) {:.2f}; target: median <= {:.0f} us a block: {}\n",
               oursUs.Median() / std::max(peerUs.Median(), 1e-9), kTargetUs,
               oursUs.Median() <= kTargetUs ? "met" : "NOT met");
    return 0;
}
