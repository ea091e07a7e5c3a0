// zevo sniff on a tap of a line that another master drives against the emulator: a foreign master
// (mbpoll) and our own raw frames, faults put on the wire by the tap, the listener's record read back,
// and the line taken away under it.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/buffer.h"
#include "platform/virtual_line.h"
#include "tests/support/line_tap.h"
#include "tests/support/process.h"
#include "tests/support/raw_line.h"
#include "tests/support/temp_dir.h"

using namespace zevo;
using namespace zevo::test;

namespace {

using TBytes = std::vector<uint8_t>;
using TJson = nlohmann::json;

// Generous: the verdicts here do not depend on speed, only a hung program would take this long.
constexpr int kReadyMs = 20000;

// zevo emulate on a virtual line of its own, running once it printed its ready line.
class TEmulator {
public:
    TEmulator(const TTempDir& dir, const std::string& protocol, const std::string& devices,
              const std::string& readyDevices)
        : FPath((dir.Path() / "COM7").string())
    {
        FProcess = std::make_unique<TBackgroundProcess>(std::vector<std::string>{
            ZevoBinary(), "emulate", "--virtual", FPath, "--protocol", protocol, "--devices", devices});
        const std::string name = protocol == "modbus" ? "Modbus RTU" : "Tarkal";
        FReady = FProcess->WaitForLine("emulating on " + FPath + " (9600 baud, " + name + "): " + readyDevices, kReadyMs);
    }
    bool Ready() const { return FReady; }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
    std::unique_ptr<TBackgroundProcess> FProcess;
    bool FReady = false;
};

// zevo sniff on the tap, listening once it said so.
class TSniffer {
public:
    explicit TSniffer(std::vector<std::string> args)
    {
        args.insert(args.begin(), {ZevoBinary(), "sniff"});
        FProcess = std::make_unique<TBackgroundProcess>(args, true);
        FReady = FProcess->WaitForErrLine("listening on ", kReadyMs);
    }
    bool Ready() const { return FReady; }
    TProcessResult Stop() { return FProcess->Finish(SIGTERM); }
    // For a sniffer that ends by itself.
    TProcessResult Wait() { return FProcess->Finish(0, kReadyMs); }

private:
    std::unique_ptr<TBackgroundProcess> FProcess;
    bool FReady = false;
};

TBytes Rtu(TBytes bytes)
{
    const std::size_t n = bytes.size();
    bytes.resize(n + 2);
    PutCrc16(bytes.data(), n);
    return bytes;
}

std::vector<TJson> JsonLines(const std::string& text)
{
    std::vector<TJson> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(TJson::parse(line));
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool Has(const TJson& frame, const std::string& problem)
{
    for (const auto& p : frame["problems"])
        if (p == problem) return true;
    return false;
}

}  // namespace

TEST(SniffWithMbpoll, DecodesPairsAndFlagsEveryExchangeOfAForeignMaster)
{
    if (access("/usr/bin/mbpoll", X_OK) != 0) GTEST_SKIP() << "mbpoll is not installed (scripts/install-deps.sh)";
    TTempDir dir;
    TEmulator emulator(dir, "modbus", "ORN-AIK-BUS,ORN-AO-BUS", "1 ORN-AIK-BUS, 2 ORN-AO-BUS");
    ASSERT_TRUE(emulator.Ready());
    TLineTap tap(emulator.Path(), 9600);
    ASSERT_TRUE(tap.Ok()) << tap.LastError();
    const std::string record = (dir.Path() / "heard.xml").string();
    TSniffer sniffer({"--port", tap.TapPath(), "--protocol", "modbus", "--json", "--record", record, "--dir",
                      SourceDir()});
    ASSERT_TRUE(sniffer.Ready());

    // mbpoll's defaults are 19200 baud, even parity and 1-based references.
    auto mbpoll = [&](int address, int reference, int count, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"mbpoll", "-m",  "rtu", "-b", "9600", "-P", "none", "-0",
                                         "-t",     "4:hex", "-a", std::to_string(address),
                                         "-r",     std::to_string(reference), "-c", std::to_string(count), "-1"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(tap.MasterPath());
        return RunProcess(args);
    };
    // The model words of both modules, then the serial number of module 1 (named by its profile).
    ASSERT_EQ(mbpoll(1, 0, 2).ExitCode, 0);
    ASSERT_EQ(mbpoll(2, 0, 2).ExitCode, 0);
    ASSERT_EQ(mbpoll(1, 2, 2).ExitCode, 0);
    // A reply damaged on the wire: mbpoll refuses it, the listener flags it.
    tap.DamageNextReply();
    EXPECT_NE(mbpoll(1, 2, 2).ExitCode, 0);
    // Nobody at address 9.
    EXPECT_NE(mbpoll(9, 0, 2, {"-o", "0.5"}).ExitCode, 0);
    // Function 16 on the value of output 1 of module 2 (registers 16-17).
    const TProcessResult write = RunProcess({"mbpoll", "-m", "rtu", "-b", "9600", "-P", "none", "-0", "-t", "4:hex",
                                             "-a", "2", "-r", "16", tap.MasterPath(), "0x40B8", "0x0000"});
    ASSERT_EQ(write.ExitCode, 0) << write.Out << write.Err;
    // The tap hands the last reply to the listener as it hands it to mbpoll: give the listener,
    // on a busy machine, time to read and print it before it is told to stop.
    usleep(1'000'000);

    const TProcessResult r = sniffer.Stop();
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::vector<TJson> frames = JsonLines(r.Out);
    std::vector<TJson> requests, replies;
    for (const TJson& f : frames) {
        EXPECT_NE(f["kind"], "garbage") << f.dump();
        (f["kind"] == "request" ? requests : replies).push_back(f);
    }
    // mbpoll may try a silent module more than once; every try is a request without a reply.
    ASSERT_GE(requests.size(), 6u) << r.Out;
    ASSERT_EQ(replies.size(), 5u) << r.Out;
    int unanswered = 0;
    for (const TJson& q : requests) {
        EXPECT_TRUE(q["checksum_ok"].get<bool>()) << q.dump();
        if (Has(q, "no reply")) {
            ++unanswered;
            EXPECT_EQ(q["address"], 9) << q.dump();
        } else {
            EXPECT_NE(q["address"], 9) << q.dump();
        }
    }
    EXPECT_EQ(unanswered, static_cast<int>(requests.size()) - 5);

    // Every reply names its request and the time it took; the damaged one is the only bad one.
    int damaged = 0;
    for (const TJson& a : replies) {
        ASSERT_TRUE(a.contains("request")) << a.dump();
        ASSERT_TRUE(a.contains("reply_ms")) << a.dump();
        EXPECT_GE(a["reply_ms"].get<double>(), 0.0);
        EXPECT_LT(a["reply_ms"].get<double>(), 1000.0);
        if (!a["checksum_ok"].get<bool>()) {
            ++damaged;
            EXPECT_TRUE(Has(a, "bad checksum")) << a.dump();
        }
    }
    EXPECT_EQ(damaged, 1);
    // The request right before each reply is the one it answers.
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i]["kind"] == "reply") {
            EXPECT_EQ(frames[i]["request"], frames[i - 1]["frame"]);
        }
    }

    // Decoded by the traffic decoder: the first request reads registers 0-1 of module 1.
    EXPECT_EQ(requests[0]["meaning"], "READ - Request, Initial register: 0x0000, Number of registers: 2");
    EXPECT_EQ(requests.back()["meaning"],
              "WRITE - Request, Initial register: 0x0010, Number of registers: 2, Data: 0x40B80000 (1085800448; 5.750000)");
    EXPECT_EQ(replies.back()["meaning"], "Initial register: 0x0010, Number of registers: 2");
    // The model word taught the listener module 1's model: the serial number read is named by it.
    const TJson& serialRead = requests[2];
    ASSERT_EQ(serialRead["bytes"], "01 03 00 02 00 02 65 CB");
    ASSERT_EQ(serialRead["context"].size(), 1u) << serialRead.dump();
    EXPECT_EQ(serialRead["context"][0]["device"], "ORN-AIK-BUS");
    EXPECT_NE(serialRead["context"][0]["action"].get<std::string>().find("Serial number"), std::string::npos);

    // The record holds every frame heard, for the traffic window and zevo traffic.
    const TProcessResult saved = RunProcess({ZevoBinary(), "traffic", record, "--json"});
    ASSERT_EQ(saved.ExitCode, 0) << saved.Err;
    const std::vector<TJson> recorded = JsonLines(saved.Out);
    ASSERT_EQ(recorded.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(recorded[i]["bytes"], frames[i]["bytes"]);
        EXPECT_EQ(recorded[i]["direction"], frames[i]["kind"]);
        EXPECT_EQ(recorded[i]["protocol"], "modbus");
    }
}

