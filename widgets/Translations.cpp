/*
 * Installs Qt's own qtbase catalogue for Brazilian Portuguese. It tries the translations folder
 * beside the program first, then Qt's installed translations folder.
 */
#include "widgets/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ui {

bool loadPortugueseTranslations(QCoreApplication& app)
{
    const QLocale portuguese(QLocale::Portuguese, QLocale::Brazil);
    const QStringList folders{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(&app);
        // A translator that loads nothing is deleted. The first one that loads is installed, is
        // owned by the application and ends the search.
        if (translator->load(portuguese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
        delete translator;
    }
    return false;
}

} // namespace ui
