#include "options/xml_options_serializer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <pugixml.hpp>
#include <system_error>

#include "helper/helper.h"

namespace zevo {

namespace fs = std::filesystem;

namespace {

// A settings file is a few kilobytes; anything near this size is not one, and reading it whole
// would only cost memory.
constexpr off_t kMaxDocumentSize = 16 * 1024 * 1024;

// Option classes nest a few levels; a list whose items are lists could follow a hostile document
// down as far as it goes, so the walk stops well before the stack would.
constexpr int kMaxDepth = 64;

std::string SystemText(int error) { return std::generic_category().message(error); }

std::string PathFailure(const fs::path& path, std::string_view action, int error)
{
    return path.string() + ": " + std::string(action) + ": " + SystemText(error);
}

void ResetTree(TXMLClass& object)
{
    object.Reset();
    for (const TXMLProperty& property : object.Properties())
        if (property.Kind == TXMLPropertyKind::pkObject)
            if (TXMLClass* child = property.GetObject(object))
                ResetTree(*child);
}

bool HasChildElements(const pugi::xml_node& node) { return node.find_child([](const pugi::xml_node& n) {
    return n.type() == pugi::node_element;
}) != pugi::xml_node(); }

pugi::xml_node NextElement(pugi::xml_node node)
{
    do
        node = node.next_sibling();
    while (node && node.type() != pugi::node_element);
    return node;
}

class TLoader {
public:
    explicit TLoader(const std::string& itemNodeCaption) : FItemNodeCaption(itemNodeCaption) {}

    bool LoadObject(TXMLClass& object, const pugi::xml_node& element, const std::string& path, int depth)
    {
        if (depth > kMaxDepth)
            return Fail(path + ": nested too deeply");
        if (auto* ext = dynamic_cast<TXMLClassListExt*>(&object)) {
            if (!HasChildElements(element))
                return true;
            ext->Clear();
            for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
                if (child.type() != pugi::node_element)
                    continue;
                if (TXMLClass* item = ext->AddByName(child.name()))
                    if (!LoadObject(*item, child, path + "/" + child.name(), depth + 1))
                        return false;
            }
            return true;
        }
        if (auto* list = dynamic_cast<TXMLClassList*>(&object)) {
            if (!HasChildElements(element))
                return true;
            list->Clear();
            for (pugi::xml_node child = element.child(FItemNodeCaption.c_str()); child; child = NextElement(child)) {
                TXMLClass* item = list->Add();
                if (!item)
                    break;
                if (!LoadObject(*item, child, path + "/" + child.name(), depth + 1))
                    return false;
            }
            return true;
        }
        for (const TXMLProperty& property : object.Properties()) {
            const pugi::xml_node child = element.child(property.Name.c_str());
            if (!child)
                continue;
            const std::string childPath = path.empty() ? property.Name : path + "/" + property.Name;
            if (property.Kind == TXMLPropertyKind::pkObject) {
                if (TXMLClass* sub = property.GetObject(object))
                    if (!LoadObject(*sub, child, childPath, depth + 1))
                        return false;
                continue;
            }
            const char* text = child.text().get();
            if (!property.SetText(object, text))
                return Fail(childPath + ": \"" + text + "\" is not " + KindName(property.Kind));
        }
        return true;
    }

    const std::string& Error() const { return FError; }

private:
    static const char* KindName(TXMLPropertyKind kind)
    {
        switch (kind) {
        case TXMLPropertyKind::pkInteger:
            return "an integer of the property's range";
        case TXMLPropertyKind::pkBoolean:
            return "a boolean";
        default:
            return "a value of the property";
        }
    }

    bool Fail(std::string text)
    {
        FError = std::move(text);
        return false;
    }

