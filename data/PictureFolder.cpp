#include "data/PictureFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace data {

QString statusPictureFolder()
{
    if (qEnvironmentVariableIsSet("VANTOREL_IMAGES"))
        return qEnvironmentVariable("VANTOREL_IMAGES");
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\BKP\\IMAGENS");
#else
    // Beside the program in a build folder; in share/vantorel/imagens of the
    // installation prefix for an installed program (/usr/bin/vantorel).
    const QDir exe(QCoreApplication::applicationDirPath());
    const QString beside = exe.filePath(QStringLiteral("imagens"));
    const QString installed = QDir::cleanPath(exe.filePath(QStringLiteral("../share/vantorel/imagens")));
    if (!QFileInfo(beside).isDir() && QFileInfo(installed).isDir())
        return installed;
    return beside;
#endif
}

} // namespace data
