#include "tests/support/line_tap.h"

#include <poll.h>

namespace zevo::test {

namespace {

// Writes everything (a pty takes a frame at once; a full one is waited out briefly).
void WriteAll(TVirtualLine& line, const uint8_t* data, long count)
{
    long done = 0;
    while (done < count) {
        const long n = line.Write(data + done, static_cast<size_t>(count - done));
        if (n < 0) return;
        if (n == 0) {
            poll(nullptr, 0, 1);
            continue;
        }
        done += n;
    }
}

}  // namespace

TLineTap::TLineTap(const std::string& modulePort, uint32_t baud) : FTap(std::make_unique<TVirtualLine>())
{
    if (!FMaster.Ok() || !FTap->Ok()) {
        FError = FMaster.Ok() ? FTap->LastError() : FMaster.LastError();
        return;
    }
    FTapPath = FTap->SlavePath();
    TSerialLineSettings settings;
    settings.BaudRate = baud;
    if (!FModule.Open(modulePort) || !FModule.Configure(settings)) {
        FError = FModule.LastError();
        return;
    }
    FOk = true;
    FThread = std::thread([this] { Run(); });
}

TLineTap::~TLineTap()
{
    FStop = true;
    if (FThread.joinable()) FThread.join();
}

void TLineTap::HangUpTap()
{
    std::lock_guard lock(FTapMutex);
    FTap.reset();
}

void TLineTap::Pass(const uint8_t* data, long count, bool toMaster)
{
    std::lock_guard lock(FTapMutex);
    if (FTap) WriteAll(*FTap, data, count);
    if (toMaster) {
        WriteAll(FMaster, data, count);
    } else {
        long done = 0;
        while (done < count) {
            const long n = FModule.Write(data + done, static_cast<size_t>(count - done));
            if (n < 0) return;
            if (n == 0) poll(nullptr, 0, 1);
            done += n > 0 ? n : 0;
        }
    }
}

void TLineTap::Run()
{
    uint8_t buffer[1024];
    while (!FStop) {
        pollfd fds[2] = {{FMaster.MasterFd(), POLLIN, 0}, {FModule.Fd(), POLLIN, 0}};
        // The time-out only lets the destructor stop the thread.
        if (poll(fds, 2, 50) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            const long n = FMaster.Read(buffer, sizeof buffer);
            if (n > 0) Pass(buffer, n, false);
        }
        if (fds[1].revents & POLLIN) {
            const long n = FModule.Read(buffer, sizeof buffer);
            if (n > 0) {
                if (FDamage.exchange(false)) buffer[n - 1] ^= 0x01;
                Pass(buffer, n, true);
            }
        }
        // A master that closed its side leaves the pty hung up; wait for it to come back instead
        // of spinning on the hang-up.
        if ((fds[0].revents & POLLHUP) && !(fds[0].revents & POLLIN)) poll(nullptr, 0, 10);
    }
}

}  // namespace zevo::test
