#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zevo {

// At most this many channels take part in one experiment; the data file has a slot for each.
constexpr int MaxChannelProfiles = 100;
// A channel name fits the data file's slot: one length byte and at most 60 bytes of text.
constexpr size_t MaxChannelNameLength = 60;

// One channel of an experiment, in the order channels are sampled.
struct TChannelProfile {
    // Bus address of the module the channel belongs to (taken from its device record).
    uint8_t Address = 0;
    // At most MaxChannelNameLength bytes of UTF-8; see TruncateChannelName.
    std::string Name;
    // Channel index k: the channel is object k + 1 of the module.
    int32_t ChannelIndex = 0;
    float Slope = 1.0f;
    float Offset = 0.0f;
    // The last value read; what a failed read stores again.
    float LastValue = 0.0f;
    // The range code read when the measurer starts. Kept apart from LastValue so that a first read
    // that fails never records the range code as a measured value.
    int32_t RangeCode = 0;
};

// Owns the profiles of an experiment; Items gives nullptr outside the list.
class TChannelProfileList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    bool Empty() const { return FItems.empty(); }
    TChannelProfile* Items(int index);
    const TChannelProfile* Items(int index) const;
    // The new profile (its name cut to fit), or nullptr when the list already holds MaxChannelProfiles.
    TChannelProfile* Add(TChannelProfile profile);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TChannelProfile>> FItems;
};

// Hours, minutes and seconds as the auto-start and auto-stop lists offer them (0..23, 0..59, 0..59).
struct THms {
    uint8_t Hours = 0;
    uint8_t Minutes = 0;
    uint8_t Seconds = 0;

    bool Valid() const { return Hours <= 23 && Minutes <= 59 && Seconds <= 59; }
    uint32_t TotalSeconds() const { return Hours * 3600u + Minutes * 60u + Seconds; }
    // "hh:nn:ss"
    std::string Text() const;
    bool operator==(const THms&) const = default;
};

// What the wizard edits and the oscilloscope's data module holds for one run.
struct TExperimentSettings {
    uint32_t SamplingRate = 2;  // Hz
    TChannelProfileList Profiles;
    // Empty until the user selects a file.
    std::string ResultFileName;
    bool AutoStart = false;
    THms AutoStartTime;
    bool AutoStop = false;
    THms AutoStopDuration;
};

// The longest prefix of name that fits MaxChannelNameLength bytes without splitting a UTF-8 character.
std::string TruncateChannelName(std::string_view name);

// The words of the summary page; the defaults are the English ones, a window passes its language's.
struct TSummaryLabels {
    std::string SamplingRate = "Sampling rate";
    std::string Autostart = "Autostart";
    std::string Autostop = "Autostop";
    std::string Disconnected = "DISCONNECTED";
    std::string SetAtLeastOneChannel = "Set at least one channel";
    std::string ChannelList = "Channel list";
    std::string ColumnHeader = "\xE2\x84\x96                           Slope                           Offset";
};

// The wizard's summary page, one entry per line.
std::vector<std::string> SummaryLines(const TExperimentSettings& settings, const TSummaryLabels& labels = {});

}  // namespace zevo
