#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/virtual_line.h"
#include "tests/support/cursor_module.h"

namespace zevo::test {

// Plays a TCursorModule (cursor and rewind lists, per-request faults) on the far side of a virtual
// line in Tarkal frames, from a thread of its own: what an end-to-end run needs when the tool walks
// range lists and cursor tables.
class TCursorResponder {
public:
    explicit TCursorResponder(TCursorModule& module);
    ~TCursorResponder();
    TCursorResponder(const TCursorResponder&) = delete;
    TCursorResponder& operator=(const TCursorResponder&) = delete;

    bool Ok() const { return FLine.Ok(); }
    const std::string& LastError() const { return FLine.LastError(); }
    const std::string& PortPath() const { return FLine.SlavePath(); }

    // Runs f on the module while no request is being answered.
    template <typename F>
    auto With(F&& f)
    {
        std::lock_guard lock(FLock);
        return std::forward<F>(f)(FModule);
    }
    std::vector<TPropertyRequest> Requests() { return With([](TCursorModule& m) { return m.Requests(); }); }

private:
    void Run();

    TCursorModule& FModule;
    std::mutex FLock;
    TVirtualLine FLine;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

}  // namespace zevo::test
