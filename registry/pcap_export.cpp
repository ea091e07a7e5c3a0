#include "registry/pcap_export.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "helper/date_time.h"
#include "protocol/buffer.h"
#include "registry/bus_listener.h"
#include "registry/package_container.h"

namespace zevo {

namespace {

// Exported-PDU tags (Wireshark's epan/exported_pdu.h).
constexpr uint16_t kTagEnd = 0;
constexpr uint16_t kTagDissectorName = 12;
constexpr uint16_t kTagProtocolColumn = 33;

constexpr uint32_t kPcapMagicMicroseconds = 0xA1B2C3D4;
constexpr uint32_t kSnapLength = 262144;

void Le16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void Le32(std::string& out, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void Be16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
}

// A text tag, its value padded with zeros to a multiple of four bytes (the padding counts in the
// length; the reader stops the name at the first zero).
void TextTag(std::string& out, uint16_t tag, std::string_view value)
{
    const std::size_t padded = (value.size() + 3) / 4 * 4;
    Be16(out, tag);
    Be16(out, static_cast<uint16_t>(padded));
    out += value;
    out.append(padded - value.size(), '\0');
}

bool SoundTarkal(std::span<const uint8_t> frame)
{
    return frame.size() == 11 && frame[1] <= 1 && Crc16(frame.data(), frame.size()) == 0;
}

// Its length matches what its function code and counts say for a request or a reply, and it checks.
bool SoundModbus(std::span<const uint8_t> frame)
{
    if (frame.size() < 4 || Crc16(frame.data(), frame.size()) != 0) return false;
    const TFrameLength request = ModbusRequestLength(frame);
    const TFrameLength reply = ModbusReplyLength(frame);
    auto fits = [&](const TFrameLength& l) {
        return l.State == TFrameLength::TState::Known && l.Bytes == frame.size();
    };
    return fits(request) || fits(reply);
}

}  // namespace

int64_t EpochUsOf(TDateTime local)
{
    if (!std::isfinite(local)) return 0;
    // Whole days and the microseconds of that day, so that a stamp keeps what the date-time holds
    // below the millisecond.
    constexpr int64_t kUsPerDay = 86400LL * 1000000;
    const auto total = static_cast<int64_t>(std::llround(local * static_cast<double>(kUsPerDay)));
    int64_t day = total / kUsPerDay;
    if (total % kUsPerDay < 0) --day;
    const int64_t usOfDay = total - day * kUsPerDay;
    TDateTimeParts date;
    try {
        date = DecodeDateTime(static_cast<TDateTime>(day));
    } catch (const std::exception&) {
        return 0;
    }
    std::tm tm{};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    // mktime carries the seconds of the day into hours and minutes, by the local time zone's rules.
    tm.tm_sec = static_cast<int>(usOfDay / 1000000);
    tm.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&tm);
    if (seconds == static_cast<std::time_t>(-1)) return 0;
    return static_cast<int64_t>(seconds) * 1000000 + usOfDay % 1000000;
}

TTrafficMode ExportProtocolOf(std::span<const uint8_t> frame, TTrafficMode recordingMode)
{
    if (recordingMode == TTrafficMode::tmModbus)
        return SoundTarkal(frame) && !SoundModbus(frame) ? TTrafficMode::tmTarkal : TTrafficMode::tmModbus;
    return SoundModbus(frame) && !SoundTarkal(frame) ? TTrafficMode::tmModbus : TTrafficMode::tmTarkal;
}

std::string PcapFileBytes(const std::vector<TPcapFrame>& frames)
{
    std::string out;
    Le32(out, kPcapMagicMicroseconds);
    Le16(out, 2);
    Le16(out, 4);
    Le32(out, 0);  // time zone: the stamps are UTC
    Le32(out, 0);  // accuracy
    Le32(out, kSnapLength);
    Le32(out, kPcapLinkTypeUpperPdu);
    for (const TPcapFrame& frame : frames) {
        std::string record;
        if (frame.Protocol == TTrafficMode::tmModbus) {
            TextTag(record, kTagDissectorName, "mbrtu");
        } else {
            TextTag(record, kTagDissectorName, "data");
            TextTag(record, kTagProtocolColumn, "Tarkal");
        }
        Be16(record, kTagEnd);
        Be16(record, 0);
        record.append(reinterpret_cast<const char*>(frame.Bytes.data()), frame.Bytes.size());
        const int64_t us = frame.EpochUs > 0 ? frame.EpochUs : 0;
        Le32(out, static_cast<uint32_t>(us / 1000000));
        Le32(out, static_cast<uint32_t>(us % 1000000));
        Le32(out, static_cast<uint32_t>(record.size()));
        Le32(out, static_cast<uint32_t>(record.size()));
        out += record;
    }
    return out;
}

bool WritePcap(const std::string& path, const std::vector<TPcapFrame>& frames, std::string* why)
{
    const std::string bytes = PcapFileBytes(frames);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (file) file.close();
    if (!file) {
        if (why) *why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::vector<TPcapFrame> PcapFramesOf(const TPackageContainer& packages, TTrafficMode mode)
{
    std::vector<TPcapFrame> frames;
    frames.reserve(static_cast<std::size_t>(packages.Count()));
    for (int i = 0; i < packages.Count(); ++i) {
        const TContainerItem* item = packages.Items(i);
        TPcapFrame frame;
        frame.Bytes.assign(item->Data().begin(), item->Data().end());
        frame.EpochUs = EpochUsOf(item->TimeStamp());
        frame.Protocol = ExportProtocolOf(item->Data(), mode);
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace zevo
