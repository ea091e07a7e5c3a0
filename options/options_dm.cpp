#include "options/options_dm.h"

#include <cstdio>

namespace zevo {

TOptionsDm::TOptionsDm(const std::filesystem::path& directory)
    : FOptions(std::make_unique<TAdminOptions>()), FSerializer(std::make_unique<TXMLOptionsSerializer>())
{
    FSerializer->NodeAutoIndent = true;
    FSerializer->UseVersionControl = true;
    FSerializer->ApplicationName = "Zevozedizoduv";
    FSerializer->RootNodeName = "config";
    FSerializer->Version = 1;
    FSerializer->ItemNodeCaption = "Item";
    FSerializer->XMLFilePath = directory / "Options.xml";
    FSerializer->Root = FOptions.get();
    FLoadOutcome = FSerializer->Load();
    OnSaveError = [](const std::string& reason) { std::fprintf(stderr, "Options not saved: %s\n", reason.c_str()); };
}

TOptionsDm::~TOptionsDm()
{
    if (!Save() && OnSaveError) {
        try {
            OnSaveError(FSerializer->LastError());
        } catch (...) {
            // A destructor has nowhere to pass it on.
        }
    }
}

bool TOptionsDm::Save()
{
    // The user's configuration folder may not exist before the first save.
    const std::filesystem::path folder = FSerializer->XMLFilePath.parent_path();
    std::error_code error;
    if (!folder.empty() && !std::filesystem::is_directory(folder, error))
        std::filesystem::create_directories(folder, error);
    return FSerializer->Save();
}

}  // namespace zevo
