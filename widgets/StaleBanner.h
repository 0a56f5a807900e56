#pragma once

#include <QColor>

class QLabel;
class QWidget;

namespace ui {

// The red line over the board that says its rows are not current: white on
// red (5.9:1), hidden until the server goes away.
inline const QColor kBannerBackground{200, 0, 0};
inline const QColor kBannerText{255, 255, 255};
QLabel* staleBanner(QWidget* parent, int fontPixels, int height);

} // namespace ui
