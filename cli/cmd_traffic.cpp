#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/line_options.h"
#include "cli/traffic_json.h"
#include "platform/install_paths.h"
#include "registry/device_profiles.h"
#include "registry/package_container.h"
#include "registry/pcap_export.h"
#include "registry/traffic_decoder.h"
#include "registry/traffic_serializer.h"

namespace zevo::cli {

namespace {

struct TDecodeOptions {
    std::string As = "tarkal";
    bool Reply = false;
    std::vector<std::string> Hex;
    std::string Dir;  // empty: the working directory, else the installed profiles
};

struct TTrafficFileOptions {
    std::string File;
    std::string Dir;  // empty: the working directory, else the installed profiles
    std::string Pcap;
    bool Json = false;
};

// Profile texts and recorded frames come from files anyone may write: no control characters reach
// the terminal.
std::string Printable(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

// The profiles of dir, in name order so that the context rows come out the same on every file
// system. A profile that does not load is reported; the ones before it stay in use, and no folder
// at all just means no context.
void LoadProfiles(const std::string& dir, TXMLProfileLoader& loader)
{
    loader.Folder = ProfileFolder(dir.empty() ? DefaultProfileBase() : dir);
    std::error_code error;
    if (!std::filesystem::is_directory(loader.Folder, error)) return;
    TDirFileList files;
    files.List(loader.Folder, "*.xml");
    std::vector<std::string> names = files.Files();
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = JoinProfilePath(loader.Folder, name);
        if (!loader.Load(path)) {
            fmt::print(stderr, "warning: profile {} does not load; the profiles after it are not used\n", path);
            return;
        }
    }
}

std::string RangeText(const TTrafficNode& node)
{
    if (node.Count == 0) return "(no bytes)";
    if (node.Count == 1) return fmt::format("(byte {})", node.First);
    return fmt::format("(bytes {}..{})", node.First, node.First + node.Count - 1);
}

void PrintNodes(const std::vector<TTrafficNode>& nodes, int depth)
{
    for (const TTrafficNode& node : nodes) {
        fmt::print("{:{}}{}  {}\n", "", 2 * depth, node.Label, RangeText(node));
        PrintNodes(node.Children, depth + 1);
    }
}

void PrintView(const TTrafficView& view)
{
    PrintNodes(view.Nodes, 0);
    if (view.Context.empty()) return;
    fmt::print("Device context:\n");
    for (const TDeviceContextRow& row : view.Context)
        fmt::print("  {}  {}  {}\n", Printable(row.Device), Printable(row.Object), Printable(row.Action));
}

std::string HexText(std::span<const uint8_t> bytes)
{
    std::string text;
    for (const uint8_t byte : bytes) {
        if (!text.empty()) text += ' ';
        text += fmt::format("{:02X}", byte);
    }
    return text;
}

// Hex digit pairs; blanks and ':' may separate them anywhere.
bool ParseHex(const std::vector<std::string>& words, std::vector<uint8_t>& bytes)
{
    std::string digits;
    for (const std::string& word : words)
        for (const char c : word)
            if (c != ' ' && c != '\t' && c != ':') digits += c;
    if (digits.empty() || digits.size() % 2 != 0 || digits.size() / 2 > 0xFFFF) return false;
    auto value = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = value(digits[i]);
        const int low = value(digits[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

int RunDecode(const TDecodeOptions& o)
{
    std::vector<uint8_t> frame;
    if (!ParseHex(o.Hex, frame)) {
        fmt::print(stderr, "error: the frame must be hex digit pairs, e.g. 01 03 00 00 00 02 C4 0B\n");
        return ExitUsage;
    }
    TXMLProfileLoader loader;
    LoadProfiles(o.Dir, loader);
    TTrafficMonitor monitor;
    monitor.Profiles = &loader.Devices();
    monitor.SetMode(o.As == "modbus" ? TTrafficMode::tmModbus : TTrafficMode::tmTarkal);
    const TContainerItem item(o.Reply ? 1 : 0, frame.data(), static_cast<uint16_t>(frame.size()), 0);
    PrintView(monitor.Decode(item));
    return ExitOk;
}

// Every frame of the file, not only the tail the window lists: a script or Wireshark gets them all.
int ExportTrafficFile(const TTrafficFileOptions& o)
{
    // The pcap file would take the recording's place.
    std::error_code ignored;
    if (!o.Pcap.empty() && std::filesystem::equivalent(o.File, o.Pcap, ignored)) {
        fmt::print(stderr, "error: {} is the recording itself; choose another name for the pcap file\n",
                   Printable(o.Pcap));
        return ExitUsage;
    }
    TPackageContainer packages;
    TTrafficMode mode = TTrafficMode::tmModbus;
    uint8_t masterPort = 0;
    std::string why;
    const bool ok = TTrafficSerializer::Load(o.File, packages, mode, masterPort, SystemClock(), &why);
    if (!ok) {
        fmt::print(stderr, "error: Error reading traffic: {}\n", Printable(why));
        return ExitUsage;
    }
    if (o.Json) {
        TXMLProfileLoader loader;
        LoadProfiles(o.Dir, loader);
        for (int i = 0; i < packages.Count(); ++i) {
            const TContainerItem& item = *packages.Items(i);
            const TTrafficDecoding decoding = DecodeTraffic(item.Data(), item.Direction(), mode);
            TJson json;
            json["index"] = i;
            json["time"] = TrafficTimeText(item.TimeStamp());
            json["protocol"] = mode == TTrafficMode::tmModbus ? "modbus" : "tarkal";
            json["direction"] = item.Direction() != 0 ? "reply" : "request";
            json["bytes"] = HexBytes(item.Data());
            json["length"] = item.Length();
            json["note"] = PackageNote(item.Data(), mode);
            json["decoded"] = TrafficNodesJson(decoding.Nodes);
            json["context"] = DeviceContextJson(DeviceContext(loader.Devices(), decoding.Target));
            fmt::print("{}\n", JsonLine(json));
        }
    }
    if (!o.Pcap.empty()) {
        if (!WritePcap(o.Pcap, PcapFramesOf(packages, mode), &why)) {
            fmt::print(stderr, "error: {}\n", Printable(why));
            return ExitUsage;
        }
        fmt::print(stderr, "{} frame{} written to {}\n", packages.Count(), packages.Count() == 1 ? "" : "s",
                   Printable(o.Pcap));
    }
    return ExitOk;
}

int RunTrafficFile(const TTrafficFileOptions& o)
{
    if (o.Json || !o.Pcap.empty()) return ExportTrafficFile(o);
    TXMLProfileLoader loader;
    LoadProfiles(o.Dir, loader);
    TTrafficMonitor monitor;
    monitor.Profiles = &loader.Devices();
    // Only the rows the list keeps are printed: a long recording shows its tail, as the window does.
    struct TListed {
        TTrafficRow Row;
        TContainerItem* Item;
    };
    std::vector<TListed> listed;
    monitor.OnCleared = [&] { listed.clear(); };
    monitor.OnRowAdded = [&](const TTrafficRow& row, TContainerItem* item) { listed.push_back({row, item}); };
    std::string why;
    const bool ok = monitor.Load(o.File, &why);
    if (ok || !listed.empty()) {
        fmt::print("{}: {}, {}, {} package{}\n", Printable(o.File), monitor.PortLabel(),
                   monitor.Mode() == TTrafficMode::tmModbus ? "Modbus RTU" : "Tarkal", listed.size(),
                   listed.size() == 1 ? "" : "s");
    }
    for (const TListed& entry : listed) {
        const TTrafficRow& row = entry.Row;
        // The frame's own note, as the recording's mode judges it; the window's pairing notes are not
        // printed here.
        const std::string note = PackageNote(entry.Item->Data(), entry.Item->Direction(), monitor.Mode());
        fmt::print("\n#{}  {}  {}  {} bytes{}\n", row.Number, row.Stamp, row.Direction, row.Bytes,
                   note.empty() ? "" : "  " + note);
        fmt::print("{}\n", HexText(entry.Item->Data()));
        PrintView(monitor.Decode(*entry.Item));
    }
    if (!ok) {
        fmt::print(stderr, "error: Error reading traffic: {}\n", Printable(why));
        return ExitUsage;
    }
    return ExitOk;
}

}  // namespace

void AddTrafficCommands(CLI::App& app, int& exitCode)
{
    auto decodeOptions = std::make_shared<TDecodeOptions>();
    CLI::App* decode = app.add_subcommand("decode", "Decode one frame field by field, as the traffic monitor does");
    decode->add_option("--as", decodeOptions->As, "Decode as a Tarkal or a Modbus RTU frame")
        ->check(CLI::IsMember({"tarkal", "modbus"}))
        ->capture_default_str();
    decode->add_flag("--reply", decodeOptions->Reply, "The frame was received (a reply), not sent");
    decode->add_option("--dir", decodeOptions->Dir,
                       "Base directory whose DB/DevicesXMLProfiles names what the frame touches (default: the "
                       "working directory when it has them, else the installed ones)");
    decode->add_option("hex", decodeOptions->Hex,
                       "The frame's bytes in hex, e.g. 01 00 00 00 01 00 00 00 00 3A A0 (a Tarkal read), or with "
                       "--as modbus 01 03 00 00 00 02 C4 0B")
        ->required();
    decode->callback([decodeOptions, &exitCode] { exitCode = RunDecode(*decodeOptions); });

    auto fileOptions = std::make_shared<TTrafficFileOptions>();
    CLI::App* traffic = app.add_subcommand("traffic", "Print a saved traffic recording, every frame decoded");
    traffic->add_option("file", fileOptions->File, "Recording file (from the traffic window or --record)")
        ->required();
    traffic->add_option("--dir", fileOptions->Dir,
                        "Base directory whose DB/DevicesXMLProfiles names what the frames touch (default: the "
                        "working directory when it has them, else the installed ones)");
    traffic->add_option("--pcap", fileOptions->Pcap,
                        "Write every frame to this pcap file for Wireshark (read with: tshark -r FILE)");
    traffic->add_flag("--json", fileOptions->Json, "One JSON object per frame, every frame of the file");
    traffic->callback([fileOptions, &exitCode] { exitCode = RunTrafficFile(*fileOptions); });
}

}  // namespace zevo::cli