    const std::string& FItemNodeCaption;
    std::string FError;
};

void WriteObject(const TXMLClass& object, pugi::xml_node element, const std::string& itemNodeCaption)
{
    if (const auto* list = dynamic_cast<const TXMLClassList*>(&object)) {
        const bool ext = dynamic_cast<const TXMLClassListExt*>(&object) != nullptr;
        for (int i = 0; i < list->Count(); ++i) {
            const TXMLClass* item = list->Items(i);
            const std::string name = ext ? std::string(item->ClassName()) : itemNodeCaption;
            WriteObject(*item, element.append_child(name.c_str()), itemNodeCaption);
        }
        return;
    }
    for (const TXMLProperty& property : object.Properties()) {
        if (property.Kind == TXMLPropertyKind::pkObject) {
            if (const TXMLClass* sub = property.GetObject(object))
                WriteObject(*sub, element.append_child(property.Name.c_str()), itemNodeCaption);
            continue;
        }
        element.append_child(property.Name.c_str()).text().set(property.GetText(object).c_str());
    }
}

class TStringWriter : public pugi::xml_writer {
public:
    explicit TStringWriter(std::string& out) : FOut(out) {}
    void write(const void* data, size_t size) override { FOut.append(static_cast<const char*>(data), size); }

private:
    std::string& FOut;
};

// ---------------------------------------------------------------- file helpers

class TFd {
public:
    explicit TFd(int fd = -1) : FFd(fd) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    int Get() const { return FFd; }
    // Closes now so that a failing close (a delayed write error on some file systems) is seen.
    int Close()
    {
        const int fd = FFd;
        FFd = -1;
        return ::close(fd);
    }

private:
    int FFd;
};

bool ReadAll(int fd, std::string& out, int& error)
{
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (out.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxDocumentSize)) {
            error = EFBIG;
            return false;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
}

bool WriteAll(int fd, std::string_view data, int& error)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The backup is only a courtesy copy, so a plain copy does where hard links are not available.
bool CopyFile(const fs::path& from, const fs::path& to, std::string& failure)
{
    TFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0)
        return failure = PathFailure(from, "cannot open", errno), false;
    std::string content;
    int error = 0;
    if (!ReadAll(in.Get(), content, error))
        return failure = PathFailure(from, "cannot read", error), false;
    TFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.Get() < 0)
        return failure = PathFailure(to, "cannot create", errno), false;
    if (!WriteAll(out.Get(), content, error))
        return failure = PathFailure(to, "cannot write", error), false;
    if (out.Close() != 0)
        return failure = PathFailure(to, "cannot close", errno), false;
    return true;
}

bool SyncDirectory(const fs::path& directory, std::string& failure)
{
    const fs::path dir = directory.empty() ? fs::path(".") : directory;
    TFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0)
        return failure = PathFailure(dir, "cannot open the directory", errno), false;
    // Some file systems cannot flush a directory at all; that is not a failure of this save.
    if (::fsync(fd.Get()) != 0 && errno != EINVAL && errno != ENOTSUP)
        return failure = PathFailure(dir, "cannot flush the directory", errno), false;
    return true;
}

}  // namespace

fs::path TXMLOptionsSerializer::BackupPath() const
{
    fs::path backup = XMLFilePath;
    backup.replace_extension(".bak");
    return backup;
}

fs::path TXMLOptionsSerializer::ScratchPath() const
{
    fs::path scratch = XMLFilePath;
    scratch += ".tmp";
    return scratch;
}

