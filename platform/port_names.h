#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zevo {

// Turns a port name as the user gives it into the path to open. A device path stays as it is;
// "COMn" and "\\.\COMn" (any case) become "ports/COMn" in the working directory when that entry exists
// (a link published by a virtual line, the way wine's dosdevices folder maps COM names), else
// "/dev/ttyS<n-1>".
std::string ResolvePortName(const std::string& name);

// The device behind a port name with every link followed, for display; the resolved name when it
// cannot be followed.
std::string PortDevicePath(const std::string& name);

// A virtual line publishes its link together with a lock file beside it, LINK.lock, which holds the
// publishing process's id and stays locked (an open-file-description lock) while that line lives. The
// kernel drops the lock when the process dies however it dies, so a link whose lock file is there but
// not held was left behind by a line that is gone; its pty number may since belong to another program.
std::string LineLockPath(const std::string& link);

enum class TLinkState : uint8_t {
    lsPlain,  // no lock file: a link somebody made by hand (to a USB adapter, say), or no link at all
    lsLive,   // the line that published it still runs
    lsStale,  // left by a line that is no longer running
};
// What stands behind path, a port's resolved name. pid gets the publisher's id when the lock file names
// one (0 otherwise).
TLinkState PublishedLinkState(const std::string& path, long* pid = nullptr);
// The text an open of a stale link fails with.
std::string StaleLinkText(const std::string& name, const std::string& path, long pid);

// Whether the port's device (or the link naming it, followed) is there at all: what a lost line is
// looked for by before it is opened again, so that waiting for it does not open and fail for nothing.
bool PortPresent(const std::string& name);

// Names "COMn" of the ports first..last that can be opened right now.
std::vector<std::string> ProbePorts(int first = 1, int last = 100);

}  // namespace zevo
