#pragma once

#include <QFont>

class QLabel;
class QString;
class QWidget;

namespace ui {

// The screens name Tahoma and Courier New. Where the system lacks them, their
// metric twins stand in, so that every caption keeps the width it was laid
// out for: Wine's Tahoma (Debian: fonts-wine, kept out of the system's font
// folders, so it is loaded for this program only) and Liberation Mono for
// Courier New (fonts-liberation2). Call once, after the application object
// exists. Returns true when a Tahoma is available.
bool installFonts();

// Tahoma at a size in pixels, the screens' font.
QFont tahoma(int pixels, bool bold = false);

// A label in the given font.
QLabel* fontLabel(const QString& text, const QFont& font, QWidget* parent);
// A label in its parent's font, bold.
QLabel* boldLabel(const QString& text, QWidget* parent);
// A caption of a data header: 11-pixel Tahoma, bold.
QLabel* caption(const QString& text, QWidget* parent);

} // namespace ui