TLoadOutcome TXMLOptionsSerializer::LoadFromString(std::string_view document)
{
    FLastError.clear();
    if (!Root)
        return TLoadOutcome::loNoRoot;
    ResetTree(*Root);
    try {
        pugi::xml_document doc;
        const pugi::xml_parse_result parsed =
            doc.load_buffer(document.data(), document.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
        if (!parsed) {
            FLastError = std::string("not an XML document: ") + parsed.description() + " at offset " +
                         IntToStr(static_cast<int64_t>(parsed.offset));
            ResetTree(*Root);
            return TLoadOutcome::loMalformed;
        }
        const pugi::xml_node root = doc.document_element();
        if (NextElement(root)) {
            FLastError = "not an XML document: more than one root element";
            return TLoadOutcome::loMalformed;
        }
        if (UseVersionControl) {
            const std::string_view application = root.attribute("Application").value();
            if (RootNodeName != root.name() || application != ApplicationName) {
                FLastError = "the file belongs to \"" + std::string(root.name()) + "\" of \"" +
                             std::string(application) + "\"";
                return TLoadOutcome::loForeign;
            }
        }
        // The version gates nothing, so a missing or unreadable one costs the user no settings.
        if (const std::optional<int64_t> version = XMLTextToInteger(root.attribute("Version").value()))
            if (*version >= 0 && *version <= 255)
                Version = static_cast<uint8_t>(*version);

        TLoader loader(ItemNodeCaption);
        if (!loader.LoadObject(*Root, root, std::string(), 0)) {
            FLastError = loader.Error();
            ResetTree(*Root);
            return TLoadOutcome::loMalformed;
        }
    } catch (const std::exception& e) {
        FLastError = std::string("cannot load: ") + e.what();
        ResetTree(*Root);
        return TLoadOutcome::loMalformed;
    }
    if (OnAfterLoad)
        OnAfterLoad();
    return TLoadOutcome::loLoaded;
}

TLoadOutcome TXMLOptionsSerializer::Load()
{
    FLastError.clear();
    if (!Root)
        return TLoadOutcome::loNoRoot;
    ResetTree(*Root);
    TFd fd(::open(XMLFilePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return TLoadOutcome::loNoFile;
        FLastError = PathFailure(XMLFilePath, "cannot open", error);
        return TLoadOutcome::loMalformed;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        FLastError = XMLFilePath.string() + ": not a regular file";
        return TLoadOutcome::loMalformed;
    }
    std::string content;
    int error = 0;
    if (!ReadAll(fd.Get(), content, error)) {
        FLastError = PathFailure(XMLFilePath, "cannot read", error);
        return TLoadOutcome::loMalformed;
    }
    return LoadFromString(content);
}

std::string TXMLOptionsSerializer::SaveToString()
{
    std::string out;
    if (!Root)
        return out;
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child(RootNodeName.c_str());
    if (UseVersionControl) {
        root.append_attribute("Application") = ApplicationName.c_str();
        root.append_attribute("Version") = IntToStr(Version).c_str();
    }
    WriteObject(*Root, root, ItemNodeCaption);
    TStringWriter writer(out);
    const unsigned flags = (NodeAutoIndent ? pugi::format_indent : pugi::format_raw) | pugi::format_no_declaration;
    doc.save(writer, "  ", flags, pugi::encoding_utf8);
    return out;
}

bool TXMLOptionsSerializer::Save()
{
    FLastError.clear();
    if (!Root) {
        FLastError = "no options to save";
        return false;
    }
    std::string document;
    try {
        document = SaveToString();
    } catch (const std::exception& e) {
        FLastError = std::string("cannot build the document: ") + e.what();
        return false;
    }

    // A link stays a link: the file it points to is the one replaced.
    fs::path target = XMLFilePath;
    struct stat entry {};
    if (::lstat(target.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
        std::error_code ec;
        target = fs::weakly_canonical(XMLFilePath, ec);
        if (ec) {
            FLastError = XMLFilePath.string() + ": cannot resolve the link: " + ec.message();
            return false;
        }
    }
    fs::path backup = target;
    backup.replace_extension(".bak");
    fs::path scratch = target;
    scratch += ".tmp";

    struct stat old {};
    const bool hadOld = ::stat(target.c_str(), &old) == 0;
    if (!hadOld && errno != ENOENT) {
        FLastError = PathFailure(target, "cannot inspect", errno);
        return false;
    }
    if (hadOld && !S_ISREG(old.st_mode)) {
        FLastError = target.string() + ": not a regular file";
        return false;
    }

    bool madeBackup = false;
    auto fail = [&](std::string text) {
        ::unlink(scratch.c_str());
        if (madeBackup)
            ::unlink(backup.c_str());
        FLastError = std::move(text);
        return false;
    };

    if (hadOld && backup != target) {
        if (::unlink(backup.c_str()) != 0 && errno != ENOENT)
            return fail(PathFailure(backup, "cannot remove the old backup", errno));
        if (::link(target.c_str(), backup.c_str()) != 0) {
            const int error = errno;
            if (error != EXDEV && error != EPERM && error != ENOTSUP && error != EMLINK && error != ENOSYS)
                return fail(PathFailure(backup, "cannot keep the backup", error));
            std::string failure;
            if (!CopyFile(target, backup, failure)) {
                ::unlink(backup.c_str());
                return fail(failure);
            }
        }
        madeBackup = true;
    }

    {
        TFd fd(::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (fd.Get() < 0)
            return fail(PathFailure(scratch, "cannot create", errno));
        if (hadOld)
            (void)::fchmod(fd.Get(), old.st_mode & 07777);
        int error = 0;
        if (!WriteAll(fd.Get(), document, error))
            return fail(PathFailure(scratch, "cannot write", error));
        if (::fsync(fd.Get()) != 0)
            return fail(PathFailure(scratch, "cannot flush", errno));
        if (fd.Close() != 0)
            return fail(PathFailure(scratch, "cannot close", errno));
    }
    if (::rename(scratch.c_str(), target.c_str()) != 0)
        return fail(PathFailure(target, "cannot replace", errno));

    // The new file is in place; the backup has served its turn.
    if (madeBackup)
        ::unlink(backup.c_str());
    std::string failure;
    if (!SyncDirectory(target.parent_path(), failure)) {
        FLastError = failure;
        return false;
    }
    return true;
}

}  // namespace zevo
