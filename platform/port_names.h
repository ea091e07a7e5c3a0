#pragma once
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

// Names "COMn" of the ports first..last that can be opened right now.
std::vector<std::string> ProbePorts(int first = 1, int last = 100);

}  // namespace zevo
