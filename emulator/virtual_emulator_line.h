#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "emulator/emulator_line.h"
#include "platform/clock.h"
#include "platform/descriptor_watch.h"
#include "platform/event_loop.h"
#include "platform/timers.h"
#include "emulator/request_assembler.h"
#include "platform/virtual_line.h"

namespace zevo {

// The emulator's line on a virtual serial line (a pty): the emulator holds the master side and
// publishes the slave for the tool to open. It runs on any front end's loop: the CLI's TEventLoop,
// or the GUI's notifiers and timers, so that the application's own bus reaches its own emulator
// on a machine without serial hardware. The loop reads the master as soon as bytes arrive; a run
// that is one whole request goes on at once, anything else once the line has been quiet for the
// silence limit, checked by a one-shot timer due just past the limit after the last chunk.
//
// A module answers only at its own rate: bytes that arrive while the tool's side of the line is
// set to a rate nobody listens at (ListensAt; unset: the rate the line was opened at) are noise
// and are dropped. A run of bytes at one rate ends where bytes at another rate begin.
class TVirtualEmulatorLine final : public TEmulatorLine {
public:
    // The slave is published at path; an empty path publishes it as "ports/COMn" (in the working
    // directory) for the port number given to Open.
    TVirtualEmulatorLine(std::string path, TDescriptorWatch& watch, TTimerService& timers,
                         TClock& clock = SystemClock());
    // On the CLI's loop, which is both.
    TVirtualEmulatorLine(std::string path, TEventLoop& loop, TClock& clock = SystemClock())
        : TVirtualEmulatorLine(std::move(path), loop, loop, clock)
    {
    }
    ~TVirtualEmulatorLine() override;
    TVirtualEmulatorLine(const TVirtualEmulatorLine&) = delete;
    TVirtualEmulatorLine& operator=(const TVirtualEmulatorLine&) = delete;

    // Creates the pty and publishes it; false with the cause in LastError().
    bool Open(uint16_t portNumber, uint32_t baudRate) override;
    // Closes the pty and removes the published link.
    void Close() override;
    bool IsOpen() override { return FLine != nullptr; }
    // What does not fit into the pty's buffer (nobody reads the line) is dropped, as on a wire.
    void Write(const uint8_t* data, size_t length) override;
    void CheckSilence() override;
    uint32_t FrameBaudRate() const override { return FFrameBaud; }
    void SetSilenceFramingOnly(bool on) override;

    uint32_t BaudRate() const { return FBaudRate; }
    const std::string& PublishedPath() const;
    const std::string& LastError() const { return FLastError; }
    // Bytes dropped because the tool's side was at another rate.
    uint64_t BytesAtWrongRate() const { return FWrongRate; }

private:
    void Readable();
    void ArmSilenceTimer(uint32_t ms);
    void StopSilenceTimer();

    std::string FPath;
    TDescriptorWatch* FWatch;
    TTimerService* FTimers;
    TClock* FClock;
    std::unique_ptr<TVirtualLine> FLine;
    bool Hears(uint32_t baud) const;

    TRequestAssembler FAssembler;
    uint32_t FBaudRate = 0;
    // The rate the gathered bytes came at.
    uint32_t FFrameBaud = 0;
    uint64_t FLastChunk = 0;
    TTimerId FSilenceTimer = 0;
    bool FSilenceTimerRunning = false;
    uint64_t FWrongRate = 0;
    std::string FLastError;
};

}  // namespace zevo
