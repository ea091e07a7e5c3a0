#include "registry/launcher.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace zevo {

namespace {

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

bool LooksLikeUrl(const std::string& name)
{
    return name.find("://") != std::string::npos || name.rfind("mailto:", 0) == 0;
}

// Spawns argv[0] (searched on PATH when searchPath) in directory; returns the errno of a failed
// start (glibc reports a failed exec as the result), 0 with pid set otherwise.
int Spawn(const std::vector<std::string>& args, const std::string& directory, bool searchPath, pid_t& pid)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    const int result = searchPath ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                                  : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

}  // namespace

std::vector<std::string> SplitParameters(const std::string& parameters)
{
    std::vector<std::string> result;
    std::string current;
    bool inToken = false;
    bool quoted = false;
    for (char c : parameters) {
        if (c == '"') {
            quoted = !quoted;
            inToken = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inToken) result.push_back(std::move(current));
            current.clear();
            inToken = false;
        } else {
            current += c;
            inToken = true;
        }
    }
    if (inToken) result.push_back(std::move(current));
    return result;
}

TLauncher::~TLauncher()
{
    for (std::thread& reaper : FReapers)
        if (reaper.joinable()) reaper.detach();
}

void TLauncher::WaitForChildren()
{
    for (std::thread& reaper : FReapers)
        if (reaper.joinable()) reaper.join();
    FReapers.clear();
}

std::string TLauncher::Launch(void* /*ownerWindow*/, const std::string& fileName, TShowCommand /*showCommand*/,
                              const std::string& directory, const std::string& parameters)
{
    if (fileName.empty()) return "Nothing to open: the file name is empty";
    struct stat info{};
    if (!directory.empty() && (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
        return "Cannot open " + Quoted(fileName) + ": the folder " + Quoted(directory) + " does not exist";

    std::vector<std::string> args;
    bool searchPath = false;
    if (LooksLikeUrl(fileName)) {
        args = {Opener, fileName};
        searchPath = true;
    } else {
        const std::string resolved =
            fileName.front() == '/' || directory.empty() ? fileName : directory + "/" + fileName;
        if (stat(resolved.c_str(), &info) != 0) return "Cannot open " + Quoted(fileName) + ": the file does not exist";
        if (S_ISREG(info.st_mode) && access(resolved.c_str(), X_OK) == 0) {
            // The child resolves a relative name after changing into directory.
            args = {fileName.find('/') == std::string::npos ? "./" + fileName : fileName};
            for (std::string& parameter : SplitParameters(parameters))
                args.push_back(std::move(parameter));
        } else {
            args = {Opener, fileName};
            searchPath = true;
        }
    }

    pid_t pid = 0;
    const int error = Spawn(args, directory, searchPath, pid);
    if (error == ENOENT && searchPath)
        return "Cannot open " + Quoted(fileName) + ": " + Opener +
               " was not found; install the xdg-utils package or another desktop file opener";
    if (error != 0) return "Cannot open " + Quoted(fileName) + ": " + std::strerror(error);
    // The opener may keep running as long as the document is open; reap it without blocking.
    FReapers.emplace_back([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    });
    return {};
}

std::string OpenHelpFile(TLauncher& launcher, const std::string& directory)
{
    return launcher.Launch(nullptr, kHelpFileName, TShowCommand::scMaximized, directory, "");
}

}  // namespace zevo
