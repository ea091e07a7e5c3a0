// Reply latency of the emulator on a virtual line: from the last request byte written by a master to
// the first reply byte it reads. A module is framed by silence, so every reply waits at least the
// 20 ms silence limit; what comes on top is the emulator's own delay in noticing bytes and silence.
//
// Ours: the device manager on a TVirtualEmulatorLine, the pty master read as soon as the loop sees
// bytes and the silence checked by a timer due just past the limit. Peer: the same manager on the
// polled serial driver (TPortEmulatorLine) with its default 50 ms poll and the manager's 10 ms check,
// reading the same pty master through a small TSerialPort adapter. Each runs on its own thread with
// its own event loop; the master (this thread) writes a Tarkal read and waits for the first byte.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fmt/core.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/port_emulator_line.h"
#include "emulator/virtual_device_manager.h"
#include "emulator/virtual_emulator_line.h"
#include "platform/event_loop.h"
#include "platform/posix_serial_port.h"
#include "platform/virtual_line.h"
#include "protocol/buffer.h"

namespace {

using namespace zevo;
using TSteady = std::chrono::steady_clock;

constexpr int kOurRequests = 1000;
// The polled peer takes about three times as long per request; fewer requests keep the run short
// while its spread (the poll's phase) is still well sampled.
constexpr int kPeerRequests = 250;
constexpr double kTargetP99Ms = 25.0;

// The pty master seen as a serial port, so that the polled driver can read it as it reads a COM
// port. The line exists already; Open only checks that.
class TPtyMasterPort final : public TSerialPort {
public:
    explicit TPtyMasterPort(TVirtualLine& line) : FLine(line) {}

    bool Open(const std::string&) override { return FOpen = FLine.Ok(); }
    void Close() override { FOpen = false; }
    bool IsOpen() const override { return FOpen; }
    bool Configure(const TSerialLineSettings&) override { return FOpen; }
    bool Purge(bool input, bool) override
    {
        uint8_t scrap[256];
        while (input && FLine.Read(scrap, sizeof scrap) > 0) {
        }
        return FOpen;
    }
    size_t InQueueCount() override
    {
        int waiting = 0;
        return FOpen && ioctl(FLine.MasterFd(), FIONREAD, &waiting) == 0 && waiting > 0 ? static_cast<size_t>(waiting)
                                                                                          : 0;
    }
    size_t OutQueueCount() override { return 0; }
    uint8_t ModemStatus() override { return 0; }
    bool SetRts(bool) override { return false; }
    void Drain() override {}
    long Read(uint8_t* buffer, size_t count) override { return FOpen ? FLine.Read(buffer, count) : -1; }
    long Write(const uint8_t* data, size_t count) override { return FOpen ? FLine.Write(data, count) : -1; }
    bool WaitReadable(uint32_t timeoutMs) override { return FLine.WaitReadable(timeoutMs); }
    const std::string& LastError() const override { return FLine.LastError(); }

private:
    TVirtualLine& FLine;
    bool FOpen = false;
};

// One emulator on a thread of its own: the manager with one ORN-AIK-BUS, answering on its line
// until told to stop.
class TEmulatorThread {
public:
    // make builds the line on the thread's loop; path is where the master opens the line.
    template <typename TMake>
    TEmulatorThread(TMake make)
    {
        FThread = std::thread([this, make] {
            TEventLoop loop;
            std::string path;
            TVirtualDeviceManager manager(&loop, make(loop, path));
            manager.AddDevices(0, 1);
            manager.SetActive(true);
            loop.WatchFd(FStop, [&] { loop.Quit(); });
            {
                std::lock_guard<std::mutex> lock(FLock);
                FPath = manager.Active() ? path : std::string();
                FReady = true;
            }
            FWake.notify_all();
            if (manager.Active()) loop.Run();
            manager.SetActive(false);
        });
        std::unique_lock<std::mutex> lock(FLock);
        FWake.wait(lock, [this] { return FReady; });
    }
    ~TEmulatorThread()
    {
        const uint64_t one = 1;
        if (write(FStop, &one, sizeof one) < 0) {
        }
        FThread.join();
        close(FStop);
    }

