#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace zevo::test {

// A fresh directory under the system's temporary folder, removed with everything in it when the
// object goes; Path() is empty when it could not be made.
class TTempDir {
public:
    explicit TTempDir(const std::string& prefix = "zevo")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) FPath = pattern;
    }
    ~TTempDir()
    {
        std::error_code ignored;
        if (!FPath.empty()) std::filesystem::remove_all(FPath, ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return FPath; }

    // Writes text to a file below the directory, creating the folders on the way.
    void Write(const std::filesystem::path& relative, const std::string& text) const
    {
        const std::filesystem::path file = FPath / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

private:
    std::filesystem::path FPath;
};

}  // namespace zevo::test
