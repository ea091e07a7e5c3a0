#include "experiments/experiment_settings.h"

#include "helper/helper.h"
#include "helper/number_format.h"

namespace zevo {

TChannelProfile* TChannelProfileList::Items(int index)
{
    return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

const TChannelProfile* TChannelProfileList::Items(int index) const
{
    return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

TChannelProfile* TChannelProfileList::Add(TChannelProfile profile)
{
    if (Count() >= MaxChannelProfiles) return nullptr;
    profile.Name = TruncateChannelName(profile.Name);
    FItems.push_back(std::make_unique<TChannelProfile>(std::move(profile)));
    return FItems.back().get();
}

std::string THms::Text() const
{
    auto two = [](uint8_t v) { return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10); };
    return two(Hours) + ":" + two(Minutes) + ":" + two(Seconds);
}

std::string TruncateChannelName(std::string_view name)
{
    if (name.size() <= MaxChannelNameLength) return std::string(name);
    size_t cut = MaxChannelNameLength;
    // Back off over continuation bytes (10xxxxxx) to the start of the character that does not fit.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}

std::vector<std::string> SummaryLines(const TExperimentSettings& settings, const TSummaryLabels& labels)
{
    std::vector<std::string> lines;
    lines.push_back(labels.SamplingRate + ": " + IntToStr(settings.SamplingRate));
    lines.emplace_back();
    lines.push_back(labels.Autostart + ": " + (settings.AutoStart ? settings.AutoStartTime.Text() : labels.Disconnected));
    lines.push_back(labels.Autostop + ": " + (settings.AutoStop ? settings.AutoStopDuration.Text() : labels.Disconnected));
    lines.emplace_back();
    lines.emplace_back();
    if (settings.Profiles.Empty()) {
        lines.push_back(labels.SetAtLeastOneChannel);
        return lines;
    }
    lines.push_back(labels.ChannelList);
    lines.push_back(labels.ColumnHeader);
    lines.emplace_back(77, '-');
    for (int i = 0; i < settings.Profiles.Count(); ++i) {
        const TChannelProfile& p = *settings.Profiles.Items(i);
        lines.push_back(IntToStr(static_cast<int64_t>(p.ChannelIndex) + 1) + "\t\t" + FormatFloat("0.000", p.Slope) +
                        "\t\t" + FormatFloat("0.000", p.Offset));
    }
    return lines;
}

}  // namespace zevo
