#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/line_options.h"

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
        app.exit(e);
        return zevo::cli::ExitUsage;
    }
    return exitCode;
}
