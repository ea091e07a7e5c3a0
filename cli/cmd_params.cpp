#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/line_options.h"
#include "cli/session.h"
#include "devices/ao_channel.h"
#include "devices/discrete_channels.h"
#include "devices/object_parameters.h"
#include "devices/simple_channel.h"
#include "helper/helper.h"
#include "registry/device_register.h"

namespace zevo::cli {

namespace {

// Keys in the order a reader expects them, not sorted.
using TJson = nlohmann::ordered_json;

struct TParamsOptions {
    TLineOptions Line;
    int Address = 1;
    int Object = 0;  // 0: the module itself
    int Model = -1;
    bool Json = false;
};

// Columns are lined up by characters, not bytes: range names and units carry UTF-8 ("°C", "Ω").
size_t TextWidth(const std::string& text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string Padded(const std::string& text, size_t width)
{
    const size_t own = TextWidth(text);
    return own >= width ? text : text + std::string(width - own, ' ');
}

std::string TrimRight(std::string text)
{
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Whatever a module sends ends up in these texts; a byte that is not UTF-8 must not stop the output.
void PrintJson(const TJson& json)
{
    fmt::print("{}\n", json.dump(2, ' ', false, TJson::error_handler_t::replace));
}

// "name:  value unit", values lined up after the longest name.
void PrintSystemRows(const std::vector<TParameterView>& rows)
{
    size_t width = 0;
    for (const TParameterView& row : rows) width = std::max(width, TextWidth(row.Name) + 1);
    for (const TParameterView& row : rows)
        fmt::print("{}\n", TrimRight(Padded(row.Name + ":", width) + " " + row.Value + " " + row.Unit));
}

// "name  value  unit" in three lined-up columns.
void PrintObjectRows(const std::vector<TParameterView>& rows)
{
    size_t nameWidth = 0;
    size_t valueWidth = 0;
    for (const TParameterView& row : rows) {
        nameWidth = std::max(nameWidth, TextWidth(row.Name));
        valueWidth = std::max(valueWidth, TextWidth(row.Value));
    }
    for (const TParameterView& row : rows)
        fmt::print("{}\n", TrimRight(Padded(row.Name, nameWidth) + "  " + Padded(row.Value, valueWidth) + "  " + row.Unit));
}

template <typename T>
TJson OrNull(const std::optional<T>& value)
{
    return value ? TJson(*value) : TJson(nullptr);
}

int ShowSystem(TLineSession& session, TBrevisModule& module, uint8_t address, bool json)
{
    const TSystemReading reading = ReadSystemParameters(module, ModelName, [&] {
        std::string cause = session.FailureText(address);
        session.Report().Reset();
        return cause;
    });
    for (const std::string& failure : reading.Failures) fmt::print(stderr, "{}\n", failure);
    for (const std::string& missing : reading.NotAnswered)
        fmt::print(stderr, "note: {}; shown as \"{}\"\n", missing, NotAnsweredText);
    if (json) {
        const std::optional<TCommSettings> comm = reading.Comm();
        auto field = [&](auto get) { return comm ? TJson(get(*comm)) : TJson(nullptr); };
        TJson out;
        out["model_code"] = OrNull(reading.ModelCode());
        out["model"] = reading.ModelName.empty() ? TJson(nullptr) : TJson(reading.ModelName);
        out["serial"] = OrNull(reading.SerialNumber);
        out["object_word"] = reading.ObjectWord ? TJson("0x" + IntToHex(*reading.ObjectWord, 8))
                                                : TJson(nullptr);
        out["address"] = field([](const TCommSettings& c) { return c.Address; });
        out["baud"] = field([](const TCommSettings& c) { return RateOfCode(c.RateCode); });
        out["protocol"] = field([](const TCommSettings& c) { return c.Protocol; });
        out["protocol_name"] = field([](const TCommSettings& c) { return ProtocolName(c.Protocol); });
        out["parity"] = field([](const TCommSettings& c) { return ParityName(c.Parity); });
        out["stop_bits"] = field([](const TCommSettings& c) { return StopBitsName(c.StopBits); });
        // Not answered by the module, or null when the line failed the read, as for the items above.
        const auto optional = [](bool notAnswered) { return notAnswered ? TJson(NotAnsweredText) : TJson(nullptr); };
        out["firmware"] = reading.FirmwareWord ? TJson(FirmwareVersionText(*reading.FirmwareWord))
                                               : optional(reading.FirmwareNotAnswered);
        out["machine_time"] = reading.MachineTime ? TJson(MachineTimeText(*reading.MachineTime))
                                                  : optional(reading.MachineTimeNotAnswered);
        PrintJson(out);
    } else {
        PrintSystemRows(reading.Rows());
    }
    return reading.Ok() ? ExitOk : ExitExchangeFailed;
}

// "1-4, 5" style list of the model's object numbers.
std::string ObjectNumbersText(const TBrevisModule& module)
{
    std::vector<int> numbers;
    for (const auto& object : module.Objects()) numbers.push_back(object->ObjectNumber());
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::string text;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += j == i ? std::to_string(numbers[i]) : fmt::format("{}-{}", numbers[i], numbers[j]);
        i = j + 1;
    }
    return text;
}

std::string ModelText(const TBrevisModule& module, std::optional<uint16_t> type)
{
    const std::string name = type ? ModelName(*type) : std::string();
    std::string text = name.empty() ? (type ? fmt::format("model type {}", *type) : "the module") : name;
    if (!module.ClassName().empty()) text += fmt::format(" ({})", module.ClassName());
    return text;
}

// A channel's read-all leaves its live value out (the object window reads that on its own), so its
// "Last result", "Output value", "state" or "output state" row would show the 0 the object started
// with, never asked. Reads it into the reading: its rows again, or its failure.
void ReadLiveValue(TBrevisModule& module, uint8_t object, TObjectReading& reading)
{
    TModuleObject* found = module.ObjectByNumber(object);
    if (auto* output = dynamic_cast<TAOChannel*>(found)) {
        output->ReadOutputValue();
        if (module.ExchangeOk) reading.Rows = output->Describe();
        else reading.Message = "Output value reading error!";
    } else if (auto* input = dynamic_cast<TSimpleChannel*>(found)) {
        float real = 0;
        int32_t whole = 0;
        if (input->IntegerValues() ? input->ReadResultInteger(whole) : input->ReadResultFloat(real))
            reading.Rows = input->Describe();
        else
            reading.Message = "Result reading error!";
    } else if (auto* discrete = dynamic_cast<TDIChannel*>(found)) {
        discrete->ReadState();
        if (module.ExchangeOk) reading.Rows = discrete->Describe();
        else reading.Message = "State reading error!";
    } else if (auto* switched = dynamic_cast<TDOChannel*>(found)) {
        switched->ReadOutputState();
        if (module.ExchangeOk) switched->ReadOutputValue();
        if (module.ExchangeOk) reading.Rows = switched->Describe();
        else reading.Message = "Output state reading error!";
    }
    reading.Ok = reading.Message.empty();
    if (!reading.Ok) reading.Rows.clear();
}

int Run(const TParamsOptions& o)
{
    TLineSession session(o.Line);
    if (const int rc = session.Open(); rc != ExitOk) return rc;
    const auto address = static_cast<uint8_t>(o.Address);
    std::optional<uint16_t> model;
    if (o.Model >= 0) model = static_cast<uint16_t>(o.Model);

    // The model word comes first: a silent module is then reported once, by what the line did.
    int rc = ExitOk;
    uint16_t learned = 0;
    auto module = session.Module(address, model, true, rc, &learned);
    if (!module) return rc;
    const std::optional<uint16_t> type = model ? model : std::optional<uint16_t>(learned);

    session.Report().Reset();
    if (o.Object == 0) return ShowSystem(session, *module, address, o.Json);

    const auto object = static_cast<uint8_t>(o.Object);
    if (!module->KindOfObject(object)) {
        if (module->Objects().empty())
            fmt::print(stderr, "error: {} has no object {}: only its own parameters can be shown (leave out --object)\n",
                       ModelText(*module, type), o.Object);
        else
            fmt::print(stderr, "error: {} has no object {}; its objects are {}\n", ModelText(*module, type), o.Object,
                       ObjectNumbersText(*module));
        return ExitUsage;
    }

    session.Report().Reset();
    TObjectReading reading = ReadObjectParameters(*module, object, session.Loop());
    if (reading.Ok) ReadLiveValue(*module, object, reading);
    if (!reading.Ok) {
        // The object's own text says which read failed; the line says why.
        const TExchangeFailure failure = session.AP().LastResult().Failure;
        if (failure != TExchangeFailure::efNone || session.Bus().PortLost())
            fmt::print(stderr, "{} ({})\n", reading.Message, session.FailureText(address));
        else
            fmt::print(stderr, "{}\n", reading.Message);
        return ExitExchangeFailed;
    }
    if (o.Json) {
        TJson rows = TJson::array();
        for (const TParameterView& row : reading.Rows)
            rows.push_back({{"name", row.Name}, {"value", row.Value}, {"unit", row.Unit}});
        PrintJson(rows);
    } else {
        PrintObjectRows(reading.Rows);
    }
    return ExitOk;
}

}  // namespace

void AddParamsCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<TParamsOptions>();
    CLI::App* params = app.add_subcommand("params", "Read every parameter of one object of a module and show it");
    options->Line.AddTo(*params);
    AddAddressOption(*params, options->Address);
    params->add_option("--object", options->Object, "Object number; 0 or none: the module itself")
        ->check(CLI::Range(0, 255));
    params->add_option("--model", options->Model, "Device type code; skips reading the model word")
        ->check(CLI::Range(0, 65535));
    params->add_flag("--json", options->Json, "Print JSON instead of aligned text");
    params->callback([options, &exitCode] { exitCode = Run(*options); });
}

}  // namespace zevo::cli
