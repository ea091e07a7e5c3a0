#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/line_options.h"
#include "cli/session.h"
#include "devices/brevis_module.h"
#include "devices/comm_settings.h"
#include "registry/device_register.h"
#include "registry/device_settings.h"

namespace zevo::cli {

namespace {

// What the device window's byte-order list shows, by TByteOrder value.
constexpr const char* ByteOrderNames[] = {"3210/10", "0123/10", "1032/10", "2301/10",
                                          "3210/01", "0123/01", "1032/01", "2301/01"};

struct TModuleOptions {
    TLineOptions Line;
    int Address = 1;
};

void AddModuleOptions(CLI::App& command, TModuleOptions& o)
{
    o.Line.AddTo(command);
    AddAddressOption(command, o.Address);
}

// The module's system object at the given address.
std::unique_ptr<TBrevisModule> SystemModule(TLineSession& session, int address)
{
    int rc = ExitOk;
    return session.Module(static_cast<uint8_t>(address), std::nullopt, false, rc);
}

std::string FailureText(TLineSession& session, int address)
{
    return session.FailureText(static_cast<uint8_t>(address));
}

// A write that failed may still have reached the module: something came back (damaged, torn or
// another frame) and it was no refusal. The module acts on a write when it hears it, so silence
// throughout is the only proof that it did not.
bool ModuleMayHaveActed(TLineSession& session)
{
    return session.Report().HeardSinceLastAnswer() &&
           session.AP().LastResult().Failure != TExchangeFailure::efException;
}

// ---------------------------------------------------------------- set-comm

struct TSetCommOptions {
    TModuleOptions Module;
    std::optional<int> NewAddress;
    std::optional<uint32_t> NewBaud;
    std::optional<std::string> NewProtocol;
    std::optional<std::string> NewParity;
    std::optional<std::string> NewStop;
    std::optional<int> TimeoutIndex;
    std::optional<std::string> ByteOrder;
    bool Force = false;
};

uint8_t CodeOfName(const std::string& name, std::string (*nameOf)(uint8_t), uint8_t count)
{
    for (uint8_t code = 0; code < count; ++code)
        if (nameOf(code) == name) return code;
    return 0;
}

uint8_t ByteOrderCode(const std::string& text)
{
    for (uint8_t i = 0; i < 8; ++i)
        if (text == ByteOrderNames[i] || text == std::to_string(i)) return i;
    return 8;
}

int RunSetComm(const TSetCommOptions& o)
{
    const int address = o.Module.Address;
    if (BaudRateFromValue(o.Module.Line.Baud) == TBaudRate::brCustom) {
        fmt::print(stderr, "error: --baud {} is not a rate a module can be set to\n", o.Module.Line.Baud);
        return ExitUsage;
    }
    TLineSession session(o.Module.Line);
    if (const int rc = session.Open(); rc != ExitOk) return rc;
    auto module = SystemModule(session, address);
    TTarkalModule& protocol = module->Protocol();

    // Unchanged fields keep what the module has now.
    session.Report().Reset();
    TDeviceSettings current;
    if (!ReadCommSettings(protocol, static_cast<uint8_t>(address), current)) {
        fmt::print(stderr, "error: cannot read the module's settings: {}\n", FailureText(session, address));
        return ExitExchangeFailed;
    }
    // As a scan records a module: where and how it answered; the stop bits from its own word.
    const TLineOptions& line = o.Module.Line;
    current.Comm.Address = static_cast<uint8_t>(address);
    current.Comm.RateCode = static_cast<uint8_t>(BaudRateFromValue(line.Baud));
    current.Comm.Protocol = line.TransferProtocol() == TTransferProtocol::tpModbus ? 1 : 0;
    current.Comm.Parity = CodeOfName(line.Parity, ParityName, 5);
    current.ByteOrder = 0;
    current.ResponseTimeout = 0;
    ReadSettingsExtras(protocol, static_cast<uint8_t>(address), current);

    TDeviceSettings wanted = current;
    if (o.NewAddress) wanted.Comm.Address = static_cast<uint8_t>(*o.NewAddress);
    if (o.NewBaud) wanted.Comm.RateCode = static_cast<uint8_t>(BaudRateFromValue(*o.NewBaud));
    if (o.NewProtocol) wanted.Comm.Protocol = *o.NewProtocol == "modbus" ? 1 : 0;
    if (o.NewParity) wanted.Comm.Parity = CodeOfName(*o.NewParity, ParityName, 5);
    if (o.NewStop) wanted.Comm.StopBits = CodeOfName(*o.NewStop, StopBitsName, 3);
    if (o.TimeoutIndex) {
        if (current.ResponseTimeout < 0) {
            fmt::print(stderr, "error: the module has no response time-out (property 101 does not answer); "
                               "nothing was written\n");
            return ExitUsage;
        }
        wanted.ResponseTimeout = *o.TimeoutIndex;
    }
    if (o.ByteOrder) {
        if (current.ByteOrder == 8) {
            fmt::print(stderr, "error: the module has no choice of byte order (property 160); nothing was written\n");
            return ExitUsage;
        }
        wanted.ByteOrder = ByteOrderCode(*o.ByteOrder);
    }
    if (wanted == current) {
        fmt::print("The module already has these settings; nothing was written.\n");
        return ExitOk;
    }

    // A module already at the new address would share it with this one from then on, and neither
    // could be told apart on the line again. One that does not answer there is the usual case.
    if (o.NewAddress && wanted.Comm.Address != current.Comm.Address && !o.Force) {
        int rc = ExitOk;
        auto other = session.Module(wanted.Comm.Address, std::nullopt, false, rc);
        int32_t word = 0;
        if (other && other->Protocol().ReadInteger(0, 0, word)) {
            const auto code = static_cast<uint16_t>(word & 0xFFFF);
            const std::string model = ModelName(code);
            fmt::print(stderr, "error: address {} is already used by {}; nothing was written (--force writes anyway)\n",
                       wanted.Comm.Address, model.empty() ? fmt::format("a module of type code {}", code) : model);
            return ExitUsage;
        }
    }

    session.Report().Reset();
    const TSettingsWriteResult result =
        WriteDeviceSettings(protocol, static_cast<uint8_t>(address), wanted, session.Loop());
    if (!result.Ok) {
        // A reply that came damaged (or a later try met silence, the module having moved) leaves the
        // module perhaps at its new address and rate already.
        if (ModuleMayHaveActed(session))
            fmt::print(stderr,
                       "error: property {} may have been written: {}; the module answered, so it may already use "
                       "its new settings: rescan the bus\n",
                       result.FailedProperty, FailureText(session, address));
        else
            fmt::print(stderr, "error: property {} not written: {}\n", result.FailedProperty,
                       FailureText(session, address));
        return ExitExchangeFailed;
    }
    std::string message = RescanBusMessage;
    for (size_t at = message.find("\r\n"); at != std::string::npos; at = message.find("\r\n", at))
        message.replace(at, 2, "\n");
    const std::string protocolName = wanted.Comm.Protocol == 1 ? "modbus" : "tarkal";
    fmt::print("{}\n", message);
    if (line.IsUdp()) {
        // Behind a gateway the line's rate is the gateway's to set; the module is reached the same way.
        std::string way = "--udp " + line.Udp;
        if (line.NoLocalPort) way += " --no-local-port";
        if (line.LocalPort >= 0) way += fmt::format(" --local-port {}", line.LocalPort);
        if (!line.LocalAddress.empty()) way += " --local-address " + line.LocalAddress;
        if (line.ReplySourcePort > 0) way += fmt::format(" --reply-source-port {}", line.ReplySourcePort);
        fmt::print("  zevo scan {} --protocol {}\n", way, protocolName);
        fmt::print("  zevo flash save {} --address {} --protocol {}\n", way, wanted.Comm.Address, protocolName);
        return ExitOk;
    }
    fmt::print("  zevo scan --port {} --protocol {} --rates {}\n", line.Port, protocolName,
               RateOfCode(wanted.Comm.RateCode));
    fmt::print("  zevo flash save --port {} --address {} --protocol {} --baud {}\n", line.Port,
               wanted.Comm.Address, protocolName, RateOfCode(wanted.Comm.RateCode));
    return ExitOk;
}

// ---------------------------------------------------------------- flash

int RunFlash(const TModuleOptions& o, bool save)
{
    TLineSession session(o.Line);
    if (const int rc = session.Open(); rc != ExitOk) return rc;
    auto module = SystemModule(session, o.Address);
    session.Report().Reset();
    if (save ? module->SystemChannel().SaveToFlash() : module->SystemChannel().RestoreFromFlash()) {
        fmt::print("{}\n", save ? "Parameters saved" : "Settings read from flash");
        return ExitOk;
    }
    // The parameters may be in its flash already. Saving again does no harm and, answered whole,
    // settles it.
    if (save && ModuleMayHaveActed(session)) {
        fmt::print(stderr,
                   "error: parameters may have been saved: {}; the module answered, so it may have saved them: "
                   "run `zevo flash save` again to be sure (saving twice does no harm)\n",
                   FailureText(session, o.Address));
        return ExitExchangeFailed;
    }
    fmt::print(stderr, "{}: {}\n", save ? "Error saving parameters" : "error: settings not read from flash",
               FailureText(session, o.Address));
    return ExitExchangeFailed;
}

// ---------------------------------------------------------------- clock

// D:HH:MM:SS with every day counted (the module's own display keeps the days modulo 256).
std::string FullMachineTimeText(uint32_t seconds)
{
    return fmt::format("{}:{:02}:{:02}:{:02}", seconds / 86400, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
}

int RunClock(const TModuleOptions& o, const std::optional<std::string>& set)
{
    std::optional<TMachineTimeEntry> entry;
    if (set) {
        entry = ParseMachineTimeExact(*set);
        if (!entry) {
            fmt::print(stderr, "error: --set '{}' is not a machine time: D:H:M:S, whole numbers read from the end "
                               "(12:30 is 12 min 30 s)\n",
                       *set);
            return ExitUsage;
        }
        if (!entry->Clamped.empty()) {
            std::string what;
            for (const std::string& phrase : entry->Clamped) what += (what.empty() ? "" : ", ") + phrase;
            fmt::print(stderr, "warning: --set '{}': {}; writing {}\n", *set, what, FullMachineTimeText(entry->Seconds));
        }
    }
    TLineSession session(o.Line);
    if (const int rc = session.Open(); rc != ExitOk) return rc;
    auto module = SystemModule(session, o.Address);
    TSystemChannel& system = module->SystemChannel();
    session.Report().Reset();
    uint32_t seconds = 0;
    if (entry) {
        seconds = entry->Seconds;
        system.WriteMachineTime(seconds);
    } else {
        seconds = system.ReadMachineTime();
    }
    if (!module->ExchangeOk) return session.Fail(static_cast<uint8_t>(o.Address));
    // Every day counted: the module's own display (days modulo 256) would show 300 days as 44.
    fmt::print("{}\n", FullMachineTimeText(seconds));
    return ExitOk;
}

}  // namespace

void AddDeviceCommands(CLI::App& app, int& exitCode)
{
    auto setComm = std::make_shared<TSetCommOptions>();
    CLI::App* comm = app.add_subcommand("set-comm", "Change a module's address, rate, protocol, parity, stop bits, "
                                                    "response time-out or byte order");
    AddModuleOptions(*comm, setComm->Module);
    comm->add_option("--new-address", setComm->NewAddress, "New bus address (1..254)")
        ->check(ModuleAddressCheck(1));
    comm->add_option("--new-baud", setComm->NewBaud, "New rate, bit/s")
        ->check(CLI::IsMember({1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200}));
    comm->add_option("--new-protocol", setComm->NewProtocol, "New protocol")->check(CLI::IsMember({"tarkal", "modbus"}));
    comm->add_option("--new-parity", setComm->NewParity, "New parity")
        ->check(CLI::IsMember({"none", "odd", "even", "mark", "space"}));
    comm->add_option("--new-stop", setComm->NewStop, "New stop bits")->check(CLI::IsMember({"1", "1.5", "2"}));
    comm->add_option("--timeout-index", setComm->TimeoutIndex, "Response time-out index (0..50)")
        ->check(CLI::Range(0, 50));
    comm->add_option("--byte-order", setComm->ByteOrder, "Byte order: 0..7 or its name (3210/10, 0123/10, ...)")
        ->check(CLI::IsMember({"0", "1", "2", "3", "4", "5", "6", "7", "3210/10", "0123/10", "1032/10", "2301/10",
                               "3210/01", "0123/01", "1032/01", "2301/01"}));
    comm->add_flag("--force", setComm->Force, "Write a new address even when a module answers there");
    comm->callback([setComm, &exitCode] { exitCode = RunSetComm(*setComm); });

    auto flashOptions = std::make_shared<TModuleOptions>();
    auto action = std::make_shared<std::string>();
    CLI::App* flash = app.add_subcommand("flash", "Save a module's settings to its flash memory, or read them back");
    flash->add_option("action", *action, "save or restore")->required()->check(CLI::IsMember({"save", "restore"}));
    AddModuleOptions(*flash, *flashOptions);
    flash->callback([flashOptions, action, &exitCode] { exitCode = RunFlash(*flashOptions, *action == "save"); });

    auto clockOptions = std::make_shared<TModuleOptions>();
    auto setTime = std::make_shared<std::optional<std::string>>();
    CLI::App* clock = app.add_subcommand("clock", "Read or set a module's machine time (days:hours:minutes:seconds)");
    AddModuleOptions(*clock, *clockOptions);
    clock->add_option("--set", *setTime, "New machine time D:H:M:S (read from its end: 12:30 is 12 min 30 s)");
    clock->callback([clockOptions, setTime, &exitCode] { exitCode = RunClock(*clockOptions, *setTime); });
}

}  // namespace zevo::cli
