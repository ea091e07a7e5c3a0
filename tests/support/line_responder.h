#pragma once
#include <atomic>
#include <string>
#include <thread>

#include "platform/virtual_line.h"
#include "tests/support/module_bus.h"

namespace zevo::test {

// Plays a TModuleBus on the far side of a virtual line, from a thread of its own: the modules hear
// every request and answer at the rate the tool has set on its side of the line.
class TLineResponder {
public:
    explicit TLineResponder(TModuleBus& bus);
    ~TLineResponder();
    TLineResponder(const TLineResponder&) = delete;
    TLineResponder& operator=(const TLineResponder&) = delete;

    bool Ok() const { return FLine.Ok(); }
    const std::string& LastError() const { return FLine.LastError(); }
    std::string PortPath() const { return FLine.SlavePath(); }

private:
    void Run();

    TModuleBus& FBus;
    TVirtualLine FLine;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

}  // namespace zevo::test
