#include "helper/replacing_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace zevo {

std::string ErrnoText(const std::string& path, int error)
{
    return path + ": " + std::system_category().message(error);
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

namespace {

// A new file's name reaches the disk only with its folder.
void SyncFolderOf(const std::string& path)
{
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Some file systems cannot sync a folder; the file's own data is synced regardless.
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

TReplacingFile::TReplacingFile(const std::string& target) : FTarget(target)
{
    static std::atomic<unsigned> serial{0};
    const std::filesystem::path path(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = fmt::format(".{}.{}-{}.part", path.filename().string(), ::getpid(), serial++);
        FPath = (path.parent_path() / name).string();
        // 0666 less the umask, as the target itself would have been created.
        FFd = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (FFd >= 0 || errno != EEXIST) break;
    }
    if (FFd < 0) {
        FError = ErrnoText(target, errno);
        // Not ours to remove.
        FPath.clear();
    }
}

TReplacingFile::~TReplacingFile()
{
    if (FFd >= 0) ::close(FFd);
    if (!FCommitted && !FPath.empty()) ::unlink(FPath.c_str());
}

bool TReplacingFile::Write(std::string_view text)
{
    if (!WriteAll(FFd, text.data(), text.size())) {
        FError = ErrnoText(FTarget, errno);
        return false;
    }
    FWritten += text.size();
    return FWritten - FStarted < WritebackWindow || WriteBack();
}

bool TReplacingFile::Commit(TExistingTarget existing)
{
    const int fd = FFd;
    FFd = -1;
    if (::fdatasync(fd) != 0) {
        FError = ErrnoText(FTarget, errno);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        FError = ErrnoText(FTarget, errno);
        return false;
    }
    if (!(existing == TExistingTarget::etReplace ? ::rename(FPath.c_str(), FTarget.c_str()) == 0
                                                 : PlaceWithoutReplacing())) {
        FTargetExists = errno == EEXIST;
        FError = FTargetExists ? FTarget + ": already exists" : ErrnoText(FTarget, errno);
        return false;
    }
    FCommitted = true;
    SyncFolderOf(FTarget);
    return true;
}

// A save of a gigabyte would otherwise sit in the page cache until the commit's fdatasync, which
// would then write all of it at once (seconds, on the thread that waits). Instead each window
// written starts on its way to the disk at once, and the window before it is waited for (written by
// then, as a rule) and leaves the cache: the commit waits for two windows at most, and the save
// does not push the rest of the machine's files out of the cache.
bool TReplacingFile::WriteBack()
{
    const auto off = [](uint64_t v) { return static_cast<off64_t>(v); };
    // A file system that cannot do this (or a target that is no file) is synced at the commit.
    const auto failed = [](int rc) { return rc != 0 && errno != EINVAL && errno != ESPIPE && errno != ENOSYS; };
    if (failed(::sync_file_range(FFd, off(FStarted), off(FWritten - FStarted), SYNC_FILE_RANGE_WRITE))) {
        FError = ErrnoText(FTarget, errno);
        return false;
    }
    if (FStarted > FWaited) {
        if (failed(::sync_file_range(FFd, off(FWaited), off(FStarted - FWaited),
                                     SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER))) {
            FError = ErrnoText(FTarget, errno);
            return false;
        }
        (void)::posix_fadvise(FFd, off(FWaited), off(FStarted - FWaited), POSIX_FADV_DONTNEED);
        FWaited = FStarted;
    }
    FStarted = FWritten;
    return true;
}

// One step, so that no file can slip in between a look and the rename.
bool TReplacingFile::PlaceWithoutReplacing()
{
    if (::renameat2(AT_FDCWD, FPath.c_str(), AT_FDCWD, FTarget.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that rename: a second name fails just as atomically on an existing one;
    // the temporary name then goes.
    if (::link(FPath.c_str(), FTarget.c_str()) != 0) return false;
    ::unlink(FPath.c_str());
    return true;
}

}  // namespace zevo
