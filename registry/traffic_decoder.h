#pragma once
#include <cstddef>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transport/reply_rule.h"

// Field-by-field decoding of one recorded frame, as the traffic monitor shows it: a tree of labelled
// nodes, each naming the bytes it was read from, decoded either as a Tarkal frame or as a Modbus RTU
// frame; the device-profile entries the frame touches; and the texts the monitor copies to the
// clipboard. Nothing here knows of windows or lines: the GUI and the CLI print the same results.

namespace zevo {

class TDeviceList;

// How frames are decoded; the number is what a recording file stores.
enum class TTrafficMode : uint8_t { tmTarkal = 0, tmModbus = 1 };

// The words of the monitor. The defaults are the English ones; another language replaces them.
struct TTrafficTexts {
    std::string Read = "READ";
    std::string Write = "WRITE";
    std::string Response = "Response";
    std::string Request = "Request";
    std::string Object = "Object";
    std::string Property = "Property";
    std::string InitialRegister = "Initial register";
    std::string NumberOfRegisters = "Number of registers";
    std::string Data = "Data";
    std::string CheckSum = "Check sum";
    std::string Incorrect = "Incorrect";
    std::string FunctionError = "Function error";
    std::string UnknownFormat = "Unknown format";
    std::string Incoming = "Incoming";
    std::string Outcoming = "Outcoming";
    std::string PackageCorrupted = "Package is corrupted";
    // The note of a reply that answered another request and was dropped while the wait went on.
    std::string StrayReply = "Stray reply";
    // The note of a datagram from another sender than the gateway, dropped unread.
    std::string ForeignSender = "Foreign sender";
    std::string NoPackageSelected = "No package selected";
    // The array name of the "copy as ... Array" texts.
    std::string Package = "Package";
    // The note of a reply: "Reply to #12" names the row of its request.
    std::string ReplyTo = "Reply to";
    // Notes of frames heard on a line the tool only listens to: bytes that are no frame, and a
    // Modbus request to every module, which no module answers.
    std::string Garbage = "Garbage";
    std::string Broadcast = "Broadcast";
    // How an exchange failed, by the bus's own failure; an empty text is the bus's English name.
    std::array<std::string, ExchangeFailureCount> Failures{};

    // The note of a failed exchange in these words: "No reply", "Bad checksum", "Exception 2".
    std::string FailureText(TExchangeFailure failure) const;
};

const TTrafficTexts& EnglishTrafficTexts();

// The array name the copies use for a language identifier: Russian (25) and Ukrainian (34) have
// their own word, every other language the English one.
std::string TrafficPackageWord(int languageId);

// One line of the decoded tree. First/Count give the bytes of the frame the line was read from
// (Count 0 for an empty frame); the value lines under "Data:" carry the range of their parent.
struct TTrafficNode {
    std::string Label;
    std::size_t First = 0;
    std::size_t Count = 0;
    // Shown opened: the value lines of a data field.
    bool Expanded = false;
    std::vector<TTrafficNode> Children;
};

// What a decoded frame addresses, for the device-context look-up.
struct TTrafficTarget {
    enum class TKind : uint8_t { tkNone, tkTarkal, tkModbus };
    TKind Kind = TKind::tkNone;
    uint8_t Object = 0;
    uint16_t Property = 0;
    uint16_t Register = 0;

    bool operator==(const TTrafficTarget&) const = default;
};

struct TTrafficDecoding {
    std::vector<TTrafficNode> Nodes;
    TTrafficTarget Target;
};

// direction: 0 a request sent, anything else a reply received (2: a stray reply, dropped by the master).
TTrafficDecoding DecodeTraffic(std::span<const uint8_t> frame, uint8_t direction, TTrafficMode mode,
                               const TTrafficTexts& texts = EnglishTrafficTexts());

// One row of the device-context list: model name, then the object and property names (Tarkal) or
// the address space and parameter names (Modbus).
struct TDeviceContextRow {
    std::string Device;
    std::string Object;
    std::string Action;

    bool operator==(const TDeviceContextRow&) const = default;
};

// At most one row per loaded profile, in load order; none for a frame without a target.
std::vector<TDeviceContextRow> DeviceContext(const TDeviceList& devices, const TTrafficTarget& target);

// ---- the package list ----

// "Incoming" for a reply (stray or not), "Outcoming" for a request.
std::string DirectionText(uint8_t direction, const TTrafficTexts& texts = EnglishTrafficTexts());

// True when a frame is not a sound Tarkal frame: not 11 bytes, or its checksum does not match.
bool TarkalFrameCorrupted(std::span<const uint8_t> frame);

// The note of a row, judged in the mode in force when the row was added: "Package is corrupted" for
// a corrupted frame in Tarkal mode, empty otherwise (Modbus rows never get a note).
std::string PackageNote(std::span<const uint8_t> frame, TTrafficMode mode,
                        const TTrafficTexts& texts = EnglishTrafficTexts());
// The same knowing the direction: a stray reply (direction 2) is noted "Stray reply" and a foreign
// datagram (direction 3) "Foreign sender", in either mode.
std::string PackageNote(std::span<const uint8_t> frame, uint8_t direction, TTrafficMode mode,
                        const TTrafficTexts& texts = EnglishTrafficTexts());

// ---- clipboard ----

// The package list's and the grid's copy: each frame's bytes as "XX " followed by CR LF, one line per
// frame in the order given (the list's order, top down).
std::string PackagesClipboardText(const std::vector<std::span<const uint8_t>>& frames);

// One line per byte: TAB, word, "[n] := $XX;", CR LF.
std::string DelphiArrayText(std::span<const uint8_t> frame, std::string_view word = "Package");
// One line per byte: TAB, "c_", word, "[n] := 0xXX;", CR LF.
std::string CArrayText(std::span<const uint8_t> frame, std::string_view word = "Package");

}  // namespace zevo
