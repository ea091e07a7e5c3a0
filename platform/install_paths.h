#pragma once
// Where the programs find their shipped data and keep their settings. A working directory that holds
// them wins (the demo, the scripts and the tests run from such folders); an installed program falls
// back to the data directory beside its own prefix and to the user's configuration folder, so that a
// start from a desktop menu (working directory: the home folder) leaves no files there.

#include <filesystem>
#include <string>

namespace zevo {

// The folder of the running executable ("" when the system cannot say).
std::filesystem::path ExecutableDirectory();

// The installed data folder (share/zevozedizoduv) found relative to the executable, so that a
// relocated prefix works; "" when there is none.
std::filesystem::path InstalledDataDirectory();

// The base folder whose DB/DevicesXMLProfiles holds the device profiles: the working directory when
// it has that folder, else the installed data folder when it has it, else the working directory.
std::string DefaultProfileBase();

// The same choice between any working directory and data folder, for tests.
std::filesystem::path ChooseProfileBase(const std::filesystem::path& workingDirectory,
                                        const std::filesystem::path& dataDirectory);

// The folder of Options.xml: the working directory when Options.xml is there, else
// $XDG_CONFIG_HOME/zevozedizoduv (default ~/.config/zevozedizoduv; created when first saved).
std::filesystem::path OptionsDirectory();

// The same choice with everything given, for tests; xdgConfigHome and home may be empty.
std::filesystem::path ChooseOptionsDirectory(const std::filesystem::path& workingDirectory,
                                             const std::string& xdgConfigHome, const std::string& home);

}  // namespace zevo
