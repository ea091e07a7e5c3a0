#pragma once
#include <atomic>
#include <string>
#include <thread>

#include "platform/virtual_line.h"
#include "tests/support/scripted_module.h"

namespace zevo::test {

// Plays a TScriptedModule on the far side of a virtual line, from a thread of its own.
class TScriptedResponder {
public:
    // publishPath: where to publish the line (empty: use the pty path as it is).
    TScriptedResponder(TScriptedModule& module, bool modbus, const std::string& publishPath = "");
    ~TScriptedResponder();
    TScriptedResponder(const TScriptedResponder&) = delete;
    TScriptedResponder& operator=(const TScriptedResponder&) = delete;

    bool Ok() const { return FLine.Ok(); }
    const std::string& LastError() const { return FLine.LastError(); }
    // The name the tool opens.
    std::string PortPath() const;
    // Holds every reply back this long.
    void SetReplyDelayMs(uint32_t ms) { FDelayMs = ms; }
    // Writes raw bytes onto the line, as noise from elsewhere would.
    void Inject(const std::vector<uint8_t>& bytes);
    TVirtualLine& Line() { return FLine; }

private:
    void Run();
    size_t TryFrame(std::vector<uint8_t>& pending);

    TScriptedModule& FModule;
    bool FModbus;
    TVirtualLine FLine;
    std::atomic<bool> FStop{false};
    std::atomic<uint32_t> FDelayMs{0};
    std::thread FThread;
};

}  // namespace zevo::test
