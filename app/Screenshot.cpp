/*
 * Grabs the window into a PNG file, then ends the event loop: 0 if written, 1 otherwise.
 */
#include "app/Screenshot.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QTextStream>
#include <QWidget>

void saveScreenshotAndQuit(QWidget& window, const QString& file)
{
    const bool ok = window.grab().save(file, "PNG");
    if (!ok)
        QTextStream(stderr) << "could not write " << file << "\n";
    QCoreApplication::exit(ok ? 0 : 1);
}
