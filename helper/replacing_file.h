#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zevo {

// "path: the system's reason" for a failed file call.
std::string ErrnoText(const std::string& path, int error);
// Writes everything or fails with errno set; a write cut short by a signal carries on.
bool WriteAll(int fd, const void* data, size_t size);

// What a save does with a file already at its target: the caller has asked and may replace it, or
// it must be kept (then the save fails, also when such a file appears while the save runs).
enum class TExistingTarget : uint8_t { etReplace, etKeep };

// The new file a save writes before it takes the place of its target: created beside the target
// (a rename only replaces within one file system), closed and removed again unless committed, so
// that no error path leaves a descriptor open or a stray file behind, and a save cut short (killed,
// a full disk) leaves the old target as it was.
class TReplacingFile {
public:
    explicit TReplacingFile(const std::string& target);
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    bool Ok() const { return FFd >= 0; }
    // The target's path and the cause of the last failure.
    const std::string& Error() const { return FError; }

    bool Write(std::string_view text);
    // On the disk, then in the target's place. Told to keep an existing target, it never replaces
    // one, not even one that appeared while the file was being written: TargetExists() then says so.
    bool Commit(TExistingTarget existing);
    bool TargetExists() const { return FTargetExists; }

private:
    static constexpr uint64_t WritebackWindow = 4 << 20;
    bool WriteBack();
    bool PlaceWithoutReplacing();

    std::string FTarget;
    std::string FPath;
    std::string FError;
    int FFd = -1;
    bool FCommitted = false;
    bool FTargetExists = false;
    // Bytes written; those on their way to the disk from FWaited on, those not yet from FStarted on.
    uint64_t FWritten = 0;
    uint64_t FStarted = 0;
    uint64_t FWaited = 0;
};

}  // namespace zevo
