#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/file_objects.h"

namespace zevo {

// One stored file of a module as the listing gives it.
struct TModuleFileEntry {
    uint8_t Index = 0;
    std::string Name;
    uint16_t InfoValue = 0;
    uint8_t InfoByte1 = 0;
    uint8_t InfoByte2 = 0;
};

enum class TFileCopyResult : uint8_t {
    fcrOk,
    fcrCancelled,
    // An exchange failed (for a data word: the alternate word failed too).
    fcrExchangeFailed,
    // The module kept sending data past MaxFileSize.
    fcrTooLong,
    // No file of that index can be selected (more than a byte), or the data is too long to send.
    fcrBadRequest,
};

// The engine behind the file windows and the CLI: lists a module's files and copies one out of
// or into the module through the file manager object, three bytes per exchange. It runs on the
// caller's thread; the progress callback is the place to keep a window alive and to cancel.
class TModuleFileCopier {
public:
    // done and total in bytes; total is 0 when not known.
    using TProgress = std::function<void(size_t done, size_t total)>;

    explicit TModuleFileCopier(TFileMgrObject& files) : FFiles(&files) {}

    TProgress OnProgress;
    // Longest file taken out of a module, and sent into one.
    size_t MaxFileSize = 1u << 20;

    // Set from a progress callback, a window's handler or a signal handler; the copy stops
    // before its next data word and closes the file. A new copy clears it.
    void Cancel() { FCancel = true; }
    bool CancelRequested() const { return FCancel; }

    // The file count, then for each file: select, name, information. Stops at the first
    // failure, keeping the entries read so far; true when the whole listing came.
    bool ListFiles(std::vector<TModuleFileEntry>& files);

    // Selects the file, reads its information (the 16-bit value as the expected size for the
    // progress), opens it for copying out and reads data words until one carries no data.
    TFileCopyResult CopyOut(int index, std::vector<uint8_t>& data);
    // Selects the file, opens it for copying in, writes the data three bytes per word, closes it.
    TFileCopyResult CopyIn(int index, const std::vector<uint8_t>& data);

    // The English text a front end shows for a result.
    static std::string ResultText(TFileCopyResult result);

    // Data-word recoveries through the alternate word during the last copy.
    int Recoveries() const { return FRecoveries; }

private:
    bool Start(int index);
    TFileCopyResult Finish(TFileCopyResult result);
    void Progress(size_t done, size_t total);
    // The next data word; on a failed exchange the alternate word. False when both failed.
    bool NextWord(uint32_t& word);
    // Sends one word; on a failed exchange the alternate word tells whether it arrived, and a
    // word that did not arrive is sent once more.
    bool SendWord(uint32_t word);

    TFileMgrObject* FFiles;
    std::atomic<bool> FCancel = false;
    int FRecoveries = 0;
};

}  // namespace zevo
