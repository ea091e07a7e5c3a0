#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "registry/traffic_decoder.h"

// Recorded traffic as a pcap file for Wireshark and tshark.
//
// Link type 252 (LINKTYPE_WIRESHARK_UPPER_PDU, "exported PDU") carries each frame behind a few
// tags, one of which names the dissector that reads it. Modbus RTU frames name "mbrtu", so Wireshark
// decodes them as Modbus RTU (unit, function, registers, CRC, request/response pairing) with no
// preference set; UDP with a port for mbrtu or a DLT_USER would each need one. Tarkal frames have no
// dissector: they name "data" and set the protocol column to "Tarkal". CRCs are checked when asked
// (-o mbrtu.crc_verification:TRUE).
//
//   tag (2 bytes, big-endian) | length (2) | value, zero-padded to a multiple of 4 ... | 0 | 0 | frame

namespace zevo {

class TPackageContainer;

constexpr uint32_t kPcapLinkTypeUpperPdu = 252;

struct TPcapFrame {
    std::vector<uint8_t> Bytes;
    // Microseconds since 1970-01-01 UTC.
    int64_t EpochUs = 0;
    TTrafficMode Protocol = TTrafficMode::tmModbus;
};

// A local date-time of the system (days since 1899-12-30) as microseconds since the epoch, by the
// process's time zone.
int64_t EpochUsOf(TDateTime local);

// Which protocol a recorded frame is exported as. A recording names one mode; a frame that is a
// sound frame of the other protocol only (a listening session heard both) goes as that one.
TTrafficMode ExportProtocolOf(std::span<const uint8_t> frame, TTrafficMode recordingMode);

// The whole file: global header and one record per frame, little-endian.
std::string PcapFileBytes(const std::vector<TPcapFrame>& frames);
// False, with the reason in why, when the file cannot be written.
bool WritePcap(const std::string& path, const std::vector<TPcapFrame>& frames, std::string* why = nullptr);

// Every package of a recording, stamped with its time stamp.
std::vector<TPcapFrame> PcapFramesOf(const TPackageContainer& packages, TTrafficMode mode);

}  // namespace zevo
