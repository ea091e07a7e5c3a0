// ADC data files come from recordings cut short by a crash, from other programs and from damaged
// disks. Every input is the bytes of a file: it is read as the recording panel reads it (header,
// then rounds) and exported to text as `zevo adf export` does, in a scratch folder. Besides crashes
// and leaks it stops on broken properties:
// - a header is refused with its own status and a reason; one that passes has 1..100 channels;
// - reading hands over whole rounds of rows that are dates, all of them up to a torn tail, or up to
//   the first unusable row, which is named;
// - a file that reads to its end exports every round, one line of n values each; any other file
//   fails the export with the reader's status and a reason, and leaves no text and no part file.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "experiments/adf_file.h"
#include "fuzz/fuzz_support.h"
#include "helper/date_time.h"

namespace {

std::string ScratchFolder;

void RemoveScratch()
{
    if (ScratchFolder.empty()) return;
    std::remove((ScratchFolder + "/in.adf").c_str());
    std::remove((ScratchFolder + "/out.txt").c_str());
    ::rmdir(ScratchFolder.c_str());
}

// Names in the scratch folder: the input, and the text only when an export committed it.
std::vector<std::string> ScratchNames()
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(ScratchFolder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A memory file system where there is one: the export syncs every file it commits.
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    std::string pattern = std::string(base) + "/adf_fuzz.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("adf_fuzz: scratch folder");
        std::exit(1);
    }
    ScratchFolder = pattern;
    std::atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string adfPath = ScratchFolder + "/in.adf";
    const std::string textPath = ScratchFolder + "/out.txt";
    std::remove(textPath.c_str());
    {
        std::ofstream file(adfPath, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(file.good());
    }

    zevo::TAdfReader reader;
    const zevo::TAdfStatus opened = reader.Open(adfPath);
    const std::size_t n = reader.Header().Channels.size();
    uint64_t rows = 0;
    if (size < zevo::AdfHeaderSize) {
        FUZZ_CHECK(opened == zevo::TAdfStatus::asIoError && !reader.Error().empty());
    } else if (opened == zevo::TAdfStatus::asOk) {
        FUZZ_CHECK(reader.Header().Marker == 0);
        FUZZ_CHECK(n >= 1 && n <= zevo::AdfMaxChannels && n == reader.Header().ChannelCount);
        for (const zevo::TAdfChannel& channel : reader.Header().Channels) FUZZ_CHECK(channel.Name.size() <= 60);
        std::vector<zevo::TDataRow> batch;
        while (reader.ReadRounds(batch)) {
            FUZZ_CHECK(!batch.empty() && batch.size() % n == 0);
            for (const zevo::TDataRow& row : batch) FUZZ_CHECK(zevo::IsValidDateTime(row.DateTime));
            rows += batch.size();
        }
        const uint64_t body = size - zevo::AdfHeaderSize;
        const uint64_t wholeRounds = body / (n * zevo::AdfRowSize);
        if (reader.Status() == zevo::TAdfStatus::asOk) {
            FUZZ_CHECK(rows == wholeRounds * n);
            FUZZ_CHECK(reader.TrailingBytes() == body % (n * zevo::AdfRowSize));
        } else {
            FUZZ_CHECK(reader.Status() == zevo::TAdfStatus::asBadRow && !reader.Error().empty());
            FUZZ_CHECK(rows < wholeRounds * n);
        }
    } else if (opened == zevo::TAdfStatus::asBadChannelCount) {
        FUZZ_CHECK(reader.Error() == zevo::InvalidChannelCountMessage());
        FUZZ_CHECK(reader.Header().ChannelCount < 1 || reader.Header().ChannelCount > zevo::AdfMaxChannels);
    } else {
        FUZZ_CHECK(opened == zevo::TAdfStatus::asNotAdf && reader.Header().Marker != 0);
    }
    const zevo::TAdfStatus read = opened == zevo::TAdfStatus::asOk ? reader.Status() : opened;
    reader.Close();

    std::string error;
    uint64_t rounds = 0;
    const zevo::TAdfStatus exported = zevo::ExportAdfText(adfPath, textPath, error, &rounds);
    if (read == zevo::TAdfStatus::asOk) {
        if (exported != zevo::TAdfStatus::asOk) {
            std::fprintf(stderr, "a file that reads does not export: %s\n", error.c_str());
            FUZZ_CHECK(false);
        }
        FUZZ_CHECK(rounds == rows / n);
        std::ifstream text(textPath, std::ios::binary);
        std::string line;
        uint64_t lines = 0;
        while (std::getline(text, line)) {
            FUZZ_CHECK(static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) == n);
            ++lines;
        }
        FUZZ_CHECK(lines == rounds);
        FUZZ_CHECK(ScratchNames() == (std::vector<std::string>{"in.adf", "out.txt"}));
    } else {
        FUZZ_CHECK(exported == read && !error.empty() && rounds == 0);
        FUZZ_CHECK(ScratchNames() == std::vector<std::string>{"in.adf"});
    }
    return 0;
}
