#pragma once
#include <cstdint>
#include <string>

#include "protocol/tarkal_module.h"
#include "transport/power_rs_bus.h"

namespace CLI {
class App;
class Option;
class Validator;
}

namespace zevo::cli {

// Exit codes of every command. ExitInterrupted: Ctrl+C ended a task that has an end of its own (a
// scan, an export) before that end, so a script does not take the part for the whole.
enum : int { ExitOk = 0, ExitExchangeFailed = 1, ExitUsage = 2, ExitInterrupted = 130 };

// What a command that talks to modules needs to know about the line: a serial port, or a UDP
// gateway in front of an RS-485 bus.
struct TLineOptions {
    std::string Port;
    // HOST:PORT of a gateway; empty for a serial line.
    std::string Udp;
    // The local port the gateway replies to (-1: 8080), or none: it replies to the sender.
    int LocalPort = -1;
    bool NoLocalPort = false;
    // Where the local port listens (empty: the address the route to the gateway leaves from).
    std::string LocalAddress;
    // Replies taken from this port of the gateway only (0: any port of its address).
    int ReplySourcePort = 0;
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
    bool IsUdp() const { return !Udp.empty(); }
    TTransferProtocol TransferProtocol() const;
    // Puts the line settings on the bus (before it opens).
    void Apply(TPowerRsBus& bus) const;
};

// Splits "host:port" ("[v6]:port" for an IPv6 address); false when it is not one.
bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port);
// The --udp HOST:PORT [--local-port P | --no-local-port] [--local-address A]
// [--reply-source-port P] options of a command that reaches modules behind a gateway; --port and
// --udp exclude each other and one of them is required.
void AddGatewayOptions(CLI::App& command, CLI::Option* port, std::string& udp, int& localPort, bool& noLocalPort,
                       std::string& localAddress, int& replySourcePort);

// The highest address a module can have: 255 is never a module's (a module object refuses it).
constexpr int MaxModuleAddress = 254;

// Checks a module address from lowest to MaxModuleAddress, saying why 255 is refused.
CLI::Validator ModuleAddressCheck(int lowest = 0);
// The required --address of a command that speaks to one module.
void AddAddressOption(CLI::App& command, int& address);

}  // namespace zevo::cli
