#include "registry/traffic_decoder.h"

#include <bit>

#include "helper/helper.h"
#include "helper/number_format.h"
#include "protocol/buffer.h"
#include "registry/device_profiles.h"
#include "transport/access_point.h"

namespace zevo {

namespace {

// A Tarkal frame: address, operation, object, property (2), value (4), CRC (2).
constexpr std::size_t kTarkalLength = 11;
// The shortest Modbus RTU frame: address, function, CRC (2). Anything shorter has no checksum field
// to show, and reading "the last two bytes" of it would run off the frame.
constexpr std::size_t kModbusMinLength = 4;

constexpr uint8_t kReadHolding = 3;
constexpr uint8_t kWriteMultiple = 16;

std::string Hex2(uint8_t value) { return IntToHex(value, 2); }
std::string Hex4(uint16_t value) { return IntToHex(value, 4); }

uint16_t Word(std::span<const uint8_t> frame, std::size_t at)
{
    return static_cast<uint16_t>(frame[at] << 8 | frame[at + 1]);
}

uint32_t Long(std::span<const uint8_t> frame, std::size_t at)
{
    return static_cast<uint32_t>(frame[at]) << 24 | static_cast<uint32_t>(frame[at + 1]) << 16 |
           static_cast<uint32_t>(frame[at + 2]) << 8 | frame[at + 3];
}

TTrafficNode Node(std::string label, std::size_t first, std::size_t count)
{
    TTrafficNode node;
    node.Label = std::move(label);
    node.First = first;
    node.Count = count;
    return node;
}

// "Data:" with the four bytes at first read as a hex pattern, a signed integer and a single.
TTrafficNode DataNode(std::span<const uint8_t> frame, std::size_t first, const TTrafficTexts& texts)
{
    TTrafficNode data = Node(texts.Data + ":", first, 4);
    data.Expanded = true;
    const uint32_t value = Long(frame, first);
    data.Children.push_back(Node("AsHex:     0x" + IntToHex(value, 8), first, 4));
    data.Children.push_back(Node("AsInteger: " + IntToStr(static_cast<int32_t>(value)), first, 4));
    data.Children.push_back(Node("AsFloat:   " + FormatFloat("0.000000", std::bit_cast<float>(value)), first, 4));
    return data;
}

std::string DirectionWord(uint8_t direction, const TTrafficTexts& texts)
{
    return direction != 0 ? texts.Response : texts.Request;
}

void DecodeTarkal(std::span<const uint8_t> frame, uint8_t direction, const TTrafficTexts& texts,
                  TTrafficDecoding& out)
{
    auto& nodes = out.Nodes;
    if (frame.size() != kTarkalLength) {
        nodes.push_back(Node(texts.UnknownFormat, 0, frame.size()));
        return;
    }
    nodes.push_back(Node("Address:  [0x" + Hex2(frame[0]) + "]", 0, 1));
    const std::string way = DirectionWord(direction, texts);
    switch (frame[1]) {
    case 0: nodes.push_back(Node("Function:[" + texts.Read + " - " + way + "]", 1, 1)); break;
    // No colon after "Function" here: the monitor has always shown write frames this way.
    case 1: nodes.push_back(Node("Function[" + texts.Write + " - " + way + "]", 1, 1)); break;
    default: nodes.push_back(Node("Function: /*" + texts.FunctionError + "*/", 1, 1)); break;
    }
    nodes.push_back(Node(texts.Object + ":   [0x" + Hex2(frame[2]) + "]", 2, 1));
    const uint16_t property = Word(frame, 3);
    nodes.push_back(Node(texts.Property + ": [0x" + Hex4(property) + "]", 3, 2));
    out.Target = {TTrafficTarget::TKind::tkTarkal, frame[2], property, 0};
    nodes.push_back(DataNode(frame, 5, texts));
    // The CRC travels low byte first; Crc16 returns it byte-swapped, so byte 9 read as the high byte
    // compares directly with it.
    const uint16_t stored = Word(frame, 9);
    const uint16_t computed = Crc16(frame.data(), 9);
    std::string check = texts.CheckSum + ":  [0x" + Hex4(stored) + "]";
    if (stored != computed) check += " -" + texts.Incorrect + " [0x" + Hex4(computed) + "]";
    nodes.push_back(Node(std::move(check), 9, 2));
}

void DecodeModbus(std::span<const uint8_t> frame, uint8_t direction, const TTrafficTexts& texts,
                  TTrafficDecoding& out)
{
    auto& nodes = out.Nodes;
    const std::size_t length = frame.size();
    if (length < kModbusMinLength) {
        nodes.push_back(Node(texts.UnknownFormat, 0, length));
        return;
    }
    nodes.push_back(Node("Address:  [0x" + Hex2(frame[0]) + "]", 0, 1));
    // Between the address and the checksum: what an unrecognised body covers.
    const TTrafficNode unknown = Node(texts.UnknownFormat, 1, length - 3);
    auto function = [&](const std::string& operation, const std::string& way) {
        nodes.push_back(Node("Function:[" + operation + " - " + way + "]", 1, 1));
    };
    // Register and count as requests of both functions and replies of function 16 carry them.
    auto registers = [&] {
        const uint16_t first = Word(frame, 2);
        nodes.push_back(Node(texts.InitialRegister + ":  [0x" + Hex4(first) + "]", 2, 2));
        nodes.push_back(Node(texts.NumberOfRegisters + ":  [" + IntToStr(Word(frame, 4)) + "]", 4, 2));
        out.Target = {TTrafficTarget::TKind::tkModbus, 0, 0, first};
    };
    const bool reply = direction != 0;
    switch (frame[1]) {
    case kReadHolding:
        if (reply && length == 9) {
            // address, 3, byte count 4, two registers, CRC
            function(texts.Read, texts.Response);
            nodes.push_back(DataNode(frame, 3, texts));
        } else if (!reply && length == 8) {
            // address, 3, first register, register count, CRC
            function(texts.Read, texts.Request);
            registers();
        } else {
            nodes.push_back(unknown);
        }
        break;
    case kWriteMultiple:
        if (reply && length == 8) {
            // address, 16, first register, register count, CRC
            function(texts.Write, texts.Response);
            registers();
        } else if (!reply && length == 13) {
            // address, 16, first register, register count 2, byte count 4, two registers, CRC
            function(texts.Write, texts.Request);
            registers();
            nodes.push_back(DataNode(frame, 7, texts));
        } else {
            nodes.push_back(unknown);
        }
        break;
    default:
        // Exception replies (function | 0x80) land here as well.
        nodes.push_back(Node("Function:" + texts.FunctionError, 1, 1));
        break;
    }
    std::string check = texts.CheckSum + ":  [0x" + Hex4(Word(frame, length - 2)) + "]";
    // A frame that ends with its own CRC checks to 0.
    if (Crc16(frame.data(), length) != 0) check += " - " + texts.Incorrect;
    nodes.push_back(Node(std::move(check), length - 2, 2));
}

std::string ArrayText(std::span<const uint8_t> frame, std::string_view prefix, std::string_view word,
                      std::string_view assign)
{
    std::string text;
    for (std::size_t n = 0; n < frame.size(); ++n) {
        text += '\t';
        text += prefix;
        text += word;
        text += '[';
        text += IntToStr(n);
        text += assign;
        text += Hex2(frame[n]);
        text += ";\r\n";
    }
    return text;
}

}  // namespace

std::string TTrafficTexts::FailureText(TExchangeFailure failure) const
{
    const auto index = static_cast<std::size_t>(failure);
    std::string text = index < Failures.size() ? Failures[index] : std::string();
    if (text.empty()) {
        // The bus's own name, as a note starts: "no reply" becomes "No reply".
        text = FailureName(failure);
        if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

const TTrafficTexts& EnglishTrafficTexts()
{
    static const TTrafficTexts texts;
    return texts;
}

std::string TrafficPackageWord(int languageId)
{
    constexpr int kRussian = 25;
    constexpr int kUkrainian = 34;
    return languageId == kRussian || languageId == kUkrainian ? "Пакет" : "Package";
}

TTrafficDecoding DecodeTraffic(std::span<const uint8_t> frame, uint8_t direction, TTrafficMode mode,
                               const TTrafficTexts& texts)
{
    TTrafficDecoding out;
    if (mode == TTrafficMode::tmTarkal)
        DecodeTarkal(frame, direction, texts, out);
    else
        DecodeModbus(frame, direction, texts, out);
    return out;
}

std::vector<TDeviceContextRow> DeviceContext(const TDeviceList& devices, const TTrafficTarget& target)
{
    std::vector<TDeviceContextRow> rows;
    if (target.Kind == TTrafficTarget::TKind::tkTarkal) {
        std::vector<const TTarkalsPropertyItem*> found;
        devices.FindTarkalProperties(target.Object, target.Property, found);
        for (const TTarkalsPropertyItem* property : found) {
            const TDeviceObject* object = property->Owner();
            rows.push_back({object->Owner()->Header.Name, object->Name, property->Name});
        }
    } else if (target.Kind == TTrafficTarget::TKind::tkModbus) {
        std::vector<const TParameter*> found;
        devices.FindModbusParameters(target.Register, found);
        for (const TParameter* parameter : found) {
            const TAddressSpace* space = parameter->Owner();
            rows.push_back({space->Owner()->Header.Name, space->Name, parameter->Name});
        }
    }
    return rows;
}

std::string DirectionText(uint8_t direction, const TTrafficTexts& texts)
{
    return direction != 0 ? texts.Incoming : texts.Outcoming;
}

bool TarkalFrameCorrupted(std::span<const uint8_t> frame)
{
    return frame.size() != kTarkalLength || Word(frame, 9) != Crc16(frame.data(), 9);
}

std::string PackageNote(std::span<const uint8_t> frame, TTrafficMode mode, const TTrafficTexts& texts)
{
    return mode == TTrafficMode::tmTarkal && TarkalFrameCorrupted(frame) ? texts.PackageCorrupted : std::string();
}

std::string PackageNote(std::span<const uint8_t> frame, uint8_t direction, TTrafficMode mode,
                        const TTrafficTexts& texts)
{
    // The master dropped this frame as the answer to another request; what it was matters more
    // than the shape of its bytes.
    if (direction == tdStrayReply) return texts.StrayReply;
    // Not the gateway's: whatever its bytes say, they were never read as a reply.
    if (direction == tdForeign) return texts.ForeignSender;
    return PackageNote(frame, mode, texts);
}

std::string PackagesClipboardText(const std::vector<std::span<const uint8_t>>& frames)
{
    std::string text;
    for (const auto& frame : frames) {
        for (const uint8_t byte : frame) {
            text += Hex2(byte);
            text += ' ';
        }
        text += "\r\n";
    }
    return text;
}

std::string DelphiArrayText(std::span<const uint8_t> frame, std::string_view word)
{
    return ArrayText(frame, "", word, "] := $");
}

std::string CArrayText(std::span<const uint8_t> frame, std::string_view word)
{
    return ArrayText(frame, "c_", word, "] := 0x");
}

}  // namespace zevo
