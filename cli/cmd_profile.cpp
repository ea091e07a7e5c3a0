#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/line_options.h"
#include "platform/install_paths.h"
#include "registry/device_profiles.h"
#include "registry/profile_generator.h"

namespace zevo::cli {

namespace {

// Lookups that find nothing exit with 1; a folder or profile that cannot be read with 2, like
// any other wrong input.
constexpr int ExitNotFound = 1;
constexpr int ExitBadProfiles = 2;

struct TProfileOptions {
    int Object = -1;
    int Property = -1;
    int Register = -1;
    int Model = -1;
    std::string Dir;  // empty: the working directory, else the installed profiles
};

// Profile texts come from files anyone may write: no control characters reach the terminal.
std::string Printable(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

// The profiles of a folder as the traffic window has them: loaded in order up to the first file
// that does not load. That file is named, and so is what it left out; the profiles before it still
// answer, the broken file's partly read description does not.
struct TLoadedProfiles {
    TXMLProfileLoader Loader;
    const TDeviceDesc* Broken = nullptr;

    bool Usable(const TDeviceDesc& desc) const { return &desc != Broken; }
    int UsableCount() const { return Loader.Devices().Count() - (Broken ? 1 : 0); }
};

// Loads the profiles one file at a time, by name, so that a failure names its file.
int LoadProfiles(const std::string& folder, TLoadedProfiles& profiles)
{
    TXMLProfileLoader& loader = profiles.Loader;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        fmt::print(stderr, "error: no profile folder {} (give the directory that holds DB/ with --dir)\n", folder);
        return ExitBadProfiles;
    }
    TDirFileList files;
    files.List(folder, "*.xml");
    std::vector<std::string> names = files.Files();
    // Output in the same order on every file system.
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        fmt::print(stderr, "error: no profiles (*.xml) in {}\n", folder);
        return ExitBadProfiles;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string path = JoinProfilePath(folder, names[i]);
        const int before = loader.Devices().Count();
        if (loader.Load(path)) continue;
        if (loader.Devices().Count() > before) profiles.Broken = loader.Devices().Items(before);
        const size_t after = names.size() - i - 1;
        const std::string skipped =
            after == 0 ? std::string() : fmt::format("; the {} profile{} after it {} not read", after,
                                                     after == 1 ? "" : "s", after == 1 ? "was" : "were");
        if (profiles.UsableCount() == 0) {
            fmt::print(stderr, "error: profile {} does not load (not XML, or a malformed number){}\n", path, skipped);
            return ExitBadProfiles;
        }
        fmt::print(stderr, "warning: profile {} does not load (not XML, or a malformed number){}; answering from "
                           "the {} loaded before it\n",
                   path, skipped, profiles.UsableCount());
        break;
    }
    return ExitOk;
}

bool Selected(const TDeviceDesc& desc, std::optional<uint16_t> model)
{
    return !model || ProfileTypeCode(desc) == model;
}

int Run(const TProfileOptions& o)
{
    const bool byProperty = o.Object >= 0 && o.Property >= 0;
    if (!byProperty && o.Register < 0) {
        fmt::print(stderr, "error: give --object and --property, or --register\n");
        return ExitUsage;
    }
    TLoadedProfiles profiles;
    TXMLProfileLoader& loader = profiles.Loader;
    loader.Folder = ProfileFolder(o.Dir.empty() ? DefaultProfileBase() : o.Dir);
    if (const int rc = LoadProfiles(loader.Folder, profiles); rc != ExitOk) return rc;

    std::optional<uint16_t> model;
    std::string forModel;
    if (o.Model >= 0) {
        model = static_cast<uint16_t>(o.Model);
        forModel = fmt::format(" for type code {}", o.Model);
        const TDeviceList& devices = loader.Devices();
        bool known = false;
        for (int i = 0; i < devices.Count(); ++i)
            known = known || (profiles.Usable(*devices.Items(i)) && Selected(*devices.Items(i), model));
        if (!known) {
            fmt::print(stderr, "no profile in {} is for type code {}\n", loader.Folder, o.Model);
            return ExitNotFound;
        }
    }

    int printed = 0;
    if (byProperty) {
        std::vector<const TTarkalsPropertyItem*> found;
        loader.Devices().FindTarkalProperties(static_cast<uint8_t>(o.Object), static_cast<uint16_t>(o.Property), found);
        for (const TTarkalsPropertyItem* item : found) {
            const TDeviceDesc& desc = *item->Owner()->Owner();
            if (!profiles.Usable(desc) || !Selected(desc, model)) continue;
            fmt::print("{}  object {} property {}  {}\n", Printable(desc.Header.Name), o.Object, o.Property,
                       Printable(item->Name));
            ++printed;
        }
        if (printed == 0)
            fmt::print(stderr, "no profile names object {} property {}{}\n", o.Object, o.Property, forModel);
    } else {
        std::vector<const TParameter*> found;
        loader.Devices().FindModbusParameters(static_cast<uint16_t>(o.Register), found);
        for (const TParameter* parameter : found) {
            const TDeviceDesc& desc = *parameter->Owner()->Owner();
            if (!profiles.Usable(desc) || !Selected(desc, model)) continue;
            uint8_t object = 0;
            uint16_t property = 0;
            std::string name;
            // Generated profiles name the Tarkal address of a register; others are shown as they are.
            if (ParseModbusParameterName(parameter->Name, object, property, name))
                fmt::print("{}  register {}  object {} property {}  {}\n", Printable(desc.Header.Name), o.Register,
                           object, property, Printable(name));
            else
                fmt::print("{}  register {}  {}\n", Printable(desc.Header.Name), o.Register,
                           Printable(parameter->Name));
            ++printed;
        }
        if (printed == 0) fmt::print(stderr, "no profile names register {}{}\n", o.Register, forModel);
    }
    return printed > 0 ? ExitOk : ExitNotFound;
}

}  // namespace

void AddProfileCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<TProfileOptions>();
    CLI::App* profile = app.add_subcommand(
        "profile", "Look a Tarkal property or a Modbus register up in the device profiles (DB/DevicesXMLProfiles)");
    CLI::Option* object =
        profile->add_option("--object", options->Object, "Object number (0 = the module itself)")->check(CLI::Range(0, 255));
    CLI::Option* property =
        profile->add_option("--property", options->Property, "Property number")->check(CLI::Range(0, 65535));
    CLI::Option* reg =
        profile->add_option("--register", options->Register, "Modbus holding register")->check(CLI::Range(0, 65535));
    object->needs(property);
    property->needs(object);
    reg->excludes(object);
    reg->excludes(property);
    profile->add_option("--model", options->Model, "Only the profile of this device type code")
        ->check(CLI::Range(0, 65535));
    profile->add_option("--dir", options->Dir,
                        "Base directory whose DB/DevicesXMLProfiles holds the profiles (default: the working directory when it has them, else the installed ones)");
    profile->callback([options, &exitCode] { exitCode = Run(*options); });
}

}  // namespace zevo::cli
