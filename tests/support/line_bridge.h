#pragma once
#include <atomic>
#include <thread>

#include "platform/virtual_line.h"

namespace zevo::test {

// Two virtual lines joined back to back, like a null-modem cable: what a program writes to one
// slave comes out of the other. Lets two programs that both open ports by path (our tool and a
// peer) talk to each other.
class TLineBridge {
public:
    TLineBridge();
    ~TLineBridge();
    TLineBridge(const TLineBridge&) = delete;
    TLineBridge& operator=(const TLineBridge&) = delete;

    bool Ok() const { return FA.Ok() && FB.Ok(); }
    const std::string& PathA() const { return FA.SlavePath(); }
    const std::string& PathB() const { return FB.SlavePath(); }

private:
    void Run();
    TVirtualLine FA, FB;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

}  // namespace zevo::test
