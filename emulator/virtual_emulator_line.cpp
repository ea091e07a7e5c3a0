#include "emulator/virtual_emulator_line.h"

#include <fmt/format.h>
#include <poll.h>

#include <filesystem>
#include <system_error>

#include "platform/port_names.h"

namespace zevo {

TVirtualEmulatorLine::TVirtualEmulatorLine(std::string path, TDescriptorWatch& watch, TTimerService& timers,
                                           TClock& clock)
    : FPath(std::move(path)),
      FWatch(&watch),
      FTimers(&timers),
      FClock(&clock),
      FAssembler(clock)
{
    // A frame still gathered when the line closes belongs to nobody.
    FAssembler.OnFrame = [this](const uint8_t* frame, size_t length) {
        if (FLine && OnFrame) OnFrame(frame, length);
    };
}

TVirtualEmulatorLine::~TVirtualEmulatorLine()
{
    OnFrame = nullptr;
    Close();
}

bool TVirtualEmulatorLine::Open(uint16_t portNumber, uint32_t baudRate)
{
    if (FLine) return true;
    auto line = std::make_unique<TVirtualLine>();
    if (!line->Ok()) {
        FLastError = line->LastError();
        return false;
    }
    const std::string path = FPath.empty() ? "ports/COM" + std::to_string(portNumber) : FPath;
    // A name another emulator still answers on is not taken from it: the tools would reach this
    // one instead, and the other would lose its name for good when this one ends.
    long holder = 0;
    if (PublishedLinkState(path, &holder) == TLinkState::lsLive) {
        FLastError = fmt::format("{} is in use by a running emulator{}; end it first or choose another name", path,
                                 holder > 0 ? fmt::format(" (pid {})", holder) : std::string());
        return false;
    }
    // A link without a lock file beside it was made by hand (ports/COM3 to a USB adapter, say):
    // replacing it would lose it for good once the emulator ends and removes its own.
    std::error_code ignored;
    if (std::filesystem::is_symlink(path, ignored) &&
        !std::filesystem::exists(std::filesystem::symlink_status(LineLockPath(path), ignored))) {
        FLastError = fmt::format("{} is a link to {} that no emulator made; not replacing it (remove it, or choose "
                                 "another name)",
                                 path, std::filesystem::read_symlink(path, ignored).string());
        return false;
    }
    if (!line->Publish(path)) {
        FLastError = line->LastError();
        return false;
    }
    FLine = std::move(line);
    FBaudRate = baudRate;
    FLastError.clear();
    FWatch->WatchFd(FLine->MasterFd(), [this] { Readable(); });
    return true;
}

void TVirtualEmulatorLine::Close()
{
    if (!FLine) return;
    StopSilenceTimer();
    FWatch->UnwatchFd(FLine->MasterFd());
    FLine.reset();
    FAssembler.Flush();
}

const std::string& TVirtualEmulatorLine::PublishedPath() const
{
    static const std::string none;
    return FLine ? FLine->PublishedPath() : none;
}

void TVirtualEmulatorLine::Write(const uint8_t* data, size_t length)
{
    if (!FLine) return;
    while (length > 0) {
        const long n = FLine->Write(data, length);
        if (n <= 0) return;
        data += n;
        length -= static_cast<size_t>(n);
    }
}

void TVirtualEmulatorLine::CheckSilence() { FAssembler.CheckSilence(); }

void TVirtualEmulatorLine::SetSilenceFramingOnly(bool on)
{
    TEmulatorLine::SetSilenceFramingOnly(on);
    FAssembler.SilenceFramingOnly = on;
}

bool TVirtualEmulatorLine::Hears(uint32_t baud) const { return ListensAt ? ListensAt(baud) : baud == FBaudRate; }

void TVirtualEmulatorLine::Readable()
{
    uint8_t chunk[TRequestAssembler::Capacity];
    bool appended = false;
    // Only what waits now: a tool that never pauses must not keep the front end's thread here.
    for (int round = 0; round < 16 && FLine; ++round) {
        const long n = FLine->Read(chunk, sizeof chunk);
        if (n < 0) {
            // The master cannot fail while we hold a slave descriptor; should it, stop watching
            // rather than spin on a descriptor that stays readable.
            FLastError = FLine->LastError();
            FWatch->UnwatchFd(FLine->MasterFd());
            break;
        }
        if (n == 0) break;
        const uint32_t baud = FLine->MasterSideBaud();
        if (!Hears(baud)) {
            FWrongRate += static_cast<uint64_t>(n);
            continue;
        }
        // Bytes sent at another rate are noise to whoever listened at the first: the run ends.
        if (FAssembler.Length() > 0 && baud != FFrameBaud) FAssembler.Flush();
        if (!FLine) return;
        FFrameBaud = baud;
        FAssembler.Append(chunk, static_cast<size_t>(n));
        appended = true;
    }
    if (!appended || !FLine) return;
    FLastChunk = FClock->TickMs();
    // Everything that waited is read: a run that is one whole request has nothing after it.
    if (FAssembler.TakeComplete()) {
        StopSilenceTimer();
        return;
    }
    ArmSilenceTimer(TRequestAssembler::SilenceLimitMs + 1);
}

void TVirtualEmulatorLine::ArmSilenceTimer(uint32_t ms)
{
    StopSilenceTimer();
    FSilenceTimer = FTimers->AddTimer(ms, false, [this] {
        FSilenceTimerRunning = false;
        FAssembler.CheckSilence();
        // Still gathering (the timer fired early against the last chunk): look again when due.
        if (FAssembler.Length() > 0) {
            const uint64_t due = FLastChunk + TRequestAssembler::SilenceLimitMs + 1;
            const uint64_t now = FClock->TickMs();
            ArmSilenceTimer(due > now ? static_cast<uint32_t>(due - now) : 1);
        }
    });
    FSilenceTimerRunning = true;
}

void TVirtualEmulatorLine::StopSilenceTimer()
{
    if (!FSilenceTimerRunning) return;
    FTimers->RemoveTimer(FSilenceTimer);
    FSilenceTimerRunning = false;
}

}  // namespace zevo
