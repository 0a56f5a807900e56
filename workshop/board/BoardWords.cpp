/*
 * Turns the strip and a waiting row's colours into Portuguese words for print-outs. Colours known
 * to the colour table get a name, and any other falls back to its hexadecimal value.
 */
#include "workshop/board/BoardWords.h"

namespace workshop {

QString stripWords(Strip strip)
{
    switch (strip) {
    case Strip::Green: return QStringLiteral("verde");
    case Strip::Orange: return QStringLiteral("laranja");
    case Strip::Red: return QStringLiteral("vermelho");
    }
    return {};
}

namespace {

QString colourWord(quint32 rgb)
{
    switch (rgb) {
    case 0x800080: return QStringLiteral("roxo");
    case 0xFFFF00: return QStringLiteral("amarelo");
    case 0xC0DCC0: return QStringLiteral("verde-claro");
    case 0x008000: return QStringLiteral("verde");
    case 0x00D7D7: return QStringLiteral("azul-turquesa");
    case 0x808080: return QStringLiteral("cinza");
    case 0x0000FF: return QStringLiteral("azul");
    case 0x800000: return QStringLiteral("marrom");
    case 0x000000: return QStringLiteral("preto");
    case 0xFFFFFF: return QStringLiteral("branco");
    case 0xFF7D7D: return QStringLiteral("rosa");
    }
    // An unlisted colour as lower-case, zero-padded hex: 0xF88607 gives "#f88607".
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

} // namespace

QString rowColourWords(const RowColours& colours)
{
    // Rule 0 means the grid keeps its own colours, so the meaningless background and text are not
    // named.
    if (colours.rule == 0)
        return QStringLiteral("normal");
    return colourWord(colours.background) + QStringLiteral(", texto ") + colourWord(colours.text);
}

} // namespace workshop
