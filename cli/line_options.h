#pragma once
#include <cstdint>
#include <string>

#include "protocol/tarkal_module.h"
#include "transport/power_rs_bus.h"

namespace CLI {
class App;
class Validator;
}

namespace zevo::cli {

// Exit codes of every command.
enum : int { ExitOk = 0, ExitExchangeFailed = 1, ExitUsage = 2 };

// What a command that talks to modules on a serial line needs to know about the line.
struct TLineOptions {
    std::string Port;
    std::string Protocol = "tarkal";
    uint32_t Baud = 9600;
    std::string Parity = "none";
    std::string Stop = "1";
    uint32_t TimeoutMs = 50;
    int Tries = 2;
    std::string Rts = "toggle";
    bool Trace = false;
    // A traffic recording of the whole command goes here when not empty.
    std::string Record;

    void AddTo(CLI::App& command);
    TTransferProtocol TransferProtocol() const;
    // Puts the line settings on the bus (before it opens).
    void Apply(TPowerRsBus& bus) const;
};

// The highest address a module can have: 255 is never a module's (a module object refuses it).
constexpr int MaxModuleAddress = 254;

// Checks a module address from lowest to MaxModuleAddress, saying why 255 is refused.
CLI::Validator ModuleAddressCheck(int lowest = 0);
// The required --address of a command that speaks to one module.
void AddAddressOption(CLI::App& command, int& address);

}  // namespace zevo::cli
