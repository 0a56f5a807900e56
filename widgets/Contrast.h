#pragma once

#include <QColor>

#include <cmath>

namespace ui {

// The contrast ratio of two opaque colours, from 1 (the same) to 21 (black
// on white), as accessibility guidelines measure it; body text needs 4.5.
inline double relativeLuminance(const QColor& c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

inline double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A colour seen through a translucent one laid over it.
inline QColor blended(const QColor& under, const QColor& over)
{
    const double a = over.alphaF();
    auto mix = [a](int u, int o) { return int(std::lround(u * (1 - a) + o * a)); };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()), mix(under.blue(), over.blue()));
}

} // namespace ui
