/*
 * Makes the fonts the screens name resolvable and builds labels in them. installFonts maps Courier
 * New to Liberation Mono when Courier New is missing. When Tahoma is absent, it tries the
 * program's fonts folder and then a Wine folder, loading the regular and bold files for this
 * process only. tahoma, fontLabel, boldLabel and caption then build fonts and AccentLabels on top
 * of that.
 */
#include "widgets/Fonts.h"

#include "widgets/AccentLabel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>

namespace ui {

bool installFonts()
{
    if (!QFontDatabase::families().contains(QStringLiteral("Courier New")))
        QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        return true;
    bool loaded = false;
    const QStringList folders{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts")),
                              QStringLiteral("/usr/share/wine/fonts")};
    for (const QString& folder : folders) {
        for (const char* file : {"tahoma.ttf", "tahomabd.ttf"}) {
            const QString path = QDir(folder).filePath(QString::fromLatin1(file));
            if (QFileInfo(path).isFile() && QFontDatabase::addApplicationFont(path) >= 0)
                loaded = true;
        }
        // Stops after the first folder that yielded a file, so the Wine folder is tried only when
        // the program's own folder gave none.
        if (loaded)
            break;
    }
    return QFontDatabase::families().contains(QStringLiteral("Tahoma"));
}

QFont tahoma(int pixels, bool bold)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLabel* fontLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* l = new AccentLabel(text, parent);
    l->setFont(font);
    return l;
}

QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* l = new AccentLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    return fontLabel(text, tahoma(11, true), parent);
}

} // namespace ui
