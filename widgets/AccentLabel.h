#pragma once

#include <QLabel>

namespace ui {

// A label tall enough for the accents over Portuguese capitals and the
// cedilla below: some fonts (the package's Tahoma among them) give an ascent
// that ends at the capitals' height, so a label sized by the font alone cuts
// "Ã" to "A". The room is the same above and below, as the text is centred.
class AccentLabel : public QLabel
{
    Q_OBJECT
public:
    explicit AccentLabel(QWidget* parent = nullptr);
    explicit AccentLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// Pixels the font's accented capitals and cedilla reach beyond its ascent or
// descent, whichever is more.
int accentOverflow(const QFont& font);

} // namespace ui
