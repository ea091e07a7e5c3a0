#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "options/admin_options.h"
#include "options/xml_options_serializer.h"

namespace zevo {

// The options data module: the options tree, read from "Options.xml" in the given folder when
// it is created and written back when it is destroyed.
class TOptionsDm {
public:
    // directory: the folder of Options.xml (the application passes OptionsDirectory(); tests their own).
    explicit TOptionsDm(const std::filesystem::path& directory);
    TOptionsDm(const TOptionsDm&) = delete;
    TOptionsDm& operator=(const TOptionsDm&) = delete;
    // Saves; a failure goes to OnSaveError.
    ~TOptionsDm();

    TAdminOptions& Options() { return *FOptions; }
    TXMLOptionsSerializer& Serializer() { return *FSerializer; }
    // What the load at creation found.
    TLoadOutcome LoadOutcome() const { return FLoadOutcome; }

    // Saves now; false with Serializer().LastError() when the file could not be written.
    bool Save();

    // Told why the save at destruction failed; by default the reason goes to standard error, since
    // nothing else is left to show it.
    std::function<void(const std::string&)> OnSaveError;

private:
    std::unique_ptr<TAdminOptions> FOptions;
    std::unique_ptr<TXMLOptionsSerializer> FSerializer;
    TLoadOutcome FLoadOutcome = TLoadOutcome::loNoRoot;
};

}  // namespace zevo
