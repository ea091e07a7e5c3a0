#include "cli/line_options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <string>

namespace zevo::cli {

void TLineOptions::AddTo(CLI::App& command)
{
    auto* port = command.add_option("--port", Port, "Serial port: a device path (/dev/ttyUSB0) or COMn");
    AddGatewayOptions(command, port, Udp, LocalPort, NoLocalPort, LocalAddress, ReplySourcePort);
    command.add_option("--protocol", Protocol, "Transfer protocol")
        ->check(CLI::IsMember({"tarkal", "modbus"}))
        ->capture_default_str();
    command.add_option("--baud", Baud, "Line speed in bit/s")->check(CLI::Range(50u, 4000000u))->capture_default_str();
    command.add_option("--parity", Parity, "Parity")
        ->check(CLI::IsMember({"none", "odd", "even", "mark", "space"}))
        ->capture_default_str();
    command.add_option("--stop", Stop, "Stop bits")->check(CLI::IsMember({"1", "1.5", "2"}))->capture_default_str();
    command.add_option("--timeout", TimeoutMs, "Longest silence while waiting for a reply, ms")
        ->check(CLI::Range(1u, 60000u))
        ->capture_default_str();
    command.add_option("--tries", Tries, "Attempts per request")->check(CLI::Range(1, 10))->capture_default_str();
    command.add_option("--rts", Rts, "RTS line: low, high, or raised only while sending (toggle)")
        ->check(CLI::IsMember({"low", "high", "toggle"}))
        ->capture_default_str();
    command.add_flag("--trace", Trace, "Print every frame sent and received on stderr");
    command.add_option("--record", Record,
                       "Save every frame sent and received to this traffic recording (open it with 'zevo traffic' "
                       "or in the traffic window)");
}

bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string digits = text.substr(colon + 1);
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || value == 0 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return !host.empty();
}

void AddGatewayOptions(CLI::App& command, CLI::Option* port, std::string& udp, int& localPort, bool& noLocalPort,
                       std::string& localAddress, int& replySourcePort)
{
    auto* gateway = command.add_option("--udp", udp, "Gateway in front of the RS-485 bus, as HOST:PORT")
                        ->check(CLI::Validator(
                            [](std::string& text) -> std::string {
                                std::string host;
                                uint16_t p = 0;
                                return SplitHostPort(text, host, p) ? std::string() : "'" + text + "' is not HOST:PORT";
                            },
                            "HOST:PORT"));
    port->excludes(gateway);
    auto* local = command.add_option("--local-port", localPort, "Local port the gateway replies to (default 8080)")
                      ->check(CLI::Range(0, 65535))
                      ->needs(gateway);
    auto* none = command.add_flag("--no-local-port", noLocalPort, "The gateway replies to the port the request came from")
                     ->excludes(local)
                     ->needs(gateway);
    command
        .add_option("--local-address", localAddress,
                    "Address the local port listens on (default: the one the route to the gateway leaves from; "
                    "0.0.0.0 for every address)")
        ->excludes(none)
        ->needs(gateway);
    command
        .add_option("--reply-source-port", replySourcePort,
                    "Take replies from this port of the gateway only (default: any port of its address)")
        ->check(CLI::Range(0, 65535))
        ->excludes(none)
        ->needs(gateway);
}

CLI::Validator ModuleAddressCheck(int lowest)
{
    const std::string range = std::to_string(lowest) + ".." + std::to_string(MaxModuleAddress);
    return CLI::Validator(
        [lowest, range](std::string& text) -> std::string {
            int value = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size())
                return "'" + text + "' is not a bus address (" + range + ")";
            if (value == 255) return "255 is never a module's address; a module has " + range;
            if (value < lowest || value > MaxModuleAddress) return "a bus address is " + range + ", not " + text;
            return {};
        },
        range);
}

void AddAddressOption(CLI::App& command, int& address)
{
    command
        .add_option("--address", address, "Bus address of the module (0.." + std::to_string(MaxModuleAddress) + ")")
        ->required()
        ->check(ModuleAddressCheck());
}

TTransferProtocol TLineOptions::TransferProtocol() const
{
    return Protocol == "modbus" ? TTransferProtocol::tpModbus : TTransferProtocol::tpTarkal;
}

void TLineOptions::Apply(TPowerRsBus& bus) const
{
    bus.SetPortName(Port);
    const TBaudRate rate = BaudRateFromValue(Baud);
    if (rate != TBaudRate::brCustom)
        bus.SetBaudRate(rate);
    else
        bus.SetBaudRateValue(Baud);
    static const std::pair<const char*, TParity> parities[] = {{"none", TParity::ptNONE},
                                                               {"odd", TParity::ptODD},
                                                               {"even", TParity::ptEVEN},
                                                               {"mark", TParity::ptMARK},
                                                               {"space", TParity::ptSPACE}};
    for (const auto& [name, value] : parities)
        if (Parity == name) bus.SetParity(value);
    bus.SetStopBits(Stop == "2" ? TStopBits::sb2BITS : Stop == "1.5" ? TStopBits::sb1HALFBITS : TStopBits::sb1BITS);
    bus.SetInputTimeout(TimeoutMs);
    bus.SetHwFlow(Rts == "toggle" ? THwFlowControl::hfRTSTOGGLE
                  : Rts == "high" ? THwFlowControl::hfNONERTSON
                                  : THwFlowControl::hfNONE);
    // The application leaves the retries to the access point.
    bus.SetTryCount(0);
}

}  // namespace zevo::cli
