#pragma once
#include <functional>

namespace zevo {

// Calls back on the front end's thread whenever a descriptor becomes readable or hangs up: the
// CLI's loop waits for it in poll(), the GUI through the window system's notifier. A callback may
// unwatch any descriptor, its own included.
class TDescriptorWatch {
public:
    virtual ~TDescriptorWatch() = default;
    // One watch per descriptor; watching it again replaces the callback.
    virtual void WatchFd(int fd, std::function<void()> callback) = 0;
    virtual void UnwatchFd(int fd) = 0;
};

}  // namespace zevo
