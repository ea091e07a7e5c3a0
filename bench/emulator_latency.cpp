// Reply latency of the emulator on a virtual line: from the last request byte written by a master to
// the first reply byte it reads, for a Modbus RTU read of two holding registers (the serial number of
// the module at address 1) at 9600 and at 115200 bit/s.
//
// - ours: the device manager on a TVirtualEmulatorLine in Modbus mode. A run of bytes that is one
//   whole request (its length follows from the function code, its CRC holds) is answered as soon as
//   it is read;
// - ours, silence framing: the same with --silence-framing, every request ended by 20 ms of quiet;
// - peer: a libmodbus RTU server (modbus_receive + modbus_reply) on the same kind of line, a pty,
//   answering the same request from a register mapping that holds the same value.
//
// Each server runs on its own thread; the master (this thread) writes the request on the other end of
// the pty and waits for the first byte back. A pty has no wire time: what is measured is the server's
// own delay in seeing that a request is complete and answering it.
#include <modbus/modbus.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fmt/core.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/virtual_device_manager.h"
#include "emulator/virtual_emulator_line.h"
#include "platform/event_loop.h"
#include "platform/posix_serial_port.h"
#include "platform/virtual_line.h"
#include "protocol/buffer.h"

namespace {

using namespace zevo;
using TSteady = std::chrono::steady_clock;

constexpr int kRequests = 1000;
// A silence-framed reply takes about 21 ms; fewer requests keep the run short.
constexpr int kSilenceRequests = 250;
// 1246: the serial number of the device at address 1 (address + 1245), on registers 2..3.
constexpr uint16_t kSerialNumber = 1246;

// The master's end of a line: write a request, wait for bytes, read them.
struct TMasterEnd {
    std::function<long(const uint8_t*, size_t)> Write;
    std::function<bool(uint32_t)> WaitReadable;
    std::function<long(uint8_t*, size_t)> Read;
    std::function<void()> Purge;
};

// One server on a thread of its own; the constructor returns once it is ready.
class TServerThread {
public:
    using TServe = std::function<void(int stopFd, const std::function<void(bool)>& ready)>;

    explicit TServerThread(TServe serve)
    {
        FThread = std::thread([this, serve] {
            serve(FStop, [this](bool ok) {
                {
                    std::lock_guard<std::mutex> lock(FLock);
                    FOk = ok;
                    FReady = true;
                }
                FWake.notify_all();
            });
        });
        std::unique_lock<std::mutex> lock(FLock);
        FWake.wait(lock, [this] { return FReady; });
    }
    ~TServerThread()
    {
        const uint64_t one = 1;
        if (write(FStop, &one, sizeof one) < 0) {
        }
        FThread.join();
        close(FStop);
    }
    bool Ok() const { return FOk; }

private:
    int FStop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::mutex FLock;
    std::condition_variable FWake;
    bool FReady = false;
    bool FOk = false;
    std::thread FThread;
};

struct TFigure {
    std::vector<double> Ms;
    int Failed = 0;

    double Percentile(double p) const
    {
        if (Ms.empty()) return 0;
        std::vector<double> sorted = Ms;
        std::sort(sorted.begin(), sorted.end());
        const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(p / 100.0 * static_cast<double>(sorted.size())));
        return sorted[i];
    }
};

std::vector<uint8_t> SerialNumberRequest()
{
    // addr 3 startHi startLo qtyHi qtyLo crcLo crcHi
    std::vector<uint8_t> request = {1, 3, 0, 2, 0, 2, 0, 0};
    PutCrc16(request.data(), 6);
    return request;
}

TFigure Measure(TMasterEnd& master, int requests)
{
    TFigure figure;
    const std::vector<uint8_t> request = SerialNumberRequest();
    for (int i = 0; i < requests; ++i) {
        // A varying pause between requests, so that no server's timers meet them at one phase only.
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + (i * 7) % 13));
        master.Purge();
        if (master.Write(request.data(), request.size()) != static_cast<long>(request.size())) {
            ++figure.Failed;
            continue;
        }
        const auto sent = TSteady::now();
        if (!master.WaitReadable(1000)) {
            ++figure.Failed;
            continue;
        }
        figure.Ms.push_back(std::chrono::duration<double, std::milli>(TSteady::now() - sent).count());
        // addr 3 4 v3 v2 v1 v0 crcLo crcHi
        uint8_t reply[9];
        size_t have = 0;
        const auto deadline = TSteady::now() + std::chrono::milliseconds(500);
        while (have < sizeof reply && TSteady::now() < deadline) {
            const long n = master.Read(reply + have, sizeof reply - have);
            if (n > 0)
                have += static_cast<size_t>(n);
            else
                master.WaitReadable(10);
        }
        if (have != sizeof reply || Crc16(reply, sizeof reply) != 0 || reply[1] != 3 ||
            reply[5] != (kSerialNumber >> 8) || reply[6] != (kSerialNumber & 0xFF))
            ++figure.Failed;
    }
    return figure;
}