    const std::string& Path() const { return FPath; }

private:
    int FStop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::mutex FLock;
    std::condition_variable FWake;
    bool FReady = false;
    std::string FPath;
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

// Tarkal reads of the serial number: time from the last byte written to the first byte back.
TFigure Measure(const std::string& path, int requests)
{
    TFigure figure;
    TPosixSerialPort port;
    TSerialLineSettings settings;
    settings.Flow = TSerialFlow::None;
    if (!port.Open(path) || !port.Configure(settings)) {
        fmt::print(stderr, "cannot open {}: {}\n", path, port.LastError());
        figure.Failed = requests;
        return figure;
    }
    uint8_t request[TBuffer::FrameSize] = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    PutCrc16(request, 9);
    for (int i = 0; i < requests; ++i) {
        // A varying pause between requests, so that the peer's poll meets them at every phase.
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + (i * 7) % 13));
        port.Purge(true, false);
        if (port.Write(request, sizeof request) != static_cast<long>(sizeof request)) {
            ++figure.Failed;
            continue;
        }
        const auto sent = TSteady::now();
        if (!port.WaitReadable(1000)) {
            ++figure.Failed;
            continue;
        }
        figure.Ms.push_back(std::chrono::duration<double, std::milli>(TSteady::now() - sent).count());
        uint8_t reply[TBuffer::FrameSize];
        size_t have = 0;
        const auto deadline = TSteady::now() + std::chrono::milliseconds(500);
        while (have < sizeof reply && TSteady::now() < deadline) {
            const long n = port.Read(reply + have, sizeof reply - have);
            if (n > 0)
                have += static_cast<size_t>(n);
            else
                port.WaitReadable(10);
        }
        // 1246: the serial number of the device at address 1.
        if (have != sizeof reply || Crc16(reply, sizeof reply) != 0 || reply[7] != 0x04 || reply[8] != 0xDE)
            ++figure.Failed;
    }
    return figure;
}

void Print(const char* who, const TFigure& figure)
{
    fmt::print("{:<34} {:5} replies  p50 {:6.2f} ms  p99 {:6.2f} ms  max {:6.2f} ms  ({} failed)\n", who,
               figure.Ms.size(), figure.Percentile(50), figure.Percentile(99), figure.Percentile(100), figure.Failed);
}

int Usage()
{
    fmt::print(stderr, "usage: emulator_latency [--requests N] [--peer-requests N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int ours = kOurRequests;
    int peer = kPeerRequests;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--requests") == 0 && hasValue)
            ours = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--peer-requests") == 0 && hasValue)
            peer = std::atoi(argv[++i]);
        else
            return Usage();
    }
    if (ours <= 0 || peer < 0) return Usage();

    char folder[] = "/tmp/zevo-latency-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        fmt::print(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const std::string link = std::string(folder) + "/COM7";
    fmt::print("emulator_latency: Tarkal read, last request byte to first reply byte, 20 ms silence framing\n");

    TFigure ourFigure;
    {
        TEmulatorThread emulator([&link](TEventLoop& loop, std::string& path) {
            path = link;
            return std::make_unique<TVirtualEmulatorLine>(link, loop);
        });
        if (emulator.Path().empty()) {
            fmt::print(stderr, "the emulator's virtual line did not open\n");
            return 1;
        }
        ourFigure = Measure(emulator.Path(), ours);
    }
    Print("ours (loop-read pty, silence timer)", ourFigure);

    TFigure peerFigure;
    if (peer > 0) {
        TVirtualLine line;
        TEmulatorThread emulator([&line](TEventLoop& loop, std::string& path) {
            path = line.SlavePath();
            auto polled = std::make_unique<TPortEmulatorLine>(std::make_unique<TPtyMasterPort>(line), SystemClock(), loop);
            polled->Assembler().Driver().SetPollingDelay(50);
            return polled;
        });
        if (emulator.Path().empty()) {
            fmt::print(stderr, "the polled driver did not open\n");
            return 1;
        }
        peerFigure = Measure(emulator.Path(), peer);
        Print("peer (polled driver, 50 ms poll)", peerFigure);
    }
    std::filesystem::remove_all(folder);

    fmt::print("target: ours p99 <= {:.0f} ms -> {}\n", kTargetP99Ms,
               ourFigure.Percentile(99) <= kTargetP99Ms ? "met" : "NOT met");
    return ourFigure.Failed + peerFigure.Failed == 0 ? 0 : 1;
}
