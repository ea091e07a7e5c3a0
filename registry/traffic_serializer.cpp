/*
 * Converts a package container's recorded frames to an XML recording and back, using pugixml to
 * build and parse the tree. SaveToText writes the mode and master port, then one package element
 * per container item, holding its time stamp, direction and data as two hex digits per byte. Save
 * passes that text to a TReplacingFile. Load reads a file whole into memory and hands it to
 * LoadFromText, which checks the root, reads protocol and master_port, then adds each readable
 * package to the container in document order. Stray and foreign directions are written as a reply
 * port plus a flag element, and the load restores them from that flag.
 */
#include "registry/traffic_serializer.h"

#include <pugixml.hpp>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "helper/date_time.h"
#include "helper/helper.h"
#include "helper/replacing_file.h"
#include "registry/device_profiles.h"
#include "registry/package_container.h"
#include "transport/access_point.h"

namespace zevo {

namespace {

// Must stay in step with ParseTrafficTime, which reads exactly these 19 characters at fixed
// offsets; changing a separator or a field width here would make newly written files fail to load.
constexpr const char* kTimePattern = "yyyy-mm-dd hh:nn:ss";

// Leaves the caller's reason alone when why is null, so every failure path can report without
// checking first.
void SetWhy(std::string* why, std::string text)
{
    if (why) *why = std::move(text);
}

// Fixed-width decimal field of text at [at, at + width).
bool Digits(std::string_view text, std::size_t at, std::size_t width, int& value)
{
    // Bounds check first, so a text too short for the field fails instead of being read past its
    // end.
    if (at + width > text.size()) return false;
    // The run is checked whole beforehand because from_chars alone would accept a leading minus
    // and stop quietly at the first non-digit.
    for (std::size_t i = at; i < at + width; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    // The result is ignored because every character was already checked as a digit; with the
    // widths 2 and 4 used here the value always fits an int.
    std::from_chars(text.data() + at, text.data() + at + width, value);
    return true;
}

// Gives 0 to 15 for a hex digit in either case; -1 marks any other character so that ParseData can
// reject the whole package.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// An even, non-empty run of hex digit pairs that fits a package's 16-bit length.
bool ParseData(std::string_view text, std::vector<uint8_t>& bytes)
{
    // Empty and odd-length text are refused, as is text longer than 131070 characters, whose byte
    // count would not fit the uint16_t length passed to TPackageContainer::Add.
    if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > std::numeric_limits<uint16_t>::max()) return false;
    // Cleared on every call because LoadFromText reuses one vector for all packages.
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        // One bad digit anywhere rejects the whole package; bytes is then left partly filled, but
        // the caller skips that package and never uses it.
        if (high < 0 || low < 0) return false;
        // Example: "4F" gives 4 << 4 | 15 = 0x4F = 79.
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

// Reads a required decimal child of root in the range 0 to maximum. The reason separates a missing
// element ("no protocol") from one that does not parse ("malformed protocol").
bool ReadByteField(const pugi::xml_node& root, const char* name, int64_t maximum, int64_t& value, std::string* why)
{
    const pugi::xml_node node = root.child(name);
    if (!node || !ParseProfileDecimal(node.text().get(), 0, maximum, value)) {
        SetWhy(why, std::string(node ? "malformed " : "no ") + name);
        return false;
    }
    return true;
}

}  // namespace

std::string TrafficTimeText(TDateTime value) { return FormatDateTime(kTimePattern, value); }

bool ParseTrafficTime(std::string_view text, TDateTime& value)
{
    // yyyy-mm-dd hh:nn:ss
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The layout is fixed: exactly 19 characters, with '-' at 4 and 7, a space at 10 and ':' at 13
    // and 16. Text with one-digit fields, such as "3" for the month, already fails this length
    // check.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return false;
    // Every field must be all digits, so a space or a sign inside a field fails here even when the
    // length and separators are right.
    if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day) ||
        !Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) || !Digits(text, 17, 2, second))
        return false;
    // The catch turns an invalid_argument thrown by EncodeDateTime into false, so a bad stamp is
    // reported as unreadable instead of escaping as an exception.
    try {
        value = EncodeDateTime(year, month, day, hour, minute, second, 0);
    } catch (const std::invalid_argument&) {
        return false;
    }
    return true;
}

