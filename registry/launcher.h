#pragma once
#include <string>
#include <thread>
#include <vector>

namespace zevo {

inline constexpr const char* kHelpFileName = "Zevozedizoduv.chm";

// How the opened window should appear. The desktop decides on Linux; kept so that callers state
// their wish the same way on every platform.
enum class TShowCommand : int { scHide = 0, scNormal = 1, scMinimized = 2, scMaximized = 3 };

// Opens a document with the desktop's default application, or starts a program, without a shell:
// no word of a name or a parameter is ever interpreted.
class TLauncher {
public:
    TLauncher() = default;
    TLauncher(const TLauncher&) = delete;
    TLauncher& operator=(const TLauncher&) = delete;
    // Children still running are left to run; they are reaped in the background.
    ~TLauncher();

    std::string FileName;
    // The program that opens documents.
    std::string Opener = "xdg-open";

    // An executable fileName is started with parameters as its arguments (split at blanks;
    // "double quotes" keep blanks inside one argument); any other file is handed to Opener, which
    // takes no parameters. Relative names are taken from directory, which becomes the working
    // directory of the started program (empty: ours). ownerWindow is not needed on Linux.
    // Returns an empty text on success, otherwise what went wrong, naming the file.
    std::string Launch(void* ownerWindow, const std::string& fileName, TShowCommand showCommand,
                       const std::string& directory, const std::string& parameters);

    // Blocks until every program started so far has ended (tests, orderly shutdown).
    void WaitForChildren();

private:
    std::vector<std::thread> FReapers;
};

// The help command: the help file of the working directory, maximised, in that directory.
std::string OpenHelpFile(TLauncher& launcher, const std::string& directory);

// Parameters as one command line: split at blanks, a double-quoted stretch stays one argument.
std::vector<std::string> SplitParameters(const std::string& parameters);

}  // namespace zevo
