#include "platform/virtual_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/port_names.h"
#include "platform/termios2_linux.h"

namespace zevo {

namespace {

using TSteady = std::chrono::steady_clock;

std::string ErrorText(int error)
{
    return std::generic_category().message(error);
}

std::string LinkTarget(const std::string& path)
{
    std::error_code error;
    const auto target = std::filesystem::read_symlink(path, error);
    return error ? std::string() : target.string();
}

}  // namespace

TVirtualLine::TVirtualLine()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) {
        Fail("cannot create a pseudo-terminal: " + ErrorText(errno));
        return;
    }
    char name[128] = {};
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        Fail("cannot prepare the pseudo-terminal: " + ErrorText(errno));
        ::close(master);
        return;
    }
    // A new pty is in cooked mode: it would echo the tool's requests back to it, turn CR into LF and treat
    // 0x03 as an interrupt. Raw mode has to be in place before anything crosses the line. The termios
    // ioctls on a master act on the slave's block, which governs both directions; setting it again
    // through the slave below costs nothing and does not depend on that detail.
    if (const int error = tty::MakeRaw(master)) {
        Fail("cannot set the pseudo-terminal raw: " + ErrorText(error));
        ::close(master);
        return;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        Fail(std::string("cannot open ") + name + ": " + ErrorText(errno));
        ::close(master);
        return;
    }
    if (const int error = tty::MakeRaw(slave)) {
        Fail("cannot set the pseudo-terminal raw: " + ErrorText(error));
        ::close(slave);
        ::close(master);
        return;
    }
    FMaster = master;
    FSlave = slave;
    FSlavePath = name;
}

TVirtualLine::~TVirtualLine()
{
    Unpublish();
    if (FSlave >= 0) ::close(FSlave);
    if (FMaster >= 0) ::close(FMaster);
}

bool TVirtualLine::Fail(std::string text)
{
    FLastError = std::move(text);
    return false;
}

bool TVirtualLine::Publish(const std::string& path)
{
    if (!Ok()) return Fail("the virtual line was not created");
    if (path == FPublishedPath) return true;

    const std::filesystem::path link(path);
    std::error_code error;
    if (link.has_parent_path()) {
        std::filesystem::create_directories(link.parent_path(), error);
        if (error) return Fail("cannot create " + link.parent_path().string() + ": " + error.message());
    }
    // Only a link is replaced: one left by a line that is gone (or whose pty number has since been reused
    // by another program, which cannot be told apart). A real file there is somebody else's.
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
        return Fail(path + " exists and is not a link; not replacing it");
    }
    Unpublish();
    // The lock file first: a tool that finds the new link then finds it held. Made aside, locked and only
    // then renamed into place, so that nobody ever sees it unlocked; a line that had the name before
    // keeps its lock on the file it made, which no longer has a name.
    const std::string lockPath = LineLockPath(path);
    const std::string lockTemporary = lockPath + ".new" + std::to_string(getpid());
    const int lock = ::open(lockTemporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0644);
    if (lock < 0) return Fail("cannot create the lock file " + lockPath + ": " + ErrorText(errno));
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const std::string owner = "pid " + std::to_string(getpid()) + "\nline " + FSlavePath + "\n";
    if (fcntl(lock, F_OFD_SETLK, &whole) != 0 || ::write(lock, owner.data(), owner.size()) < 0 ||
        ::rename(lockTemporary.c_str(), lockPath.c_str()) != 0) {
        const int lockError = errno;
        ::unlink(lockTemporary.c_str());
        ::close(lock);
        return Fail("cannot create the lock file " + lockPath + ": " + ErrorText(lockError));
    }
    FLock = lock;
    // Created aside and renamed into place, so a tool opening the name never finds it missing.
    const std::string temporary = path + ".new" + std::to_string(getpid());
    ::unlink(temporary.c_str());
    FPublishedPath = path;
    if (::symlink(FSlavePath.c_str(), temporary.c_str()) != 0) {
        const int linkError = errno;
        Unpublish();
        return Fail("cannot create the link " + path + ": " + ErrorText(linkError));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        Unpublish();
        return Fail("cannot create the link " + path + ": " + ErrorText(renameError));
    }
    return true;
}

void TVirtualLine::Unpublish()
{
    if (FPublishedPath.empty()) return;
    // Another line may have taken the name over since; its link and its lock file are not ours to remove.
    if (LinkTarget(FPublishedPath) == FSlavePath) ::unlink(FPublishedPath.c_str());
    if (FLock >= 0) {
        const std::string lockPath = LineLockPath(FPublishedPath);
        struct stat named {};
        struct stat held {};
        if (stat(lockPath.c_str(), &named) == 0 && fstat(FLock, &held) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            ::unlink(lockPath.c_str());
        ::close(FLock);
        FLock = -1;
    }
    FPublishedPath.clear();
}

uint32_t TVirtualLine::MasterSideBaud() const
{
    tty::TLineBlock line;
    if (FMaster < 0 || tty::ReadLine(FMaster, line) != 0) return 0;
    return line.BaudRate;
}

long TVirtualLine::Read(uint8_t* buffer, size_t count)
{
    if (FMaster < 0) return -1;
    if (count == 0) return 0;
    for (;;) {
        const ssize_t done = ::read(FMaster, buffer, count);
        if (done >= 0) return static_cast<long>(done);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        Fail("cannot read from " + FSlavePath + ": " + ErrorText(errno));
        return -1;
    }
}

long TVirtualLine::Write(const uint8_t* data, size_t count)
{
    if (FMaster < 0) return -1;
    if (count == 0) return 0;
    for (;;) {
        const ssize_t done = ::write(FMaster, data, count);
        if (done >= 0) return static_cast<long>(done);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        Fail("cannot write to " + FSlavePath + ": " + ErrorText(errno));
        return -1;
    }
}

bool TVirtualLine::WaitReadable(uint32_t timeoutMs)
{
    const auto deadline = TSteady::now() + std::chrono::milliseconds(timeoutMs);
    while (FMaster >= 0) {
        const auto left = deadline - TSteady::now();
        const int leftMs =
            left > TSteady::duration::zero()
                ? static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count())
                : 0;
        pollfd entry{FMaster, POLLIN, 0};
        const int ready = poll(&entry, 1, leftMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        if (entry.revents & POLLIN) return true;
        // POLLHUP without data cannot last while we hold a slave descriptor; should it happen, wait out
        // the time-out rather than let a caller spin on it.
        break;
    }
    std::this_thread::sleep_until(deadline);
    return false;
}

}  // namespace zevo
