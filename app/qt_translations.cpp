#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "localization/app_localization.h"

namespace zevo {

TQtTranslations::TQtTranslations() = default;

TQtTranslations::~TQtTranslations() { Remove(); }

void TQtTranslations::Remove()
{
    for (const auto& translator : FInstalled) QCoreApplication::removeTranslator(translator.get());
    FInstalled.clear();
}

bool TQtTranslations::Apply(uint8_t languageId)
{
    Remove();
    if (languageId != lidUkrainian) return true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qtbase carries the texts of the widgets this application uses.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_uk"), folder)) return false;
    QCoreApplication::installTranslator(translator.get());
    FInstalled.push_back(std::move(translator));
    return true;
}

}  // namespace zevo
