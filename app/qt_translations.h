#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class QTranslator;

namespace zevo {

// Qt's own texts (the wizard's Next, Back, Finish and Cancel, the file dialogs, the message box
// buttons) in the application's language, from the translations Qt installs (Debian:
// qt6-translations-l10n). Without them Qt's texts stay English and nothing else changes.
class TQtTranslations {
public:
    TQtTranslations();
    ~TQtTranslations();
    TQtTranslations(const TQtTranslations&) = delete;
    TQtTranslations& operator=(const TQtTranslations&) = delete;

    // Switches to the language (9 English, 34 Ukrainian); false when its catalogue is not installed.
    bool Apply(uint8_t languageId);
    bool Loaded() const { return !FInstalled.empty(); }

private:
    void Remove();
    std::vector<std::unique_ptr<QTranslator>> FInstalled;
};

}  // namespace zevo