// Ours: the emulator holds the pty master and publishes the slave at link; the master end opens it.
TFigure MeasureOurs(const std::string& link, uint32_t baud, bool silenceOnly, int requests)
{
    TServerThread server([&](int stopFd, const std::function<void(bool)>& ready) {
        TEventLoop loop;
        auto line = std::make_unique<TVirtualEmulatorLine>(link, loop);
        line->SetSilenceFramingOnly(silenceOnly);
        TVirtualDeviceManager manager(&loop, std::move(line));
        manager.Protocol = 1;
        manager.AddDevices(0, 1);
        manager.SetPortAndRate(7, baud == 115200 ? 13 : 7);
        manager.SetActive(true);
        loop.WatchFd(stopFd, [&] { loop.Quit(); });
        ready(manager.Active());
        if (manager.Active()) loop.Run();
        manager.SetActive(false);
    });
    TFigure figure;
    if (!server.Ok()) {
        fmt::print(stderr, "the emulator's virtual line did not open\n");
        figure.Failed = requests;
        return figure;
    }
    TPosixSerialPort port;
    TSerialLineSettings settings;
    settings.BaudRate = baud;
    settings.Flow = TSerialFlow::None;
    if (!port.Open(link) || !port.Configure(settings)) {
        fmt::print(stderr, "cannot open {}: {}\n", link, port.LastError());
        figure.Failed = requests;
        return figure;
    }
    TMasterEnd master{[&](const uint8_t* d, size_t n) { return port.Write(d, n); },
                      [&](uint32_t ms) { return port.WaitReadable(ms); },
                      [&](uint8_t* b, size_t n) { return port.Read(b, n); }, [&] { port.Purge(true, false); }};
    return Measure(master, requests);
}

// Peer: libmodbus opens the pty's slave as its serial port; the master end is the pty master.
TFigure MeasureLibmodbus(uint32_t baud, int requests)
{
    TVirtualLine line;
    TFigure figure;
    if (!line.Ok()) {
        fmt::print(stderr, "no pty: {}\n", line.LastError());
        figure.Failed = requests;
        return figure;
    }
    std::atomic<bool> stop{false};
    TServerThread server([&](int, const std::function<void(bool)>& ready) {
        modbus_t* ctx = modbus_new_rtu(line.SlavePath().c_str(), static_cast<int>(baud), 'N', 8, 1);
        modbus_mapping_t* map = modbus_mapping_new(0, 0, 16, 0);
        const bool ok = ctx != nullptr && map != nullptr && modbus_set_slave(ctx, 1) == 0 && modbus_connect(ctx) == 0;
        if (ok) {
            map->tab_registers[2] = 0;
            map->tab_registers[3] = kSerialNumber;
            // A bounded wait for each request, so that the thread sees the stop flag.
            modbus_set_indication_timeout(ctx, 0, 100000);
        }
        ready(ok);
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (ok && !stop) {
            const int n = modbus_receive(ctx, query);
            if (n > 0) modbus_reply(ctx, query, n, map);
        }
        if (map) modbus_mapping_free(map);
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
    });
    if (!server.Ok()) {
        fmt::print(stderr, "the libmodbus server did not start on {}\n", line.SlavePath());
        figure.Failed = requests;
        stop = true;
        return figure;
    }
    TMasterEnd master{[&](const uint8_t* d, size_t n) { return line.Write(d, n); },
                      [&](uint32_t ms) { return line.WaitReadable(ms); },
                      [&](uint8_t* b, size_t n) { return line.Read(b, n); },
                      [&] {
                          uint8_t scrap[256];
                          while (line.Read(scrap, sizeof scrap) > 0) {
                          }
                      }};
    figure = Measure(master, requests);
    stop = true;
    return figure;
}

void Print(const std::string& who, const TFigure& figure)
{
    fmt::print("  {:<36} {:5} replies  p50 {:7.3f} ms  p99 {:7.3f} ms  max {:7.3f} ms  ({} failed)\n", who,
               figure.Ms.size(), figure.Percentile(50), figure.Percentile(99), figure.Percentile(100), figure.Failed);
}

int Usage()
{
    fmt::print(stderr, "usage: emulator_latency [--requests N] [--silence-requests N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int requests = kRequests;
    int silenceRequests = kSilenceRequests;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--requests") == 0 && hasValue)
            requests = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--silence-requests") == 0 && hasValue)
            silenceRequests = std::atoi(argv[++i]);
        else
            return Usage();
    }
    if (requests <= 0 || silenceRequests < 0) return Usage();

    char folder[] = "/tmp/zevo-latency-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        fmt::print(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const std::string link = std::string(folder) + "/COM7";
    fmt::print("emulator_latency: Modbus RTU read of 2 registers on a pty, last request byte to first reply byte\n");
    int failed = 0;
    for (const uint32_t baud : {9600u, 115200u}) {
        fmt::print("{} bit/s\n", baud);
        const TFigure ours = MeasureOurs(link, baud, false, requests);
        Print("ours (whole request answered at once)", ours);
        const TFigure peer = MeasureLibmodbus(baud, requests);
        Print("libmodbus RTU server", peer);
        failed += ours.Failed + peer.Failed;
        if (silenceRequests > 0) {
            const TFigure silence = MeasureOurs(link, baud, true, silenceRequests);
            Print("ours --silence-framing", silence);
            failed += silence.Failed;
        }
    }
    std::filesystem::remove_all(folder);
    return failed == 0 ? 0 : 1;
}
