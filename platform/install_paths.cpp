#include "platform/install_paths.h"

#include <cstdlib>
#include <system_error>

#ifndef ZEVO_RELATIVE_DATADIR
#define ZEVO_RELATIVE_DATADIR "../share/zevozedizoduv"
#endif

namespace zevo {

namespace fs = std::filesystem;

namespace {

bool HasProfiles(const fs::path& base)
{
    std::error_code error;
    return !base.empty() && fs::is_directory(base / "DB" / "DevicesXMLProfiles", error);
}

fs::path WorkingDirectory()
{
    std::error_code error;
    fs::path cwd = fs::current_path(error);
    return error ? fs::path(".") : cwd;
}

}  // namespace

fs::path ExecutableDirectory()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

fs::path InstalledDataDirectory()
{
    const fs::path bin = ExecutableDirectory();
    if (bin.empty()) return {};
    const fs::path data = (bin / ZEVO_RELATIVE_DATADIR).lexically_normal();
    std::error_code error;
    return fs::is_directory(data, error) ? data : fs::path();
}

fs::path ChooseProfileBase(const fs::path& workingDirectory, const fs::path& dataDirectory)
{
    if (HasProfiles(workingDirectory)) return workingDirectory;
    if (HasProfiles(dataDirectory)) return dataDirectory;
    return workingDirectory;
}

std::string DefaultProfileBase() { return ChooseProfileBase(WorkingDirectory(), InstalledDataDirectory()).string(); }

fs::path ChooseOptionsDirectory(const fs::path& workingDirectory, const std::string& xdgConfigHome,
                                const std::string& home)
{
    std::error_code error;
    if (fs::exists(workingDirectory / "Options.xml", error)) return workingDirectory;
    // The XDG rule: a relative XDG_CONFIG_HOME is invalid and ignored.
    if (!xdgConfigHome.empty() && fs::path(xdgConfigHome).is_absolute())
        return fs::path(xdgConfigHome) / "zevozedizoduv";
    if (!home.empty()) return fs::path(home) / ".config" / "zevozedizoduv";
    // Nowhere else to go: keep the old behaviour rather than fail.
    return workingDirectory;
}

fs::path OptionsDirectory()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    return ChooseOptionsDirectory(WorkingDirectory(), xdg ? xdg : "", home ? home : "");
}

}  // namespace zevo
