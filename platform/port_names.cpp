#include "platform/port_names.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>

#include "platform/posix_serial_port.h"

namespace zevo {

namespace {

// The number n of "COMn" or "\\.\COMn", or 0 when the name is not of that form.
int ComNumber(const std::string& name)
{
    std::string_view rest = name;
    if (rest.starts_with(R"(\\.\)")) rest.remove_prefix(4);
    if (rest.size() < 4) return 0;
    for (size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(rest[i])) != "COM"[i]) return 0;
    }
    rest.remove_prefix(3);
    int number = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (error != std::errc() || end != rest.data() + rest.size() || number < 1) return 0;
    return number;
}

}  // namespace

std::string ResolvePortName(const std::string& name)
{
    const int number = ComNumber(name);
    if (number == 0) return name;
    // lstat, not stat: a published link whose line has gone still names this port, and opening it then
    // says "no such port" instead of silently trying a hardware port of the same number.
    std::string link = "ports/COM" + std::to_string(number);
    struct stat info {};
    if (lstat(link.c_str(), &info) == 0) return link;
    return "/dev/ttyS" + std::to_string(number - 1);
}

std::string PortDevicePath(const std::string& name)
{
    const std::string resolved = ResolvePortName(name);
    std::unique_ptr<char, decltype(&std::free)> real(realpath(resolved.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : resolved;
}

std::vector<std::string> ProbePorts(int first, int last)
{
    std::vector<std::string> found;
    for (int number = first; number <= last; ++number) {
        const std::string name = "COM" + std::to_string(number);
        TPosixSerialPort port;
        if (port.Open(name)) found.push_back(name);
    }
    return found;
}

}  // namespace zevo
