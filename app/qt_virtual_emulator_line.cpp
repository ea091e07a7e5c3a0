#include "app/qt_virtual_emulator_line.h"

namespace zevo {

TQtVirtualEmulatorLine::TQtVirtualEmulatorLine(TClock& clock, TTimerService& timers)
    : FAssembler(std::make_unique<TPortFrameOfData>(nullptr, clock, timers))
{
    // A frame still gathered when the line closes belongs to nobody.
    FAssembler->OnFrame = [this](const uint8_t* frame, uint16_t length) {
        if (FLine && OnFrame) OnFrame(frame, length);
    };
}

TQtVirtualEmulatorLine::~TQtVirtualEmulatorLine()
{
    OnFrame = nullptr;
    Close();
}

bool TQtVirtualEmulatorLine::Open(uint16_t portNumber, uint32_t baudRate)
{
    if (FLine) return true;
    auto line = std::make_unique<TVirtualLine>();
    if (!line->Ok()) {
        FLastError = line->LastError();
        return false;
    }
    if (!line->Publish("ports/COM" + std::to_string(portNumber))) {
        FLastError = line->LastError();
        return false;
    }
    FLine = std::move(line);
    FBaudRate = baudRate;
    FLastError.clear();
    FWatch.Watch(FLine->MasterFd(), [this] { Readable(); });
    return true;
}

void TQtVirtualEmulatorLine::Close()
{
    if (!FLine) return;
    FWatch.Stop();
    FLine.reset();
    FAssembler->Flush();
}

const std::string& TQtVirtualEmulatorLine::PublishedPath() const
{
    static const std::string none;
    return FLine ? FLine->PublishedPath() : none;
}

void TQtVirtualEmulatorLine::Write(const uint8_t* data, size_t length)
{
    if (!FLine) return;
    while (length > 0) {
        const long n = FLine->Write(data, length);
        if (n <= 0) return;
        data += n;
        length -= static_cast<size_t>(n);
    }
}

void TQtVirtualEmulatorLine::CheckSilence() { FAssembler->CheckSilence(); }

void TQtVirtualEmulatorLine::Readable()
{
    uint8_t chunk[TPortFrameOfData::FrameCapacity];
    // Only what waits now: a tool that never pauses must not keep the GUI thread here.
    for (int round = 0; round < 16 && FLine; ++round) {
        const long n = FLine->Read(chunk, sizeof chunk);
        if (n < 0) {
            // Should the master fail, stop watching rather than spin on a descriptor that stays
            // readable.
            FLastError = FLine->LastError();
            FWatch.Stop();
            break;
        }
        if (n == 0) break;
        // Bytes sent at another rate are noise to a real module; drop them the same way.
        if (FLine->MasterSideBaud() != FBaudRate) continue;
        FAssembler->Append(nullptr, chunk, static_cast<uint32_t>(n));
    }
}

}  // namespace zevo
