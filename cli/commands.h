#pragma once

namespace CLI {
class App;
}

namespace zevo::cli {

// Each command registers its subcommand and returns the code main() exits with once it ran.
void AddReadWriteCommands(CLI::App& app, int& exitCode);
void AddParamsCommand(CLI::App& app, int& exitCode);
void AddProfileCommand(CLI::App& app, int& exitCode);
void AddEmulateCommand(CLI::App& app, int& exitCode);
void AddScanCommand(CLI::App& app, int& exitCode);
void AddDeviceCommands(CLI::App& app, int& exitCode);
void AddTrafficCommands(CLI::App& app, int& exitCode);
void AddRecordCommands(CLI::App& app, int& exitCode);
void AddSniffCommand(CLI::App& app, int& exitCode);

}  // namespace zevo::cli