TEST(SniffOwnMaster, TarkalAndModbusOnOneLineStrayRepliesGarbageAndALostLine)
{
    TTempDir dir;
    TEmulator emulator(dir, "tarkal", "ORN-AIK-BUS", "1 ORN-AIK-BUS");
    ASSERT_TRUE(emulator.Ready());
    TLineTap tap(emulator.Path(), 9600);
    ASSERT_TRUE(tap.Ok()) << tap.LastError();
    TSniffer sniffer({"--port", tap.TapPath(), "--protocol", "auto", "--dir", SourceDir()});
    ASSERT_TRUE(sniffer.Ready());

    TRawLine master;
    ASSERT_TRUE(master.Open(tap.MasterPath())) << master.LastError();
    // Read the model word (object 0, property 0), then the serial number (property 1).
    const TBytes model = Rtu({0x01, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0});
    ASSERT_EQ(master.Ask(model, 11).size(), 11u);
    const TBytes serial = Rtu({0x01, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0});
    ASSERT_EQ(master.Ask(serial, 11).size(), 11u);
    // A Modbus reply from a module nobody asked, then line noise; each after a pause, as a master
    // and a disturbance would put them on the line.
    ASSERT_TRUE(master.Send(Rtu({0x09, 0x03, 0x04, 0x00, 0x00, 0x00, 0x2A})));
    EXPECT_TRUE(master.Listen(100).empty());
    ASSERT_TRUE(master.Send({0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(master.Listen(100).empty());
    // And a write nobody answers (address 7 has no module).
    ASSERT_TRUE(master.Send(Rtu({0x07, 0x01, 0x00, 0x00, 0x05, 0, 0, 0, 1})));
    EXPECT_TRUE(master.Listen(300).empty());

    // The line goes away under the listener: it ends, says so and fails.
    tap.HangUpTap();
    const TProcessResult r = sniffer.Wait();
    EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
    EXPECT_NE(r.Err.find("error: line lost: "), std::string::npos) << r.Err;

    const std::vector<std::string> lines = Lines(r.Out);
    ASSERT_EQ(lines.size(), 5u) << r.Out;
    // hh:nn:ss.zzz, protocol, address, meaning, reply, reply time, model context.
    EXPECT_EQ(lines[0].size() > 14 && lines[0][2] == ':' && lines[0][8] == '.', true) << lines[0];
    EXPECT_NE(lines[0].find("Tarkal   1  READ - Request, Object: 0x00, Property: 0x0000"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("=>  Data: 0x0000"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" ms"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("["), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("{ORN-AIK-BUS: System / Serial number}"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("Modbus   9  stray reply: "), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("[stray reply]"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("garbage: FF FF FF"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("Tarkal   7  WRITE - Request"), std::string::npos) << lines[4];
    EXPECT_NE(lines[4].find("[no reply]"), std::string::npos) << lines[4];
    EXPECT_NE(r.Err.find("3 exchanges, 1 without reply, 0 bad checksums, 1 stray replies, 1 garbage"),
              std::string::npos)
        << r.Err;
}

TEST(SniffOptions, RefusesWhatItCannotListenTo)
{
    TTempDir dir;
    TProcessResult r = RunProcess({ZevoBinary(), "sniff", "--port", (dir.Path() / "nothing").string()});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find("no such port"), std::string::npos) << r.Err;
    r = RunProcess({ZevoBinary(), "sniff", "--port", "/dev/null", "--protocol", "profibus"});
    EXPECT_EQ(r.ExitCode, 2);

    TVirtualLine line;
    ASSERT_TRUE(line.Ok()) << line.LastError();
    // A record that cannot be written stops it before it listens.
    r = RunProcess({ZevoBinary(), "sniff", "--port", line.SlavePath(), "--record",
                    (dir.Path() / "missing" / "r.xml").string()});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find("Error saving traffic"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("listening on"), std::string::npos) << r.Err;

    // --duration ends a quiet session by itself, with the record written; nothing went out.
    const std::string record = (dir.Path() / "quiet.xml").string();
    r = RunProcess({ZevoBinary(), "sniff", "--port", line.SlavePath(), "--duration", "0.3", "--record", record});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find("0 exchanges, 0 without reply, 0 bad checksums, 0 stray replies, 0 garbage"),
              std::string::npos)
        << r.Err;
    uint8_t sent[16];
    EXPECT_EQ(line.Read(sent, sizeof sent), 0);
    const TProcessResult loaded = RunProcess({ZevoBinary(), "traffic", record});
    EXPECT_EQ(loaded.ExitCode, 0) << loaded.Err;
    EXPECT_NE(loaded.Out.find("0 packages"), std::string::npos) << loaded.Out;
}
