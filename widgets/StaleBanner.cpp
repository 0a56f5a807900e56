/*
 * Builds the banner label centred and bold in Tahoma, on one line of fixed height, in the colours
 * the header declares; it starts hidden.
 */
#include "widgets/StaleBanner.h"

#include "widgets/Fonts.h"

#include <QLabel>

namespace ui {

QLabel* staleBanner(QWidget* parent, int fontPixels, int height)
{
    auto* banner = new QLabel(parent);
    banner->setObjectName(QStringLiteral("lblSemConexao"));
    banner->setAlignment(Qt::AlignCenter);
    banner->setFixedHeight(height);
    banner->setWordWrap(false);
    banner->setFont(tahoma(fontPixels, true));
    // Without auto-fill the palette's Window colour would not paint the label's background.
    banner->setAutoFillBackground(true);
    QPalette pal = banner->palette();
    pal.setColor(QPalette::Window, kBannerBackground);
    pal.setColor(QPalette::WindowText, kBannerText);
    banner->setPalette(pal);
    banner->hide();
    return banner;
}

} // namespace ui
