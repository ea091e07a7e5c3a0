/*
 * Lists a module's stored files and copies one file out of or into the module through the file
 * manager object, three data bytes per exchange. Each copy begins with Start, which clears the
 * cancel flag and the recovery count and rejects an index that a single byte cannot select. Once
 * the file is open, every path ends in Finish, which closes it. Data words go through NextWord and
 * SendWord, which fall back once on the alternate data word after a failed single-attempt exchange
 * and count each fallback. Progress is reported after each word, and a Cancel made there is seen
 * before the next word.
 */
#include "devices/file_copier.h"

#include <algorithm>

namespace zevo {

namespace {
// The file index travels as one byte.
constexpr int MaxFiles = 256;
}  // namespace

bool TModuleFileCopier::ListFiles(std::vector<TModuleFileEntry>& files)
{
    // Emptied first, so after a failure the list holds only the entries read before it.
    files.clear();
    FCancel = false;
    const int32_t count = FFiles->FileCount();
    // FileCount gives 0 on failure, so ExchangeOk, not the count, tells a failed read from a
    // module without files.
    if (!FFiles->Owner().ExchangeOk) return false;
    // A negative count lists nothing, and a count above 256 is cut to 256, because the index
    // travels as one byte.
    const int last = std::clamp<int32_t>(count, 0, MaxFiles);
    for (int i = 0; i < last; ++i) {
        if (FCancel) return false;
        TModuleFileEntry entry;
        entry.Index = static_cast<uint8_t>(i);
        if (!FFiles->SelectFile(entry.Index)) return false;
        entry.Name = FFiles->FileName();
        // FileName returns whatever it read even when an exchange failed, so ExchangeOk must be
        // checked after it.
        if (!FFiles->Owner().ExchangeOk || !FFiles->ReadFileInfo()) return false;
        entry.InfoValue = FFiles->FileInfoValue();
        entry.InfoByte1 = FFiles->FileInfoByte1();
        entry.InfoByte2 = FFiles->FileInfoByte2();
        files.push_back(std::move(entry));
    }
    return true;
}

bool TModuleFileCopier::Start(int index)
{
    FCancel = false;
    FRecoveries = 0;
    // For example, index 256 gives fcrBadRequest before any exchange is made.
    return index >= 0 && index < MaxFiles;
}

void TModuleFileCopier::Progress(size_t done, size_t total)
{
    if (OnProgress) OnProgress(done, total);
}

// The file is closed whatever happened, so that the module does not stay in a copy; a copy that
// went through but could not be closed is not a success.
TFileCopyResult TModuleFileCopier::Finish(TFileCopyResult result)
{
    const bool closed = FFiles->CloseFile();
    // Only a success is turned into a failure when closing fails; a cancelled or failed copy keeps
    // its own result.
    return result == TFileCopyResult::fcrOk && !closed ? TFileCopyResult::fcrExchangeFailed : result;
}

bool TModuleFileCopier::NextWord(uint32_t& word)
{
    // The data-word read makes one attempt; on a lost reply, property 8 gives the module's last
    // data word again in its place.
    word = FFiles->ReadDataWord();
    if (FFiles->Owner().ExchangeOk) return true;
    ++FRecoveries;
    word = FFiles->ReadAlternateDataWord();
    return FFiles->Owner().ExchangeOk;
}

bool TModuleFileCopier::SendWord(uint32_t word)
{
    if (FFiles->WriteDataWord(word)) return true;
    ++FRecoveries;
    // The alternate word shows whether the module took the write: if it equals the word, only the
    // reply was lost; otherwise the word is written once more, and that write decides.
    const uint32_t arrived = FFiles->ReadAlternateDataWord();
    if (!FFiles->Owner().ExchangeOk) return false;
    if (arrived == word) return true;
    return FFiles->WriteDataWord(word);
}

TFileCopyResult TModuleFileCopier::CopyOut(int index, std::vector<uint8_t>& data)
{
    data.clear();
    if (!Start(index)) return TFileCopyResult::fcrBadRequest;
    if (!FFiles->SelectFile(static_cast<uint8_t>(index)) || !FFiles->ReadFileInfo())
        return TFileCopyResult::fcrExchangeFailed;
    // The 16-bit information value is used only as the progress total; the loop ends on an empty
    // data word, not on this size.
    const size_t total = FFiles->FileInfoValue();
    if (!FFiles->OpenFile(TFileOpenMode::fomCopyOut)) return TFileCopyResult::fcrExchangeFailed;
    Progress(0, total);
    for (;;) {
        if (FCancel) return Finish(TFileCopyResult::fcrCancelled);
        uint32_t word = 0;
        if (!NextWord(word)) return Finish(TFileCopyResult::fcrExchangeFailed);
        const uint8_t n = data_word::Count(word);
        // A count of 0, or any count outside 1-3, marks the end of the file.
        if (n == 0) break;
        // With the default of 1048576 bytes and 1048575 already read, a word carrying 2 bytes
        // gives fcrTooLong; data keeps the bytes read so far.
        if (data.size() + n > MaxFileSize) return Finish(TFileCopyResult::fcrTooLong);
        for (int i = 0; i < n; ++i) data.push_back(data_word::Byte(word, i));
        Progress(data.size(), total);
    }
    return Finish(TFileCopyResult::fcrOk);
}

TFileCopyResult TModuleFileCopier::CopyIn(int index, const std::vector<uint8_t>& data)
{
    if (!Start(index) || data.size() > MaxFileSize) return TFileCopyResult::fcrBadRequest;
    if (!FFiles->SelectFile(static_cast<uint8_t>(index)) || !FFiles->OpenFile(TFileOpenMode::fomCopyIn))
        return TFileCopyResult::fcrExchangeFailed;
    Progress(0, data.size());
    for (size_t done = 0; done < data.size();) {
        if (FCancel) return Finish(TFileCopyResult::fcrCancelled);
        // For example, 7 bytes go as words carrying 3, 3 and 1 bytes.
        const size_t n = std::min<size_t>(data_word::MaxBytes, data.size() - done);
        if (!SendWord(data_word::Make(data.data() + done, n))) return Finish(TFileCopyResult::fcrExchangeFailed);
        done += n;
        Progress(done, data.size());
    }
    return Finish(TFileCopyResult::fcrOk);
}

std::string TModuleFileCopier::ResultText(TFileCopyResult result)
{
    switch (result) {
        case TFileCopyResult::fcrOk: return "File copied.";
        case TFileCopyResult::fcrCancelled: return "File copy cancelled.";
        case TFileCopyResult::fcrExchangeFailed: return "File copy failed: no answer from the module.";
        case TFileCopyResult::fcrTooLong: return "File copy failed: the file is longer than allowed.";
        case TFileCopyResult::fcrBadRequest: return "File copy failed: no such file index, or the data is too long.";
    }
    // Reached only for a value outside the enumerators; it gives empty text.
    return {};
}

}  // namespace zevo