std::string TTrafficSerializer::SaveToText(const TPackageContainer& container, TTrafficMode mode, uint8_t masterPort)
{
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "windows-1251";
    pugi::xml_node root = doc.append_child("traffic");
    // Both are written as decimal numbers; the protocol is the numeric code of the mode.
    root.append_child("master_port").text().set(IntToStr(masterPort).c_str());
    root.append_child("protocol").text().set(IntToStr(static_cast<uint8_t>(mode)).c_str());
    // Packages are written in container order, starting at index 0.
    for (int i = 0; i < container.Count(); ++i) {
        const TContainerItem& item = *container.Items(i);
        pugi::xml_node package = root.append_child("package");
        package.append_child("time_stamp").text().set(TrafficTimeText(item.TimeStamp()).c_str());
        // A stray reply or a foreign datagram is something received: readers that know no more
        // see it as a reply.
        const bool stray = item.Direction() == tdStrayReply;
        const bool foreign = item.Direction() == tdForeign;
        package.append_child("port").text().set(
            IntToStr(stray || foreign ? uint8_t{tdReply} : item.Direction()).c_str());
        // These flag elements let LoadFromText restore the finer direction. Each is written only
        // in its own case, so a package carries at most one of them.
        if (stray) package.append_child("stray").text().set("1");
        if (foreign) package.append_child("foreign").text().set("1");
        std::string data;
        // Two characters per byte: for example, the bytes 01 03 become "0103".
        data.reserve(item.Length() * 2u);
        for (const uint8_t byte : item.Data()) data += IntToHex(byte, 2);
        package.append_child("data").text().set(data.c_str());
    }
    // pugixml saves to a stream, and the resulting string is the whole document, declaration
    // included.
    std::ostringstream out;
    // The bytes are ASCII, so writing them as UTF-8 is the declared code page as well.
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

bool TTrafficSerializer::Save(const std::string& path, const TPackageContainer& container, TTrafficMode mode,
                              uint8_t masterPort, std::string* why)
{
    // Written beside and renamed over the target, so that a save cut short (killed, a full disk)
    // leaves an earlier recording of that name whole.
    TReplacingFile file(path);
    // Short-circuit order matters here: nothing is written if the temporary file did not open, and
    // Commit replaces the target only after the full text has been written.
    if (!file.Ok() || !file.Write(SaveToText(container, mode, masterPort)) || !file.Commit(TExistingTarget::etReplace)) {
        SetWhy(why, "cannot write " + file.Error());
        return false;
    }
    return true;
}

bool TTrafficSerializer::LoadFromText(std::string_view text, TPackageContainer& container, TTrafficMode& mode,
                                      uint8_t& masterPort, TClock& clock, std::string* why)
{
    pugi::xml_document doc;
    // load_buffer parses its own copy of the bytes, so the tree does not depend on text staying
    // alive.
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed) {
        SetWhy(why, std::string("not XML: ") + parsed.description());
        return false;
    }
    // document_element skips the declaration and returns the first element. A document with no
    // element gives an empty name, which also fails the check below.
    const pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) != "traffic") {
        SetWhy(why, "not a traffic recording");
        return false;
    }
    int64_t protocol = 0;
    int64_t port = 0;
    // protocol must be 0 or 1 and master_port 0 to 255, so neither cast below can truncate; on
    // failure mode and masterPort keep their old values.
    if (!ReadByteField(root, "protocol", 1, protocol, why) || !ReadByteField(root, "master_port", 255, port, why))
        return false;
    mode = static_cast<TTrafficMode>(protocol);
    masterPort = static_cast<uint8_t>(port);

    // One buffer is reused across all packages; ParseData clears it each time.
    std::vector<uint8_t> bytes;
    // The first package and every element after it.
    for (pugi::xml_node package = root.child("package"); package; package = package.next_sibling()) {
        // next_sibling returns comments, text and other nodes as well, and those are skipped.
        // Every element after the first package is treated as a package, whatever its name.
        if (package.type() != pugi::node_element) continue;
        // A missing data child reads as empty text, which ParseData refuses. Such a package is
        // dropped without failing the load.
        if (!ParseData(package.child("data").text().get(), bytes)) continue;
        TDateTime stamp = 0;
        const pugi::xml_node time = package.child("time_stamp");
        // A package without a stamp gets the injected clock's date-time, not the system's.
        if (!time) {
            stamp = clock.Now();
        } else if (!ParseTrafficTime(time.text().get(), stamp)) {
            SetWhy(why, std::string("malformed time_stamp '") + time.text().get() + "'");
            return false;
        }
        // Only the exact text "1" means a reply; "0", a missing port or any other text reads as a
        // request.
        uint8_t direction = std::string_view(package.child("port").text().get()) == "1" ? tdReply : tdRequest;
        // The flags count only on replies, and stray is chosen when both flags are set.
        if (direction == tdReply && std::string_view(package.child("stray").text().get()) == "1")
            direction = tdStrayReply;
        else if (direction == tdReply && std::string_view(package.child("foreign").text().get()) == "1")
            direction = tdForeign;
        // The length cast is lossless because ParseData capped bytes at 65535.
        container.Add(direction, bytes.data(), static_cast<uint16_t>(bytes.size()), stamp);
    }
    return true;
}

bool TTrafficSerializer::Load(const std::string& path, TPackageContainer& container, TTrafficMode& mode,
                              uint8_t& masterPort, TClock& clock, std::string* why)
{
    // A folder opens as a stream that reads nothing: it would be named "not XML".
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        SetWhy(why, "cannot open " + path + ": a folder, not a recording");
        return false;
    }
    // errno is cleared so that a value left over from an earlier call is not reported as this
    // open's cause. The cause is added only when errno is nonzero after the open.
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        const int error = errno;
        SetWhy(why, "cannot open " + path + (error != 0 ? ": " + std::generic_category().message(error) : std::string()));
        return false;
    }
    std::ostringstream content;
    // Copies the whole file. An empty file is not an error here: it passes this check and then
    // fails as "not XML" in LoadFromText.
    content << file.rdbuf();
    if (file.bad()) {
        SetWhy(why, "cannot read " + path);
        return false;
    }
    return LoadFromText(content.str(), container, mode, masterPort, clock, why);
}

}  // namespace zevo
