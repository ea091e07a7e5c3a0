#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "options/xml_class.h"

namespace zevo {

enum class TLoadOutcome : uint8_t {
    loNoRoot,     // no root object: nothing was touched
    loNoFile,     // the file does not exist: defaults
    loLoaded,     // values taken from the document
    loForeign,    // another root element or application: defaults
    loMalformed,  // unreadable, not XML, or a value that does not convert: defaults
};

// Writes a TXMLClass tree as XML and reads it back, through the classes' property tables.
class TXMLOptionsSerializer {
public:
    bool NodeAutoIndent = true;
    bool UseVersionControl = true;
    std::string ApplicationName;
    std::string RootNodeName = "config";
    std::filesystem::path XMLFilePath;
    uint8_t Version = 1;
    std::string ItemNodeCaption = "Item";
    std::function<void()> OnAfterLoad;

    // The tree to serialize; not owned.
    TXMLClass* Root = nullptr;

    // Resets the tree, then reads XMLFilePath. Whatever goes wrong, the tree is either loaded
    // whole or left at its defaults, never half of each.
    TLoadOutcome Load();
    // The same from a document in memory; no file is touched.
    TLoadOutcome LoadFromString(std::string_view document);

    // Replaces XMLFilePath with the tree. The new document is written beside the file and flushed
    // before it takes the file's name, so at every instant the file is either the complete old one
    // or the complete new one; the old one is linked (or copied) to the ".bak" name while the save
    // runs. False, with LastError, when anything fails; the old file is then still in place.
    bool Save();
    // The document the tree makes; empty when there is no root.
    std::string SaveToString();

    // Why the last Load did not load or the last Save failed; empty after success.
    const std::string& LastError() const { return FLastError; }

    // The backup and scratch names used during Save.
    std::filesystem::path BackupPath() const;
    std::filesystem::path ScratchPath() const;

private:
    std::string FLastError;
};

}  // namespace zevo
