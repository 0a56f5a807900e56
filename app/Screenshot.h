#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QWidget;

// Saves a picture of `window` to `file` and ends the event loop: 0 when the
// file was written, 1 (said on stderr) when not.
void saveScreenshotAndQuit(QWidget& window, const QString& file);

// --screenshot: the picture is taken as soon as the first refresh is on
// screen (or has failed, showing the banner), once.
template <class Window, class Signal>
void screenshotAfterFirstRefresh(Window& window, Signal refreshed, const QString& file)
{
    auto taken = std::make_shared<bool>(false);
    QObject::connect(&window, refreshed, &window, [&window, file, taken] {
        if (*taken)
            return;
        *taken = true;
        saveScreenshotAndQuit(window, file);
    });
}
