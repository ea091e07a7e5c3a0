// zevo-profiles FOLDER: writes the device profile of every model into FOLDER. The shipped profiles
// in DB/DevicesXMLProfiles come from here; run it again whenever the model data change.

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "registry/device_profiles.h"
#include "registry/profile_generator.h"

int main(int argc, char** argv)
{
    if (argc != 2 || std::string(argv[1]).empty() || std::string(argv[1]).front() == '-') {
        fmt::print(stderr, "usage: zevo-profiles FOLDER\n"
                           "Writes the device profile of every model into FOLDER (e.g. DB/DevicesXMLProfiles).\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::string error;
    if (!zevo::WriteProfiles(folder, error)) {
        fmt::print(stderr, "error: {}\n", error);
        return 1;
    }
    const std::vector<zevo::TGeneratedProfile> profiles = zevo::GenerateProfiles();
    fmt::print("{} profiles written to {}\n", profiles.size(), folder);

    // A profile of a model that is gone would still be loaded beside the others; removing files is
    // left to the person who knows why they are there.
    zevo::TDirFileList files;
    files.List(folder, "*.xml");
    for (const std::string& name : files.Files()) {
        const bool generated = std::any_of(profiles.begin(), profiles.end(),
                                           [&](const zevo::TGeneratedProfile& p) { return p.FileName == name; });
        if (!generated) fmt::print(stderr, "warning: {} is not a generated profile; remove it if it is stale\n", name);
    }
    return 0;
}
