// The traffic monitor decodes whatever crossed the line, garbage included. Every input is one frame,
// decoded as both protocols and both directions (a request sent, a reply received), with the
// package note and the clipboard texts. Besides crashes it stops when the tree points outside the
// frame, when a value line leaves its parent's bytes, or when the checksum line and the package
// note disagree with the frame's own CRC.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_support.h"
#include "registry/traffic_decoder.h"

namespace {

using zevo::fuzz::CrcHolds;

void CheckRanges(const std::vector<zevo::TTrafficNode>& nodes, std::size_t first, std::size_t end)
{
    for (const zevo::TTrafficNode& node : nodes) {
        FUZZ_CHECK(!node.Label.empty());
        FUZZ_CHECK(node.First >= first && node.First + node.Count <= end);
        CheckRanges(node.Children, node.First, node.First + node.Count);
    }
}

bool Flagged(const zevo::TTrafficNode& node)
{
    return node.Label.find(zevo::EnglishTrafficTexts().Incorrect) != std::string::npos;
}

std::size_t Lines(const std::string& text)
{
    std::size_t lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::span<const uint8_t> frame(data, size);
    for (const zevo::TTrafficMode mode : {zevo::TTrafficMode::tmTarkal, zevo::TTrafficMode::tmModbus}) {
        for (const uint8_t direction : {uint8_t{0}, uint8_t{1}}) {
            const zevo::TTrafficDecoding decoded = zevo::DecodeTraffic(frame, direction, mode);
            FUZZ_CHECK(!decoded.Nodes.empty());
            CheckRanges(decoded.Nodes, 0, size);
            const zevo::TTrafficNode& last = decoded.Nodes.back();
            if (mode == zevo::TTrafficMode::tmTarkal) {
                // Only a frame of Tarkal's length is taken apart; its last line is the checksum.
                FUZZ_CHECK((decoded.Target.Kind == zevo::TTrafficTarget::TKind::tkTarkal) == (size == 11));
                if (size == 11) {
                    FUZZ_CHECK(last.First == 9 && last.Count == 2);
                    FUZZ_CHECK(Flagged(last) == !CrcHolds(frame));
                    FUZZ_CHECK(decoded.Target.Object == data[2]);
                    FUZZ_CHECK(decoded.Target.Property == (data[3] << 8 | data[4]));
                }
            } else {
                FUZZ_CHECK(decoded.Target.Kind != zevo::TTrafficTarget::TKind::tkTarkal);
                if (size >= 4) {
                    FUZZ_CHECK(last.First == size - 2 && last.Count == 2);
                    FUZZ_CHECK(Flagged(last) == !CrcHolds(frame));
                } else {
                    FUZZ_CHECK(decoded.Nodes.size() == 1 && decoded.Target.Kind == zevo::TTrafficTarget::TKind::tkNone);
                }
                if (decoded.Target.Kind == zevo::TTrafficTarget::TKind::tkModbus)
                    FUZZ_CHECK(decoded.Target.Register == (data[2] << 8 | data[3]));
            }
            // Decoding is a pure function of its arguments.
            const zevo::TTrafficDecoding again = zevo::DecodeTraffic(frame, direction, mode);
            FUZZ_CHECK(again.Target == decoded.Target && again.Nodes.size() == decoded.Nodes.size());
        }
        const std::string note = zevo::PackageNote(frame, mode);
        FUZZ_CHECK(note.empty() == (mode == zevo::TTrafficMode::tmModbus || (size == 11 && CrcHolds(frame))));
    }
    FUZZ_CHECK(zevo::TarkalFrameCorrupted(frame) == !(size == 11 && CrcHolds(frame)));
    FUZZ_CHECK(Lines(zevo::DelphiArrayText(frame)) == size);
    FUZZ_CHECK(Lines(zevo::CArrayText(frame)) == size);
    FUZZ_CHECK(zevo::PackagesClipboardText({frame}).size() == 3 * size + 2);
    return 0;
}
