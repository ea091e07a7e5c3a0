#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <charconv>
#include <memory>

#include "cli/commands.h"
#include "cli/exchange_report.h"
#include "cli/line_options.h"
#include "cli/session.h"
#include "helper/helper.h"
#include "platform/event_loop.h"
#include "protocol/brevis_channel.h"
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

int Run(const TPropertyOptions& o, bool write)
{
    int32_t intValue = 0;
    float floatValue = 0;
    if (write) {
        if (o.Float) {
            try {
                floatValue = static_cast<float>(TextToFloatStrict(o.Value));
            } catch (const std::exception&) {
                fmt::print(stderr, "error: --value '{}' is not a number (use '.' as the decimal point)\n", o.Value);
                return ExitUsage;
            }
        } else if (!ParseIntegerValue(o.Value, intValue)) {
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

    session.Report().Reset();
    TTarkalChannel channel(module->Clock());
    channel.Module = &module->Protocol();
    channel.ObjectNumber = object;
    bool ok = false;
    if (write)
        ok = o.Float ? channel.WriteFloatProperty(property, floatValue) : channel.WriteIntegerProperty(property, intValue);
    else
        ok = channel.ReadProperty(property, o.Float ? TBrevisDataType::dtSingle : TBrevisDataType::dtInteger);
    if (!ok) return session.Fail(address);
    if (!write) fmt::print("{}\n", channel.GetValueText());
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
