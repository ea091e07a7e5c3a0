#include "platform/port_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string_view>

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

std::string LineLockPath(const std::string& link) { return link + ".lock"; }

TLinkState PublishedLinkState(const std::string& path, long* pid)
{
    if (pid) *pid = 0;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return TLinkState::lsPlain;
    const int fd = ::open(LineLockPath(path).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return TLinkState::lsPlain;
    char text[64] = {};
    const ssize_t done = ::read(fd, text, sizeof text - 1);
    if (pid && done > 0) {
        std::string_view digits(text, static_cast<size_t>(done));
        while (!digits.empty() && !std::isdigit(static_cast<unsigned char>(digits.front()))) digits.remove_prefix(1);
        std::from_chars(digits.data(), digits.data() + digits.size(), *pid);
    }
    // Asks whether a write lock could be placed, without placing one: a shared lock taken for the
    // question would make a line publishing at that moment fail to lock its own file.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool asked = fcntl(fd, F_OFD_GETLK, &probe) == 0;
    ::close(fd);
    // A file system without such locks cannot tell; the link is taken as it stands, as before.
    if (!asked) return TLinkState::lsPlain;
    return probe.l_type == F_UNLCK ? TLinkState::lsStale : TLinkState::lsLive;
}

std::string StaleLinkText(const std::string& name, const std::string& path, long pid)
{
    const std::string who = path == name ? name : name + " (" + path + ")";
    return "no such port: " + who + " is a stale link left by an emulator that is no longer running" +
           (pid > 0 ? " (pid " + std::to_string(pid) + ")" : std::string());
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

bool PortPresent(const std::string& name)
{
    struct stat info {};
    return stat(ResolvePortName(name).c_str(), &info) == 0;
}

}  // namespace zevo
