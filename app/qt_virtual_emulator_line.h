#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "app/qt_platform.h"
#include "emulator/emulator_line.h"
#include "platform/clock.h"
#include "platform/timers.h"
#include "platform/virtual_line.h"
#include "transport/port_frame_of_data.h"

namespace zevo {

// The emulator's end of a pseudo-terminal, served from the Qt event loop, so that the
// application's own bus reaches its own emulator on a machine without serial hardware. The other
// end is published as ports/COMn in the working directory, where the bus looks for COMn.
class TQtVirtualEmulatorLine final : public TEmulatorLine {
public:
    TQtVirtualEmulatorLine(TClock& clock, TTimerService& timers);
    ~TQtVirtualEmulatorLine() override;
    TQtVirtualEmulatorLine(const TQtVirtualEmulatorLine&) = delete;
    TQtVirtualEmulatorLine& operator=(const TQtVirtualEmulatorLine&) = delete;

    bool Open(uint16_t portNumber, uint32_t baudRate) override;
    void Close() override;
    bool IsOpen() override { return FLine != nullptr; }
    void Write(const uint8_t* data, size_t length) override;
    // The manager's 10 ms tick: delivers a frame once the line has been quiet long enough.
    void CheckSilence() override;

    const std::string& PublishedPath() const;
    const std::string& LastError() const { return FLastError; }

private:
    void Readable();

    std::unique_ptr<TVirtualLine> FLine;
    std::unique_ptr<TPortFrameOfData> FAssembler;
    TQtDescriptorWatch FWatch;
    uint32_t FBaudRate = 0;
    std::string FLastError;
};

}  // namespace zevo
