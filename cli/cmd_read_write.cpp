#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <memory>

#include "cli/commands.h"
#include "cli/exchange_report.h"
#include "cli/line_options.h"
#include "cli/session.h"
#include "helper/helper.h"
#include "platform/event_loop.h"
#include "protocol/tarkal_module.h"
#include "transport/com_port_access_point.h"

namespace zevo::cli {

namespace {

struct TPropertyOptions {
    TLineOptions Line;
    int Address = 1;
    int Object = 0;
    int Property = 0;
    bool Float = false;
    int Model = -1;
    std::string Value;
};

void AddPropertyOptions(CLI::App& command, TPropertyOptions& o)
{
    o.Line.AddTo(command);
    AddAddressOption(command, o.Address);
    command.add_option("--object", o.Object, "Object number (0 = the module itself)")->required()->check(CLI::Range(0, 255));
    command.add_option("--property", o.Property, "Property number")->required()->check(CLI::Range(0, 65535));
    command.add_flag("--float", o.Float, "The value is an IEEE-754 single");
    command.add_option("--model", o.Model, "Device type code; skips reading the model word in Modbus mode")
        ->check(CLI::Range(0, 65535));
}

// Integer values may be given in decimal or as 0x hex, and up to 4294967295 so that a full 32-bit
// pattern can be written; they travel as their low 32 bits.
bool ParseIntegerValue(const std::string& text, int32_t& value)
{
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) return false;
    if (negative ? magnitude > 0x80000000ull : magnitude > 0xFFFFFFFFull) return false;
    const int64_t signedValue = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(signedValue)));
    return true;
}

// A number for --value --float as the single it travels as. Refused when it is no number, or when the
// single would not be near it: beyond the largest single, or not zero yet so small that it becomes 0.
bool ParseFloatValue(const std::string& text, float& value, std::string& why)
{
    double number = 0;
    try {
        number = TextToFloatStrict(text);
    } catch (const std::exception&) {
        why = "is not a number (use '.' as the decimal point)";
        return false;
    }
    // Up to half a step above the largest single still rounds to it (its shortest text does).
    if (std::fabs(number) >= static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103)) {
        why = "is beyond the range of a 32-bit float (largest 3.4028235e38)";
        return false;
    }
    value = std::fabs(number) > static_cast<double>(FLT_MAX) ? std::copysign(FLT_MAX, static_cast<float>(number))
                                                             : static_cast<float>(number);
    if (value == 0 && number != 0) {
        why = "is too small for a 32-bit float: it would be written as 0 (smallest 1.4e-45)";
        return false;
    }
    return true;
}

// The single a module sent, in full: the shortest decimal that reads back as the same bits, never
// cut to a fixed number of places and never in exponent form; NaN and the infinities by name.
std::string ExactFloatText(float value)
{
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char buffer[128];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    return std::string(buffer, end);
}

int Run(const TPropertyOptions& o, bool write)
{
    int32_t intValue = 0;
    float floatValue = 0;
    if (write) {
        std::string why;
        if (o.Float && !ParseFloatValue(o.Value, floatValue, why)) {
            fmt::print(stderr, "error: --value '{}' {}\n", o.Value, why);
            return ExitUsage;
        }
        if (!o.Float && !ParseIntegerValue(o.Value, intValue)) {
            fmt::print(stderr, "error: --value '{}' is not a 32-bit integer (add --float for a real number)\n", o.Value);
            return ExitUsage;
        }
    }

    TLineSession session(o.Line);
    if (const int rc = session.Open(); rc != ExitOk) return rc;
    const auto address = static_cast<uint8_t>(o.Address);
    const auto object = static_cast<uint8_t>(o.Object);
    const auto property = static_cast<uint16_t>(o.Property);
    const bool modbus = o.Line.TransferProtocol() == TTransferProtocol::tpModbus;

    // In Modbus RTU the registers of a property depend on the model: learn it unless it was given.
    std::optional<uint16_t> model;
    if (o.Model >= 0) model = static_cast<uint16_t>(o.Model);
    int rc = ExitOk;
    uint16_t type = 0;
    // The system object's common registers are the same on every model; anything else needs the model.
    bool identify = false;
    if (modbus && !model) {
        uint16_t reg = 0;
        identify = !(object == 0 && CreateBareModule()->ModbusMap().FindRegister(0, property, reg));
    }
    auto module = session.Module(address, model, identify, rc, &type);
    if (!module) return rc;
    if (modbus) {
        uint16_t reg = 0;
        if (!module->ModbusMap().FindRegister(object, property, reg)) {
            const std::string which = module->ClassName().empty() ? fmt::format("model type {}", type)
                                                                   : std::string(module->ClassName());
            fmt::print(stderr,
                       "error: object {} property {} has no Modbus register on {}; nothing was sent "
                       "(try --protocol tarkal)\n",
                       o.Object, o.Property, which);
            return ExitUsage;
        }
    }

    // Straight to the protocol, not through a channel: a channel keeps its value as text with 14
    // decimals, which would cut small values to 0 on the way in and out.
    session.Report().Reset();
    TTarkalModule& protocol = module->Protocol();
    if (write) {
        const bool ok = o.Float ? protocol.WriteFloat(property, object, floatValue)
                                : protocol.WriteInteger(property, object, intValue);
        return ok ? ExitOk : session.Fail(address);
    }
    int32_t value = 0;
    if (!protocol.ReadInteger(property, object, value)) return session.Fail(address);
    // The bits themselves: the protocol's float read turns a NaN into 0, which is not what was sent.
    if (o.Float)
        fmt::print("{}\n", ExactFloatText(std::bit_cast<float>(value)));
    else
        fmt::print("{}\n", value);
    return ExitOk;
}

}  // namespace

void AddReadWriteCommands(CLI::App& app, int& exitCode)
{
    auto readOptions = std::make_shared<TPropertyOptions>();
    CLI::App* read = app.add_subcommand("read", "Read one property of one object of a module");
    AddPropertyOptions(*read, *readOptions);
    read->callback([readOptions, &exitCode] { exitCode = Run(*readOptions, false); });

    auto writeOptions = std::make_shared<TPropertyOptions>();
    CLI::App* write = app.add_subcommand("write", "Write one property of one object of a module");
    AddPropertyOptions(*write, *writeOptions);
    write->add_option("--value", writeOptions->Value, "Value to write (integer, 0x hex, or with --float a number)")
        ->required();
    write->callback([writeOptions, &exitCode] { exitCode = Run(*writeOptions, true); });
}

}  // namespace zevo::cli
