#include <CLI/CLI.hpp>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/line_options.h"

namespace {

// The command named last on the line (the program itself when none was).
CLI::App* NamedCommand(CLI::App* app)
{
    for (CLI::App* sub : app->get_subcommands()) return NamedCommand(sub);
    return app;
}

// A word where a command was required that names none: said as such, with the commands there are,
// rather than as a missing command.
bool ReportUnknownCommand(CLI::App& app)
{
    CLI::App* level = NamedCommand(&app);
    if (level->get_require_subcommand_min() == 0) return false;
    const std::vector<std::string> rest = level->remaining();
    if (rest.empty() || rest.front().empty() || rest.front().front() == '-') return false;
    std::string known;
    for (const CLI::App* sub : level->get_subcommands([](CLI::App*) { return true; }))
        known += (known.empty() ? "" : ", ") + sub->get_name();
    const std::string where = level == &app ? std::string("zevo") : "zevo " + level->get_name();
    fmt::print(stderr, "error: {} has no command '{}'; its commands are {}\n", where, rest.front(), known);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"zevo - configure, watch and emulate ORN modules on RS-485 lines"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "zevo 0.1.0");
    int exitCode = zevo::cli::ExitOk;
    zevo::cli::AddReadWriteCommands(app, exitCode);
    zevo::cli::AddParamsCommand(app, exitCode);
    zevo::cli::AddProfileCommand(app, exitCode);
    zevo::cli::AddEmulateCommand(app, exitCode);
    zevo::cli::AddScanCommand(app, exitCode);
    zevo::cli::AddDeviceCommands(app, exitCode);
    zevo::cli::AddTrafficCommands(app, exitCode);
    zevo::cli::AddRecordCommands(app, exitCode);
    zevo::cli::AddSniffCommand(app, exitCode);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        if (!ReportUnknownCommand(app)) app.exit(e);
        return zevo::cli::ExitUsage;
    }
    return exitCode;
}
