// Recordings as pcap files: the bytes written, the time stamps, which frames go as Modbus RTU and
// which as Tarkal, and what tshark itself reads from a file that zevo traffic --pcap wrote.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "helper/date_time.h"
#include "protocol/buffer.h"
#include "registry/package_container.h"
#include "registry/pcap_export.h"
#include "registry/traffic_serializer.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace zevo;
using namespace zevo::test;

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Rtu(TBytes bytes)
{
    const std::size_t n = bytes.size();
    bytes.resize(n + 2);
    PutCrc16(bytes.data(), n);
    return bytes;
}

uint32_t Le32(const std::string& s, std::size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// Runs with the time zone set, and puts the old one back.
class TZone {
public:
    explicit TZone(const char* zone)
    {
        if (const char* old = getenv("TZ")) FOld = old, FHad = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TZone()
    {
        if (FHad)
            setenv("TZ", FOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string FOld;
    bool FHad = false;
};

std::vector<std::vector<std::string>> Fields(const std::string& out)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> row;
        std::size_t from = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', from);
            row.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

const TBytes ReadReq = Rtu({0x01, 0x03, 0x00, 0x10, 0x00, 0x02});
const TBytes ReadRep = Rtu({0x01, 0x03, 0x04, 0x00, 0x00, 0x00, 0x07});
const TBytes WriteReq = Rtu({0x02, 0x10, 0x00, 0x20, 0x00, 0x02, 0x04, 0x40, 0xB8, 0x00, 0x00});
const TBytes WriteRep = Rtu({0x02, 0x10, 0x00, 0x20, 0x00, 0x02});
const TBytes TarkalReq = Rtu({0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00});

}  // namespace

TEST(PcapExport, FileLayout)
{
    TPcapFrame modbus{ReadReq, 1700000000LL * 1000000 + 123456, TTrafficMode::tmModbus};
    TPcapFrame tarkal{TarkalReq, 1700000001LL * 1000000, TTrafficMode::tmTarkal};
    const std::string file = PcapFileBytes({modbus, tarkal});
    ASSERT_GE(file.size(), 24u);
    EXPECT_EQ(Le32(file, 0), 0xA1B2C3D4u);  // microsecond stamps, written little-endian
    EXPECT_EQ(Le32(file, 20), 252u);        // LINKTYPE_WIRESHARK_UPPER_PDU
    // First record: stamp, lengths, then tag 12 "mbrtu" padded to 8, the end tag and the frame.
    EXPECT_EQ(Le32(file, 24), 1700000000u);
    EXPECT_EQ(Le32(file, 28), 123456u);
    const std::string tags = std::string("\x00\x0C\x00\x08mbrtu\x00\x00\x00\x00\x00\x00\x00", 16);
    const uint32_t length = Le32(file, 32);
    EXPECT_EQ(length, tags.size() + ReadReq.size());
    EXPECT_EQ(Le32(file, 36), length);
    EXPECT_EQ(file.substr(40, tags.size()), tags);
    EXPECT_EQ(file.substr(40 + tags.size(), ReadReq.size()), std::string(ReadReq.begin(), ReadReq.end()));
    // Second record: the data dissector with the protocol column set to Tarkal.
    const std::size_t second = 40 + length;
    const std::string tarkalTags = std::string("\x00\x0C\x00\x04"
                                               "data"
                                               "\x00\x21\x00\x08"
                                               "Tarkal\x00\x00"
                                               "\x00\x00\x00\x00",
                                               24);
    EXPECT_EQ(file.substr(second + 16, tarkalTags.size()), tarkalTags);
    EXPECT_EQ(file.size(), second + 16 + tarkalTags.size() + TarkalReq.size());
}

TEST(PcapExport, TimeStampsAndProtocols)
{
    {
        TZone utc("UTC");
        // 2024-01-02 03:04:05.678 UTC = 1704164645.678
        EXPECT_EQ(EpochUsOf(EncodeDateTime(2024, 1, 2, 3, 4, 5, 678)), 1704164645678000);
        // Half a millisecond is kept.
        EXPECT_EQ(EpochUsOf(EncodeDateTime(2024, 1, 2, 3, 4, 5, 678) + 0.0005 / 86400.0), 1704164645678500);
    }
    {
        TZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
        // Local summer time is two hours ahead of UTC.
        EXPECT_EQ(EpochUsOf(EncodeDateTime(2024, 7, 1, 12, 0, 0, 0)), 1719828000000000);
    }

    struct TCase {
        TBytes Frame;
        TTrafficMode Recording;
        TTrafficMode Exported;
    };
    const std::vector<TCase> cases = {
        {ReadReq, TTrafficMode::tmModbus, TTrafficMode::tmModbus},
        {TarkalReq, TTrafficMode::tmTarkal, TTrafficMode::tmTarkal},
        // A listening session heard both: the other protocol's sound frames go as that protocol.
        {TarkalReq, TTrafficMode::tmModbus, TTrafficMode::tmTarkal},
        {ReadRep, TTrafficMode::tmTarkal, TTrafficMode::tmModbus},
        // Broken frames follow the recording.
        {TBytes{0x01, 0x03, 0x00}, TTrafficMode::tmModbus, TTrafficMode::tmModbus},
        {TBytes{0x01, 0x03, 0x00}, TTrafficMode::tmTarkal, TTrafficMode::tmTarkal},
    };
    for (const TCase& c : cases) EXPECT_EQ(ExportProtocolOf(c.Frame, c.Recording), c.Exported);
}

TEST(PcapExport, WriteFailureIsNamed)
{
    std::string why;
    EXPECT_FALSE(WritePcap("/nonexistent-folder/x.pcap", {}, &why));
    EXPECT_NE(why.find("cannot write /nonexistent-folder/x.pcap"), std::string::npos) << why;
}

TEST(PcapExport, TsharkDecodesTheExportAsModbusRtu)
{
    if (access("/usr/bin/tshark", X_OK) != 0) GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh)";
    TTempDir dir;
    TPackageContainer packages;
    const TDateTime t0 = EncodeDateTime(2024, 5, 6, 7, 8, 9, 0);
    const TBytes badReply = [] {
        TBytes b = ReadRep;
        b.back() ^= 0x01;
        return b;
    }();
    const std::vector<std::pair<uint8_t, TBytes>> frames = {{0, ReadReq},  {1, ReadRep}, {0, WriteReq},
                                                            {1, WriteRep}, {0, ReadReq}, {1, badReply},
                                                            {0, TarkalReq}};
    for (std::size_t i = 0; i < frames.size(); ++i)
        packages.Add(frames[i].first, frames[i].second.data(), static_cast<uint16_t>(frames[i].second.size()),
                     t0 + static_cast<double>(i) / 86400.0);
    const std::string recording = (dir.Path() / "rec.xml").string();
    ASSERT_TRUE(TTrafficSerializer::Save(recording, packages, TTrafficMode::tmModbus, 2));
    const std::string pcap = (dir.Path() / "out.pcap").string();
    const TProcessResult exported = RunProcess({ZevoBinary(), "traffic", recording, "--pcap", pcap});
    ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
    EXPECT_NE(exported.Err.find("7 frames written to "), std::string::npos) << exported.Err;

    // The command line of the README; tshark run as root warns on stderr, which is not looked at.
    const TProcessResult r =
        RunProcess({"tshark", "-r", pcap, "-o", "mbrtu.crc_verification:TRUE", "-T", "fields", "-e", "frame.number",
                    "-e", "frame.time_epoch", "-e", "_ws.col.Protocol", "-e", "mbrtu.unit_id", "-e",
                    "modbus.func_code", "-e", "modbus.reference_num", "-e", "mbrtu.crc16.status", "-e",
                    "modbus.request_frame"},
                   60000);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto rows = Fields(r.Out);
    ASSERT_EQ(rows.size(), frames.size()) << r.Out;
    struct TExpect {
        std::string Protocol, Unit, Function, Register, Crc, RequestFrame;
    };
    // crc16.status: 1 good, 0 bad. A response names the frame of its request.
    const std::vector<TExpect> expected = {
        {"Modbus RTU", "1", "3", "16", "1", ""},  {"Modbus RTU", "1", "3", "", "1", "1"},
        {"Modbus RTU", "2", "16", "32", "1", ""}, {"Modbus RTU", "2", "16", "32", "1", "3"},
        {"Modbus RTU", "1", "3", "16", "1", ""},  {"Modbus RTU", "1", "3", "", "0", "5"},
        {"Tarkal", "", "", "", "", ""},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        ASSERT_GE(rows[i].size(), 8u);
        EXPECT_EQ(rows[i][0], std::to_string(i + 1));
        // The recording keeps seconds: frame i is t0 + i s, by this machine's time zone.
        const int64_t seconds = EpochUsOf(t0) / 1000000 + static_cast<int64_t>(i);
        EXPECT_EQ(rows[i][1].substr(0, rows[i][1].find('.')), std::to_string(seconds));
        EXPECT_EQ(rows[i][2], expected[i].Protocol);
        EXPECT_EQ(rows[i][3], expected[i].Unit);
        EXPECT_EQ(rows[i][4], expected[i].Function);
        EXPECT_EQ(rows[i][5], expected[i].Register);
        EXPECT_EQ(rows[i][6], expected[i].Crc);
        EXPECT_EQ(rows[i][7], expected[i].RequestFrame);
    }
}
